/*
 * Compares what fstat reports, so separate opens and hard links of one file match.
 */
#include "platform/same_file.h"

#include <sys/stat.h>

int same_file(int a, int b)
{
    struct stat sa, sb;
    if (a < 0 || b < 0 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0)
        return 0;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}
