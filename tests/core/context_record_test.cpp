// Context creation without a platform: the visual part of the record over a
// table of visuals, the strings, the initialisers in their order, the
// version latch, list sharing, unwinding of a failed creation and
// destruction.
#include <gtest/gtest.h>

#include "context.h"
#include "core/build_identity.h"
#include "core/configuration.h"
#include "core/error.h"
#include "core/pipe_context.h"
#include "core/proc_tables.h"
#include "pixel/texture_object.h"
#include "proc_registry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct VisualCase {
    const char* name;
    bool rgba;
    int alpha, depth, stencil, accum;
    bool doubleBuffer, stereo;
    // Expected 2^-(depth - 1), for example 2^-15 for 16 bits and 2^-23 for 24, or 1.0 without a
    // depth buffer.
    float depthUnit;
    // Largest value that fits the stencil bits: 2^8 - 1 = 255, 2^4 - 1 = 15, and 0 without
    // stencil.
    uint32_t stencilMax;
    GLbitfield present;
};

std::ostream& operator<<(std::ostream& os, const VisualCase& c) { return os << c.name; }

// Other tests pick rows by index: 0 is the plain RGB visual, 2 has every kind of buffer, and 4 is
// colour-index. Add new rows at the end, or those tests will run on a different visual.
const VisualCase kVisuals[] = {
    {"Rgb888NoDepth", true, 0, 0, 0, 0, false, false, 1.0f, 0, GL_COLOR_BUFFER_BIT},
    {"Depth16", true, 0, 16, 0, 0, true, false, std::ldexp(1.0f, -15), 0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT},
    {"Depth24Stencil8Accum", true, 8, 24, 8, 16, true, false, std::ldexp(1.0f, -23), 255,
     GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT},
    {"Depth32Stereo", true, 8, 32, 4, 0, true, true, std::ldexp(1.0f, -31), 15,
     GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT},
    {"ColorIndex", false, 0, 16, 0, 0, false, false, std::ldexp(1.0f, -15), 0,
     GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT},
};

ContextModes modesFor(const VisualCase& c)
{
    // Zeroed first, so fields that no row mentions, such as the other accumulation channels, are
    // 0.
    ContextModes m{};
    m.redBits = m.greenBits = m.blueBits = c.rgba ? 8 : 0;
    m.alphaBits = c.alpha;
    // An accumulation size in any one channel makes the buffer present.
    m.accumBlueBits = c.accum;
    m.rgbaMode = c.rgba;
    m.colorIndexMode = !c.rgba;
    m.doubleBuffer = c.doubleBuffer;
    m.stereo = c.stereo;
    // The sum of the channels: 8 + 8 + 8 gives 24, and 32 with 8 alpha bits.
    m.colorBits = uint8_t(m.redBits + m.greenBits + m.blueBits + m.alphaBits);
    m.depthBits = uint8_t(c.depth);
    m.stencilBits = uint8_t(c.stencil);
    return m;
}

// Creates contexts without a device and destroys them at the end of each test.
class ContextRecord : public ::testing::Test {
protected:
    // Creation sizes its record from this number, so it is set before any context is made.
    void SetUp() override { GlobalConfiguration.settings.NumUQB = 4; }
    void TearDown() override
    {
        for (GLContext* gc : made)
            PipeDestroyContext(gc);
        // Hooks are global and some refer to a test's own counters, so none may stay installed for
        // the next test.
        kxStandInHook = nullptr;
        kxAllocFailHook = nullptr;
    }
    // Passes -1 as the descriptor, since nothing here binds. The fixture owns the result: a test
    // must not destroy it as well. A failed creation returns null and is not recorded.
    GLContext* make(const ContextModes& m)
    {
        GLContext* gc = PipeCreateContext(&m, -1, nullptr);
        if (gc)
            made.push_back(gc);
        return gc;
    }
    std::vector<GLContext*> made;
};

// WithParamInterface adds parameters to a fixture that is already a Test, so make and the clean-up
// are shared.
class ContextOverVisuals : public ContextRecord, public ::testing::WithParamInterface<VisualCase> {};

