// The guides' example command lines against the program: every option
// they give exists (as --help lists it), every value of a fixed set is
// one of the set, every argument of an hjson entry is an element of its
// own, and every line of the board guide carries --log.
#include <gtest/gtest.h>

#include <ctype.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dist/dist_util.h"

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

/* What --help says the program takes: the door's options and, per
 * command, the options in its usage line. */
struct program_options {
    std::set<std::string> door;
    std::map<std::string, std::set<std::string>> commands;
};

program_options options_of_help(const std::string &help)
{
    program_options o;
    std::istringstream lines(help);
    std::string line;
    bool in_commands = false;
    while (std::getline(lines, line)) {
        if (line.rfind("Commands,", 0) == 0)
            in_commands = true;
        std::istringstream words(line);
        std::string word;
        if (in_commands && line.rfind("  ", 0) == 0 && line[2] != ' ' && words >> word) {
            auto &taken = o.commands[word];
            /* "bulletin --ansi|--ascii|--html [POLL]", "nodes [--dir DIR]" */
            std::string spaced = line;
            for (char &c : spaced)
                if (c == '|' || c == '[' || c == ']')
                    c = ' ';
            std::istringstream parts(spaced);
            while (parts >> word)
                if (word.rfind("-", 0) == 0)
                    taken.insert(word);
            continue;
        }
        if (in_commands || line.rfind("  -", 0) != 0)
            continue;
        /* The option names at the start of the line: "-h, --help". */
        while (words >> word && word[0] == '-') {
            if (word.back() == ',')
                word.pop_back();
            o.door.insert(word);
        }
    }
    return o;
}

/* A command line of the program found in a text, as its words. */
struct example {
    std::string where; /* file and line, for the failure */
    std::vector<std::string> words;
};

/* The words after each "voxtrellan" (or ".../voxtrellan") that is a word
 * of its own in text, up to the end of the command (&&, ;, |, #). */
void examples_in(const std::string &text, const std::string &where, std::vector<example> &out)
{
    const std::string program = "voxtrellan";
    for (size_t at = text.find(program); at != std::string::npos;
         at = text.find(program, at + program.size())) {
        size_t after = at + program.size();
        bool own_word = (at == 0 || isspace((unsigned char)text[at - 1]) || text[at - 1] == '/') &&
                        after < text.size() && isspace((unsigned char)text[after]);
        if (!own_word)
            continue;
        std::istringstream words(text.substr(after));
        example e{where, {}};
        std::string word;
        while (words >> word) {
            if (word == "&&" || word == "||" || word == "|" || word == ";" || word[0] == '#')
                break;
            bool last = false;
            while (!word.empty() && std::string(",;.)").find(word.back()) != std::string::npos) {
                word.pop_back();
                last = true;
            }
            while (!word.empty() && (word.front() == '[' || word.front() == '"'))
                word.erase(0, 1);
            while (!word.empty() && (word.back() == ']' || word.back() == '"'))
                word.pop_back();
            if (!word.empty())
                e.words.push_back(word);
            if (last)
                break;
        }
        /* "cd .../doors/voxtrellan && ..." names the directory */
        if (!e.words.empty())
            out.push_back(e);
    }
}

/* The command lines of a markdown file: in its fenced blocks, and in its
 * code spans elsewhere. */
std::vector<example> markdown_examples(const std::string &file)
{
    std::vector<example> out;
    std::istringstream lines(read_file(file));
    std::string line;
    bool fenced = false;
    for (int number = 1; std::getline(lines, line); number++) {
        std::string where = file + ":" + std::to_string(number);
        if (line.find("```") != std::string::npos) {
            fenced = !fenced;
            continue;
        }
        if (fenced) {
            examples_in(line, where, out);
            continue;
        }
        for (size_t open = line.find('`'); open != std::string::npos;) {
            size_t close = line.find('`', open + 1);
            if (close == std::string::npos)
                break;
            examples_in(line.substr(open + 1, close - open - 1), where, out);
            open = line.find('`', close + 1);
        }
    }
    return out;
}

/* The values an option takes from a fixed set, by the start of each. */
const std::map<std::string, std::vector<std::string>> FIXED_VALUES = {
    {"--line",
     {"stdio", "fd:", "telnet:", "telnet-passive:", "connect:", "serial:", "rlogin", "memory"}},
    {"--charset", {"cp437", "utf8", "auto"}},
    {"--console", {"tty", "none"}},
    {"--caller-name", {"real", "handle"}},
};

/* Options that take the next word as their value. */
const std::set<std::string> WITH_VALUE = {"--line",  "--charset",    "--console",     "--log",
                                          "--node",  "--server",     "--sysop",       "--board-name",
                                          "--bulletins", "--caller-name", "--dir"};

bool value_ok(const std::string &option, const std::string &value)
{
    auto fixed = FIXED_VALUES.find(option);
    if (fixed == FIXED_VALUES.end())
        return true;
    for (const std::string &start : fixed->second)
        if (value.rfind(start, 0) == 0)
            return true;
    /* A placeholder the reader fills in ("MODE"). */
    return value == "MODE" || value == "mode";
}

