// The nine proc tables of a context: building them from the templates,
// completing them for the visual, refilling their APIENTRY slots for the
// binding thread's kind, publishing them to the host, and switching the
// active one.  The contents are data: families of functions named by rule
// (prefix, slot name, suffix), and two rule tables that say which family
// goes into which tables.
#include "core/proc_tables.h"

#include "context.h"
#include "core/error.h"
#include "core/proc_addresses.h"

#include <array>
#include <cstring>

namespace {

// The address of the function a list names, from up to four name parts.
#define KX_ADDR(a, b, c, d) reinterpret_cast<void*>(kxProc_##a##b##c##d)
// prefix + slot + suffix, its twin with _TS; `hand` (empty or _asm) ends the
// fast name of the hand-tuned forms, whose twin is the general form's.
#define KX_HAND(op, hand, prefix, suffix) {Slot::op, KX_ADDR(prefix, op, suffix, hand), KX_ADDR(prefix, op, suffix, _TS)},
// Ignores the hand column, so a list that marks Vertex3f as hand-tuned still yields the general
// form here: with prefix _fin_ the entry is _fin_Vertex3f and its twin _fin_Vertex3f_TS.
#define KX_PLAIN(op, hand, prefix, suffix) {Slot::op, KX_ADDR(prefix, op, suffix, ), KX_ADDR(prefix, op, suffix, _TS)},
// A context slot's function: no twin.
#define KX_CONTEXT(op, prefix, suffix) {Slot::op, KX_ADDR(prefix, op, suffix, ), nullptr},

// The per-vertex slots of each group, in the entry order of the
// substitution tables.  The second column marks the hand-tuned fast forms.
#define KX_VERTEX_OPS(X, ...)                                                                              \
    X(Vertex3f, _asm, __VA_ARGS__) X(Vertex3fv, _asm, __VA_ARGS__) X(Vertex3d, , __VA_ARGS__)              \
    X(Vertex3dv, , __VA_ARGS__) X(Vertex3i, , __VA_ARGS__) X(Vertex3iv, , __VA_ARGS__)                     \
    X(Vertex3s, , __VA_ARGS__) X(Vertex3sv, , __VA_ARGS__) X(Vertex4f, , __VA_ARGS__)                      \
    X(Vertex4fv, , __VA_ARGS__) X(Vertex4d, , __VA_ARGS__) X(Vertex4dv, , __VA_ARGS__)                     \
    X(Vertex4i, , __VA_ARGS__) X(Vertex4iv, , __VA_ARGS__) X(Vertex4s, , __VA_ARGS__)                      \
    X(Vertex4sv, , __VA_ARGS__) X(Vertex2f, , __VA_ARGS__) X(Vertex2fv, , __VA_ARGS__)                     \
    X(Vertex2d, , __VA_ARGS__) X(Vertex2dv, , __VA_ARGS__) X(Vertex2i, , __VA_ARGS__)                      \
    X(Vertex2iv, , __VA_ARGS__) X(Vertex2s, , __VA_ARGS__) X(Vertex2sv, , __VA_ARGS__)
// Normal slots; the middle column is the type that follows NormalDefer3.
#define KX_NORMAL_OPS(X, ...)                                                                              \
    X(Normal3b, b, , __VA_ARGS__) X(Normal3bv, bv, , __VA_ARGS__) X(Normal3d, d, , __VA_ARGS__)            \
    X(Normal3dv, dv, , __VA_ARGS__) X(Normal3f, f, _asm, __VA_ARGS__) X(Normal3fv, fv, _asm, __VA_ARGS__)  \
    X(Normal3i, i, , __VA_ARGS__) X(Normal3iv, iv, , __VA_ARGS__) X(Normal3s, s, , __VA_ARGS__)            \
    X(Normal3sv, sv, , __VA_ARGS__)
// Sixteen slots for one component count. hf and hfv are the hand-tuned marks of the f and fv
// forms, and matter only when X is KX_HAND.
#define KX_COLOR_OPS_OF(n, hf, hfv, X, ...)                                                                \
    X(Color##n##b, , __VA_ARGS__) X(Color##n##bv, , __VA_ARGS__) X(Color##n##d, , __VA_ARGS__)             \
    X(Color##n##dv, , __VA_ARGS__) X(Color##n##f, hf, __VA_ARGS__) X(Color##n##fv, hfv, __VA_ARGS__)       \
    X(Color##n##i, , __VA_ARGS__) X(Color##n##iv, , __VA_ARGS__) X(Color##n##s, , __VA_ARGS__)             \
    X(Color##n##sv, , __VA_ARGS__) X(Color##n##ub, , __VA_ARGS__) X(Color##n##ubv, , __VA_ARGS__)          \
    X(Color##n##ui, , __VA_ARGS__) X(Color##n##uiv, , __VA_ARGS__) X(Color##n##us, , __VA_ARGS__)          \
    X(Color##n##usv, , __VA_ARGS__)
// Two groups of sixteen make the 32 entries that kColorSlots counts.
#define KX_COLOR_OPS(X, ...) KX_COLOR_OPS_OF(3, _asm, _asm, X, __VA_ARGS__) KX_COLOR_OPS_OF(4, _asm, _asm, X, __VA_ARGS__)
// Ten slots, the number kIndexSlots stands for.
#define KX_INDEX_OPS(X, ...)                                                                               \
    X(Indexd, , __VA_ARGS__) X(Indexdv, , __VA_ARGS__) X(Indexf, , __VA_ARGS__) X(Indexfv, , __VA_ARGS__)  \
    X(Indexs, , __VA_ARGS__) X(Indexsv, , __VA_ARGS__) X(Indexi, , __VA_ARGS__) X(Indexiv, , __VA_ARGS__)  \
    X(Indexub, , __VA_ARGS__) X(Indexubv, , __VA_ARGS__)
// One-, two- and four-component texture coordinates; the middle column is
// what follows TexCoord in the texture-deferring variants' form.
#define KX_TEXCOORD_OPS_OF(n, kind, hf, hfv, X, ...)                                                       \
    X(TexCoord##n##d, kind##n##d, , __VA_ARGS__) X(TexCoord##n##dv, kind##n##dv, , __VA_ARGS__)            \
    X(TexCoord##n##f, kind##n##f, hf, __VA_ARGS__) X(TexCoord##n##fv, kind##n##fv, hfv, __VA_ARGS__)       \
    X(TexCoord##n##i, kind##n##i, , __VA_ARGS__) X(TexCoord##n##iv, kind##n##iv, , __VA_ARGS__)            \
    X(TexCoord##n##s, kind##n##s, , __VA_ARGS__) X(TexCoord##n##sv, kind##n##sv, , __VA_ARGS__)
// Three groups of eight make 24 entries. The kind becomes part of the deferring name, so
// TexCoord2f maps to the form Defer2f and TexCoord4f to Trap4f.
#define KX_TEXCOORD_OPS(X, ...)                                                                            \
    KX_TEXCOORD_OPS_OF(1, Defer, , , X, __VA_ARGS__) KX_TEXCOORD_OPS_OF(2, Defer, _asm, _asm, X, __VA_ARGS__) \
    KX_TEXCOORD_OPS_OF(4, Trap, , , X, __VA_ARGS__)
// Three components are kept apart because the rules give these slots no deferring form: all six
// render tables take the same family.
#define KX_TEXCOORD3_OPS(X, ...)                                                                           \
    X(TexCoord3d, , __VA_ARGS__) X(TexCoord3dv, , __VA_ARGS__) X(TexCoord3f, , __VA_ARGS__)                \
    X(TexCoord3fv, , __VA_ARGS__) X(TexCoord3i, , __VA_ARGS__) X(TexCoord3iv, , __VA_ARGS__)               \
    X(TexCoord3s, , __VA_ARGS__) X(TexCoord3sv, , __VA_ARGS__)
#define KX_EDGEFLAG_OPS(X, ...) X(EdgeFlag, , __VA_ARGS__) X(EdgeFlagv, , __VA_ARGS__)
// Passes X a slot and a form only, for example MultiTexCoord2fARB with Defer2fARB.
#define KX_MULTITEXCOORD_OPS_OF(n, kind, X)                                                                \
    X(MultiTexCoord##n##dARB, kind##n##dARB) X(MultiTexCoord##n##dvARB, kind##n##dvARB)                    \
    X(MultiTexCoord##n##fARB, kind##n##fARB) X(MultiTexCoord##n##fvARB, kind##n##fvARB)                    \
    X(MultiTexCoord##n##iARB, kind##n##iARB) X(MultiTexCoord##n##ivARB, kind##n##ivARB)                    \
    X(MultiTexCoord##n##sARB, kind##n##sARB) X(MultiTexCoord##n##svARB, kind##n##svARB)
// Another 24 entries; in kDeferTexCoord they follow the 24 TexCoord entries and make up its 48.
#define KX_MULTITEXCOORD_OPS(X) \
    KX_MULTITEXCOORD_OPS_OF(1, Defer, X) KX_MULTITEXCOORD_OPS_OF(2, Defer, X) KX_MULTITEXCOORD_OPS_OF(4, Trap, X)
// Secondary colours: slot, and the name its store-only function is made of.
#define KX_SECONDARY_OPS_OF(t, X) X(SecondaryColor3##t##EXT, SecondaryColor3##t) X(SecondaryColor3##t##vEXT, SecondaryColor3##t##v)
// Eight types, each with a scalar and a vector form, give the 16 entries that kSecondarySlots
// counts.
#define KX_SECONDARY_OPS(X)                                                                                \
    KX_SECONDARY_OPS_OF(b, X) KX_SECONDARY_OPS_OF(s, X) KX_SECONDARY_OPS_OF(i, X) KX_SECONDARY_OPS_OF(f, X) \
    KX_SECONDARY_OPS_OF(d, X) KX_SECONDARY_OPS_OF(ub, X) KX_SECONDARY_OPS_OF(us, X) KX_SECONDARY_OPS_OF(ui, X)
#define KX_SUN_OPS(X)                                                                                      \
    X(Color4ubVertex2fSUN) X(Color4ubVertex2fvSUN) X(Color4ubVertex3fSUN) X(Color4ubVertex3fvSUN)          \
    X(Color3fVertex3fSUN) X(Color3fVertex3fvSUN) X(Normal3fVertex3fSUN) X(Normal3fVertex3fvSUN)            \
    X(Color4fNormal3fVertex3fSUN) X(Color4fNormal3fVertex3fvSUN) X(TexCoord2fVertex3fSUN)                  \
    X(TexCoord2fVertex3fvSUN) X(TexCoord4fVertex4fSUN) X(TexCoord4fVertex4fvSUN)                           \
    X(TexCoord2fColor4ubVertex3fSUN) X(TexCoord2fColor4ubVertex3fvSUN) X(TexCoord2fColor3fVertex3fSUN)     \
    X(TexCoord2fColor3fVertex3fvSUN) X(TexCoord2fNormal3fVertex3fSUN) X(TexCoord2fNormal3fVertex3fvSUN)    \
    X(TexCoord2fColor4fNormal3fVertex3fSUN) X(TexCoord2fColor4fNormal3fVertex3fvSUN)                       \
    X(TexCoord4fColor4fNormal3fVertex4fSUN) X(TexCoord4fColor4fNormal3fVertex4fvSUN)
#define KX_RASTERPOS_OPS_OF(n, X)                                                                          \
    X(RasterPos##n##f) X(RasterPos##n##fv) X(RasterPos##n##d) X(RasterPos##n##dv) X(RasterPos##n##i)       \
    X(RasterPos##n##iv) X(RasterPos##n##s) X(RasterPos##n##sv)
#define KX_RASTERPOS_OPS(X) KX_RASTERPOS_OPS_OF(2, X) KX_RASTERPOS_OPS_OF(3, X) KX_RASTERPOS_OPS_OF(4, X)
// The seven draws whose polygon-clipping and colour-index forms the visual
// step installs.
#define KX_DRAW_OPS(X)                                                                                     \
    X(DrawArrays) X(MultiDrawArraysEXT) X(MultiModeDrawArraysIBM) X(DrawElements) X(DrawRangeElements)     \
    X(MultiDrawElementsEXT) X(MultiModeDrawElementsIBM)

// The normal list passes a type and a hand mark that this form drops, so Normal3f becomes
// _rinv_Normal3f and not an _asm name, even though the list marks it.
#define KX_NORMAL_PLAIN(op, type, hand, prefix, suffix) KX_PLAIN(op, , prefix, suffix)
// The name is built from the type column instead of the slot: Normal3fv gives
// _rinv_NormalDefer3fv_asm, and its twin _rinv_NormalDefer3fv_TS leaves the hand mark out.
#define KX_NORMAL_DEFER(op, type, hand, ...) \
    {Slot::op, KX_ADDR(_rinv_NormalDefer3, type, hand, ), KX_ADDR(_rinv_NormalDefer3, type, _TS, )},
#define KX_TEXCOORD_PLAIN(op, form, hand, prefix, suffix) KX_PLAIN(op, , prefix, suffix)
// The form column replaces the slot's own ending: TexCoord2f gives _rinv_TexCoordDefer2f_asm with
// the twin _rinv_TexCoordDefer2f_TS, and TexCoord4f gives _rinv_TexCoordTrap4f.
#define KX_TEXCOORD_DEFER(op, form, hand, ...) \
    {Slot::op, KX_ADDR(_rinv_TexCoord, form, hand, ), KX_ADDR(_rinv_TexCoord, form, _TS, )},
// With a null twin, applyFamily installs this function for both thread kinds.
#define KX_MULTITEXCOORD_DEFER(op, form) {Slot::op, KX_ADDR(rinv_MultiTexCoord, form, , ), nullptr},
// The slot name ends in EXT but the function name does not: SecondaryColor3fEXT holds
// inv_SecondaryColor3f_RGB.
#define KX_SECONDARY_STORE(op, base) {Slot::op, KX_ADDR(inv_, base, _RGB, ), nullptr},
#define KX_SUN_CMAP(op) KX_CONTEXT(op, rin_, _cmap)
#define KX_RASTERPOS_CMAP(op) KX_CONTEXT(op, out_, _CMAP)
#define KX_DRAW_SWW(op) KX_CONTEXT(op, rout_, _RGB_SWW)
#define KX_DRAW_CI(op) KX_CONTEXT(op, rout_, _CI)

// Begin and End.
const ProcEntry kBeginRecord[] = {KX_PLAIN(Begin, , _out_, )};
const ProcEntry kBeginCompile[] = {KX_PLAIN(Begin, , _com_, )};
const ProcEntry kBeginRender[] = {{Slot::Begin, KX_ADDR(_rout_Begin, _asm, , ), KX_ADDR(_rout_Begin, _TS, , )}};
const ProcEntry kBeginTexture[] = {
    {Slot::Begin, KX_ADDR(_rout_Begin_texture, _asm, , ), KX_ADDR(_rout_Begin_texture, _TS, , )}};
const ProcEntry kBeginPolyclip[] = {KX_PLAIN(Begin, , _rout_, _SWW_TP_POLYCLIP)};
const ProcEntry kEndRecord[] = {KX_PLAIN(End, , _in_, )};
const ProcEntry kEndCompile[] = {KX_PLAIN(End, , _com_, )};
const ProcEntry kEndRender[] = {KX_PLAIN(End, , _rin_, )};
// Goes into render table 5 of a colour-index visual only. In RGBA that table ends with kEndRender,
// although its Begin and vertex functions are the polygon-clipping forms.
const ProcEntry kEndPolyclip[] = {KX_PLAIN(End, , _rin_, _SWW_TP_POLYCLIP)};

// Vertex emitters.
const ProcEntry kVertexFeedback[] = {KX_VERTEX_OPS(KX_PLAIN, _fin_, )};
const ProcEntry kVertexSelect[] = {KX_VERTEX_OPS(KX_PLAIN, _sin_, )};
const ProcEntry kVertexCompile[] = {KX_VERTEX_OPS(KX_PLAIN, _com_, )};
// KX_HAND honours the marks: Vertex3f becomes _rin_Vertex3f_v_asm with the twin
// _rin_Vertex3f_v_TS, while the unmarked Vertex3d becomes plain _rin_Vertex3d_v.
const ProcEntry kVertexPlain[] = {KX_VERTEX_OPS(KX_HAND, _rin_, _v)};
const ProcEntry kVertexNormal[] = {KX_VERTEX_OPS(KX_HAND, _rin_, _vn)};
const ProcEntry kVertexTexture[] = {KX_VERTEX_OPS(KX_HAND, _rin_, _vt)};
const ProcEntry kVertexNormalTexture[] = {KX_VERTEX_OPS(KX_HAND, _rin_, _vnt)};
// Built with KX_PLAIN, so the _asm marks in the vertex list are dropped and Vertex3f has only its
// general form here.
const ProcEntry kVertexPolyclip[] = {KX_VERTEX_OPS(KX_PLAIN, _rin_, _v_SWW_TP_POLYCLIP)};
const ProcEntry kVertexIndex[] = {KX_VERTEX_OPS(KX_PLAIN, _rin_, _v_cmap)};
const ProcEntry kVertexIndexPolyclip[] = {KX_VERTEX_OPS(KX_PLAIN, _rin_, _v_cmap_SWW_TP_POLYCLIP)};

// Attribute setters.
const ProcEntry kNormalStore[] = {KX_NORMAL_OPS(KX_NORMAL_PLAIN, _inv_, )};
const ProcEntry kNormalCompile[] = {KX_NORMAL_OPS(KX_NORMAL_PLAIN, _com_, )};
const ProcEntry kNormalRender[] = {KX_NORMAL_OPS(KX_NORMAL_PLAIN, _rinv_, )};
const ProcEntry kNormalDefer[] = {KX_NORMAL_OPS(KX_NORMAL_DEFER, )};
const ProcEntry kColorStore[] = {KX_COLOR_OPS(KX_PLAIN, _inv_, _RGB)};
const ProcEntry kColorCompile[] = {KX_COLOR_OPS(KX_PLAIN, _com_, )};
const ProcEntry kColorRender[] = {KX_COLOR_OPS(KX_HAND, _rinv_, _RGB)};
// Also used by the RGBA render tables, not just by feedback and select.
const ProcEntry kIndexStore[] = {KX_INDEX_OPS(KX_PLAIN, _inv_, _RGB)};
const ProcEntry kIndexCompile[] = {KX_INDEX_OPS(KX_PLAIN, _com_, )};
const ProcEntry kTexCoordStore[] = {KX_TEXCOORD_OPS(KX_TEXCOORD_PLAIN, _inv_, )};
const ProcEntry kTexCoordCompile[] = {KX_TEXCOORD_OPS(KX_TEXCOORD_PLAIN, _com_, )};
const ProcEntry kTexCoordRender[] = {KX_TEXCOORD_OPS(KX_TEXCOORD_PLAIN, _rinv_, )};
const ProcEntry kTexCoord3Store[] = {KX_TEXCOORD3_OPS(KX_PLAIN, _inv_, )};
const ProcEntry kTexCoord3Compile[] = {KX_TEXCOORD3_OPS(KX_PLAIN, _com_, )};
const ProcEntry kTexCoord3Render[] = {KX_TEXCOORD3_OPS(KX_PLAIN, _rinv_, )};
const ProcEntry kEdgeFlagStore[] = {KX_EDGEFLAG_OPS(KX_PLAIN, _inv_, )};
const ProcEntry kEdgeFlagCompile[] = {KX_EDGEFLAG_OPS(KX_PLAIN, _com_, )};
const ProcEntry kEdgeFlagRender[] = {KX_EDGEFLAG_OPS(KX_PLAIN, _rinv_, )};

// The two mixed substitution tables: APIENTRY families first, then the
// context-slot entries that go with them.
const ProcEntry kDeferTexCoord[] = {KX_TEXCOORD_OPS(KX_TEXCOORD_DEFER, ) KX_MULTITEXCOORD_OPS(KX_MULTITEXCOORD_DEFER)};
// The order is part of the contract: 32 colours, then 16 secondary colours, then 10 index setters.
// The slices below are cut by position.
const ProcEntry kColorIndexColors[] = {KX_COLOR_OPS(KX_PLAIN, _inv_, _cmap) KX_SECONDARY_OPS(KX_SECONDARY_STORE)
                                           KX_INDEX_OPS(KX_PLAIN, _rinv_, _cmap)};
// These counts must follow the op lists. An entry added to a list without changing its count would
// shift the slices that come after it; the assertion on the totals stops the build when an array's
// length changes.
constexpr size_t kTexCoordSlots = 24, kColorSlots = 32, kSecondarySlots = 16, kIndexSlots = 10;
static_assert(std::size(kDeferTexCoord) == 48 && std::size(kColorIndexColors) == 58);
// The first 24 entries are the TexCoord slots alone. The MultiTexCoord half has no thread-safe
// twins and is installed once, by the visual step, so the refills take only this part.
const ProcFamily kTexCoordDefer = ProcFamily(kDeferTexCoord).first(kTexCoordSlots);
const ProcFamily kColorIndexStore = ProcFamily(kColorIndexColors).first(kColorSlots);
// Skips 32 + 16 entries and takes the last 10, which are entries 48 to 57.
const ProcFamily kIndexRender = ProcFamily(kColorIndexColors).subspan(kColorSlots + kSecondarySlots, kIndexSlots);

// Context slots the visual step fills once.
const ProcEntry kIndexLighting[] = {
    KX_CONTEXT(Lightf, out_, ) KX_CONTEXT(Lighti, out_, ) KX_CONTEXT(Lightfv, out_, ) KX_CONTEXT(Lightiv, out_, )
    KX_CONTEXT(LightModelf, rout_, _cmap) KX_CONTEXT(LightModeli, rout_, _cmap)
    KX_CONTEXT(LightModelfv, rout_, _cmap) KX_CONTEXT(LightModeliv, rout_, _cmap)
    KX_CONTEXT(Materialf, inv_, ) KX_CONTEXT(Materiali, inv_, ) KX_CONTEXT(Materialfv, inv_, )
    KX_CONTEXT(Materialiv, inv_, )};
const ProcEntry kIndexRasterPos[] = {KX_RASTERPOS_OPS(KX_RASTERPOS_CMAP)};
const ProcEntry kIndexCombined[] = {KX_SUN_OPS(KX_SUN_CMAP)};
// Only DrawArrays and DrawElements have forms by attribute; the other five draws of these tables
// keep what the template gave them.
const ProcEntry kDrawsNormal[] = {KX_CONTEXT(DrawArrays, rout_, _N_RGB) KX_CONTEXT(DrawElements, rout_, _N_RGB)};
const ProcEntry kDrawsTexture[] = {KX_CONTEXT(DrawArrays, rout_, _T_RGB) KX_CONTEXT(DrawElements, rout_, _T_RGB)};
// Serves variants 3 and 4 alike, although variant 4 takes its per-vertex functions from
// kVertexPlain.
const ProcEntry kDrawsNormalTexture[] = {
    KX_CONTEXT(DrawArrays, rout_, _NT_RGB) KX_CONTEXT(DrawElements, rout_, _NT_RGB)};
// Replaces all seven draws, unlike the attribute families above, which replace two.
const ProcEntry kDrawsPolyclip[] = {KX_DRAW_OPS(KX_DRAW_SWW)};
const ProcEntry kDrawsIndex[] = {KX_DRAW_OPS(KX_DRAW_CI)};

// Which tables and which visuals a family goes into.
constexpr uint16_t table(int index) { return uint16_t(1u << index); }
// Turns render variants 0 to 5 into bits of the table mask: render({1, 3}) sets bits kRenderTable0
// + 1 and kRenderTable0 + 3.
constexpr uint16_t render(std::initializer_list<int> variants)
{
    uint16_t mask = 0;
    for (int v : variants)
        mask |= table(kRenderTable0 + v);
    return mask;
}
constexpr uint16_t kFeedback = table(kFeedbackTable), kSelect = table(kSelectTable), kCompile = table(kCompileTable);
// Feedback and select differ in their vertex functions and share the other families, so most of
// their rules name both tables at once.
constexpr uint16_t kRecord = kFeedback | kSelect;
constexpr uint16_t kRenderAll = render({0, 1, 2, 3, 4, 5});
// The visuals are bits as well, so one rule can serve both kinds of visual.
constexpr uint8_t kRgba = 1, kColorIndex = 2, kEitherVisual = kRgba | kColorIndex;

// A rule applies where its table mask and its visual mask both meet what is asked for. The family
// is a view of one of the static arrays above and owns nothing.
struct TableRule {
    uint16_t tables;
    uint8_t visuals;
    ProcFamily family;
};

// What the 112 APIENTRY slots of each table hold, by group.  The refills
// write the fast or the thread-safe member of each entry; between them
// these rules give every APIENTRY slot of every table exactly once.
const TableRule kApientryRules[] = {
    {kRecord, kEitherVisual, kBeginRecord},
    {kRecord, kEitherVisual, kEndRecord},
    {kFeedback, kEitherVisual, kVertexFeedback},
    {kSelect, kEitherVisual, kVertexSelect},
    {kRecord, kEitherVisual, kNormalStore},
    {kRecord, kEitherVisual, kColorStore},
    {kRecord, kEitherVisual, kIndexStore},
    {kRecord, kEitherVisual, kTexCoordStore},
    {kRecord, kEitherVisual, kTexCoord3Store},
    {kRecord, kEitherVisual, kEdgeFlagStore},

    {kCompile, kEitherVisual, kBeginCompile},
    {kCompile, kEitherVisual, kEndCompile},
    {kCompile, kEitherVisual, kVertexCompile},
    {kCompile, kEitherVisual, kNormalCompile},
    {kCompile, kEitherVisual, kColorCompile},
    {kCompile, kEitherVisual, kIndexCompile},
    {kCompile, kEitherVisual, kTexCoordCompile},
    {kCompile, kEitherVisual, kTexCoord3Compile},
    {kCompile, kEitherVisual, kEdgeFlagCompile},

    {render({0, 1}), kRgba, kBeginRender},
    {render({2, 3, 4}), kRgba, kBeginTexture},
    {render({0, 1, 2, 3, 4}), kColorIndex, kBeginRender},
    {render({5}), kEitherVisual, kBeginPolyclip},
    {kRenderAll, kRgba, kEndRender},
    {render({0, 1, 2, 3, 4}), kColorIndex, kEndRender},
    {render({5}), kColorIndex, kEndPolyclip},
    {render({0, 4}), kRgba, kVertexPlain},
    {render({1}), kRgba, kVertexNormal},
    {render({2}), kRgba, kVertexTexture},
    {render({3}), kRgba, kVertexNormalTexture},
    {render({5}), kRgba, kVertexPolyclip},
    {render({0, 1, 2, 3, 4}), kColorIndex, kVertexIndex},
    {render({5}), kColorIndex, kVertexIndexPolyclip},
    {kRenderAll, kRgba, kColorRender},
    {kRenderAll, kColorIndex, kColorIndexStore},
    {kRenderAll, kRgba, kIndexStore},
    {kRenderAll, kColorIndex, kIndexRender},
    {render({1, 3}), kRgba, kNormalDefer},
    {render({0, 2, 4, 5}), kRgba, kNormalRender},
    {kRenderAll, kColorIndex, kNormalRender},
    {render({2, 3}), kRgba, kTexCoordDefer},
    {render({0, 1, 4, 5}), kRgba, kTexCoordRender},
    {kRenderAll, kColorIndex, kTexCoordRender},
    {kRenderAll, kEitherVisual, kTexCoord3Render},
    {kRenderAll, kEitherVisual, kEdgeFlagRender},
};

// The visual step: what the templates are completed with, in this order
// (the substitution tables by the arrays behind them).
const TableRule kVisualRules[] = {
    {render({1}), kRgba, kVertexNormal},
    {render({1, 3}), kRgba, kNormalDefer},
    {render({2}), kRgba, kVertexTexture},
    {render({2, 3}), kRgba, kDeferTexCoord},
    {render({2, 3, 4}), kRgba, kBeginTexture},
    {render({3}), kRgba, kVertexNormalTexture},
    {render({1}), kRgba, kDrawsNormal},
    {render({2}), kRgba, kDrawsTexture},
    {render({3, 4}), kRgba, kDrawsNormalTexture},
    {render({5}), kRgba, kVertexPolyclip},
    {render({5}), kRgba, kBeginPolyclip},
    {render({5}), kRgba, kDrawsPolyclip},

    {render({0, 1, 2, 3, 4}), kColorIndex, kVertexIndex},
    {render({5}), kColorIndex, kVertexIndexPolyclip},
    {kRenderAll, kColorIndex, kColorIndexColors},
    {kRecord | kRenderAll, kColorIndex, kIndexRasterPos},
    {kRecord | kRenderAll, kColorIndex, kIndexLighting},
    {kRenderAll, kColorIndex, kIndexCombined},
    {kRenderAll, kColorIndex, kDrawsIndex},
    {render({5}), kColorIndex, kBeginPolyclip},
    {render({5}), kColorIndex, kEndPolyclip},

    {kSelect, kEitherVisual, kVertexSelect},
    {kFeedback, kEitherVisual, kVertexFeedback},
};

enum class Flavour : uint8_t { Fast, ThreadSafe };

// Treats the table as an array of pointers indexed by slot and writes only the family's slots. An
// entry without a twin gets its fast function even when the thread-safe flavour is asked for.
void applyFamily(ProcTable* t, ProcFamily family, Flavour flavour)
{
    void** entries = procTableEntries(t);
    for (const ProcEntry& e : family)
        entries[int(e.slot)] = flavour == Flavour::ThreadSafe && e.threadSafe ? e.threadSafe : e.fast;
}

// Goes through the rules in list order, so if two rules wrote the same slot of a table, the later
// one would win. visual.rgbaMode must be final before the first call.
void applyRules(GLContext* gc, std::span<const TableRule> rules, uint16_t tables, Flavour flavour)
{
    const uint8_t visual = gc->visual.rgbaMode ? kRgba : kColorIndex;
    for (const TableRule& rule : rules) {
        if (!(rule.visuals & visual) || !(rule.tables & tables))
            continue;
        // A table is written only if both the rule and the caller name it. For a colour-index
        // context asking for render({5}), the kVertexIndexPolyclip rule therefore writes that one
        // table.
        for (int i = 0; i < kContextTables; ++i)
            if (rule.tables & tables & table(i))
                applyFamily(procTableAt(gc, i), rule.family, flavour);
    }
}

// Uses the APIENTRY rules only, so the draws, lighting and other context slots of the visual step
// survive a change of thread kind. For each table the groups add up to 2 Begin and End, 24 vertex,
// 10 normal, 32 colour, 10 index, 24 + 8 texture coordinate and 2 edge-flag slots: 112.
void refill(GLContext* gc, uint16_t tables, Flavour flavour)
{
    applyRules(gc, kApientryRules, tables, flavour);
}

// Host offsets of the APIENTRY slots, in slot order.
struct HostStore {
    uint16_t slot;
    // Counted in pointers, not bytes: SetGLAPIDispatchTable uses it as an index into a void*
    // array.
    uint16_t offset;
};
// Computed at compile time. If more slots qualified than kApientrySlots allows, the write past the
// array would not be a constant expression and the build would stop.
constexpr auto kApientryStores = [] {
    std::array<HostStore, kApientrySlots> stores{};
    size_t i = 0;
    for (int k = 0; k < kProcTableSlots; ++k)
        if (isApientrySlot(k))
            stores[i++] = {uint16_t(k), uint16_t(kSlotInfo[k].hostOffset)};
    return stores;
}();
// The offset is narrowed to 16 unsigned bits above, where a negative value such as -1 would turn
// into 65535 and lead far outside the host's table; this check keeps such slots from compiling.
static_assert([] {
    for (int k = 0; k < kProcTableSlots; ++k)
        if (isApientrySlot(k) && (kSlotInfo[k].hostOffset < 0 || kSlotInfo[k].hostAlias >= 0))
            return false;
    return true;
}(), "every APIENTRY slot has exactly one host offset");

}  // namespace

// From here on, views that give the internal arrays names usable outside the unnamed namespace.
// They copy nothing, so the entries are the ones the rules use.
const ProcFamily _rin_ProcTable_Vertex_Cmap = kVertexIndex;
const ProcFamily _rin_ProcTable_Vertex_vn = kVertexNormal;
const ProcFamily _rin_ProcTable_Vertex_vt = kVertexTexture;
const ProcFamily _rin_ProcTable_Vertex_vnt = kVertexNormalTexture;
const ProcFamily _rin_ProcTable_Vertex_v_SWW_TP_POLYCLIP = kVertexPolyclip;
const ProcFamily _rin_ProcTable_Vertex_Cmap_SWW_TP_POLYCLIP = kVertexIndexPolyclip;
const ProcFamily _rinv_ProcTable_Defer_Normal = kNormalDefer;
const ProcFamily _rinv_ProcTable_Defer_TexCoord = kDeferTexCoord;
const ProcFamily _rinv_ProcTable_Color_Cmap = kColorIndexColors;

namespace {
// Returns the address of the pointer field so that creation and freeing can write it. An index
// that is none of the three named tables is taken as a render table without a range check, so it
// must lie below kContextTables.
ProcTable** procTableField(GLContext* gc, int index)
{
    ProcTableSet& t = gc->tables;
    if (index == kFeedbackTable)
        return &t.feedbackProcs;
    if (index == kSelectTable)
        return &t.selectProcs;
    if (index == kCompileTable)
        return &t.compileProcs;
    return &t.renderProcs[index - kRenderTable0];
}

// Feedback and select start from the same contents, and so do the six render tables; the rules
// applied afterwards make them differ.
const ProcTable& templateOf(int index)
{
    if (index == kFeedbackTable || index == kSelectTable)
        return _out_ProcTable;
    if (index == kCompileTable)
        return _com_ProcTable;
    return _rout_ProcTable;
}
}  // namespace

// Gives the table's current address, which is null before the tables are created and after they
// are freed.
ProcTable* procTableAt(GLContext* gc, int index)
{
    return *procTableField(gc, index);
}

// Each context gets private copies, because the visual step and the refills write into them;
// writing to a shared template would change other contexts.
GLboolean _glCreateProcTables(GLContext* gc)
{
    for (int i = 0; i < kContextTables; ++i) {
        // The memory need not be cleared, as the copy of the template overwrites all of it.
        auto* t = static_cast<ProcTable*>(_glMalloc(gc, sizeof(ProcTable)));
        if (!t) {
            // The fields not reached yet are still null from the zeroed record. If the fifth
            // allocation fails, four tables are freed and five null pointers are passed to
            // _glFree.
            _glFreeProcTables(gc);
            return GL_FALSE;
        }
        std::memcpy(t, &templateOf(i), sizeof(ProcTable));
        *procTableField(gc, i) = t;
    }
    return GL_TRUE;
}

void _glFreeProcTables(GLContext* gc)
{
    for (int i = 0; i < kContextTables; ++i) {
        ProcTable** field = procTableField(gc, i);
        _glFree(gc, *field);
        *field = nullptr;
    }
}

void kxCompleteProcTables(GLContext* gc)
{
    // 0x1ff has nine bits set, one for each table. The fast forms go in because a fresh record
    // says threadSafeTables is false; a first bind that publishes a dispatch table for a
    // thread-safe caller then refills them.
    applyRules(gc, kVisualRules, 0x1ff, Flavour::Fast);
}

void SetupFastFeedbackProcs(GLContext* gc) { refill(gc, kFeedback, Flavour::Fast); }
void SetupFastSelectProcs(GLContext* gc) { refill(gc, kSelect, Flavour::Fast); }
void SetupFastCompileProcs(GLContext* gc) { refill(gc, kCompile, Flavour::Fast); }
// variant must be 0 to 5; it becomes a single bit of the table mask.
void SetupFastRenderProcs(GLContext* gc, int variant) { refill(gc, render({variant}), Flavour::Fast); }
void SetupThreadSafeFeedbackProcs(GLContext* gc) { refill(gc, kFeedback, Flavour::ThreadSafe); }
void SetupThreadSafeSelectProcs(GLContext* gc) { refill(gc, kSelect, Flavour::ThreadSafe); }
void SetupThreadSafeCompileProcs(GLContext* gc) { refill(gc, kCompile, Flavour::ThreadSafe); }
void SetupThreadSafeRenderProcs(GLContext* gc, int variant) { refill(gc, render({variant}), Flavour::ThreadSafe); }

// Covers all nine tables, the active one included. It neither updates bind.threadSafeTables nor
// republishes the host table; PipeSetContext does both after the call.
void SetupFastProcs(GLContext* gc)
{
    SetupFastFeedbackProcs(gc);
    SetupFastSelectProcs(gc);
    SetupFastCompileProcs(gc);
    for (int v = 0; v < 6; ++v)
        SetupFastRenderProcs(gc, v);
}

// The table addresses stay the same, so a proc cell that already points at one of them remains
// correct; only the host's copied pointers go stale.
void SetupThreadSafeProcs(GLContext* gc)
{
    SetupThreadSafeFeedbackProcs(gc);
    SetupThreadSafeSelectProcs(gc);
    SetupThreadSafeCompileProcs(gc);
    for (int v = 0; v < 6; ++v)
        SetupThreadSafeRenderProcs(gc, v);
}

// Copies function pointers into the host's table, so a later change to the proc table is invisible
// to the host until this runs again. Host entries that belong to no APIENTRY slot are left alone.
void SetGLAPIDispatchTable(void** dispatch, const ProcTable* table)
{
    void* const* entries = procTableEntries(table);
    for (const HostStore& s : kApientryStores)
        dispatch[s.offset] = entries[s.slot];
}

// Switches the active table and keeps its three published places in step: the context header, the
// thread's cell and the host's dispatch table.
void kxInstallProcTable(GLContext* gc, ProcTable* t, ProcSwitch caller)
{
    ContextHeader& h = gc->header;
    // Compares addresses only. After a refill in place this returns without copying anything, so
    // the code that refilled must call SetGLAPIDispatchTable itself.
    if (h.procs == t)
        return;
    // While a display list is being compiled, a switch asked for by any other caller is ignored;
    // otherwise later calls would bypass the compile functions before the list is ended. The
    // ignored request is not remembered here.
    if (h.procs == gc->tables.compileProcs && caller != ProcSwitch::NewList && caller != ProcSwitch::EndList)
        return;
    // The cell and the dispatch table are null until a bind supplies them, so before that the
    // choice is kept in the header alone, and PipeSetContext publishes it later.
    h.procs = t;
    if (h.procCell)
        *h.procCell = t;
    if (h.dispatchTable)
        SetGLAPIDispatchTable(h.dispatchTable, t);
}
