/* Signals that ask the program to end. After sig_install, SIGHUP, SIGTERM
 * and SIGINT only note themselves (the wait returns at once, and the
 * program ends in its own time through its normal exit path); SIGPIPE is
 * ignored, so a write to a closed peer fails with EPIPE instead. */
#ifndef PLATFORM_SIGNALS_H
#define PLATFORM_SIGNALS_H

void sig_install(void);
/* The signal that asked the program to end, 0 if none. */
int sig_pending(void);

/* Descriptor that becomes readable when a signal has come (the wait polls
 * it, so a signal between its check and its poll() is not lost); -1 before
 * sig_install. */
int sig_poll_fd(void);
/* Forgets the pending signal and drains the descriptor (tests). */
void sig_clear(void);

#endif
