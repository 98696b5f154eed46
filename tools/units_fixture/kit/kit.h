/*
 * Includes kit/other.h, which includes this header back; the once-guards end that cycle, with
 * kit/other.h read before the declaration below.
 */
#pragma once
#include "kit/other.h"
int kit_function(void);
