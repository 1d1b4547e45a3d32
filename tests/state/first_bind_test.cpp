// A context made by context creation and bound for the first time on the
// simulated device: the scissor and viewport of the window, then every
// handled group once, in the fixed order; a later bind sends nothing; what
// the record path marked goes out alone at the next validation.
#include <gtest/gtest.h>

#include "expected_groups.h"
#include "state_fixture.h"

#include "core/pipe_context.h"
#include "state/enable.h"
#include "state/viewport.h"

namespace {

using namespace statetest;

// The settings as screen bring-up leaves them (StateTest).
class FirstBind : public StateTest {
protected:
    void TearDown() override
    {
        if (context) {
            PipeReleaseContext(context);
            PipeDestroyContext(context);
        }
        StateTest::TearDown();
    }

    // Creation as the window-system binding does it, then the first bind
    // to a 640 x 480 window.
    void createAndBind(bool rgba)
    {
        bindQueue(3);
        if (HasFatalFailure())
            return;
        GlobalConfiguration.settings.NumUQB = 3;
        ContextModes modes{};
        modes.rgbaMode = rgba;
        modes.colorIndexMode = !rgba;
        modes.doubleBuffer = 1;
        modes.redBits = modes.greenBits = modes.blueBits = 8;
        modes.colorBits = 24;
        modes.depthBits = 24;
        modes.stencilBits = 8;
        context = PipeCreateContext(&modes, client.fd, nullptr);
        ASSERT_NE(context, nullptr);
        // The current attributes as immediate mode's initialiser leaves
        // them.
        CurrentState& c = context->current;
        c.colorTag = 0x0A;
        std::fill(std::begin(c.color), std::end(c.color), 1.0f);
        c.normal[0] = c.normal[1] = 0.0f;
        c.normal[2] = 1.0f;
        c.texCoord[0][3] = c.texCoord[1][3] = 1.0f;
        c.index = 1.0f;
        c.edgeFlag = 1;
        pipe.width = 640;
        pipe.height = 480;
        bindingCell[0] = &pipe;
        kxsim::simClear();
        PipeSetContext(context, PipeBinding{bindingCell, queue}, &procCell, nullptr, false);
    }

    // The adapter's register set of a new context, before its groups (a
    // colour-index context here draws in the overlay planes).
    std::vector<uint32_t> initialRegisters(bool rgba)
    {
        std::vector<uint32_t> w = {
            0xE01F0001, 0x00000001, 0x10900040, 0x01000000, 0xE0070004, 0x00000300, 0xE00500A0, 0x00B00000,
            0xE018004F, 0x00001010, 0xE0040080, 0x00000000, 0xE0060080, 0x00000000, 0x800C0003, 0x00000000,
            0x00000000, 0xE00800FF, 0x80000000, 0x12800098, 0x00000000, 0xE0260078, 0x00000000, 0xE0270060,
            0x00000000, 0xE03700FF, 0xFF010010, 0xE0250003, 0x00088800, 0xE02C0020, 0x00400000, 0xE0220080,
            0x00000000, 0xE03400FF, 0x00000000, 0xE03500FF, 0x00000000, 0xE04000FF, 0x00000020, 0xE04200FF,
            0x074787C7, 0xE04100FF, 0x074787C7, 0xE0580020, 0x00000000, 0xE059000C, 0x00000000, 0xE05A00BC,
            0x00000F00, 0xE0A000FF, 0x00011000, 0x162000A0, 0x00100000, 0x172000A0, 0x00100000, 0xE0A100C0,
            0x00000000, 0xE0680007, 0x00000001, 0xE0780007, 0x00000001,
            0x254000FF, 0xC0FFAE14, 0x255000FF, 0x40FFAE14, 0x20200001, 0x00000001, 0x20400001, 0x00000001,
            0x20F00001, 0x00000001, 0x20E00001, 0x00000000, 0x21100001, 0x00000001, 0x21300001, 0x00000001,
            0x21400001, 0x00000001, 0x21500001, 0x00000001};
        const std::vector<uint32_t> visual = rgba ? std::vector<uint32_t>{0x10900001, 2, 0xE02500FC, 0x88800}
                                                  : std::vector<uint32_t>{0x10900001, 1, 0xE02500BC, 0xC00800};
        return w + visual + std::vector<uint32_t>{0xE00F00FF, pipe.hwContext};
    }

