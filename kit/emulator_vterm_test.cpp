/* The local terminal emulator against libvterm: the same ANSI bytes must
 * leave the same characters, colours and cursor on both screens.
 *
 * Our screen is set to the whole 80 x 25 so that both scroll the same
 * rows. libvterm gets the text as UTF-8 (each CP437 code as the Unicode
 * character of its glyph) and the control bytes unchanged. Its cells are
 * turned into PC attributes: colour index through the ANSI-to-PC colour
 * order, bold or a bright index as the bright bit, blink as bit 7, the
 * default colours as 7 on 0.
 *
 * The two differ by design in the places below; the generated inputs keep
 * out of them (the ANSI art too):
 *  - Column 80: our screen wraps as soon as column 80 is written (and on
 *    the last row scrolls at once), as a PC screen does; libvterm keeps
 *    the cursor on column 80 with the wrap pending until the next
 *    printable character. A text run therefore never ends on column 80;
 *    one that runs on past it comes out the same.
 *  - Zero and out-of-range counts: ESC [ 0 A/B/C/D does not move here,
 *    ECMA-48 reads 0 as 1; ESC [ 0 ; 0 H and a row or column beyond the
 *    screen leave our cursor where it was, libvterm clamps; parameters
 *    above 255 are taken modulo 256 here. Counts are 1 to 99, places on
 *    the screen.
 *  - ESC [ J and ESC [ 1 J do nothing here; ESC [ 2 J also homes our
 *    cursor (libvterm leaves it), so it is always followed by ESC [ H.
 *    ESC [ 1 K and ESC [ 2 K clear to the end of the line here.
 *  - SGR 2, 4, 7 and 8 are attribute arithmetic here (bright off, blue,
 *    nibble swap, black on black), faint/underline/reverse/conceal there;
 *    SGR 22, 24, 25, 27, 39, 49, 90-97 and 100-107 are ignored here; an
 *    empty SGR parameter is ignored here and is 0 there. Only 0, 1, 5,
 *    30-37 and 40-47 are generated.
 *  - ESC followed by anything but "[" draws both bytes here; ESC [ ? ...,
 *    ESC [ s and ESC [ u, and unknown finals are left out.
 *  - Control bytes other than BEL, BS, LF and CR (TAB, form feed, the
 *    AVATAR codes) are drawn or interpreted here and ignored or handled
 *    otherwise by libvterm. The CP437 pictures of the harmless ones are
 *    generated as text (they reach libvterm as their Unicode glyphs).
 */
#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/od_emu.h"
#include "kit/remote_call_test.h"
#include "platform/cp437.h"
#include "platform/line/line.h"
#include "platform/console/screen.h"
#include "testing/session.h"
#include "testing/vterm_screen.h"

