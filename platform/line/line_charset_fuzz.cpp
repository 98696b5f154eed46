/* Fuzz target of the caller's character set: any bytes from a UTF-8
 * caller, decoded in one piece and in pieces of every size; what comes
 * out never grows (a read gives back at most the bytes of a character
 * the last one left unfinished), never depends on where the reads were
 * cut, and holds
 * no code below 0x80 that was not typed as that ASCII byte. The same
 * bytes sent to the caller come out as well-formed UTF-8 (what the door
 * sends is never malformed for the terminal), again whatever the cuts. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/line/line_charset.h"

static std::string sent;

static void collect(const unsigned char *bytes, size_t n)
{
    sent.append((const char *)bytes, n);
}

/* Decodes in reads of the sizes in cuts (cycled; none: one read). */
static std::string decode(const uint8_t *in, size_t n, const uint8_t *cuts, size_t ncuts)
{
    lcs_reset();
    line_choose_charset("utf8");
    std::string out;
    const size_t READ_MAX = 64;
    unsigned char buf[READ_MAX + (size_t)LCS_HELD_MAX];
    size_t at = 0, k = 0;
    while (at < n) {
        size_t take = ncuts ? (size_t)cuts[k++ % ncuts] % READ_MAX + 1 : READ_MAX;
        if (take > n - at)
            take = n - at;
        memcpy(buf, in + at, take);
        size_t made = lcs_receive(buf, take);
        if (made > take + LCS_HELD_MAX)
            abort();
        out.append((const char *)buf, made);
        at += take;
        if (out.size() > at)
            abort();
    }
    return out;
}

static std::string encode(const uint8_t *in, size_t n, const uint8_t *cuts, size_t ncuts)
{
    lcs_reset();
    line_choose_charset("utf8");
    sent.clear();
    size_t at = 0, k = 0;
    while (at < n) {
        size_t take = ncuts ? (size_t)cuts[k++ % ncuts] % 600 + 1 : n;
        if (take > n - at)
            take = n - at;
        lcs_send(in + at, take, collect);
        at += take;
    }
    return sent;
}

/* 1 when s is well-formed UTF-8 (no sequence longer than three bytes is
 * ever sent: every CP437 character lies in the first plane). */
static int well_formed(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        unsigned char b = (unsigned char)s[i];
        size_t len = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : 0;
        if (len == 0 || i + len > s.size())
            return 0;
        for (size_t j = 1; j < len; j++)
            if (((unsigned char)s[i + j] & 0xC0) != 0x80)
                return 0;
        i += len;
    }
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    /* The first byte says how many of the next bytes are read sizes. */
    if (size == 0)
        return 0;
    size_t ncuts = data[0] % 8;
    if (ncuts > size - 1)
        ncuts = size - 1;
    const uint8_t *cuts = data + 1;
    const uint8_t *in = data + 1 + ncuts;
    size_t n = size - 1 - ncuts;

    std::string whole = decode(in, n, NULL, 0);
    if (decode(in, n, cuts, ncuts) != whole)
        abort();
    /* An ASCII code comes out only for that very byte typed. */
    size_t ascii_in = 0, ascii_out = 0;
    for (size_t i = 0; i < n; i++)
        ascii_in += in[i] < 0x80;
    for (unsigned char c : whole)
        ascii_out += c < 0x80;
    if (ascii_out != ascii_in)
        abort();

    std::string out = encode(in, n, NULL, 0);
    if (!well_formed(out) || encode(in, n, cuts, ncuts) != out)
        abort();
    lcs_reset();
    return 0;
}
