// What the software geometry reads of a context that no validation has
// run on: identity matrices, a 100 x 100 viewport with depth range [0, 1],
// smooth shading, front faces counter-clockwise filled, no cull, render
// mode with the select and feedback records initialised.
#pragma once

#include "swgeom/swgeom.h"

#include <algorithm>

namespace swgeomtest {

inline void prepareBareGeometry(GLContext* gc)
{
    TransformState& t = gc->transform;
    t.modelviewStack.top = &t.modelviewMatrices[0];
    t.projectionStack.top = &t.projectionMatrices[0];
    for (int u = 0; u < kTextureUnits; ++u)
        t.textureStacks[u].top = &t.textureMatrices[u][0];
    const float window[6] = {50, 50, 50, 50, 0.5f, 0.5f};
    std::copy(window, window + 6, t.windowTransform);
    gc->light.shadeModel = GL_SMOOTH;
    gc->raster.frontFace = GL_CCW;
    gc->raster.cullFaceMode = GL_BACK;
    gc->raster.polygonMode[0] = gc->raster.polygonMode[1] = GL_FILL;
    gc->current.edgeFlag = 1;
    gc->beginEnd.beginEndWord = -1;
    gc->header.renderMode = GL_RENDER;
    _glInitSelect(gc);
    _glInitFeedback(gc);
}

}  // namespace swgeomtest
