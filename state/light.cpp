// glLight, glLightModel, glMaterial, glShadeModel and glColorMaterial in
// every form, glGetLight and glGetMaterial, the light state of a new
// context and the power tables of the spot and shininess exponents.
//
// Both paths keep the processor-side lighting current: every setter that
// changes what the lighting reads sets lightingChanged and keeps the power
// tables and the diffuse alphas up to date, whether it then marks the
// lighting group (record path) or writes the adapter's words (render path).
#include "proc_functions.h"
#include "state/light.h"

#include "core/configuration.h"
#include "state/attribute_groups.h"
#include "state/get.h"
#include "state/initial_state.h"
#include "state/lighting.h"
#include "state/services.h"
#include "state/setter_path.h"
#include "state/specialist.h"
#include "state/state_common.h"
#include "state/viewport.h"
#include "swgeom/swgeom.h"

#include <cmath>
#include <cstring>
#include <mutex>

// ---------------------------------------------------------------------------
// Power tables

namespace {

// Guards ExpCache: the walk below and _glNewExpCacheEntry, which extends
// the list the walk ended at, run under it as one step.
std::mutex expCacheMutex;

}  // namespace

// Fills table for exponent e, sharing finished tables through ExpCache. The lists hang off one
// head per whole part of the exponent, so 64 and 64.5 are both searched from head 64. A hit
// assigns the cached table; a miss hands _glNewExpCacheEntry the node where the walk stopped.
void ExpTableLookup(GLContext* gc, ExpTable& table, float e)
{
    table.exponent = e;
    // Callers accept 0 to 128 only, NaN excluded, so k indexes a head.
    const int k = int(e);
    // Taken before the head is read and held through the miss call, so no other thread can extend
    // the list between the end of the walk and the new entry.
    std::lock_guard<std::mutex> hold(expCacheMutex);
    ExpCacheNode* node = &ExpCache.heads[k];
    // The walk without a hit ends in one of two places: at a node that has no table yet, or at the
    // last node of the list, whose table belongs to another exponent.
    while (node->table) {
        // Compared exactly, since neighbours under one head, such as 64 and 64.5, need different
        // tables.
        if (node->table->exponent == e) {
            table = *node->table;
            return;
        }
        if (!node->next)
            break;
        node = node->next;
    }
    _glNewExpCacheEntry(gc, &table, node, k, e);
}

