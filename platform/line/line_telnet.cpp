/* The telnet filter of line_telnet.h; the drivers on it are in
 * line_telnet_line.cpp.
 *
 * The filter is our own rather than libtelnet's parser. libtelnet 0.21,
 * as Debian builds it, starts inflating input whenever the peer sends
 * IAC SB COMPRESS2 IAC SE, asked or not (1 KiB then becomes 1 MiB of
 * keystrokes in one call, past any input bound), and after 16 KiB of one
 * sub-negotiation it passes the rest on as data. What the door needs is a
 * small state machine with no buffer at all.
 */
#include "platform/line/line_telnet.h"

#include <string.h>

/* Telnet commands and options (RFC 854, 856, 857, 858). */
enum {
    TN_FIRST_COMMAND = 236, /* EOF (RFC 1184); below it no byte is a command */
    TN_SE = 240,
    TN_SB = 250,
    TN_WILL = 251,
    TN_WONT = 252,
    TN_DO = 253,
    TN_DONT = 254,
    TN_IAC = 255,
    TN_OPT_BINARY = 0,
    TN_OPT_ECHO = 1,
    TN_OPT_SGA = 3,
};

/* What the filter waits for. */
enum tn_state {
    TN_GROUND,     /* data */
    TN_COMMAND,    /* the byte after IAC */
    TN_OPTION,     /* the option after WILL, WONT, DO or DONT */
    TN_SUB,        /* sub-negotiation bytes, skipped */
    TN_SUB_IAC,    /* the byte after IAC inside a sub-negotiation */
};

/* State of one option on one side. */
enum { OPT_NO, OPT_YES, OPT_ASKED };

struct tn_filter {
    enum tn_state state;
    unsigned char verb;       /* WILL, WONT, DO or DONT awaiting its option */
    int after_cr;             /* the last data byte was CR */
    int passive;              /* no negotiation of our own, no answers */
    int peer_telnet;          /* the peer has sent a telnet command */
    unsigned char us[256];    /* options on the door's side */
    unsigned char him[256];   /* options on the peer's side */
    unsigned char reply[LINE_TN_REPLY_MAX];
    size_t reply_len;
};

static struct tn_filter tn;

void line_tn_reset(void)
{
    memset(&tn, 0, sizeof tn);
}

void line_tn_set_passive(void)
{
    tn.passive = 1;
}

int line_tn_peer_speaks_telnet(void)
{
    return tn.peer_telnet;
}

int line_tn_doubles_iac(void)
{
    return !tn.passive || tn.peer_telnet;
}

/* CR NUL and CR LF are one CR only between telnet ends: a passive line's
 * peer that has not shown it speaks telnet sends its line ends as they are. */
static int folds_cr(void)
{
    return !tn.passive || tn.peer_telnet;
}

static void send_option(unsigned char verb, unsigned char opt)
{
    if (tn.reply_len + 3 > sizeof tn.reply)
        return; /* a peer that floods requests and never reads */
    tn.reply[tn.reply_len++] = TN_IAC;
    tn.reply[tn.reply_len++] = verb;
    tn.reply[tn.reply_len++] = opt;
}

void line_tn_offer(void)
{
    tn.us[TN_OPT_ECHO] = OPT_ASKED;
    send_option(TN_WILL, TN_OPT_ECHO);
    tn.us[TN_OPT_SGA] = OPT_ASKED;
    send_option(TN_WILL, TN_OPT_SGA);
}

static int we_do(unsigned char opt)
{
    return opt == TN_OPT_ECHO || opt == TN_OPT_SGA || opt == TN_OPT_BINARY;
}

static int peer_may(unsigned char opt)
{
    return opt == TN_OPT_SGA || opt == TN_OPT_BINARY;
}

/* One request for an option on one side (RFC 1143, without queueing):
 * a request that would not change the state gets no answer. */
