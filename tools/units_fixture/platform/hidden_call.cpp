#include "platform/upward.h"

int kit_function(void); /* declared here, not by including the kit */

int platform_function(void)
{
    return kit_function();
}
