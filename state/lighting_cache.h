// What the processor lighting reads instead of the light state: one record
// per light and a colour block per face, with everything that does not
// depend on the vertex computed once.  _glValidateLightState rebuilds all
// of it whenever lightingChanged (LightState) is set; the setters, the
// light and lighting enables, colour-material tracking and entering
// feedback set that byte.
#pragma once

#include "swgeom/exp_table.h"

#include <cstdint>

struct LightRecord {
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float ambientProductFront[3];
    float diffuseProductFront[3];
    float specularProductFront[3];
    // Rebuilt only while two-sided lighting is on; stale otherwise.
    float ambientProductBack[3];
    float diffuseProductBack[3];
    float specularProductBack[3];
    float constantAttenuation;
    float linearAttenuation;
    float quadraticAttenuation;
    ExpTable spotTable;
    float eyePosition[4];        // w 0: a directional light
    float spotDirectionUnit[4];
    float spotCosCutoff;         // valid while notSpot is 0
    float attenuation;           // 0: computed per vertex from the three factors
    uint8_t notSpot;             // cutoff 180: no spot factor
    float halfVector[3];         // directional, infinite viewer, no spot: RGBA only
    float lightDirection[3];     // unit vector towards a directional light
    float specularLuminance;     // colour-index visuals only
    float diffuseLuminance;
    LightRecord* next;           // the next lower enabled light, or none
};

struct LightingCache {
    LightRecord lightRecords[16];
    float sceneColorFront[3];  // ambient x model ambient + emission
    int32_t diffuseAlphaFront;  // diffuse alpha clamped, as 0..255
    float sceneColorBack[3];
    int32_t diffuseAlphaBack;
    LightRecord* enabledLights;  // highest enabled light first; none when no light is on
    // Which processor lighting routine runs: 1 two-sided, 2 separate
    // specular, 4 colour-index visual.
    int32_t lightingCase;
};
