// A bare context with the pixel state of a new context: identity transfer,
// both alignments 4, the store in force the context's own.
#pragma once

#include <gtest/gtest.h>

#include "context.h"
#include "pixel/pixel_descriptor.h"
#include "support/context_fixture.h"

namespace pixeltest {

struct PixelFixture {
    ContextPtr owner = makeBareContext();
    GLContext* gc = owner.get();

    PixelFixture()
    {
        PixelState& p = gc->pixel;
        for (int k = 0; k < 4; ++k) {
            p.colorScale[k] = 1.0f;
            p.postColorMatrixScale[k] = 1.0f;
            p.colorTableScale[k] = 1.0f;
        }
        p.depthScale = 1.0f;
        p.zoomX = 1.0f;
        p.zoomY = 1.0f;
        p.pixelStore.packAlignment = 4;
        p.pixelStore.unpackAlignment = 4;
        p.activePixelStore = &p.pixelStore;
        gc->visual.rgbaMode = true;
        gc->transform.colorStack.base = gc->transform.colorMatrices;
        gc->transform.colorStack.top = gc->transform.colorMatrices;
        gc->transform.matrixModeIndex = 3;
    }
    PixelStoreState& store() { return gc->pixel.pixelStore; }
};

}  // namespace pixeltest