namespace {

// ---------------------------------------------------------------------------
// Values

// How a form's values become light state: colours, every other value and
// enumerants.
struct FloatValues {
    using T = GLfloat;
    static float color(T v) { return v; }
    static float plain(T v) { return v; }
    // The range test keeps the conversion to int32_t defined. NaN and values of 2^31 or more in
    // magnitude give 0, which is no accepted colour control, so they end as GL_INVALID_ENUM. A
    // fraction is dropped: 33274.5 is read as 33274, GL_SEPARATE_SPECULAR_COLOR.
    static GLenum enumerant(T v) { return std::fabs(v) < 2147483648.0f ? GLenum(int32_t(v)) : 0; }
};

struct IntValues {
    using T = GLint;
    static float color(T v) { return scaleColorComponent(v); }
    // Not scaled: an integer position of 5 becomes 5.0f. Magnitudes above 2^24 round to the
    // nearest float.
    static float plain(T v) { return float(v); }
    // Taken straight from the integer, with no detour through float.
    static GLenum enumerant(T v) { return GLenum(v); }
};

// 0 <= v <= top, NaN excluded.
bool within(float v, float top) { return v >= 0.0f && v <= top; }

void copy4(float* to, const float* from) { std::memcpy(to, from, 4 * sizeof(float)); }

// What each lighting pname takes: the value count of glLight, glLightModel
// and glMaterial (0: not that call's), and whether its values are colours.
struct LightingPname {
    GLenum pname;
    // Each count also decides how many elements convertValues reads from the caller's array, so
    // one that is too large reads past its end.
    int8_t light, model, material;
    bool color;
};
// Searched by value, so the order of rows is free. A new glLight row also needs its own case in
// storeLight and getLight, whose default branches take any pname left over as an attenuation; the
// model and material switches end in such a default too.
constexpr LightingPname kLightingPnames[] = {
    {GL_AMBIENT, 4, 0, 4, true},
    {GL_DIFFUSE, 4, 0, 4, true},
    {GL_SPECULAR, 4, 0, 4, true},
    {GL_POSITION, 4, 0, 0, false},
    {GL_SPOT_DIRECTION, 3, 0, 0, false},
    {GL_SPOT_EXPONENT, 1, 0, 0, false},
    {GL_SPOT_CUTOFF, 1, 0, 0, false},
    {GL_CONSTANT_ATTENUATION, 1, 0, 0, false},
    {GL_LINEAR_ATTENUATION, 1, 0, 0, false},
    {GL_QUADRATIC_ATTENUATION, 1, 0, 0, false},
    {GL_EMISSION, 0, 0, 4, true},
    {GL_SHININESS, 0, 0, 1, false},
    {GL_AMBIENT_AND_DIFFUSE, 0, 0, 4, true},
    {GL_COLOR_INDEXES, 0, 0, 3, false},
    {GL_LIGHT_MODEL_LOCAL_VIEWER, 0, 1, 0, false},
    {GL_LIGHT_MODEL_TWO_SIDE, 0, 1, 0, false},
    {GL_LIGHT_MODEL_AMBIENT, 0, 4, 0, true},
    {GL_LIGHT_MODEL_COLOR_CONTROL, 0, 1, 0, false},
};

const LightingPname* findPname(GLenum pname)
{
    for (const LightingPname& p : kLightingPnames)
        if (p.pname == pname)
            return &p;
    // Callers that use the row without a test have to get a positive countOf first.
    return nullptr;
}

// The count of one call's column, or -1280.
int countOf(GLenum pname, int8_t LightingPname::* column)
{
    const LightingPname* p = findPname(pname);
    // A known pname with 0 in this column is refused like an unknown one: GL_SHININESS asked of
    // the glLight column gives -1280, of the glMaterial column 1.
    return p && p->*column ? p->*column : -int(GL_INVALID_ENUM);
}

// A form's values as floats: the pname's count (one for a scalar form,
// which takes only single-value pnames), or false with GL_INVALID_ENUM.
template <class V>
bool convertValues(GLContext* gc, GLenum pname, int8_t LightingPname::* column, const typename V::T* in, bool scalar,
                   float v[4])
{
    const int count = countOf(pname, column);
    // The scalar forms pass the address of a single parameter, so a pname of three or four values
    // has to be refused before the loop reads past it.
    if (count < 0 || (scalar && count != 1)) {
        recordError(gc, GL_INVALID_ENUM);
        return false;
    }
    const bool color = findPname(pname)->color;
    // Only the first count elements of v are set. After GL_SPOT_DIRECTION v[3] is indeterminate,
    // and storeLight must not read it.
    for (int k = 0; k < count; ++k)
        v[k] = color ? V::color(in[k]) : V::plain(in[k]);
    return true;
}

// ---------------------------------------------------------------------------
// glLight

// The eye position of a light given at p under the current modelview.  A
// light exactly down -z at infinity is tilted a little, so that the
// infinite-viewer half vector never has length zero.
void eyePositionOf(GLContext* gc, const float p[4], float e[4])
{
    // Uses the modelview at the time of the call; later matrix changes do not move a light already
    // placed.
    const Matrix& m = *gc->transform.modelviewStack.top;
    if (m.nonIdentity)
        transformPoint(e, m.elements, p[0], p[1], p[2], p[3]);
    else
        copy4(e, p);
    // Brings a homogeneous position to w = 1: (2, 4, 6, 2) under the identity becomes (1, 2, 3,
    // 1). The test for 0 avoids a division by zero and the test for 1 saves a needless one.
    if (e[3] != 0.0f && e[3] != 1.0f) {
        const float r = 1.0f / e[3];
        e[0] *= r;
        e[1] *= r;
        e[2] *= r;
    }
    // Decided by the w the application gave, not the transformed one, so a directional light stays
    // directional under any matrix. The stored w is therefore exactly 0 or 1.
    e[3] = p[3] == 0.0f ? 0.0f : 1.0f;
    // The bits are those of -1.0f. The sum leaves z near -0.99999, so adding a viewer direction of
    // (0, 0, 1) still leaves a length of about 1e-5 to divide by.
    if (e[0] == 0.0f && e[1] == 0.0f && std::bit_cast<uint32_t>(e[2]) == 0xBF800000 && e[3] == 0.0f)
        e[2] += 1e-5f;
}

// Takes the direction to eye space as the plane through the light with normal d. It reads the
// position stored at that moment, so the position has to be set first if the two belong together.
void spotDirectionOf(GLContext* gc, LightSource& s, const float d[3])
{
    const float* p = s.position;
    // The fourth component makes the plane contain the light: d = (0, 0, -1) with position (0, 0,
    // 5, 1) gives 5, and -z + 5 is 0 at z = 5. A directional light has w = 0 and no point to pass
    // through, so it gets 0 instead of a division by zero.
    const float plane[4] = {d[0], d[1], d[2], p[3] != 0.0f ? -(d[0] * p[0] + d[1] * p[1] + d[2] * p[2]) / p[3] : 0.0f};
    planeToEyeSpace(gc, plane, s.spotDirection);
    // Kept beside the unnormalised vector because the two have different readers: glGetLight
    // answers spotDirection, while the adapter is sent the unit one.
    _glNormalizeVector(s.spotDirectionUnit, s.spotDirection);
}

// Appends one header and three floats, 4 words, and returns the advanced pointer. Alpha is not
// sent. The caller must have reserved the room.
uint32_t* writeLightColor(uint32_t* w, uint32_t bank, int n, const float* rgb)
{
    w = putWords(w, blockHeader(bank + n, 0x7));
    return putFloats(w, rgb, 3);
}

constexpr float kDark[3] = {0, 0, 0};

// The diffuse and specular words of light n: dark while the adapter holds
// the neutral substitute of a light at (0, 0, 0, 0).
uint32_t* writeShadedColors(GLContext* gc, uint32_t* w, int n)
{
    // The substitution happens only in the words written. The stored colours stay as the
    // application set them, so queries still answer them and they can be sent again once the light
    // moves.
    const LightSource& s = gc->light.lights[n];
    w = writeLightColor(w, bank::LightDiffuse, n, s.nullPosition ? kDark : s.diffuse);
    return writeLightColor(w, bank::LightSpecular, n, s.nullPosition ? kDark : s.specular);
}

// The position words.  The adapter cannot take a light at (0, 0, 0, 0): it
// gets a dark light down +z instead until the light moves.
uint32_t* writeLightPosition(GLContext* gc, uint32_t* w, int n)
{
    static constexpr float kNeutral[4] = {0, 0, 1.0f, 0};
    const LightSource& s = gc->light.lights[n];
    w = putWords(w, blockHeader(bank::LightPosition + n, 0xF));
    return writeShadedColors(gc, putFloats(w, s.nullPosition ? kNeutral : s.eyePosition, 4), n);
}
// The position is a header and four floats, 5 words; the diffuse and specular blocks of
// writeShadedColors add 4 each, which makes 13.
constexpr uint32_t kLightPositionWords = 5 + 8;

// Applied to the eye position, whose w is 0 or 1. A local light sitting exactly at the eye, (0, 0,
// 0, 1), is therefore not taken for the null light. Negative zeros compare equal to zero and
// count.
bool zeroPosition(const float e[4]) { return e[0] == 0.0f && e[1] == 0.0f && e[2] == 0.0f && e[3] == 0.0f; }

// Gives light n's slot back to the application when the zero-intensity
// workaround holds it, before the application's colour is stored.
void releaseWorkaroundLight(GLContext* gc, int n)
{
    // The workaround is recorded in two places, a single slot number and a mask with one bit per
    // light, and both are checked. For light 3 the mask bit is 8.
    EnableState& e = gc->enable;
    if (e.waLightSlot == n) {
        DisableWALight(gc, n);
        e.waLightSlot = -1;
    }
    if (GlobalConfiguration.settings.driverVariant == 0 && (e.waLightMask & (1u << n))) {
        DisableWALight(gc, n);
        e.waLightMask &= ~(1u << n);
    }
}

template <SetterPath P>
void storeLight(GLContext* gc, int n, GLenum pname, const float* v)
{
    LightSource& s = gc->light.lights[n];
    // Stays null on the record path. On the render path each case that reaches the end of the
    // switch has called room first, so the pointer stored there is valid.
    uint32_t* w = nullptr;
    auto room = [&](uint32_t words) { w = kxReserveWords(gc, words); };
    switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR: {
        // Has to come before copy4: the workaround must let go of the light while the field still
        // holds the old colour.
        releaseWorkaroundLight(gc, n);
        float* field = pname == GL_AMBIENT ? s.ambient : pname == GL_DIFFUSE ? s.diffuse : s.specular;
        copy4(field, v);
        if constexpr (P == SetterPath::Render) {
            room(4);
            const uint32_t b = pname == GL_AMBIENT   ? bank::LightAmbient
                               : pname == GL_DIFFUSE ? bank::LightDiffuse
                                                     : bank::LightSpecular;
            // Ambient goes out as stored even for a light at (0, 0, 0, 0); just diffuse and
            // specular are held dark. The field itself keeps the application's colour either way.
            w = writeLightColor(w, b, n, pname != GL_AMBIENT && s.nullPosition ? kDark : field);
        }
        break;
    }
    case GL_POSITION: {
        copy4(s.position, v);
        eyePositionOf(gc, v, s.eyePosition);
        // Kept on both paths: validation sends the substitute by it.
        const bool wasNull = s.nullPosition;
        // Has to follow the read of wasNull, or the move away from (0, 0, 0, 0) would go
        // unnoticed.
        s.nullPosition = zeroPosition(s.eyePosition);
        if constexpr (P == SetterPath::Render) {
            // Reserves for the longer branch. The shorter one uses 5 of the 13 words, and the
            // write pointer stored at the end covers just what was written.
            room(kLightPositionWords);
            // The colours go along when the light becomes null, to darken it, and when it stops
            // being null, because the adapter still holds the dark ones. A move between two
            // ordinary positions needs the position alone.
            w = (s.nullPosition || wasNull) ? writeLightPosition(gc, w, n)
                                            : putFloats(putWords(w, blockHeader(bank::LightPosition + n, 0xF)),
                                                        s.eyePosition, 4);
        }
        break;
    }
    case GL_SPOT_DIRECTION:
        spotDirectionOf(gc, s, v);
        if constexpr (P == SetterPath::Render) {
            room(4);
            w = putFloats(putWords(w, blockHeader(bank::LightSpotDirection + n, 0x7)), s.spotDirectionUnit, 3);
        }
        break;
    case GL_SPOT_EXPONENT:
        // Tested before anything is stored or reserved, so a refused value leaves the state,
        // lightingChanged and the command stream as they were. ExpTableLookup also relies on this
        // range for its index.
        if (!within(v[0], 128.0f)) {
            recordError(gc, GL_INVALID_VALUE);
            return;
        }
        // An unchanged exponent skips the lock and the list walk. This relies on the table already
        // matching spotExponent, which _glInitLightState sets up for the initial 0.
        if (v[0] != s.spotExponent) {
            s.spotExponent = v[0];
            ExpTableLookup(gc, s.spotTable, v[0]);
        }
        if constexpr (P == SetterPath::Render) {
            room(kRegisterWords);
            w = putWords(w, registerHeader(reg::SpotExponent + n), floatWord(s.spotExponent));
        }
        break;
    case GL_SPOT_CUTOFF:
        // 180 means no cone and is the one value above 90 that is accepted: 90 passes, 90.5 and
        // 179 are refused.
        if (v[0] != 180.0f && !within(v[0], 90.0f)) {
            recordError(gc, GL_INVALID_VALUE);
            return;
        }
        // The degrees are kept for glGetLight; lighting wants the cosine, about 0.5 for 60 degrees
        // and -1 for 180.
        s.spotCutoff = v[0];
        // The degrees times the float nearest pi / 180, exact in double.
        s.spotCosCutoff = float(std::cos(double(v[0]) * double(0.0174532924f)));
        if constexpr (P == SetterPath::Render) {
            room(kRegisterWords);
            w = putWords(w, registerHeader(reg::SpotCosCutoff + n), floatWord(s.spotCosCutoff));
        }
        break;
    default: {  // the three attenuations
        // Written as a negated comparison so that NaN is refused along with negative values. There
        // is no upper limit.
        if (!(v[0] >= 0.0f)) {
            recordError(gc, GL_INVALID_VALUE);
            return;
        }
        // Relies on the constant, linear and quadratic enumerants being consecutive, which gives
        // 0, 1 and 2. The table lookup in convertValues has already kept other pnames out of this
        // branch.
        const int k = int(pname - GL_CONSTANT_ATTENUATION);
        float* field[3] = {&s.constantAttenuation, &s.linearAttenuation, &s.quadraticAttenuation};
        *field[k] = v[0];
        if constexpr (P == SetterPath::Render) {
            room(kRegisterWords);
            // The registers of one attenuation kind lie together, the kinds 0x10 apart: the linear
            // term (k = 1) of light 2 is at ConstantAttenuation + 0x12.
            w = putWords(w, registerHeader(reg::ConstantAttenuation + 0x10 * uint32_t(k) + n), floatWord(v[0]));
        }
        break;
    }
    }
    // Reached by accepted values only, since the refusals return from inside the switch.
    gc->light.lightingChanged = 1;
    if constexpr (P == SetterPath::Render)
        gc->cmd.writePointer = w;
}

