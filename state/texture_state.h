// The texture-unit state of a context that is not an image: the active
// unit, the texture generation word it watches, and per unit the
// texture-coordinate generation records.
#pragma once

#include <cstdint>

// Texture-coordinate generation of one coordinate.
struct TexGenRecord {
    uint32_t mode;         // 1 object linear, 2 eye linear, 3 sphere map
    float eyePlane[4];
    float objectPlane[4];
};

struct TextureUnit {
    TexGenRecord texGen[4];  // S, T, R, Q
};

struct TextureUnitsState {
    int activeTexture;             // 0 or 1
    uint32_t* textureGeneration;   // the generation word this context watches
    uint32_t sphereMapCoords;      // bit coordinate + 4 * unit: generated with GL_SPHERE_MAP
    TextureUnit textureUnits[2];
};

struct TextureSharedWords {
    // The context's copy of *textureGeneration; a difference makes the
    // next Begin or draw validate textures.
    uint32_t ownTextureGeneration;
};
