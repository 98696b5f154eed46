/*
 * Checks the frame codec with hand-built bytes and by sending structures through encode and decode
 * and comparing what comes back. Decoders are given the payload alone, either from NW_HEADER on or
 * as nw_frame_at located it. Good values must survive the trip, and malformed payloads must return
 * -1. The rows test depends on call order, since an encode also updates the record of what the
 * client was last sent.
 */
#include "attach/node_wire.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

TEST(NodeWire, FrameAtTheStartOfABuffer)
{
    struct row {
        const char *name;
        std::string bytes;
        size_t max_len;
        long used;
        unsigned char type;
        std::string payload;
    };
    // Literals are split after a hex escape because an a right after \x00 would be read as part of
    // it; the explicit sizes keep the NUL bytes. Length bytes 00 01 mean 256, so a limit of 255
    // refuses the header alone; read big-endian they would mean 1, and the frame would merely be
    // incomplete.
    const row rows[] = {
        {"empty", "", 2, 0, 0, ""},
        {"header cut short", std::string("K\x02", 2), 2, 0, 0, ""},
        {"payload cut short", std::string("K\x02\x00" "a", 4), 2, 0, 0, ""},
        {"a key", std::string("K\x02\x00" "a\x1E", 5), 2, 5, 'K', "a\x1E"},
        {"a key and the start of the next", std::string("K\x02\x00" "a\x1EK", 6), 2, 5, 'K', "a\x1E"},
        {"empty payload", std::string("X\x00\x00", 3), 2, 3, 'X', ""},
        {"longer than allowed", std::string("K\x03\x00" "abc", 6), 2, -1, 0, ""},
        {"length little-endian", std::string("S\x00\x01", 3), 255, -1, 0, ""},
        {"length at the limit", std::string("S\x00\x01", 3) + std::string(256, 'z'), 256, 259, 'S',
         std::string(256, 'z')},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        struct nw_frame f = {};
        long used = nw_frame_at((const unsigned char *)r.bytes.data(), r.bytes.size(), r.max_len, &f);
        EXPECT_EQ(r.used, used);
        // A result of 0 or -1 yields no frame, so the type and payload in those rows are
        // placeholders.
        if (used > 0) {
            EXPECT_EQ(r.type, f.type);
            EXPECT_EQ(r.payload, std::string((const char *)f.payload, f.len));
        }
    }
}

TEST(NodeWire, ScreenRoundTripAndCursorOutsideHidden)
{
    static struct nw_screen s, back;
    // The products wrap at 256 and differ between code and attribute, so swapped bytes or cells
    // shifted by one or by a row break the comparison: cell 1 is (7, 13), cell 80 is (48, 16).
    for (int i = 0; i < SCR_ROWS * SCR_COLS; i++)
        s.cells[i] = {(unsigned char)(i * 7), (unsigned char)(i * 13)};
    s.cursor_x = 80;
    s.cursor_y = 25;
    // Four different bytes, so a wrong byte order shows.
    s.bells = 0x01020304;
    static unsigned char frame[NW_FRAME_MAX];
    ASSERT_EQ((size_t)NW_HEADER + NW_SCREEN_LEN, nw_encode_screen(&s, frame));
    ASSERT_EQ(0, nw_decode_screen(frame + NW_HEADER, NW_SCREEN_LEN, &back));
    EXPECT_EQ(0, memcmp(s.cells, back.cells, sizeof s.cells));
    EXPECT_EQ(80, back.cursor_x);
    EXPECT_EQ(25, back.cursor_y);
    EXPECT_EQ(0x01020304u, back.bells);

    // One past the last column and one before the first row: both ends of the range are tried.
    s.cursor_x = 81;
    s.cursor_y = 0;
    nw_encode_screen(&s, frame);
    nw_decode_screen(frame + NW_HEADER, NW_SCREEN_LEN, &back);
    EXPECT_EQ(0, back.cursor_x);
    EXPECT_EQ(0, back.cursor_y);
    // The first payload byte is the cursor column; patching it here bypasses the encoder.
    frame[NW_HEADER] = 200; /* a column no screen has */
    nw_decode_screen(frame + NW_HEADER, NW_SCREEN_LEN, &back);
    EXPECT_EQ(0, back.cursor_x);
    EXPECT_EQ(-1, nw_decode_screen(frame + NW_HEADER, NW_SCREEN_LEN - 1, &back));
}

