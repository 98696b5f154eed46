/* od_emu: what the emulator draws beyond single cells (od_emu_draw.cpp):
 * insert mode and the AVATAR area commands, cut to the text window of the
 * platform's screen. */
#ifndef KIT_OD_EMU_DRAW_H
#define KIT_OD_EMU_DRAW_H

namespace od_kit_internal {

/* Insert mode: the cells from the cursor to column 79 move one right. */
void emu_insert_cell(void);
/* The cells right of the cursor move one left, column 80 a space. */
void emu_delete_cell(void);
/* Scrolls the area (screen coordinates) up by n rows, down when n is
 * negative. */
void emu_scroll_area(int n, int x1, int y1, int x2, int y2);
/* attr becomes the current attribute, and the cells from the cursor to
 * lines rows down and cols columns right get ch. */
void emu_clear_area(unsigned char attr, unsigned char ch, int lines, int cols);
/* Fills the rectangle (window coordinates, bytes 0 to 255, cut to the
 * window) with ch in the current attribute; the cursor stays. */
void fill_area(char x1, char y1, char x2, char y2, char ch);

} // namespace od_kit_internal
using namespace od_kit_internal;

#endif
