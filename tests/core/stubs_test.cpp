// No-op and invalid-operation stubs and the stub table.
#include <gtest/gtest.h>

#include "core/stubs.h"
#include "core/thread_state.h"
#include "support/context_fixture.h"

#include <map>
#include <set>
#include <string>

namespace {

// What a stub's address is resolved to: its function name, and whether it is the APIENTRY form,
// which takes no context argument.
struct StubName {
    std::string name;
    bool apientry;
};

// Every no-op stub by address.
std::map<const void*, StubName> noopStubs()
{
    std::map<const void*, StubName> m;
// The kind letter, A or C, is pasted onto the helper names to choose the APIENTRY or the context
// form. The signature brings its own leading underscore: _3f with kind A yields the address and
// the name of Nop_3f_APIENTRY, and an empty signature with kind C yields plain Nop.
#define KX_STUB_NAME_A(sig) "Nop" #sig "_APIENTRY"
#define KX_STUB_NAME_C(sig) "Nop" #sig
#define KX_STUB_ADDR_A(sig) reinterpret_cast<const void*>(&Nop##sig##_APIENTRY)
#define KX_STUB_ADDR_C(sig) reinterpret_cast<const void*>(&Nop##sig)
#define KX_STUB(sig, kind, ret, types) m[KX_STUB_ADDR_##kind(sig)] = {KX_STUB_NAME_##kind(sig), #kind[0] == 'A'};
#include "stub_signatures.def"
    return m;
}

TEST(Stubs, OneNoopStubPerParameterList)
{
    auto stubs = noopStubs();
    int context = 0, apientry = 0;
    // The conditional picks which of the two counters is incremented. As the map is keyed by
    // address, stubs that shared one address would merge into a single entry and make the totals
    // fall short.
    for (const auto& [addr, s] : stubs)
        (s.apientry ? apientry : context) += 1;
    EXPECT_EQ(context, 168);
    EXPECT_EQ(apientry, 35);
}

TEST(Stubs, NoopTableHoldsEachSlotsOwnStub)
{
    auto stubs = noopStubs();
    void* const* entries = procTableEntries(&_noopProcTable);
    for (int k = 0; k < kProcTableSlots; ++k) {
        auto it = stubs.find(entries[k]);
        // Fatal because the checks below read through the iterator.
        ASSERT_NE(it, stubs.end()) << "slot " << k << " holds no no-op stub";
        // Rebuilds the stub's name from the slot's signature, which has no leading underscore
        // here. Vertex3f gives Nop_3f_APIENTRY; PopMatrix has an empty signature and gives Nop.
        std::string expect = std::string("Nop") + (kSlotInfo[k].signature[0] ? "_" : "") + kSlotInfo[k].signature +
                             (isApientrySlot(k) ? "_APIENTRY" : "");
        EXPECT_EQ(it->second.name, expect) << kSlotInfo[k].name;
        EXPECT_EQ(it->second.apientry, isApientrySlot(k)) << kSlotInfo[k].name;
    }
}

TEST(Stubs, NamesFollowTheSignatureCode)
{
    struct Case {
        const void* slotEntry;
        const void* stub;
    };
    const ProcTable& t = _noopProcTable;
    // The code lists parameter types in order, with a count for repeats, and a leading r part for
    // a returned value, as in GetString. Long runs of floats are split: 2 + 4 + 3 + 3 = 12 floats
    // become 4f_4f_4f, and 15 become 4f_4f_4f_3f, while the six doubles of Frustum stay together
    // as 6d.
    const Case cases[] = {
        {(const void*)t.Accum, (const void*)&Nop_ui_f},
        {(const void*)t.Vertex3f, (const void*)&Nop_3f_APIENTRY},
        {(const void*)t.End, (const void*)&Nop_APIENTRY},
        {(const void*)t.PopMatrix, (const void*)&Nop},
        {(const void*)t.GetString, (const void*)&Nop_rcpub_ui},
        {(const void*)t.MultiDrawElementsEXT, (const void*)&Nop_ui_pi_ui_cppv_i},
        {(const void*)t.MultiModeDrawArraysIBM, (const void*)&Nop_pui_2pi_2i},
        {(const void*)t.TexCoord2fColor4fNormal3fVertex3fSUN, (const void*)&Nop_4f_4f_4f},
        {(const void*)t.TexCoord4fColor4fNormal3fVertex4fSUN, (const void*)&Nop_4f_4f_4f_3f},
        {(const void*)t.Frustum, (const void*)&Nop_6d},
        {(const void*)t.ClipBoundingBoxIBM, (const void*)&Nop_rui_4f_2f},
        {(const void*)t.SampleCoverageARB, (const void*)&Nop_f_ub},
        {(const void*)t.Indexubv, (const void*)&Nop_cpub_APIENTRY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.slotEntry, c.stub);
}

// Calls a slot function with zero and null arguments; a no-op stub must not
// read them and must answer zero.
template <class R, class... A>
bool answersZero(R (*f)(A...))
{
    // A{} is zero for numbers and null for pointers. A void function has no result to compare, and
    // the comparison would not even compile for it, hence the compile-time branch; there the test
    // is that the call returns.
    if constexpr (std::is_void_v<R>) {
        f(A{}...);
        return true;
    } else {
        return f(A{}...) == R{};
    }
}

TEST(Stubs, EveryNoopSlotCanBeCalledAndAnswersZero)
{
    const ProcTable& t = _noopProcTable;
// Expands to one call per entry of the slot list, through the member of that name, so the argument
// types come from the slot's own declaration.
#define KX_SLOT(n, name, ...) EXPECT_TRUE(answersZero(t.name)) << #name;
#include "slots.def"
}

TEST(Stubs, InvalidOperationStubsRecordUnderTheFirstErrorRule)
{
    auto gc = makeBareContext();
    InvalidOp_2ui_i_2ui_cpv(gc.get(), GL_CONVOLUTION_1D, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_OPERATION));

    // An error that is already pending must survive the stub. That is also why the error is reset
    // before the last case, which would otherwise see this older value.
    gc->bind.error = GL_INVALID_ENUM;
    InvalidOp_ui(gc.get(), GL_HISTOGRAM);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_ENUM));

    // Also between Begin and End.
    gc->bind.error = GL_NO_ERROR;
    gc->beginEnd.beginMode = GL_TRIANGLES;
    InvalidOp_2ui_ub(gc.get(), GL_MINMAX, GL_RGBA, GL_FALSE);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_OPERATION));
}