template <SetterPath P, class V>
void lightForm(GLContext* gc, GLenum light, GLenum pname, const typename V::T* in, bool scalar)
{
    if (!enterSetter<P>(gc, kGroupLighting))
        return;
    float v[4];
    // The light number is checked before anything, the workaround light
    // included, is touched.
    const uint32_t n = light - GL_LIGHT0;
    // The subtraction is unsigned, so a name below GL_LIGHT0 wraps to a huge number and this one
    // comparison refuses both ends.
    if (n >= uint32_t(kMaxLights)) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    if (convertValues<V>(gc, pname, &LightingPname::light, in, scalar, v))
        storeLight<P>(gc, int(n), pname, v);
}

// ---------------------------------------------------------------------------
// glLightModel

enum class ModelPath { Record, Render, ColorIndex };

// The two-sided register of the render path: the culling cases and the
// front-cull set of an RGBA context.
uint32_t* writeTwoSided(GLContext* gc, uint32_t* w, bool on)
{
    // Turning two-sided lighting on is left to writeTwoSidedCase. Turning it off clears the
    // polygon bits here and undoes the negated matrices if they are in force.
    if (on)
        return writeTwoSidedCase(gc, w);
    w = putWords(w, stateHeader(statereg::Polygon, 0x04), 0u);
    if (gc->transform.negateMatrices) {
        w = DisableSWWConstAlpha(gc, w);
        // Cleared together with the adapter's setting. The flag also feeds colorMaterialFaceCode,
        // so later glMaterial and glColorMaterial words are addressed by its new value.
        gc->transform.negateMatrices = 0;
    }
    return w;
}

