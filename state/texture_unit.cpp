/*
 * Carries out the texture-coordinate generation, texture parameter and texture environment
 * setters, answers how many values a pname takes, and builds a context's initial texture state.
 * Typed entry points at the end feed one template per command, which checks the call, turns
 * enumerants into the codes the state holds, and stores them. Generation settings either mark the
 * attribute group or go straight into the command stream. Parameters change the bound object under
 * its lock and raise the watched generation word, while environment changes lower the context's
 * own copy; either difference brings on texture validation. Initialisation must create the default
 * objects before it fills the units, which point at them.
 */
#include "proc_functions.h"

#include "state/enable.h"
#include "state/get.h"
#include "state/setter_path.h"
#include "state/spin_lock.h"
#include "state/state_common.h"
#include "state/texture_codes.h"
#include "state/texture_names.h"
#include "state/texture_unit.h"
#include "state/transform_validation.h"

#include "core/flush.h"
#include "state_packets.h"

namespace {

// Both paths store the same context state. Record then leaves only the dirty mark on the texture
// group, while Render sets no mark and writes the command packet at once.
enum class Path { Record, Render };

// Converter policies of the vector and scalar forms: a value as a float
// and as an enumerant (floats and doubles truncate).
template <class T>
int32_t enumValue(T v)
{
    // A float 9728.7 becomes 9728, which is GL_NEAREST; an integer passes through without a trip
    // through double.
    if constexpr (std::is_integral_v<T>)
        return int32_t(v);
    else
        return lowWordOfTruncation(double(v));
}

// ---------------------------------------------------------------------------
// Texture-coordinate generation

constexpr uint32_t kModeWords = 2;
// One command word and four floats; a mode packet is one command word and the mode code.
constexpr uint32_t kPlaneWords = 5;

// Returns the code to store, or a negative value for a mode that is unknown or not allowed on this
// coordinate. S and T are coordinates 0 and 1, so code 3 passes only there.
int texGenModeCode(int32_t mode, uint32_t coord)
{
    const int code = encodeCode(TexGenModeTable, GLenum(mode));
    return code == 3 && coord > 1 ? -1 : code;  // no sphere map for R and Q
}

// An eye plane is kept in eye space: the plane as a row vector times the
// inverse of the modelview matrix at the time it was given.
void storeEyePlane(GLContext* gc, float* eyePlane, const float* p)
{
    // The inverse is derived lazily, so it has to be brought up to date before it is read;
    // otherwise the plane would be transformed by an earlier modelview matrix.
    TransformState& t = gc->transform;
    if (t.transformDirty & kDirtyInverse)
        _glValidateTransformState(gc, kDirtyInverse);
    // An identity matrix may hold stale elements, so the flag decides and the plane is copied as
    // given.
    if (!t.inverseModelview.nonIdentity) {
        for (int j = 0; j < 4; ++j)
            eyePlane[j] = p[j];
        return;
    }
    // The inverse is stored transposed, so m[4 * i + j] is its row i, column j, and the sum is row
    // vector times inverse. With a modelview that translates x by 5, m[3] is -5 and the plane (1,
    // 0, 0, 0) is stored as (1, 0, 0, -5).
    const float* m = t.inverseModelview.elements;
    for (int j = 0; j < 4; ++j) {
        float sum = p[0] * m[j];
        for (int i = 1; i < 4; ++i)
            sum += p[i] * m[4 * i + j];
        eyePlane[j] = sum;
    }
}

// Values are checked before anything is stored, so an erroneous call leaves the records alone.
// scalar says that values points at a single value, which rules out the plane pnames.
template <Path P, class T>
void texGen(GLContext* gc, GLenum coord, GLenum pname, const T* values, bool scalar)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if constexpr (P == Path::Record)
        gc->attrib.attributeDirty |= kGroupTexture;  // an erroneous call marks the group too
    // The subtraction is unsigned, so a coord below GL_S wraps to a huge number and the one
    // comparison refuses both sides of the range.
    const uint32_t c = coord - GL_S;
    if (c > 3) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    TextureState& t = gc->texture;
    const int unit = t.activeTexture;
    TexGenRecord& g = t.textureUnits[unit].texGen[c];
    // Serves both as the bit number in sphereMapCoords and as the index into the command tables: T
    // of unit 1 gives 4 * 1 + 1 = 5, bit 0x20.
    const uint32_t n = 4 * uint32_t(unit) + c;
    uint32_t* w = nullptr;
    switch (pname) {
    case GL_TEXTURE_GEN_MODE: {
        const int code = texGenModeCode(enumValue(values[0]), c);
        if (code < 0) {
            recordError(gc, GL_INVALID_ENUM);
            return;
        }
        const uint32_t bit = 1u << n;
        // The bit is cleared as well as set, so leaving sphere mapping withdraws this coordinate.
        // The mask must be current before the call below, which works out anew whether eye-space
        // normals are needed.
        t.sphereMapCoords = code == 3 ? t.sphereMapCoords | bit : t.sphereMapCoords & ~bit;
        updateEyeSpaceNormalNeed(gc);
        g.mode = uint32_t(code);
        if constexpr (P == Path::Render) {
            w = kxReserveWords(gc, kModeWords);
            *w++ = texgenModeCommands[n];
            *w++ = g.mode;
        }
        break;
    }
    case GL_OBJECT_PLANE:
    case GL_EYE_PLANE: {
        // Must come before the loop that reads four values, as a scalar caller passes the address
        // of just one.
        if (scalar) {
            recordError(gc, GL_INVALID_ENUM);
            return;
        }
        float p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = float(values[k]);
        const bool eye = pname == GL_EYE_PLANE;
        float* stored = eye ? g.eyePlane : g.objectPlane;
        if (eye)
            storeEyePlane(gc, stored, p);
        else
            for (int k = 0; k < 4; ++k)
                stored[k] = p[k];
        if constexpr (P == Path::Render) {
            // Space is reserved after the plane is stored, because the packet carries the stored
            // floats: for an eye plane the transformed ones, not the caller's.
            w = kxReserveWords(gc, kPlaneWords);
            *w++ = eye ? texgenEyePlaneCommands[n] : texgenObjectPlaneCommands[n];
            w = putFloats(w, stored, 4);
        }
        break;
    }
    default: recordError(gc, GL_INVALID_ENUM); return;
    }
    // Moving the write pointer is what adds the packet to the stream. Error returns leave before
    // this, so w is never null here.
    if constexpr (P == Path::Render)
        gc->cmd.writePointer = w;
}