TEST(Stubs, ApientryInvalidOperationStubsUseTheCallingThreadsContext)
{
    auto gc = makeBareContext();
    GLContext** cell = nullptr;
    KorvexGetTSD(&cell, nullptr, nullptr);
    // The thread state must hand out the address of glCurrentGC itself, since the test sets the
    // current context by writing that variable directly.
    ASSERT_EQ(cell, &glCurrentGC);
    glCurrentGC = gc.get();
    InvalidOp_3f_APIENTRY(1.0f, 2.0f, 3.0f);
    // Cleared before gc is destroyed at the end of the test, so that later tests on this thread do
    // not find a dangling context. The last call below needs it null as well.
    glCurrentGC = nullptr;
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_OPERATION));
    InvalidOp_ui_APIENTRY(GL_TRIANGLES);  // no context: nothing to record, no crash
}

TEST(Stubs, AttributePatternStubs)
{
    auto gc = makeBareContext();
    const GLfloat v[3] = {1, 2, 3};
    // The no-op form runs first, while the error is still clear; after the invalid-operation form
    // a recorded error would stay.
    Noop_c4f_n3f_3fv(gc.get(), v);
    EXPECT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
    InvalidOp_c3f_n3f_3fv(gc.get(), v);
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_OPERATION));
}

TEST(Stubs, ImagingSlotsAreTheTwentyThreeUnofferedCalls)
{
    std::set<std::string> imaging;
    for (int k = 0; k < kProcTableSlots; ++k)
        if (isImagingSlot(k))
            imaging.insert(kSlotInfo[k].name);
    // The set holds names, so this counts distinct calls. The lists below then pin some members by
    // name and keep the colour table calls out.
    EXPECT_EQ(imaging.size(), 23u);
    for (const char* n : {"ConvolutionFilter1D", "SeparableFilter2D", "GetHistogram", "ResetMinmax",
                          "CopyConvolutionFilter2D", "GetSeparableFilter"})
        EXPECT_TRUE(imaging.count(n)) << n;
    for (const char* n : {"ColorTable", "CopyColorTable", "GetColorTable", "ColorSubTable", "CopyColorSubTable"})
        EXPECT_FALSE(imaging.count(n)) << n;
}

}  // namespace
