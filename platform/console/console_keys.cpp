/* The sysop's terminal bytes to BIOS key codes. No I/O: the console reads
 * the bytes, this decides what key they were. */
#include <string.h>

#include "platform/console/console.h"
#include "platform/cp437.h"
#include "platform/console/keyboard.h"

/* Longest escape sequence we wait for; anything longer is dropped whole. */
enum { SEQ_MAX = 32 };

/* Modifier numbers in xterm's "ESC [ 1 ; m X" form. */
enum { MOD_SHIFT = 2, MOD_ALT = 3, MOD_CTRL = 5 };

static uint16_t scan_of_letter(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        c = (unsigned char)(c - 'A' + 'a');
    return (uint16_t)(kbd_code_for_char(c) & 0xFF00);
}

/* Function key 1..12 with an xterm modifier. */
static uint16_t fkey(int k, int mod)
{
    if (k >= 11)
        return k == 11 ? KBD_F11 : KBD_F12;
    uint16_t base = KBD_F1;
    if (mod == MOD_SHIFT)
        base = KBD_SHIFT_F1;
    else if (mod == MOD_CTRL)
        base = KBD_CTRL_F1;
    else if (mod == MOD_ALT)
        base = KBD_ALT_F1;
    return (uint16_t)(base + ((k - 1) << 8));
}

/* Cursor-pad keys by the letter that ends their sequence; Ctrl gives the
 * PC's Ctrl codes where the BIOS has them. */
static uint16_t pad_key(unsigned char final, int mod)
{
    bool ctrl = mod == MOD_CTRL;
    switch (final) {
    case 'A': return KBD_UP;
    case 'B': return KBD_DOWN;
    case 'C': return ctrl ? KBD_CTRL_RIGHT : KBD_RIGHT;
    case 'D': return ctrl ? KBD_CTRL_LEFT : KBD_LEFT;
    case 'H': return ctrl ? KBD_CTRL_HOME : KBD_HOME;
    case 'F': return ctrl ? KBD_CTRL_END : KBD_END;
    case 'P': return fkey(1, mod);
    case 'Q': return fkey(2, mod);
    case 'R': return fkey(3, mod);
    case 'S': return fkey(4, mod);
    case 'Z': return KBD_SHIFT_TAB;
    default: return 0;
    }
}

/* "ESC [ n ~" keys (VT220 and xterm numbering). */
static uint16_t tilde_key(int n, int mod)
{
    bool ctrl = mod == MOD_CTRL;
    switch (n) {
    case 1: case 7: return ctrl ? KBD_CTRL_HOME : KBD_HOME;
    case 2: return KBD_INS;
    case 3: return KBD_DEL;
    case 4: case 8: return ctrl ? KBD_CTRL_END : KBD_END;
    case 5: return ctrl ? KBD_CTRL_PGUP : KBD_PGUP;
    case 6: return ctrl ? KBD_CTRL_PGDN : KBD_PGDN;
    case 11: case 12: case 13: case 14: case 15: return fkey(n - 10, mod);
    case 17: case 18: case 19: case 20: case 21: return fkey(n - 11, mod);
    case 23: case 24: return fkey(n - 12, mod);
    default: return 0;
    }
}

/* Application keypad ("ESC O p" ...) as the characters its keys carry. */
static uint16_t keypad_key(unsigned char final)
{
    if (final == 'M')
        return KBD_ENTER;
    static const char from[] = "pqrstuvwxyjklmnoX";
    static const char to[] = "0123456789*+,-./=";
    const char *p = strchr(from, final);
    if (final == 0 || p == NULL)
        return 0;
    return kbd_code_for_char((unsigned char)to[p - from]);
}

/* CSI or SS3 after its introducer at buf[start]: parameters, then the
 * final byte. Returns the length used, 0 while incomplete. */