// One body for three paths: Record stores and marks, Render also writes the registers, and
// ColorIndex writes nothing but the polygon bits of two-sided lighting.
template <ModelPath P, class V>
void lightModelForm(GLContext* gc, GLenum pname, const typename V::T* in, bool scalar)
{
    // The colour-index forms mark nothing: they are not the record table's.
    constexpr SetterPath path = P == ModelPath::Record ? SetterPath::Record : SetterPath::Render;
    if (!enterSetter<path>(gc, kGroupLighting))
        return;
    float v[4];
    if (!convertValues<V>(gc, pname, &LightingPname::model, in, scalar, v))
        return;
    LightState& l = gc->light;
    // Set also when a colour-control value is refused: harmless, the cache
    // is only rebuilt.
    l.lightingChanged = 1;
    // The culling words depend on two-sided lighting and on lighting being enabled. With lighting
    // off, the render path writes the TwoSided register and leaves the polygon state alone.
    const bool lighting = gc->enable.lightEnables & kLightLighting;
    uint32_t* w = nullptr;
    switch (pname) {
    case GL_LIGHT_MODEL_LOCAL_VIEWER:
        // Any non-zero value switches it on, fractions such as 0.5 included.
        l.lightModelLocalViewer = v[0] != 0.0f;
        if (P == ModelPath::Render)
            w = putWords(kxReserveWords(gc, kRegisterWords), registerHeader(reg::LocalViewer),
                         uint32_t(l.lightModelLocalViewer));
        break;
    case GL_LIGHT_MODEL_TWO_SIDE:
        l.lightModelTwoSide = v[0] != 0.0f;
        if (P == ModelPath::Render) {
            w = putWords(kxReserveWords(gc, kRegisterWords + kDisableSwwWords), registerHeader(reg::TwoSided),
                         uint32_t(l.lightModelTwoSide));
            if (lighting)
                w = writeTwoSided(gc, w, l.lightModelTwoSide);
        } else if (P == ModelPath::ColorIndex && lighting) {
            w = putWords(kxReserveWords(gc, kRegisterWords), stateHeader(statereg::Polygon, 0x04),
                         l.lightModelTwoSide ? 0x100u : 0u);
        }
        break;
    case GL_LIGHT_MODEL_AMBIENT:
        copy4(l.lightModelAmbient, v);
        if (P == ModelPath::Render)
            w = putFloats(putWords(kxReserveWords(gc, 4), blockHeader(bank::LightModelAmbient, 0x7)),
                          l.lightModelAmbient, 3);
        break;
    default: {  // GL_LIGHT_MODEL_COLOR_CONTROL
        // Read from the caller's own value rather than from v, so that each form converts it by
        // its own enumerant rule.
        const GLenum control = V::enumerant(in[0]);
        if (control != GL_SINGLE_COLOR && control != GL_SEPARATE_SPECULAR_COLOR) {
            recordError(gc, GL_INVALID_ENUM);
            return;
        }
        l.lightModelColorControl = control == GL_SEPARATE_SPECULAR_COLOR;
        if (P == ModelPath::Render)
            w = putWords(kxReserveWords(gc, kRegisterWords), controlHeader(ctl::ShadingControl, 0x04),
                         l.lightModelColorControl ? 0x100u : 0u);
        break;
    }
    }
    // Null means that this path had nothing to send; storing it would destroy the command stream's
    // position.
    if (w)
        gc->cmd.writePointer = w;
}

