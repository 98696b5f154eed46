/* The local terminal emulator: what a displayed file's bytes draw on the
 * local screen and which of them go on to the caller (its substitution
 * codes: emulator_codes_test.cpp). */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/emulator_test.h"
#include "kit/od_emu.h"
#include "kit/od_kit.h"
#include "kit/remote_call_test.h"
#include "platform/line/line.h"
#include "platform/console/screen.h"
#include "testing/line_memory.h"
#include "testing/session.h"

namespace {

// A cleared row at full width, so that a comparison with it also covers column 80.
std::string blank_row()
{
    return std::string(SCR_COLS, ' ');
}

// The row as fill_screen leaves it: row 1 is all a, row 2 all b, down to w in row 23, the last row
// of the window. Since each row has its own letter, a scrolled row tells where it came from. Rows
// 24 and 25 hold # in attribute 0x70 instead, and the cases compare them to see that nothing drew
// below the window.
std::string letter_row(int y)
{
    return std::string(SCR_COLS, (char)('a' + y - 1));
}

/* Text expected at column x of row y; attr -1 leaves the attributes
 * unchecked, otherwise every cell of the text has it. */
struct cell_check {
    int x, y;
    std::string text;
    // A text that takes in cells of different attributes needs -1 here, such as e***e, where the
    // fill is 0x1E and the letters around it are still 0x07.
    int attr;
};

// One input with the state before and after it, run by check_screen_case and again by the local
// call test. An empty cells list means that only the cursor and the attribute are compared. Texts
// often take in a letter or two of the old row beside what was drawn, to catch drawing that goes
// too far.
struct screen_case {
    const char *name;
    int x, y;           /* cursor before */
    unsigned char attr; /* attribute before */
    std::string input;
    int want_x, want_y;
    int want_attr;
    std::vector<cell_check> cells;
};

// A std::string, so that + joins it to a literal. The case lists that use it are built on the
// first call of their functions, when this constant already exists.
const std::string ESC = "\x1b";

/* Ctrl-V commands */
std::string cv(std::initializer_list<unsigned char> bytes)
{
    // Bytes are added one at a time because an argument may be zero, which would end a string made
    // from a plain literal. cv({0x08, 5, 10}) gives 16 08 05 0A: go to row 5, column 10.
    std::string s = "\x16";
    for (unsigned char b : bytes)
        s += (char)b;
    return s;
}

// The same as cv without the leading Ctrl-V, for Ctrl-Y commands and for text with the high bit
// set.
std::string bytes(std::initializer_list<unsigned char> list)
{
    std::string s;
    for (unsigned char b : list)
        s += (char)b;
    return s;
}

// Cursor moves differ at the edges. Up, forward and back stop at the edge, but down past the
// window does nothing at all: 30 rows from row 20 stays at 20, while 3 rows reach 23. Counts keep
// their low eight bits: 300 & 255 is 44, so forward from column 1 ends at 45. A sequence that is
// given up leaves the rest of its bytes as text, as in [1234m, where the fourth digit is swallowed
// and the m is drawn.
const std::vector<screen_case> &ansi_cases()
{
    // Ten parameters are kept. An eleventh that the final letter ends is dropped and the ten still
    // apply, but a semicolon after the eleventh gives up the whole sequence. Colours apply from
    // left to right: 44;1;0;32 takes 0x07 through 0x17, 0x1F and 0x07 to 0x02. Reverse swaps the
    // two halves of the attribute, 0x1F to 0xF1.
    static const std::vector<screen_case> cases = {
        {"EscThenX", 1, 1, 0x07, ESC + "x", 3, 1, 0x07, {{1, 1, "\x1bx", 0x07}, {3, 1, "a", 0x07}}},
        {"EscEsc", 1, 1, 0x07, ESC + ESC + "z", 4, 1, 0x07, {{1, 1, "\x1b\x1bz", -1}}},
        {"FourthDigitAbandons", 1, 1, 0x07, ESC + "[1234m", 2, 1, 0x07, {{1, 1, "ma", 0x07}}},
        {"EleventhParameterAbandons", 1, 1, 0x07, ESC + "[1;1;1;1;1;1;1;1;1;1;1;m", 2, 1, 0x07,
         {{1, 1, "m", 0x07}}},
        {"TenParametersAllApply", 1, 1, 0x07, ESC + "[0;0;0;0;0;0;0;0;1;31m", 1, 1, 0x0C, {}},
        {"ParameterAfterTenthIsDropped", 1, 1, 0x07, ESC + "[0;0;0;0;0;0;0;0;0;1;31m", 1, 1, 0x0F, {}},
        {"SgrEmpty", 1, 1, 0x1F, ESC + "[m", 1, 1, 0x07, {}},
        {"SgrZero", 1, 1, 0x1F, ESC + "[0m", 1, 1, 0x07, {}},
        {"SgrBrightRed", 1, 1, 0x07, ESC + "[1;31m", 1, 1, 0x0C, {}},
        {"SgrReverse", 1, 1, 0x1F, ESC + "[7m", 1, 1, 0xF1, {}},
        {"SgrRedBackground", 1, 1, 0x0E, ESC + "[41m", 1, 1, 0x4E, {}},
        {"SgrUnderlineIsBlue", 1, 1, 0x0F, ESC + "[4m", 1, 1, 0x09, {}},
        {"SgrFaintClearsBright", 1, 1, 0x1F, ESC + "[2m", 1, 1, 0x17, {}},
        {"SgrBlink", 1, 1, 0x07, ESC + "[5m", 1, 1, 0x87, {}},
        {"SgrConcealed", 1, 1, 0x1F, ESC + "[8m", 1, 1, 0x00, {}},
        {"SgrWhiteKeepsBackground", 1, 1, 0x9C, ESC + "[37m", 1, 1, 0x9F, {}},
        {"SgrCyanBackgroundKeepsBlink", 1, 1, 0x8E, ESC + "[46m", 1, 1, 0xBE, {}},
        {"SgrUnknownIgnored", 1, 1, 0x1F, ESC + "[99;22;39m", 1, 1, 0x1F, {}},
        {"SgrEmptyParameterIgnored", 1, 1, 0x07, ESC + "[;1m", 1, 1, 0x0F, {}},
        {"SgrLowEightBits", 1, 1, 0x07, ESC + "[286m", 1, 1, 0x00, {}}, /* 286 & 255 = 30 */
        {"SgrInOrder", 1, 1, 0x07, ESC + "[44;1;0;32m", 1, 1, 0x02, {}},
        {"TextTakesAttribute", 1, 1, 0x07, ESC + "[1;33;44mHi", 3, 1, 0x1E, {{1, 1, "Hi", 0x1E}, {3, 1, "a", 0x07}}},
        {"HomeNoParameters", 10, 10, 0x07, ESC + "[H", 1, 1, 0x07, {}},
        {"RowOnly", 10, 10, 0x07, ESC + "[5H", 1, 5, 0x07, {}},
        {"EmptyRowIsOne", 10, 10, 0x07, ESC + "[;10H", 10, 1, 0x07, {}},
        {"ZeroZeroStays", 10, 10, 0x07, ESC + "[0;0H", 10, 10, 0x07, {}},
        {"RowAndColumn", 1, 1, 0x07, ESC + "[12;40f", 40, 12, 0x07, {}},
        {"RowOutsideWindowStays", 10, 10, 0x07, ESC + "[24;1H", 10, 10, 0x07, {}},
        {"ColumnOutsideScreenStays", 10, 10, 0x07, ESC + "[5;81H", 10, 10, 0x07, {}},
        {"UpStopsAtRowOne", 5, 1, 0x07, ESC + "[A", 5, 1, 0x07, {}},
        {"UpByCount", 5, 9, 0x07, ESC + "[3A", 5, 6, 0x07, {}},
        {"ForwardStopsAtColumn80", 1, 1, 0x07, ESC + "[99C", 80, 1, 0x07, {}},
        {"ForwardZeroStays", 7, 1, 0x07, ESC + "[0C", 7, 1, 0x07, {}},
        {"ForwardLowEightBits", 1, 1, 0x07, ESC + "[300C", 45, 1, 0x07, {}},
        {"DownPastWindowStays", 5, 20, 0x07, ESC + "[30B", 5, 20, 0x07, {}},
        {"DownToLastWindowRow", 5, 20, 0x07, ESC + "[3B", 5, 23, 0x07, {}},
        {"DownOneRowByDefault", 5, 20, 0x07, ESC + "[B", 5, 21, 0x07, {}},
        {"BackStopsAtColumnOne", 3, 4, 0x07, ESC + "[5D", 1, 4, 0x07, {}},
        {"EdDefaultDoesNothing", 5, 5, 0x07, ESC + "[J", 5, 5, 0x07, {{1, 1, letter_row(1), 0x07}, {1, 23, letter_row(23), 0x07}}},
        {"EdOneDoesNothing", 5, 5, 0x07, ESC + "[1J", 5, 5, 0x07, {{1, 1, letter_row(1), 0x07}}},
        {"EdTwoClearsWindow", 5, 5, 0x1E, ESC + "[2J", 1, 1, 0x1E,
         {{1, 1, blank_row(), 0x1E}, {1, 23, blank_row(), 0x1E}, {1, 24, std::string(80, '#'), 0x70}}},
        {"ElToEnd", 5, 3, 0x17, ESC + "[K", 5, 3, 0x17, {{1, 3, "cccc", 0x07}, {5, 3, std::string(76, ' '), 0x17}}},
        {"ElTwoAlsoToEnd", 5, 3, 0x17, ESC + "[2K", 5, 3, 0x17, {{1, 3, "cccc", 0x07}, {5, 3, std::string(76, ' '), 0x17}}},
        {"PrivateMarkerEndsSequence", 1, 1, 0x07, ESC + "[?7h", 3, 1, 0x07, {{1, 1, "7ha", 0x07}}},
        {"EscInsideSequenceEndsIt", 1, 1, 0x07, ESC + "[3" + ESC + "[1m", 4, 1, 0x07, {{1, 1, "[1ma", 0x07}}},
        {"UnknownFinalIgnored", 1, 1, 0x07, ESC + "[5Zab", 3, 1, 0x07, {{1, 1, "aba", -1}}},
        {"SaveAndRestore", 10, 5, 0x07, ESC + "[s" + ESC + "[20;70H" + ESC + "[u", 10, 5, 0x07, {}},
        {"HighBitIsText", 1, 1, 0x07, bytes({0xB3, 0xDB, 0x80}), 4, 1, 0x07, {{1, 1, "\xB3\xDB\x80", 0x07}}},
        {"LineEndsMoveCursor", 1, 1, 0x07, "ab\bc\n\rd", 2, 2, 0x07, {{1, 1, "acaa", -1}, {1, 2, "db", -1}}},
    };
    return cases;
}

/* 127 bytes, the longest pattern the repeat-pattern command takes. */
std::string longest_pattern()
{
    std::string p;
    // Changing letters make a lost or shifted character visible, which a run of one letter would
    // hide. The 127 characters fill row 1 and 47 columns of row 2.
    for (int i = 0; i < 127; i++)
        p += (char)('A' + i % 26);
    return p;
}

// Repeats wrap like text: 200 characters are two rows of 80 and 40 more, so the cursor ends at
// column 41 of row 3. The areas of clear and fill are given as one less than their size: 0x00 and
// 0x04 clear one row of five columns. They start at the cursor, are cut at the window's edges, and
// lose the blink bit of their attribute, 0x9E becoming 0x1E.
const std::vector<screen_case> &avatar_cases()
{
    // Scroll arguments are the count, then top, left, bottom and right. A count of zero, or of the
    // area's height or more, blanks the area. Corners of zero count as 1, and a bottom past the
    // window stops at row 23. The length of a repeated pattern drops bit 7, so 0xFF is 127. Insert
    // mode pushes the rest of the row to the right and loses column 80; a repeat, a cursor move or
    // a clear ends it, a scroll does not.
    static const std::vector<screen_case> cases = {
        {"RepeatTwoHundred", 1, 1, 0x07, bytes({0x19, 0x2D, 0xC8}), 41, 3, 0x07,
         {{1, 1, std::string(80, '-'), 0x07}, {1, 2, std::string(80, '-'), -1}, {1, 3, std::string(40, '-') + "c", -1}}},
        {"RepeatZero", 1, 1, 0x07, bytes({0x19, 0x2D, 0x00}), 1, 1, 0x07, {{1, 1, "a", -1}}},
        {"RepeatOfEsc", 1, 1, 0x07, bytes({0x19, 0x1B, 0x03}) + "[1m", 7, 1, 0x07, {{1, 1, "\x1b\x1b\x1b[1m", -1}}},
        {"SetAttribute", 1, 1, 0x07, cv({0x01, 0x1F}), 1, 1, 0x1F, {}},
        {"SetAttributeEscIsArgument", 1, 1, 0x07, cv({0x01, 0x1B}) + "[1m", 4, 1, 0x1B, {{1, 1, "[1m", 0x1B}}},
        {"Locate", 1, 1, 0x07, cv({0x08, 0x05, 0x0A}), 10, 5, 0x07, {}},
        {"LocateOutsideWindowStays", 3, 3, 0x07, cv({0x08, 24, 1}), 3, 3, 0x07, {}},
        {"BlinkOn", 1, 1, 0x1E, cv({0x02}), 1, 1, 0x9E, {}},
        {"CursorUp", 4, 4, 0x07, cv({0x03}), 4, 3, 0x07, {}},
        {"CursorUpAtTop", 4, 1, 0x07, cv({0x03}), 4, 1, 0x07, {}},
        {"CursorDown", 4, 4, 0x07, cv({0x04}), 4, 5, 0x07, {}},
        {"CursorDownAtWindowBottom", 4, 23, 0x07, cv({0x04}), 4, 23, 0x07, {}},
        {"CursorLeft", 4, 4, 0x07, cv({0x05}), 3, 4, 0x07, {}},
        {"CursorLeftAtEdge", 1, 4, 0x07, cv({0x05}), 1, 4, 0x07, {}},
        {"CursorRight", 4, 4, 0x07, cv({0x06}), 5, 4, 0x07, {}},
        {"CursorRightAtEdge", 80, 4, 0x07, cv({0x06}), 80, 4, 0x07, {}},
        {"ClearToEndOfLine", 78, 2, 0x30, cv({0x07}), 78, 2, 0x30, {{77, 2, "b   ", -1}, {78, 2, "   ", 0x30}}},
        {"UnknownCommandIgnored", 1, 1, 0x07, cv({0x20}) + "x", 2, 1, 0x07, {{1, 1, "xa", -1}}},
        {"ClearArea", 3, 2, 0x07, cv({0x0C, 0x1F, 0x00, 0x04}), 3, 2, 0x1F,
         {{1, 2, "bb", 0x07}, {3, 2, "     ", 0x1F}, {8, 2, "b", 0x07}, {3, 1, "a", 0x07}, {3, 3, "c", 0x07}}},
        {"ClearAreaDropsBlink", 3, 2, 0x07, cv({0x0C, 0x9F, 0x00, 0x00}), 3, 2, 0x1F, {{3, 2, " ", 0x1F}}},
        {"FillArea", 5, 5, 0x07, cv({0x0D, 0x9E, '*', 0x01, 0x02}), 5, 5, 0x1E,
         {{4, 4, "ddddd", 0x07}, {4, 5, "e***e", -1}, {5, 5, "***", 0x1E}, {4, 6, "f***f", -1}, {4, 7, "ggggg", -1}}},
        {"FillAreaCutAtWindow", 78, 22, 0x07, cv({0x0D, 0x1E, '*', 0x05, 0x05}), 78, 22, 0x1E,
         {{77, 22, "v***", -1}, {77, 23, "w***", -1}, {1, 24, std::string(80, '#'), 0x70}}},
        {"FillAreaHugeCounts", 1, 1, 0x07, cv({0x0C, 0x20, 0xFF, 0xFF}), 1, 1, 0x20,
         {{1, 1, blank_row(), 0x20}, {1, 23, blank_row(), 0x20}, {1, 24, std::string(80, '#'), 0x70}}},
        {"FillAreaCountsNotWrapped", 70, 1, 0x07, cv({0x0D, 0x07, '*', 0x00, 200}), 70, 1, 0x07,
         {{69, 1, "a" + std::string(11, '*'), -1}}},
        {"ScrollUp", 4, 15, 0x07, cv({0x0A, 0x01, 0x01, 0x01, 0x0A, 0x50}) + "Z", 5, 15, 0x07,
         {{1, 1, letter_row(2), -1}, {1, 9, letter_row(10), -1}, {1, 10, blank_row(), 0x07}, {1, 11, letter_row(11), -1},
          {4, 15, "Z", -1}}},
        {"ScrollUpCountZeroBlanks", 4, 15, 0x07, cv({0x0A, 0x00, 0x01, 0x01, 0x0A, 0x50}), 4, 15, 0x07,
         {{1, 1, blank_row(), -1}, {1, 10, blank_row(), -1}, {1, 11, letter_row(11), -1}}},
        {"ScrollUpByHeightBlanks", 4, 15, 0x07, cv({0x0A, 0x0A, 0x01, 0x01, 0x0A, 0x50}), 4, 15, 0x07,
         {{1, 1, blank_row(), -1}, {1, 10, blank_row(), -1}, {1, 11, letter_row(11), -1}}},
        {"ScrollUpByNine", 4, 15, 0x07, cv({0x0A, 0x09, 0x01, 0x01, 0x0A, 0x50}), 4, 15, 0x07,
         {{1, 1, letter_row(10), -1}, {1, 2, blank_row(), -1}, {1, 10, blank_row(), -1}}},
        {"ScrollDown", 4, 15, 0x1E, cv({0x0B, 0x02, 0x01, 0x01, 0x0A, 0x50}), 4, 15, 0x1E,
         {{1, 1, blank_row(), 0x1E}, {1, 2, blank_row(), 0x1E}, {1, 3, letter_row(1), 0x07}, {1, 10, letter_row(8), 0x07},
          {1, 11, letter_row(11), 0x07}}},
        {"ScrollColumns", 1, 1, 0x07, cv({0x0A, 0x01, 0x02, 0x05, 0x03, 0x07}), 1, 1, 0x07,
         {{1, 2, "bbbbcccbb", -1}, {1, 3, "cccc   cc", -1}}},
        {"ScrollPastWindowStopsAtIt", 1, 1, 0x07, cv({0x0A, 0x01, 20, 1, 25, 80}), 1, 1, 0x07,
         {{1, 20, letter_row(21), -1}, {1, 22, letter_row(23), -1}, {1, 23, blank_row(), -1},
          {1, 24, std::string(80, '#'), 0x70}, {1, 25, std::string(80, '#'), 0x70}}},
        {"ScrollInvertedAreaDoesNothing", 1, 1, 0x07, cv({0x0A, 0x01, 10, 1, 5, 80}), 1, 1, 0x07,
         {{1, 5, letter_row(5), -1}, {1, 10, letter_row(10), -1}}},
        {"ScrollZeroCorners", 1, 1, 0x07, cv({0x0B, 0x01, 0, 0, 2, 2}), 1, 1, 0x07,
         {{1, 1, "  a", -1}, {1, 2, "aab", -1}}},
        {"RepeatPattern", 1, 1, 0x07, cv({0x19, 0x02, 'a', 'b', 0x03}), 7, 1, 0x07, {{1, 1, "abababa", -1}}},
        {"RepeatPatternEmpty", 1, 1, 0x07, cv({0x19, 0x00, 0x05}) + "x", 2, 1, 0x07, {{1, 1, "xa", -1}}},
        {"RepeatPatternStopsAtZero", 1, 1, 0x07, cv({0x19, 0x03, 'q', 0x00, 'r', 0x02}), 3, 1, 0x07, {{1, 1, "qqa", -1}}},
        {"RepeatPatternLengthDropsBit7", 1, 1, 0x07, cv({0x19, 0x81, 'q', 0x02}), 3, 1, 0x07, {{1, 1, "qqa", -1}}},
        {"InsertMode", 1, 1, 0x07, "abcdefgh" + cv({0x08, 1, 5}) + cv({0x09}) + "xy", 7, 1, 0x07,
         {{1, 1, "abcdxyefghaa", -1}, {80, 1, "a", -1}}},
        {"InsertModeLosesColumn80", 1, 1, 0x07, "\x16\x08\x01\x50" "Z" "\x16\x08\x01\x01" "\x16\x09" "x", 2, 1, 0x07,
         {{1, 1, "xaa", -1}, {80, 1, "a", -1}}},
        {"InsertModeAtColumn80Overwrites", 1, 1, 0x07, "\x16\x08\x01\x50" + cv({0x09}) + "x", 1, 2, 0x07,
         {{79, 1, "ax", -1}}},
        {"InsertModeOffAfterRepeat", 1, 1, 0x07, "abc" + cv({0x08, 1, 1}) + cv({0x09}) + bytes({0x19, '-', 1}) + "x", 3, 1, 0x07,
         {{1, 1, "-xc", -1}}},
        {"InsertModeOffAfterCursorMove", 1, 1, 0x07, "abc" + cv({0x09}) + cv({0x05}) + cv({0x05}) + "x", 3, 1, 0x07,
         {{1, 1, "axc", -1}}},
        {"InsertModeStaysAfterScroll", 1, 1, 0x07, "abc" + cv({0x08, 1, 1}) + cv({0x09}) + cv({0x0A, 1, 5, 1, 6, 80}) + "x", 2, 1, 0x07,
         {{1, 1, "xabc", -1}}},
        {"InsertModeOffAfterClear", 1, 1, 0x07, cv({0x09}) + "\x0c" "ab\rc", 2, 1, 0x07,
         {{1, 1, "cb ", -1}}},
        {"ClearScreenTakesDefaultAttribute", 5, 5, 0x1E, "\x0c", 1, 1, 0x07,
         {{1, 1, blank_row(), 0x07}, {1, 23, blank_row(), 0x07}, {1, 24, std::string(80, '#'), 0x70}}},
        {"DeleteCharacter", 1, 1, 0x17, "abcdefgh" + cv({0x08, 1, 3}) + cv({0x0E}), 3, 1, 0x17,
         {{1, 1, "abdefgha", -1}, {79, 1, "a ", -1}, {80, 1, " ", 0x17}}},
        {"DeleteAtColumn80", 80, 1, 0x17, cv({0x0E}), 80, 1, 0x17, {{79, 1, "a ", -1}, {80, 1, " ", 0x17}}},
        {"DeleteOnBottomRowDoesNotScroll", 5, 23, 0x07, cv({0x0E}), 5, 23, 0x07,
         {{1, 22, letter_row(22), -1}, {79, 23, "w ", -1}}},
        /* Arguments at their bounds. */
        {"RepeatCountLargest", 1, 1, 0x07, bytes({0x19, '=', 0xFF}), 16, 4, 0x07,
         {{1, 3, std::string(80, '='), -1}, {1, 4, std::string(15, '=') + "d", -1}}},
        {"RepeatPatternLongest", 1, 1, 0x07, cv({0x19, 0x7F}) + longest_pattern() + "\x01" "x", 49, 2, 0x07,
         {{1, 1, longest_pattern().substr(0, 80), -1}, {1, 2, longest_pattern().substr(80) + "xb", -1}}},
        {"RepeatPatternLengthFFIsLongest", 1, 1, 0x07, cv({0x19, 0xFF}) + longest_pattern() + "\x01" "x", 49, 2, 0x07,
         {{1, 1, longest_pattern().substr(0, 80), -1}, {1, 2, longest_pattern().substr(80) + "xb", -1}}},
        {"LocateLastCellOfWindow", 1, 1, 0x07, cv({0x08, 23, 80}), 80, 23, 0x07, {}},
        {"LocateFirstCell", 40, 12, 0x07, cv({0x08, 1, 1}), 1, 1, 0x07, {}},
        {"LocateRowZeroStays", 40, 12, 0x07, cv({0x08, 0, 5}), 40, 12, 0x07, {}},
        {"LocateColumnZeroStays", 40, 12, 0x07, cv({0x08, 5, 0}), 40, 12, 0x07, {}},
        {"LocateColumn81Stays", 40, 12, 0x07, cv({0x08, 5, 81}), 40, 12, 0x07, {}},
        {"ScrollDownLargestBlanks", 1, 1, 0x07, cv({0x0B, 0xFF, 1, 1, 10, 80}), 1, 1, 0x07,
         {{1, 1, blank_row(), -1}, {1, 10, blank_row(), -1}, {1, 11, letter_row(11), -1}}},
        {"ScrollWholeScreenStopsAtWindow", 1, 1, 0x07, cv({0x0A, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}), 1, 1, 0x07,
         {{1, 1, letter_row(1), -1}, {1, 24, std::string(80, '#'), 0x70}}},
        {"ClearAreaLargestAttributeDropsBlink", 1, 1, 0x07, cv({0x0C, 0xFF, 0x00, 0x00}), 1, 1, 0x7F, {{1, 1, " a", -1}}},
        {"EscDuringArgumentsIsArgument", 1, 1, 0x07, cv({0x08}) + "\x1b" + "\x02" + "x", 2, 1, 0x07, {{1, 1, "xa", -1}}},
    };
    return cases;
}

// Runs one case on a freshly filled screen for a remote caller, then compares the cursor, the
// attribute, the listed cells and the bytes sent.
void check_screen_case(const screen_case &c)
{
    SCOPED_TRACE(c.name);
    fill_screen();
    remote_call();
    scr_goto(c.x, c.y);
    scr_set_attr(c.attr);
    // The reset comes after the cursor and attribute are set and leaves both alone; cases such as
    // ZeroZeroStays and SgrUnknownIgnored count on that. It does set the attribute that a clear
    // screen goes back to.
    od_emu_reset();
    size_t before = sent().size();
    feed(c.input);

    EXPECT_EQ(c.want_x, scr_where_x());
    EXPECT_EQ(c.want_y, scr_where_y());
    EXPECT_EQ(c.want_attr, (int)scr_attr());
    for (const cell_check &k : c.cells) {
        SCOPED_TRACE("row " + std::to_string(k.y) + " column " + std::to_string(k.x));
        // Columns count from 1 and the string from 0, hence the - 1. Only as many characters as
        // the expected text has are compared.
        EXPECT_EQ(show_bytes(k.text), show_bytes(row_text(k.y).substr((size_t)k.x - 1, k.text.size())));
        if (k.attr < 0)
            continue;
        // Attributes are compared cell by cell, so that a failure names its column.
        for (size_t i = 0; i < k.text.size(); i++)
            EXPECT_EQ(k.attr, (int)scr_get_cell(k.x + (int)i, k.y).attr) << "cell " << k.x + (int)i;
    }
    /* No screen code is a substitution code: every byte goes on. */
    EXPECT_EQ(show_bytes(c.input), show_bytes(sent().substr(before)));
}

TEST(Emulator, AnsiCases)
{
    for (const screen_case &c : ansi_cases())
        check_screen_case(c);
}

TEST(Emulator, AvatarCases)
{
    for (const screen_case &c : avatar_cases())
        check_screen_case(c);
}

// Each case is drawn twice, for a remote and then for a local caller, and the first screen serves
// as the expected one for the second.
TEST(Emulator, LocalCallSendsNothingButDrawsTheSame)
{
    for (const std::vector<screen_case> *list : {&ansi_cases(), &avatar_cases()}) {
        for (const screen_case &c : *list) {
            SCOPED_TRACE(c.name);
            fill_screen();
            remote_call();
            scr_goto(c.x, c.y);
            scr_set_attr(c.attr);
            od_emu_reset();
            feed(c.input);
            // A copy, because scr_cells gives the live screen, which the second run draws over.
            std::vector<scr_cell> remote(scr_cells(), scr_cells() + SCR_COLS * SCR_ROWS);
            int rx = scr_where_x(), ry = scr_where_y();
            // Taken after the remote run, so that its bytes are not counted against the local one.
            size_t before = sent().size();

            fill_screen();
            // A speed of 0 makes the call local. remote_call is not repeated for this run, as it
            // would set up a remote caller again.
            od_control.baud = 0;
            scr_goto(c.x, c.y);
            scr_set_attr(c.attr);
            od_emu_reset();
            feed(c.input);
            EXPECT_EQ(before, sent().size());
            // The whole screen is compared, the rows below the window and the attributes included,
            // not just the cells a case lists.
            EXPECT_EQ(0, memcmp(remote.data(), scr_cells(), remote.size() * sizeof(scr_cell)));
            EXPECT_EQ(rx, scr_where_x());
            EXPECT_EQ(ry, scr_where_y());
        }
    }
}

TEST(Emulator, SequenceSplitAcrossFilesIsDropped)
{
    // The start of a command and the text of the next file. The second text is chosen to mean
    // something if the command were still open: after ESC [1, the bytes 2;3H would go to row 12,
    // column 3, and x as a repeat count would draw 120 dashes.
    struct split_case {
        const char *name;
        std::string first, second;
        std::string row1; /* start of row 1 after both */
        int x, y;
    };
    const std::vector<split_case> cases = {
        {"AnsiParameters", ESC + "[1", "2;3H", "2;3Ha", 5, 1},
        {"AnsiBracket", ESC, "[5Cx", "[5Cxa", 5, 1},
        {"RepeatCount", bytes({0x19, '-'}), "x", "xa", 2, 1},
        {"Locate", cv({0x08, 0x05}), "x", "xa", 2, 1},
        {"InsertMode", cv({0x09}), "x", "xa", 2, 1},
        {"Pattern", cv({0x19, 0x03, 'p'}), "xyz", "xyza", 4, 1},
    };
    for (const split_case &c : cases) {
        SCOPED_TRACE(c.name);
        fill_screen();
        remote_call();
        od_emu_reset();
        size_t before = sent().size();
        feed(c.first);
        // Puts the cursor back so that row1 and the wanted position count from column 1, wherever
        // the first part left it.
        scr_goto(1, 1);
        od_emu_reset();
        feed(c.second);
        EXPECT_EQ(show_bytes(c.row1), show_bytes(row_text(1).substr(0, c.row1.size())));
        EXPECT_EQ(c.x, scr_where_x());
        EXPECT_EQ(c.y, scr_where_y());
        // Dropping a sequence concerns the local screen only: the caller has been sent the bytes
        // of both parts.
        EXPECT_EQ(show_bytes(c.first + c.second), show_bytes(sent().substr(before)));
    }
}

/* A command cut short by the end of a file is dropped: nothing of it is
 * drawn, what came of it goes on to the caller (but for a substitution
 * code, which never does), and the next file starts with text. */
TEST(Emulator, AvatarCommandCutAtEveryByteIsDropped)
{
    struct command {
        const char *name;
        std::string bytes;
    };
    // Commands of different lengths, with fixed arguments, with a pattern of its own length and
    // with none. Their arguments would change the screen, cursor or attribute if the command were
    // carried out.
    const std::vector<command> commands = {
        {"RepeatChar", bytes({0x19, '-', 3})},
        {"UserCode", "\x06" "A"},
        {"SystemCode", "\x0b" "N"},
        {"SetAttribute", cv({0x01, 0x1F})},
        {"BlinkOn", cv({0x02})},
        {"CursorUp", cv({0x03})},
        {"Locate", cv({0x08, 5, 10})},
        {"InsertMode", cv({0x09})},
        {"ScrollUp", cv({0x0A, 1, 1, 1, 10, 80})},
        {"ScrollDown", cv({0x0B, 2, 1, 1, 10, 80})},
        {"ClearArea", cv({0x0C, 0x1F, 2, 3})},
        {"FillArea", cv({0x0D, 0x1E, '*', 2, 3})},
        {"DeleteCharacter", cv({0x0E})},
        {"RepeatPattern", cv({0x19, 3, 'p', 'q', 'r', 2})},
        {"RepeatPatternEmpty", cv({0x19, 0, 2})},
    };
    for (const command &c : commands) {
        // The cut stops one byte short of the whole command. The four bytes of Locate are cut
        // after 1, 2 and 3; the two of BlinkOn only after the Ctrl-V.
        for (size_t cut = 1; cut < c.bytes.size(); cut++) {
            SCOPED_TRACE(std::string(c.name) + " cut after " + std::to_string(cut));
            fill_screen();
            std::vector<scr_cell> want(scr_cells(), scr_cells() + SCR_COLS * SCR_ROWS);
            // The only cell that may change, row 5, column 5, where the x of the next file goes.
            // Rows and columns count from 1, so its index is 4 * 80 + 4, or 324.
            want[(5 - 1) * SCR_COLS + (5 - 1)] = {'x', 0x07};
            remote_call();
            scr_goto(5, 5);
            od_emu_reset();
            size_t before = sent().size();
            std::string first = c.bytes.substr(0, cut);
            feed(first);
            // Starting a file must be enough to drop the open command, without the full
            // od_emu_reset. If it were not, the x would be taken as the next argument, for
            // instance as attribute 0x78 after a cut SetAttribute.
            od_emu_start_file();
            feed("x");

            // One column on from 5, which shows that the x was drawn as text and the cut command
            // did not move the cursor.
            EXPECT_EQ(6, scr_where_x());
            EXPECT_EQ(5, scr_where_y());
            EXPECT_EQ(0x07, (int)scr_attr());
            EXPECT_EQ(0, memcmp(want.data(), scr_cells(), want.size() * sizeof(scr_cell)));
            // Ctrl-F and Ctrl-K are held back from the caller, so nothing but the x is sent after
            // them. The bytes of the other commands have gone out before the cut.
            bool code = c.bytes[0] == '\x06' || c.bytes[0] == '\x0b';
            EXPECT_EQ(show_bytes((code ? "" : first) + "x"), show_bytes(sent().substr(before)));
        }
    }
}

TEST(Emulator, RestoreWithoutSaveGoesHome)
{
    fill_screen();
    remote_call();
    od_emu_reset();
    // Moved after the reset, so that a restore that leaves the cursor where it is, or takes the
    // place it had at the reset, can't pass by chance unless that was 1,1.
    scr_goto(10, 5);
    feed(ESC + "[u");
    EXPECT_EQ(1, scr_where_x());
    EXPECT_EQ(1, scr_where_y());
}

// The saved cursor belongs to the call and not to the file: od_emu_start_file drops an open
// command but keeps the position.
TEST(Emulator, SavedCursorOutlivesNextFile)
{
    fill_screen();
    remote_call();
    od_emu_reset();
    scr_goto(30, 7);
    feed(ESC + "[s");
    od_emu_start_file();
    // Going home first makes sure that the restore itself brings the cursor back to column 30, row
    // 7.
    feed(ESC + "[H" + ESC + "[u");
    EXPECT_EQ(30, scr_where_x());
    EXPECT_EQ(7, scr_where_y());
}

TEST(Emulator, ClearScreenUsesAttributeSetByReset)
{
    fill_screen();
    remote_call();
    od_emu_reset();
    // Set after the reset, so that the current attribute and the one the clear screen must use are
    // different.
    scr_set_attr(0x4F);
    feed("\x0c");
    EXPECT_EQ(0x07, scr_attr());
    // A cell in the middle of the window, to see that the cleared cells take the attribute as well
    // as the text that follows.
    EXPECT_EQ(0x07, scr_get_cell(40, 12).attr);
}

} // namespace
