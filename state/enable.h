// glEnable, glDisable and glIsEnabled: one capability table for the record
// path, the render path and the query.
#pragma once

#include "context.h"
#include "state_packets.h"

#include <algorithm>
#include <array>
#include <cstdint>

// Record path (feedback and select): store the enable and mark its groups.
void out_Enable(GLContext* gc, GLenum cap);
// The record path calls no writer; an unknown enumerant records GL_INVALID_ENUM and leaves the
// enables as they were.
void out_Disable(GLContext* gc, GLenum cap);
// Render path: store the enable, write the register bits it controls and
// re-select the render variant.
void rout_Enable(GLContext* gc, GLenum cap);
void rout_Disable(GLContext* gc, GLenum cap);
// Every table.
GLboolean rout_IsEnabled(GLContext* gc, GLenum cap);

// Eye-space normals (the inverse modelview and the normal matrix) are
// validated while lighting is on or an enabled coordinate is sphere-mapped.
void updateEyeSpaceNormalNeed(GLContext* gc);

// Where a capability is stored.
enum class EnableWord : uint8_t { Clip, Light, Raster, TexGen, Texture, Map1, Map2, AutoNormal, ClientArray };

// Declared ahead because the two function types below take a Capability, whose own fields are of
// those types.
struct Capability;
// Writes the render-path words of a capability at w; enable is the new
// state, wasOn the old one.
using CapabilityWriter = uint32_t* (*)(GLContext* gc, uint32_t* w, const Capability& c, bool enable, bool wasOn);
// Effects of a change on both paths besides the bit.
using CapabilityEffect = void (*)(GLContext* gc, const Capability& c, bool enable, bool wasOn);

// The kind of visual on which a register write is made. It restricts the write only: the enable
// bit is stored whatever the visual.
enum class Visuals : uint8_t { Any, Rgba, Ci };

// One row per enumerant, built at compile time and shared by all contexts. It holds no state: the
// current setting lives in gc->enable or, for client arrays, behind the kx client-array functions.
struct Capability {
    GLenum cap;
    EnableWord word;
    uint32_t bit;          // for the per-unit words, the bit of unit 0; client arrays: kClientArrays index
    uint32_t groups;       // marked on the record path
    // Null where a change needs no words on the render path, as for textures and evaluators. A
    // writer takes the position to write at and returns the position after its last word, which
    // becomes the new write pointer; with nothing to write it returns w.
    CapabilityWriter write;
    // Called whether or not the state really changed; an effect that cares has to compare enable
    // with wasOn.
    CapabilityEffect effect;
    // Header and value serve registerWord and fragmentEnableBit, the latter also when depthTest or
    // stencilTest calls it. The other writers build their own words, and their rows hold 0 here.
    uint32_t header;       // the word writers' header and value
    uint32_t value;
    // Kept apart for the two directions: GL_ALPHA_TEST is switched on only in an RGBA visual but
    // switched off in either kind, and GL_DITHER is switched on only in a colour-index visual.
    // registerWord and fragmentEnableBit read these fields; blend and colorLogicOp test the visual
    // themselves.
    Visuals enableVisuals;
    Visuals disableVisuals;
    // Has no part in enabling, disabling or glIsEnabled, which accept rows marked false as well.
    bool queried;          // answered by glGet
};