// ---------------------------------------------------------------------------
// glMaterial

// The materials a face selects: a bit each, front 1, back 2.
uint32_t materialFaces(GLenum face)
{
    // 0 doubles as the answer for an invalid face, which materialForm and colorMaterial turn into
    // GL_INVALID_ENUM. Bit k stands for materials[k].
    switch (face) {
    case GL_FRONT: return 1;
    case GL_BACK: return 2;
    case GL_FRONT_AND_BACK: return 3;
    default: return 0;
    }
}

// Stores one converted pname into the front (0) or back (1) material and refreshes what is derived
// from it. It checks nothing: materialForm must have validated the pname and the shininess range.
void SetMaterialFace(GLContext* gc, int face, GLenum pname, const float* v)
{
    MaterialState& m = gc->light.materials[face];
    LightingCache& c = gc->lightingCache;
    int32_t& diffuseAlpha = face ? c.diffuseAlphaBack : c.diffuseAlphaFront;
    switch (pname) {
    case GL_AMBIENT: copy4(m.ambient, v); break;
    case GL_SPECULAR: copy4(m.specular, v); break;
    case GL_EMISSION: copy4(m.emission, v); break;
    // The same four values go to both fields; falling through also refreshes the cached alpha,
    // which belongs to diffuse.
    case GL_AMBIENT_AND_DIFFUSE: copy4(m.ambient, v); [[fallthrough]];
    case GL_DIFFUSE:
        copy4(m.diffuse, v);
        diffuseAlpha = alphaByte(v[3]);
        break;
    case GL_SHININESS:
        // Neither the table nor the lighting cache depends on a repeated value, so lightingChanged
        // is left alone too.
        if (v[0] == m.shininess)
            return;
        m.shininess = v[0];
        ExpTableLookup(gc, m.shininessTable, v[0]);
        break;
    default:  // GL_COLOR_INDEXES
        m.colorIndexAmbient = v[0];
        m.colorIndexDiffuse = v[1];
        m.colorIndexSpecular = v[2];
        // Returns past the mark: changed colour indexes do not set lightingChanged.
        return;
    }
    gc->light.lightingChanged = 1;
}

// The words of one material pname for face code f, from m.
constexpr uint32_t kMaterialWords = 9;
// The longest answer is GL_AMBIENT_AND_DIFFUSE: 4 words of ambient and 5 of diffuse, which is
// where kMaterialWords comes from. Any colour pname added here must stay within that reservation
// or raise it.
uint32_t* writeMaterialWords(uint32_t* w, GLenum pname, const MaterialState& m, uint32_t f)
{
    switch (pname) {
    case GL_AMBIENT: return putFloats(putWords(w, blockHeader(bank::MaterialAmbient + f, 0x7)), m.ambient, 3);
    case GL_SPECULAR: return putFloats(putWords(w, blockHeader(bank::MaterialSpecular + f, 0x7)), m.specular, 3);
    case GL_EMISSION: return putFloats(putWords(w, blockHeader(bank::MaterialEmission + f, 0x7)), m.emission, 3);
    case GL_AMBIENT_AND_DIFFUSE:
        w = putFloats(putWords(w, blockHeader(bank::MaterialAmbient + f, 0x7)), m.ambient, 3);
        [[fallthrough]];
    // Diffuse is the one colour sent with its alpha, hence mask 0xF and four floats: OpenGL takes
    // the alpha of a lit vertex from the diffuse material.
    case GL_DIFFUSE: return putFloats(putWords(w, blockHeader(bank::MaterialDiffuse + f, 0xF)), m.diffuse, 4);
    case GL_SHININESS: return putWords(w, registerHeader(reg::Shininess + f), floatWord(m.shininess));
    // Returning w unchanged leaves the write pointer where the reservation began, so nothing is
    // added to the stream.
    default: return w;  // the colour indexes are the processor's only
    }
}