/* Checks one command line; returns whether it is a call of the door (not
 * a command), so that the caller can ask more of it. */
bool check_example(const example &e, const program_options &known, bool *has_log)
{
    SCOPED_TRACE(e.where);
    *has_log = false;
    const std::set<std::string> *allowed = &known.door;
    size_t first = 0;
    bool call = true;
    if (!e.words.empty() && known.commands.count(e.words[0])) {
        allowed = &known.commands.at(e.words[0]);
        first = 1;
        call = false;
    }
    for (size_t i = first; i < e.words.size(); i++) {
        std::string word = e.words[i];
        if (word == "--")
            break;
        if (word.size() < 2 || word[0] != '-')
            continue;
        std::string name = word.substr(0, word.find('='));
        std::string value;
        if (name.size() < word.size())
            value = word.substr(name.size() + 1);
        else if (WITH_VALUE.count(name) && i + 1 < e.words.size())
            value = e.words[++i];
        /* "--ansi|--ascii|--html" as one word */
        std::istringstream alternatives(name);
        std::string one;
        while (std::getline(alternatives, one, '|'))
            EXPECT_TRUE(allowed->count(one)) << one << " is no option of the program";
        EXPECT_TRUE(value_ok(name, value)) << name << " " << value;
        if (name == "--log")
            *has_log = true;
        if (name == "-h" || name == "--help" || name == "-V" || name == "--version")
            call = false;
    }
    return call;
}

struct Docs : ::testing::Test {
    program_options known;

    void SetUp() override
    {
        command_result help = run_command(shell_quote(VOX_BINARY) + " --help");
        ASSERT_EQ(0, help.status) << help.output;
        known = options_of_help(help.output);
        ASSERT_TRUE(known.door.count("--log")) << help.output;
        ASSERT_TRUE(known.commands.count("nodes")) << help.output;
    }
};

/* Every door line of the board guide is checked, and carries --log: a
 * board shows nobody why the door did not start. */
TEST_F(Docs, BoardGuideLinesUseTheProgramsOptionsAndALog)
{
    auto lines = markdown_examples(std::string(VOX_SOURCE_DIR) + "/docs/boards.md");
    int calls = 0;
    for (const example &e : lines) {
        bool has_log = false;
        if (check_example(e, known, &has_log)) {
            calls++;
            EXPECT_TRUE(has_log) << e.where << ": a door line without --log";
        }
    }
    EXPECT_GE(calls, 15);
}

/* The entries of ENiGMA's hjson: each argument an element of its own (an
 * option with its value in one element is one unknown argument), each
 * option the program's, --log among them. */
TEST_F(Docs, BoardGuideHjsonArgumentsAreElementsOfTheirOwn)
{
    std::string guide = read_file(std::string(VOX_SOURCE_DIR) + "/docs/boards.md");
    int entries = 0;
    for (size_t at = guide.find("args:"); at != std::string::npos; at = guide.find("args:", at + 1)) {
        size_t open = guide.find('[', at), close = guide.find(']', at);
        ASSERT_TRUE(open != std::string::npos && close != std::string::npos && open < close);
        entries++;
        std::string list = guide.substr(open + 1, close - open - 1);
        example e{"args: [" + list + "]", {}};
        for (size_t q = list.find('"'); q != std::string::npos;) {
            size_t end = list.find('"', q + 1);
            ASSERT_NE(std::string::npos, end) << list;
            std::string word = list.substr(q + 1, end - q - 1);
            EXPECT_EQ(std::string::npos, word.find(' ')) << "one element: \"" << word << "\"";
            e.words.push_back(word);
            q = list.find('"', end + 1);
        }
        bool has_log = false;
        EXPECT_TRUE(check_example(e, known, &has_log));
        EXPECT_TRUE(has_log) << e.where;
    }
    EXPECT_GE(entries, 2);
}

/* The README's and the manual page's command lines use only options the
 * program has. */
TEST_F(Docs, ReadmeAndManualLinesUseTheProgramsOptions)
{
    std::vector<example> lines = markdown_examples(std::string(VOX_SOURCE_DIR) + "/README.md");
    size_t readme = lines.size();
    command_result page = run_command("groff -man -Tascii -P-cbou -rLL=200n -rHY=0 " +
                                      shell_quote(std::string(VOX_SOURCE_DIR) + "/man/voxtrellan.1"));
    ASSERT_EQ(0, page.status) << page.output;
    std::istringstream text(page.output);
    std::string line;
    for (int number = 1; std::getline(text, line); number++)
        examples_in(line, "voxtrellan.1 (rendered):" + std::to_string(number), lines);
    EXPECT_GE(readme, 10u);
    EXPECT_GE(lines.size() - readme, 20u);
    for (const example &e : lines) {
        bool has_log = false;
        check_example(e, known, &has_log);
    }
}

} // namespace
