// The pixel state's setters and the argument checks of the entry points
// that move pixels.
#pragma once

#include "context.h"

// Pixel maps by their index from GL_PIXEL_MAP_I_TO_I.
inline constexpr int kMapIToI = 0, kMapSToS = 1, kMapIToR = 2, kMapRToR = 6;
inline constexpr GLsizei kMaxPixelMapTable = 65536;  // GL_MAX_PIXEL_MAP_TABLE

// The read-buffer table of a visual, kReadBufferCodes entries.
const ReadBufferEntry* readBufferEntries(bool stereo, bool doubleBuffer);

// Whether a glDrawPixels, glReadPixels or glCopyPixels may go on; each
// records its error.  A zero width or height stops the call without one.
bool checkDrawPixelsArgs(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type);
bool _glCheckReadPixelArgs(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type);
bool checkCopyPixelsArgs(GLContext* gc, GLsizei width, GLsizei height, GLenum type);

// A glBitmap as the list compiler keeps it, in this order.
struct BitmapRecord {
    GLsizei width, height;
    GLfloat xorig, yorig, xmove, ymove;
};
static_assert(sizeof(BitmapRecord) == 24);
// A new record, or none with GL_OUT_OF_MEMORY recorded.
BitmapRecord* _glAllocBitmap(GLContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                             GLfloat ymove);

int _glColorTableParameteriv_size(GLenum pname);
int _glColorTableParameterfv_size(GLenum pname);
