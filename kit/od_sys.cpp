/* od_sys: the door kit's core. The control block and the kit-wide state,
 * the door information files, start-up, shut-down, the supervisor, the
 * local status line, and the sysop's page and chat, in the order a call
 * meets them. */
#include "kit/od_internal.h"

/* ===== Control block and kit-wide state ===== */

/* ===== Door information files ===== */

/* ===== Start-up ===== */

/* ===== Shut-down ===== */

/* ===== Supervisor ===== */

/* ===== Status line ===== */

/* ===== Page and chat ===== */