// ---------------------------------------------------------------------------
// Texture parameters

// A colour component: integers by GL's signed-integer conversion, then
// [0, 1] by the bit pattern.
template <class T>
float colorComponent(T v)
{
    // The integer 2147483647 gives slightly more than 1 and is clamped to 1, and negative integers
    // end at 0. An integer 1 is therefore almost black, not full intensity as the float 1.0 is.
    if constexpr (std::is_integral_v<T>)
        return clampUnitByBits(float((2.0 * double(v) + 1.0) * (1.0 / 4294965000.0)));
    else
        return clampUnitByBits(float(v));
}

// Stores one parameter into the object; the code of the error, or 0.
template <class T>
GLenum storeParameter(TextureObject* o, GLenum pname, const T* values, bool scalar)
{
    // Taken before the switch for the enumerant and level cases; priority and the LOD limits read
    // values[0] itself and so keep their fractions.
    const int32_t v = enumValue(values[0]);
    switch (pname) {
    case GL_TEXTURE_MIN_FILTER: {
        const int code = encodeCode(TexFilterTable, GLenum(v));
        if (code < 0)
            return GL_INVALID_ENUM;
        o->minFilter = uint16_t(code);
        return 0;
    }
    case GL_TEXTURE_MAG_FILTER: {
        const int code = encodeCode(TexFilterTable, GLenum(v), 2);
        if (code < 0)
            return GL_INVALID_ENUM;
        o->magFilter = uint16_t(code);
        return 0;
    }
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
    case GL_TEXTURE_WRAP_R: {
        const int code = encodeCode(TexWrapModeTable, GLenum(v));
        if (code < 0)
            return GL_INVALID_ENUM;
        (pname == GL_TEXTURE_WRAP_S ? o->wrapS : pname == GL_TEXTURE_WRAP_T ? o->wrapT : o->wrapR) = uint32_t(code);
        return 0;
    }
    case GL_TEXTURE_BORDER_COLOR:
        // A border colour needs four values, and the scalar forms supply one.
        if (scalar)
            return GL_INVALID_ENUM;
        for (int k = 0; k < 4; ++k)
            o->borderColor[k] = colorComponent(values[k]);
        return 0;
    case GL_TEXTURE_PRIORITY: o->priority = clampToUnit(float(values[0])); return 0;
    case GL_TEXTURE_MIN_LOD: o->minLod = float(values[0]); return 0;
    case GL_TEXTURE_MAX_LOD: o->maxLod = float(values[0]); return 0;
    case GL_TEXTURE_BASE_LEVEL:
    case GL_TEXTURE_MAX_LEVEL:
        // Only negative levels are refused here; base and maximum level are not compared with each
        // other.
        if (v < 0)
            return GL_INVALID_VALUE;
        (pname == GL_TEXTURE_BASE_LEVEL ? o->baseLevel : o->maxLevel) = v;
        return 0;
    case kTextureLockParameter: o->textureLock = v; return 0;
    default: return GL_INVALID_ENUM;
    }
}