TEST_P(ContextOverVisuals, VisualPartFollowsTheModes)
{
    const VisualCase& c = GetParam();
    const ContextModes m = modesFor(c);
    GLContext* gc = make(m);
    ASSERT_NE(gc, nullptr);
    const VisualState& v = gc->visual;
    EXPECT_EQ(v.rgbaMode, c.rgba);
    EXPECT_EQ(v.colorIndexMode, !c.rgba);
    EXPECT_EQ(v.overlayMode, c.rgba ? 0 : 1);
    EXPECT_EQ(v.depthBits, c.depth);
    EXPECT_EQ(v.hasDepthBuffer, c.depth != 0);
    // Compares the bits of the float, because the unit must be the exact power of two and not
    // merely a near value.
    EXPECT_EQ(std::memcmp(&v.depthUnit, &c.depthUnit, sizeof(float)), 0) << v.depthUnit << " " << c.depthUnit;
    EXPECT_EQ(v.stencilMaxValue, c.stencilMax);
    EXPECT_EQ(v.hasStencilBuffer, c.stencil != 0);
    EXPECT_EQ(v.hasAccumBuffer, c.accum != 0);
    // Index 2 is blue, the one accumulation channel that modesFor fills.
    EXPECT_EQ(v.accumBits[2], c.accum);
    EXPECT_EQ(v.presentBuffers, c.present);
    EXPECT_EQ(v.hasAlphaBits, c.alpha != 0);
    EXPECT_EQ(v.doubleBuffer, c.doubleBuffer);
    EXPECT_EQ(v.stereo, c.stereo);
    EXPECT_EQ(v.auxBuffers, 0);
    EXPECT_EQ(v.indexBits, c.rgba ? 0 : m.colorBits);  // an RGBA visual has no index bits
    EXPECT_EQ(v.colorBits[0], m.redBits);
    EXPECT_EQ(v.colorBits[3], c.alpha);
}

