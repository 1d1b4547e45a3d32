// Instructions per vertex of the DrawArrays emitters, counted on the
// emulated processor of this build's class (bench/insn_count.h): each case
// draws N and then 2N vertices into a command buffer that the discarding
// flush layer recycles (a null back end: the queue's own cost does not
// count), and the difference of the two counts divided by N is the cost of
// one vertex.  Beside each case, memcpy of the same bytes into the same
// recycled buffer, in the same chunks through the same flush calls, is the
// reference row.
//
//   array_bench                every case, one table
//   array_bench CASE...        the named cases
//   array_bench --one CASE N   one case for N vertices (what is counted)
#include "insn_count.h"

#include "arrays/arrays.h"
#include "core/configuration.h"
#include "core/thread_state.h"
#include "emitters/tables.h"
#include "immediate/immediate.h"
#include "proc_functions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kVertices = 20000;  // and twice that: both within one stream packet

// A context current in this thread, with client arrays and one command
// buffer that every flush hands back empty.
struct BenchContext {
    GLContext* gc = static_cast<GLContext*>(std::calloc(1, sizeof(GLContext)));
    std::vector<uint32_t> buffer = std::vector<uint32_t>(kBufferDwords);

    BenchContext()
    {
        GlobalConfiguration.discardRasterStream = 1;
        GlobalConfiguration.traceFilePrefix = nullptr;
        gc->beginEnd.beginEndWord = -1;
        gc->visual.rgbaMode = true;
        gc->strings.indexScale = 256.0f;
        gc->cmd.bufferDwords = kBufferDwords;
        gc->cmd.writePointer = buffer.data();
        gc->cmd.end = buffer.data() + kBufferDwords;
        gc->cmd.limit = gc->cmd.end - kBufferSlackBytes / 4;
        _glInitCurrentState(gc);
        gc->current.colorTag = kColorKindRgba;  // no colour waits to go out
        _glInitVertexArrayState(gc);
        glCurrentGC = gc;
    }
    ~BenchContext()
    {
        glCurrentGC = nullptr;
        std::free(gc);
    }
};

// The vertex data, always for the larger run, so that making it costs
// both runs the same: separate arrays, or one block interleaved in stream
// order.
std::vector<float> data(int floats)
{
    std::vector<float> v(size_t(2 * kVertices) * size_t(floats));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(i % 1000) * 0.5f;
    return v;
}

// Draws n vertices of key through the emitter table's slot.
int drawSeparate(int n, uint32_t key)
{
    BenchContext bc;
    GLContext* gc = bc.gc;
    const auto v = data(3), t = data(2), c = data(1), nrm = data(3);
    rinv_VertexPointer(gc, 3, GL_FLOAT, 0, v.data());
    rinv_EnableClientState(gc, GL_VERTEX_ARRAY);
    if (key & kKeyTex) {
        rinv_TexCoordPointer(gc, 2, GL_FLOAT, 0, t.data());
        rinv_EnableClientState(gc, GL_TEXTURE_COORD_ARRAY);
    }
    if (key & kKeyColor) {
        rinv_ColorPointer(gc, 4, GL_UNSIGNED_BYTE, 0, c.data());
        rinv_EnableClientState(gc, GL_COLOR_ARRAY);
    }
    if (key & kKeyN3F) {
        rinv_NormalPointer(gc, GL_FLOAT, 0, nrm.data());
        rinv_EnableClientState(gc, GL_NORMAL_ARRAY);
    }
    VertexArrayState* a = &gc->vertexArray;
    updateStream(gc, a, drawStreams(a));
    if (formatKey(a) != key)
        return 2;
    __glDrawArrayTable[key](gc, a, GL_POINTS, 0, n);
    return 0;
}

// The block copy: V3F, then T2F0 and N3F as the key has them, interleaved.
int drawNative(int n, uint32_t key)
{
    BenchContext bc;
    GLContext* gc = bc.gc;
    const int floats = 3 + ((key & kKeyTex) ? 2 : 0) + ((key & kKeyN3F) ? 3 : 0);
    const auto block = data(floats);
    const GLsizei stride = GLsizei(4 * floats);
    rinv_VertexPointer(gc, 3, GL_FLOAT, stride, block.data());
    rinv_EnableClientState(gc, GL_VERTEX_ARRAY);
    if (key & kKeyTex) {
        rinv_TexCoordPointer(gc, 2, GL_FLOAT, stride, block.data() + 3);
        rinv_EnableClientState(gc, GL_TEXTURE_COORD_ARRAY);
    }
    if (key & kKeyN3F) {
        rinv_NormalPointer(gc, GL_FLOAT, stride, block.data() + floats - 3);
        rinv_EnableClientState(gc, GL_NORMAL_ARRAY);
    }
    VertexArrayState* a = &gc->vertexArray;
    updateStream(gc, a, drawStreams(a));
    if (formatKey(a) != key || !kxBlockCopyFits(gc, a, key, uint32_t(n), false))
        return 2;
    __glDrawArrayTable[kFormatCount + key](gc, a, GL_POINTS, 0, n);
    return 0;
}

