// The texture probe on Debian's OSMesa, the reference GL: prints the
// report of every section.
#include "support/osmesa_probe.h"

#include "texture_probe.h"

int main()
{
    OsmesaProbeContext c;
    if (!c.open(kTextureProbeWidth, kTextureProbeHeight, 24, 0))
        return 1;
    std::fputs(runTextureProbe().c_str(), stdout);
    c.close();
    return 0;
}
