// The state probe as an ordinary GLX program: a window of the probe's size,
// a direct-rendering context with depth and stencil, then the probe's
// report on standard output.  Run it on the simulated platform through
// korvex-run.  With the argument "ortho" it reports only the glOrtho of
// its window; with "occlusion" it runs the occlusion test and the
// visibility render mode and reports what the adapter answered.
#define GL_GLEXT_PROTOTYPES
#include "support/glx_probe_window.h"

#include "state_probe.h"

#include <cstdio>
#include <string>

namespace {

constexpr GLenum kVisibilityMode = 0x192C6;

void drawTriangle()
{
    glBegin(GL_TRIANGLES);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.0f, 0.5f);
    glEnd();
}

// "occlusion.test.drawn" and ".again": the occlusion test's answer after a
// triangle and then after nothing; ".renderModeAgain" after a triangle and
// a glRenderMode(GL_RENDER) in GL_RENDER.  "occlusion.streams.*": the visibility
// mode's return value and buffer, once for three named streams (the
// first and the last drawn) and once for twenty streams, the odd-numbered
// ones drawn, so that the slot ring is reused.
std::vector<ProbeRecord> runOcclusionProbe()
{
    std::vector<ProbeRecord> out;
    auto result = [&](const char* key) {
        GLboolean passed = GL_FALSE;
        glGetBooleanv(GL_OCCLUSION_TEST_RESULT_HP, &passed);
        out.push_back({key, 'b', {double(passed)}});
    };
    glEnable(GL_OCCLUSION_TEST_HP);
    drawTriangle();
    result("occlusion.test.drawn");
    result("occlusion.test.again");
    // Entering the render mode it is in keeps what was counted so far.
    drawTriangle();
    glRenderMode(GL_RENDER);
    result("occlusion.test.renderModeAgain");
    glDisable(GL_OCCLUSION_TEST_HP);

    auto visibilityBuffer = reinterpret_cast<void (*)(GLsizei, GLuint*)>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glVisibilityBufferIBM")));
    if (!visibilityBuffer)
        return out;
    GLuint buffer[64];
    auto streams = [&](const char* key, auto&& body) {
        visibilityBuffer(64, buffer);
        glRenderMode(kVisibilityMode);
        body();
        const GLint count = glRenderMode(GL_RENDER);
        out.push_back({std::string(key) + ".count", 'i', {double(count)}});
        ProbeRecord words{std::string(key) + ".buffer", 'i', {}};
        for (GLint r = 0, at = 0; r < count && at < 64; ++r) {
            const GLuint names = buffer[at];
            for (GLuint k = 0; k <= names && at < 64; ++k)
                words.values.push_back(buffer[at++]);
        }
        out.push_back(words);
    };
    streams("occlusion.streams.named", [] {
        glPushName(1);
        drawTriangle();
        glLoadName(2);
        glPushName(3);
        drawTriangle();
    });
    streams("occlusion.streams.lap", [] {
        glPushName(0);
        for (GLuint name = 1; name <= 20; ++name) {
            glLoadName(name);
            if (name % 2)
                drawTriangle();
        }
    });
    out.push_back({"occlusion.error", 'e', {double(glGetError())}});
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, GLX_DEPTH_SIZE, 1, GLX_STENCIL_SIZE, 1, None};
    GlxProbeWindow w;
    if (!w.open(kProbeWidth, kProbeHeight, attributes))
        return 1;
    ProbeGl gl{};
#define KX_PROBE_FROM_GL(name, result, params) gl.name = gl##name;
    KX_PROBE_FUNCTIONS(KX_PROBE_FROM_GL)
#undef KX_PROBE_FROM_GL
    gl.LoadNamedMatrixIBM = reinterpret_cast<void (*)(GLenum, GLenum)>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glLoadNamedMatrixIBM")));
    std::vector<ProbeRecord> records = mode == "ortho"       ? runOrthoProbe(gl)
                                       : mode == "occlusion" ? runOcclusionProbe()
                                                             : runStateProbe(gl);
    if (mode.empty()) {
        const std::vector<ProbeRecord> commands = runCommandProbe();
        records.insert(records.end(), commands.begin(), commands.end());
    }
    std::fputs(formatProbe(records).c_str(), stdout);
    w.close();
    return 0;
}