namespace {

const std::string ESC = "\x1b";

void put_utf8(std::string *out, uint32_t cp)
{
    if (cp < 0x80) {
        *out += (char)cp;
    } else if (cp < 0x800) {
        *out += (char)(0xC0 | (cp >> 6));
        *out += (char)(0x80 | (cp & 0x3F));
    } else {
        *out += (char)(0xE0 | (cp >> 12));
        *out += (char)(0x80 | ((cp >> 6) & 0x3F));
        *out += (char)(0x80 | (cp & 0x3F));
    }
}

/* The bytes for libvterm: escape sequences and BEL, BS, LF, CR unchanged,
 * every other byte as the UTF-8 of its CP437 glyph. */
std::string for_vterm(const std::string &bytes)
{
    std::string out;
    int in_seq = 0; /* 1 after ESC, 2 inside ESC [ */
    for (unsigned char b : bytes) {
        if (in_seq == 1) {
            out += (char)b;
            in_seq = b == '[' ? 2 : 0;
        } else if (in_seq == 2) {
            out += (char)b;
            if (b >= 0x40 && b <= 0x7E)
                in_seq = 0;
        } else if (b == 0x1B) {
            out += (char)b;
            in_seq = 1;
        } else if (b == 0x07 || b == 0x08 || b == 0x0A || b == 0x0D) {
            out += (char)b;
        } else {
            put_utf8(&out, cp437_to_unicode(b));
        }
    }
    return out;
}

/* Our screen for the comparison: the whole 25 rows, a remote caller. */
void start()
{
    scr_reset();
    scr_set_window(1, 1, SCR_COLS, SCR_ROWS);
    remote_call();
    od_emu_reset();
}

void feed(const std::string &bytes)
{
    for (char c : bytes)
        od_emulate(c);
}

char hex_digit(int v)
{
    return "0123456789ABCDEF"[v & 15];
}

/* The first difference between the two screens, "" when they agree. */
std::string difference(const vterm_screen &v)
{
    int vx, vy;
    v.cursor(&vx, &vy);
    if (vx != scr_where_x() || vy != scr_where_y())
        return "cursor: ours " + std::to_string(scr_where_x()) + "," + std::to_string(scr_where_y()) +
               " vterm " + std::to_string(vx) + "," + std::to_string(vy);
    for (int y = 1; y <= SCR_ROWS; y++)
        for (int x = 1; x <= SCR_COLS; x++) {
            scr_cell ours = scr_get_cell(x, y);
            VTermScreenCell theirs = v.cell(x, y);
            uint32_t our_cp = cp437_to_unicode(ours.ch);
            uint32_t their_cp = theirs.chars[0] ? theirs.chars[0] : 0x20;
            int their_attr = vterm_pc_attr(v, theirs);
            if (our_cp == their_cp && their_attr == ours.attr)
                continue;
            std::string where = "cell " + std::to_string(x) + "," + std::to_string(y);
            return where + ": ours U+" + std::to_string(our_cp) + " attr " + hex_digit(ours.attr >> 4) +
                   hex_digit(ours.attr) + ", vterm U+" + std::to_string(their_cp) + " attr " +
                   (their_attr < 0 ? std::string("??") : std::string{hex_digit(their_attr >> 4), hex_digit(their_attr)});
        }
    return "";
}

/* ----- generated input ----- */

/* Bytes drawn as text by both (the CP437 pictures of the harmless control
 * codes among them). */
unsigned char text_byte(std::mt19937 &rng)
{
    static const unsigned char pictures[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x09, 0x0E, 0x0F,
                                             0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x17, 0x18, 0x1A,
                                             0x1C, 0x1D, 0x1E, 0x1F, 0x7F};
    int kind = (int)(rng() % 10);
    if (kind < 7)
        return (unsigned char)(0x20 + rng() % 0x5F);
    if (kind < 9)
        return (unsigned char)(0x80 + rng() % 0x80);
    return pictures[rng() % sizeof pictures];
}

std::string number(std::mt19937 &rng, int lo, int hi)
{
    return std::to_string(lo + (int)(rng() % (unsigned)(hi - lo + 1)));
}

/* One piece of input: a text run, an SGR, a cursor move, a clear or a
 * line control. x is the cursor column before it (libvterm's). */
std::string token(std::mt19937 &rng, int x)
{
    static const int sgr_values[] = {0, 1, 5, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 43, 44, 45, 46, 47};
    int pick = (int)(rng() % 100);
    std::string t;
    if (pick < 38) {
        int len = 1 + (int)(rng() % 40);
        if (rng() % 8 == 0)
            len += 80;
        if ((x - 1 + len - 1) % SCR_COLS + 1 == SCR_COLS)
            len++; /* never leave the wrap pending on column 80 */
        for (int i = 0; i < len; i++)
            t += (char)text_byte(rng);
    } else if (pick < 52) {
        int n = (int)(rng() % 5);
        t = ESC + "[";
        for (int i = 0; i < n; i++) {
            if (i > 0)
                t += ";";
            t += std::to_string(sgr_values[rng() % (sizeof sgr_values / sizeof sgr_values[0])]);
        }
        t += "m";
    } else if (pick < 60) {
        char final = rng() % 4 == 0 ? 'f' : 'H';
        switch (rng() % 4) {
        case 0: t = ESC + "[" + final; break;
        case 1: t = ESC + "[" + number(rng, 1, 25) + final; break;
        case 2: t = ESC + "[;" + number(rng, 1, 80) + final; break;
        default: t = ESC + "[" + number(rng, 1, 25) + ";" + number(rng, 1, 80) + final; break;
        }
    } else if (pick < 74) {
        char final = "ABCD"[rng() % 4];
        t = ESC + "[" + (rng() % 3 == 0 ? std::string() : number(rng, 1, 99)) + final;
    } else if (pick < 76) {
        t = ESC + "[2J" + ESC + "[H";
    } else if (pick < 80) {
        t = ESC + (rng() % 2 ? "[K" : "[0K");
    } else if (pick < 85) {
        t = "\r";
    } else if (pick < 91) {
        t = "\n";
    } else if (pick < 96) {
        t = "\r\n";
    } else if (pick < 99) {
        t = "\b";
    } else {
        t = "\a";
    }
    return t;
}

TEST(EmulatorVterm, GeneratedInputDrawsTheSame)
{
    const int seeds = 60, tokens = 400;
    for (int seed = 1; seed <= seeds; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng((unsigned)seed);
        start();
        vterm_screen v;
        std::string all;
        for (int i = 0; i < tokens; i++) {
            int x, y;
            v.cursor(&x, &y);
            std::string t = token(rng, x);
            all += t;
            feed(t);
            v.write(for_vterm(t));
            std::string d = difference(v);
            if (!d.empty()) {
                size_t from = all.size() > 200 ? all.size() - 200 : 0;
                ADD_FAILURE() << d << "\nafter token " << i << ": " << show_bytes(t)
                              << "\nlast input: " << show_bytes(all.substr(from));
                break;
            }
        }
    }
}

/* ----- ANSI art ----- */

std::string times(int n, unsigned char c)
{
    return std::string((size_t)n, (char)c);
}

/* A ballot poster drawn for this test: boxes in CP437 line characters,
 * shaded bars, a colour chart, blinking and bright text, pieces placed
 * with cursor positions and relative moves, a long line that wraps, and a
 * bar filled to the end of its line. Its lines stop short of column 80. */
std::string ansi_art()
{
    std::string a;
    auto sgr = [](const std::string &p) { return ESC + "[" + p + "m"; };
    auto at = [](int row, int col) { return ESC + "[" + std::to_string(row) + ";" + std::to_string(col) + "H"; };

    a += sgr("0") + ESC + "[2J" + ESC + "[H";
    /* title box */
    a += sgr("1;33;44") + "\xC9" + times(60, 0xCD) + "\xBB" + sgr("0") + "\r\n";
    a += sgr("1;33;44") + "\xBA" + sgr("37") + "      V O X T R E L L A N   " + sgr("5;31") + "*" +
         sgr("0;1;37;44") + "   the voting booth       " + sgr("33") + "   \xBA" + sgr("0") + "\r\n";
    a += sgr("1;33;44") + "\xC8" + times(60, 0xCD) + "\xBC" + sgr("0") + "\r\n\r\n";
    /* shaded bars */
    a += sgr("31") + times(8, 0xB0) + times(8, 0xB1) + times(8, 0xB2) + times(8, 0xDB) + sgr("1") + times(8, 0xDB) +
         times(8, 0xB2) + times(8, 0xB1) + times(8, 0xB0) + sgr("0") + "\r\n";
    a += sgr("32;41") + times(16, 0xDC) + sgr("36;42") + times(16, 0xDF) + sgr("1;34;43") + times(16, 0xDD) +
         sgr("0;35;46") + times(16, 0xDE) + sgr("0") + "\r\n\r\n";
    /* colour chart: every foreground plain and bright on every background */
    for (int bg = 40; bg <= 47; bg++) {
        for (int fg = 30; fg <= 37; fg++)
            a += sgr(std::to_string(bg) + ";" + std::to_string(fg)) + "\xFE" + sgr("1") + "\xFE" + sgr("0");
        a += " " + sgr("5;" + std::to_string(bg)) + " blink " + sgr("0") + "\r\n";
    }
    /* a ballot box placed by position and drawn with relative moves */
    a += at(12, 52) + sgr("1;36") + "Cast your vote!" + at(13, 52) + sgr("0;36") + times(15, 0xC4);
    a += at(15, 54) + sgr("1;37;40") + "\xDA" + times(8, 0xC4) + "\xBF";
    for (int i = 0; i < 3; i++)
        a += ESC + "[B" + ESC + "[10D" + "\xB3" + sgr("0;30;47") + " \x04 \x03 \x05 " + sgr("1;37;40") + " \xB3";
    a += ESC + "[1B" + ESC + "[10D" + "\xC0" + times(8, 0xC4) + "\xD9";
    a += ESC + "[2A" + ESC + "[6D" + sgr("1;32") + "\xFB" + ESC + "[3D" + ESC + "[A" + sgr("1;31") + "X";
    /* a long line that wraps onto the next row */
    a += at(21, 1) + sgr("0;37") + "The results: ";
    for (int i = 1; i <= 9; i++)
        a += sgr("1;3" + std::to_string(i % 8)) + "answer " + std::to_string(i) + " " + sgr("0") + "\xB3 ";
    /* a status bar filled to the end of its line, then the cursor parked */
    a += at(24, 1) + sgr("0;30;47") + " Press any key " + ESC + "[K" + sgr("0") + at(25, 1) + "\x07";
    return a;
}

TEST(EmulatorVterm, AnsiArtDrawsTheSame)
{
    start();
    vterm_screen v;
    std::string art = ansi_art();
    feed(art);
    v.write(for_vterm(art));
    EXPECT_EQ("", difference(v));
    /* The art really reached the screen. */
    EXPECT_EQ(0xC9, scr_get_cell(1, 1).ch);
    EXPECT_EQ(0x1E, scr_get_cell(1, 1).attr);
    EXPECT_EQ(' ', scr_get_cell(80, 24).ch);
    EXPECT_EQ(0x70, scr_get_cell(80, 24).attr);
}

TEST(EmulatorVterm, ArtAgreesAfterEveryLine)
{
    start();
    vterm_screen v;
    std::string art = ansi_art();
    /* After each whole line of the art both screens agree too. */
    size_t from = 0;
    while (from < art.size()) {
        size_t end = art.find('\n', from);
        end = end == std::string::npos ? art.size() : end + 1;
        std::string piece = art.substr(from, end - from);
        feed(piece);
        v.write(for_vterm(piece));
        ASSERT_EQ("", difference(v)) << "after " << show_bytes(piece);
        from = end;
    }
}

} // namespace

