// The words of every attribute group and derived block, written in one
// place each: attribute validation, the render-path setters that write the
// same words and the attribute stacks all call these writers.  A writer
// takes the position to write at and returns the position after its words;
// the caller has asked for the room the writer names, except where a
// writer asks again itself (the lighting words, the front-cull lighting
// set).
#pragma once

#include "context.h"
#include "state_packets.h"

#include <cstdint>

struct MaterialState;

// Validation of attribute groups: sends the groups in mask, then clears
// them in attributeDirty.
void _glValidateAttributeState(GLContext* gc, uint32_t mask);
void _glInitAttributeState(GLContext* gc);
void _icd_glFreeAttributeState(GLContext* gc);

using GroupWriter = uint32_t* (*)(GLContext* gc, uint32_t* w);

// One step of validation: the group bits that trigger it (or, for the
// derived blocks, the local flag), the room asked for first, its writer
// and the flags it raises for the derived blocks.
enum ValidationFlag : uint8_t { kFlagRaster = 1, kFlagClip = 2, kFlagLights = 4 };
struct ValidationStep {
    const char* name;
    uint32_t groups;
    uint8_t flag;
    uint32_t room;
    GroupWriter write;
    uint8_t raises;
};
extern const ValidationStep kValidationSteps[19];

// Group writers, in validation order.
uint32_t* writeColorBufferGroup(GLContext* gc, uint32_t* w);
uint32_t* writeCurrentGroup(GLContext* gc, uint32_t* w);
uint32_t* writeDepthBufferGroup(GLContext* gc, uint32_t* w);
uint32_t* writeFogGroup(GLContext* gc, uint32_t* w);
uint32_t* writeHintGroup(GLContext* gc, uint32_t* w);
uint32_t* writeLightingGroup(GLContext* gc, uint32_t* w);
uint32_t* writeLineGroup(GLContext* gc, uint32_t* w);
uint32_t* writePointGroup(GLContext* gc, uint32_t* w);
uint32_t* writePolygonGroup(GLContext* gc, uint32_t* w);
uint32_t* writePolygonStippleGroup(GLContext* gc, uint32_t* w);
uint32_t* writeScissorGroup(GLContext* gc, uint32_t* w);
uint32_t* writeStencilBufferGroup(GLContext* gc, uint32_t* w);
uint32_t* writeTextureGroup(GLContext* gc, uint32_t* w);
uint32_t* writeTransformGroup(GLContext* gc, uint32_t* w);
uint32_t* writeViewportGroup(GLContext* gc, uint32_t* w);
uint32_t* writeClipBlock(GLContext* gc, uint32_t* w);
uint32_t* writeRasterBlock(GLContext* gc, uint32_t* w);
uint32_t* writeLightsBlock(GLContext* gc, uint32_t* w);
// The clip and lights blocks for the enable bits in changed only (the
// blocks above pass every bit): the enable words of those planes and
// lights, the normalize word when one of its two bits is in changed; with
// frustum planes in the spare slots every slot is reloaded.
uint32_t* writeClipChanges(GLContext* gc, uint32_t* w, uint32_t changed);
uint32_t* writeLightChanges(GLContext* gc, uint32_t* w, uint32_t changed);

