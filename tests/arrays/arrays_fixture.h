// A context for the vertex-array code: the immediate-mode context on the
// simulated device with its client arrays initialised, helpers that set
// arrays by format key, and the adapter's vertex log for comparisons.
// Include gtest before this header.
#pragma once

#include "immediate/immediate_fixture.h"

#include "arrays/arrays.h"
#include "core/configuration.h"
#include "proc_functions.h"
#include "swgeom/bare_geometry.h"
#include "vertex_log.h"

#include <cstdlib>
#include <fstream>
#include <cmath>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace arraytest {

using immtest::f;

class ArraysTest : public immtest::ImmediateTest {
protected:
    void SetUp() override
    {
        ImmediateTest::SetUp();
        _glInitVertexArrayState(gc);
        savedSettings = GlobalConfiguration.settings;
        GlobalConfiguration.settings = DriverSettings{};
        // No colour waits to go out: draws start with their own packet.
        gc->current.colorTag = kColorKindRgba;
    }
    void TearDown() override
    {
        GlobalConfiguration.settings = savedSettings;
        ImmediateTest::TearDown();
    }

    VertexArrayState* arrays() { return &gc->vertexArray; }

    // The stream step of a draw entry on the arrays as they are.
    void computeStream() { updateStream(gc, arrays(), drawStreams(arrays())); }

    // The adapter's vertex log from here on; lines() reads and empties it.
    void startVertexLog() { vertexLog.start(); }
    std::vector<std::string> lines()
    {
        _glUQSyncPoll(gc, nullptr);
        return vertexLog.take();
    }

    VertexLogFile vertexLog;
    DriverSettings savedSettings{};
};

// A record-path table: a copy of the active specialist table whose Begin
// and End append to recordedEvents.  While feedback is recorded they also
// run the software path's own Begin and End, which finish the primitive.
inline std::vector<std::string>* recordedEvents = nullptr;
inline bool recordThroughSoftwarePath = false;
inline void recordBegin(GLenum mode)
{
    if (recordThroughSoftwarePath)
        _out_Begin(mode);
    else
        glCurrentGC->beginEnd.beginEndWord = int32_t(mode);
    recordedEvents->push_back("Begin " + std::to_string(mode));
}
inline void recordEnd()
{
    if (recordThroughSoftwarePath)
        _in_End();
    else
        glCurrentGC->beginEnd.beginEndWord = -1;
    recordedEvents->push_back("End");
}
inline void recordBeginEnd(GLContext* gc, ProcTable& copy, std::vector<std::string>& events)
{
    copy = *gc->tables.specialistProcs;
    copy.Begin = recordBegin;
    copy.End = recordEnd;
    gc->tables.specialistProcs = &copy;
    recordedEvents = &events;
}

// The software path's output while a record-path draw runs: feedback of
// type GL_3D_COLOR_TEXTURE, read back as one event per point, line or
// polygon, each vertex shown by its first texture coordinate.
class FeedbackEvents {
public:
    // `scale` shrinks the positions into the view volume (the composite
    // matrix is set as validation would leave it).
    void start(GLContext* gc, float scale = 1.0f)
    {
        swgeomtest::prepareBareGeometry(gc);
        if (scale != 1.0f) {
            Matrix& m = gc->transform.mvp;
            std::copy(std::begin(identityMatrixValues), std::end(identityMatrixValues), m.elements);
            m.elements[0] = m.elements[5] = m.elements[10] = scale;
            m.nonIdentity = 1;
        }
        out_FeedbackBuffer(gc, GLsizei(std::size(buffer)), GL_3D_COLOR_TEXTURE, buffer);
        gc->header.renderMode = GL_FEEDBACK;
        recordThroughSoftwarePath = true;
    }
    std::vector<std::string> stop(GLContext* gc)
    {
        gc->header.renderMode = GL_RENDER;
        recordThroughSoftwarePath = false;
        std::vector<std::string> events;
        const GLfloat* p = buffer;
        const GLfloat* end = gc->feedback.feedbackWritePointer;
        auto vertices = [&](std::string event, int n) {
            for (int k = 0; k < n && p + kVertexFloats <= end; ++k, p += kVertexFloats)
                event += " s " + std::to_string(p[7]);
            events.push_back(event);
        };
        while (p < end) {
            const GLenum token = GLenum(*p++);
            if (token == GL_POINT_TOKEN)
                vertices("point", 1);
            else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
                vertices("line", 2);
            else if (token == GL_POLYGON_TOKEN && p < end) {
                const int n = int(*p++);
                vertices("polygon " + std::to_string(n), n);
            } else {
                events.push_back("token " + std::to_string(token));
                break;
            }
        }
        return events;
    }

private:
    static constexpr int kVertexFloats = 3 + 4 + 4;  // window position, colour, texture coordinate
    GLfloat buffer[1024];
};

// Random bytes: the emitters move words as integers, so every bit pattern
// must arrive unchanged.
inline std::vector<uint8_t> randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = uint8_t(rng());
    return v;
}

}  // namespace arraytest
