// A context with the state parts initialised and a live command buffer on
// the simulated device, for tests of the state setters and validation: what
// they write is read back as the packets the simulated adapter decoded.
// Include gtest before this header.
#pragma once

#include "core/queue_fixture.h"
#include "core/named_packets.h"

#include "core/configuration.h"
#include "state/attribute_groups.h"
#include "proc_functions.h"
#include "state/initial_state.h"
#include "state/matrix.h"
#include "state_packets.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace statetest {

inline uint32_t f(float v) { return std::bit_cast<uint32_t>(v); }

using namedpackets::NamedPacket;
using namedpackets::namedWords;

inline std::vector<uint32_t> syncPair() { return {0xEF6100FF, 0, 0xEF6000FF, 0x87}; }

inline std::vector<uint32_t> operator+(std::vector<uint32_t> a, const std::vector<uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A setter called on the render path (true) or the record path (false).
using SetterCall = std::function<void(GLContext*, bool)>;
#define BOTH(call)                   \
    [](GLContext* gc, bool render) { \
        if (render)                  \
            rout_##call;             \
        else                         \
            out_##call;              \
    }

struct VisualSetup {
    bool rgba = true;
    bool doubleBuffer = true;
    bool depth = true;
    bool stencil = true;
    int overlay = 0;
};

class StateTest : public queuetest::QueueTest {
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        savedConfiguration = GlobalConfiguration;
        for (int h = 0; h < 3; ++h) {
            GlobalConfiguration.aaLineControl[h] = kAaLineControlDefault[h];
            GlobalConfiguration.aaLineWidth[h] = kAaLineWidthDefault[h];
        }
        GlobalConfiguration.polyClipMode = 0;
        GlobalConfiguration.settings.driverVariant = 1;  // no filler lights
    }

    void TearDown() override
    {
        if (gc)
            _glFreePixelState(gc);
        GlobalConfiguration = savedConfiguration;
        QueueTest::TearDown();
    }

    // A context as creation leaves it, bound to a command buffer.
    void makeContext(const VisualSetup& v = {})
    {
        bindQueue(3);
        if (::testing::Test::HasFatalFailure())
            return;
        VisualState& vis = gc->visual;
        vis.rgbaMode = v.rgba;
        vis.colorIndexMode = !v.rgba;
        vis.doubleBuffer = v.doubleBuffer;
        vis.hasDepthBuffer = v.depth;
        vis.hasStencilBuffer = v.stencil;
        vis.depthBits = v.depth ? 24 : 0;
        vis.stencilBits = v.stencil ? 8 : 0;
        vis.stencilMaxValue = v.stencil ? 0xFF : 0;
        vis.depthUnit = v.depth ? std::ldexp(1.0f, 1 - vis.depthBits) : 1.0f;
        vis.overlayMode = v.overlay;
        gc->strings.indexScale = 256.0f;
        gc->strings.inverseIndexScale = 1.0f / 256.0f;
        gc->header.renderMode = GL_RENDER;
        _glInitLightState(gc);
        _glInitFogState(gc);
        _glInitRasterState(gc);
        _glInitTransformState(gc);
        _glInitTextureState(gc);
        _glInitAttributeState(gc);
        _glInitPixelState(gc);
        CurrentState& c = gc->current;
        c.colorTag = 0x0A;
        for (float& x : c.color)
            x = 1.0f;
        c.normal[2] = 1.0f;
        c.texCoord[0][3] = c.texCoord[1][3] = 1.0f;
        c.secondaryColor = 0x00FFFFFF;
        c.index = 1.0f;
        c.edgeFlag = 1;
        gc->texture.textureGeneration = &generationWord;
        gc->textureShared.ownTextureGeneration = generationWord;
        ProcTableSet& t = gc->tables;
        for (int i = 0; i < 6; ++i)
            t.renderProcs[i] = &tables[i];
        t.feedbackProcs = &tables[6];
        t.selectProcs = &tables[7];
        t.compileProcs = &tables[8];
        t.specialistProcs = t.executeTable = t.renderProcs[0];
        gc->header.procs = t.renderProcs[0];
        gc->header.procCell = &publishedProcs;
        publishedProcs = t.renderProcs[0];
        gc->transform.viewport[2] = -1.0f;
        kxsim::simClear();
    }

    // Everything written since the last call, as the adapter decoded it.
    std::vector<uint32_t> sentWords()
    {
        if (gc->cmd.writePointer != gc->cmd.end - gc->cmd.bufferDwords) {
            _glUQUpdateFlush(gc);
            _glUQPoll(gc);
        }
        std::vector<uint32_t> words;
        for (const kxsim::SimPacket& p : kxsim::simPackets()) {
            if (p.fromFifo)
                continue;
            words.push_back(p.header);
            words.insert(words.end(), p.data.begin(), p.data.end());
        }
        kxsim::simClear();
        return words;
    }
    std::vector<NamedPacket> sent() { return namedWords(sentWords()); }

    uint32_t generationWord = 7;
    ProcTable tables[9]{};
    ProcTable* publishedProcs = nullptr;
    GlobalConfigurationRecord savedConfiguration{};
};

// Expected words of common groups on a context as created (RGBA, double
// buffered, depth and 8 stencil bits).
inline std::vector<uint32_t> lightWords(int n, bool zeroPosition = false, float diffuse = -1.0f)
{
    const uint32_t h = uint32_t(n) << 16;
    const float on = diffuse >= 0 ? diffuse : (n == 0 ? 1.0f : 0.0f);
    const float d = zeroPosition ? 0.0f : on;
    return {h | 0x33000007, f(0), f(0), f(0), h | 0x33100007, f(d), f(d), f(d), h | 0x33200007, f(d), f(d), f(d),
            h | 0x3330000F, f(0), f(0), f(1), f(0), h | 0x23300001, f(-1), h | 0x33400007, f(0), f(0), f(-1),
            h | 0x23400001, f(0), h | 0x23500001, f(1), h | 0x23600001, f(0), h | 0x23700001, f(0)};
}

inline std::vector<uint32_t> materialWords(uint32_t registers)
{
    const uint32_t r = registers << 16;
    return {0x33600007 | r, f(0.2f), f(0.2f), f(0.2f), 0x3370000F | r, f(0.8f), f(0.8f), f(0.8f), f(1), 0x33800007 | r,
            f(0), f(0), f(0), 0x23B00001 | r, f(0), 0x33900007 | r, f(0), f(0), f(0)};
}

// One setter call on both paths: the words its render form sends, the
// group its record form marks, the error, and a check of what both leave.
struct SetterCase {
    const char* name;
    VisualSetup visual;
    std::function<void(GLContext*)> before;
    SetterCall call;
    std::vector<uint32_t> words;  // render path
    uint32_t group;               // record path
    GLenum error;
    std::function<void(GLContext*)> after = [](GLContext*) {};
};

// The runner of SetterCase tables (raster_ops_test.cpp); each table
// instantiates it.
class Setters : public StateTest, public ::testing::WithParamInterface<SetterCase> {
protected:
    void prepare(const SetterCase& c)
    {
        makeContext(c.visual);
        gc->visual.depthUnit = 1.0f / 16777215.0f;
        c.before(gc);
        sentWords();
        gc->attrib.attributeDirty = 0;
    }
};

}  // namespace statetest
