/* The voting booth door. */
#ifndef DOOR_DOOR_H
#define DOOR_DOOR_H

/* The door's main program: argv[1], when given, is the directory of the
 * door information file. Never returns: the door ends through od_exit. */
int door_main(int argc, char **argv);

#endif
