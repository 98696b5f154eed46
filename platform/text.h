/* Bounded copies of text into fixed arrays: cut to fit, always
 * terminated, never reading past what the source holds. The one way the
 * program copies a string into a buffer of its own. */
#ifndef PLATFORM_TEXT_H
#define PLATFORM_TEXT_H

#include <stddef.h>

/* src into dst of room bytes; src and dst may overlap. Returns 1 when
 * all of src fitted, 0 when it was cut (a room of 0 takes nothing). */
int txt_copy(char *dst, size_t room, const char *src);
/* The same for a source that need not be terminated within src_room
 * bytes (a fixed field of a record). */
int txt_copy_n(char *dst, size_t room, const char *src, size_t src_room);

#endif