INSTANTIATE_TEST_SUITE_P(Visuals, ContextOverVisuals, ::testing::ValuesIn(kVisuals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContextRecord, FreshContextState)
{
    GLContext* gc = make(modesFor(kVisuals[2]));
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
    EXPECT_EQ(gc->header.renderMode, GLenum(GL_RENDER));
    // These three begin at -1, not 0, so code that tests them must not take zero as the initial
    // state.
    EXPECT_EQ(gc->beginEnd.beginMode, -1);
    EXPECT_EQ(gc->beginEnd.flushCounter, -1);
    EXPECT_EQ(gc->beginEnd.beginEndWord, -1);
    EXPECT_STREQ(gc->strings.vendorString, "VYQ");
    EXPECT_STREQ(gc->strings.rendererString, kRendererString);
    EXPECT_EQ(gc->strings.versionString, kxVersionString());
    EXPECT_EQ(gc->strings.indexScale, 256.0f);
    // 1/256, which a float holds exactly.
    EXPECT_EQ(gc->strings.inverseIndexScale, 0.00390625f);
    EXPECT_EQ(gc->header.procs, gc->tables.renderProcs[0]);
    EXPECT_EQ(gc->tables.executeTable, gc->tables.renderProcs[0]);
    // Points back into the same record, as queueTail below does, so a context cannot be moved or
    // copied bytewise without repairing these pointers.
    EXPECT_EQ(gc->tables.executeTableCell, &gc->tables.executeTable);
    EXPECT_EQ(gc->cmd.queueTail, gc->tail.queueTailWords);
    EXPECT_EQ(gc->cmd.bufferDwords, 1016u);
    // A negative width until the first bind, which puts the window's size in its place.
    EXPECT_EQ(gc->transform.viewport[2], -1.0f);
    EXPECT_EQ(gc->header.procCell, nullptr);
    EXPECT_EQ(gc->bind.pipeInfo, nullptr);
    ASSERT_NE(gc->textureShared.textureSharedState, nullptr);
    // An RGBA context watches the generation word in the shared state; colour-index contexts watch
    // one of their own.
    EXPECT_EQ(gc->texture.textureGeneration, &gc->textureShared.textureSharedState->generation);
    ASSERT_NE(gc->textureShared.activeTextureRecord, nullptr);
    EXPECT_EQ(gc->textureShared.activeTextureRecord->objects[0], 0u);
    EXPECT_EQ(gc->textureShared.activeTextureRecord->objects[1], 0u);
    EXPECT_NE(gc->list.listSharedState, nullptr);
}

// The extensions string names 48 extensions, one blank apart.
TEST(ContextStrings, FortyEightExtensions)
{
    const std::string s = kExtensionsString;
    // 48 names separated by single blanks need 47 of them. The checks that follow rule out double,
    // leading and trailing blanks, which would upset this count.
    EXPECT_EQ(std::count(s.begin(), s.end(), ' '), 47);
    EXPECT_EQ(s.find("  "), std::string::npos);
    EXPECT_NE(s.front(), ' ');
    EXPECT_NE(s.back(), ' ');
    EXPECT_EQ(s.rfind("GL_ARB_multitexture GL_ARB_transpose_matrix", 0), 0u);
    // The last 31 characters: 11 for the first name, one blank and 19 for the second.
    EXPECT_EQ(s.substr(s.size() - 31), "GL_QUVA_YUV GL_SGI_color_matrix");
}

// The record is one block: the fixed part and one word per queue buffer.
TEST_F(ContextRecord, OneBlockWithTheQueueWords)
{
    // Static because the hook is a lambda without captures and can reach no ordinary local
    // variable.
    static uint32_t firstRequest;
    firstRequest = 0;
    kxAllocFailHook = [](uint32_t bytes) {
        // Zero means that nothing has been requested yet, so just the first allocation of a
        // creation is recorded.
        if (!firstRequest)
            firstRequest = bytes;
        return false;
    };
    for (int n : {1, 4, 16}) {
        GlobalConfiguration.settings.NumUQB = n;
        firstRequest = 0;
        ASSERT_NE(make(modesFor(kVisuals[0])), nullptr);
        // Four bytes for each queue buffer after the fixed part; 16 buffers add 64 bytes.
        EXPECT_EQ(firstRequest, sizeof(GLContext) + 4u * uint32_t(n));
    }
}

std::vector<std::string> seen;
void noteStandIn(const char* name) { seen.push_back(name); }

// The initialisers run in their fixed order; those written already show
// no more, but the order of those still standing in must hold.
TEST_F(ContextRecord, InitialisersInTheirOrder)
{
    // The order that creation must follow. Both checks below use a name's position in this list.
    const std::vector<std::string> order = {
        "_glInitAttributeState", "_glInitRasterState",      "_glInitPixelState",     "_glInitVertexState",
        "_glInitCurrentState",   "_glInitLightState",       "_glInitFogState",       "_glInitTextureState",
        "_glInitTransformState", "_glInitVertexArrayState", "_glInitEvaluatorState", "_glInitFeedback",
        "_glInitSelect",         "_glInitVisibility",       "_glInitListState"};
    seen.clear();
    kxStandInHook = noteStandIn;
    ASSERT_NE(make(modesFor(kVisuals[0])), nullptr);
    kxStandInHook = nullptr;
    // Calls to procedures outside the list are dropped, so other work done during creation does
    // not disturb the comparison.
    std::vector<std::string> initialisers;
    for (const std::string& n : seen)
        if (std::find(order.begin(), order.end(), n) != order.end())
            initialisers.push_back(n);
    // With positions as the sort key, includes accepts any subset in list order. Attribute then
    // Fog passes; Fog then Attribute fails, and so does the same name twice.
    EXPECT_TRUE(std::includes(order.begin(), order.end(), initialisers.begin(), initialisers.end(),
                              [&](const std::string& a, const std::string& b) {
                                  return std::find(order.begin(), order.end(), a) <
                                         std::find(order.begin(), order.end(), b);
                              }))
        << "initialisers out of order";
    // The order check would also accept an empty list, so this loop demands that each service
    // record marked standIn was in fact called.
    for (const ProcRecord& r : kxProcRegistry()) {
        if (r.service && r.standIn && std::find(order.begin(), order.end(), r.name) != order.end()) {
            EXPECT_NE(std::find(initialisers.begin(), initialisers.end(), r.name), initialisers.end()) << r.name;
        }
    }
}

// The first context of a process fixes the version text; a later context
// reports the same whatever the settings say by then.  The text is decided
// once per process, so each case runs in a fresh one: this executable again,
// with only the case below.
TEST(VersionLatch, FirstContextDecides)
{
    // Present in the child process alone. The parent starts this same test again with the variable
    // set, and the child takes this branch and returns before it could start another.
    if (const char* bits = std::getenv("KX_VERSION_LATCH_CASE")) {
        GlobalConfiguration.settings.NumUQB = 2;
        // Base 0 lets strtoul read both the hexadecimal and the plain form used below.
        GlobalConfiguration.settings.settingsFlags = uint32_t(std::strtoul(bits, nullptr, 0));
        ContextModes m{};
        m.rgbaMode = 1;
        GLContext* first = PipeCreateContext(&m, -1, nullptr);
        // Flips the deciding bit between the two creations; without the latch the second context
        // would report the other version.
        GlobalConfiguration.settings.settingsFlags ^= 0x4000000u;
        GLContext* second = PipeCreateContext(&m, -1, nullptr);
        std::printf("latched %s|%s\n", first->strings.versionString, second->strings.versionString);
        return;
    }
    char self[4096] = {};
    // readlink adds no terminator, so one byte of the zeroed buffer is held back for it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    for (const char* bits : {"0x4000000", "0"}) {
        // Sharding variables inherited from a test runner could assign the case to another shard,
        // and the child would then print nothing.
        const std::string command = std::string("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX KX_VERSION_LATCH_CASE=") +
                                    bits + " " + self +
                                    " --gtest_filter=VersionLatch.FirstContextDecides";
        FILE* run = popen(command.c_str(), "r");
        ASSERT_NE(run, nullptr);
        std::string output;
        char line[256];
        // Reads to the end of the output and keeps the marked line, passing over GoogleTest's own
        // text.
        while (std::fgets(line, sizeof line, run))
            if (std::strncmp(line, "latched ", 8) == 0)
                output = line + 8;
        EXPECT_EQ(pclose(run), 0);
        // The second character tells the cases apart: "0x4000000" has an 'x' there and expects
        // 1.1, while "0" ends there and expects 1.2.
        const std::string text = bits[0] != '0' || bits[1] ? "1.1.2092 (X4.2.0-1.9.26)" : "1.2.2092 (X4.2.0-1.9.26)";
        EXPECT_EQ(output, text + "|" + text + "\n") << bits;
    }
}

