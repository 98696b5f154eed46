/*
 * Integer shares of a total: a truncated percentage and a clamped bar length.
 */
#include "door/tally.h"

int tally_percent(int count, int total)
{
    return total == 0 ? 0 : count * 100 / total;
}

int tally_cells(int count, int total, int cells)
{
    if (total <= 0 || count <= 0)
        return 0;
    // Widened first, so that count times cells cannot overflow an int.
    long long n = (long long)count * cells / total;
    return n > cells ? cells : (int)n;
}
