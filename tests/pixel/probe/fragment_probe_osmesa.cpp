// The fragment probe on Debian's OSMesa, the reference GL: prints the
// report of every scene.
#include "support/osmesa_probe.h"

#include "fragment_scenes.h"

int main()
{
    OsmesaProbeContext c;
    if (!c.open(kFragmentWidth, kFragmentHeight, 24, 8))
        return 1;
    std::fputs(runFragmentScenes(nullptr).c_str(), stdout);
    c.close();
    return 0;
}
