// The texture queries that name an object or a target: environment,
// coordinate generation, object parameters, level parameters and images.
// Each gathers its answer in its natural kind and converts it once.
#include "proc_functions.h"

#include "state/get.h"
#include "state/spin_lock.h"
#include "state/state_common.h"
#include "state/texture_codes.h"
#include "state/texture_names.h"
#include "state/texture_unit.h"

namespace {

// Enumerants and integers answer exactly (as unsigned 32-bit values in the
// float forms); floats truncate toward zero in the integer form; colours
// follow the normalised rule of glGet.
enum class Kind { Enum, Int, Float, Color };

// A query result before conversion. The kind says how put reads the union, and count says how many
// of the four places are filled.
struct Answer {
    Kind kind;
    int count;
    union {
        uint32_t e[4];
        int32_t i[4];
        float f[4];
    };
};

// The inner braces fill e, the union's first member; the other makers start from zero and write
// the member they need.
Answer enumAnswer(GLenum e) { return Answer{Kind::Enum, 1, {{e, 0, 0, 0}}}; }
Answer intAnswer(int32_t v)
{
    Answer a{Kind::Int, 1, {}};
    a.i[0] = v;
    return a;
}
// The values are copied, so the source may be a local variable. n must not exceed 4, the size of
// the array.
Answer floatAnswer(Kind kind, const float* v, int n)
{
    Answer a{kind, n, {}};
    for (int k = 0; k < n; ++k)
        a.f[k] = v[k];
    return a;
}

// Writes the answer in the caller's type, and writes just count values. T is GLint, GLfloat or
// GLdouble.
template <class T>
void put(GLContext* gc, const Answer& a, T* params)
{
    if (a.kind == Kind::Color) {
        // Chosen at compile time from T; whatever is neither GLint nor GLfloat is taken as double.
        constexpr GetDestination d = std::is_same_v<T, GLint>     ? GetDestination::Int
                                     : std::is_same_v<T, GLfloat> ? GetDestination::Float
                                                                  : GetDestination::Double;
        _glConvertResult(gc, GetSource::Normalized, a.f, d, params, a.count);
        // Colours leave here, so the default case of the loop below sees plain floats only.
        return;
    }
    for (int k = 0; k < a.count; ++k) {
        switch (a.kind) {
        case Kind::Enum:
            // The integer form takes the bits as they are through i, and the float forms go
            // through e to stay positive. GL_LINEAR, 0x2601, comes out as 9729 or 9729.0.
            params[k] = std::is_integral_v<T> ? T(a.i[k]) : T(a.e[k]);
            break;
        // An integer answer keeps its sign in the float forms too: -1 is written as -1.0.
        case Kind::Int: params[k] = T(a.i[k]); break;
        default:
            // A priority of 0.75 therefore reads as 0 in the integer form, and a LOD of -1000.0 as
            // -1000. The branch is settled at compile time, so the float forms contain no
            // truncation.
            if constexpr (std::is_integral_v<T>)
                params[k] = T(lowWordOfTruncation(double(a.f[k])));
            else
                params[k] = T(a.f[k]);
            break;
        }
    }
}

// The answer of an environment query, or false for an unknown pname.
bool environmentAnswer(const TextureUnit& u, GLenum pname, Answer& a)
{
    // The unit stores compact codes, and each case decodes its field through the table for that
    // field. On an unknown name the answer is left unset, so the caller must not read it after
    // false.
    switch (pname) {
    case GL_TEXTURE_ENV_MODE: a = enumAnswer(decodeCode(TexEnvModeTable, u.envMode)); return true;
    case GL_TEXTURE_ENV_COLOR: a = floatAnswer(Kind::Color, u.envColor, 4); return true;
    // The RGB and alpha combine modes are decoded by the same table.
    case GL_COMBINE_RGB_EXT: a = enumAnswer(decodeCode(TexEnvCombineTable, u.combineRgb)); return true;
    case GL_COMBINE_ALPHA_EXT: a = enumAnswer(decodeCode(TexEnvCombineTable, u.combineAlpha)); return true;
    case GL_RGB_SCALE_EXT:
    case GL_ALPHA_SCALE: {
        // The scale is stored as a code as well, but decodes to a float and not to an enumerant.
        const float scale = decodeCode(TexEnvScaleTable, pname == GL_RGB_SCALE_EXT ? u.rgbScale : u.alphaScale);
        a = floatAnswer(Kind::Float, &scale, 1);
        return true;
    }
    case GL_SOURCE0_RGB_EXT:
    case GL_SOURCE1_RGB_EXT:
    case GL_SOURCE2_RGB_EXT:
        // The three source enumerants are consecutive, so the difference is the argument index:
        // GL_SOURCE1_RGB_EXT gives 1. The alpha sources and both operand groups below work the
        // same way, and a new case label must keep the difference within 0 to 2.
        a = enumAnswer(decodeCode(TexEnvSourceTable, u.sourceRgb[pname - GL_SOURCE0_RGB_EXT]));
        return true;
    case GL_SOURCE0_ALPHA_EXT:
    case GL_SOURCE1_ALPHA_EXT:
    case GL_SOURCE2_ALPHA_EXT:
        a = enumAnswer(decodeCode(TexEnvSourceTable, u.sourceAlpha[pname - GL_SOURCE0_ALPHA_EXT]));
        return true;
    case GL_OPERAND0_RGB_EXT:
    case GL_OPERAND1_RGB_EXT:
    case GL_OPERAND2_RGB_EXT:
        a = enumAnswer(decodeCode(TexEnvOperandTable, u.operandRgb[pname - GL_OPERAND0_RGB_EXT]));
        return true;
    case GL_OPERAND0_ALPHA_EXT:
    case GL_OPERAND1_ALPHA_EXT:
    case GL_OPERAND2_ALPHA_EXT:
        a = enumAnswer(decodeCode(TexEnvOperandTable, u.operandAlpha[pname - GL_OPERAND0_ALPHA_EXT]));
        return true;
    default: return false;
    }
}

template <class T>
void getTexEnv(GLContext* gc, GLenum target, GLenum pname, T* params)
{
    if (refusedInsideBeginEnd(gc))
        return;
    Answer a;
    // A wrong target stops the test before the unit is read. Both failures give the same error,
    // and params stays untouched.
    if (target != GL_TEXTURE_ENV ||
        !environmentAnswer(gc->texture.textureUnits[gc->texture.activeTexture], pname, a)) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    put(gc, a, params);
}

template <class T>
void getTexGen(GLContext* gc, GLenum coord, GLenum pname, T* params)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // GL_S, GL_T, GL_R and GL_Q are consecutive, so GL_T gives 1 and GL_Q gives 3. An enumerant
    // below GL_S wraps to a large unsigned value and fails the same test.
    const uint32_t c = coord - GL_S;
    if (c > 3) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    const TexGenRecord& g = gc->texture.textureUnits[gc->texture.activeTexture].texGen[c];
    Answer a;
    switch (pname) {
    case GL_TEXTURE_GEN_MODE: a = enumAnswer(decodeCode(TexGenModeTable, g.mode)); break;
    // The planes are answered as stored, with no transformation at query time, and as plain
    // floats, so the integer form truncates them.
    case GL_OBJECT_PLANE: a = floatAnswer(Kind::Float, g.objectPlane, 4); break;
    case GL_EYE_PLANE: a = floatAnswer(Kind::Float, g.eyePlane, 4); break;
    // Returns before put, which would otherwise read an answer that was never set.
    default: recordError(gc, GL_INVALID_ENUM); return;
    }
    put(gc, a, params);
}

