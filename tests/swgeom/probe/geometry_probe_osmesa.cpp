// The geometry probe on Debian's OSMesa, the reference GL: prints the
// report of every scene, the flat ones drawn smooth in the colours flat
// shading gives (its feedback of flat-shaded primitives writes vertices
// in their own colours).
#include "support/osmesa_probe.h"

#include "geometry_scenes.h"

int main()
{
    OsmesaProbeContext c;
    if (!c.open(kGeometryWidth, kGeometryHeight, 24, 0))
        return 1;
    std::fputs(runGeometryScenes(true).c_str(), stdout);
    c.close();
    return 0;
}
