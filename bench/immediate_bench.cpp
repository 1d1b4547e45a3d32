// Instructions per immediate-mode call on the fast tables, counted on the
// emulated processor of this build's class (bench/insn_count.h): each case
// makes N and then 2N calls through a function pointer, as the host's
// dispatch table does, and the difference of the two counts divided by N is
// the cost of one call; the same loop calling an empty function of the same
// parameters is the reference, whose one instruction (the return) stays in
// the figure.  The command buffer is large enough that no call reaches its
// limit: the figures are the common path.
//
//   immediate_bench                every case, one table
//   immediate_bench CASE...        the named cases
//   immediate_bench --one CASE N   N calls of one case (what is counted)
#include "insn_count.h"

#include "context.h"
#include "core/thread_state.h"
#include "immediate/immediate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kCalls = 20000;
constexpr int kLargestPacket = 10;

// A context current in this thread with a command buffer no case fills.
struct BenchContext {
    GLContext* gc = static_cast<GLContext*>(std::calloc(1, sizeof(GLContext)));
    std::vector<uint32_t> buffer = std::vector<uint32_t>(size_t(2 * kCalls + 1) * kLargestPacket);

    BenchContext()
    {
        gc->beginEnd.beginEndWord = -1;
        gc->visual.rgbaMode = true;
        gc->strings.indexScale = 256.0f;
        gc->cmd.bufferDwords = uint32_t(buffer.size());
        gc->cmd.writePointer = buffer.data();
        gc->cmd.end = buffer.data() + buffer.size();
        gc->cmd.limit = gc->cmd.end - kBufferSlackBytes / 4;
        _glInitCurrentState(gc);
        glCurrentGC = gc;
    }
    ~BenchContext()
    {
        glCurrentGC = nullptr;
        std::free(gc);
    }
};

template <class... A>
[[gnu::noinline]] void emptyCall(A...)
{
    asm volatile("");
}

template <class... A>
int callMany(void (*fn)(A...), int n, A... args)
{
    BenchContext bc;
    void (*volatile target)(A...) = fn;
    for (int i = 0; i < n; ++i)
        target(args...);
    return bc.gc->cmd.writePointer < bc.gc->cmd.limit ? 0 : 1;
}

const GLfloat kVector[3] = {1.0f, 2.0f, 3.0f};

struct Case {
    const char* name;
    const char* reference;  // the case whose loop is the same with an empty function
    int (*run)(int calls);
    int target;             // instructions per call at most, 0 for none
    const char* what;
};

const Case kCases[] = {
    {"call_3f", nullptr, [](int n) { return callMany<GLfloat, GLfloat, GLfloat>(emptyCall, n, 1, 2, 3); }, 0,
     "reference: empty function, three floats"},
    {"call_2f", nullptr, [](int n) { return callMany<GLfloat, GLfloat>(emptyCall, n, 1, 2); }, 0,
     "reference: empty function, two floats"},
    {"call_4ub", nullptr,
     [](int n) { return callMany<GLubyte, GLubyte, GLubyte, GLubyte>(emptyCall, n, 10, 20, 30, 255); }, 0,
     "reference: empty function, four bytes"},
    {"call_pointer", nullptr, [](int n) { return callMany<const GLfloat*>(emptyCall, n, kVector); }, 0,
     "reference: empty function, one pointer"},
    {"Vertex3f", "call_3f", [](int n) { return callMany(_rin_Vertex3f_v_asm, n, 1.0f, 2.0f, 3.0f); }, 16,
     "glVertex3f, variants 0 and 4"},
    {"Vertex3fv", "call_pointer", [](int n) { return callMany(_rin_Vertex3fv_v_asm, n, kVector); }, 0,
     "glVertex3fv, variants 0 and 4"},
    {"Vertex3f_normal", "call_3f", [](int n) { return callMany(_rin_Vertex3f_vn_asm, n, 1.0f, 2.0f, 3.0f); }, 0,
     "glVertex3f, variant 1"},
    {"Vertex3f_texture", "call_3f", [](int n) { return callMany(_rin_Vertex3f_vt_asm, n, 1.0f, 2.0f, 3.0f); }, 0,
     "glVertex3f, variant 2"},
    {"Vertex3f_both", "call_3f", [](int n) { return callMany(_rin_Vertex3f_vnt_asm, n, 1.0f, 2.0f, 3.0f); }, 0,
     "glVertex3f, variant 3"},
    {"Vertex3f_general", "call_3f", [](int n) { return callMany(_rin_Vertex3f_v, n, 1.0f, 2.0f, 3.0f); }, 0,
     "glVertex3f, general form (no table of this build's first thread)"},
    {"Color4ub", "call_4ub",
     [](int n) { return callMany<GLubyte, GLubyte, GLubyte, GLubyte>(_rinv_Color4ub_RGB, n, 10, 20, 30, 255); }, 0,
     "glColor4ub, every RGBA variant"},
    {"Normal3f", "call_3f", [](int n) { return callMany(_rinv_Normal3f, n, 0.0f, 0.0f, 1.0f); }, 0,
     "glNormal3f, variants 0, 2, 4 and 5"},
    {"Normal3f_deferred", "call_3f", [](int n) { return callMany(_rinv_NormalDefer3f_asm, n, 0.0f, 0.0f, 1.0f); },
     0, "glNormal3f, variants 1 and 3"},
    {"TexCoord2f", "call_2f", [](int n) { return callMany(_rinv_TexCoord2f, n, 0.5f, 0.25f); }, 0,
     "glTexCoord2f, variants 0, 1, 4 and 5"},
    {"TexCoord2f_deferred", "call_2f", [](int n) { return callMany(_rinv_TexCoordDefer2f_asm, n, 0.5f, 0.25f); },
     0, "glTexCoord2f, variants 2 and 3"},
};

}  // namespace

// Prints the chosen cases' table; the exit status.
int report(const kxbench::InsnCounter& counter, const std::vector<const Case*>& cases)
{
    std::printf("Instructions per call, the return included; build %s on qemu cpu %s\n", kCpu.name,
                counter.cpu.c_str());
    std::printf("%-22s %8s %8s  %s\n", "case", "insns", "target", "call");
    int over = 0;
    for (const Case* c : cases) {
        double call = kxbench::perUnit(counter, c->name, kCalls);
        double reference = kxbench::perUnit(counter, c->reference, kCalls);
        if (call < 0 || reference < 0) {
            std::printf("%-22s %8s\n", c->name, "failed");
            ++over;
            continue;
        }
        double own = call - reference + 1;
        bool ok = !c->target || own <= c->target + 0.01;
        over += !ok;
        char target[16] = "";
        if (c->target)
            std::snprintf(target, sizeof target, "%d", c->target);
        std::printf("%-22s %8.2f %8s  %s%s\n", c->name, own, target, c->what, ok ? "" : "  over");
    }
    return over ? 1 : 0;
}

int main(int argc, char** argv)
{
    return kxbench::runCounting(kCases, argc, argv, report);
}
