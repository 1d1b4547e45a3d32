// The every-setter sequence on Debian's OSMesa, the reference GL: prints,
// for every vertex the driver sends, the values GL gives it - the position
// its call completes, then the current colour, secondary colour, normal and
// both units' texture coordinates - as the adapter's vertex log lists them
// (without primitive number and mode, and without the fog factor); each
// variant's lines end with the marker "# VARIANT".
#define GL_GLEXT_PROTOTYPES
#include "setter_sequence.h"

#include "support/osmesa_probe.h"

#include <GL/glext.h>

#include <cstdio>

namespace {

PFNGLACTIVETEXTUREARBPROC activeTexture;

class Printer : public setters::Observer {
public:
    void vertex(const float (&position)[4]) override
    {
        float color[4], texCoord[4];
        glGetFloatv(GL_CURRENT_COLOR, color);
        print(position, color, current(0, texCoord));
    }
    void arrayVertex(const float (&position)[4], const float (&texCoord)[4], const float (&color)[4]) override
    {
        print(position, color, texCoord);
    }

private:
    static const float* current(int unit, float (&texCoord)[4])
    {
        activeTexture(GL_TEXTURE0_ARB + unit);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
        activeTexture(GL_TEXTURE0_ARB);
        return texCoord;
    }
    static void print(const float* position, const float* color, const float* texCoord0)
    {
        float secondary[4], normal[3], texCoord1[4];
        glGetFloatv(GL_CURRENT_SECONDARY_COLOR_EXT, secondary);
        glGetFloatv(GL_CURRENT_NORMAL, normal);
        current(1, texCoord1);
        const float* groups[] = {position, color, secondary, normal, texCoord0, texCoord1};
        const int sizes[] = {4, 4, 3, 3, 4, 4};
        for (int g = 0; g < 6; ++g) {
            for (int c = 0; c < sizes[g]; ++c)
                std::printf("%s%.9g", c ? " " : g ? "  " : "", groups[g][c]);
        }
        std::printf("\n");
    }
};

}  // namespace

int main()
{
    OsmesaProbeContext c;
    if (!c.open(64, 64, 24, 0))
        return 1;
    auto resolve = [](const char* name) { return reinterpret_cast<void (*)()>(OSMesaGetProcAddress(name)); };
    activeTexture = reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(resolve("glActiveTextureARB"));
    Printer printer;
    for (int v = 0; v < setters::kVariants; ++v) {
        if (!activeTexture || !setters::runPass(v, resolve, &printer)) {
            std::fprintf(stderr, "an extension entry point is missing\n");
            return 1;
        }
        std::printf("# %s\n", setters::variantName(v));
        if (GLenum e = glGetError()) {
            std::fprintf(stderr, "GL error 0x%04X in variant %s\n", e, setters::variantName(v));
            return 1;
        }
    }
    c.close();
    return 0;
}