static void negotiate(unsigned char *side, unsigned char opt, int enable, int supported,
                      unsigned char yes, unsigned char no)
{
    unsigned char *s = &side[opt];
    if (enable) {
        if (*s == OPT_YES)
            return;
        if (!supported) {
            send_option(no, opt);
            return;
        }
        if (*s == OPT_NO)
            send_option(yes, opt);
        *s = OPT_YES;
    } else {
        if (*s == OPT_YES)
            send_option(no, opt);
        *s = OPT_NO;
    }
}

static void option(unsigned char verb, unsigned char opt)
{
    if (tn.passive)
        return; /* whoever negotiates on this connection, it is not us */
    switch (verb) {
    case TN_DO:   /* the peer asks us to enable */
        negotiate(tn.us, opt, 1, we_do(opt), TN_WILL, TN_WONT);
        break;
    case TN_DONT:
        negotiate(tn.us, opt, 0, 1, TN_WILL, TN_WONT);
        break;
    case TN_WILL: /* the peer offers to enable */
        negotiate(tn.him, opt, 1, peer_may(opt), TN_DO, TN_DONT);
        break;
    default:      /* TN_WONT */
        negotiate(tn.him, opt, 0, 1, TN_DO, TN_DONT);
        break;
    }
}

/* The byte after IAC, in or out of a sub-negotiation. */
static void command(unsigned char b, unsigned char *out, size_t *len)
{
    if (b != TN_IAC && b >= TN_FIRST_COMMAND)
        tn.peer_telnet = 1;
    if (tn.passive && !tn.peer_telnet && b < TN_FIRST_COMMAND) {
        /* No command: a peer not known to speak telnet sent 0xFF as data.
         * The byte after it is kept; the 0xFF itself cannot be, since the
         * filter never gives more bytes than a read brought. */
        out[(*len)++] = b;
        tn.after_cr = b == '\r';
        tn.state = TN_GROUND;
        return;
    }
    switch (b) {
    case TN_IAC: /* an escaped 0xFF is data */
        out[(*len)++] = b;
        tn.after_cr = 0;
        tn.state = TN_GROUND;
        break;
    case TN_SB:
        tn.state = TN_SUB;
        break;
    case TN_WILL:
    case TN_WONT:
    case TN_DO:
    case TN_DONT:
        tn.verb = b;
        tn.state = TN_OPTION;
        break;
    default: /* NOP, GA, AYT, a stray SE, ...: nothing for the door */
        tn.state = TN_GROUND;
        break;
    }
}

size_t line_tn_input(const unsigned char *in, size_t n, unsigned char *out)
{
    size_t len = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char b = in[i];
        switch (tn.state) {
        case TN_GROUND:
            if (b == TN_IAC) {
                tn.state = TN_COMMAND;
            } else if (tn.after_cr && (b == '\0' || b == '\n') && folds_cr()) {
                tn.after_cr = 0; /* CR NUL and CR LF are one CR */
            } else {
                out[len++] = b;
                tn.after_cr = b == '\r';
            }
            break;
        case TN_COMMAND:
            command(b, out, &len);
            break;
        case TN_OPTION:
            option(tn.verb, b);
            tn.state = TN_GROUND;
            break;
        case TN_SUB:
            if (b == TN_IAC)
                tn.state = TN_SUB_IAC;
            break;
        case TN_SUB_IAC:
            if (b == TN_SE)
                tn.state = TN_GROUND;
            else if (b == TN_IAC)
                tn.state = TN_SUB; /* an escaped 0xFF inside */
            else
                command(b, out, &len); /* SE missing: take it as a command */
            break;
        }
    }
    return len;
}

int line_tn_replies_waiting(void)
{
    return tn.reply_len > 0;
}

size_t line_tn_take_replies(unsigned char *out, size_t room)
{
    size_t n = tn.reply_len < room ? tn.reply_len : room;
    memcpy(out, tn.reply, n);
    memmove(tn.reply, tn.reply + n, tn.reply_len - n);
    tn.reply_len -= n;
    return n;
}

size_t line_tn_escape(const unsigned char *in, size_t n, unsigned char *out)
{
    size_t len = 0;
    for (size_t i = 0; i < n; i++) {
        out[len++] = in[i];
        if (in[i] == TN_IAC)
            out[len++] = TN_IAC;
    }
    return len;
}
