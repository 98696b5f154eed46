/* Whether two descriptors lead to one file: the same device and inode
 * (and the same device number, for devices). Where one is not open, they
 * do not. */
#ifndef PLATFORM_SAME_FILE_H
#define PLATFORM_SAME_FILE_H

int same_file(int a, int b);

#endif
