#include "door/node_commands.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "attach/node_client.h"
#include "attach/node_dir.h"
#include "attach/node_socket.h"
#include "platform/printable.h"
#include "platform/signals.h"
#include "platform/text.h"

// Any code not listed, 0 included, gives the general wording. The strings are constants, so the
// caller must not free them.
const char *ending_reason(int exit_code)
{
    switch (exit_code) {
    case 1: return "carrier lost";
    case 2: return "sysop hung up";
    case 3: return "time used up";
    case 4: return "caller inactive";
    case 5: return "returned to the board";
    case 10: return "caller left";
    case 12: return "voter roster full";
    default: return "door ended";
    }
}

/* Text from a call, made safe to print: its control bytes, C1 among
 * them, never reach the terminal. With cp437 the bytes are CP437 (a drop
 * file's names) and come out as their UTF-8 glyphs; without, they are in
 * the system's own encoding (a path) and keep all but their controls. */
static std::string printable(const char *text, bool cp437)
{
    std::string out(strlen(text) * (cp437 ? CP437_UTF8_MAX : 1) + 1, '\0');
    if (cp437) {
        out.resize(pr_cp437_to_utf8(out.data(), out.size(), text));
    } else {
        memcpy(out.data(), text, out.size());
        pr_system_text(out.data());
        out.resize(strlen(out.c_str()));
    }
    return out;
}

/* A --dir that names no directory is the sysop's typing mistake, not a
 * directory where no call runs: said, and 1 for the exit status. */
static int no_such_door_dir(const char *dir)
{
    errno = 0;
    if (dir == NULL || dos_is_directory(dir))
        return 0;
    fprintf(stderr, "voxtrellan: no door directory %s: %s\n",
            printable(dir, false).c_str(), strerror(errno ? errno : ENOTDIR));
    return 1;
}

/* Takes "--dir DIR" out of the arguments; the rest stay in order. Returns
 * -1 on an option it does not know. */
static int take_dir(int argc, char **argv, const char **dir, std::string *rest, int *nrest)
{
    *dir = NULL;
    *nrest = 0;
    // Starts at 1, as argv[0] is the subcommand's name. When --dir is given twice the last one
    // holds.
    for (int i = 1; i < argc; i++) {
        // A --dir with nothing after it fails this test and is refused below as an unknown option.
        // A lone "-" counts as an ordinary argument.
        if (strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            *dir = argv[++i];
        } else if (strncmp(argv[i], "--dir=", 6) == 0) {
            *dir = argv[i] + 6;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return -1;
        } else if (*nrest < 1) {
            // rest has room for one string in both callers, so a second plain argument is an
            // error; raise this limit only together with their arrays.
            rest[(*nrest)++] = argv[i];
        } else {
            return -1;
        }
    }
    return 0;
}

/* The door directory as the messages name it. */
static std::string where(const char *dir)
{
    // dir may point into this local buffer, which is fine because printable copies the text before
    // the function returns.
    char cwd[4096];
    if (!dir)
        dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    return printable(dir, false);
}

