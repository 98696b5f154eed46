// Reading an outside file only when it is a regular one.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/files/readfile.h"
#include "testing/session.h"

namespace {

// Checks rf_read through two tables of names: one for regular files, where the byte counts matter,
// and one for names it must refuse with an exact phrase.
TEST(ReadFile, ReadsAtMostItsRoomAndTellsTheWholeSize)
{
    session s;
    s.write_file("ten", "0123456789");
    s.write_file("empty", "");
    // Room 4 on the ten-byte file gives got 4 and size 10, so got below size marks a cut read.
    const std::vector<std::tuple<const char *, size_t, size_t, long long, std::string>> rows = {
        {"ten", 4, 4, 10, "0123"},
        {"ten", 64, 10, 10, "0123456789"},
        {"empty", 64, 0, 0, ""},
    };
    for (const auto &[name, room, got, size, bytes] : rows) {
        SCOPED_TRACE(std::string(name) + " in " + std::to_string(room));
        char buf[64];
        struct rf_result r;
        ASSERT_EQ(0, rf_read(name, buf, room, &r));
        EXPECT_EQ(got, r.got);
        EXPECT_EQ(size, r.size);
        // The length is passed because buf starts uninitialised and nothing here relies on a
        // terminating NUL.
        EXPECT_EQ(bytes, std::string(buf, r.got));
    }
}

TEST(ReadFile, RefusesWhatIsNotARegularFileWithoutWaiting)
{
    session s;
    mkdir("dir", 0755);
    mkfifo("fifo", 0644);
    // A link may name what does not exist yet, so ring1 dangles until ring2 closes the loop.
    symlink("ring2", "ring1");
    symlink("ring1", "ring2");
    s.write_file("file", "x");
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, "sock");
    // Binding is what creates the name "sock" in the directory.
    ASSERT_EQ(0, bind(sock, (struct sockaddr *)&addr, sizeof addr));
    const std::vector<std::pair<const char *, const char *>> rows = {
        {"dir", "a directory, not a file"},
        {"fifo", "a FIFO, not a file"},
        {"sock", "a socket, not a file"},
        {"/dev/zero", "a device, not a file"},
        {"ring1", "a loop of symbolic links"},
        {"nothing", "no such file"},
        {"file/below", "a part of the path is not a directory"},
    };
    for (const auto &[name, why] : rows) {
        SCOPED_TRACE(name);
        char buf[8];
        struct rf_result r;
        // Nothing opens the FIFO for writing, so a blocking open would hang here.
        EXPECT_EQ(-1, rf_read(name, buf, sizeof buf, &r));
        EXPECT_STREQ(why, r.why);
        // r is uninitialised, so rf_read itself must zero got on failure.
        EXPECT_EQ(0u, r.got);
    }
    close(sock);
}

} // namespace