// memcpy of n vertices of `bytes` each into the command buffer, in the
// emitters' chunks (the whole vertices of 1012 dwords), each chunk handed
// to the flush layer as a continued packet's is.
int copyReference(int n, size_t bytes)
{
    BenchContext bc;
    GLContext* gc = bc.gc;
    const auto source = data(int(bytes / 4));
    const size_t chunk = 1012 / (bytes / 4) * bytes;
    void* (*volatile copy)(void*, const void*, size_t) = std::memcpy;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(source.data());
    uint32_t* w = _glUQUpdateFlushPollLock(gc, gc->cmd.writePointer);
    for (size_t left = size_t(n) * bytes; left > 0;) {
        const size_t now = left < chunk ? left : chunk;
        copy(w, s, now);
        s += now;
        left -= now;
        w = _glUQUpdateFlushPollLock(gc, w + now / 4);
    }
    gc->cmd.writePointer = _glUQUpdateFlushPollUnlock(gc, w);
    return 0;
}

struct Case {
    const char* name;
    const char* reference;  // memcpy of the same bytes per vertex
    int (*run)(int vertices);
    double target;          // at most this many times the reference, 0 for none
    const char* what;
};

const Case kCases[] = {
    {"memcpy_12", nullptr, [](int n) { return copyReference(n, 12); }, 0, "memcpy, 12 bytes a vertex"},
    {"memcpy_16", nullptr, [](int n) { return copyReference(n, 16); }, 0, "memcpy, 16 bytes a vertex"},
    {"memcpy_32", nullptr, [](int n) { return copyReference(n, 32); }, 0, "memcpy, 32 bytes a vertex"},
    {"memcpy_36", nullptr, [](int n) { return copyReference(n, 36); }, 0, "memcpy, 36 bytes a vertex"},
    {"V3F", "memcpy_12", [](int n) { return drawSeparate(n, 0x00); }, 2.0, "_glDrawArray_V3F"},
    {"V3F_C4UB", "memcpy_16", [](int n) { return drawSeparate(n, 0x02); }, 2.0, "_glDrawArray_V3F_C4UB"},
    {"V3F_T2F0_C4UB_N3F", "memcpy_36", [](int n) { return drawSeparate(n, 0x1A); }, 2.0,
     "_glDrawArray_V3F_T2F0_C4UB_N3F"},
    {"native_V3F", "memcpy_12", [](int n) { return drawNative(n, 0x00); }, 1.1, "_glDrawArrayNative_V3F"},
    {"native_V3F_T2F0_N3F", "memcpy_32", [](int n) { return drawNative(n, 0x18); }, 1.1,
     "_glDrawArrayNative_V3F_T2F0_N3F"},
};

}  // namespace

// Prints the chosen cases' table; the exit status.
int report(const kxbench::InsnCounter& counter, const std::vector<const Case*>& cases)
{
    std::printf("Instructions per vertex; build %s on qemu cpu %s\n", kCpu.name, counter.cpu.c_str());
    std::printf("%-20s %8s %8s %6s %6s  %s\n", "case", "insns", "memcpy", "ratio", "target", "emitter");
    int over = 0;
    for (const Case* c : cases) {
        const double own = kxbench::perUnit(counter, c->name, kVertices);
        const double reference = kxbench::perUnit(counter, c->reference, kVertices);
        if (own < 0 || reference <= 0) {
            std::printf("%-20s %8s\n", c->name, "failed");
            ++over;
            continue;
        }
        const double ratio = own / reference;
        const bool ok = !c->target || ratio <= c->target;
        over += !ok;
        std::printf("%-20s %8.2f %8.2f %6.2f %6.1f  %s%s\n", c->name, own, reference, ratio, c->target, c->what,
                    ok ? "" : "  over");
    }
    return over ? 1 : 0;
}

int main(int argc, char** argv)
{
    return kxbench::runCounting(kCases, argc, argv, report);
}
