/* The booth's state: its one record and the names its members go by. */
#include "door/booth.h"

#include <string.h>

#include "door/bulletins.h"

struct booth_state booth;

struct poll_data &file = booth.file;
struct change_log &changes = booth.changes;
char (&string)[80] = booth.string;
int &sysop = booth.sysop;
int &usernum = booth.usernum;

void booth_reset(void)
{
    memset(&booth, 0, sizeof booth);
    bulletins_set_dir(NULL);
}
