/* An example door on the Voxtrellan door kit, in C: it shows a colour
 * screen from a file, greets the caller by name with the minutes left,
 * asks one question with the kit's line input and keeps the answer in a
 * file. Start it as a board starts any door:
 *     cd DOOR_DIRECTORY && guestbook [--line MODE] NODE_DIRECTORY
 */
#include <stdio.h>
#include <string.h>

#include <voxtrellan/od_kit.h>

/* Each answer on a line of its own, after the caller's name. */
static int keep_answer(const char *answer)
{
    FILE *f = fopen("guestbook.txt", "a");
    if (!f)
        return 0;
    fprintf(f, "%s: %s\n", od_control.user_name, answer);
    return fclose(f) == 0;
}

int main(int argc, char **argv)
{
    /* Before the first kit call: the door's name (for --help and
     * --version), then the command line (the drop file's directory goes
     * to od_set_info_path, whole). */
    strncpy(od_program_name, "Guest Book 1.0", sizeof od_program_name);
    od_parse_cmd_line(argc, argv);
    od_init();

    od_clr_scr();
    /* guestbk.ans for a caller with ANSI, else guestbk.asc. */
    if (!od_send_file("guestbk"))
        od_disp_str("Welcome to the guest book!\r\n");

    od_set_attrib(OD_ATTR(OD_YELLOW, OD_BLACK));
    od_printf("\r\nHello, %s! You have %d minutes left.\r\n", od_control.user_name,
              od_control.caller_timelimit);
    od_set_attrib(OD_ATTR(OD_LIGHTGREY, OD_BLACK));
    od_disp_str("What brought you here today?\r\n> ");

    char answer[61];
    od_input_str(answer, 60, ' ', '~');
    if (answer[0] != '\0' && !keep_answer(answer))
        od_disp_str("\r\n(The guest book could not be written.)");

    od_disp_str("\r\nThank you. Press any key to go back to the board.");
    od_get_key(1);
    od_exit(10, 0);
}