// The capability writers and effects, used by the table below.
namespace capability {
// For a register field that depends on its own capability alone: header and value come from the
// row, and nothing else is consulted but the visual.
uint32_t* registerWord(GLContext*, uint32_t*, const Capability&, bool, bool);
// Works as registerWord does but also updates the FragmentEnable shadow, so that code replacing
// other nibbles later starts from the current word.
uint32_t* fragmentEnableBit(GLContext*, uint32_t*, const Capability&, bool, bool);
// These two settle one shared setting, each looking at the other's stored bit, so a change to one
// has to be checked against the other.
uint32_t* blend(GLContext*, uint32_t*, const Capability&, bool, bool);
uint32_t* colorLogicOp(GLContext*, uint32_t*, const Capability&, bool, bool);
// Depth and stencil also drive the fragment write word, and an enable without the matching buffer
// writes nothing.
uint32_t* depthTest(GLContext*, uint32_t*, const Capability&, bool, bool);
uint32_t* stencilTest(GLContext*, uint32_t*, const Capability&, bool, bool);
uint32_t* pointSmooth(GLContext*, uint32_t*, const Capability&, bool, bool);
uint32_t* lineSmooth(GLContext*, uint32_t*, const Capability&, bool, bool);
uint32_t* polygonOffset(GLContext*, uint32_t*, const Capability&, bool, bool);
uint32_t* normalize(GLContext*, uint32_t*, const Capability&, bool, bool);
uint32_t* texGen(GLContext*, uint32_t*, const Capability&, bool, bool);
uint32_t* clipPlane(GLContext*, uint32_t*, const Capability&, bool, bool);
uint32_t* light(GLContext*, uint32_t*, const Capability&, bool, bool);
// Both lighting and cullFace write the two-sided polygon bit and share negateMatrices, so their
// order of enabling matters and they must agree on both.
uint32_t* lighting(GLContext*, uint32_t*, const Capability&, bool, bool);
uint32_t* cullFace(GLContext*, uint32_t*, const Capability&, bool, bool);
uint32_t* colorMaterial(GLContext*, uint32_t*, const Capability&, bool, bool);
// Effects run on both paths and are given no write position; register words that belong to the
// render path alone go in a writer.
void textureTargetChanged(GLContext*, const Capability&, bool, bool);
void lightChanged(GLContext*, const Capability&, bool, bool);
void lightingChanged(GLContext*, const Capability&, bool, bool);
void texGenChanged(GLContext*, const Capability&, bool, bool);
void occlusionTestChanged(GLContext*, const Capability&, bool, bool);
}  // namespace capability

// ---------------------------------------------------------------------------
// The capability table.  A row covers `count` consecutive enumerants with
// consecutive bits; it is expanded and sorted at compile time.  The last
// column says whether glGet answers the capability.

