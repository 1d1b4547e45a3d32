// Lighting validation: the lighting cache rebuilt from the light state,
// colour-material tracking and the colour conversions.
#include "proc_functions.h"
#include "state/lighting.h"

#include "state/get.h"
#include "state/setter_path.h"
#include "state/state_common.h"

#include <cmath>
#include <cstring>

// Turns the light state into values that need no further work per vertex, and converts colours
// between integer and float form. _glValidateLightState walks the light enables, has recordLight
// fill a record for each enabled light and links those records into a list. The colour products
// come last because ComputeLightProducts reads both that list and the colours just copied into it.
// _glChangeMaterialColor works on the other end: it writes the current colour into the materials
// and marks the cache stale, so the new colour reaches the products at the next validation.
void _glNormalizeVector(float* out, const float* v)
{
    const float r = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k)
        out[k] = v[k] * r;
}

namespace {

void product3(float* out, const float* a, const float* b)
{
    for (int k = 0; k < 3; ++k)
        out[k] = a[k] * b[k];
}

// The weights add up to 1, so white (1, 1, 1) gives 1.
float luminance(const float* c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

// The factor a positional light's distance does not change: 1 / kc with
// constant attenuation only, 1 with none, 0 (per vertex) otherwise.
float fixedAttenuation(const LightSource& s)
{
    // Zero doubles as the marker for per-vertex work, so a fixed factor must not be zero. With
    // only kc = 2 set the result is 0.5; kc = 0 takes the 1.0 branch and avoids a division by
    // zero.
    if (s.linearAttenuation != 0.0f || s.quadraticAttenuation != 0.0f)
        return 0.0f;
    return s.constantAttenuation != 0.0f ? 1.0f / s.constantAttenuation : 1.0f;
}

void recordLight(GLContext* gc, const LightSource& s, LightRecord& r)
{
    std::memcpy(r.eyePosition, s.eyePosition, sizeof r.eyePosition);
    std::memcpy(r.spotDirectionUnit, s.spotDirectionUnit, sizeof r.spotDirectionUnit);
    // The exact compare works as a switch: at 180 the cosine below is not copied, and the record
    // keeps whatever an earlier validation left there.
    r.notSpot = s.spotCutoff == 180.0f;
    if (!r.notSpot)
        r.spotCosCutoff = s.spotCosCutoff;
    r.spotTable = s.spotTable;
    // With w 0 the light has no distance, so its attenuation is 1 whatever the three factors say.
    // A positional light leaves lightDirection unwritten, since its direction changes with the
    // vertex.
    if (s.eyePosition[3] == 0.0f) {
        _glNormalizeVector(r.lightDirection, s.eyePosition);
        r.attenuation = 1.0f;
    } else {
        r.attenuation = fixedAttenuation(s);
    }
    r.constantAttenuation = s.constantAttenuation;
    r.linearAttenuation = s.linearAttenuation;
    r.quadraticAttenuation = s.quadraticAttenuation;
    std::memcpy(r.ambient, s.ambient, sizeof r.ambient);
    std::memcpy(r.diffuse, s.diffuse, sizeof r.diffuse);
    std::memcpy(r.specular, s.specular, sizeof r.specular);
    if (gc->visual.colorIndexMode) {
        r.specularLuminance = luminance(r.specular);
        r.diffuseLuminance = luminance(r.diffuse);
    } else if (!gc->light.lightModelLocalViewer && r.notSpot && r.eyePosition[3] == 0.0f) {
        _glNormalizeVector(r.lightDirection, r.eyePosition);
        // An infinite viewer looks along (0, 0, 1), so adding 1 to z sums the light and view
        // directions. Light from (1, 0, 0) gives (1, 0, 1), normalised to about (0.707, 0, 0.707).
        const float h[3] = {r.lightDirection[0], r.lightDirection[1], r.lightDirection[2] + 1.0f};
        _glNormalizeVector(r.halfVector, h);
    }
}

void sceneColor(const LightState& l, const MaterialState& m, float* scene, int32_t& alpha)
{
    for (int k = 0; k < 3; ++k)
        scene[k] = m.ambient[k] * l.lightModelAmbient[k] + m.emission[k];
    alpha = alphaByte(m.diffuse[3]);
}

// The products of every enabled light's colours with the front material's,
// and with the back material's while two-sided lighting is on.
void ComputeLightProducts(GLContext* gc)
{
    const LightState& l = gc->light;
    struct Side {
        float (LightRecord::*ambient)[3];
        float (LightRecord::*diffuse)[3];
        float (LightRecord::*specular)[3];
    };
    // Member pointers let one loop serve both faces; index 0 must stay the front to match the
    // order of materials.
    const Side sides[2] = {
        {&LightRecord::ambientProductFront, &LightRecord::diffuseProductFront, &LightRecord::specularProductFront},
        {&LightRecord::ambientProductBack, &LightRecord::diffuseProductBack, &LightRecord::specularProductBack},
    };
    for (int side = 0; side < (l.lightModelTwoSide ? 2 : 1); ++side) {
        const MaterialState& m = l.materials[side];
        for (LightRecord* r = gc->lightingCache.enabledLights; r; r = r->next) {
            product3(r->*sides[side].ambient, r->ambient, m.ambient);
            product3(r->*sides[side].diffuse, r->diffuse, m.diffuse);
            product3(r->*sides[side].specular, r->specular, m.specular);
        }
    }
}

}  // namespace

int32_t alphaByte(float alpha)
{
    // Clamping before scaling keeps the result within 0..255. An alpha of 0.5 becomes 127.5, which
    // rounds to 128 in the default rounding mode.
    const float scaled = clampUnitByBits(alpha) * 255.0f;
    return int32_t(std::nearbyint(scaled));
}

void _glValidateLightState(GLContext* gc)
{
    LightState& l = gc->light;
    LightingCache& c = gc->lightingCache;
    const uint32_t enables = gc->enable.lightEnables;
    LightRecord* head = nullptr;
    int count = 0;
    for (int i = 0; i < kMaxLights; ++i) {
        if (!(enables & (1u << i)))
            continue;
        LightRecord& r = c.lightRecords[i];
        // Prepending while i rises puts the highest light first: with lights 0 and 3 enabled the
        // list runs 3, 0, end. Records of disabled lights keep old contents but are not linked.
        r.next = head;
        head = &r;
        ++count;
        recordLight(gc, l.lights[i], r);
    }
    c.enabledLights = head;
    l.enabledLightCount = count;
    sceneColor(l, l.materials[0], c.sceneColorFront, c.diffuseAlphaFront);
    // The back scene colour is refreshed even with two-sided lighting off, unlike the back
    // products.
    sceneColor(l, l.materials[1], c.sceneColorBack, c.diffuseAlphaBack);
    ComputeLightProducts(gc);
    // Two-sided lighting with separate specular gives 1 | 2 = 3 on an RGBA visual and 7 on a
    // colour-index one.
    c.lightingCase = (l.lightModelTwoSide ? 1 : 0) | (l.lightModelColorControl ? 2 : 0) | (gc->visual.rgbaMode ? 0 : 4);
    l.lightingChanged = 0;
}

void _glChangeMaterialColor(GLContext* gc)
{
    gc->attrib.attributeDirty |= kGroupLighting;
    LightState& l = gc->light;
    l.lightingChanged = 1;
    CurrentState& cur = gc->current;
    float packed[4];
    const float* source;
    switch (cur.colorTag & colorKind) {
    case kColorKindRgb:
        cur.color[3] = 1.0f;
        // The colour material reads four floats from here on; a colour the
        // adapter has not seen yet goes out first.
        if (cur.colorTag & colorPending) {
            // Four words are one header plus three floats. This has to happen before the tag
            // changes below, while the colour is still recorded as having three components.
            uint32_t* w = putWords(kxReserveWords(gc, 4), kColor3Header);
            gc->cmd.writePointer = putFloats(w, cur.color, 3);
            cur.colorTag &= ~colorPending;
        }
        // Retagging makes the stored alpha of 1 part of the current colour, so the next call takes
        // the RGBA case.
        cur.colorTag = (cur.colorTag & ~(colorKind)) | kColorKindRgba;
        source = cur.color;
        break;
    case kColorKindRgba: source = cur.color; break;
    case kColorKindPacked: {
        // The packed colour sits in the bits of color[0], alpha in the top byte, then red, green
        // and blue. 0xFF804020 unpacks to about (0.502, 0.251, 0.125, 1). The result goes to a
        // local array, so the current colour stays packed.
        const uint32_t p = std::bit_cast<uint32_t>(cur.color[0]);
        constexpr float kByte = 1.0f / 255.0f;
        packed[0] = float((p >> 16) & 0xFF) * kByte;
        packed[1] = float((p >> 8) & 0xFF) * kByte;
        packed[2] = float(p & 0xFF) * kByte;
        packed[3] = float(p >> 24) * kByte;
        source = packed;
        break;
    }
    // An unknown kind leaves the materials alone, although the cache is already marked stale.
    default: return;
    }
    const GLenum face = l.colorMaterialFace;
    const GLenum parameter = l.colorMaterialParameter;
    for (int k = 0; k < 2; ++k) {
        if (face != (k ? GL_BACK : GL_FRONT) && face != GL_FRONT_AND_BACK)
            continue;
        MaterialState& m = l.materials[k];
        // Two slots because GL_AMBIENT_AND_DIFFUSE writes two fields; unused slots stay null and
        // are skipped.
        float* fields[2] = {nullptr, nullptr};
        switch (parameter) {
        case GL_AMBIENT: fields[0] = m.ambient; break;
        case GL_DIFFUSE: fields[0] = m.diffuse; break;
        case GL_SPECULAR: fields[0] = m.specular; break;
        case GL_EMISSION: fields[0] = m.emission; break;
        case GL_AMBIENT_AND_DIFFUSE:
            fields[0] = m.ambient;
            fields[1] = m.diffuse;
            break;
        default: break;
        }
        for (float* f : fields)
            if (f)
                std::memcpy(f, source, 4 * sizeof(float));
    }
}

void _glClampAndScaleColorf(GLContext*, float* dst, const float* src)
{
    for (int k = 0; k < 4; ++k)
        dst[k] = clampUnitByBits(src[k]);
}

void _glClampAndScaleColori(GLContext*, float* dst, const int32_t* src)
{
    // Scaling comes first, as the clamp works on floats. The largest integer scales to slightly
    // above 1 and is cut to 1; negative ones become 0.
    for (int k = 0; k < 4; ++k)
        dst[k] = clampUnitByBits(scaleColorComponent(src[k]));
}

void _glScaleColorf(GLContext*, float* dst, const float* src) { std::memcpy(dst, src, 4 * sizeof(float)); }

void _glScaleColori(GLContext*, float* dst, const int32_t* src)
{
    // Without a clamp the sign survives, and the extreme integers land just outside -1 and 1.
    for (int k = 0; k < 4; ++k)
        dst[k] = scaleColorComponent(src[k]);
}

void _glUnScaleColorf(GLContext*, float* dst, const float* src) { std::memcpy(dst, src, 4 * sizeof(float)); }

void _glUnScaleColori(GLContext*, int32_t* dst, const float* src)
{
    // Floor rather than plain truncation undoes the half step that scaleColorComponent adds: -1
    // scales to a value that comes back as about -0.5, and floor restores -1 where truncation
    // would give 0. Large integers may not return exactly, because a float holds only 24
    // significant bits.
    for (int k = 0; k < 4; ++k)
        dst[k] = lowWordOfTruncation(std::floor(double(src[k]) * 4294965000.0 * 0.5));
}
