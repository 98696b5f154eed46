/*
 * Defines a constant-returning function that platform/hidden_call.cpp redeclares by hand, so a
 * signature change must be repeated there.
 */
#include "kit/kit.h"

int kit_function(void)
{
    return 1;
}
