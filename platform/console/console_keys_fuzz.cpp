/* Fuzz target of the console's key decoder: any bytes from the sysop's
 * terminal. Each call uses no more than it was given, the final form always
 * makes progress, and the keys decoded do not depend on how the bytes
 * arrived: all at once, or in pieces with what waits for more kept for
 * the next piece (as the console reads them). The decoder has no state. */
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "platform/console/console.h"

/* Keys decoded from the bytes arriving in pieces of the given sizes
 * (cycled; none: one piece), then what is left taken as final. */
static std::vector<uint16_t> decode(const uint8_t *in, size_t n, const uint8_t *cuts,
                                    size_t ncuts)
{
    std::vector<uint16_t> keys;
    std::vector<unsigned char> pending;
    size_t at = 0, k = 0;
    while (at < n) {
        size_t take = ncuts ? (size_t)cuts[k++ % ncuts] % 16 + 1 : n;
        if (take > n - at)
            take = n - at;
        pending.insert(pending.end(), in + at, in + at + take);
        at += take;
        size_t used;
        uint16_t code;
        while (!pending.empty() &&
               (used = con_decode_key(pending.data(), pending.size(), &code)) > 0) {
            if (used > pending.size())
                abort();
            if (code)
                keys.push_back(code);
            pending.erase(pending.begin(), pending.begin() + (long)used);
        }
    }
    while (!pending.empty()) {
        uint16_t code;
        size_t used = con_decode_key_final(pending.data(), pending.size(), &code);
        if (used == 0 || used > pending.size())
            abort();
        if (code)
            keys.push_back(code);
        pending.erase(pending.begin(), pending.begin() + (long)used);
    }
    return keys;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    size_t ncuts = (data[0] & 3) + 1;
    if (size < 1 + ncuts)
        return 0;
    const uint8_t *in = data + 1 + ncuts;
    size_t n = size - 1 - ncuts;
    if (decode(in, n, nullptr, 0) != decode(in, n, data + 1, ncuts))
        abort();
    return 0;
}
