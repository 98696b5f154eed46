/* A scratch directory in place of /tmp for the users' private directories
 * (platform/files/private_dir.h) while the value lives, so that tests leave
 * nothing in /tmp: sticky and open to every user, as /tmp is. */
#ifndef TESTING_PRIVATE_ROOT_H
#define TESTING_PRIVATE_ROOT_H

#include <sys/stat.h>

#include <string>

#include "platform/files/private_dir.h"
#include "testing/fixtures.h"

struct private_root {
    scratch_dir d{"private"};
    private_root()
    {
        chmod(d.dir.c_str(), 01777);
        pd_set_root(d.dir.c_str());
    }
    ~private_root() { pd_set_root(nullptr); }
    private_root(const private_root &) = delete;
    private_root &operator=(const private_root &) = delete;
    /* The private directory of user uid. */
    std::string of(unsigned uid) const { return d.path("voxtrellan-" + std::to_string(uid)); }
};

#endif