TEST(NodeWire, RowsCarryOnlyWhatChanged)
{
    static struct nw_screen now, shown_screen, client;
    static struct scr_cell shown[SCR_ROWS * SCR_COLS];
    // All three start equal, so the two cells changed below are the only differences to find.
    for (int i = 0; i < SCR_ROWS * SCR_COLS; i++)
        now.cells[i] = shown[i] = client.cells[i] = {' ', 0x07};
    now.cells[2 * SCR_COLS + 5] = {'x', 0x1E};  /* row 3 */
    now.cells[24 * SCR_COLS + 79] = {'y', 0x70}; /* row 25 */
    now.cursor_x = 7;
    now.cursor_y = 3;
    now.bells = 9;
    static unsigned char frame[NW_FRAME_MAX];
    size_t n = nw_encode_rows(&now, shown, frame);
    // Two changed cells cost two whole rows: 3 + 6 + 2 * 161 = 331 bytes.
    ASSERT_EQ((size_t)NW_HEADER + 6 + 2 * NW_ROW_LEN, n);
    EXPECT_EQ('R', frame[0]);
    EXPECT_EQ(0, memcmp(shown, now.cells, sizeof shown)); /* shown is now the screen */
    ASSERT_EQ(0, nw_apply_rows(frame + NW_HEADER, n - NW_HEADER, &client));
    EXPECT_EQ(0, memcmp(client.cells, now.cells, sizeof now.cells));
    EXPECT_EQ(7, client.cursor_x);
    EXPECT_EQ(9u, client.bells);
    /* Nothing changed since: the cursor and bells alone. */
    EXPECT_EQ((size_t)NW_HEADER + 6, nw_encode_rows(&now, shown, frame));

    /* Payloads that are no rows frame leave the screen alone. */
    shown_screen = client;
    // In order: less than the 6 bytes of cursor and bells, a row one byte short, row 0, row 26,
    // and a good row 1 followed by a row 0. The last requires the whole payload to be checked
    // before any cell is written.
    const std::string bad[] = {
        std::string(5, '\0'),
        std::string(6, '\0') + std::string(NW_ROW_LEN - 1, '\0'),
        std::string(6, '\0') + '\0' + std::string(NW_ROW_LEN - 1, 'z'),
        std::string(6, '\0') + (char)26 + std::string(NW_ROW_LEN - 1, 'z'),
        std::string(6, '\0') + (char)1 + std::string(NW_ROW_LEN - 1, 'z') + (char)0 +
            std::string(NW_ROW_LEN - 1, 'z'),
    };
    for (const std::string &b : bad) {
        EXPECT_EQ(-1, nw_apply_rows((const unsigned char *)b.data(), b.size(), &client));
        // Covers cursor and bells too: the payloads begin with zeros while the client holds 7, 3
        // and 9.
        EXPECT_EQ(0, memcmp(&client, &shown_screen, sizeof client));
    }
}

TEST(NodeWire, InfoRoundTripCutsTextsButKeepsNumbers)
{
    static struct nw_info in, out;
    snprintf(in.id, sizeof in.id, "12");
    // Fills the field with 1023 characters; the last byte stays NUL because in is static and
    // starts zeroed.
    memset(in.node_dir, 'd', sizeof in.node_dir - 1);
    snprintf(in.caller, sizeof in.caller, "JOHN DOE");
    snprintf(in.line, sizeof in.line, "telnet:3");
    in.minutes_left = -3;
    in.idle_seconds = 123456789;
    in.sysops = 2;
    in.node = 255;
    unsigned char frame[NW_HEADER + NW_INFO_MAX];
    size_t n = nw_encode_info(&in, frame, sizeof frame);
    ASSERT_LE(n, sizeof frame);
    struct nw_frame f;
    ASSERT_EQ((long)n, nw_frame_at(frame, n, NW_INFO_MAX, &f));
    ASSERT_EQ(0, nw_decode_info(f.payload, f.len, &out));
    EXPECT_STREQ("12", out.id);
    EXPECT_EQ(std::string(in.node_dir), out.node_dir);
    EXPECT_STREQ("JOHN DOE", out.caller);
    EXPECT_EQ(-3, out.minutes_left);
    EXPECT_EQ(123456789, out.idle_seconds);
    EXPECT_EQ(2, out.sysops);
    EXPECT_EQ(255, out.node);

    /* A small room: the texts are cut, the numbers still all there. */
    unsigned char small[NW_HEADER + 40];
    // The numbers with their NULs take 3 + 10 + 2 + 4 = 19 of the 40 payload bytes, leaving 21 for
    // the four texts.
    n = nw_encode_info(&in, small, sizeof small);
    ASSERT_LE(n, sizeof small);
    ASSERT_EQ((long)n, nw_frame_at(small, n, NW_INFO_MAX, &f));
    ASSERT_EQ(0, nw_decode_info(f.payload, f.len, &out));
    EXPECT_EQ(123456789, out.idle_seconds);
    EXPECT_EQ(2, out.sysops);
    EXPECT_EQ(255, out.node);
}

/* A literal with its NUL bytes, without the one that ends it. */
#define BYTES(lit) std::string(lit, sizeof(lit) - 1)

TEST(NodeWire, InfoThatIsNotEightFieldsIsRefused)
{
    // In order: nothing, seven fields, an eighth without its NUL, nine fields, then a number that
    // is a word, empty, or too large for a long. Literals are split after \0 because a following
    // digit would join the octal escape: \05 is one byte.
    const std::string rows[] = {
        BYTES(""),
        BYTES("1\0dir\0name\0line\0" "5\0" "6\0" "7\0"),
        BYTES("1\0dir\0name\0line\0" "5\0" "6\0" "7\0" "3"),
        BYTES("1\0dir\0name\0line\0" "5\0" "6\0" "7\0" "3\0" "8\0"),
        BYTES("1\0dir\0name\0line\0" "five\0" "6\0" "7\0" "3\0"),
        BYTES("1\0dir\0name\0line\0" "\0" "6\0" "7\0" "3\0"),
        BYTES("1\0dir\0name\0line\0" "99999999999999999999999\0" "6\0" "7\0" "3\0"),
    };
    for (const std::string &r : rows) {
        SCOPED_TRACE(r);
        struct nw_info info;
        EXPECT_EQ(-1, nw_decode_info((const unsigned char *)r.data(), r.size(), &info));
    }
    // The seven-field row above with its eighth field added.
    std::string good = BYTES("1\0dir\0name\0line\0" "5\0" "6\0" "7\0" "3\0");
    struct nw_info info;
    EXPECT_EQ(0, nw_decode_info((const unsigned char *)good.data(), good.size(), &info));
    EXPECT_EQ(7, info.sysops);
    EXPECT_EQ(3, info.node);
}
