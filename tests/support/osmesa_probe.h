// The reference GL of the probes: an OSMesa RGBA context current on a
// frame of the probe's size.
#pragma once

#include <GL/osmesa.h>

#include <cstdio>
#include <vector>

struct OsmesaProbeContext {
    OSMesaContext context = nullptr;
    std::vector<unsigned char> frame;

    // False, with the reason on standard error, when no context could be
    // made current.
    bool open(int width, int height, GLint depthBits, GLint stencilBits, GLint accumBits = 0)
    {
        context = OSMesaCreateContextExt(OSMESA_RGBA, depthBits, stencilBits, accumBits, nullptr);
        frame.assign(size_t(width) * size_t(height) * 4, 0);
        if (!context || !OSMesaMakeCurrent(context, frame.data(), GL_UNSIGNED_BYTE, width, height)) {
            std::fprintf(stderr, "no OSMesa context\n");
            return false;
        }
        return true;
    }

    void close() { OSMesaDestroyContext(context); }
};