// Changes the object bound to the target on the active unit, so the effect reaches whichever units
// and contexts use that object. A refused value leaves it unmarked and the generation word
// unchanged.
template <class T>
void texParameter(GLContext* gc, GLenum target, GLenum pname, const T* values, bool scalar)
{
    if (refusedInsideBeginEnd(gc))
        return;
    const int dimension = textureDimension(target);
    if (dimension == 0) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    TextureObject* o = boundObject(gc, dimension);
    // Held until the function returns, so the new value, the revalidate mark, the change count and
    // the raised generation word all fall under one hold.
    SpinWriteHold hold(o->lockWord);
    const GLenum error = storeParameter(o, pname, values, scalar);
    if (error) {
        recordError(gc, error);
        return;
    }
    o->revalidate |= 1;
    ++o->changeCount;
    // Goes through the pointer, so the word raised is the one this context watches: the name
    // space's, or a colour-index context's own.
    BumpTextureGeneration(gc->texture.textureGeneration);
}

// ---------------------------------------------------------------------------
// Texture environment

// The scale codes take the value compared exactly.
template <class T>
int scaleCode(T v)
{
    // No truncation here: 2.5 is refused, where enumValue would have turned it into 2.
    const double d = double(v);
    for (size_t c = 0; c < TexEnvScaleTable.size(); ++c)
        if (d == double(TexEnvScaleTable[c]))
            return int(c);
    return -1;
}

// Stores one environment value into the unit and returns the error code, or 0. Array fields are
// indexed by the distance from the first pname, which works because GL numbers the SOURCE and
// OPERAND enumerants consecutively.
template <class T>
GLenum storeEnvironment(TextureUnit& u, GLenum pname, const T* values, bool scalar)
{
    const GLenum v = GLenum(enumValue(values[0]));
    // The sign is tested before narrowing to a byte, as a negative code would otherwise turn into
    // a large positive one.
    auto store = [](uint8_t& field, int code) {
        if (code < 0)
            return GLenum(GL_INVALID_ENUM);
        field = uint8_t(code);
        return GLenum(0);
    };
    switch (pname) {
    case GL_TEXTURE_ENV_MODE: {
        const int code = encodeCode(TexEnvModeTable, v);
        if (code < 0)
            return GL_INVALID_ENUM;
        u.envMode = uint32_t(code);
        u.envModeChanged = 1;
        return 0;
    }
    case GL_TEXTURE_ENV_COLOR:
        if (scalar)
            return GL_INVALID_ENUM;
        for (int k = 0; k < 4; ++k)
            u.envColor[k] = colorComponent(values[k]);
        u.envColorChanged = 1;
        return 0;
    case GL_COMBINE_RGB_EXT: return store(u.combineRgb, encodeCode(TexEnvCombineTable, v));
    case GL_COMBINE_ALPHA_EXT: return store(u.combineAlpha, encodeCode(TexEnvCombineTable, v));
    case GL_RGB_SCALE_EXT: return store(u.rgbScale, scaleCode(values[0]));
    case GL_ALPHA_SCALE: return store(u.alphaScale, scaleCode(values[0]));
    case GL_SOURCE0_RGB_EXT:
    case GL_SOURCE1_RGB_EXT:
    case GL_SOURCE2_RGB_EXT:
        return store(u.sourceRgb[pname - GL_SOURCE0_RGB_EXT], encodeCode(TexEnvSourceTable, v));
    case GL_SOURCE0_ALPHA_EXT:
    case GL_SOURCE1_ALPHA_EXT:
    case GL_SOURCE2_ALPHA_EXT:
        return store(u.sourceAlpha[pname - GL_SOURCE0_ALPHA_EXT], encodeCode(TexEnvSourceTable, v));
    case GL_OPERAND0_RGB_EXT:
    case GL_OPERAND1_RGB_EXT:
        return store(u.operandRgb[pname - GL_OPERAND0_RGB_EXT], encodeCode(TexEnvOperandTable, v));
    case GL_OPERAND0_ALPHA_EXT:
    case GL_OPERAND1_ALPHA_EXT:
        return store(u.operandAlpha[pname - GL_OPERAND0_ALPHA_EXT], encodeCode(TexEnvOperandTable, v, 2));
    case GL_OPERAND2_RGB_EXT:
    // Nothing is stored: the one accepted value is what initUnit already put into the third
    // operand fields.
    case GL_OPERAND2_ALPHA_EXT:
        // The third operand is always the source's alpha.
        return v == GL_SRC_ALPHA ? 0 : GL_INVALID_ENUM;
    default: return GL_INVALID_ENUM;
    }
}

