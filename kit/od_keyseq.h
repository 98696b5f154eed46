/* od_door: the sequences a caller's terminal sends for a key, recognised
 * byte by byte after their ESC (od_door_keyseq.cpp), so that the line
 * editor and the key calls can drop them whole. A pure decoder: its state
 * is a small record the reader holds (key_seq), and it uses nothing else. */
#ifndef KIT_OD_KEYSEQ_H
#define KIT_OD_KEYSEQ_H

namespace od_kit_internal {

/* What the bytes after a key's ESC wait for. */
enum keyseq_wait {
    KS_AFTER_ESC = 0,     /* '[', 'O', a meta key's character, or ESC again */
    KS_CSI_FIRST,         /* ESC [: '[' (Linux console), a parameter, ... */
    KS_CSI_PARAMS,        /* parameters, intermediates or the final byte */
    KS_CSI_INTERMEDIATES, /* intermediates or the final byte */
    KS_LINUX_FKEY,        /* ESC [ [: the letter of F1-F5 */
    KS_SS3,               /* ESC O: a modifier's digits or the final byte */
};
struct key_seq {
    unsigned char wait;       /* enum keyseq_wait */
    unsigned char meta;       /* an ESC came before this sequence's ESC */
    unsigned char digits;     /* the CSI's parameters hold a digit ... */
    unsigned char not_digits; /* ... and one that is no digit */
};
/* What one byte did to the sequence. */
enum keyseq_step {
    KS_MORE,      /* taken: the sequence goes on */
    KS_WHOLE,     /* taken: it ended the sequence */
    KS_CUT,       /* no part of it: the byte is a key of its own */
    KS_ESC_ALONE, /* the ESC began no sequence: it and the byte are keys */
};
/* A sequence whose ESC has just come. */
void keyseq_start(struct key_seq *k);
enum keyseq_step keyseq_byte(struct key_seq *k, unsigned char b);
/* The bytes stopped coming: 1 when the ESC alone came (the Esc key), 0
 * when a sequence was under way (it is dropped). */
int keyseq_lone_esc(const struct key_seq *k);

} // namespace od_kit_internal
using namespace od_kit_internal;

#endif
