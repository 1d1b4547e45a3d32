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

// The same with the texture manager started: the zoom texture can be
// placed.
class PixelZoom : public PixelOps {
protected:
    void SetUp() override
    {
        PixelOps::SetUp();
        manager.start(gc, tm, pipe, client);
        sentWords();
        window();
    }
    void TearDown() override
    {
        pixeltest::TextureManagerStart::stop(tm, pipe);
        PixelOps::TearDown();
    }
    pixeltest::TextureManagerStart manager;
    Bytes image(int w, int h) { return pattern(size_t(w * h * 4), 9); }
    // The frame pixel the RGBA pixel (i, j) of a pattern image becomes.
    static uint32_t framed(const Bytes& img, int w, int i, int j)
    {
        const uint8_t* p = &img[size_t(j * w + i) * 4];
        return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    uint32_t zoomOrigin() const { return gc->texture.extraDefaultTexture->tmDescriptor.origins[0]; }
    // Texture memory with room for `room` bytes a bank, for the draws of
    // draw(); put back after them.
    std::vector<uint32_t> drawWithRoom(uint32_t room, const std::function<void()>& draw)
    {
        const TexMemInfo saved = tm.texMemInfo;
        const int savedLimit = gc->texture.maxTextureSize;
        gc->texture.maxTextureSize = 1;
        tm.texMemInfo.freeBank0 = tm.texMemInfo.freeBank1 = tm.texMemInfo.freeBothBanks = room;
        sentWords();
        draw();
        const std::vector<uint32_t> words = sentWords();
        tm.texMemInfo = saved;
        gc->texture.maxTextureSize = savedLimit;
        return words;
    }
};

}  // namespace pixelops
