#include "proc_functions.h"
#include "state/initial_state.h"

#include "stand_in.h"
#include "state/state_common.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr DrawBufferEntry kRefused = {GL_INVALID_OPERATION, 0, 0, 0};
constexpr DrawBufferEntry entry(uint32_t r26, uint32_t r27, uint32_t enable = 0xFFFFFFFF) { return {0, r26, r27, enable}; }
constexpr DrawBufferEntry kNone = entry(0x00100000, 0, 0);

// By (stereo, double buffer), then draw-buffer code: FRONT_LEFT,
// FRONT_RIGHT, BACK_LEFT, BACK_RIGHT, FRONT, BACK, LEFT, RIGHT,
// FRONT_AND_BACK, AUX0-3, NONE.
constexpr DrawBufferEntry kDrawBufferTables[4][14] = {
    {entry(0x00100000, 0x01000000), kRefused, kRefused, kRefused, entry(0x00100000, 0x01000000), kRefused,
     entry(0x00100000, 0x01000000), kRefused, entry(0x00100000, 0x01000000), kRefused, kRefused, kRefused, kRefused,
     kNone},
    {entry(0x00100000, 0x01000000), kRefused, entry(0x00001000, 0x00100000), kRefused, entry(0x00100000, 0x01000000),
     entry(0x00001000, 0x00100000), entry(0x00101000, 0x01100000), kRefused, entry(0x00101000, 0x01100000), kRefused,
     kRefused, kRefused, kRefused, kNone},
    {entry(0x01000000, 0x01000000), entry(0x00100000, 0), kRefused, kRefused, entry(0x01100000, 0x01000000), kRefused,
     entry(0x01000000, 0x01000000), entry(0x00100000, 0), entry(0x01100000, 0x01000000), kRefused, kRefused, kRefused,
     kRefused, kNone},
    {entry(0x01000000, 0x01000000), entry(0x00100000, 0), entry(0x00010000, 0x00100000), entry(0x00001000, 0),
     entry(0x01100000, 0x01000000), entry(0x00011000, 0x00100000), entry(0x01010000, 0x01100000),
     entry(0x00101000, 0), entry(0x01111000, 0x01100000), kRefused, kRefused, kRefused, kRefused, kNone},
};

void fill4(float* v, float a, float b, float c, float d)
{
    v[0] = a;
    v[1] = b;
    v[2] = c;
    v[3] = d;
}

}  // namespace

const DrawBufferEntry* drawBufferTableFor(bool stereo, bool doubleBuffer)
{
    return kDrawBufferTables[(stereo ? 2 : 0) + (doubleBuffer ? 1 : 0)];
}

KX_STAND_IN(state) void _glInitLightState(GLContext* gc)
{
    LightState& l = gc->light;
    fill4(l.lightModelAmbient, 0.2f, 0.2f, 0.2f, 1.0f);
    MaterialState& front = l.materials[0];
    fill4(front.ambient, 0.2f, 0.2f, 0.2f, 1.0f);
    fill4(front.diffuse, 0.8f, 0.8f, 0.8f, 1.0f);
    fill4(front.specular, 0, 0, 0, 1.0f);
    fill4(front.emission, 0, 0, 0, 1.0f);
    front.shininess = 0;
    front.colorIndexAmbient = 0;
    front.colorIndexSpecular = 1.0f;
    front.colorIndexDiffuse = 1.0f;
    l.materials[1] = front;
    for (int i = 0; i < kMaxLights; ++i) {
        LightSource& s = l.lights[i];
        const float on = i == 0 ? 1.0f : 0.0f;
        fill4(s.ambient, 0, 0, 0, 1.0f);
        fill4(s.diffuse, on, on, on, 1.0f);
        fill4(s.specular, on, on, on, 1.0f);
        fill4(s.position, 0, 0, 1.0f, 0);
        fill4(s.eyePosition, 0, 0, 1.0f, 0);
        fill4(s.spotDirection, 0, 0, -1.0f, 0);
        fill4(s.spotDirectionUnit, 0, 0, -1.0f, 0);
        s.spotExponent = 0;
        s.spotCutoff = 180.0f;
        s.spotCosCutoff = -1.0f;
        s.constantAttenuation = 1.0f;
        s.linearAttenuation = 0;
        s.quadraticAttenuation = 0;
        s.nullPosition = 0;
    }
    l.colorMaterialFace = GL_FRONT_AND_BACK;
    l.colorMaterialParameter = GL_AMBIENT_AND_DIFFUSE;
    l.shadeModel = GL_SMOOTH;
    l.enabledLightCount = 0;
    l.lightingChanged = 1;
    gc->enable.waLightSlot = -1;
    gc->enable.waLightMask = 0;
}

