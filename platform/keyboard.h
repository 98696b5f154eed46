/* The sysop's keyboard as the BIOS keyboard service gave it: a queue of
 * 16-bit key codes, scan code in the high byte and character in the low
 * byte (Alt+H 0x2300, F9 0x4300, cursor up 0x4800, Esc 0x011B, Enter
 * 0x1C0D, Backspace 0x0E08 ...). Producers are the sysop console and
 * tests. Nothing here blocks. */
#ifndef PLATFORM_KEYBOARD_H
#define PLATFORM_KEYBOARD_H

#include <stdint.h>

enum { KBD_QUEUE = 64 };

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