int nodes_command(int argc, char **argv)
{
    const char *dir;
    std::string rest[1];
    int nrest;
    if (take_dir(argc, argv, &dir, rest, &nrest) != 0 || nrest != 0) {
        fprintf(stderr, "usage: voxtrellan nodes [--dir DIR]\n");
        return 2;
    }
    if (no_such_door_dir(dir))
        return 1;
    std::vector<struct nc_node> nodes;
    char why[160];
    int n = nc_list(dir, &nodes, why, sizeof why);
    if (n < 0) {
        fprintf(stderr, "voxtrellan: cannot read the node sockets of %s/%s: %s\n",
                where(dir).c_str(), NW_DIR, why);
        return 1;
    }
    if (n == 0) {
        printf("No calls are running in %s.\n", where(dir).c_str());
        return 0;
    }
    /* The line column as wide as its longest entry ("connect:" lines
     * are long), the rows as before where all are short. */
    int line_width = 12;
    for (const struct nc_node &node : nodes)
        if (node.answer == NC_ANSWERED)
            line_width = std::max(line_width, (int)printable(node.info.line, false).size());
    printf("%-4s %-4s %-5s %-5s %-6s %-*s %-24s %s\n", "ID", "NODE", "LEFT", "IDLE", "SYSOP", line_width,
           "LINE", "CALLER", "NODE DIRECTORY");
    for (const struct nc_node &node : nodes) {
        const struct nw_info *f = &node.info;
        if (node.answer == NC_SILENT) {
            printf("%-4s (running, not answering within %d s: stopped?)\n", f->id, NC_ANSWER_MS / 1000);
            continue;
        }
        if (node.answer == NC_TURNED_AWAY) {
            printf("%-4s (running, turned the query away: all its %d client slots taken?)\n", f->id,
                   NS_CLIENTS);
            continue;
        }
        char number[32], left[32], idle[32], sysops[32];
        snprintf(number, sizeof number, "%ld", f->node);
        snprintf(left, sizeof left, "%ldm", f->minutes_left);
        snprintf(idle, sizeof idle, "%lds", f->idle_seconds);
        txt_copy(sysops, sizeof sysops, f->sysops > 0 ? "yes" : "no");
        if (f->sysops > 1)
            snprintf(sysops, sizeof sysops, "yes:%ld", f->sysops);
        printf("%-4s %-4s %-5s %-5s %-6s %-*s %-24s %s\n", f->id, number, left, idle, sysops, line_width,
               printable(f->line, false).c_str(), printable(f->caller, true).c_str(),
               printable(f->node_dir, false).c_str());
    }
    return 0;
}

int attach_command(int argc, char **argv)
{
    const char *dir;
    std::string rest[1];
    int nrest;
    if (take_dir(argc, argv, &dir, rest, &nrest) != 0 || nrest != 1) {
        fprintf(stderr, "usage: voxtrellan attach [--dir DIR] NODE\n");
        return 2;
    }
    if (no_such_door_dir(dir))
        return 1;
    struct nc_node node;
    enum nc_found_by by;
    char why[160];
    int found = nc_find(dir, rest[0].c_str(), &node, &by, why, sizeof why);
    if (found == -2) {
        fprintf(stderr, "voxtrellan: cannot read the node sockets of %s/%s: %s\n",
                where(dir).c_str(), NW_DIR, why);
        return 1;
    }
    if (found != 0) {
        fprintf(stderr, "voxtrellan: node %s is not running in %s (voxtrellan nodes lists the calls)\n",
                printable(rest[0].c_str(), false).c_str(), where(dir).c_str());
        return 1;
    }
    /* Said before the screen is taken over, so it is there above the
     * shell's prompt afterwards: which call this is, when the argument
     * was not its ID. */
    if (by == NC_BY_NODE_NUMBER)
        fprintf(stderr, "voxtrellan: node %ld is the call with ID %s\n", node.info.node, node.info.id);
    else if (by == NC_BY_NODE_DIR)
        fprintf(stderr, "voxtrellan: %s is the call with ID %s (node %ld)\n",
                printable(rest[0].c_str(), false).c_str(), node.info.id, node.info.node);
    int r = nc_attach(dir, node.info.id);
    if (r >= 0) {
        printf("call ended: %s, exit code %d\n", ending_reason(r), r);
        return 0;
    }
    if (r == NC_DETACHED) {
        printf("detached from node %s; the call goes on\n", node.info.id);
        return 0;
    }
    if (r == NC_REFUSED) {
        fprintf(stderr, "voxtrellan: node %s turned the connection away (all its %d client slots taken?)\n",
                node.info.id, NS_CLIENTS);
        return 1;
    }
    if (r == NC_LOST) {
        fprintf(stderr, "voxtrellan: node %s went away without a word (killed?)\n", node.info.id);
        return 1;
    }
    fprintf(stderr, "voxtrellan: cannot attach to node %s: %s\n", node.info.id,
            isatty(0) || isatty(1) ? "the call refused the connection" : "no terminal to draw on");
    return 1;
}
