/*
 * Needs no other header, which keeps the mutual use of the two door units out of their headers.
 */
#pragma once
void store(void);
