// What every pixel operation of the frame buffer shares: bringing the
// textures, matrices and pixel-transfer flags up to date first, the read
// buffer's select word, and the command buffer's write pointer under a
// reservation.
#pragma once

#include <cstdint>

struct GLContext;

// Textures (when the generation moved) and matrices.
void pixelValidateDrawState(GLContext* gc);
// The same, then the pixel-transfer flag word.
void pixelValidate(GLContext* gc);

// The word of the read buffer's select register: readBufferTable at
// readBuffer x 3 + 1 + overlayMode.
uint32_t readBufferSelect(const GLContext* gc);

// The write pointer with room for `bytes` before the limit.
uint32_t* pixelRoom(GLContext* gc, uint32_t bytes);

// The frame-buffer copies read through RenReadPixels with the raw-read bit
// set and the packed store (alignment 1, no row length, no skips) in place
// of the store in force; both come back when the scope ends.  The store
// replaced is the one the descriptors read (the list's store while a list
// runs), so a copy never picks up the application's skips.
struct RawReadScope {
    explicit RawReadScope(GLContext* gc);
    ~RawReadScope();
    RawReadScope(const RawReadScope&) = delete;
    RawReadScope& operator=(const RawReadScope&) = delete;
    // The read is done: the flag word as it was, the packed store stays.
    void readDone();
    GLContext* gc;
    uint32_t savedFlags;
    unsigned char savedStore[52];
};
