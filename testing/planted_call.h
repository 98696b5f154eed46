/* Another user's fake call, as an attacker who may write the door
 * directory plants one: a process of user 65534 with a directory of her
 * own (mode 0777) and her own listening socket 1.sock in it, which counts
 * every connection it gets and answers each with what a call would say
 * (an info frame of "FAKE CALL"). No connection may ever reach it. */
#ifndef TESTING_PLANTED_CALL_H
#define TESTING_PLANTED_CALL_H

#include <sys/types.h>

#include <string>

struct planted_call {
    pid_t pid = -1;
    int events = -1; /* a byte from her for each connection she took */
    int taken = 0;

    planted_call() = default;
    planted_call(const planted_call &) = delete;
    planted_call &operator=(const planted_call &) = delete;
    ~planted_call();
    /* Makes the directory dir (whose parent she may write) as user 65534
     * and listens in it; false when that cannot be done (not root). */
    bool start(const std::string &dir);
    /* Connections she has taken so far. */
    int connections();
};

#endif