namespace capability {

// The short form of the table. GL_LIGHT0 with count 16 and first bit 0x1 becomes 16 rows,
// GL_LIGHT0 + 5 getting bit 0x20. The remaining columns are copied to each of them, so a range
// suits only enumerants that share those columns.
struct Range {
    GLenum first;
    uint32_t count;
    EnableWord word;
    uint32_t firstBit;  // bit of the first enumerant, shifted left by one per enumerant (client arrays: index + 1)
    uint32_t groups;
    CapabilityWriter write;
    CapabilityEffect effect;
    uint32_t header;
    uint32_t value;
    Visuals enableVisuals;
    Visuals disableVisuals;
    bool queried;
};

// Each mask bit selects the nibble of the same number: 0x20 is nibble 5, where the 0x100000 of
// GL_ALPHA_TEST lies. A row's value must stay inside the nibbles its header selects.
constexpr uint32_t fragmentHeader(uint32_t mask) { return controlHeader(ctl::FragmentEnable, mask); }
// These two are numerically above the other enumerants used here, so they sort to the end of
// kTable.
inline constexpr GLenum kRasterPositionUnclippedIBM = 103010;
inline constexpr GLenum kCullVertexIBM = 103050;
using enum Visuals;

// clang-format off
inline constexpr Range kRanges[] = {
    // enumerant              n   word                   bit                          groups   writer             effect                header                                  value       enable  disable get
    {GL_COLOR_SUM_EXT,        1,  EnableWord::Raster,    kRasterColorSum,             0x2080,  registerWord,      nullptr,              controlHeader(ctl::ShadingControl, 0x08), 0x1000, Rgba,  Rgba,  false},
    {GL_FOG,                  1,  EnableWord::Raster,    kRasterFog,                  0x2080,  fragmentEnableBit, nullptr,              fragmentHeader(0x80),                  0x10000000, Any,   Any,   true},
    {GL_ALPHA_TEST,           1,  EnableWord::Raster,    kRasterAlphaTest,            0x6000,  fragmentEnableBit, nullptr,              fragmentHeader(0x20),                  0x100000, Rgba,  Any,   true},
    {GL_STENCIL_TEST,         1,  EnableWord::Raster,    kRasterStencilTest,          0x2100,  stencilTest,       nullptr,              fragmentHeader(0x08),                  0x1000, Any,   Any,   true},
    {GL_BLEND,                1,  EnableWord::Raster,    kRasterBlend,                0x6000,  blend,             nullptr,              0,                                      0, Rgba,  Rgba,  true},
    {GL_INDEX_LOGIC_OP,       1,  EnableWord::Raster,    kRasterIndexLogicOp,         0x6000,  fragmentEnableBit, nullptr,              fragmentHeader(0x01),                  0x1, Ci,    Ci,    true},
    {GL_DITHER,               1,  EnableWord::Raster,    kRasterDither,               0x6000,  registerWord,      nullptr,              stateHeader(statereg::Dither, 0x40),        0x1000000, Ci,    Any,   true},
    {GL_DEPTH_TEST,           1,  EnableWord::Raster,    kRasterDepthTest,            0x2100,  depthTest,         nullptr,              fragmentHeader(0x04),                  0x100, Any,   Any,   true},
    {GL_POLYGON_STIPPLE,      1,  EnableWord::Raster,    kRasterPolygonStipple,       0x2008,  registerWord,      nullptr,              stateHeader(statereg::Polygon, 0x10),       0x30000, Any,   Any,   true},
    {GL_POLYGON_SMOOTH,       1,  EnableWord::Raster,    kRasterPolygonSmooth,        0x2008,  registerWord,      nullptr,              stateHeader(statereg::Polygon, 0x80),       0x10000000, Any,   Any,   true},
    {GL_POINT_SMOOTH,         1,  EnableWord::Raster,    kRasterPointSmooth,          0x2002,  pointSmooth,       nullptr,              0,                                      0, Any,   Any,   true},
    {GL_LINE_STIPPLE,         1,  EnableWord::Raster,    kRasterLineStipple,          0x2004,  registerWord,      nullptr,              stateHeader(statereg::Line, 0x40),          0x3000000, Any,   Any,   true},
    {GL_LINE_SMOOTH,          1,  EnableWord::Raster,    kRasterLineSmooth,           0x2004,  lineSmooth,        nullptr,              0,                                      0, Any,   Any,   true},
    {GL_POLYGON_OFFSET_FILL,  1,  EnableWord::Raster,    kRasterPolygonOffsetFill,    0x2008,  polygonOffset,     nullptr,              0,                                      0, Any,   Any,   true},
    {GL_POLYGON_OFFSET_POINT, 1,  EnableWord::Raster,    kRasterPolygonOffsetPoint,   0x2008,  polygonOffset,     nullptr,              0,                                      0, Any,   Any,   true},
    {GL_POLYGON_OFFSET_LINE,  1,  EnableWord::Raster,    kRasterPolygonOffsetLine,    0x2008,  polygonOffset,     nullptr,              0,                                      0, Any,   Any,   true},
    {GL_SCISSOR_TEST,         1,  EnableWord::Raster,    kRasterScissorTest,          0x82000, registerWord,      nullptr,              stateHeader(statereg::ScissorEnable, 0x01), 1, Any,   Any,   true},
    {GL_COLOR_LOGIC_OP,       1,  EnableWord::Raster,    kRasterColorLogicOp,         0x6000,  colorLogicOp,      nullptr,              0,                                      0, Rgba,  Rgba,  true},
    {GL_CULL_FACE,            1,  EnableWord::Raster,    kRasterCullFace,             0x2008,  cullFace,          nullptr,              0,                                      0, Any,   Any,   true},
    {GL_OCCLUSION_TEST_HP,    1,  EnableWord::Raster,    kRasterOcclusionTest,        0,       nullptr,           occlusionTestChanged, 0,                                      0, Any,   Any,   true},
    {GL_LIGHT0,               16, EnableWord::Light,     0x1,                         0x2040,  light,             lightChanged,         0,                                      0, Any,   Any,   true},
    {GL_COLOR_MATERIAL,       1,  EnableWord::Light,     kLightColorMaterial,         0x2040,  colorMaterial,     nullptr,              0,                                      0, Any,   Any,   true},
    {GL_LIGHTING,             1,  EnableWord::Light,     kLightLighting,              0x2040,  lighting,          lightingChanged,      0,                                      0, Any,   Any,   true},
    {GL_CLIP_PLANE0,          6,  EnableWord::Clip,      0x1,                         0x3000,  clipPlane,         nullptr,              0,                                      0, Any,   Any,   true},
    {kCullVertexIBM,          1,  EnableWord::Clip,      kClipCullVertex,             0,       nullptr,           nullptr,              0,                                      0, Any,   Any,   false},
    {kRasterPositionUnclippedIBM, 1, EnableWord::Clip,   kClipRasterPositionUnclipped, 0x3000, nullptr,           nullptr,              0,                                      0, Any,   Any,   true},
    {GL_RESCALE_NORMAL,       1,  EnableWord::Clip,      kClipRescaleNormal,          0x3000,  normalize,         nullptr,              0,                                      0, Any,   Any,   true},
    {GL_NORMALIZE,            1,  EnableWord::Clip,      kClipNormalize,              0x3000,  normalize,         nullptr,              0,                                      0, Any,   Any,   true},
    {GL_TEXTURE_GEN_S,        4,  EnableWord::TexGen,    0x1,                         0x42000, texGen,            texGenChanged,        0,                                      0, Any,   Any,   true},
    {GL_TEXTURE_1D,           2,  EnableWord::Texture,   kTexture1D,                  0x42000, nullptr,           textureTargetChanged, 0,                                      0, Any,   Any,   true},
    {GL_TEXTURE_3D,           1,  EnableWord::Texture,   kTexture3D,                  0x42000, nullptr,           textureTargetChanged, 0,                                      0, Any,   Any,   true},
    {GL_TEXTURE_COLOR_TABLE_SGI, 1, EnableWord::Texture, kTextureColorTable,          0x42000, nullptr,           textureTargetChanged, 0,                                      0, Any,   Any,   false},
    {GL_MAP1_COLOR_4,         9,  EnableWord::Map1,      0x1,                         0x12000, nullptr,           nullptr,              0,                                      0, Any,   Any,   true},
    {GL_MAP2_COLOR_4,         9,  EnableWord::Map2,      0x1,                         0x12000, nullptr,           nullptr,              0,                                      0, Any,   Any,   true},
    {GL_AUTO_NORMAL,          1,  EnableWord::AutoNormal, 0x1,                        0x12000, nullptr,           nullptr,              0,                                      0, Any,   Any,   true},
    {GL_VERTEX_ARRAY,         6,  EnableWord::ClientArray, 0,                         0,       nullptr,           nullptr,              0,                                      0, Any,   Any,   true},
};
// clang-format on

constexpr size_t count()
{
    // Sums the expanded rows, 20 raster, 18 light, 10 clip and 33 others, so that the array can be
    // sized at compile time.
    size_t n = 0;
    for (const Range& r : kRanges)
        n += r.count;
    return n;
}

// A lambda called on the spot: filling and sorting happen during compilation, so the table does
// not depend on the order of start-up code.
inline constexpr auto kTable = [] {
    std::array<Capability, count()> t{};
    size_t k = 0;
    for (const Range& r : kRanges)
        for (uint32_t i = 0; i < r.count; ++i) {
            // Client arrays carry an index, which counts up by one from 0 to 5. The other words
            // hold masks: GL_TEXTURE_1D and the enumerant after it get 0x1 and 0x2. GL_TEXTURE_3D
            // needs a range of its own because its enumerant does not follow on.
            uint32_t bit = r.word == EnableWord::ClientArray ? r.firstBit + i : r.firstBit << i;
            t[k++] = Capability{r.first + i, r.word,  bit,           r.groups,         r.write,  r.effect,
                                r.header,    r.value, r.enableVisuals, r.disableVisuals, r.queried};
        }
    // The ranges are grouped by subject and not by number, while the binary search in
    // findCapability needs ascending cap.
    std::sort(t.begin(), t.end(), [](const Capability& a, const Capability& b) { return a.cap < b.cap; });
    return t;
}();
// Adding or removing an enumerant means changing this number, which catches a wrong count in a
// range.
static_assert(kTable.size() == 81);
// Comparing neighbours is enough because equal keys are adjacent after the sort. With a duplicate
// the search would find one row and the other would never be used.
static_assert(std::adjacent_find(kTable.begin(), kTable.end(),
                                 [](const Capability& a, const Capability& b) { return a.cap == b.cap; }) ==
                  kTable.end(),
              "one row per capability");

}  // namespace capability

// The capability of cap, or none.
const Capability* findCapability(GLenum cap);
// For texgen and texture rows the answer is for the active unit, so it can change with the unit
// while the enables stay the same.
bool capabilityOn(const GLContext* gc, const Capability& c);
