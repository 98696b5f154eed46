/* od_sys: the key codes of the public header, which a door includes alone
 * and so spells out the codes itself, are the ones the platform's
 * keyboard and console produce: checked here, at build time. */
#include "kit/od_kit.h"
#include "platform/console/keyboard.h"

#define SAME_KEY(od, kbd) static_assert((int)OD_KEY_##od == (int)KBD_##kbd, #od)

SAME_KEY(F1, F1);
SAME_KEY(F2, F2);
SAME_KEY(F3, F3);
SAME_KEY(F4, F4);
SAME_KEY(F5, F5);
SAME_KEY(F6, F6);
SAME_KEY(F7, F7);
SAME_KEY(F8, F8);
SAME_KEY(F9, F9);
SAME_KEY(F10, F10);
SAME_KEY(HOME, HOME);
SAME_KEY(UP, UP);
SAME_KEY(PGUP, PGUP);
SAME_KEY(LEFT, LEFT);
SAME_KEY(RIGHT, RIGHT);
SAME_KEY(END, END);
SAME_KEY(DOWN, DOWN);
SAME_KEY(PGDN, PGDN);
SAME_KEY(INSERT, INS);
SAME_KEY(DELETE, DEL);
SAME_KEY(ALT_Q, ALT_Q);
SAME_KEY(ALT_W, ALT_W);
SAME_KEY(ALT_E, ALT_E);
SAME_KEY(ALT_R, ALT_R);
SAME_KEY(ALT_T, ALT_T);
SAME_KEY(ALT_Y, ALT_Y);
SAME_KEY(ALT_U, ALT_U);
SAME_KEY(ALT_I, ALT_I);
SAME_KEY(ALT_O, ALT_O);
SAME_KEY(ALT_P, ALT_P);
SAME_KEY(ALT_A, ALT_A);
SAME_KEY(ALT_S, ALT_S);
SAME_KEY(ALT_D, ALT_D);
SAME_KEY(ALT_F, ALT_F);
SAME_KEY(ALT_G, ALT_G);
SAME_KEY(ALT_H, ALT_H);
SAME_KEY(ALT_J, ALT_J);
SAME_KEY(ALT_K, ALT_K);
SAME_KEY(ALT_L, ALT_L);
SAME_KEY(ALT_Z, ALT_Z);
SAME_KEY(ALT_X, ALT_X);
SAME_KEY(ALT_C, ALT_C);
SAME_KEY(ALT_V, ALT_V);
SAME_KEY(ALT_B, ALT_B);
SAME_KEY(ALT_N, ALT_N);
SAME_KEY(ALT_M, ALT_M);