bool parameterAnswer(GLContext* gc, TextureObject* o, GLenum pname, Answer& a)
{
    switch (pname) {
    // Both filters use one table; the codes 6 and 1 set in initTextureObject decode through it.
    case GL_TEXTURE_MIN_FILTER: a = enumAnswer(decodeCode(TexFilterTable, o->minFilter)); return true;
    case GL_TEXTURE_MAG_FILTER: a = enumAnswer(decodeCode(TexFilterTable, o->magFilter)); return true;
    case GL_TEXTURE_WRAP_S: a = enumAnswer(decodeCode(TexWrapModeTable, o->wrapS)); return true;
    case GL_TEXTURE_WRAP_T: a = enumAnswer(decodeCode(TexWrapModeTable, o->wrapT)); return true;
    case GL_TEXTURE_WRAP_R: a = enumAnswer(decodeCode(TexWrapModeTable, o->wrapR)); return true;
    case GL_TEXTURE_BORDER_COLOR: a = floatAnswer(Kind::Color, o->borderColor, 4); return true;
    case GL_TEXTURE_PRIORITY: a = floatAnswer(Kind::Float, &o->priority, 1); return true;
    case GL_TEXTURE_RESIDENT: {
        // Residency is asked of the back end, so the object is held for reading during the call;
        // the other cases copy a field of the object.
        SpinReadHold hold(o->lockWord);
        a = intAnswer(RenIsTextureResident(gc, o));
        return true;
    }
    case GL_TEXTURE_MIN_LOD: a = floatAnswer(Kind::Float, &o->minLod, 1); return true;
    case GL_TEXTURE_MAX_LOD: a = floatAnswer(Kind::Float, &o->maxLod, 1); return true;
    case GL_TEXTURE_BASE_LEVEL: a = intAnswer(o->baseLevel); return true;
    case GL_TEXTURE_MAX_LEVEL: a = intAnswer(o->maxLevel); return true;
    case kTextureLockParameter: a = intAnswer(o->textureLock); return true;
    default: return false;
    }
}

