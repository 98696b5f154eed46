/*
 * Declares a single function taking and returning nothing, with no dependency on other headers.
 */
#pragma once
void room(void);
