// The texture state of a context that is not an image: the active unit,
// the texture generation word it watches, per unit the texture-coordinate
// generation records, the environment and combiner codes and the three
// binding slots, the context's own default objects and the size limits;
// and the texture name space that contexts sharing lists share.
#pragma once

#include "gl.h"
#include "pixel/color_tables.h"

#include <cstdint>

struct TextureObject;

// Texture-coordinate generation of one coordinate.
struct TexGenRecord {
    uint32_t mode;         // 1 object linear, 2 eye linear, 3 sphere map
    float eyePlane[4];     // already in eye space: the given plane times the inverse modelview
    float objectPlane[4];
};

// One texture unit.  The environment and combiner fields hold codes (the
// decode tables in texture_codes.h); the back end turns them into register
// words at the next texture validation.
struct TextureUnit {
    TexGenRecord texGen[4];  // S, T, R, Q
    uint32_t envMode;
    uint8_t envModeChanged;   // set by every mode store; the back end clears it
    float envColor[4];        // each in [0, 1]
    uint8_t envColorChanged;  // set by every colour store
    uint8_t combineRgb;
    uint8_t sourceRgb[3];
    uint8_t operandRgb[3];
    uint8_t rgbScale;
    uint8_t combineAlpha;
    uint8_t sourceAlpha[3];
    uint8_t operandAlpha[3];
    uint8_t alphaScale;
    // Never empty: a named object or one of the context's default objects.
    union {
        TextureObject* boundTexture[3];  // by dimension code - 1
        struct {
            TextureObject* boundTexture1D;
            TextureObject* boundTexture2D;
            TextureObject* boundTexture3D;
        };
    };
};

struct TextureState {
    int activeTexture;                     // 0 or 1
    volatile uint32_t* textureGeneration;  // the generation word this context watches
    uint32_t sphereMapCoords;      // bit coordinate + 4 * unit: generated with GL_SPHERE_MAP
    TextureUnit textureUnits[2];
    // The texture register words the back end last sent: the parameter word
    // of unit 0 and of unit 1, and the texture control word.
    uint32_t textureHwWords[3];
    int maxTextureSize;
    int max3DTextureSize;
    ColorTableRecord textureColorTables[2];  // GL_TEXTURE_COLOR_TABLE_SGI of units 0 and 1
    ColorTableRecord proxyTextureColorTables[2];
    TextureObject* defaultTextures[3];     // name 0, never in the name space
    TextureObject* placeholderTexture;     // put on unit 0 when only unit 1 is textured
    TextureObject* extraDefaultTexture;    // draws scaled or filtered pixel rectangles
};

// The texture name space shared by the contexts that share lists.  Objects
// of name n hang in bucket n & 0x7f, newest first.  The bucket chains,
// binding counts, dimensions and delete marks change only under the
// writer hold of lockWord.
struct TextureSharedState {
    uint32_t lastName;      // last name glGenTextures handed out
    int32_t shareCount;
    TextureObject* buckets[128];
    uint32_t generation;    // raised by every change all sharing contexts must see
    uint32_t* lockWord;
};
static_assert(!kLayoutChecked || sizeof(TextureSharedState) == 528);

// The texture objects the texture memory manager keeps active for the two
// units: one used word, pointing at four words of which 0 and 1 name them.
struct ActiveTextureRecord {
    uint32_t* objects;
};

struct TextureSharedWords {
    // The context's copy of *textureGeneration; a difference makes the
    // next Begin or draw validate textures.  Changes only this context must
    // see lower it.
    uint32_t ownTextureGeneration;
    ActiveTextureRecord* activeTextureRecord;
    TextureSharedState* textureSharedState;
    // What a colour-index context watches in place of the name space's
    // word: raised by its own parameter and image changes only, so other
    // contexts' changes pass it by while its own still re-validate.
    uint32_t indexTextureGeneration;
};
