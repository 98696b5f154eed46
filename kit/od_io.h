/* od_door: the door console as the kit's other files use it: its record
 * (the input buffer, the colour last sent), the buffer's calls, and the
 * codes it shares with the emulator. The door's own calls are in od_kit.h;
 * the key sequences it skips in od_keyseq.h. od_door.cpp draws through
 * the platform's line, console and screen, and every output call runs the
 * supervisor (od_supervisor.h).
 *
 * The rule every output routine keeps: any output call may run the
 * supervisor (od_disp runs a pass before and after sending), a pass may
 * run the sysop's chat (the chat key), and the chat's hooks and texts
 * print. So an output routine may be entered again, from inside that
 * pass, before what it built has gone out: such a routine keeps what it
 * builds in a buffer of its own call (on the stack), never a static one,
 * and takes nothing it set before the pass as still standing after it (a
 * chat may have changed the colour, the cursor, the screen). */
#ifndef KIT_OD_IO_H
#define KIT_OD_IO_H

namespace od_kit_internal {

/* --- od_door: the unit's state, one record --- */
struct door_state {
    /* The input buffer, 63 usable of 64 slots: head is where the next
     * character goes, tail the next one taken. */
    unsigned char input_buffer[64];
    int b_head, b_tail;
    /* 1 when the last character put into the buffer came from the
     * sysop's keyboard, 0 when from the line. */
    signed char sysop_key;
    /* The attribute last set with od_set_attrib; 0xFF: none yet, the next
     * ANSI colour starts with a reset. */
    int cur_attrib = 0xFF;
};
/* The one instance. */
extern struct door_state io;
/* od_door as at program load: the input buffer empty, no colour sent. */
void od_door_reset(void);

void add_to_buffer(char c);
int get_char(void);
/* Characters the buffer can still take. */
int input_room(void);

/* A PC colour number (0-7) as ANSI numbers it, and back: the red and
 * blue bits change places, so one table serves both ways (od_door sends
 * colours, od_emu reads them). */
inline unsigned char pc_ansi_colour(int colour)
{
    static const unsigned char swapped[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return swapped[colour & 0x07];
}

/* What follows the form feed of a screen clear for a caller whose
 * terminal takes ANSI: the whole screen cleared, the cursor home. The
 * terminals of today (xterm and its kin, PuTTY, tmux) ignore the form
 * feed, which only the BBS terminals clear on. */
inline constexpr char ANSI_CLEAR_AFTER_FF[] = "\x1b[2J\x1b[H";

} // namespace od_kit_internal
using namespace od_kit_internal;

#endif
