/*
 * Declares one function and includes nothing, so both door sources can include it in either order.
 */
#pragma once
void screens(void);
