// The immediate-mode slot functions: Begin and End, the vertex emitters of
// every render variant, the attribute setters in their record, colour-index,
// render and deferring forms, the texture-coordinate traps, the combined
// vertex calls, the hand-tuned members of the fast tables and the
// thread-safe twins.
//
// Names follow one rule: a leading underscore marks an APIENTRY function
// (GL arguments only; it finds the context itself), none a function that
// takes the GLContext first; inv_ stores only, rinv_ is a render-table
// setter, rin_ a vertex emitter or combined call; _RGB and _cmap the RGBA
// and colour-index forms; _asm the hand-tuned forms; _TS the twin that finds
// the context through the calling thread's ThreadState.
#pragma once

#include "immediate/current_state.h"
#include "immediate/families.h"
#include "proc_functions.h"
#include "proc_table.h"

// --- Begin and End ---------------------------------------------------------

#define KX_BEGIN_END_FUNCTIONS(X, suffix)                                                                    \
    X(void _rout_Begin##suffix(GLenum mode))                                                                  \
    X(void _rout_Begin_texture##suffix(GLenum mode))                                                          \
    X(void _rout_Begin_SWW_TP_POLYCLIP##suffix(GLenum mode))                                                  \
    X(void _out_Begin##suffix(GLenum mode))                                                                   \
    X(void _rin_End##suffix())                                                                                \
    X(void _rin_End_SWW_TP_POLYCLIP##suffix())                                                                \
    X(void _in_End##suffix())
#define KX_DECLARE(decl) decl;
KX_BEGIN_END_FUNCTIONS(KX_DECLARE, )
KX_BEGIN_END_FUNCTIONS(KX_DECLARE, _TS)

// Primitive modes whose vertices carry the polygon-clip marker in render
// variant 5.
extern const uint8_t __modeNeeds_SWW_TP_POLYCLIP[10];

// --- vertex emitters -------------------------------------------------------

#define KX_DECLARE_VERTEX(N, t, T, form, suffix)                                                             \
    void _rin_Vertex##N##t##_##form##suffix KX_VALUES_##N(T);                                                \
    void _rin_Vertex##N##t##v_##form##suffix(const T* v);
#define KX_DECLARE_VERTEX_FORM(form, ...)                                                                    \
    KX_VERTEX_CALLS(KX_DECLARE_VERTEX, form, ) KX_VERTEX_CALLS(KX_DECLARE_VERTEX, form, _TS)
KX_VERTEX_FORMS(KX_DECLARE_VERTEX_FORM)

// --- colour, index, normal, texture coordinates, edge flag ---------------

#define KX_DECLARE_APIENTRY_PAIR(prefix, call, N, t, T, suffix)                                              \
    void prefix##call##N##t##suffix KX_VALUES_##N(T);                                                        \
    void prefix##call##N##t##v##suffix(const T* v);
#define KX_DECLARE_APIENTRY_WITH_TWIN(prefix, call, N, t, T, suffix)                                         \
    KX_DECLARE_APIENTRY_PAIR(prefix, call, N, t, T, suffix)                                                  \
    KX_DECLARE_APIENTRY_PAIR(prefix, call, N, t, T, suffix##_TS)

#define KX_DECLARE_COLOR(N, t, T, ...)                                                                       \
    KX_DECLARE_APIENTRY_WITH_TWIN(_inv_, Color, N, t, T, _RGB)                                                \
    KX_DECLARE_APIENTRY_WITH_TWIN(_inv_, Color, N, t, T, _cmap)                                               \
    KX_DECLARE_APIENTRY_WITH_TWIN(_rinv_, Color, N, t, T, _RGB)
KX_COLOR_CALLS(KX_DECLARE_COLOR, )

// Index calls have no count in their names: Indexs, Indexubv.
#define KX_DECLARE_INDEX(N, t, T, ...)                                                                       \
    KX_DECLARE_APIENTRY_WITH_TWIN(_inv_, Index, , t, T, _RGB)                                                 \
    KX_DECLARE_APIENTRY_PAIR(_inv_, Index, , t, T, _cmap)                                                     \
    KX_DECLARE_APIENTRY_WITH_TWIN(_rinv_, Index, , t, T, _cmap)
#define KX_VALUES_(T) KX_VALUES_1(T)
KX_INDEX_CALLS(KX_DECLARE_INDEX, )

#define KX_DECLARE_NORMAL(N, t, T, ...)                                                                      \
    KX_DECLARE_APIENTRY_WITH_TWIN(_inv_, Normal, N, t, T, )                                                   \
    KX_DECLARE_APIENTRY_WITH_TWIN(_rinv_, Normal, N, t, T, )                                                  \
    KX_DECLARE_APIENTRY_WITH_TWIN(_rinv_, NormalDefer, N, t, T, )
KX_NORMAL_CALLS(KX_DECLARE_NORMAL, )

#define KX_DECLARE_TEXCOORD(N, t, T, ...)                                                                    \
    KX_DECLARE_APIENTRY_WITH_TWIN(_inv_, TexCoord, N, t, T, )                                                 \
    KX_DECLARE_APIENTRY_WITH_TWIN(_rinv_, TexCoord, N, t, T, )
#define KX_DECLARE_TEXCOORD_DEFER(N, t, T, ...) KX_DECLARE_APIENTRY_WITH_TWIN(_rinv_, TexCoordDefer, N, t, T, )
#define KX_DECLARE_TEXCOORD_TRAP(N, t, T, ...) KX_DECLARE_APIENTRY_WITH_TWIN(_rinv_, TexCoordTrap, N, t, T, )
KX_TEXCOORD_CALLS(KX_DECLARE_TEXCOORD, )
KX_TEXCOORD_DEFER_CALLS(KX_DECLARE_TEXCOORD_DEFER, )
KX_TEXCOORD_TRAP_CALLS(KX_DECLARE_TEXCOORD_TRAP, )

#define KX_DECLARE_EDGE_FLAG(prefix, suffix)                                                                 \
    void prefix##EdgeFlag##suffix(GLboolean flag);                                                           \
    void prefix##EdgeFlagv##suffix(const GLboolean* flag);
KX_DECLARE_EDGE_FLAG(_inv_, )
KX_DECLARE_EDGE_FLAG(_inv_, _TS)
KX_DECLARE_EDGE_FLAG(_rinv_, )
KX_DECLARE_EDGE_FLAG(_rinv_, _TS)

// --- context slots: multi-texture coordinates, fog coordinate, secondary
// colour ---------------------------------------------------------------------

#define KX_DECLARE_MULTITEXCOORD_PAIR(prefix, call, N, t, T)                                                 \
    void prefix##call##N##t##ARB KX_TARGET_VALUES_##N(T);                                                    \
    void prefix##call##N##t##vARB(GLContext* gc, GLenum target, const T* v);
#define KX_DECLARE_MULTITEXCOORD(N, t, T, ...)                                                               \
    KX_DECLARE_MULTITEXCOORD_PAIR(inv_, MultiTexCoord, N, t, T)                                               \
    KX_DECLARE_MULTITEXCOORD_PAIR(rinv_, MultiTexCoord, N, t, T)
#define KX_DECLARE_MULTITEXCOORD_DEFER(N, t, T, ...) KX_DECLARE_MULTITEXCOORD_PAIR(rinv_, MultiTexCoordDefer, N, t, T)
#define KX_DECLARE_MULTITEXCOORD_TRAP(N, t, T, ...) KX_DECLARE_MULTITEXCOORD_PAIR(rinv_, MultiTexCoordTrap, N, t, T)
KX_TEXCOORD_CALLS(KX_DECLARE_MULTITEXCOORD, )
KX_TEXCOORD_DEFER_CALLS(KX_DECLARE_MULTITEXCOORD_DEFER, )
KX_TEXCOORD_TRAP_CALLS(KX_DECLARE_MULTITEXCOORD_TRAP, )

#define KX_DECLARE_FOG(N, t, T, ...)                                                                         \
    void inv_FogCoord##t(GLContext* gc, T a0);                                                               \
    void inv_FogCoord##t##v(GLContext* gc, const T* v);                                                      \
    void rinv_FogCoord##t(GLContext* gc, T a0);                                                              \
    void rinv_FogCoord##t##v(GLContext* gc, const T* v);
KX_FOG_CALLS(KX_DECLARE_FOG, )

#define KX_DECLARE_SECONDARY_COLOR(N, t, T, ...)                                                             \
    void inv_SecondaryColor3##t##_RGB KX_GC_VALUES_3(T);                                                     \
    void inv_SecondaryColor3##t##v_RGB(GLContext* gc, const T* v);                                          \
    void rinv_SecondaryColor3##t##_RGB KX_GC_VALUES_3(T);                                                    \
    void rinv_SecondaryColor3##t##v_RGB(GLContext* gc, const T* v);
KX_SECONDARY_COLOR_CALLS(KX_DECLARE_SECONDARY_COLOR, )

// The fog factor's pieces of e^-x on [0, 8): slope and intercept of the
// chord around x = i/8.
extern const float __glFOGgexp[66];
extern const float __glFOGhexp[66];
// The fog factor word of a fog coordinate, as the fog-coordinate packet
// and the array streams carry it.
uint32_t kxFogFactorWord(const GLContext* gc, float z);

// --- the hand-tuned members of the fast tables -----------------------------

void _rinv_Color3f_RGB_asm(GLfloat r, GLfloat g, GLfloat b);
void _rinv_Color3fv_RGB_asm(const GLfloat* v);
void _rinv_Color4f_RGB_asm(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void _rinv_Color4fv_RGB_asm(const GLfloat* v);
void _rinv_NormalDefer3f_asm(GLfloat x, GLfloat y, GLfloat z);
void _rinv_NormalDefer3fv_asm(const GLfloat* v);
void _rinv_TexCoordDefer2f_asm(GLfloat s, GLfloat t);
void _rinv_TexCoordDefer2fv_asm(const GLfloat* v);
void _rout_Begin_asm(GLenum mode);
void _rout_Begin_texture_asm(GLenum mode);
#define KX_DECLARE_HAND_TUNED_VERTEX(form, ...)                                                              \
    void _rin_Vertex3f_##form##_asm(GLfloat x, GLfloat y, GLfloat z);                                        \
    void _rin_Vertex3fv_##form##_asm(const GLfloat* v);
#define KX_HAND_TUNED_VERTEX_FORMS(X) X(v) X(vn) X(vt) X(vnt)
KX_HAND_TUNED_VERTEX_FORMS(KX_DECLARE_HAND_TUNED_VERTEX)

// --- the combined vertex calls ---------------------------------------------

#define KX_DECLARE_SUN(op, shape, vparams, vargs, pparams, pargs)                                           \
    void inv_##op##SUN KX_WITH_GC_PARAMS vparams;                                                            \
    void inv_##op##vSUN KX_WITH_GC_PARAMS pparams;                                                           \
    void rin_##op##SUN KX_WITH_GC_PARAMS vparams;                                                            \
    void rin_##op##vSUN KX_WITH_GC_PARAMS pparams;                                                           \
    void rin_##op##SUN_cmap KX_WITH_GC_PARAMS vparams;                                                       \
    void rin_##op##vSUN_cmap KX_WITH_GC_PARAMS pparams;
KX_SUN_OPS(KX_DECLARE_SUN)