    std::vector<NamedPacket> sent()
    {
        _glUQUpdateFlush(context);
        _glUQPoll(context);
        std::vector<NamedPacket> out = namedpackets::namedLog(kxsim::simPackets(), false);
        kxsim::simClear();
        return out;
    }

    GLContext* context = nullptr;
    void* bindingCell[4] = {};
    ProcTable* procCell = nullptr;
};

const std::vector<uint32_t> kWindowScissor = {0x0000FE21, 0x027F0000};

// What the first bind's glViewport writes: the viewport group without
// the depth range.
std::vector<uint32_t> windowViewport()
{
    std::vector<uint32_t> w = viewportWords(0, 0, 640, 480);
    w.resize(7);
    return w;
}

TEST_F(FirstBind, RgbaContextSendsTheWindowAndEveryGroupOnce)
{
    // Bound, then nothing more: what the bind wrote is still in the buffer.
    createAndBind(true);
    std::vector<uint32_t> expected = initialRegisters(true) + std::vector<uint32_t>{0x80BE0003} +
                                     kWindowScissor + windowViewport() + wholeValidationRgba(kWindowScissor, viewportWords(0, 0, 640, 480));
    EXPECT_EQ(sent(), namedWords(expected));
    EXPECT_EQ(context->attrib.attributeDirty, 0u);
    EXPECT_EQ(procCell, context->tables.renderProcs[0]);

    // A second bind finds nothing to send.
    PipeReleaseContext(context);
    PipeSetContext(context, PipeBinding{bindingCell, queue}, &procCell, nullptr, false);
    EXPECT_EQ(sent(), std::vector<NamedPacket>{});
}

TEST_F(FirstBind, ColourIndexContextSendsItsGroups)
{
    createAndBind(false);
    std::vector<NamedPacket> got = sent();
    std::vector<uint32_t> colorBuffer = std::vector<uint32_t>{0xE0260000, 0x00001000, 0xE0270060, 0x00100000} +
                                        syncPair() +
                                        std::vector<uint32_t>{0xE02D00C0, 0xFF000000, 0xE03700C0, 0xCC000000};
    std::vector<uint32_t> current = {0x30200001, 0x0100, 0x22100001, 1, 0x30100007, f(0), f(0), f(1),
                                     0x3030000F, f(0), f(0), f(0), f(1), 0x3040000F, f(0), f(0), f(0), f(1)};
    std::vector<uint32_t> rasterBlock = std::vector<uint32_t>{0xE0250040, 0x1000000} + syncPair() +
                                        std::vector<uint32_t>{0x120000ED, 0, 0x12800018, 0, 0xE0040080, 0,
                                                              0xE00600B5, 0, 0xE005005F, 1, 0xE0BC0001, 0,
                                                              0x10900008, 0};
    std::vector<uint32_t> expected =
        initialRegisters(false) + std::vector<uint32_t>{0x80BE0003} + kWindowScissor + windowViewport() +
        colorBuffer + current + groupsFromFogToHint() + lineToPolygon() + stipple() +
        std::vector<uint32_t>{0x80BE0003} + kWindowScissor + stencilGroup() + texture() + transformPlanes() +
        viewportWords(0, 0, 640, 480) + clipBlock() + rasterBlock;
    EXPECT_EQ(got, namedWords(expected));
}

// What the record path marks goes out at the next validation, and nothing
// else: the return from feedback or select mode.
TEST_F(FirstBind, RecordPathChangesGoOutAloneAtTheNextValidation)
{
    createAndBind(true);
    sent();
    out_DepthRange(context, 0.25, 0.5);
    out_Enable(context, GL_SCISSOR_TEST);
    out_Viewport(context, 0, 0, 100, 100);
    EXPECT_EQ(context->attrib.attributeDirty, kGroupViewport | kGroupEnable | kGroupScissor);
    _glValidateAttributeState(context, context->attrib.attributeDirty);
    std::vector<uint32_t> viewport = viewportWords(0, 0, 100, 100);
    viewport[8] = f(0.25f);
    viewport[9] = f(0.5f);
    std::vector<uint32_t> raster = rasterBlockRgba();
    raster[raster.size() - 3] = 1;  // the scissor enable
    EXPECT_EQ(sent(), namedWords(std::vector<uint32_t>{0x80BE0003} + kWindowScissor + viewport + clipBlock() +
                                 raster + lightsBlockRgba()));
    EXPECT_EQ(context->attrib.attributeDirty, 0u);
}

}  // namespace
