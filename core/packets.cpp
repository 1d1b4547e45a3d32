#include "packets.h"

#include <cstdlib>

// Reached only when header() is evaluated at run time with a field wider
// than its bits, which no writer does.
void packetFieldOverflow()
{
    std::abort();
}
