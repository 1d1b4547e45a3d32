// The state probe on Debian's OSMesa, the reference GL: prints its report.
#define GL_GLEXT_PROTOTYPES
#include <GL/osmesa.h>

#include "state_probe.h"

#include <cstdio>
#include <vector>

int main()
{
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
    std::vector<unsigned char> frame(kProbeWidth * kProbeHeight * 4);
    if (!context || !OSMesaMakeCurrent(context, frame.data(), GL_UNSIGNED_BYTE, kProbeWidth, kProbeHeight)) {
        std::fprintf(stderr, "no OSMesa context\n");
        return 1;
    }
    ProbeGl gl{};
#define KX_PROBE_FROM_GL(name, result, params) gl.name = gl##name;
    KX_PROBE_FUNCTIONS(KX_PROBE_FROM_GL)
#undef KX_PROBE_FROM_GL
    gl.LoadNamedMatrixIBM = reinterpret_cast<void (*)(GLenum, GLenum)>(OSMesaGetProcAddress("glLoadNamedMatrixIBM"));
    std::fputs(formatProbe(runStateProbe(gl)).c_str(), stdout);
    OSMesaDestroyContext(context);
    return 0;
}
