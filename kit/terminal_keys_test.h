/* The sequences terminals of today send for keys, as each sends them in
 * its usual settings, for the tests and the fuzz target of the key
 * sequence reader (od_door_keyseq.cpp). Every one is a whole key: typed
 * into a text, it leaves nothing behind and takes nothing of what
 * follows it. */
#ifndef KIT_TERMINAL_KEYS_TEST_H
#define KIT_TERMINAL_KEYS_TEST_H

struct terminal_key {
    const char *terminal;
    const char *key;
    const char *bytes;
};

static const struct terminal_key terminal_keys[] = {
    /* xterm: normal and application cursor keys, the VT220 editing
     * keys, PC-style function keys with modifiers, modifyOtherKeys,
     * bracketed paste marks, and Alt as ESC (metaSendsEscape). */
    {"xterm", "Up", "\x1b[A"},
    {"xterm", "Down", "\x1b[B"},
    {"xterm", "Right", "\x1b[C"},
    {"xterm", "Left", "\x1b[D"},
    {"xterm", "Home", "\x1b[H"},
    {"xterm", "End", "\x1b[F"},
    {"xterm", "Up (application)", "\x1bOA"},
    {"xterm", "Home (application)", "\x1bOH"},
    {"xterm", "Insert", "\x1b[2~"},
    {"xterm", "Delete", "\x1b[3~"},
    {"xterm", "Page Up", "\x1b[5~"},
    {"xterm", "Page Down", "\x1b[6~"},
    {"xterm", "F1", "\x1bOP"},
    {"xterm", "F4", "\x1bOS"},
    {"xterm", "F5", "\x1b[15~"},
    {"xterm", "F12", "\x1b[24~"},
    {"xterm", "Shift+F1", "\x1b[1;2P"},
    {"xterm", "Ctrl+F5", "\x1b[15;5~"},
    {"xterm", "Ctrl+Right", "\x1b[1;5C"},
    {"xterm", "Alt+Up", "\x1b[1;3A"},
    {"xterm", "Ctrl+Shift+Delete", "\x1b[3;6~"},
    {"xterm", "Shift+Tab", "\x1b[Z"},
    {"xterm", "Ctrl+Enter (modifyOtherKeys)", "\x1b[27;5;13~"},
    {"xterm", "paste start", "\x1b[200~"},
    {"xterm", "paste end", "\x1b[201~"},
    {"xterm", "Alt+x", "\x1bx"},
    {"xterm", "Alt+Shift+A", "\x1b" "A"},
    {"xterm", "Alt+Backspace", "\x1b\x7f"},
    {"xterm", "Alt+1", "\x1b" "1"},
    /* VTE (GNOME Terminal, Xfce Terminal, Tilix) */
    {"VTE", "Home", "\x1bOH"},
    {"VTE", "End", "\x1bOF"},
    {"VTE", "F1", "\x1bOP"},
    {"VTE", "Shift+F1", "\x1b[1;2P"},
    {"VTE", "Shift+F5", "\x1b[15;2~"},
    {"VTE", "Ctrl+Up", "\x1b[1;5A"},
    {"VTE", "Ctrl+Page Up", "\x1b[5;5~"},
    {"VTE", "Alt+Shift+Left", "\x1b[1;4D"},
    {"VTE", "Alt+x", "\x1bx"},
    {"VTE", "Alt+;", "\x1b;"},
    /* urxvt (rxvt-unicode): its shifted, control and control-shifted
     * editing and function keys end in $, ^ and @. */
    {"urxvt", "Home", "\x1b[7~"},
    {"urxvt", "End", "\x1b[8~"},
    {"urxvt", "F1", "\x1b[11~"},
    {"urxvt", "F4", "\x1b[14~"},
    {"urxvt", "Shift+Delete", "\x1b[3$"},
    {"urxvt", "Shift+Home", "\x1b[7$"},
    {"urxvt", "Shift+End", "\x1b[8$"},
    {"urxvt", "Shift+Page Up", "\x1b[5$"},
    {"urxvt", "Shift+F11", "\x1b[23$"},
    {"urxvt", "Shift+F12", "\x1b[24$"},
    {"urxvt", "Ctrl+Delete", "\x1b[3^"},
    {"urxvt", "Ctrl+Home", "\x1b[7^"},
    {"urxvt", "Ctrl+F1", "\x1b[11^"},
    {"urxvt", "Ctrl+Shift+Delete", "\x1b[3@"},
    {"urxvt", "Ctrl+Shift+F12", "\x1b[24@"},
    {"urxvt", "Shift+Up", "\x1b[a"},
    {"urxvt", "Shift+Left", "\x1b[d"},
    {"urxvt", "Ctrl+Up", "\x1bOa"},
    {"urxvt", "Ctrl+Right", "\x1bOc"},
    {"urxvt", "Alt+Up", "\x1b\x1b[A"},
    {"urxvt", "Alt+F1", "\x1b\x1b[11~"},
    {"urxvt", "Alt+x", "\x1bx"},
    /* The Linux console */
    {"Linux console", "F1", "\x1b[[A"},
    {"Linux console", "F2", "\x1b[[B"},
    {"Linux console", "F3", "\x1b[[C"},
    {"Linux console", "F4", "\x1b[[D"},
    {"Linux console", "F5", "\x1b[[E"},
    {"Linux console", "F6", "\x1b[17~"},
    {"Linux console", "Shift+F1", "\x1b[25~"},
    {"Linux console", "Home", "\x1b[1~"},
    {"Linux console", "End", "\x1b[4~"},
    {"Linux console", "keypad 5", "\x1b[G"},
    {"Linux console", "Up", "\x1b[A"},
    {"Linux console", "Alt+x", "\x1bx"},
    /* PuTTY in its keyboard settings: ESC[n~ (the default), Linux, SCO,
     * VT400; Ctrl with a cursor key switches to application mode, Alt
     * puts an ESC before the key. */
    {"PuTTY", "Home", "\x1b[1~"},
    {"PuTTY", "End", "\x1b[4~"},
    {"PuTTY", "F1", "\x1b[11~"},
    {"PuTTY", "F5", "\x1b[15~"},
    {"PuTTY", "F1 (Linux)", "\x1b[[A"},
    {"PuTTY", "F1 (SCO)", "\x1b[M"},
    {"PuTTY", "F12 (SCO)", "\x1b[X"},
    {"PuTTY", "F1 (VT400)", "\x1bOP"},
    {"PuTTY", "Ctrl+Up", "\x1bOA"},
    {"PuTTY", "Alt+Up", "\x1b\x1b[A"},
    {"PuTTY", "Alt+Delete", "\x1b\x1b[3~"},
    {"PuTTY", "Shift+Tab", "\x1b[Z"},
    {"PuTTY", "Alt+x", "\x1bx"},
    /* SyncTERM (CTerm) */
    {"SyncTERM", "Up", "\x1b[A"},
    {"SyncTERM", "Left", "\x1b[D"},
    {"SyncTERM", "Home", "\x1b[H"},
    {"SyncTERM", "End", "\x1b[K"},
    {"SyncTERM", "Insert", "\x1b[@"},
    {"SyncTERM", "Page Up", "\x1b[V"},
    {"SyncTERM", "Page Down", "\x1b[U"},
    {"SyncTERM", "F1", "\x1bOP"},
    {"SyncTERM", "F5", "\x1bOt"},
    {"SyncTERM", "F6", "\x1b[17~"},
    {"SyncTERM", "F12", "\x1b[24~"},
    {"SyncTERM", "Shift+Tab", "\x1b[Z"},
    /* Any of them: the answer to a cursor position request. */
    {"any", "cursor position report", "\x1b[12;40R"},
};

static const int terminal_key_count = (int)(sizeof terminal_keys / sizeof terminal_keys[0]);

#endif
