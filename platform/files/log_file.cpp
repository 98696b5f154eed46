#include "platform/files/log_file.h"

#include "platform/files/safefile.h"
#include "platform/log.h"

int log_set_file(const char *path)
{
    log_use_file(-1);
    if (path == nullptr)
        return 0;
    /* The log lies where other users may write as well, so it is opened
     * as the door's shared files are: a link of theirs must not make us
     * append callers' names to a file of our own (a shell's start-up
     * file). Why one is refused goes to the system log; standard error
     * gets the single line of the one who asked for the file. */
    int mode = log_set_stderr(LOG_STDERR_OFF);
    int fd = sf_open_append(path, 0640);
    log_set_stderr(mode);
    if (fd < 0)
        return -1;
    log_use_file(fd);
    return 0;
}
