/* Fuzz target of the telnet filter: any bytes from the peer, read in one
 * piece and in pieces of every size; the data that comes out must not
 * depend on where the reads were cut, never be longer than what came in,
 * and the queued answers stay within their bound. Escaped data filtered
 * again is the data itself (when it holds no CR, which the filter
 * changes on purpose). The filter keeps no state beyond line_tn_reset.
 * Bit 1 of the first byte makes the session passive: then nothing is
 * ever answered. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "platform/line/line_telnet.h"

/* The whole input through the filter in reads of the given sizes (cycled);
 * the data out, and the answers taken after every read. */
static std::vector<unsigned char> filter(const uint8_t *in, size_t n, const uint8_t *cuts,
                                         size_t ncuts, int offer, int passive, size_t *replies)
{
    std::vector<unsigned char> out(n + 1);
    unsigned char answer[LINE_TN_REPLY_MAX + 1];
    size_t at = 0, got = 0, k = 0;
    *replies = 0;
    line_tn_reset();
    if (passive)
        line_tn_set_passive();
    else if (offer)
        line_tn_offer();
    while (at < n) {
        size_t take = ncuts ? (size_t)cuts[k++ % ncuts] % 64 + 1 : n;
        if (take > n - at)
            take = n - at;
        size_t made = line_tn_input(in + at, take, out.data() + got);
        if (made > take)
            abort();
        got += made;
        at += take;
        size_t r = line_tn_take_replies(answer, sizeof answer);
        if (r > LINE_TN_REPLY_MAX || line_tn_take_replies(answer, sizeof answer) != 0)
            abort();
        *replies += r;
    }
    out.resize(got);
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    int offer = data[0] & 1;
    int passive = data[0] & 2;
    size_t ncuts = (data[1] & 7) + 1;
    if (size < 2 + ncuts)
        return 0;
    const uint8_t *cuts = data + 2;
    const uint8_t *in = data + 2 + ncuts;
    size_t n = size - 2 - ncuts;

    size_t r_whole, r_cut;
    std::vector<unsigned char> whole = filter(in, n, nullptr, 0, offer, passive, &r_whole);
    std::vector<unsigned char> cut = filter(in, n, cuts, ncuts, offer, passive, &r_cut);
    if (whole != cut)
        abort();
    if (passive && (r_whole != 0 || r_cut != 0))
        abort(); /* a passive line never answers */

    /* Out: escaped and read back gives the data again. */
    if (!memchr(in, '\r', n)) {
        std::vector<unsigned char> esc(2 * n + 1);
        size_t e = line_tn_escape(in, n, esc.data());
        if (e > 2 * n)
            abort();
        size_t r;
        std::vector<unsigned char> back = filter(esc.data(), e, cuts, ncuts, 0, passive, &r);
        if (back.size() != n || (n > 0 && memcmp(back.data(), in, n) != 0))
            abort();
    }
    return 0;
}
