// The texture back end's part of a context: what the adapter's two texture
// units were last given, and the records of the proxy targets.
#pragma once

#include "pixel/texture_object.h"

#include <cstdint>

struct TextureBackEndState {
    // The objects whose registers were last written to units 0 and 1, and
    // their changeCount at that time.
    TextureObject* activeTextureObjects[2];
    uint32_t unitChangeCounts[2];
    uint32_t activeUnitCount;     // units with an object at the last register write
    // 2 after a write with no units, 1 after one with units; nonzero makes
    // the next texture load start with a sync pair.
    uint32_t textureSyncPending;
    int32_t colorTableUnit;       // unit whose texture colour table was last loaded; -1 none
    uint8_t colorTableDirty[2];   // a unit's texture colour table changed since it was loaded
    TextureLevel proxyLevels[3][kTextureLevels];  // GL_PROXY_TEXTURE_1D, _2D, _3D
};
