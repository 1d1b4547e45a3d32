// The random GL call program's pieces: the seeded generator, the GL it
// runs on (GLX through the system's libGL, or OSMesa), and the session of
// one thread with its model of what GL 1.2 decides.
#pragma once

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace rgl {

// splitmix64: the same numbers on every host and build.
struct Rng {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // lo <= x <= hi
    int range(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }
    bool chance(int percent) { return int(next() % 100) < percent; }
    float real(float lo, float hi) { return lo + (hi - lo) * float(next() % 1000001) / 1000000.0f; }
    template <class T, size_t N>
    T pick(const T (&table)[N])
    {
        return table[next() % N];
    }
};

// The GL under test: a number of contexts of one share group on one
// drawable; bind makes context k current on the calling thread.
struct Backend {
    bool (*open)(int contexts);
    bool (*bind)(int context);
    void (*unbind)();
    void (*close)();
    void (*swap)();                        // null where there is nothing to swap
    void* (*lookup)(const char* name);     // the GL's procedure lookup
    unsigned quirks = 0;                   // kQuirk*: calls the GL cannot take
};

// The reference GL crashes on stencil images of type GL_BITMAP: it is
// sent unsigned bytes instead, which raise the same errors.
constexpr unsigned kQuirkNoStencilBitmaps = 1;
// The reference GL takes texture sizes that are not powers of two.
constexpr unsigned kQuirkNonPowerOfTwo = 2;
// The reference GL drops texture borders: a bordered level keeps only its
// inside.
constexpr unsigned kQuirkStripsBorders = 4;
// The reference GL crashes compiling Begin/End groups into lists after a
// while of random use: it compiles no lists.
constexpr unsigned kQuirkNoLists = 8;
// The reference GL reads texture images as indices and depths too.
constexpr unsigned kQuirkGetTexImageFormats = 16;
// The reference GL takes an index-to-index map of any size.
constexpr unsigned kQuirkIToISize = 32;
// The reference GL takes a feedback or select buffer of size 0 for none.
constexpr unsigned kQuirkEmptyRenderBuffers = 64;

// What every thread of the run shares.
struct Shared {
    std::mutex printLock;
    std::atomic<int> mismatches{0};
    bool verbose = false;
};

// A texture object's levels as GL 1.2 keeps them: dimension (0 until first
// bound) and the size of every specified level.
struct TexLevel {
    int width, height, depth, border;
};
struct TexModel {
    int dims = 0;
    std::map<int, TexLevel> levels;
};

// What a glPushAttrib saved of the model: the matrix mode (0 when the
// mask left it out) and the texture bindings (with GL_TEXTURE_BIT).
struct SavedAttribs {
    GLenum matrixMode;
    bool textures;
    GLuint bound[3];
    std::shared_ptr<TexModel> boundObjects[3];
};

// What one context holds that decides errors.
struct ContextModel {
    GLenum matrixMode = GL_MODELVIEW;
    int depth[3] = {1, 1, 1};  // modelview, projection, texture (unit 0)
    std::vector<SavedAttribs> attribStack;
    int clientDepth = 0;
    GLenum renderMode = GL_RENDER;
    bool feedbackBuffer = false, selectBuffer = false;
    int nameDepth = 0;
    GLuint bound[3] = {0, 0, 0};  // 1D, 2D and 3D bindings of unit 0
    std::shared_ptr<TexModel> boundObjects[3];  // their objects, kept when another context deletes the name
    GLenum feedbackType = GL_2D;
    std::vector<GLfloat> feedback = std::vector<GLfloat>(512);
    std::vector<GLuint> select = std::vector<GLuint>(256);
    GLint feedbackSize = 0, selectSize = 0;
};

// The limits of the GL, asked once.
struct Limits {
    GLint modelview, projection, texture, attrib, clientAttrib, names, evalOrder, textureSize, texture3DSize;
    GLint depthBits, stencilBits, accumBits, auxBuffers;
    GLint width, height;
    bool multitexture, doubleBuffered;
};

struct Session {
    Shared* shared;
    Backend* backend;
    uint64_t seed;
    int thread;
    Rng rng;
    int step = 0;
    const char* action = "";
    Limits limits{};
    std::vector<ContextModel> contexts;  // the thread's contexts; the main thread switches between two
    int current = 0;
    int firstContext;
    std::map<GLuint, bool> lists;        // the thread's defined lists: name to "holds only vertex calls"
    std::map<GLuint, std::shared_ptr<TexModel>> textures;  // the thread's own texture names
    GLuint listBase, textureBase;                          // the thread's name ranges
    void* clientActiveTexture = nullptr;                   // glClientActiveTextureARB, where the GL has it

    Session(Shared& sh, Backend& b, uint64_t s, int t, int context);
    ContextModel& gc() { return contexts[size_t(current)]; }

    void prepare();  // limits and array pointers of the current context
    void runSteps(int steps);
    void finish();

    // Compares glGetError with what GL 1.2 records; drains the rest.
    void check(GLenum expected);
    // A mismatch that is not an error code.
    void fault(const char* what);
    // What the action sent, printed with a mismatch.
    char detail[256] = "";
    void note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A call named for --verbose only.
    void trace(const char* name)
    {
        if (shared->verbose)
            note("%s", name);
    }
    // Makes the session's current context current again; a failure is a fault.
    void bindCurrent();
    GLuint ownList() { return listBase + GLuint(rng.range(0, 31)); }
    GLuint ownTexture() { return textureBase + GLuint(rng.range(0, 15)); }
};

const char* errorName(GLenum e);
// Fills the client data and looks up the extension entry points once,
// before any thread starts.
void prepareProgram(Backend& backend);
int run(int argc, char** argv, Backend& backend);

}  // namespace rgl
