// Every GL 1.2 vertex and attribute call form, as a table the random
// program calls through: the function, its component count and type,
// scalar or vector, and whether a texture unit comes first.
#pragma once

#include "random_gl.h"

namespace rgl {

enum class Type { Byte, UByte, Short, UShort, Int, UInt, Float, Double };

struct Form {
    const char* name;
    void (*fn)();  // cast to the form's own signature when called
    int n;
    Type type;
    bool vector;
    bool unit;  // glMultiTexCoord*ARB: the texture unit comes first
};

enum class Attr { Vertex, Color, Index, Normal, TexCoord, MultiTexCoord };

struct FormSet {
    Attr attr;
    const Form* forms;
    int count;
};

// The sets, in the order of Attr; glMultiTexCoord*ARB has no entry point
// in GL 1.2 itself, so its set is filled from the GL's procedure lookup.
const FormSet& formSet(Attr a);
void loadMultiTexCoord(void* (*lookup)(const char*));

// Sends one call of the form with values drawn from rng.
void callForm(const Form& f, Rng& rng, GLenum unit);

}  // namespace rgl
