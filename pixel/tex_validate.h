// Texture validation before a draw: the objects of the two texture units
// are chosen, their level sets checked, made resident through the texture
// manager, their changed levels loaded and the unit registers written.
#pragma once

#include "pixel/texture_object.h"

#include <array>
#include <cstdint>

struct GLContext;

// Takes an object out of the units it was last loaded into.
void RenDeactivateTextureObject(GLContext* gc, TextureObject* object);

// One object's activation as a draw's validation makes it: registered
// and given texture memory for its needed levels when it changed, with
// the levels to load worked out.  Nothing is loaded and no unit changes.
// 0, or -1 when the texture manager refused (the object stays as it was,
// to be tried again).
extern "C" int ZarnTMActivateTextureObject(GLContext* gc, TextureObject* object);

// Derives the level range and the texture-manager descriptor of an object
// from its levels and parameters.
void ValidateMipmapLevels(GLContext* gc, TextureObject* object, int unit);

// Loads one box of a level into its texture memory now, from the texels
// of record (a copy of the level's record whose image is the source):
// region is the box in the level, levelRegion the source's own box.
// origin is not read: the level's address word is the object's.
void LoadTexSubImage(GLContext* gc, TextureObject* object, int level, uint32_t origin, int dataFormat,
                     const TextureLevel* record, const uint16_t region[6], const uint16_t levelRegion[6]);

// The COMBINE words of the two combiner stages, by the index rule of
// EmitTextureUnitState (two identical blocks, one per unit).
extern const std::array<uint32_t, 10240> texColCombineCtl;
extern const std::array<uint32_t, 2560> texAlphaCombineCtl;
