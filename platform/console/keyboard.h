/* The sysop's keyboard as the BIOS keyboard service gave it: a queue of
 * 16-bit key codes, scan code in the high byte and character in the low
 * byte (Alt+H 0x2300, F9 0x4300, cursor up 0x4800, Esc 0x011B, Enter
 * 0x1C0D, Backspace 0x0E08 ...). Producers are the sysop console and
 * tests. Nothing here blocks. */
#ifndef PLATFORM_KEYBOARD_H
#define PLATFORM_KEYBOARD_H

#include <stdint.h>

enum { KBD_QUEUE = 64 };

/* Keys by name, as the console's decoder produces them. F1 to F10 follow
 * each other a scan code apart (F1 + (n - 1) * 0x100), and so do Shift,
 * Ctrl and Alt with them and Alt with the digits 1 to 9; a plain
 * character's key is kbd_code_for_char's. */
enum {
    KBD_ESC = 0x011B, KBD_BACKSPACE = 0x0E08, KBD_TAB = 0x0F09, KBD_SHIFT_TAB = 0x0F00,
    KBD_ENTER = 0x1C0D, KBD_SPACE = 0x3920,

    KBD_F1 = 0x3B00, KBD_F2 = 0x3C00, KBD_F3 = 0x3D00, KBD_F4 = 0x3E00, KBD_F5 = 0x3F00,
    KBD_F6 = 0x4000, KBD_F7 = 0x4100, KBD_F8 = 0x4200, KBD_F9 = 0x4300, KBD_F10 = 0x4400,
    KBD_F11 = 0x8500, KBD_F12 = 0x8600,
    KBD_SHIFT_F1 = 0x5400, KBD_CTRL_F1 = 0x5E00, KBD_ALT_F1 = 0x6800,

    KBD_HOME = 0x4700, KBD_UP = 0x4800, KBD_PGUP = 0x4900, KBD_LEFT = 0x4B00,
    KBD_RIGHT = 0x4D00, KBD_END = 0x4F00, KBD_DOWN = 0x5000, KBD_PGDN = 0x5100,
    KBD_INS = 0x5200, KBD_DEL = 0x5300,
    KBD_CTRL_LEFT = 0x7300, KBD_CTRL_RIGHT = 0x7400, KBD_CTRL_END = 0x7500,
    KBD_CTRL_PGDN = 0x7600, KBD_CTRL_HOME = 0x7700, KBD_CTRL_PGUP = 0x8400,

    KBD_ALT_Q = 0x1000, KBD_ALT_W = 0x1100, KBD_ALT_E = 0x1200, KBD_ALT_R = 0x1300,
    KBD_ALT_T = 0x1400, KBD_ALT_Y = 0x1500, KBD_ALT_U = 0x1600, KBD_ALT_I = 0x1700,
    KBD_ALT_O = 0x1800, KBD_ALT_P = 0x1900, KBD_ALT_A = 0x1E00, KBD_ALT_S = 0x1F00,
    KBD_ALT_D = 0x2000, KBD_ALT_F = 0x2100, KBD_ALT_G = 0x2200, KBD_ALT_H = 0x2300,
    KBD_ALT_J = 0x2400, KBD_ALT_K = 0x2500, KBD_ALT_L = 0x2600, KBD_ALT_Z = 0x2C00,
    KBD_ALT_X = 0x2D00, KBD_ALT_C = 0x2E00, KBD_ALT_V = 0x2F00, KBD_ALT_B = 0x3000,
    KBD_ALT_N = 0x3100, KBD_ALT_M = 0x3200,
    KBD_ALT_1 = 0x7800, KBD_ALT_0 = 0x8100, KBD_ALT_MINUS = 0x8200, KBD_ALT_EQUALS = 0x8300,
};

/* 1 when a key is waiting. */
int kbd_hit(void);
/* Takes the oldest key; 0 when none is waiting. */
uint16_t kbd_get(void);
/* Appends a key; dropped when the queue is full. */
void kbd_push(uint16_t code);
void kbd_flush(void);

/* The BIOS code of a plain character as a PC keyboard sends it (scan code
 * of its key in the high byte): 'a' -> 0x1E61, '\r' -> 0x1C0D. Characters
 * without a key of their own get scan code 0. */
uint16_t kbd_code_for_char(unsigned char c);

#endif