template <class T>
void texEnv(GLContext* gc, GLenum target, GLenum pname, const T* values, bool scalar)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (target != GL_TEXTURE_ENV) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    TextureUnit& u = gc->texture.textureUnits[gc->texture.activeTexture];
    const GLenum error = storeEnvironment(u, pname, values, scalar);
    if (error) {
        recordError(gc, error);
        return;
    }
    // Lowering, not raising, keeps the difference alive. With word and copy both at 7, the copy
    // drops to 6 and still differs when another context raises the word to 8; a copy raised to 8
    // would then match and hide the change.
    --gc->textureShared.ownTextureGeneration;  // the unit belongs to this context alone
}

// ---------------------------------------------------------------------------
// Value counts for the list compiler

constexpr int kUnknownPname = -int(GL_INVALID_ENUM);

// Has to agree with the pnames texGen accepts and the number of values it reads for each. An
// unknown pname yields a negative number, which cannot be mistaken for a count.
int texGenCount(GLenum pname)
{
    switch (pname) {
    case GL_TEXTURE_GEN_MODE: return 1;
    case GL_OBJECT_PLANE:
    case GL_EYE_PLANE: return 4;
    default: return kUnknownPname;
    }
}

// Mirrors the cases of storeParameter, so a pname added there needs its count here; four values
// for the border colour, one for the rest.
int texParameterCount(GLenum pname)
{
    switch (pname) {
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
    case GL_TEXTURE_PRIORITY:
    case GL_TEXTURE_WRAP_R:
    case GL_TEXTURE_MIN_LOD:
    case GL_TEXTURE_MAX_LOD:
    case GL_TEXTURE_BASE_LEVEL:
    case GL_TEXTURE_MAX_LEVEL:
    case kTextureLockParameter: return 1;
    case GL_TEXTURE_BORDER_COLOR: return 4;
    default: return kUnknownPname;
    }
}

// Mirrors storeEnvironment, including the third operands, which take a value although it is only
// checked.
int texEnvCount(GLenum pname)
{
    switch (pname) {
    case GL_TEXTURE_ENV_MODE:
    case GL_ALPHA_SCALE:
    case GL_COMBINE_RGB_EXT:
    case GL_COMBINE_ALPHA_EXT:
    case GL_RGB_SCALE_EXT:
    case GL_SOURCE0_RGB_EXT:
    case GL_SOURCE1_RGB_EXT:
    case GL_SOURCE2_RGB_EXT:
    case GL_SOURCE0_ALPHA_EXT:
    case GL_SOURCE1_ALPHA_EXT:
    case GL_SOURCE2_ALPHA_EXT:
    case GL_OPERAND0_RGB_EXT:
    case GL_OPERAND1_RGB_EXT:
    case GL_OPERAND2_RGB_EXT:
    case GL_OPERAND0_ALPHA_EXT:
    case GL_OPERAND1_ALPHA_EXT:
    case GL_OPERAND2_ALPHA_EXT: return 1;
    case GL_TEXTURE_ENV_COLOR: return 4;
    default: return kUnknownPname;
    }
}

// ---------------------------------------------------------------------------
// Initial state