KX_STAND_IN(state) void _glInitFogState(GLContext* gc)
{
    FogState& f = gc->fog;
    f.fogDensity = 1.0f;
    f.fogStart = 0;
    f.fogEnd = 1.0f;
    fill4(f.fogColor, 0, 0, 0, 0);
    f.fogIndex = 0;
    f.fogColorPacked = 0;
    f.fogMode = GL_EXP;
    f.fogModeCode = 2;
    f.fogCoordinateSource = GL_FRAGMENT_DEPTH_EXT;
}

KX_STAND_IN(state) void _glInitRasterState(GLContext* gc)
{
    RasterState& r = gc->raster;
    const VisualState& v = gc->visual;
    for (uint16_t* hint : {&r.pointSmoothHint, &r.lineSmoothHint, &r.polygonSmoothHint, &r.fogHint,
                           &r.perspectiveCorrectionHint, &r.auxiliaryHint, &r.clipVolumeClippingHint,
                           &r.pixelFilterHint})
        *hint = GL_DONT_CARE;
    r.depthWriteMask = 1;
    r.depthFunc = GL_LESS;
    r.depthClearValue = 1.0f;
    r.alphaTestRef = 0;
    r.alphaTestFunc = GL_ALWAYS;
    r.blendFunc = 0x00010010;
    r.blendEquation = GL_FUNC_ADD;
    r.logicOpMode = GL_COPY;
    r.colorWriteMask = 0xFFFFFFFF;
    r.indexWriteMask = 0xFFFFFFFF;
    r.stencilWriteMask = v.stencilMaxValue;
    r.stencilState = (v.stencilMaxValue << 16) | 0x7111;
    r.pointSize = 1.0f;
    r.pointSizeDerived = 0x10;
    r.lineWidth = 1.0f;
    r.lineWidthDerived = 1;
    r.lineWidthParamHigh = 16;
    r.lineWidthParamLow = 16;
    r.lineStippleRepeat = 1;
    r.lineStippleWord = 0xFFFF0000;
    std::fill(std::begin(r.polygonStipple), std::end(r.polygonStipple), 0xFFFFFFFFu);
    r.frontFace = GL_CCW;
    r.cullFaceMode = GL_BACK;
    r.cullFaceBits = 0x3;
    r.polygonMode[0] = r.polygonMode[1] = GL_FILL;

    RasterDerivedState& d = gc->rasterDerived;
    d.drawBuffer = v.doubleBuffer ? GL_BACK - GL_FRONT_LEFT : GL_FRONT - GL_FRONT_LEFT;
    d.drawBufferTable = drawBufferTableFor(v.stereo, v.doubleBuffer);
    d.fragmentWriteSelect = uint8_t((v.hasStencilBuffer ? 0x10 : 0) | (v.hasDepthBuffer ? 0x08 : 0));
    d.drawBufferSelect26 = v.overlayMode ? 0x00 : 0x78;
    d.drawBufferSelect27 = v.overlayMode ? 0x60 : 0x00;
    const DrawBufferEntry& e = d.drawBufferTable[d.drawBuffer];
    d.drawBufferRegister26 = e.register26;
    d.drawBufferRegister27 = e.register27;
    d.drawBufferWriteEnable = e.writeEnable;
}

KX_STAND_IN(state) void _glInitTextureState(GLContext* gc)
{
    TextureUnitsState& t = gc->texture;
    t.activeTexture = 0;
    t.sphereMapCoords = 0;
    for (TextureUnit& u : t.textureUnits) {
        for (TexGenRecord& g : u.texGen) {
            g.mode = 2;  // eye linear
            fill4(g.eyePlane, 0, 0, 0, 0);
            fill4(g.objectPlane, 0, 0, 0, 0);
        }
        fill4(u.texGen[0].eyePlane, 1, 0, 0, 0);
        fill4(u.texGen[0].objectPlane, 1, 0, 0, 0);
        fill4(u.texGen[1].eyePlane, 0, 1, 0, 0);
        fill4(u.texGen[1].objectPlane, 0, 1, 0, 0);
    }
}
