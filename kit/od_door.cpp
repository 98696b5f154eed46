/* od_door: the door console. Output to both screens, the input buffer and
 * key input, line input, colour and cursor codes, and text file display. */
#include "kit/od_internal.h"

/* ===== Input buffer ===== */

/* ===== Output ===== */

/* ===== Input ===== */

/* ===== Colour and cursor ===== */

/* ===== Text file display ===== */
