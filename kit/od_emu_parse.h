/* od_emu: the emulator's two byte parsers and the state they keep, one
 * record: the ANSI parser (od_emu_ansi.cpp) and the AVATAR decoder
 * (od_emu_avatar.cpp), each fed by od_emu.cpp. They draw on the
 * platform's screen; the decoder draws areas through od_emu_draw.h and
 * expands its substitution codes through od_emu_codes.h. */
#ifndef KIT_OD_EMU_PARSE_H
#define KIT_OD_EMU_PARSE_H

namespace od_kit_internal {

enum {
    EMU_MAX_DIGITS = 3,   /* digits of one ANSI parameter */
    EMU_MAX_PARAMS = 10,  /* ANSI parameters of one sequence */
    EMU_NO_PARAM = 255,   /* an empty ANSI parameter */
    EMU_MAX_PATTERN = 127 /* bytes of an AVATAR repeated pattern */
};
/* What the ANSI parser waits for. */
enum ansi_wait {
    ANSI_GROUND = 0,  /* no sequence: bytes go to the AVATAR decoder */
    ANSI_BRACKET = 1, /* ESC received, waiting for "[" */
    ANSI_PARAMS = 2,  /* inside ESC [: digits, ";" or the final byte */
};
/* What the AVATAR decoder waits for. */
enum avt_wait {
    AVT_GROUND = 0,  /* text or a command introducer */
    AVT_COMMAND = 1, /* Ctrl-V received: the command byte */
    AVT_ARGS = 2,    /* the argument bytes of the command under way */
};
struct emu_ansi {
    unsigned char wait;    /* enum ansi_wait */
    unsigned char ndigits; /* digits of the parameter being read */
    unsigned value;        /* ... and their value */
    unsigned char param[EMU_MAX_PARAMS];
    unsigned char nparams;
};
struct emu_avatar {
    unsigned char wait;   /* enum avt_wait */
    unsigned char insert; /* insert mode */
    unsigned char cmd;    /* the command collecting arguments (od_emu_avatar.cpp) */
    unsigned char want;   /* argument bytes it takes, as far as known yet */
    unsigned char got;    /* ... and has */
    /* The longest: a repeated pattern's length, pattern and count. */
    unsigned char arg[1 + EMU_MAX_PATTERN + 1];
};
struct emu_state {
    struct emu_ansi ansi;
    struct emu_avatar avt;
    unsigned char saved_x = 1, saved_y = 1; /* ESC [ s */
};
/* The one instance. */
extern struct emu_state emu;

/* One byte inside an ANSI sequence (ansi.wait is not ANSI_GROUND). */
void emu_ansi_byte(unsigned char b);
/* Ends the ANSI parameter being read. */
void emu_ansi_end_param(void);
/* A digit or separator inside ESC [ that the parameters have room for:
 * taken, 1; anything else 0 and nothing done. Here in the header so that
 * the emulator's entry takes a run of parameter bytes without a call for
 * each. */
inline int emu_ansi_param(unsigned char b)
{
    struct emu_ansi *a = &emu.ansi;
    if (b >= '0' && b <= '9' && a->ndigits < EMU_MAX_DIGITS) {
        a->ndigits++;
        a->value = a->value * 10 + (unsigned)(b - '0');
        return 1;
    }
    if (b == ';' && a->nparams < EMU_MAX_PARAMS) {
        emu_ansi_end_param();
        return 1;
    }
    return 0;
}
/* One byte for the AVATAR decoder; 1 when it goes on to the caller. */
int emu_avatar_byte(unsigned char b);

} // namespace od_kit_internal
using namespace od_kit_internal;

#endif