namespace {

/* The comparison is not blind: each difference by design listed at the
 * top shows up as a difference. */
TEST(EmulatorVterm, DifferencesByDesignAreSeen)
{
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"WrapPendingAtColumn80", ESC + "[80Cx\r"},
        {"LastRowScrollsAtOnce", ESC + "[25;80Hx"},
        {"ZeroCount", ESC + "[5;5H" + ESC + "[0C"},
        {"ZeroPosition", ESC + "[5;5H" + ESC + "[0;0H"},
        {"RowBeyondScreen", ESC + "[5;5H" + ESC + "[30;1H"},
        {"CountAbove255", ESC + "[300C"},
        {"EraseBelow", "x\r\ny" + ESC + "[H" + ESC + "[J"},
        {"EraseAllLeavesCursor", "abc" + ESC + "[2J"},
        {"EraseLineLeft", "abc" + ESC + "[2D" + ESC + "[1K"},
        {"Faint", ESC + "[1;2mx"},
        {"Underline", ESC + "[4mx"},
        {"Reverse", ESC + "[7mx"},
        {"Conceal", ESC + "[8mx"},
        {"BoldOff", ESC + "[1;22mx"},
        {"DefaultForeground", ESC + "[31;39mx"},
        {"BrightForeground", ESC + "[91mx"},
        {"EmptySgrParameter", ESC + "[1m" + ESC + "[;31mx"},
        {"EscNotBracket", ESC + "x"},
        {"SaveRestore", ESC + "[5;5H" + ESC + "[s" + ESC + "[H" + ESC + "[u"},
        {"PrivateMode", ESC + "[?7hx"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        start();
        vterm_screen v;
        feed(c.second);
        v.write(for_vterm(c.second));
        EXPECT_NE("", difference(v));
    }
}

} // namespace