// glMaterial is legal between Begin and End: no such test here.
template <SetterPath P, class V>
void materialForm(GLContext* gc, GLenum face, GLenum pname, const typename V::T* in, bool scalar)
{
    if constexpr (P == SetterPath::Record)
        gc->attrib.attributeDirty |= kGroupLighting;
    const uint32_t faces = materialFaces(face);
    if (!faces) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    float v[4];
    if (!convertValues<V>(gc, pname, &LightingPname::material, in, scalar, v))
        return;
    // Has to be tested before SetMaterialFace, which passes the value on to ExpTableLookup as an
    // index. NaN fails within and is refused here as well.
    if (pname == GL_SHININESS && !within(v[0], 128.0f)) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    // GL_FRONT_AND_BACK gives faces = 3 and runs both rounds; GL_BACK gives 2 and skips the first.
    for (int k = 0; k < 2; ++k)
        if (faces & (1u << k))
            SetMaterialFace(gc, k, pname, v);
    if constexpr (P == SetterPath::Render) {
        // After the loop both selected materials hold the same values for this pname, so the front
        // one can speak for both. The face code tells the adapter which of them to set.
        const MaterialState& sent = gc->light.materials[(faces & 1) ? 0 : 1];
        gc->cmd.writePointer = writeMaterialWords(kxReserveWords(gc, kMaterialWords), pname, sent,
                                                  colorMaterialFaceCode(face, gc->transform.negateMatrices));
    }
}

// ---------------------------------------------------------------------------
// glShadeModel and glColorMaterial

template <SetterPath P>
void shadeModel(GLContext* gc, GLenum mode)
{
    if (!enterSetter<P>(gc, kGroupLighting))
        return;
    if (mode != GL_FLAT && mode != GL_SMOOTH) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    // Stored before settle, because the writer below captures nothing and reads the mode back from
    // the context.
    gc->light.shadeModel = mode;
    settle<P>(gc, kGroupLighting, kRegisterWords, [](GLContext* gc, uint32_t* w) {
        return putWords(w, controlHeader(ctl::ShadingControl, 0x02), gc->light.shadeModel == GL_FLAT ? 0x10u : 0u);
    });
}

// The parameters that can follow the current colour. GL_SHININESS and GL_COLOR_INDEXES are valid
// for glMaterial but refused here.
bool colorMaterialMode(GLenum mode)
{
    switch (mode) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE: return true;
    default: return false;
    }
}

template <SetterPath P>
void colorMaterial(GLContext* gc, GLenum face, GLenum mode)
{
    if (!enterSetter<P>(gc, kGroupLighting))
        return;
    // Both arguments are checked before either is stored, so a refused call leaves the old pair
    // complete.
    if (!materialFaces(face) || !colorMaterialMode(mode)) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    LightState& l = gc->light;
    l.colorMaterialFace = face;
    l.colorMaterialParameter = mode;
    // Comes after the new face and parameter are stored, so that an enabled colour material takes
    // effect with the new pair at once.
    if (gc->enable.lightEnables & kLightColorMaterial)
        _glChangeMaterialColor(gc);
    settle<P>(gc, kGroupLighting, kRegisterWords, [](GLContext* gc, uint32_t* w) {
        const LightState& l = gc->light;
        // The face selects the register and the parameter is the value written to it. The
        // negated-matrix flag takes part in choosing the register.
        return putWords(w,
                        registerHeader(reg::ColorMaterialFace +
                                       colorMaterialFaceCode(l.colorMaterialFace, gc->transform.negateMatrices)),
                        colorMaterialParameterCode(l.colorMaterialParameter));
    });
}

// ---------------------------------------------------------------------------
// Queries

// Colours answer by the normalised rule; every other value as stored,
// truncated toward zero in the integer forms.
template <class T>
void answer(GLContext* gc, T* params, const float* v, int n, bool color)
{
    // The integer colour rule takes no count, which holds because the colour rows of
    // kLightingPnames have four values wherever they have any. A colour row with another count
    // would need its own handling.
    if constexpr (std::is_same_v<T, GLint>) {
        if (color) {
            _glUnScaleColori(gc, params, v);
            return;
        }
        // -2.7 answers -2, and 0.9 answers 0.
        for (int k = 0; k < n; ++k)
            params[k] = lowWordOfTruncation(double(v[k]));
    } else {
        for (int k = 0; k < n; ++k)
            params[k] = v[k];
    }
}

template <class T>
void getLight(GLContext* gc, GLenum light, GLenum pname, T* params)
{
    if (refusedInsideBeginEnd(gc))
        return;
    const uint32_t n = light - GL_LIGHT0;
    // A negative count covers pnames that are unknown or belong to another call, so the switch
    // below meets glLight pnames alone and its default can be the quadratic term.
    const int count = countOf(pname, &LightingPname::light);
    if (n >= uint32_t(kMaxLights) || count < 0) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    const LightSource& s = gc->light.lights[n];
    const float* v;
    switch (pname) {
    case GL_AMBIENT: v = s.ambient; break;
    case GL_DIFFUSE: v = s.diffuse; break;
    case GL_SPECULAR: v = s.specular; break;
    case GL_POSITION: v = s.position; break;  // as the application gave it
    // The eye-space direction as planeToEyeSpace left it, not the normalised copy.
    case GL_SPOT_DIRECTION: v = s.spotDirection; break;
    case GL_SPOT_EXPONENT: v = &s.spotExponent; break;
    case GL_SPOT_CUTOFF: v = &s.spotCutoff; break;
    case GL_CONSTANT_ATTENUATION: v = &s.constantAttenuation; break;
    case GL_LINEAR_ATTENUATION: v = &s.linearAttenuation; break;
    default: v = &s.quadraticAttenuation; break;
    }
    answer(gc, params, v, count, findPname(pname)->color);
}

