/* od_sys: the door information files a board leaves for the call (the
 * drop files, EXITINFO.BBS beside them), found, read at start-up and
 * written back at the end; the information path the door set; and the
 * helpers for their fields (names, numbers, Pascal strings), which the
 * door server's call uses too. The text formats' tables are in
 * od_dropformat.h.
 *
 * What it reads lands in the control block (od_kit.h) and the kit's state
 * (od_state.h). Its files find the files by their DOS names, read and
 * write them through the platform's safe files, and tell the log why one
 * cannot be used. */
#ifndef KIT_OD_DROPFILE_H
#define KIT_OD_DROPFILE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct sf_listing;

namespace od_kit_internal {

/* --- helpers for the fields --- */
/* dir joined with name into the file-name buffer, which is returned. The
 * buffer holds any directory shorter than PATH_MAX with any name of up to
 * NAME_MAX characters, so nothing is cut; a join longer than PATH_MAX - 1
 * is refused by the file calls (ENAMETOOLONG). */
char *makepath(const char *dir, const char *name);
/* The name rule: first letter of each word upper case, the rest lower. */
void toname(char *name);
/* Bytes below 0x20 and 0x7F become '?' (a board's file may hold a
 * caller's escapes); clean_name also drops trailing blanks, since a name
 * never ends in one. Both return 1 when they changed the text. */
int clean_text(char *text);
int clean_name(char *name);
/* 1 when the text of at most room bytes is empty or all blanks. */
int name_is_blank(const char *name, size_t room);
/* A decimal number at the start of s: blanks skipped, an optional sign,
 * digits up to the first other character. *low gets it modulo 2^32 (so
 * storing it keeps its low bits whatever its length), *exact its value
 * (saturated far beyond any member's range). 0 when s does not begin with
 * a number. */
int parse_decimal(const char *s, uint32_t *low, int64_t *exact = nullptr);
/* A speed in the 16-bit member: 0 stays 0 (a local call), any other
 * speed stays a remote one, held as at most 65535. */
uint16_t speed_in_range(int64_t speed);
/* Length-prefixed string (Pascal) to zero-terminated and back; size is
 * the room of the destination. */
void pasc2c(char *dest, const unsigned char *pasc, int size);
void c2pasc(unsigned char *pasc, int size, const char *src);
/* A number in a member of 1, 2 or 4 bytes. */
void store_int(void *member, int size, uint32_t value);
uint32_t load_int(const void *member, int size);

/* --- the information path the door set (od_sys_infopath.cpp) --- */
/* The path start-up looks in: the door's own od_control.info_path when it
 * wrote that itself, else the whole path od_set_info_path took (empty:
 * none given). */
const char *info_path_in_use(void);
/* 1 when the door gave a path too long for the system (PATH_MAX);
 * start-up then refuses to run. */
int info_path_refused(size_t *length);

/* --- the text information file --- */
/* INFO_NO_LINE: DOOR32.SYS names a caller's socket that is not there. */
enum info_result { INFO_READ, INFO_MISSING, INFO_INVALID, INFO_NO_LINE };
/* When ipath names a file rather than a directory, ipath becomes its
 * directory and that file the only one read_info_file tries. */
void split_info_path(void);
/* Finds the text information file in ipath and reads it, setting
 * od_info_type, then EXITINFO.BBS beside it (read_exitinfo); says whether
 * there was none or it was short, and tells the log why. sysop_name and
 * system_name set before it, which only DORINFOn.DEF gives, stand where
 * the file gives none. */
enum info_result read_info_file(void);
/* Opens the information file names[i] of the listing (safely: no link
 * another user planted, nothing but a regular file) and remembers it as
 * the one the rewrite writes back; NULL with errno when it cannot be
 * used. */
FILE *open_info_file(const struct sf_listing *dir, int i);
/* The file opened last, as the log names it (its whole path), in out. */
const char *info_file_name(char *out, size_t room);
/* Why a drop file was not written back (the errno of the platform's
 * write to the file read at start), in words for the log. */
const char *write_back_refusal(int err);
/* Reads the open file f of the given format (DOOR.SYS's form is decided
 * by its first line); 0 when every listed line was there, else the number
 * of the first missing one. *listed gets the number the format lists. */
int read_info_text(FILE *f, unsigned char type, int *listed);
/* DOOR32.SYS's comm type and handle as the line the call uses; 0 (and
 * logged) when its handle is no line the door can use. 1 for the other
 * formats. */
int door32_choose_line(void);
/* Line n (from 1) of the text file as read, without its line end, into
 * out (cut to room); 0 when the file has no such line. Lines past the
 * format's table come from the bytes kept after it. */
int info_line(int n, char *out, size_t room);
/* The names a format carries on lines its table keeps as read: the
 * sysop's, the board's, and the caller's handle, which becomes user_name
 * when the door asked for it (od_set_caller_name). After read_info_text. */
void read_info_names(void);
/* The members as they stand now are what the call began with: a line the
 * rewrite finds its member still holding goes back as read. Start-up
 * calls it last (read_info_text too, for its own callers). */
void info_mark_call_start(void);
/* Rewrites the text information file of od_info_type, for the formats
 * that are written back. */
void write_info_file(void);

/* --- EXITINFO.BBS --- */
/* EXITINFO.BBS beside the text file, opened (NULL: none) with its origin
 * in exitinfo_origin, read and closed: when its basic part is there it
 * overrides the text file's values; the extended part is optional. */
inline constexpr char EXITINFO_NAME[] = "exitinfo.bbs";
void read_exitinfo(FILE *f);
/* Puts the members back into the images and writes them over the file in
 * place; a file that has gone is not made again. */
void write_exitinfo(void);

} // namespace od_kit_internal
using namespace od_kit_internal;

#endif
