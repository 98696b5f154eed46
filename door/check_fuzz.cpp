/* Fuzz target of check and repair: the input is a poll file of any length
 * and bytes. check lists its faults without reading past what it was
 * given; repair makes a record of it that check then finds sound (saved
 * as the 39204 bytes repair writes); and a file check finds sound comes
 * out of repair unchanged. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "door/poll.h"
#include "door/poll_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    /* A copy of exactly the input's size, so that a read past it is seen. */
    std::vector<unsigned char> file(data, data + size);
    std::vector<std::string> faults = poll_check(file.data(), size, (long long)size);

    static struct poll_data mended;
    std::vector<std::string> changes = poll_repair(file.data(), size, &mended);
    static unsigned char saved[POLL_SIZE];
    poll_encode(&mended, saved);
    std::vector<std::string> left = poll_check(saved, POLL_SIZE, POLL_SIZE);
    if (!left.empty()) {
        fprintf(stderr, "repaired record still has faults:\n");
        for (const std::string &l : left)
            fprintf(stderr, "  %s\n", l.c_str());
        abort();
    }
    if (faults.empty() && !changes.empty()) {
        fprintf(stderr, "a sound file was changed: %s\n", changes[0].c_str());
        abort();
    }
    return 0;
}
