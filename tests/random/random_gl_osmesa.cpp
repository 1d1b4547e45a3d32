// The random program on Debian's OSMesa, the reference GL: the same
// sequences, to hold the program's expectations against a GL it did not
// write.
#include "random_gl.h"

#include <GL/osmesa.h>

#include <cstdio>
#include <vector>

namespace {

// Runs the random program off screen, with each context drawing into a memory buffer of its own.
// openOsmesa fills gContexts and gFrames in step, so one index finds both a context and its
// pixels.
constexpr int kWidth = 64, kHeight = 48;
std::vector<OSMesaContext> gContexts;
std::vector<std::vector<unsigned char>> gFrames;

bool openOsmesa(int contexts)
{
    for (int i = 0; i < contexts; ++i) {
        // Asks for 24 depth, 8 stencil and 16 accumulation bits.
        OSMesaContext c = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 16, i ? gContexts[0] : nullptr);
        if (!c) {
            std::fprintf(stderr, "no OSMesa context\n");
            return false;
        }
        gContexts.push_back(c);
        // Four bytes for each RGBA pixel: 64 * 48 * 4 = 12288.
        gFrames.emplace_back(size_t(kWidth) * kHeight * 4);
    }
    return true;
}

bool bindOsmesa(int context)
{
    // OSMesa keeps drawing to this memory while the context is current, so the frame must not be
    // resized or freed until then.
    return OSMesaMakeCurrent(gContexts[size_t(context)], gFrames[size_t(context)].data(), GL_UNSIGNED_BYTE, kWidth,
                             kHeight);
}

void unbindOsmesa() { OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0); }

void closeOsmesa()
{
    for (OSMesaContext c : gContexts)
        OSMesaDestroyContext(c);
}

void* lookupOsmesa(const char* name) { return reinterpret_cast<void*>(OSMesaGetProcAddress(name)); }

}  // namespace

int main(int argc, char** argv)
{
    // The null is swap, as there is no window to swap.
    rgl::Backend osmesa{openOsmesa, bindOsmesa, unbindOsmesa, closeOsmesa, nullptr, lookupOsmesa,
                        rgl::kQuirkNoStencilBitmaps | rgl::kQuirkNonPowerOfTwo | rgl::kQuirkStripsBorders |
                            rgl::kQuirkNoLists | rgl::kQuirkGetTexImageFormats | rgl::kQuirkIToISize |
                            rgl::kQuirkEmptyRenderBuffers};
    return rgl::run(argc, argv, osmesa);
}