template <class T>
void getMaterial(GLContext* gc, GLenum face, GLenum pname, T* params)
{
    if (refusedInsideBeginEnd(gc))
        return;
    const int count = countOf(pname, &LightingPname::material);
    // GL_AMBIENT_AND_DIFFUSE has a count because glMaterial accepts it, but it names two colours
    // and a query answers one, so it is refused by name. GL_FRONT_AND_BACK is refused for the same
    // reason.
    if ((face != GL_FRONT && face != GL_BACK) || count < 0 || pname == GL_AMBIENT_AND_DIFFUSE) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    // With colour material enabled, the tracked fields are brought up to date before they are
    // read.
    if (gc->enable.lightEnables & kLightColorMaterial)
        _glChangeMaterialColor(gc);
    // The comparison gives the index: 0 for front, 1 for back.
    const MaterialState& m = gc->light.materials[face == GL_BACK];
    // Gathered in the order SetMaterialFace takes them, ambient, diffuse, specular, so that the
    // answer does not depend on how MaterialState lays out the fields.
    const float indexes[3] = {m.colorIndexAmbient, m.colorIndexDiffuse, m.colorIndexSpecular};
    const float* v;
    switch (pname) {
    case GL_AMBIENT: v = m.ambient; break;
    case GL_DIFFUSE: v = m.diffuse; break;
    case GL_SPECULAR: v = m.specular; break;
    case GL_EMISSION: v = m.emission; break;
    case GL_SHININESS: v = &m.shininess; break;
    default: v = indexes; break;
    }
    answer(gc, params, v, count, findPname(pname)->color);
}

}  // namespace

// ---------------------------------------------------------------------------
// Table functions

int _icd_glLightfv_size(GLenum pname) { return countOf(pname, &LightingPname::light); }
// The integer forms take as many values as the float forms. The answer is negative for a pname the
// call does not take, so its sign has to be tested before it is used as a size.
int _icd_glLightiv_size(GLenum pname) { return countOf(pname, &LightingPname::light); }
int _icd_glLightModelfv_size(GLenum pname) { return countOf(pname, &LightingPname::model); }
int _icd_glLightModeliv_size(GLenum pname) { return countOf(pname, &LightingPname::model); }
int _icd_glMaterialfv_size(GLenum pname) { return countOf(pname, &LightingPname::material); }
int _icd_glMaterialiv_size(GLenum pname) { return countOf(pname, &LightingPname::material); }

// Defines the four glLight forms, glShadeModel and glColorMaterial for one path. The scalar forms
// pass the address of their parameter with scalar set to true, which limits them to single-value
// pnames; the vector forms pass the caller's pointer on.
#define KX_LIGHT_FORMS(prefix, path)                                                                \
    void prefix##Lightf(GLContext* gc, GLenum light, GLenum pname, GLfloat v)                       \
    {                                                                                               \
        lightForm<path, FloatValues>(gc, light, pname, &v, true);                                   \
    }                                                                                               \
    void prefix##Lighti(GLContext* gc, GLenum light, GLenum pname, GLint v)                         \
    {                                                                                               \
        lightForm<path, IntValues>(gc, light, pname, &v, true);                                     \
    }                                                                                               \
    void prefix##Lightfv(GLContext* gc, GLenum light, GLenum pname, const GLfloat* v)               \
    {                                                                                               \
        lightForm<path, FloatValues>(gc, light, pname, v, false);                                   \
    }                                                                                               \
    void prefix##Lightiv(GLContext* gc, GLenum light, GLenum pname, const GLint* v)                 \
    {                                                                                               \
        lightForm<path, IntValues>(gc, light, pname, v, false);                                     \
    }                                                                                               \
    void prefix##ShadeModel(GLContext* gc, GLenum mode) { shadeModel<path>(gc, mode); }             \
    void prefix##ColorMaterial(GLContext* gc, GLenum face, GLenum mode) { colorMaterial<path>(gc, face, mode); }
// The out_ functions store and mark, the rout_ functions store and write the adapter's words; both
// run the same templates, so validation cannot drift apart between them.
KX_LIGHT_FORMS(out_, SetterPath::Record)
KX_LIGHT_FORMS(rout_, SetterPath::Render)
#undef KX_LIGHT_FORMS

#define KX_LIGHT_MODEL_FORMS(prefix, suffix, path)                                                  \
    void prefix##LightModelf##suffix(GLContext* gc, GLenum pname, GLfloat v)                        \
    {                                                                                               \
        lightModelForm<path, FloatValues>(gc, pname, &v, true);                                     \
    }                                                                                               \
    void prefix##LightModeli##suffix(GLContext* gc, GLenum pname, GLint v)                          \
    {                                                                                               \
        lightModelForm<path, IntValues>(gc, pname, &v, true);                                       \
    }                                                                                               \
    void prefix##LightModelfv##suffix(GLContext* gc, GLenum pname, const GLfloat* v)                \
    {                                                                                               \
        lightModelForm<path, FloatValues>(gc, pname, v, false);                                     \
    }                                                                                               \
    void prefix##LightModeliv##suffix(GLContext* gc, GLenum pname, const GLint* v)                  \
    {                                                                                               \
        lightModelForm<path, IntValues>(gc, pname, v, false);                                       \
    }