void initUnit(GLContext* gc, TextureUnit& u)
{
    for (int c = 0; c < 4; ++c) {
        TexGenRecord& g = u.texGen[c];
        g.mode = 2;  // eye linear
        // S gets the plane (1, 0, 0, 0), T gets (0, 1, 0, 0), and R and Q get all zeros. No
        // transform is needed for the eye planes here.
        for (int k = 0; k < 4; ++k)
            g.eyePlane[k] = g.objectPlane[k] = (k == c && c < 2) ? 1.0f : 0.0f;
    }
    u.envMode = 0;
    // Set although no mode was given yet, so that the back end takes up the initial mode; the
    // colour flag below does the same for the colour.
    u.envModeChanged = 1;
    for (float& x : u.envColor)
        x = 0.0f;
    u.envColorChanged = 1;
    u.combineRgb = u.combineAlpha = 1;  // modulate
    const uint8_t sources[3] = {0, 3, 1};  // texture, previous, constant
    for (int k = 0; k < 3; ++k) {
        u.sourceRgb[k] = u.sourceAlpha[k] = sources[k];
        u.operandRgb[k] = k < 2 ? 2 : 0;  // source colour, source colour, source alpha
        u.operandAlpha[k] = 0;
    }
    u.rgbScale = u.alphaScale = 0;
    // Copies the pointers, so defaultTextures must be filled before this runs.
    for (int d = 0; d < 3; ++d)
        u.boundTexture[d] = gc->texture.defaultTextures[d];
}

// The two objects the back end draws with on its own: no lock word, no
// name, never bound.
TextureObject* internalObject(GLContext* gc, uint32_t wrap)
{
    // Returns null when no object can be created, which makes the initialisation fail.
    TextureObject* o = RenCreateTextureObject(gc);
    if (!o)
        return nullptr;
    o->revalidate = 3;
    o->dimension = 2;
    o->wrapS = o->wrapT = o->wrapR = wrap;
    o->maxLod = 1000.0f;
    o->minLod = -1000.0f;
    o->maxLevel = 1000;
    return o;
}

// The largest size s of the probe: it asks whether an image of base size
// 2s (s + 2 with a border, at level 1) fits.  The first s refused is the
// limit; none when even 1 is refused.
int probeSize(GLContext* gc, int dimensions)
{
    // If s = 512 is accepted and 1024 refused, the result is 1024: the 512 probe stood for a base
    // size of 1024. The loop stops by itself once s passes 2^20.
    int s = 1;
    while (s <= (1 << 20) && RenProxyTexture(gc, kTexClassRgba8, s + 2, s + 2, dimensions == 3 ? s + 2 : 1, 1, 1,
                                             dimensions))
        s <<= 1;
    return s == 1 ? 0 : s;
}

}  // namespace

// Carries on after a failed creation, leaving a null in that slot, and reports the failure only at
// the end. The context may be used only when this returns GL_TRUE.
GLboolean _glInitTextureState(GLContext* gc)
{
    TextureState& t = gc->texture;
    bool complete = true;
    for (int d = 0; d < 3; ++d) {
        TextureObject* o = RenCreateTextureObject(gc);
        if (o)
            initTextureObject(o, 0, d + 1);
        // Slot d holds the object of dimension code d + 1, the same order as boundTexture in a
        // unit.
        t.defaultTextures[d] = o;
        complete = complete && o;
    }
    t.placeholderTexture = internalObject(gc, 0);
    t.extraDefaultTexture = internalObject(gc, 4);  // clamp to edge
    t.activeTexture = 0;
    t.sphereMapCoords = 0;
    for (TextureUnit& u : t.textureUnits)
        initUnit(gc, u);
    for (int u = 0; u < 2; ++u)
        t.textureColorTables[u] = t.proxyTextureColorTables[u] = ColorTableRecord{GL_RGBA, CT_OTHER, 0, nullptr};
    // Both limits stay 0 until both probes are done, so the 3D probe runs without the 2D result in
    // place.
    t.maxTextureSize = t.max3DTextureSize = 0;
    const int max2D = probeSize(gc, 2);
    const int max3D = probeSize(gc, 3);
    t.maxTextureSize = max2D;
    t.max3DTextureSize = max3D;
    // Every binding slot must hold an object: without the defaults the
    // context cannot be created.
    return complete && t.placeholderTexture && t.extraDefaultTexture ? GL_TRUE : GL_FALSE;
}

