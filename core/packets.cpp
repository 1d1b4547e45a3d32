#include "packets.h"

#include <cstdio>
#include <cstdlib>

// Reached only when header() is evaluated at run time with a field wider
// than its bits, which no writer does.
void packetFieldOverflow()
{
    std::abort();
}

void packetCountMismatch(uint32_t declared, long written)
{
    std::fprintf(stderr, "korvex23: packet writer declared %u words and wrote %ld\n", unsigned(declared), written);
    std::abort();
}

void packetRunTooLarge(uint32_t words)
{
    std::fprintf(stderr, "korvex23: packet run of %u words does not fit a command buffer\n", unsigned(words));
    std::abort();
}