KX_LIGHT_MODEL_FORMS(out_, , ModelPath::Record)
KX_LIGHT_MODEL_FORMS(rout_, , ModelPath::Render)
KX_LIGHT_MODEL_FORMS(rout_, _cmap, ModelPath::ColorIndex)
#undef KX_LIGHT_MODEL_FORMS

#define KX_MATERIAL_FORMS(prefix, path)                                                             \
    void prefix##Materialf(GLContext* gc, GLenum face, GLenum pname, GLfloat v)                     \
    {                                                                                               \
        materialForm<path, FloatValues>(gc, face, pname, &v, true);                                 \
    }                                                                                               \
    void prefix##Materiali(GLContext* gc, GLenum face, GLenum pname, GLint v)                       \
    {                                                                                               \
        materialForm<path, IntValues>(gc, face, pname, &v, true);                                   \
    }                                                                                               \
    void prefix##Materialfv(GLContext* gc, GLenum face, GLenum pname, const GLfloat* v)             \
    {                                                                                               \
        materialForm<path, FloatValues>(gc, face, pname, v, false);                                 \
    }                                                                                               \
    void prefix##Materialiv(GLContext* gc, GLenum face, GLenum pname, const GLint* v)               \
    {                                                                                               \
        materialForm<path, IntValues>(gc, face, pname, v, false);                                   \
    }
KX_MATERIAL_FORMS(inv_, SetterPath::Record)
KX_MATERIAL_FORMS(rinv_, SetterPath::Render)
#undef KX_MATERIAL_FORMS

void out_GetLightfv(GLContext* gc, GLenum light, GLenum pname, GLfloat* params) { getLight(gc, light, pname, params); }
// The template type follows from params: here colours are rescaled and other values truncated,
// while the float form above copies the stored values.
void out_GetLightiv(GLContext* gc, GLenum light, GLenum pname, GLint* params) { getLight(gc, light, pname, params); }
void out_GetMaterialfv(GLContext* gc, GLenum face, GLenum pname, GLfloat* params)
{
    getMaterial(gc, face, pname, params);
}
void out_GetMaterialiv(GLContext* gc, GLenum face, GLenum pname, GLint* params)
{
    getMaterial(gc, face, pname, params);
}

// ---------------------------------------------------------------------------
// Initial state

void _glInitLightState(GLContext* gc)
{
    auto fill4 = [](float* v, float a, float b, float c, float d) {
        v[0] = a;
        v[1] = b;
        v[2] = c;
        v[3] = d;
    };
    LightState& l = gc->light;
    fill4(l.lightModelAmbient, 0.2f, 0.2f, 0.2f, 1.0f);
    MaterialState& front = l.materials[0];
    fill4(front.ambient, 0.2f, 0.2f, 0.2f, 1.0f);
    fill4(front.diffuse, 0.8f, 0.8f, 0.8f, 1.0f);
    fill4(front.specular, 0, 0, 0, 1.0f);
    fill4(front.emission, 0, 0, 0, 1.0f);
    front.shininess = 0;
    // Comes before the front material is copied below, so the back one receives the table as well.
    // SetMaterialFace skips the lookup for an unchanged shininess, so an initial glMaterial with 0
    // would not fill it.
    ExpTableLookup(gc, front.shininessTable, 0.0f);
    front.colorIndexAmbient = 0;
    front.colorIndexSpecular = 1.0f;
    front.colorIndexDiffuse = 1.0f;
    l.materials[1] = front;
    for (int i = 0; i < kMaxLights; ++i) {
        LightSource& s = l.lights[i];
        // OpenGL gives light 0 white diffuse and specular and leaves the other lights black, so
        // enabling light 0 alone already shows something.
        const float on = i == 0 ? 1.0f : 0.0f;
        fill4(s.ambient, 0, 0, 0, 1.0f);
        fill4(s.diffuse, on, on, on, 1.0f);
        fill4(s.specular, on, on, on, 1.0f);
        fill4(s.position, 0, 0, 1.0f, 0);
        fill4(s.eyePosition, 0, 0, 1.0f, 0);
        fill4(s.spotDirection, 0, 0, -1.0f, 0);
        fill4(s.spotDirectionUnit, 0, 0, -1.0f, 0);
        s.spotExponent = 0;
        // The table must match spotExponent from the start, because storeLight skips the lookup
        // when the value is unchanged.
        ExpTableLookup(gc, s.spotTable, 0.0f);
        s.spotCutoff = 180.0f;
        // The cosine of the 180 degrees above, written out; storeLight would derive the same pair.
        s.spotCosCutoff = -1.0f;
        s.constantAttenuation = 1.0f;
        s.linearAttenuation = 0;
        s.quadraticAttenuation = 0;
        s.nullPosition = 0;
        // Mirrors the default eye position and spot direction in the lighting cache. Only the z
        // components are set; the others rely on the context having been zero-filled.
        LightRecord& r = gc->lightingCache.lightRecords[i];
        r.eyePosition[2] = 1.0f;
        r.spotDirectionUnit[2] = -1.0f;
    }
    l.colorMaterialFace = GL_FRONT_AND_BACK;
    l.colorMaterialParameter = GL_AMBIENT_AND_DIFFUSE;
    l.shadeModel = GL_SMOOTH;
    l.enabledLightCount = 0;
    // Forces the derived lighting data to be rebuilt before it is first used.
    l.lightingChanged = 1;
    // Light numbers start at 0, so a zero here would make releaseWorkaroundLight believe that the
    // workaround holds light 0.
    gc->enable.waLightSlot = -1;
    gc->enable.waLightMask = 0;
}
