// GL types and enumerants as the driver uses them: the published GL 1.2
// headers with the extension tokens, without prototypes of their own.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

// The driver's records hold the platform's 32-bit layouts, checked where
// each is declared.  The x86-64 sanitizer build of the code that does not
// depend on them (tests/native) defines KORVEX_LAYOUT_FREE and compiles the
// same headers without the checks that pointers are 4 bytes.
#ifdef KORVEX_LAYOUT_FREE
inline constexpr bool kLayoutChecked = false;
#else
inline constexpr bool kLayoutChecked = true;
#endif

static_assert(!kLayoutChecked || sizeof(void*) == 4, "the driver is 32-bit x86 code");
static_assert(sizeof(GLenum) == 4 && sizeof(GLfloat) == 4 && sizeof(GLdouble) == 8);
