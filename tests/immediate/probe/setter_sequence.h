// One sequence of GL calls that uses every attribute setter form: every
// Color, SecondaryColor, Normal, TexCoord, MultiTexCoord (both units),
// FogCoord, Index and EdgeFlag call in each component type, pointer forms
// included, each followed by a vertex through one of the 24 Vertex forms,
// and every combined vertex call; then the sequences whose vertices depend
// on what an earlier call left in the adapter: a partial coordinate after a
// whole one, a Color3 after an alpha, an array draw before immediate calls.
//
// The same sequence runs on the driver, inside Begin/End, where the
// adapter's vertex log records every vertex, and on the reference GL, where
// no vertex is drawn: there the observer is told each vertex's position
// before it would be sent and reads GL's current values, which are legal
// to query only outside Begin/End.
#pragma once

#include <GL/gl.h>

#include <string>

namespace setters {

// The render variant a pass puts the context in: the capabilities it
// enables.
inline constexpr int kVariants = 6;
const char* variantName(int variant);

struct Observer {
    // A vertex at x, y, z, w (GL's completion of the call's components),
    // with the current attributes.
    virtual void vertex(const float (&position)[4]) = 0;
    // A vertex drawn from arrays: its position, unit 0's coordinate and
    // colour from the arrays, every other attribute the current one.
    virtual void arrayVertex(const float (&position)[4], const float (&texCoord)[4], const float (&color)[4]) = 0;
    virtual ~Observer() = default;
};

// Finds an extension entry point by name (glXGetProcAddressARB,
// OSMesaGetProcAddress).
using Resolver = void (*(*)(const char*))();

// Runs the pass of variant on the current context.  Without an observer
// every call goes to GL inside Begin/End; with one, Begin, End, the vertex
// calls and the array draws are left out and the observer is told instead,
// and a combined call the GL lacks is made as the calls it stands for.
// False when an entry point the driver must have is missing.
bool runPass(int variant, Resolver resolve, Observer* observer);

}  // namespace setters
