/* What this build is: the program's version and the commit it was built
 * from ("unknown" when built outside a git checkout). Both are filled in
 * when CMake configures. */
#ifndef PLATFORM_VERSION_H
#define PLATFORM_VERSION_H

extern const char vox_version[];
extern const char vox_commit[];

#endif
