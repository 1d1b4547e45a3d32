// A context with the pixel state of a fresh GL context (identity scale and
// bias, one-entry 0.0 maps, no derived lookup built yet) for direct calls of
// the unpack routines, and small helpers to load maps and build sources.
#pragma once

#include "context.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_maps.h"
#include "support/context_fixture.h"

#include <cstdint>
#include <cstring>
#include <vector>

struct UnpackContext {
    ContextPtr ctx = makeBareContext();
    // Storage of the GL maps the context points at.
    std::vector<float> colorMaps[4]{{0.0f}, {0.0f}, {0.0f}, {0.0f}};
    std::vector<float> indexMaps[4]{{0.0f}, {0.0f}, {0.0f}, {0.0f}};
    std::vector<float> indexToIndex{0.0f};
    std::vector<int32_t> stencilMap{0};

    UnpackContext()
    {
        PixelState& ps = ctx->pixel;
        ps.activePixelStore = &ps.pixelStore;
        ps.depthScale = 1.0f;
        for (int c = 0; c < 4; ++c) {
            ps.colorScale[c] = 1.0f;
            ps.postColorMatrixScale[c] = 1.0f;
            ps.pixelMapRgbaTables[c] = colorMaps[c].data();
            ps.pixelMapRgbaSizes[c] = 1;
            ps.pixelMapIndexTables[c] = indexMaps[c].data();
            ps.pixelMapIndexSizes[c] = 1;
        }
        ps.pixelMapI2I = indexToIndex.data();
        ps.pixelMapI2ISize = 1;
        ps.pixelMapS2S = stencilMap.data();
        ps.pixelMapS2SSize = 1;
    }
    ~UnpackContext() { freePixelMapLookups(ctx.get()); }
    UnpackContext(const UnpackContext&) = delete;
    UnpackContext& operator=(const UnpackContext&) = delete;

    GLContext* gc() { return ctx.get(); }
    PixelState& pixel() { return ctx->pixel; }

    // glPixelMap of R_TO_R .. A_TO_A: replaces the map and marks its table stale.
    void loadColorMap(int component, std::vector<float> values)
    {
        colorMaps[component] = std::move(values);
        pixel().pixelMapRgbaTables[component] = colorMaps[component].data();
        pixel().pixelMapRgbaSizes[component] = int32_t(colorMaps[component].size());
        pixel().pixelDirty |= 1u << component;
    }
    void loadIndexToIndex(std::vector<float> values)
    {
        indexToIndex = std::move(values);
        pixel().pixelMapI2I = indexToIndex.data();
        pixel().pixelMapI2ISize = int32_t(indexToIndex.size());
        pixel().pixelDirty |= kDirtyIndexToIndex;
    }
    void loadStencilMap(std::vector<int32_t> values)
    {
        stencilMap = std::move(values);
        pixel().pixelMapS2S = stencilMap.empty() ? nullptr : stencilMap.data();
        pixel().pixelMapS2SSize = int32_t(stencilMap.size());
    }
    void loadIndexMap(int component, std::vector<float> values)
    {
        indexMaps[component] = std::move(values);
        pixel().pixelMapIndexTables[component] = indexMaps[component].data();
        pixel().pixelMapIndexSizes[component] = int32_t(indexMaps[component].size());
        pixel().pixelDirty |= 0x10u << component;
    }

    // Entry 0-3 of the scale/bias block: scale R, G, B, A; 4-7: bias R, G, B, A.
    void setScaleBias(int index, float value)
    {
        if (index < 4)
            pixel().colorScale[index] = value;
        else
            pixel().colorBias[index - 4] = value;
    }

    // A descriptor over the context's colour scale/bias block.
    PixelDescriptor descriptor(int32_t rowStride, uint32_t transferFlags)
    {
        PixelDescriptor d{};
        d.rowStride = rowStride;
        d.transferFlags = transferFlags;
        d.scaleBias = pixel().colorScale;
        return d;
    }
};

// Bytes of a sequence of units stored in host order, or with every unit's
// bytes reversed (what a client with the other byte order hands in).
template <class U>
std::vector<uint8_t> unitBytes(const std::vector<U>& units, bool reversed)
{
    std::vector<uint8_t> out(units.size() * sizeof(U));
    std::memcpy(out.data(), units.data(), out.size());
    if (reversed)
        for (size_t i = 0; i < out.size(); i += sizeof(U))
            for (size_t a = i, b = i + sizeof(U) - 1; a < b; ++a, --b)
                std::swap(out[a], out[b]);
    return out;
}

inline constexpr uint32_t kSentinel = 0xDEADBEEFu;
