// Between Begin and End GL allows only the vertex and attribute calls, the
// material, evaluation and element calls, the list calls and End: every
// other slot of the render and record templates, called with a primitive
// open, records GL_INVALID_OPERATION and does nothing (writes no word and
// marks no group).
#include <gtest/gtest.h>

#include "state_fixture.h"

#include "core/proc_tables.h"
#include "core/thread_state.h"
#include "proc_table.h"

#include <cstring>
#include <string_view>
#include <type_traits>

namespace {

// What a refused call may be handed: zeros, and for every pointer a
// zeroed block larger than any GL call reads.
alignas(16) uint8_t scratch[1 << 16];

template <class T>
T zeroArgument()
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(scratch);
    else
        return T{};
}

template <class R, class... A>
void callApientry(GLContext*, R (*f)(A...))
{
    f(zeroArgument<A>()...);
}

template <class R, class... A>
void callContext(GLContext* gc, R (*f)(GLContext*, A...))
{
    f(gc, zeroArgument<A>()...);
}

#define KX_CALL_A callApientry
#define KX_CALL_C callContext

using SlotCall = void (*)(GLContext*, const ProcTable&);
constexpr SlotCall kSlotCalls[kProcTableSlots] = {
#define KX_SLOT(n, name, kind, ...) [](GLContext* gc, const ProcTable& t) { KX_CALL_##kind(gc, t.name); },
#include "slots.def"
};

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The calls GL takes between Begin and End.
bool allowedInsideBeginEnd(std::string_view name)
{
    if (name.find("Pointer") != std::string_view::npos)
        return false;
    if (startsWith(name, "Vertex") || startsWith(name, "Normal3") || startsWith(name, "MultiTexCoord") ||
        startsWith(name, "SecondaryColor3") || startsWith(name, "EdgeFlag") || startsWith(name, "Material") ||
        startsWith(name, "EvalCoord") || startsWith(name, "EvalPoint") || startsWith(name, "CallList"))
        return true;
    if (startsWith(name, "TexCoord") && name.size() > 8 && name[8] >= '1' && name[8] <= '4')
        return true;  // TexCoord1f .. TexCoord4fColor4fNormal3fVertex4fvSUN
    if (startsWith(name, "Color3") || startsWith(name, "Color4"))
        return true;
    if (startsWith(name, "Index") && name != "IndexMask")
        return true;
    if (startsWith(name, "FogCoord") && (name[8] == 'f' || name[8] == 'd'))
        return true;
    return name == "ArrayElement" || name == "End";
}

// Slots that do nothing at all in every table, whatever the mode: the
// multisample calls are offered as no-ops and the compressed-texture calls
// belong to an extension the driver does not offer; the filter-quality
// call of its extension is taken anywhere.
bool takenAnywhere(std::string_view name)
{
    return name == "SampleCoverageARB" || name == "SamplePassARB" || startsWith(name, "CompressedTex") ||
           name == "GetCompressedTexImageARB" || name == "FilterQualityQUVA";
}

struct Template {
    const char* name;
    const ProcTable* table;
};

class BeginEndRule : public statetest::StateTest, public ::testing::WithParamInterface<Template> {};

TEST_P(BeginEndRule, EveryOtherSlotIsRefusedAndDoesNothing)
{
    makeContext();
    gc->textureShared.textureSharedState = _glCreateTextureSharedState(gc);
    ProcTable table = *GetParam().table;
    gc->header.procs = &table;
    gc->tables.specialistProcs = gc->tables.executeTable = &table;
    glCurrentGC = gc;
    pMainPipeProcs = &table;
    int refused = 0;
    for (int k = 0; k < kProcTableSlots; ++k) {
        const std::string_view name = kSlotInfo[k].name;
        if (allowedInsideBeginEnd(name) || takenAnywhere(name))
            continue;
        std::memset(scratch, 0, sizeof scratch);
        gc->bind.error = GL_NO_ERROR;
        gc->beginEnd.beginEndWord = GL_POINTS;
        gc->attrib.attributeDirty = 0;
        const uint32_t* w = gc->cmd.writePointer;
        kSlotCalls[k](gc, table);
        EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_OPERATION)) << name;
        EXPECT_EQ(gc->beginEnd.beginEndWord, int32_t(GL_POINTS)) << name << " left the primitive";
        EXPECT_EQ(gc->cmd.writePointer, w) << name << " wrote words";
        EXPECT_EQ(gc->attrib.attributeDirty, 0u) << name << " marked groups";
        EXPECT_EQ(gc->header.procs, &table) << name << " changed the table";
        refused += gc->bind.error == GL_INVALID_OPERATION;
        gc->header.procs = &table;
    }
    gc->beginEnd.beginEndWord = -1;
    EXPECT_GT(refused, 270);
    _glFreeTexObjectMachine(gc);
    glCurrentGC = nullptr;
    pMainPipeProcs = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Templates, BeginEndRule,
                         ::testing::Values(Template{"Render", &_rout_ProcTable}, Template{"Record", &_out_ProcTable}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