template <class T>
void getTexParameter(GLContext* gc, GLenum target, GLenum pname, T* params)
{
    if (refusedInsideBeginEnd(gc))
        return;
    const int dimension = textureDimension(target);
    Answer a;
    // The dimension is tested first because boundObject indexes with dimension - 1, which would be
    // -1 for an unknown target. Proxy targets also have dimension 0 here and are refused.
    if (dimension == 0 || !parameterAnswer(gc, boundObject(gc, dimension), pname, a)) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    put(gc, a, params);
}

// Kept apart from textureDimension so that a caller can tell a proxy target from one with a bound
// object.
int proxyDimension(GLenum target)
{
    switch (target) {
    case GL_PROXY_TEXTURE_1D: return 1;
    case GL_PROXY_TEXTURE_2D: return 2;
    case GL_PROXY_TEXTURE_3D: return 3;
    default: return 0;
    }
}

// Screens the name before the back end is called, so that an unknown one becomes an error here.
bool levelPname(GLenum pname)
{
    switch (pname) {
    case GL_TEXTURE_WIDTH:
    case GL_TEXTURE_HEIGHT:
    case GL_TEXTURE_INTERNAL_FORMAT:
    case GL_TEXTURE_BORDER:
    case GL_TEXTURE_DEPTH:
    case GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB:
    case GL_TEXTURE_COMPRESSED_ARB:
    case kTextureDepthSize:
    case kTextureStencilSize: return true;
    // The component sizes, from red through alpha, luminance and intensity, are consecutive
    // enumerants, so a range test covers them.
    default: return pname >= GL_TEXTURE_RED_SIZE && pname <= GL_TEXTURE_INTENSITY_SIZE;
    }
}

template <class T>
void getTexLevelParameter(GLContext* gc, GLenum target, GLint level, GLenum pname, T* params)
{
    if (refusedInsideBeginEnd(gc))
        return;
    const int dimension = textureDimension(target);
    // Dimension stays 0 for a proxy target, which later decides whether a lock is needed;
    // anyDimension serves the level limit for both kinds.
    const int anyDimension = dimension ? dimension : proxyDimension(target);
    if (anyDimension == 0) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    // Compared unsigned, so level -1 becomes 4294967295 and fails. With a size limit of 2048 the
    // deepest level accepted is 11.
    if (uint32_t(level) > uint32_t(textureLevelLimit(gc, anyDimension))) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    // Tested after the target and the level, so a call wrong in several ways records the code of
    // the first failure only.
    if (!levelPname(pname)) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    // The back end writes straight to params in the caller's type, without an Answer in between.
    // It is called in an integer and a float form, so T must be one of these two here.
    auto ask = [&] {
        if constexpr (std::is_same_v<T, GLint>)
            RenGetTexLevelParameteriv(gc, target, level, pname, params);
        else
            RenGetTexLevelParameterfv(gc, target, level, pname, params);
    };
    // The proxy levels belong to the context; an object may be shared.
    if (dimension == 0) {
        ask();
        return;
    }
    // Held until the function returns, so the level cannot be replaced by an upload from a sharing
    // context while it is read.
    SpinReadHold hold(boundObject(gc, dimension)->lockWord);
    ask();
}

}  // namespace

// clang-format off
void out_GetTexEnvfv(GLContext* gc, GLenum target, GLenum pname, GLfloat* p) { getTexEnv(gc, target, pname, p); }
// In these entries the pointer type of p selects the template instance; they add no checks of
// their own.
void out_GetTexEnviv(GLContext* gc, GLenum target, GLenum pname, GLint* p) { getTexEnv(gc, target, pname, p); }
void out_GetTexGenfv(GLContext* gc, GLenum coord, GLenum pname, GLfloat* p) { getTexGen(gc, coord, pname, p); }
// The one query here with a double form, and so the one that uses the Double destination in put.
void out_GetTexGendv(GLContext* gc, GLenum coord, GLenum pname, GLdouble* p) { getTexGen(gc, coord, pname, p); }
void out_GetTexGeniv(GLContext* gc, GLenum coord, GLenum pname, GLint* p) { getTexGen(gc, coord, pname, p); }
void out_GetTexParameterfv(GLContext* gc, GLenum target, GLenum pname, GLfloat* p) { getTexParameter(gc, target, pname, p); }
void out_GetTexParameteriv(GLContext* gc, GLenum target, GLenum pname, GLint* p) { getTexParameter(gc, target, pname, p); }
void out_GetTexLevelParameterfv(GLContext* gc, GLenum target, GLint level, GLenum pname, GLfloat* p) { getTexLevelParameter(gc, target, level, pname, p); }
void out_GetTexLevelParameteriv(GLContext* gc, GLenum target, GLint level, GLenum pname, GLint* p) { getTexLevelParameter(gc, target, level, pname, p); }
// clang-format on
