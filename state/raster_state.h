// The raster state of a context: hints, depth, alpha, blend, logic op,
// clear values, write masks and the draw buffer; points, lines and
// polygons; and the register words derived from them and from the visual.
#pragma once

#include "gl.h"

#include <cstdint>

struct RasterState {
    uint16_t pointSmoothHint;
    uint16_t lineSmoothHint;
    uint16_t polygonSmoothHint;
    uint16_t fogHint;
    uint16_t perspectiveCorrectionHint;
    uint16_t auxiliaryHint;
    uint16_t clipVolumeClippingHint;
    uint16_t pixelFilterHint;
    float accumClearValue[4];
    uint8_t depthWriteMask;
    uint16_t depthFunc;
    float depthClearValue;
    float alphaTestRef;
    GLenum alphaTestFunc;
    uint32_t blendFunc;         // factor codes as register 0x037 takes them
    GLenum blendEquation;
    GLenum logicOpMode;
    float colorClearValue[4];
    uint32_t colorWriteMask;    // 0xFF in the byte of each enabled component, 0xAARRGGBB
    float indexClearValue;
    uint32_t indexWriteMask;
    float blendColor[4];
    uint32_t blendColorPacked;
    int32_t stencilClearValue;
    uint32_t stencilWriteMask;
    uint32_t stencilState;      // the stencil register word

    float pointSize;
    uint32_t pointSizeDerived;  // point register value
    float lineWidth;
    int lineWidthDerived;
    int lineWidthParamHigh;
    int lineWidthParamLow;
    int lineStippleRepeat;
    uint32_t lineStippleWord;   // bit-reversed pattern in bits 16-31
    uint8_t lineStippleReset;
    uint32_t polygonStipple[32];
    float polygonOffsetFactor;
    float polygonOffsetUnits;
    int32_t polygonOffsetFactorWord;
    int32_t polygonOffsetUnitsWord;
    GLenum frontFace;
    GLenum cullFaceMode;
    uint32_t cullFaceBits;      // 0xC front, 0x3 back, 0xF both
    GLenum polygonMode[2];
    uint32_t polygonModeBits;   // bits 0-1 back, 2-3 front: fill 0, line 1, point 2
    uint8_t polygonModeNotFill;
};

// One draw buffer as the adapter selects it: the GL error it gives on this
// visual (0: allowed), the words of registers 0x026 and 0x027, and the
// plane mask ANDed into the colour and index write masks.
struct DrawBufferEntry {
    uint32_t error;
    uint32_t register26;
    uint32_t register27;
    uint32_t writeEnable;
};

struct RasterDerivedState {
    uint32_t drawBuffer;                     // GL draw buffer less 0x400; 8 GL_FRONT_AND_BACK, 13 GL_NONE
    const DrawBufferEntry* drawBufferTable;  // 14 entries, by draw-buffer code: drawBufferEntries
    // The context's own copy of its visual's entries: an overlay visual may
    // change one of them.
    DrawBufferEntry drawBufferEntries[14];  // kDrawBufferCodes
    uint32_t fragmentEnableWord;  // last value of the fragment-enable register
    uint8_t fragmentWriteSelect;  // 0x10 stencil, 0x08 depth, 0x80 adapter accumulation
    uint8_t drawBufferSelect26;   // nibble mask of register 0x026
    uint8_t drawBufferSelect27;   // nibble mask of register 0x027
    uint32_t fragmentWriteWord;   // last value of the fragment-write register
    uint32_t drawBufferRegister26;
    uint32_t drawBufferRegister27;
    uint32_t drawBufferWriteEnable;
};
