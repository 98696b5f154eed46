/* The door's start-up, the main menu screen and the menu loop. */
#include "door/door.h"

#include <string.h>

#include "door/booth.h"
#include "door/screens.h"
#include "door/store.h"
#include "kit/od_kit.h"

/* The top or bottom edge of the ANSI box: a blank, a corner, 66 double
 * lines, a corner, a blank. */
static void box_edge(char left, char right)
{
    // One blank, a corner, 66 lines, a corner and a blank make 70 columns, and the 71st byte is
    // the terminator. The text rows of the box keep the same 70 columns, so a change of width has
    // to be made in both.
    char edge[71];
    edge[0] = ' ';
    edge[1] = left;
    memset(edge + 2, 0xCD, 66);
    edge[68] = right;
    edge[69] = ' ';
    edge[70] = '\0';
    od_disp_str(edge);
}

/* The ANSI title box: 66 columns inside a frame, a red blank each side. */
static void ansi_title(void)
{
    od_set_attrib(0x0F);
    od_printf("\n\r                              Welcome %s", od_control.user_name);
    // Black on black for the five-blank margin, so that the red set next begins at the box itself.
    // Each row of the box repeats this switch.
    od_set_attrib(0x00);
    od_disp_str("\n\r     ");
    od_set_attrib(0x4F);
    box_edge('\xC9', '\xBB');
    od_disp_str("\n\r");
    od_set_attrib(0x00);
    od_disp_str("     ");
    od_set_attrib(0x4F);
    od_disp_str(" \xBA                           VOXTRELLAN                             \xBA \n\r");
    od_set_attrib(0x00);
    od_disp_str("     ");
    od_set_attrib(0x4F);
    od_disp_str(" \xBA");
    od_set_attrib(0x4E);
    od_disp_str("                     INTERACTIVE VOTING BOOTH                     ");
    od_set_attrib(0x4F);
    od_disp_str("\xBA \n\r");
    od_set_attrib(0x00);
    od_disp_str("     ");
    od_set_attrib(0x4F);
    od_disp_str(" \xBA");
    od_set_attrib(0x47);
    od_disp_str("                               1.1                                ");
    od_set_attrib(0x4F);
    od_disp_str("\xBA \n\r");
    od_set_attrib(0x00);
    od_disp_str("     ");
    od_set_attrib(0x4F);
    box_edge('\xC8', '\xBC');
    od_disp_str("\n\r\n\r");
    od_set_attrib(0x0E);
    od_disp_str("                       Your Vote Counts On ");
    od_set_attrib(0x0F);
    od_printf("%s !\n\r", od_control.system_name);
}

/* The plain title box: three lines of 24 blanks and 37 characters. */
static void plain_title(void)
{
    od_disp_str("\n\r");
    od_disp_str("                        +-----------------------------------+\n\r");
    od_disp_str("                        |VOXTRELLAN INTERACTIVE VOTING BOOTH|\n\r");
    od_disp_str("                        +-----------------------------------+\n\r");
}

// The label brings its own line ends, and its colour stays in force afterwards.
static void menu_entry(char letter, const char *label, int label_attrib)
{
    char letter_text[2] = {letter, '\0'};
    od_set_attrib(0x07);
    od_disp_str("                             [");
    od_set_attrib(0x0C);
    od_disp_str(letter_text);
    od_set_attrib(0x07);
    od_disp_str("]");
    od_set_attrib(label_attrib);
    od_disp_str(label);
}

// Drawn afresh on every pass of the menu loop, so the screen left by the last choice is wiped
// here.
void main_menu(void)
{
    // Keys typed ahead on the previous screen are dropped, so they cannot pick a menu entry
    // unseen.
    od_clear_keybuffer();
    od_clr_scr();
    if (od_control.caller_ansi)
        ansi_title();
    else
        plain_title();
    od_disp_str("\n\r\n\r");
    menu_entry('V', " Vote On a Topic\n\r", 0x0E);
    menu_entry('C', " Check Polling Results\n\r", 0x0E);
    menu_entry('A', " Add a New Question\n\r", 0x0E);
    menu_entry('P', " Page the Sysop\n\r", 0x0E);
    if (sysop == 1)
        menu_entry('D', " Delete a Booth\n\r", 0x0C);
    menu_entry('X', " Exit Voxtrellan\n\r\n\r\n\r\n\r", 0x04);
}

/* The caller is the sysop by name, exactly. A board that names no sysop
 * (most drop files carry none) gives nobody the sysop's rights, and a
 * blank caller's name never matches. */
static int is_the_sysop(void)
{
    const char *name = od_control.user_name;
    size_t n = strnlen(name, sizeof od_control.user_name);
    // True when the name is blanks to its end: an empty name gives 0 and 0, three blanks give 3
    // and 3, while "JOHN" gives 4 and 0 and goes on to the comparison.
    if (n == strspn(name, " "))
        return 0;
    // Case counts here. An empty sysop name cannot match, since the caller's name has a character
    // other than a blank by now.
    return strncmp(name, od_control.sysop_name, sizeof od_control.user_name) == 0;
}

static void dispatch(int k)
{
    switch (k) {
    case 'V':
    case 'v':
        voting_loop();
        break;
    case 'C':
    case 'c':
        results_loop();
        break;
    case 'A':
    case 'a':
        add_question();
        break;
    case 'D':
    case 'd':
        // The menu merely hides this entry from other callers, who can still press the key, so the
        // right is tested again.
        if (sysop == 1)
            delete_menu();
        break;
    case 'P':
    case 'p':
        od_page();
        break;
    // X also lands here and does nothing; the loop in door_main sees the same key and ends.
    default:
        break;
    }
}

int door_main(int argc, char **argv)
{
    copy_text(od_program_name, sizeof od_program_name, "VOXTRELLAN 1.1");
    /* The whole path: a node directory is often longer than info_path
     * holds. One too long for the system is refused at start-up. */
    if (argc > 1 && argv[1] != NULL)
        od_set_info_path(argv[1]);

    od_disp_str("[VOXTRELLAN INTERACTIVE VOTING DOOR]\n\r");
    od_clr_scr();
    od_send_file("QV");
    od_get_key(1);

    od_control.od_before_exit = save_file;
    load_file();
    find_user();
    sysop = is_the_sysop();

    int key;
    do {
        main_menu();
        od_set_attrib(0x0E);
        od_printf("\n\rMake Selection: (%d mins)", od_control.caller_timelimit);
        od_set_attrib(0x0A);
        key = od_get_key(1);
        dispatch(key);
    } while (key != 'X' && key != 'x');

    od_clr_scr();
    od_set_attrib(0x0F);
    od_printf("\n\r                     Returning you to %s...\n\r", od_control.system_name);
    od_exit(10, 0);
}