static size_t decode_seq(const unsigned char *buf, size_t n, size_t start, bool ss3,
                         uint16_t *code)
{
    int param[2] = {-1, -1};
    int np = 0;
    size_t i = start;
    for (; i < n && i < SEQ_MAX; i++) {
        unsigned char b = buf[i];
        if (b >= '0' && b <= '9') {
            if (np < 2) {
                if (param[np] < 0)
                    param[np] = 0;
                if (param[np] < 10000)
                    param[np] = param[np] * 10 + (b - '0');
            }
        } else if (b == ';') {
            np++;
        } else if (b >= 0x20 && b <= 0x3F) {
            /* other parameter and intermediate bytes: no key of ours */
            param[0] = 10000;
        } else if (b >= 0x40 && b <= 0x7E) {
            int mod = param[1];
            if (ss3 && np == 0 && param[0] >= 0) {
                mod = param[0]; /* "ESC O 2 P": modifier alone */
            }
            if (param[0] >= 10000)
                *code = 0;
            else if (b == '~' && !ss3)
                *code = tilde_key(param[0], mod);
            else if (ss3 && (keypad_key(b) != 0))
                *code = keypad_key(b);
            else
                *code = pad_key(b, mod);
            return i + 1;
        } else {
            /* a byte that cannot be part of a sequence ends it here */
            *code = 0;
            return i;
        }
    }
    if (i >= SEQ_MAX) {
        *code = 0;
        return i;
    }
    return 0;
}

/* ESC followed by a key pressed with Alt. */
static uint16_t alt_key(unsigned char b)
{
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))
        return scan_of_letter(b);
    if (b >= '1' && b <= '9')
        return (uint16_t)(KBD_ALT_1 + ((b - '1') << 8));
    if (b == '0')
        return KBD_ALT_0;
    if (b == '-')
        return KBD_ALT_MINUS;
    if (b == '=')
        return KBD_ALT_EQUALS;
    return 0;
}

static size_t decode_escape(const unsigned char *buf, size_t n, uint16_t *code)
{
    if (n < 2)
        return 0;
    unsigned char b = buf[1];
    if (b == '[') {
        if (n < 3)
            return 0;
        if (buf[2] == '[') { /* linux console: ESC [ [ A .. E are F1 .. F5 */
            if (n < 4)
                return 0;
            unsigned char f = buf[3];
            if (f >= 'A' && f <= 'E') {
                *code = (uint16_t)(KBD_F1 + ((f - 'A') << 8));
                return 4;
            }
            *code = 0;
            return f >= 0x20 && f < 0x7F ? 4 : 3;
        }
        return decode_seq(buf, n, 2, false, code);
    }
    if (b == 'O') {
        if (n < 3)
            return 0;
        return decode_seq(buf, n, 2, true, code);
    }
    uint16_t alt = alt_key(b);
    if (alt != 0) {
        *code = alt;
        return 2;
    }
    /* Esc on its own, and whatever follows is a key of its own */
    *code = KBD_ESC;
    return 1;
}

/* Control characters as the PC gives Ctrl with a key: the keys that type
 * them, but LF, which is Enter as CR is. */
static uint16_t control_key(unsigned char b)
{
    return b == 0x0A ? (uint16_t)KBD_ENTER : kbd_code_for_char(b);
}

/* A UTF-8 character typed at the terminal: its CP437 code where CP437 has
 * the glyph, else no key. */
static size_t decode_utf8(const unsigned char *buf, size_t n, uint16_t *code)
{
    unsigned char b = buf[0];
    size_t len;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
    } else {
        *code = 0;
        return 1;
    }
    for (size_t i = 1; i < len; i++) {
        if (i >= n)
            return 0;
        if ((buf[i] & 0xC0) != 0x80) {
            *code = 0;
            return 1;
        }
        cp = (cp << 6) | (buf[i] & 0x3F);
    }
    int c = cp >= 0x80 ? cp437_from_unicode(cp) : -1;
    *code = c >= 0x80 ? (uint16_t)c : 0;
    return len;
}

size_t con_decode_key(const unsigned char *buf, size_t n, uint16_t *code)
{
    *code = 0;
    if (buf == NULL || n == 0)
        return 0;
    unsigned char b = buf[0];
    if (b == 0x1B)
        return decode_escape(buf, n, code);
    if (b == 0x7F) {
        *code = KBD_BACKSPACE;
        return 1;
    }
    if (b < 0x20) {
        *code = control_key(b);
        return 1;
    }
    if (b < 0x80) {
        *code = kbd_code_for_char(b);
        return 1;
    }
    return decode_utf8(buf, n, code);
}

size_t con_decode_key_final(const unsigned char *buf, size_t n, uint16_t *code)
{
    size_t used = con_decode_key(buf, n, code);
    if (used > 0 || n == 0)
        return used;
    /* What waits for more can only be an escape sequence or a UTF-8
     * character cut short: the first is Esc and its bytes keys of their
     * own, the second is no key at all. */
    if (buf[0] == 0x1B) {
        *code = KBD_ESC;
        return 1;
    }
    *code = 0;
    return n;
}
