#include "pixel/pixel_ops.h"

#include "context.h"
#include "core/flush.h"
#include "pixel/pixel_descriptor.h"
#include "pixel/pixel_transfer.h"
#include "state/services.h"
#include "state/transform_validation.h"

#include <cstring>

void pixelValidateDrawState(GLContext* gc)
{
    // Other contexts advance the generation word at any time.
    const uint32_t now = *gc->texture.textureGeneration;
    if (now != gc->textureShared.ownTextureGeneration) {
        gc->textureShared.ownTextureGeneration = now;
        RenValidateTexture(gc);
    }
    if (const uint32_t dirty = gc->transform.transformDirty & gc->transform.transformDirtyEnable)
        _glValidateTransformState(gc, dirty);
}

void pixelValidate(GLContext* gc)
{
    pixelValidateDrawState(gc);
    validatePixelFlagsIfDirty(gc);
}

uint32_t readBufferSelect(const GLContext* gc)
{
    if (const auto* table = static_cast<const uint32_t*>(gc->pixel.readBufferTable))
        return table[gc->pixel.readBuffer * 3 + 1 + gc->visual.overlayMode];
    // A context without its table reads the buffer a mono visual of its
    // kind names: the back buffers (GL_BACK_LEFT, GL_BACK_RIGHT, GL_BACK)
    // or the front, in the main planes (3, 1) or the overlay (7, 6).
    const int b = gc->pixel.readBuffer;
    const bool back = b == 2 || b == 3 || b == 5;
    return gc->visual.overlayMode ? (back ? 7 : 6) : (back ? 3 : 1);
}

uint32_t* pixelRoom(GLContext* gc, uint32_t bytes)
{
    return kxReserveWords(gc, (bytes + 3) / 4);
}

namespace {

PixelStoreState* storeInForce(GLContext* gc)
{
    return gc->pixel.activePixelStore ? gc->pixel.activePixelStore : &gc->pixel.pixelStore;
}

}  // namespace

RawReadScope::RawReadScope(GLContext* c) : gc(c), savedFlags(c->pixel.pixelTransferFlags)
{
    static_assert(sizeof savedStore == sizeof(PixelStoreState));
    PixelStoreState* s = storeInForce(gc);
    std::memcpy(savedStore, s, sizeof savedStore);
    *s = PixelStoreState{};
    s->packAlignment = s->unpackAlignment = 1;
    gc->pixel.pixelTransferFlags = savedFlags | PT_RAW_READ;
}

void RawReadScope::readDone() { gc->pixel.pixelTransferFlags = savedFlags; }

RawReadScope::~RawReadScope()
{
    gc->pixel.pixelTransferFlags = savedFlags;
    std::memcpy(storeInForce(gc), savedStore, sizeof savedStore);
}
