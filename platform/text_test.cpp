/*
 * Runs the bounded copies through a table of cases, then tries a room of 0 and an overlapping
 * copy. A row's src_room picks the function, and each row is judged by the result, the text and
 * the byte just past the room.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "platform/text.h"

TEST(TextCopy, CutToFitAlwaysTerminatedNeverPastTheSource)
{
    const struct {
        const char *name;
        const char *src;
        size_t src_room; /* 0: a terminated source, txt_copy */
        size_t room;
        const char *want;
        int whole;
    } rows[] = {
        {"fits", "door", 0, 8, "door", 1},
        {"fills the room but its end", "door", 0, 5, "door", 1},
        {"one too long", "doors", 0, 5, "door", 0},
        {"room for the end only", "door", 0, 1, "", 0},
        {"empty", "", 0, 4, "", 1},
        {"a field without its end", "NAMEFIELDxxxx", 9, 16, "NAMEFIELD", 1},
        {"a field cut", "NAMEFIELDxxxx", 9, 5, "NAME", 0},
        {"a field ended early", "AB\0CDEF", 6, 16, "AB", 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        char dst[32];
        // The fill makes a write at dst[room] visible; a row's room must stay below 32 for that
        // check to remain inside dst.
        memset(dst, '#', sizeof dst);
        int whole = r.src_room ? txt_copy_n(dst, r.room, r.src, r.src_room)
                               : txt_copy(dst, r.room, r.src);
        EXPECT_EQ(r.whole, whole);
        EXPECT_STREQ(r.want, dst);
        EXPECT_EQ('#', dst[r.room]) << "wrote past the room";
    }
    char untouched = '#';
    EXPECT_EQ(0, txt_copy(&untouched, 0, "x"));
    EXPECT_EQ('#', untouched);
}

TEST(TextCopy, OverlappingSourceAndDestination)
{
    char buf[16] = "  padded";
    // The source starts two bytes into the destination, so the text moves left over itself.
    EXPECT_EQ(1, txt_copy(buf, sizeof buf, buf + 2));
    EXPECT_STREQ("padded", buf);
}
