// A bare context set up as far as the software geometry reads it: identity
// matrices, a 100 x 100 viewport with depth range [0, 1], RGBA, smooth
// shading, front faces counter-clockwise filled.  It is the process's
// current context, so the APIENTRY entries of the feedback and select
// tables find it.  Include gtest before this header.
#pragma once

#include "support/context_fixture.h"

#include "core/thread_state.h"
#include "swgeom/swgeom.h"
#include "swgeom/bare_geometry.h"

#include <cmath>
#include <vector>

namespace swgeomtest {

class SwGeomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = makeBareContext();
        gc = ctx.get();
        gc->visual.rgbaMode = true;
        gc->strings.indexScale = 256.0f;
        gc->strings.inverseIndexScale = 1.0f / 256.0f;
        gc->current.colorTag = kColor4Tag;
        for (float& c : gc->current.color)
            c = 1.0f;
        prepareBareGeometry(gc);
        savedCurrent = glCurrentGC;
        glCurrentGC = gc;
    }

    void TearDown() override { glCurrentGC = savedCurrent; }

    // Enters GL_FEEDBACK with a fresh buffer of `size` floats.
    void feedback(GLenum type, int size = 256)
    {
        buffer.assign(size_t(size), -12345.0f);
        gc->header.renderMode = GL_RENDER;
        out_FeedbackBuffer(gc, size, type, buffer.data());
        gc->header.renderMode = GL_FEEDBACK;
    }

    // What feedback wrote so far.
    std::vector<float> written() const
    {
        const float* end = gc->feedback.feedbackWritePointer;
        return std::vector<float>(buffer.data(), end);
    }

    // Enters GL_SELECT with a fresh buffer of `size` words.
    void select(int size = 64)
    {
        hits.assign(size_t(size), 0xDEADBEEF);
        gc->header.renderMode = GL_RENDER;
        out_SelectBuffer(gc, size, hits.empty() ? nullptr : hits.data());
        gc->header.renderMode = GL_SELECT;
        gc->select.nameStackTop = gc->select.nameStack;
        gc->select.selectHitOpen = 0;
        gc->select.selectHitCount = 0;
    }

    std::vector<uint32_t> selected() const
    {
        const uint32_t* end = gc->select.selectWritePointer;
        return std::vector<uint32_t>(hits.data(), end);
    }

    void setMatrix(Matrix& m, std::initializer_list<float> columnMajor)
    {
        std::copy(columnMajor.begin(), columnMajor.end(), m.elements);
        m.nonIdentity = 1;
    }

    ContextPtr ctx;
    GLContext* gc = nullptr;
    GLContext* savedCurrent = nullptr;
    std::vector<float> buffer;
    std::vector<uint32_t> hits;
};

// A vertex record at clip position (x, y, z, w) with its frustum codes, as
// the vertex path stores it.
inline SFVertex clipVertex(float x, float y, float z, float w = 1.0f)
{
    SFVertex v{};
    v.clipPos[0] = x, v.clipPos[1] = y, v.clipPos[2] = z, v.clipPos[3] = w;
    v.invW = 1.0f / w;
    v.edge = 1;
    uint32_t c = 0;
    c |= x < -w ? 1u : 0u;
    c |= x > w ? 2u : 0u;
    c |= y < -w ? 4u : 0u;
    c |= y > w ? 8u : 0u;
    c |= z < -w ? 16u : 0u;
    c |= z > w ? 32u : 0u;
    v.clipCodes = c;
    return v;
}

inline constexpr float kPointToken = 1793.0f, kLineToken = 1794.0f, kPolygonToken = 1795.0f,
                       kLineResetToken = 1799.0f, kPassThroughToken = 1792.0f;

}  // namespace swgeomtest
