/*
 * Forks a child that plays another user's listener and counts its visitors over a pipe. The child
 * writes one "R" once it listens, then a "C" for each connection it accepts. start waits up to
 * five seconds for the "R"; connections later adds up the bytes that have come since, and the
 * destructor kills and reaps the child.
 */
#include "testing/planted_call.h"

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "attach/node_wire.h"

/* Her side, in the child: never returns. */
[[noreturn]] static void serve(const std::string &dir, int report)
{
    // The group goes first: once the uid is given up, the process may no longer change its gid.
    if (setgid(65534) != 0 || setuid(65534) != 0)
        _exit(1);
    umask(0);
    mkdir(dir.c_str(), 0777);
    struct sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s/1.sock", dir.c_str());
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0 || bind(s, (struct sockaddr *)&a, sizeof a) != 0 || listen(s, 64) != 0)
        _exit(1);
    if (write(report, "R", 1) != 1)
        _exit(1);
    struct nw_info info = {};
    snprintf(info.id, sizeof info.id, "1");
    snprintf(info.caller, sizeof info.caller, "FAKE CALL");
    snprintf(info.line, sizeof info.line, "stdio");
    static unsigned char frame[NW_HEADER + NW_INFO_MAX];
    size_t n = nw_encode_info(&info, frame, sizeof frame);
    for (;;) {
        int c = accept(s, NULL, NULL);
        if (c < 0)
            continue;
        // Reported before the answer is sent, so whoever has read the frame is already counted.
        if (write(report, "C", 1) != 1)
            _exit(1);
        send(c, frame, n, MSG_NOSIGNAL);
        close(c);
    }
}

bool planted_call::start(const std::string &dir)
{
    if (geteuid() != 0)
        return false;
    int p[2];
    if (pipe(p) != 0)
        return false;
    pid = fork();
    if (pid == 0) {
        close(p[0]);
        serve(dir, p[1]);
    }
    // With the parent's write end closed, a child that dies early ends the read below at once.
    close(p[1]);
    events = p[0];
    char ready = 0;
    struct pollfd f = {events, POLLIN, 0};
    return pid > 0 && poll(&f, 1, 5000) == 1 && read(events, &ready, 1) == 1 && ready == 'R';
}

int planted_call::connections()
{
    char b[256];
    struct pollfd f = {events, POLLIN, 0};
    while (events >= 0 && poll(&f, 1, 0) == 1) {
        ssize_t n = read(events, b, sizeof b);
        if (n <= 0)
            break;
        taken += (int)n;
    }
    return taken;
}

planted_call::~planted_call()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, NULL, 0);
    }
    if (events >= 0)
        close(events);
}
