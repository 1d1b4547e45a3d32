/*
 * Fills the light and texture-unit parts of a new context with their OpenGL defaults. Both
 * initialisers write straight into the context they are given, sharing the fill4 helper. The light
 * one also resets the workaround-light fields in the enable state. Neither reads what the other
 * sets, so their order does not matter.
 */
#include "proc_functions.h"
#include "state/initial_state.h"

#include "stand_in.h"
#include "state/state_common.h"

#include <algorithm>
#include <iterator>

namespace {

void fill4(float* v, float a, float b, float c, float d)
{
    v[0] = a;
    v[1] = b;
    v[2] = c;
    v[3] = d;
}

}  // namespace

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
    // Copied whole once the front fields are set; a default assigned to front after this line
    // would not reach the back material.
    l.materials[1] = front;
    for (int i = 0; i < kMaxLights; ++i) {
        LightSource& s = l.lights[i];
        // Light 0 starts with white diffuse and specular, the other lights with black ones.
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
    // 0 is a valid light number, so -1 has to mean that no slot is held.
    gc->enable.waLightSlot = -1;
    gc->enable.waLightMask = 0;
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
        // The loop above zeroed all planes; the first two coordinates now pick out x and y, and
        // later entries stay at zero.
        fill4(u.texGen[0].eyePlane, 1, 0, 0, 0);
        fill4(u.texGen[0].objectPlane, 1, 0, 0, 0);
        fill4(u.texGen[1].eyePlane, 0, 1, 0, 0);
        fill4(u.texGen[1].objectPlane, 0, 1, 0, 0);
    }
}
