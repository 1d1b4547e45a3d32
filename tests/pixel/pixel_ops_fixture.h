// The pixel operations through the whole stack: the back-end entries write
// their packets into a live command buffer, the simulated adapter decodes
// them and keeps the frame buffer, and what the tests read back (from the
// adapter's frame buffer or with ReadPixels) shows whether the pixels
// arrived where GL puts them.  The context draws into a 256 x 256 window
// whose lower-left corner is the screen's line 255, column 0.
#pragma once

#include <gtest/gtest.h>

#include "state/state_fixture.h"
#include "pixel/texture_manager_start.h"

#include "control/sim_control.h"
#include "core/configuration.h"
#include "core/error.h"
#include "core/screen.h"
#include "pixel/color_tables.h"
#include "pixel/draw_setup.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_maps.h"
#include "pixel/textured_rect.h"
#include "pixel/texture_object.h"
#include "pixel/texmem/tm_space.h"
#include "pixel/transfer_methods.h"
#include "proc_functions.h"
#include "state/enable_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <sys/mman.h>

namespace pixelops {

using statetest::StateTest;
using Bytes = std::vector<uint8_t>;

constexpr int kWindow = 256;

class PixelOps : public StateTest {
protected:
    void SetUp() override
    {
        StateTest::SetUp();
        makeContext();
        PixelState& p = gc->pixel;
        for (int k = 0; k < 4; ++k)
            p.colorScale[k] = p.postColorMatrixScale[k] = p.colorTableScale[k] = 1.0f;
        p.depthScale = p.zoomX = p.zoomY = 1.0f;
        p.activePixelStore = &p.pixelStore;
        p.pixelStore.packAlignment = p.pixelStore.unpackAlignment = 1;
        p.pixelDirty = 0x3C00;
        gc->transform.matrixModeIndex = 3;
        gc->visual.hasAlphaBits = true;
        gc->raster.colorWriteMask = 0xFFFFFFFF;
        GlobalConfigurationRecord& c = GlobalConfiguration;
        c.writeThreshold = kDefaultTransferThreshold;
        c.writeSmall = ZarnUQWriteImage;
        c.writeLarge = ZarnDMAWriteImage;
        c.readThreshold = kReadThreshold;
        c.readSmall = c.readLarge = ZarnDMAReadImage;
        // The drawable, its geometry up to date, and the window as the
        // adapter's origin and size registers place it.
        buffer.w = buffer.h = kWindow;
        buffer.stamp = stampWord;
        buffer.stampPointer = &stampWord;
        pipe.buffer = &buffer;
        pipe.width = pipe.height = kWindow;
        pipe.geometryStamp = stampWord;
        sentWords();
        window();
    }
    // The window's place in the adapter's origin and size registers; the
    // tests' sentWords forgets the registers, so each step puts it back.
    void window()
    {
        gc->cmd.writePointer = putWords(kxReserveWords(gc, 4), kWindowOriginHeader, uint32_t(kWindow - 1),
                                        kWindowSizeHeader, uint32_t(kWindow) << 16 | kWindow);
    }
    void TearDown() override
    {
        pixelHeapFree(gc->pixelMaps.pixelMapItoRgbaLookup);
        gc->pixelMaps.pixelMapItoRgbaLookup = nullptr;
        pipe.buffer = nullptr;
        std::free(buffer.accum.accumBuffer);
        StateTest::TearDown();
    }

    void rasterAt(float x, float y)
    {
        window();
        float* w = gc->rasterPos.rasterVertex.windowPos;
        w[0] = x;
        w[1] = y;
        w[2] = 0.0f;
        w[3] = 1.0f;
        gc->rasterPos.rasterPosValid = 1;
    }
    // The frame buffer's pixel of window pixel (x, y), as 0xAARRGGBB.
    uint32_t windowPixel(int x, int y)
    {
        submit();
        const kxsim::FrameBufferInfo fb = kxsim::frameBufferInfo(kxsim::simDevice());
        uint32_t v;
        std::memcpy(&v, kxsim::simFrameBuffer() + size_t(kWindow - 1 - y) * fb.stride + size_t(x) * 4, 4);
        return v;
    }
    void submit()
    {
        if (gc->cmd.writePointer != gc->cmd.end - gc->cmd.bufferDwords) {
            _glUQUpdateFlush(gc);
            _glUQPoll(gc);
        }
    }
    Bytes read(int x, int y, int width, int height, GLenum format, GLenum type, size_t bytesPerPixel)
    {
        Bytes out(size_t(width * height) * bytesPerPixel, 0xEE);
        window();
        RenReadPixels(gc, x, y, width, height, format, type, out.data());
        return out;
    }
    // An image of distinct bytes.
    static Bytes pattern(size_t bytes, uint8_t first = 1)
    {
        Bytes b(bytes);
        std::iota(b.begin(), b.end(), first);
        return b;
    }
    std::string errors() { return kxsim::simErrorText(); }

    XMesaBuffer buffer{};
    uint32_t stampWord = 1;
};

// The words of the decoded stream contain `run` in order.
inline bool containsRun(const std::vector<uint32_t>& words, const std::vector<uint32_t>& run)
{
    return std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
}

}  // namespace pixelops
