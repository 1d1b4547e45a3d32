// The geometry probe on Debian's OSMesa, the reference GL: prints the
// report of every scene.
#include "support/osmesa_probe.h"

#include "geometry_scenes.h"

int main()
{
    OsmesaProbeContext c;
    if (!c.open(kGeometryWidth, kGeometryHeight, 24, 0))
        return 1;
    std::fputs(runGeometryScenes().c_str(), stdout);
    c.close();
    return 0;
}
