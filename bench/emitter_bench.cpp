// Instructions per vertex of the array emitters, counted on the emulated
// processor of this build's class (bench/insn_count.h), beside memcpy of
// the same bytes in the same program: each case makes N and then 2N draws
// of kDrawVertices vertices into a recycled command buffer of the adapter's
// size whose queue discards what it is given, and the difference of the two
// counts divided by N x kDrawVertices is the cost of one vertex, the draw's
// own overhead and the buffer renewals shared out over its vertices.
//
//   emitter_bench                every case, one table
//   emitter_bench CASE...        the named cases
//   emitter_bench --one CASE N   N draws of one case (what is counted)
#include "insn_count.h"

#include "context.h"
#include "core/configuration.h"
#include "emitters/format.h"
#include "emitters/tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kDraws = 400;
constexpr uint32_t kDrawVertices = 240;  // a multi-draw's batch fits one buffer, as one DrawElements does
constexpr uint32_t kPrimitives = 4;

// A context whose command buffer is recycled at every renewal, and one
// interleaved array of kDrawVertices vertices of the format.
struct BenchContext {
    GLContext* gc = static_cast<GLContext*>(std::calloc(1, sizeof(GLContext)));
    std::vector<uint32_t> buffer = std::vector<uint32_t>(kBufferDwords + 8);
    std::vector<uint32_t> data;

    explicit BenchContext(uint32_t streamFormat, uint32_t dw, bool colour)
    {
        GlobalConfiguration.discardRasterStream = 1;
        GlobalConfiguration.traceFilePrefix = nullptr;
        gc->beginEnd.beginEndWord = -1;
        gc->visual.rgbaMode = true;
        gc->cmd.bufferDwords = kBufferDwords;
        gc->cmd.writePointer = buffer.data();
        gc->cmd.end = buffer.data() + kBufferDwords;
        gc->cmd.limit = gc->cmd.end - kBufferSlackBytes / 4;
        data.resize(size_t(kDrawVertices) * dw, 0x3F800000);
        VertexArrayState& va = gc->vertexArray;
        va.vertexStreamFormat = streamFormat;
        va.vertexSizeDwords = int32_t(dw);
        setArray(kVertexArray, 0, dw);
        if (colour)
            setArray(kColorArray, 3, dw);
    }
    ~BenchContext() { std::free(gc); }

    void setArray(int which, uint32_t offset, uint32_t dw)
    {
        ClientArray& c = gc->vertexArray.clientArrays[which];
        c.pointer = data.data() + offset;
        c.pointerList = &c.pointer;
        c.stride = int32_t(4 * dw);
    }
    int done() const { return gc->cmd.writePointer < gc->cmd.limit ? 0 : 1; }
};

// Sequential indices of the draw.
const std::vector<uint16_t>& sequentialIndices()
{
    static const std::vector<uint16_t> indices = [] {
        std::vector<uint16_t> v(kDrawVertices);
        for (uint32_t i = 0; i < kDrawVertices; ++i)
            v[i] = uint16_t(i);
        return v;
    }();
    return indices;
}

// memcpy of a draw's vertex bytes into the recycled buffer, as the
// emitters write them.
int copyMany(int n, uint32_t dw)
{
    BenchContext bc(0, dw, false);
    void* (*volatile copy)(void*, const void*, size_t) = std::memcpy;
    for (int i = 0; i < n; ++i)
        copy(bc.buffer.data() + 2, bc.data.data(), 4 * dw * kDrawVertices);
    return 0;
}

int drawElementsMany(int n)
{
    BenchContext bc(Fmt<0>::streamFormat, Fmt<0>::dw, false);
    DrawElementsProc volatile proc = __glDrawElementsTable[0];
    for (int i = 0; i < n; ++i)
        proc(bc.gc, &bc.gc->vertexArray, GL_TRIANGLES, kDrawVertices, GL_UNSIGNED_SHORT, sequentialIndices().data());
    return bc.done();
}

// kPrimitives triangle lists back to back, through the table's slot.
template <unsigned K>
int multiDrawMany(int n, unsigned slot)
{
    using F = Fmt<K>;
    BenchContext bc(F::streamFormat, F::dw, F::color != ColorPart::Absent);
    constexpr GLsizei each = kDrawVertices / kPrimitives;
    const GLenum modes[] = {GL_TRIANGLES};
    const GLint firsts[kPrimitives] = {0, each, 2 * each, 3 * each};
    const GLsizei counts[kPrimitives] = {each, each, each, each};
    MultiDrawArrayProc volatile proc = __glMultiDrawArrayTable[slot];
    for (int i = 0; i < n; ++i)
        proc(bc.gc, &bc.gc->vertexArray, modes, firsts, counts, kPrimitives, 0);
    return bc.done();
}

struct Case {
    const char* name;
    const char* reference;  // memcpy of the same bytes
    int (*run)(int draws);
    const char* what;
};

const Case kCases[] = {
    {"memcpy_12", nullptr, [](int n) { return copyMany(n, 3); }, "reference: memcpy of 12 bytes a vertex"},
    {"memcpy_16", nullptr, [](int n) { return copyMany(n, 4); }, "reference: memcpy of 16 bytes a vertex"},
    {"DrawElements_V3F_u16", "memcpy_12", drawElementsMany, "DrawElements V3F, sequential unsigned short indices"},
    {"MultiDrawArray_V3F", "memcpy_12", [](int n) { return multiDrawMany<0x00>(n, 0x00); },
     "MultiDrawArrays V3F, gathered"},
    {"MultiDrawArrayNative_V3F", "memcpy_12", [](int n) { return multiDrawMany<0x00>(n, kFormatCount + 0x00); },
     "MultiDrawArrays V3F, block copy"},
    {"MultiDrawArrayNative_V3F_C4UB", "memcpy_16", [](int n) { return multiDrawMany<0x02>(n, kFormatCount + 0x02); },
     "MultiDrawArrays V3F_C4UB, block copy with the colour rewritten"},
};

}  // namespace

// Prints the chosen cases' table; the exit status.
int report(const kxbench::InsnCounter& counter, const std::vector<const Case*>& cases)
{
    std::printf("%-32s %12s %12s %8s  %s\n", "case", "insn/vertex", "memcpy", "ratio", "what");
    for (const Case* c : cases) {
        const double own = kxbench::perUnit(counter, c->name, kDraws) / kDrawVertices;
        const double ref = kxbench::perUnit(counter, c->reference, kDraws) / kDrawVertices;
        if (own < 0 || ref < 0) {
            std::fprintf(stderr, "counting %s failed\n", c->name);
            return 1;
        }
        std::printf("%-32s %12.2f %12.2f %8.2f  %s\n", c->name, own, ref, own / ref, c->what);
    }
    return 0;
}

int main(int argc, char** argv)
{
    return kxbench::runCounting(kCases, argc, argv, report);
}
