// The state probe on Debian's OSMesa, the reference GL: prints its report.
#define GL_GLEXT_PROTOTYPES
#include "support/osmesa_probe.h"

#include "state_probe.h"

#include <cstdio>

int main()
{
    OsmesaProbeContext c;
    // Without a context there is nothing to ask, so the exit code is 1 and no report is printed.
    if (!c.open(kProbeWidth, kProbeHeight, 24, 8))
        return 1;
    ProbeGl gl{};
// Each listed name is pasted twice: as the ProbeGl member and, behind gl, as the linked function
// it points to.
#define KX_PROBE_FROM_GL(name, result, params) gl.name = gl##name;
    KX_PROBE_FUNCTIONS(KX_PROBE_FROM_GL)
#undef KX_PROBE_FROM_GL
    gl.LoadNamedMatrixIBM = reinterpret_cast<void (*)(GLenum, GLenum)>(OSMesaGetProcAddress("glLoadNamedMatrixIBM"));
    std::vector<ProbeRecord> records = runStateProbe(gl);
    const std::vector<ProbeRecord> commands = runCommandProbe();
    records.insert(records.end(), commands.begin(), commands.end());
    std::fputs(formatProbe(records).c_str(), stdout);
    c.close();
    return 0;
}