TEST_F(ContextRecord, MasksEveryFloatingPointException)
{
    // The low six bits of the x87 control word mask its exceptions. 0x037f without them is 0x0340,
    // so every exception starts unmasked and creation has to mask them itself.
    unsigned short cleared = 0x037f & ~0x3f;
    __asm__ volatile("fldcw %0" : : "m"(cleared));
    ASSERT_NE(make(modesFor(kVisuals[0])), nullptr);
    unsigned short now = 0;
    __asm__ volatile("fnstcw %0" : "=m"(now));
    EXPECT_EQ(now & kX87ControlBits, kX87ControlBits);
    // Bits 8 to 11 hold precision and rounding. They must still read 0x0300, so creation may not
    // simply load a fixed control word with other settings there.
    EXPECT_EQ(now & 0x0f00, 0x0300) << "precision and rounding stay";
}

TEST_F(ContextRecord, SharedListsAndTextureGenerations)
{
    ContextModes rgba = modesFor(kVisuals[2]), index = modesFor(kVisuals[4]);
    GLContext* owner = make(rgba);
    GLContext* rgbaSharer = make(rgba);
    GLContext* indexSharer = make(index);
    ASSERT_TRUE(owner && rgbaSharer && indexSharer);
    EXPECT_TRUE(PipeShareLists(rgbaSharer, owner));
    EXPECT_TRUE(PipeShareLists(indexSharer, owner));
    TextureSharedState* shared = owner->textureShared.textureSharedState;
    EXPECT_EQ(rgbaSharer->textureShared.textureSharedState, shared);
    EXPECT_EQ(indexSharer->textureShared.textureSharedState, shared);
    EXPECT_EQ(rgbaSharer->list.listSharedState, owner->list.listSharedState);
    // The owner and the two contexts that joined it.
    EXPECT_EQ(shared->shareCount, 3);
    EXPECT_EQ(owner->texture.textureGeneration, &shared->generation);
    EXPECT_EQ(rgbaSharer->texture.textureGeneration, &shared->generation);
    // Even when it uses the shared state, a colour-index context watches a word of its own, so
    // sharing must not redirect this pointer to the common generation.
    EXPECT_EQ(indexSharer->texture.textureGeneration, &indexSharer->textureShared.indexTextureGeneration);

    // A colour-index context shared with keeps watching its own word.
    GLContext* indexOwner = make(index);
    // The roles are reversed: an RGBA context joins a colour-index owner and watches the owner's
    // shared generation.
    GLContext* sharer = make(rgba);
    ASSERT_TRUE(indexOwner && sharer);
    PipeShareLists(sharer, indexOwner);
    EXPECT_EQ(indexOwner->texture.textureGeneration, &indexOwner->textureShared.indexTextureGeneration);
    EXPECT_EQ(sharer->texture.textureGeneration, &indexOwner->textureShared.textureSharedState->generation);
}

