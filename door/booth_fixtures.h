/* Helpers of the booth's tests: poll records built in a line or two, their
 * file bytes, calls scripted as one keystroke group per step, and the vote
 * most call tests cast. */
#ifndef DOOR_BOOTH_FIXTURES_H
#define DOOR_BOOTH_FIXTURES_H

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/poll.h"
#include "testing/fixtures.h"
#include "testing/process.h"
#include "testing/session.h"

namespace booth_test {

/* A zeroed record on the heap (it is 39 KB). */
inline std::unique_ptr<poll_data> empty_poll()
{
    auto p = std::make_unique<poll_data>();
    memset(p.get(), 0, sizeof *p);
    return p;
}

/* Appends a question in the next slot; returns its slot. */
inline int add_question(poll_data *p, const std::string &title, const std::string &text,
                        const std::vector<std::string> &answers,
                        const std::string &by = "Some Author")
{
    int q = poll_begin_question(p, by.c_str());
    copy_text(p->quest_title[q], TITLE_LEN, title.c_str());
    copy_text(p->quest_text[q], TITLE_LEN, text.c_str());
    for (const std::string &a : answers)
        poll_add_answer(p, q, a.c_str());
    poll_commit_question(p);
    return q;
}

inline std::string poll_bytes(const poll_data &p)
{
    std::string out(POLL_SIZE, '\0');
    poll_encode(&p, (unsigned char *)out.data());
    return out;
}

inline std::unique_ptr<poll_data> poll_from(const std::string &bytes)
{
    auto p = empty_poll();
    poll_decode(p.get(), (const unsigned char *)bytes.data(), bytes.size());
    return p;
}

/* Raw little-endian 16-bit value at a byte offset of a file image. */
inline void put16(std::string &bytes, size_t at, int v)
{
    bytes[at] = (char)(v & 0xFF);
    bytes[at + 1] = (char)((v >> 8) & 0xFF);
}
inline int get16(const std::string &bytes, size_t at)
{
    return (int16_t)(uint16_t)((unsigned char)bytes[at] | ((unsigned char)bytes[at + 1] << 8));
}

/* The poll most call tests vote in: one question, Pets, and three answers
 * (Cats, Dogs, Fish). */
inline std::unique_ptr<poll_data> pets_poll()
{
    auto p = empty_poll();
    add_question(p.get(), "Pets", "Cats or dogs?", {"Cats", "Dogs", "Fish"});
    return p;
}

/* John Doe's vote for Fish in the pets poll, as the file bytes hold it:
 * his place, the only one, and the vote counted once. */
inline void expect_john_voted_for_fish(const std::string &bytes)
{
    auto p = poll_from(bytes);
    int u = poll_find_voter(p.get(), "John Doe");
    ASSERT_EQ(0, u);
    EXPECT_EQ(1, p->voted[u][0]);
    EXPECT_EQ(1, p->total_votes[0]);
    EXPECT_EQ(1, p->votes[0][2]);
}

/* The built door, from its title screen: to the menu (the caller has
 * minutes left), a vote for Fish in the pets poll, and back at the menu. */
inline ::testing::AssertionResult votes_for_fish(door_process &p, int minutes)
{
    const std::string menu = "Make Selection: (" + std::to_string(minutes) + " mins)";
    const std::pair<std::string, std::string> steps[] = {
        {"", "[VOXTRELLAN INTERACTIVE VOTING DOOR]"},
        {" ", menu},
        {"V", "return to the MAIN MENU: "},
        {"1\r", "or [ENTER] to Skip: "},
        {"3\r", "Press any key to continue..."},
        {" ", "return to the MAIN MENU: "},
        {"\r", "Make Selection:"},
    };
    /* The title may have come already with what the caller read before
     * (an RLogin server's NUL): it is looked for in all that came. */
    for (const auto &st : steps)
        if (!(st.first.empty() ? p.read_until(st.second) : p.step(st.first, st.second)))
            return ::testing::AssertionFailure() << "no \"" << st.second << "\" after \""
                                                 << show_bytes(st.first)
                                                 << "\": " << show_bytes(p.transcript);
    return ::testing::AssertionSuccess();
}

/* The caller types each step's keys at its own moment, 10 ticks apart,
 * so that every step reaches the door while it waits (the menu throws
 * away keys typed ahead of it). The first step passes the welcome
 * screen. */
inline void keys(session &s, const std::vector<std::string> &steps, uint32_t first = 10)
{
    uint32_t at = first;
    for (const std::string &k : steps) {
        s.caller(at, k);
        at += 10;
    }
}

/* The same for the sysop's keyboard on a local call. */
inline void local_keys(session &s, const std::vector<std::string> &steps, uint32_t first = 10)
{
    uint32_t at = first;
    for (const std::string &k : steps) {
        s.sysop_text(at, k);
        at += 10;
    }
}

/* A remote caller on DORINFO1.DEF, which also names the board and the
 * sysop: "First Last" names, a plain or ANSI terminal. */
inline void dorinfo_remote(session &s, const std::string &user_first, const std::string &user_last,
                           const std::string &sysop_first, const std::string &sysop_last,
                           bool ansi = false, int minutes = 60)
{
    s.write_file("DORINFO1.DEF", dorinfo_text({.sysop_first = sysop_first,
                                               .sysop_last = sysop_last,
                                               .user_first = user_first,
                                               .user_last = user_last,
                                               .graphics = ansi ? 1 : 0,
                                               .minutes = minutes}));
}

/* The text after the last occurrence of marker (all of it when absent). */
inline std::string after_last(const std::string &hay, const std::string &marker)
{
    size_t at = hay.rfind(marker);
    return at == std::string::npos ? hay : hay.substr(at + marker.size());
}

} // namespace booth_test

#endif