// Parts of groups that setters write on their own, each with its count of
// words.
inline constexpr uint32_t kAlphaTestWords = 4;
uint32_t* writeAlphaTestWords(GLContext* gc, uint32_t* w);
inline constexpr uint32_t kRegisterWords = 2;  // one state register: header and value
uint32_t* writeBlendFuncWords(GLContext* gc, uint32_t* w);
uint32_t* writeBlendEquationWords(GLContext* gc, uint32_t* w);
uint32_t* writeBlendColorWords(GLContext* gc, uint32_t* w);
uint32_t* writeColorMaskWords(GLContext* gc, uint32_t* w);  // the colour mask through the draw buffer's plane mask
uint32_t* writeIndexMaskWords(GLContext* gc, uint32_t* w);  // the index mask likewise, overlay or main planes
uint32_t* writeLogicOpWords(GLContext* gc, uint32_t* w);
uint32_t* writeStencilWords(GLContext* gc, uint32_t* w);
// The current index as the ColorBank's index word, as the current group
// sends it.
inline constexpr uint32_t kCurrentIndexWords = 2;
uint32_t* writeCurrentIndexWords(GLContext* gc, uint32_t* w);
// Colour-index lighting turned off: the Index calls made while it was on
// sent nothing (the lit vertices carried their own indices), so the
// current index goes out again for the vertices that follow.  Nothing in
// an RGBA context.
uint32_t* writeLightingOffIndexWords(GLContext* gc, uint32_t* w);
uint32_t* writeStencilMaskWords(GLContext* gc, uint32_t* w);
uint32_t* writeFrontFaceWords(GLContext* gc, uint32_t* w);
// Loads the three register words of the current draw buffer's entry and
// writes the two select registers.
inline constexpr uint32_t kDrawBufferWords = 4;
uint32_t* writeDrawBufferWords(GLContext* gc, uint32_t* w);
inline constexpr uint32_t kLineWidthWords = 4;
uint32_t* writeLineWidthWords(GLContext* gc, uint32_t* w);
inline constexpr uint32_t kLineStippleWords = 6;
uint32_t* writeLineStippleWords(GLContext* gc, uint32_t* w);
inline constexpr uint32_t kPolygonOffsetWords = 4;
uint32_t* writePolygonOffsetWords(GLContext* gc, uint32_t* w);
inline constexpr uint32_t kViewportWords = 7;
uint32_t* writeViewportWords(GLContext* gc, uint32_t* w);
inline constexpr uint32_t kDepthRangeWords = 3;
uint32_t* writeDepthRangeWords(GLContext* gc, uint32_t* w);
inline constexpr uint32_t kScissorWords = 3;

// Clip planes.  P(slot): the plane packet of a slot.  A user plane's
// placement while frustum planes sit in the spare slots: the user plane in
// its own slot, the frustum plane it displaces in the slot of the frustum
// plane most aligned with it (when that user plane is off), and a copy in
// slot 5 while user plane 5 is off; at most 15 words.
inline constexpr uint32_t kPlaneWords = 5;
inline constexpr uint32_t kPlacementWords = 3 * kPlaneWords;
uint32_t* writeClipPlaneSlot(uint32_t* w, int slot, const float plane[4]);
uint32_t* writeUserPlanePlacement(GLContext* gc, uint32_t* w, int plane);
// Every slot reloaded: the frustum plane in each slot whose user plane is
// off, then each enabled user plane's placement; at most 75 words.
inline constexpr uint32_t kFrustumReloadWords = kPlaneWords + 5 * kPlacementWords;  // plane 5 off, 0-4 on
uint32_t* writeFrustumSlots(GLContext* gc, uint32_t* w);
inline uint32_t clipEnableHeader(int plane) { return __glClipPlaneOpcodes[6 + plane]; }

// Lighting pieces.
uint32_t* writeMaterial(uint32_t* w, const MaterialState& m, uint32_t registers);  // 19 words
uint32_t* writeLightColors(GLContext* gc, uint32_t* w, int light);                 // 12 words
uint32_t* writeLightEnable(uint32_t* w, int light, bool on);                       // 2 words
// Two-sided lighting with lighting on: the polygon register's two-sided
// word, or the front-cull set when only front faces are culled and no
// coordinate is sphere-mapped.
uint32_t* writeTwoSidedCase(GLContext* gc, uint32_t* w);
uint32_t colorMaterialFaceCode(GLenum face, bool swapped);
uint32_t colorMaterialParameterCode(GLenum parameter);

// Shadow words of the fragment registers.
uint32_t fragmentEnables(const GLContext* gc);

// The normal-matrix packet: the upper-left 3 x 3 of inverseModelview (the
// inverse-transpose), sign-inverted when negate is set; 10 words.
inline constexpr uint32_t kNormalMatrixWords = 10;
uint32_t* writeNormalMatrix(GLContext* gc, uint32_t* w, bool negate);
