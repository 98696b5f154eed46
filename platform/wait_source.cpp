/* The source and the keys hook that every wait serves (wait_source.h). */
#include "platform/wait_source.h"

#include <poll.h>


static const struct wt_source *source;
static wt_keys_fn side_keys;

void wt_set_source(const struct wt_source *s)
{
    source = s;
}

const struct wt_source *wt_current_source(void)
{
    return source;
}

void wt_set_side_keys(wt_keys_fn keys)
{
    side_keys = keys;
}

void wt_reset_sources(void)
{
    source = nullptr;
    side_keys = nullptr;
}

int wt_side_fill(struct pollfd *fds)
{
    if (!source)
        return 0;
    if (source->before)
        source->before();
    int n = source->fill ? source->fill(fds, WT_SOURCE_FDS) : 0;
    // A count out of range is dropped whole, not clamped, so poll() is not handed entries past the
    // array.
    if (n < 0 || n > WT_SOURCE_FDS)
        n = 0;
    // A caller that skips poll() then passes on no stale events.
    for (int i = 0; i < n; i++)
        fds[i].revents = 0;
    return n;
}

int wt_side_soon_ms(void)
{
    return source && source->soon_ms ? source->soon_ms() : -1;
}

void wt_side_ready(const struct pollfd *fds, int n)
{
    // With no descriptors the source is skipped, but the keys hook below still gets its turn.
    if (source && source->ready && n > 0)
        source->ready(fds, n);
    if (side_keys)
        side_keys();
}

void wt_side_serve(void)
{
    struct pollfd fds[WT_SOURCE_FDS];
    int n = wt_side_fill(fds);
    // A timeout of 0 only looks. A failed poll, EINTR included, counts as no descriptors.
    if (n > 0 && poll(fds, (nfds_t)n, 0) < 0)
        n = 0;
    wt_side_ready(fds, n);
}
