// The life of a GL context: creation with its initial state, binding to a
// thread and a drawable, release, list sharing and destruction.  The
// window-system binding calls these under driverLock.
#pragma once

#include "gl.h"
#include "proc_table.h"

#include <cstdint>

struct DriContext;
struct GLContext;
struct UQueue;

// The visual as a context sees it, in the byte layout the binding fills.
struct ContextModes {
    uint32_t reserved0;
    int redBits, greenBits, blueBits, alphaBits;
    uint32_t reserved1;
    int accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
    uint8_t rgbaMode;
    uint8_t doubleBuffer;
    uint8_t stereo;
    uint8_t colorBits;  // red + green + blue + alpha bits, kept in 8 bits
    uint8_t depthBits;
    uint8_t stencilBits;
    uint8_t auxBuffers;  // always 0
    uint8_t colorIndexMode;
};
static_assert(sizeof(ContextModes) == 48);

// What a bind hands the context: the driver context's binding cell (word 0
// the PipeInfo) and its command queue.
struct PipeBinding {
    void** bindingCell;
    UQueue* queue;
};

// GL_VENDOR, GL_VERSION and GL_EXTENSIONS of every context of the process
// (GL_RENDERER names the build).
inline constexpr char kVendorString[] = "VYQ";
extern const char* const kExtensionsString;
// The version text; its third character is decided by the first context of
// the process.
const char* kxVersionString();

// Answers none when the record, its proc tables, a name space or the
// active-texture record cannot be allocated; nothing is left behind then.
GLContext* PipeCreateContext(const ContextModes* modes, int fd, DriContext* driContext);
void PipeSetupVisual(GLContext* gc, const ContextModes* modes);
GLboolean _glInitializeContext(GLContext* gc);
void PipeSetContext(GLContext* gc, PipeBinding binding, ProcTable** procCell, void** dispatchTable, bool threadSafe);
void PipeReleaseContext(GLContext* gc);
GLboolean PipeShareLists(GLContext* gc, GLContext* shareGc);
void PipeDestroyContext(GLContext* gc);
void _glCleanContext(GLContext* gc);

// Texture-manager commands of context creation and destruction.
inline constexpr GLuint kTmContextCreated = 0x200;
inline constexpr GLuint kTmContextDeleted = 0x400;
