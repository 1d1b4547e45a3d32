// The state probe on the driver, in this process, against the same probe
// on the reference GL: the answers agree apart from what the driver
// documents as its own.
#include <gtest/gtest.h>

#include "state_fixture.h"

#include "core/entry_points.h"
#include "core/proc_tables.h"
#include "core/thread_state.h"
#include "probe/state_probe.h"
#include "state/viewport.h"

#include <cstdio>
#include <string>

namespace {

using namespace statetest;

std::string run(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

class StateProbe : public StateTest {
protected:
    // The render table of a context as its first bind leaves it, published
    // for the calling thread, so that the exported entry points reach it.
    void bindForEntryPoints()
    {
        makeContext();
        tables[0] = _rout_ProcTable;
        gc->header.procs = &tables[0];
        glCurrentGC = gc;
        pMainPipeProcs = &tables[0];
        rout_Scissor(gc, 0, 0, kProbeWidth, kProbeHeight);
        rout_Viewport(gc, 0, 0, kProbeWidth, kProbeHeight);
        _glValidateAttributeState(gc, gc->attrib.attributeDirty);
    }

    void TearDown() override
    {
        glCurrentGC = nullptr;
        pMainPipeProcs = nullptr;
        StateTest::TearDown();
    }
};

TEST_F(StateProbe, AnswersAsTheReferenceGlApartFromTheDocumentedDifferences)
{
    const std::vector<ProbeRecord> reference = parseProbe(run(KORVEX_OSMESA_PROBE));
    ASSERT_GT(reference.size(), 1000u) << "the reference probe ran";
    bindForEntryPoints();
    ProbeGl gl{};
#define KX_PROBE_FROM_DRIVER(name, result, params) gl.name = igl##name;
    KX_PROBE_FUNCTIONS(KX_PROBE_FROM_DRIVER)
#undef KX_PROBE_FROM_DRIVER
    gl.LoadNamedMatrixIBM = iglLoadNamedMatrixIBM;
    const std::vector<ProbeRecord> ours = runStateProbe(gl);
    std::vector<std::string> problems = compareWithReference(ours, reference);
    std::string text;
    for (size_t k = 0; k < problems.size() && k < 60; ++k)
        text += problems[k] + "\n";
    EXPECT_EQ(problems.size(), 0u) << text;
    sentWords();  // what the setters wrote reached the adapter without a protocol error
}

}  // namespace