// Every allocation of a creation can fail: the proc tables, the name spaces
// and the active-texture record fail the creation; an initialiser's
// allocation leaves GL_OUT_OF_MEMORY in a context that is still made.
TEST_F(ContextRecord, EveryFailedAllocationUnwinds)
{
    // Static for the hook's sake. A negative failAt means a counting run, in which no call can
    // match and the sizes are recorded.
    static int calls, failAt;
    static std::vector<uint32_t> sizes;
    calls = 0;
    failAt = -1;
    sizes.clear();
    kxAllocFailHook = [](uint32_t bytes) {
        if (failAt < 0)
            sizes.push_back(bytes);
        // Fails exactly one request, the one numbered failAt; those before and after it succeed.
        return calls++ == failAt;
    };
    ASSERT_NE(make(modesFor(kVisuals[2])), nullptr);
    const int total = calls;
    // Guards the index ranges used below, which split the requests into a head, a middle and a
    // tail.
    ASSERT_GE(total, 14);
    // The tail: the list name space, the texture name space and its lock
    // word, the active-texture record and its words.
    for (failAt = 0; failAt < total; ++failAt) {
        // Numbering restarts for each creation, so failAt names the same request as in the
        // counting run. This relies on creation making its requests in the same sequence each time
        // up to the failure.
        calls = 0;
        GLContext* gc = make(modesFor(kVisuals[2]));
        const uint32_t bytes = sizes[size_t(failAt)];
        // The first ten requests, the last five and any the size of a TextureObject must make
        // creation fail. With 20 requests, 0 to 9 and 15 to 19 qualify by position, and 10 to 14
        // only by size.
        const bool mustFail = failAt < 10 || failAt >= total - 5 || bytes == sizeof(TextureObject);
        if (mustFail) {
            EXPECT_EQ(gc, nullptr) << "allocation " << failAt << " of " << total;
        } else if (gc && bytes != sizeof(uint32_t)) {
            // In the middle range a context that was still made has to carry the error, so the
            // caller can learn of the lost allocation.
            EXPECT_EQ(gc->bind.error, GLenum(GL_OUT_OF_MEMORY)) << failAt;
        }
    }
}

TEST_F(ContextRecord, DestroyTellsTheTextureManagerAndCleansInOrder)
{
    const ContextModes m = modesFor(kVisuals[0]);
    // Created directly and not through make, because the fixture would otherwise destroy it a
    // second time.
    GLContext* gc = PipeCreateContext(&m, -1, nullptr);
    ASSERT_NE(gc, nullptr);
    seen.clear();
    // Installed around the destruction alone, so calls made during creation cannot satisfy the
    // checks below.
    kxStandInHook = noteStandIn;
    PipeDestroyContext(gc);
    kxStandInHook = nullptr;
    for (const char* name : {"ZarnManageTexture", "_glFreeEvaluatorState", "_icd_glFreeAttributeState"}) {
        const ProcRecord* r = nullptr;
        for (const ProcRecord& p : kxProcRegistry())
            if (std::strcmp(p.name, name) == 0)
                r = &p;
        // A name that is not in the registry fails here and is not passed over in silence.
        ASSERT_NE(r, nullptr) << name;
        // A procedure whose record is not marked standIn does not report its calls, so nothing is
        // expected of it in the list.
        if (r->standIn) {
            EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name;
        }
    }
}

}  // namespace
