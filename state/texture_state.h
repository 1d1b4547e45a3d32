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
    int activeTexture;                     // 0 or 1
    volatile uint32_t* textureGeneration;  // the generation word this context watches
    uint32_t sphereMapCoords;      // bit coordinate + 4 * unit: generated with GL_SPHERE_MAP
    TextureUnit textureUnits[2];
};

// The texture name space shared by the contexts that share lists: its
// share count, lock word and the generation word every RGBA context of the
// group watches.  528 bytes; the rest of it lands with texture objects.
struct TextureSharedState {
    uint32_t shareCount;
    uint32_t lockWord;
    volatile uint32_t generation;
    uint32_t rest[129];
};
static_assert(sizeof(TextureSharedState) == 528);

// The texture objects the texture memory manager keeps active for the two
// units: one used word, pointing at four words of which 0 and 1 name them.
struct ActiveTextureRecord {
    uint32_t* objects;
};

struct TextureSharedWords {
    // The context's copy of *textureGeneration; a difference makes the
    // next Begin or draw validate textures.  A colour-index context
    // watches this word itself.
    uint32_t ownTextureGeneration;
    ActiveTextureRecord* activeTextureRecord;
    TextureSharedState* textureSharedState;
};
