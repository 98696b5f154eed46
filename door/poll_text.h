/* The record's texts (CP437, as callers typed them) written out for the
 * world outside the booth: as UTF-8, inside a JSON string, inside HTML,
 * as plain ASCII, and as CP437 for an ANSI screen. Each appends to out.
 *
 * Every CP437 code becomes the character the PC showed for it, so no
 * text of a poll file, however damaged, can put a control character into
 * a report or a JSON or HTML document. */
#ifndef DOOR_POLL_TEXT_H
#define DOOR_POLL_TEXT_H

#include <string>

/* UTF-8 of the NUL-terminated text. */
void text_utf8(std::string *out, const char *text);
/* A JSON string literal, quotes included. */
void text_json(std::string *out, const char *text);
/* UTF-8 with the characters HTML gives a meaning (& < > " ') escaped. */
void text_html(std::string *out, const char *text);
/* Printable ASCII as itself, every other byte as '?'. */
void text_ascii(std::string *out, const char *text);
/* CP437 as itself but for the control codes (ESC among them), as '?', so
 * that a text cannot move the cursor or change colours. */
void text_cp437(std::string *out, const char *text);

#endif
