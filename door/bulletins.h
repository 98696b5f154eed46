/* The results kept current for a board's bulletin menu and web server:
 * after each save of the poll, its ANSI and ASCII bulletins, its web page
 * and its JSON export are written into a directory the sysop names
 * (--bulletins DIR) as voxtrellan.ans, voxtrellan.asc, voxtrellan.html
 * and voxtrellan.json, each replaced at once through a temporary file and
 * a rename, so that a reader never sees half of one. Each comes out as a
 * file of the door's user with mode 0644, whatever file was there before
 * and whatever the umask.
 *
 * Nothing here may affect the call or the poll: a file that cannot be
 * written is left as it was and the failure goes to the sysop's log. */
#ifndef DOOR_BULLETINS_H
#define DOOR_BULLETINS_H

#include "door/poll.h"

/* The directory to write into; NULL (the default) writes nothing. The
 * string must live as long as the program. */
void bulletins_set_dir(const char *dir);

/* Writes the four files of record p, the poll as just saved. */
void bulletins_write(const struct poll_data *p);

#endif
