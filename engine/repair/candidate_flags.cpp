/*
 * Counts the x in first .. last whose flag byte has any of `bits`, in a vectorisable loop.
 */
#include "repair/candidate_flags.h"

#include "common/vector_loop.h"

FLECKFIX_VECTOR_LOOP
int countFlagged(const std::uint8_t* flags, int first, int last, std::uint8_t bits)
{
    int count = 0;
    for (int x = first; x <= last; ++x)
        count += (flags[x] & bits) != 0 ? 1 : 0;
    return count;
}