// clang-format off
void out_TexGenfv(GLContext* gc, GLenum coord, GLenum pname, const GLfloat* v) { texGen<Path::Record>(gc, coord, pname, v, false); }
void rout_TexGenfv(GLContext* gc, GLenum coord, GLenum pname, const GLfloat* v) { texGen<Path::Render>(gc, coord, pname, v, false); }
void out_TexGendv(GLContext* gc, GLenum coord, GLenum pname, const GLdouble* v) { texGen<Path::Record>(gc, coord, pname, v, false); }
void rout_TexGendv(GLContext* gc, GLenum coord, GLenum pname, const GLdouble* v) { texGen<Path::Render>(gc, coord, pname, v, false); }
void out_TexGeniv(GLContext* gc, GLenum coord, GLenum pname, const GLint* v) { texGen<Path::Record>(gc, coord, pname, v, false); }
void rout_TexGeniv(GLContext* gc, GLenum coord, GLenum pname, const GLint* v) { texGen<Path::Render>(gc, coord, pname, v, false); }
// Passes the address of its one argument, with scalar set so that texGen never reads beyond it.
void out_TexGeni(GLContext* gc, GLenum coord, GLenum pname, GLint v) { texGen<Path::Record>(gc, coord, pname, &v, true); }
void rout_TexGeni(GLContext* gc, GLenum coord, GLenum pname, GLint v) { texGen<Path::Render>(gc, coord, pname, &v, true); }
// The mode is the only pname a scalar form can set, so truncating to an integer first loses
// nothing.
void out_TexGenf(GLContext* gc, GLenum coord, GLenum pname, GLfloat v) { out_TexGeni(gc, coord, pname, enumValue(v)); }
void rout_TexGenf(GLContext* gc, GLenum coord, GLenum pname, GLfloat v) { rout_TexGeni(gc, coord, pname, enumValue(v)); }
void out_TexGend(GLContext* gc, GLenum coord, GLenum pname, GLdouble v) { out_TexGeni(gc, coord, pname, enumValue(v)); }
void rout_TexGend(GLContext* gc, GLenum coord, GLenum pname, GLdouble v) { rout_TexGeni(gc, coord, pname, enumValue(v)); }

void out_TexParameterfv(GLContext* gc, GLenum target, GLenum pname, const GLfloat* v) { texParameter(gc, target, pname, v, false); }
void out_TexParameteriv(GLContext* gc, GLenum target, GLenum pname, const GLint* v) { texParameter(gc, target, pname, v, false); }
void out_TexParameterf(GLContext* gc, GLenum target, GLenum pname, GLfloat v) { texParameter(gc, target, pname, &v, true); }
// The float holds integers up to 2^24 exactly, so GL enumerants such as 0x2703 survive the round
// trip through enumValue.
void out_TexParameteri(GLContext* gc, GLenum target, GLenum pname, GLint v) { out_TexParameterf(gc, target, pname, GLfloat(v)); }

void out_TexEnvfv(GLContext* gc, GLenum target, GLenum pname, const GLfloat* v) { texEnv(gc, target, pname, v, false); }
void out_TexEnviv(GLContext* gc, GLenum target, GLenum pname, const GLint* v) { texEnv(gc, target, pname, v, false); }
void out_TexEnvf(GLContext* gc, GLenum target, GLenum pname, GLfloat v) { texEnv(gc, target, pname, &v, true); }
void out_TexEnvi(GLContext* gc, GLenum target, GLenum pname, GLint v) { texEnv(gc, target, pname, &v, true); }

// The count depends on the pname and not on the value type, so the typed variants share one
// function.
int _icd_glTexGendv_size(GLenum pname) { return texGenCount(pname); }
int _icd_glTexGenfv_size(GLenum pname) { return texGenCount(pname); }
int _icd_glTexGeniv_size(GLenum pname) { return texGenCount(pname); }
int _icd_glTexParameterfv_size(GLenum pname) { return texParameterCount(pname); }
int _icd_glTexParameteriv_size(GLenum pname) { return texParameterCount(pname); }
int _icd_glTexEnvfv_size(GLenum pname) { return texEnvCount(pname); }
int _icd_glTexEnviv_size(GLenum pname) { return texEnvCount(pname); }
// clang-format on
