#ifndef PLATFORM_PROGRAM_DOS_PROGRAM_H
#define PLATFORM_PROGRAM_DOS_PROGRAM_H

/* The command interpreter for the sysop's shell: COMSPEC when set, else
 * SHELL, else none (NULL). */
const char *dos_shell_command(void);
/* Runs the command interpreter with the sysop console suspended and waits
 * for it; returns its exit status, -1 when nothing ran. */
int dos_run_shell(void);

/* Ends the program: flushes and releases the line, restores the
 * terminals, tells attached sysops how the call ended and removes the
 * node socket, exits with the low 8 bits of code. */
[[noreturn]] void dos_exit(int code);
/* A step of dos_exit after the line and the console, given the exit code
 * (the node socket tells attached sysops how the call ended); added once,
 * kept for the program's life. */
typedef void (*dos_exit_step_fn)(int code);
void dos_on_exit(dos_exit_step_fn step);

/* Bell on the sysop's side. */
void dos_beep(void);

#endif
