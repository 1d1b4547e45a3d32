// The host library: every exported GL function reaches its dispatch offset,
// glXGetProcAddress answers what the driver promises, and the loader brings
// a driver up (or reports why not) the way the driver expects.
#include <gtest/gtest.h>

#include "fake_driver.h"
#include "platform_fixture.h"
#include "proc_table.h"

#include <GL/glx.h>
#include <dlfcn.h>

#include <array>
#include <set>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

extern "C" {
// Declared by hand instead of through a header. With C linkage nothing checks these signatures at
// link time, so each must agree with the library's definition.
void _glapi_set_dispatch(void*);
GLuint _glapi_get_dispatch_table_size(void);
GLboolean _glapi_add_entrypoint(const char*, GLuint);
void* const* korvexHostCurrentDispatch(void);
const char* korvexHostLoaderMessage(void);
void* __glXFindDRIScreen(Display*, int);
}

namespace {

// ---- Dispatch --------------------------------------------------------------

constexpr int kTableSize = 640;
// Offset of the last recorder that ran on this thread, or -1 after a reset. It is thread-local, so
// a call made on one thread cannot show up in another thread's check.
thread_local int lastOffset = -1;

// One distinct function per dispatch offset. It leaves its offset in lastOffset and returns offset
// + 1000, so a caller can check both where the call landed and that the result came back. Offset 0
// returns 1000, which differs from the 0 that a call without a table gives.
template <int N>
int record()
{
    lastOffset = N;
    return N + 1000;
}

// Expands the sequence 0, 1, 2, ... into the addresses of record<0>, record<1>, record<2>, ..., so
// entry i of the array is the recorder for offset i.
template <int... N>
std::array<void*, sizeof...(N)> recorders(std::integer_sequence<int, N...>)
{
    return {reinterpret_cast<void*>(&record<N>)...};
}
std::array<void*, kTableSize> recorderTable = recorders(std::make_integer_sequence<int, kTableSize>{});

// An exported function name, with its gl prefix, and the index in the dispatch table that a call
// to it must use.
struct HostName {
    std::string name;
    int offset;
};

// The host's names and offsets, from the slot list.
std::vector<HostName> hostNames()
{
    std::vector<HostName> out;
    // A negative offset means the slot has no host function of that kind and adds no name. A slot
    // with both offsets adds two: slot X with hostOffset 10 and hostAlias 600 gives glX at 10 and
    // glXEXT at 600.
    for (const SlotInfo& s : kSlotInfo) {
        if (s.hostOffset >= 0) out.push_back({std::string("gl") + s.name, s.hostOffset});
        if (s.hostAlias >= 0) out.push_back({std::string("gl") + s.name + "EXT", s.hostAlias});
    }
    return out;
}

TEST(Dispatch, TableCoversEveryOffsetTheDriverStores)
{
    // The highest registered offset used in the AddEntrypoint cases below is 621, so the table
    // needs at least 621 + 1 = 622 entries.
    EXPECT_GE(_glapi_get_dispatch_table_size(), 622u);
}

TEST(Dispatch, EveryExportedFunctionReachesItsOffset)
{
    _glapi_set_dispatch(recorderTable.data());
    int checked = 0;
    for (const HostName& h : hostNames()) {
        // Looks the name up among the process's global symbols, so a function that is linked in
        // but not exported dynamically counts as missing.
        void* f = dlsym(RTLD_DEFAULT, h.name.c_str());
        ASSERT_NE(f, nullptr) << h.name << " is not exported";
        // Reset before each call. Otherwise a stub that calls nothing would leave the previous
        // function's offset behind, and the failure message would show a misleading value.
        lastOffset = -1;
        // Called with more argument words than any GL function takes: a
        // stub may reuse its argument area when it passes the call on.
        using Wide = int (*)(int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int,
                             int, int, int, int, int, int, int);
        const int r = reinterpret_cast<Wide>(f)(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(lastOffset, h.offset) << h.name;
        EXPECT_EQ(r, h.offset + 1000) << h.name << " returns the table function's result";
        ++checked;
    }
    // The table belongs to the thread, and later tests run on this same one, so it is taken out
    // again here.
    _glapi_set_dispatch(nullptr);
    // The loop only checks the names it is given. The fixed count, 496 + 3 = 499, is what notices
    // a slot list that lost or gained entries.
    EXPECT_EQ(checked, 499) << "496 offsets of the slot list and three second offsets";
}

TEST(Dispatch, NothingElseCalledGlIsExported)
{
    // RenderPrimsHP has no dispatch offset, so no host function.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "glRenderPrimsHP"), nullptr);
    // Only slots with a second offset have an EXT twin in hostNames, and Begin is not one of them.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "glBeginEXT"), nullptr);
}

TEST(Dispatch, ThreadWithoutTableCallsNothing)
{
    _glapi_set_dispatch(recorderTable.data());
    // The starting values are ones the checks reject: -2 is neither an offset nor the -1 of a
    // reset, and 1 is not the expected result. Both must therefore be written by the other thread.
    int seenByOther = -2;
    GLenum otherResult = 1;
    std::thread other([&] {
        // Inside the lambda this is the new thread's own lastOffset, which is why its value has to
        // be copied out to seenByOther before the thread ends.
        lastOffset = -1;
        otherResult = glGetError();
        seenByOther = lastOffset;
    });
    other.join();
    EXPECT_EQ(seenByOther, -1) << "another thread's table is not this one's";
    EXPECT_EQ(otherResult, 0u);
    glGetError();
    // glGetError sits at offset 261, so the recorder that ran is record<261>. Installing nothing
    // on the other thread has not disturbed this thread's table.
    EXPECT_EQ(lastOffset, 261) << "this thread keeps its table";
    _glapi_set_dispatch(nullptr);
    lastOffset = -1;
    EXPECT_EQ(glGetError(), 0u);
    EXPECT_EQ(lastOffset, -1) << "a null table means no calls";
}

struct AddCase {
    const char* label;
    const char* name;
    unsigned offset;
    GLboolean expected;
};

class AddEntrypoint : public testing::TestWithParam<AddCase> {};

// A name the host already knows is accepted only with the offset it has there:
// glClipBoundingBoxIBM passes at 561 and fails at 562. An unknown name is accepted at 630, but not
// at 4000, which is beyond the table.
TEST_P(AddEntrypoint, AcceptsWhatAgreesWithTheHost)
{
    EXPECT_EQ(_glapi_add_entrypoint(GetParam().name, GetParam().offset), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Dispatch, AddEntrypoint,
                         testing::Values(AddCase{"RegisteredName", "glFilterQualityQUVA", 621, GL_TRUE},
                                         AddCase{"FirstRegistered", "glClipBoundingBoxIBM", 561, GL_TRUE},
                                         AddCase{"WrongOffset", "glClipBoundingBoxIBM", 562, GL_FALSE},
                                         AddCase{"CoreNameElsewhere", "glBegin", 9, GL_FALSE},
                                         AddCase{"NewName", "glKorvexTestOnlyFunction", 630, GL_TRUE},
                                         AddCase{"PastTheTable", "glKorvexOther", 4000, GL_FALSE}),
                         [](const testing::TestParamInfo<AddCase>& i) { return std::string(i.param.label); });

// ---- glXGetProcAddress -----------------------------------------------------

TEST(ProcAddress, AnswersEveryDispatchedFunctionWithItsExport)
{
    for (const HostName& h : hostNames()) {
        // The answer must be the very address dlsym finds, not just something callable, and both
        // spellings of the lookup function must agree on it.
        const auto p = glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(h.name.c_str()));
        EXPECT_EQ(reinterpret_cast<void*>(p), dlsym(RTLD_DEFAULT, h.name.c_str())) << h.name;
        EXPECT_EQ(glXGetProcAddress(reinterpret_cast<const GLubyte*>(h.name.c_str())), p) << h.name;
    }
}

// The functions of the extensions the driver's extension string names,
// under the names those extensions give them, and where they land.
struct ExtensionFunction {
    // The name asked for, and below it the exported symbol whose address must come back. They
    // differ where an extension name is only another name for a core function: glBlendColorEXT
    // must give the address of glBlendColor.
    const char* name;
    const char* reaches;
};

class ExtensionFunctions : public testing::TestWithParam<ExtensionFunction> {};

TEST_P(ExtensionFunctions, ResolveToTheSameEntry)
{
    const auto p = glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(GetParam().name));
    // Checked first because dlsym returns null for a name that is not exported, and two nulls
    // would compare equal on the next line.
    ASSERT_NE(p, nullptr) << GetParam().name;
    EXPECT_EQ(reinterpret_cast<void*>(p), dlsym(RTLD_DEFAULT, GetParam().reaches));
}

// An EXT suffix does not by itself mean the core entry. glBindTextureEXT lands on glBindTexture,
// while glAreTexturesResidentEXT and glVertexPointerEXT have exports of their own and must resolve
// to those.
INSTANTIATE_TEST_SUITE_P(
    ProcAddress, ExtensionFunctions,
    testing::Values(
        ExtensionFunction{"glActiveTextureARB", "glActiveTextureARB"},                 // ARB_multitexture
        ExtensionFunction{"glMultiTexCoord4svARB", "glMultiTexCoord4svARB"},
        ExtensionFunction{"glLoadTransposeMatrixdARB", "glLoadTransposeMatrixdARB"},   // ARB_transpose_matrix
        ExtensionFunction{"glBlendColorEXT", "glBlendColor"},                          // EXT_blend_color
        ExtensionFunction{"glBlendEquationEXT", "glBlendEquation"},                    // EXT_blend_minmax
        ExtensionFunction{"glBlendFuncSeparateEXT", "glBlendFuncSeparateEXT"},
        ExtensionFunction{"glColorSubTableEXT", "glColorSubTable"},                    // EXT_color_subtable
        ExtensionFunction{"glCopyColorSubTableEXT", "glCopyColorSubTable"},
        ExtensionFunction{"glLockArraysEXT", "glLockArraysEXT"},                       // EXT_compiled_vertex_array
        ExtensionFunction{"glFogCoordPointerEXT", "glFogCoordPointerEXT"},             // EXT_fog_coord
        ExtensionFunction{"glMultiDrawElementsEXT", "glMultiDrawElementsEXT"},         // EXT_multi_draw_arrays
        ExtensionFunction{"glPolygonOffsetEXT", "glPolygonOffset"},                    // EXT_polygon_offset
        ExtensionFunction{"glSecondaryColor3ubvEXT", "glSecondaryColor3ubvEXT"},       // EXT_secondary_color
        ExtensionFunction{"glTexSubImage2DEXT", "glTexSubImage2D"},                    // EXT_subtexture
        ExtensionFunction{"glTexImage3DEXT", "glTexImage3D"},                          // EXT_texture3D
        ExtensionFunction{"glColorTableSGI", "glColorTable"},                          // SGI_texture_color_table
        ExtensionFunction{"glBindTextureEXT", "glBindTexture"},                        // EXT_texture_object
        ExtensionFunction{"glAreTexturesResidentEXT", "glAreTexturesResidentEXT"},
        ExtensionFunction{"glDrawArraysEXT", "glDrawArrays"},                          // EXT_vertex_array
        ExtensionFunction{"glVertexPointerEXT", "glVertexPointerEXT"},
        ExtensionFunction{"glClipBoundingBoxIBM", "glClipBoundingBoxIBM"},             // IBM_clip_check
        ExtensionFunction{"glLoadNamedMatrixIBM", "glLoadNamedMatrixIBM"},             // IBM_load_named_matrix
        ExtensionFunction{"glMultiModeDrawElementsIBM", "glMultiModeDrawElementsIBM"}, // IBM_multimode_draw_arrays
        ExtensionFunction{"glVisibilityBufferIBM", "glVisibilityBufferIBM"},           // IBM_occlusion_cull
        ExtensionFunction{"glSecondaryColorPointerListIBM", "glSecondaryColorPointerListIBM"},  // IBM_vertex_array_lists
        ExtensionFunction{"glTexCoord4fColor4fNormal3fVertex4fvSUN", "glTexCoord4fColor4fNormal3fVertex4fvSUN"},
        ExtensionFunction{"glFilterQualityQUVA", "glFilterQualityQUVA"},
        ExtensionFunction{"glDrawElementsQUVA", "glDrawElementsQUVA"},
        ExtensionFunction{"glXCreateNewContext", "glXCreateNewContext"},
        ExtensionFunction{"glXGetProcAddressARB", "glXGetProcAddressARB"}),
    [](const testing::TestParamInfo<ExtensionFunction>& i) { return std::string(i.param.name); });

TEST(ProcAddress, UnknownNamesAnswerNull)
{
    // XOpenDisplay is a real function in this process, so a lookup that passed every name on to
    // dlsym would wrongly find it. glBeginXYZ starts with a known name, so matching on a prefix
    // would fail here too.
    for (const char* name : {"glNoSuchFunction", "glXNoSuchFunction", "XOpenDisplay", "", "glBeginXYZ"})
        EXPECT_EQ(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)), nullptr) << name;
}

// ---- The loader, against stand-in drivers ----------------------------------

kxtest::SimDisplay* sim;

}  // namespace
namespace kxtest {
// Has external linkage, unlike sim, so the anonymous namespace is closed around it. Platform
// points both at the same object and clears both together.
SimDisplay* hostSim;
}
namespace {

// The test is not linked against the driver, so it finds the driver's log by symbol name at run
// time. Until a driver with that symbol is loaded, callers get a zeroed log and can read it
// without a null check. dlsym sees only global symbols here, so a driver opened with RTLD_LOCAL
// would also give the zeroed log.
FakeDriverLog* fakeDriverLog()
{
    static FakeDriverLog none{};
    auto f = reinterpret_cast<FakeDriverLogFn>(dlsym(RTLD_DEFAULT, "fakeDriverLog"));
    return f ? f() : &none;
}

// Starts one simulated display before the first test and stops it after the last. The tests share
// it, and the child processes of the loader scenarios connect to it by name.
class Platform : public testing::Environment {
public:
    void SetUp() override
    {
        sim = new kxtest::SimDisplay;
        std::string error;
        // A fatal failure in an environment's SetUp makes GoogleTest skip the tests, so none of
        // them runs with a display that did not start.
        ASSERT_TRUE(sim->start({}, &error)) << error;
        kxtest::hostSim = sim;
    }
    void TearDown() override
    {
        delete sim;
        sim = kxtest::hostSim = nullptr;
    }
};
// The variable exists only so that its initialiser registers the environment before the tests run.
// GoogleTest takes ownership of the object, so nothing here may delete it.
const auto* const platform = testing::AddGlobalTestEnvironment(new Platform);

// Each scenario runs in a child process of its own, since a process loads
// its driver once.  Problems are reported on stderr and in the exit status.
struct Checks {
    std::ostringstream problems;
    // Records a mismatch and carries on, so one run reports every problem. Both values are
    // compared with == and printed with <<, so callers wrap C strings in std::string to compare
    // text rather than pointers, and cast small integers to int to print them as numbers.
    template <class A, class B>
    void equal(const A& got, const B& want, const char* what)
    {
        if (!(got == want)) problems << what << ": got " << got << ", want " << want << "\n";
    }
    void truth(bool ok, const char* what)
    {
        if (!ok) problems << what << "\n";
    }
    [[noreturn]] void finish()
    {
        const std::string p = problems.str();
        std::fputs(p.c_str(), stderr);
        // _exit runs no exit handlers or destructors and flushes nothing, so buffered output would
        // be lost without this. Leaving that way also keeps the child from running the parent's
        // cleanup.
        std::fflush(nullptr);
        _exit(p.empty() ? 0 : 1);
    }
};

// GLX_RGBA and GLX_DOUBLEBUFFER are flags without a value in this form of list, while GLX_RED_SIZE
// takes the minimum that follows it. The array is not const because glXChooseVisual takes a plain
// int pointer.
int visualAttribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, None};

// Walks one application session from opening the display to closing it. After each step it reads
// the fake driver's log to see what the host passed on. A missing visual or context ends the
// scenario at once, since the later steps would use it.
[[noreturn]] void goodDriverScenario()
{
    Checks c;
    // Set before the driver is loaded. The first directory does not exist, so the loader has to go
    // on to the next entry of the colon-separated list.
    setenv("LIBGL_DRIVERS_PATH", std::string("/nonexistent:" FAKE_DRIVER_DIR "/good").c_str(), 1);
    Display* d = XOpenDisplay(sim->display.c_str());
    XVisualInfo* vi = glXChooseVisual(d, 0, visualAttribs);
    c.truth(vi != nullptr, "a double-buffered RGBA visual");
    if (!vi) c.finish();
    GLXContext ctx = glXCreateContext(d, vi, nullptr, True);
    c.truth(ctx != nullptr, "context created");
    if (!ctx) c.finish();
    FakeDriverLog* log = fakeDriverLog();
    c.equal(std::string(log->calls), std::string("register;createScreen;createContext;"), "call order");
    c.equal(int(log->addKnown), 1, "registered name at its offset accepted");
    c.equal(int(log->addWrongOffset), 0, "registered name at another offset refused");
    // Configurations pair with the X visuals by position.
    XVisualInfo templ{};
    int n = 0;
    XVisualInfo* all = XGetVisualInfo(d, VisualScreenMask, &templ, &n);
    c.equal(log->numConfigs, n, "one configuration per X visual");
    // Entry i of the driver's configurations must carry the id of visual i, so order matters as
    // well as number. At most the first 16 are compared.
    for (int i = 0; i < n && i < 16; ++i) c.equal(log->configVisualIds[i], unsigned(all[i].visualid), "pairing");
    XFree(all);
    c.equal(log->contextVisualId, unsigned(vi->visualid), "create-context visual");
    c.truth(__glXFindDRIScreen(d, 0) != nullptr, "screen record found");

    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 64, 0, 0, 0);
    c.truth(glXMakeCurrent(d, w, ctx), "bound");
    // This check and the next pin down the layout of the context record: the fake driver picks the
    // visual id and its own context pointer out of it by byte offset, so moving either field
    // breaks the driver without any compile error.
    c.equal(log->boundVisualId, unsigned(vi->visualid), "visual id at byte 28");
    c.truth(log->boundPrivate != nullptr, "driver context at byte 1304");
    c.truth(glXGetCurrentContext() == ctx && glXGetCurrentDrawable() == w && glXGetCurrentDisplay() == d,
            "current context, drawable and display");
    glClear(GL_COLOR_BUFFER_BIT);
    c.equal(log->clears, 1, "GL call through the installed table");
    glXSwapBuffers(d, w);
    glXMakeCurrent(d, None, nullptr);
    glClear(GL_COLOR_BUFFER_BIT);
    // The count stays at 1 because releasing the context took the driver's table away, so this
    // second glClear never reached the driver.
    c.equal(log->clears, 1, "no table after release");
    c.truth(glXGetCurrentContext() == nullptr, "nothing current");

    // Pbuffers go through the functions the driver put in its device record,
    // with the attribute list in the driver's form.
    int nconfigs = 0;
    GLXFBConfig* configs = glXGetFBConfigs(d, 0, &nconfigs);
    const int pbAttribs[] = {GLX_PBUFFER_WIDTH, 64, GLX_PRESERVED_CONTENTS, True, GLX_PBUFFER_HEIGHT, 32, None};
    const GLXPbuffer pb = configs ? glXCreatePbuffer(d, configs[0], pbAttribs) : 0;
    c.equal(pb, GLXPbuffer(0x700001), "pbuffer id from the driver");
    // The driver's form keeps the order but drops the value of GLX_PRESERVED_CONTENTS, whose
    // presence alone means true. The seven words {WIDTH, 64, PRESERVED, True, HEIGHT, 32, None}
    // become the six {0x8041, 64, 0x801B, 0x8040, 32, 0}.
    const int expected[] = {0x8041, 64, 0x801B, 0x8040, 32, 0};
    for (int i = 0; i < 6; ++i) c.equal(log->pbufferAttribs[i], expected[i], "driver attribute list");
    unsigned width = 0;
    glXQueryDrawable(d, pb, GLX_WIDTH, &width);
    c.equal(width, 64u, "pbuffer width");
    glXDestroyPbuffer(d, pb);
    XFree(configs);

    glXDestroyContext(d, ctx);
    XFree(vi);
    XCloseDisplay(d);
    // The whole session in order. The context was released first, so glXDestroyContext reaches the
    // driver at once, and the screen goes last, when the display is closed. The glClear calls do
    // not appear, as they are counted separately.
    c.equal(std::string(log->calls),
            std::string("register;createScreen;createContext;bind;swap;unbind;createPbuffer;destroyPbuffer;"
                        "destroyContext;destroyScreen;"),
            "call order");
    c.finish();
}

TEST(Loader, BringsUpAScreenAndCallsOnlyWhatTheDriverWrote)
{
    // The scenario runs in a child process and its exit status decides the result. The empty
    // pattern accepts whatever the child printed.
    EXPECT_EXIT(goodDriverScenario(), testing::ExitedWithCode(0), "");
}

// Covers what happens to a current context when another bind fails, when a second thread asks for
// it and when it is destroyed. The steps build on each other: first stays current on window a
// until the release near the end.
[[noreturn]] void makeCurrentScenario()
{
    Checks c;
    setenv("LIBGL_DRIVERS_PATH", FAKE_DRIVER_DIR "/good", 1);
    Display* d = XOpenDisplay(sim->display.c_str());
    XVisualInfo* vi = glXChooseVisual(d, 0, visualAttribs);
    GLXContext first = vi ? glXCreateContext(d, vi, nullptr, True) : nullptr;
    GLXContext second = vi ? glXCreateContext(d, vi, first, True) : nullptr;
    c.truth(first && second, "two contexts");
    if (!first || !second) c.finish();
    FakeDriverLog* log = fakeDriverLog();
    c.truth(log->contextShared != nullptr, "the second shares with the first");
    const Window a = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 8, 8, 0, 0, 0);
    const Window b = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 8, 8, 0, 0, 0);
    c.truth(glXMakeCurrent(d, a, first), "first on a");
    // Cutting the log to an empty string makes the next comparison cover only the calls made from
    // here on.
    log->calls[0] = 0;
    log->refuseDrawable = b;
    c.truth(!glXMakeCurrent(d, b, second), "the driver refuses b");
    // The host first unbinds the old context with the rebind mark, then tries second on b and is
    // refused, and finally binds first on a again. A failed glXMakeCurrent thus costs three driver
    // calls but leaves the application where it was.
    c.equal(std::string(log->calls), std::string("unbind(rebind);bind(refused);bind;"), "calls");
    c.truth(glXGetCurrentContext() == first && glXGetCurrentDrawable() == a, "the previous binding stays");
    // A context current in one thread cannot be made current in another.
    bool other = true;
    // The main thread still holds first, so this must fail. The variable starts as true so that
    // only the call's own result can make the check pass, and it is read only after the join.
    std::thread t([&] { other = glXMakeCurrent(d, a, first); });
    t.join();
    c.truth(!other, "current elsewhere");
    // Destroying a current context waits for its release.
    log->calls[0] = 0;
    glXDestroyContext(d, first);
    c.equal(std::string(log->calls), std::string(""), "not destroyed while current");
    glXMakeCurrent(d, None, nullptr);
    // The release unbinds the context and only then carries out the destruction put off above. The
    // reverse order would have the driver unbind a context it had already destroyed.
    c.equal(std::string(log->calls), std::string("unbind;destroyContext;"), "destroyed on release");
    glXDestroyContext(d, second);
    XFree(vi);
    XCloseDisplay(d);
    c.finish();
}

TEST(Loader, FailedMakeCurrentKeepsThePreviousBinding)
{
    EXPECT_EXIT(makeCurrentScenario(), testing::ExitedWithCode(0), "");
}

struct FailureCase {
    const char* name;
    const char* driversPath;
    // Used twice: as plain text searched for in korvexHostLoaderMessage, and as a regular
    // expression matched against the child's stderr. The loader must therefore also print the
    // message, and new entries must avoid characters with a special meaning in a pattern.
    const char* message;
};

// Every case must look the same to the application: visuals can be chosen, but there is no context
// and no screen record. The rest of the scenario then carries on as a program that ignores the
// failure would.
[[noreturn]] void failingScenario(const FailureCase& f)
{
    Checks c;
    setenv("LIBGL_DRIVERS_PATH", f.driversPath, 1);
    Display* d = XOpenDisplay(sim->display.c_str());
    XVisualInfo* vi = glXChooseVisual(d, 0, visualAttribs);
    c.truth(vi != nullptr, "visuals do not need the driver");
    GLXContext ctx = vi ? glXCreateContext(d, vi, nullptr, True) : nullptr;
    c.truth(ctx == nullptr, "no context without a driver screen");
    c.truth(std::string(korvexHostLoaderMessage()).find(f.message) != std::string::npos, "loader message");
    c.truth(__glXFindDRIScreen(d, 0) == nullptr, "no screen record");
    // Nothing the application goes on to do may crash.
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 8, 8, 0, 0, 0);
    // What counts is that the call returns with a null context. The GL and swap calls after it run
    // with nothing current.
    c.truth(!glXMakeCurrent(d, w, ctx) || ctx == nullptr, "make-current without a context");
    glClear(GL_COLOR_BUFFER_BIT);
    glXSwapBuffers(d, w);
    c.equal(glGetError(), GLenum(0), "GL calls do nothing");
    if (vi) XFree(vi);
    XCloseDisplay(d);
    c.finish();
}

class LoaderFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(LoaderFailure, ReportsCleanlyAndGivesNoContext)
{
    EXPECT_EXIT(failingScenario(GetParam()), testing::ExitedWithCode(0), GetParam().message);
}

// The three cases stop at successive stages: no library is found on the path, a library loads but
// lacks the entry point, and the entry point is there but the screen does not come up.
INSTANTIATE_TEST_SUITE_P(
    Loader, LoaderFailure,
    testing::Values(FailureCase{"Missing", "/nonexistent/a:/nonexistent/b", "cannot load driver korvex23_dri.so"},
                    FailureCase{"NoScreenEntry", FAKE_DRIVER_DIR "/nocreate", "has no __driCreateScreen"},
                    FailureCase{"ScreenRefused", FAKE_DRIVER_DIR "/failing", "could not bring up screen 0"}),
    [](const testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

// Uses the driver that refuses its screen, since only what it was handed matters: its log still
// holds the number of configurations. The two knobs are set before the display is opened.
[[noreturn]] void configSkewScenario()
{
    Checks c;
    setenv("LIBGL_DRIVERS_PATH", FAKE_DRIVER_DIR "/failing", 1);
    setenv("KORVEX_SIM_GLX_CONFIG_SKEW", "-1", 1);
    setenv("KORVEX_SIM_GLX_STENCIL", "8", 1);
    Display* d = XOpenDisplay(sim->display.c_str());
    XVisualInfo templ{};
    int n = 0;
    // Only the count in n is wanted, so the list is freed straight away.
    XFree(XGetVisualInfo(d, VisualScreenMask, &templ, &n));
    XVisualInfo* vi = glXChooseVisual(d, 0, visualAttribs);
    int stencil = 0;
    glXGetConfig(d, vi, GLX_STENCIL_SIZE, &stencil);
    c.equal(stencil, 8, "stencil knob");
    // The result is ignored. The call is made because creating a context is what loads the driver
    // and hands it the configurations; with a skew of -1 it must see n - 1 of them.
    glXCreateContext(d, vi, nullptr, True);
    c.equal(fakeDriverLog()->numConfigs, n - 1, "one configuration fewer than visuals");
    c.finish();
}

TEST(Loader, KnobsHandTheDriverConfigurationsItMustRefuse)
{
    EXPECT_EXIT(configSkewScenario(), testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// ---- Visuals and framebuffer configurations --------------------------------

struct ChooseCase {
    const char* name;
    std::vector<int> attribs;  // glXChooseVisual form, without the closing None
    bool found;
    // Read only when a visual is expected. The double-buffer value must match exactly, while the
    // alpha size is a minimum.
    int doubleBuffer, alphaAtLeast;
};

class ChooseVisual : public testing::TestWithParam<ChooseCase> {};

TEST_P(ChooseVisual, PicksAConfigurationThatSatisfiesTheList)
{
    Display* d = kxtest::openDisplay(sim->display);
    ASSERT_NE(d, nullptr);
    std::vector<int> list = GetParam().attribs;
    list.push_back(None);
    XVisualInfo* vi = glXChooseVisual(d, 0, list.data());
    EXPECT_EQ(vi != nullptr, GetParam().found);
    if (vi) {
        int value = -1;
        EXPECT_EQ(glXGetConfig(d, vi, GLX_DOUBLEBUFFER, &value), Success);
        EXPECT_EQ(value, GetParam().doubleBuffer);
        EXPECT_EQ(glXGetConfig(d, vi, GLX_ALPHA_SIZE, &value), Success);
        EXPECT_GE(value, GetParam().alphaAtLeast);
        EXPECT_EQ(glXGetConfig(d, vi, GLX_USE_GL, &value), Success);
        EXPECT_EQ(value, True);
        XFree(vi);  // the application frees what GLX hands out with XFree
    }
    XCloseDisplay(d);
}

// A list without GLX_DOUBLEBUFFER must get a single-buffered visual, not just any. Sizes are
// minimums: a stencil of 1 is met but 8 is not, and no visual has a 32-bit depth buffer. An
// attribute GLX does not know makes the whole choice fail instead of being skipped.
INSTANTIATE_TEST_SUITE_P(
    Glx, ChooseVisual,
    testing::Values(ChooseCase{"RgbaDouble", {GLX_RGBA, GLX_DOUBLEBUFFER}, true, 1, 0},
                    ChooseCase{"RgbaSingle", {GLX_RGBA}, true, 0, 0},
                    ChooseCase{"WithDepthAndStencil", {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, GLX_STENCIL_SIZE, 1},
                               true, 1, 0},
                    ChooseCase{"WithAlpha", {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_ALPHA_SIZE, 8}, true, 1, 8},
                    ChooseCase{"DeeperThanTheAdapter", {GLX_RGBA, GLX_DEPTH_SIZE, 32}, false, 0, 0},
                    ChooseCase{"StencilPastFourBits", {GLX_RGBA, GLX_STENCIL_SIZE, 8}, false, 0, 0},
                    ChooseCase{"Stereo", {GLX_RGBA, GLX_STEREO}, false, 0, 0},
                    ChooseCase{"UnknownAttribute", {GLX_RGBA, 0x7fff, 1}, false, 0, 0}),
    [](const testing::TestParamInfo<ChooseCase>& i) { return std::string(i.param.name); });

TEST(Glx, FramebufferConfigurationsMirrorTheVisuals)
{
    Display* d = kxtest::openDisplay(sim->display);
    ASSERT_NE(d, nullptr);
    XVisualInfo templ{};
    int nvis = 0;
    XVisualInfo* visuals = XGetVisualInfo(d, VisualScreenMask, &templ, &nvis);
    int n = 0;
    GLXFBConfig* configs = glXGetFBConfigs(d, 0, &n);
    // Fatal, because the loop below indexes both lists with the same i.
    ASSERT_EQ(n, nvis);
    for (int i = 0; i < n; ++i) {
        int id = 0;
        EXPECT_EQ(glXGetFBConfigAttrib(d, configs[i], GLX_VISUAL_ID, &id), Success);
        EXPECT_EQ(VisualID(id), visuals[i].visualid) << "paired by position";
        XVisualInfo* vi = glXGetVisualFromFBConfig(d, configs[i]);
        ASSERT_NE(vi, nullptr);
        EXPECT_EQ(vi->visualid, visuals[i].visualid);
        XFree(vi);
    }
    int value = 0;
    EXPECT_EQ(glXGetFBConfigAttrib(d, configs[0], 0x7fff, &value), GLX_BAD_ATTRIBUTE);
    XFree(configs);

    const int want[] = {GLX_DOUBLEBUFFER, True, GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_DEPTH_SIZE, 24, None};
    GLXFBConfig* chosen = glXChooseFBConfig(d, 0, want, &n);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(glXGetFBConfigAttrib(d, chosen[i], GLX_DOUBLEBUFFER, &value), Success);
        EXPECT_EQ(value, True);
    }
    XFree(chosen);
    const int impossible[] = {GLX_RENDER_TYPE, GLX_COLOR_INDEX_BIT, None};
    EXPECT_EQ(glXChooseFBConfig(d, 0, impossible, &n), nullptr);
    // n still held the count of the successful choice above, so this shows that a failed choice
    // resets it to 0 as well as returning null.
    EXPECT_EQ(n, 0);
    XFree(visuals);
    XCloseDisplay(d);
}

// What waffle asks for a single-buffered RGBA window with depth and
// stencil (piglit's selection tests): the screen has such a configuration,
// an X visual of its own for it, and a GLX window made from a window of that
// visual answers for it.
TEST(Glx, AWaffleListFindsASingleBufferedRgbaWindowConfiguration)
{
    Display* d = kxtest::openDisplay(sim->display);
    ASSERT_NE(d, nullptr);
    const int waffle[] = {GLX_BUFFER_SIZE, 32, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                          GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 1, GLX_SAMPLE_BUFFERS, 0,
                          GLX_SAMPLES, 0, GLX_DOUBLEBUFFER, False, GLX_ACCUM_RED_SIZE, 0, GLX_ACCUM_GREEN_SIZE, 0,
                          GLX_ACCUM_BLUE_SIZE, 0, GLX_ACCUM_ALPHA_SIZE, 0, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, None};
    int n = 0;
    GLXFBConfig* chosen = glXChooseFBConfig(d, 0, waffle, &n);
    ASSERT_GT(n, 0);
    int doubleBuffer = -1, alpha = 0, id = 0;
    EXPECT_EQ(glXGetFBConfigAttrib(d, chosen[0], GLX_DOUBLEBUFFER, &doubleBuffer), Success);
    EXPECT_EQ(glXGetFBConfigAttrib(d, chosen[0], GLX_ALPHA_SIZE, &alpha), Success);
    EXPECT_EQ(glXGetFBConfigAttrib(d, chosen[0], GLX_FBCONFIG_ID, &id), Success);
    EXPECT_EQ(doubleBuffer, False);
    EXPECT_EQ(alpha, 8);

    // Every configuration has a visual of its own.
    int all = 0;
    GLXFBConfig* configs = glXGetFBConfigs(d, 0, &all);
    std::set<VisualID> visuals;
    for (int i = 0; i < all; ++i) {
        XVisualInfo* vi = glXGetVisualFromFBConfig(d, configs[i]);
        ASSERT_NE(vi, nullptr);
        visuals.insert(vi->visualid);
        XFree(vi);
    }
    // A set keeps one copy of each id, so equal sizes mean that no two configurations share a
    // visual.
    EXPECT_EQ(visuals.size(), size_t(all));

    XVisualInfo* vi = glXGetVisualFromFBConfig(d, chosen[0]);
    ASSERT_NE(vi, nullptr);
    const Window root = RootWindow(d, 0);
    XSetWindowAttributes wa{};
    // X answers BadMatch for a window whose visual or depth differs from its parent's when it
    // inherits the parent's colormap or border. The window therefore gets a colormap of its own
    // and an explicit border pixel, 0 from the zeroed structure.
    wa.colormap = XCreateColormap(d, root, vi->visual, AllocNone);
    const Window w = XCreateWindow(d, root, 0, 0, 32, 32, 0, vi->depth, InputOutput, vi->visual,
                                   CWColormap | CWBorderPixel, &wa);
    // The GLX window has the same id as the X window, which is why w serves for both in the
    // queries below.
    EXPECT_EQ(glXCreateWindow(d, chosen[0], w, nullptr), w);
    unsigned value = 0;
    glXQueryDrawable(d, w, GLX_FBCONFIG_ID, &value);
    EXPECT_EQ(value, unsigned(id));
    glXQueryDrawable(d, w, GLX_WIDTH, &value);
    EXPECT_EQ(value, 32u);
    // Ends only the GLX side; the X window lives on and is used again in the loop. With no GLX
    // window left on it, the refusals there come from the visual not matching.
    glXDestroyWindow(d, w);
    // A configuration of another visual does not take the window.
    for (int i = 0; i < all; ++i) {
        XVisualInfo* other = glXGetVisualFromFBConfig(d, configs[i]);
        if (other->visualid != vi->visualid) {
            EXPECT_EQ(glXCreateWindow(d, configs[i], w, nullptr), None);
        }
        XFree(other);
    }
    XFree(vi);
    XFree(configs);
    XFree(chosen);
    XDestroyWindow(d, w);
    XCloseDisplay(d);
}

// A configuration renders in RGBA or in colour index: a context of the
// other type is GLX's BadMatch, and the driver is not asked for it.
[[noreturn]] void renderTypeScenario(const std::string& display)
{
    // never
    Checks c;
    setenv("LIBGL_DRIVERS_PATH", FAKE_DRIVER_DIR "/good", 1);
    Display* d = XOpenDisplay(display.c_str());
    const int index[] = {GLX_RENDER_TYPE, GLX_COLOR_INDEX_BIT, None}, rgba[] = {None};
    int n = 0, m = 0;
    GLXFBConfig* indexConfigs = glXChooseFBConfig(d, 0, index, &n);
    GLXFBConfig* rgbaConfigs = glXChooseFBConfig(d, 0, rgba, &m);
    c.truth(n > 0 && m > 0, "colour-index and RGBA configurations");
    if (!n || !m) c.finish();
    c.truth(!glXCreateNewContext(d, indexConfigs[0], GLX_RGBA_TYPE, nullptr, True), "RGBA on colour index refused");
    c.truth(!glXCreateNewContext(d, rgbaConfigs[0], GLX_COLOR_INDEX_TYPE, nullptr, True),
            "colour index on RGBA refused");
    c.equal(std::string(fakeDriverLog()->calls), std::string(""), "the driver was not asked");
    c.truth(glXCreateNewContext(d, indexConfigs[0], GLX_COLOR_INDEX_TYPE, nullptr, True) != nullptr,
            "colour index on colour index made");
    c.finish();
}

// A screen of 8 bits (korvex-run --index-visual) offers PseudoColor,
// GrayScale, StaticColor and StaticGray visuals as colour-index
// configurations and TrueColor and DirectColor ones as RGBA 3-3-2.  A GLX
// 1.2 list without GLX_RGBA, and a GLX 1.3 list that asks for colour-index
// rendering, find the PseudoColor visual first (GLX sorts the visual types
// in that order); an RGBA list takes no buffer size.
TEST(Glx, AnEightBitScreenOffersColorIndexConfigurations)
{
    kxtest::SimDisplay eight;
    std::string error;
    ASSERT_TRUE(eight.start({"--index-visual"}, &error)) << error;
    Display* d = kxtest::openDisplay(eight.display);
    ASSERT_NE(d, nullptr);
    struct VisualCase {
        std::vector<int> attribs;
        int visualClass, rgba, doubleBuffer;
    } const visualCases[] = {
        {{GLX_BUFFER_SIZE, 8}, PseudoColor, False, False},
        {{GLX_DOUBLEBUFFER}, PseudoColor, False, True},
        {{GLX_RGBA, GLX_BUFFER_SIZE, 16}, TrueColor, True, False},
        {{GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 3}, TrueColor, True, True},
    };
    for (const VisualCase& k : visualCases) {
        std::vector<int> list = k.attribs;
        list.push_back(None);
        XVisualInfo* vi = glXChooseVisual(d, 0, list.data());
        ASSERT_NE(vi, nullptr) << "list of " << k.attribs.size() << " words starting " << k.attribs[0];
        int rgba = -1, doubleBuffer = -1, bufferSize = 0;
        EXPECT_EQ(vi->c_class, k.visualClass);
        EXPECT_EQ(vi->depth, 8);
        EXPECT_EQ(glXGetConfig(d, vi, GLX_RGBA, &rgba), Success);
        EXPECT_EQ(glXGetConfig(d, vi, GLX_DOUBLEBUFFER, &doubleBuffer), Success);
        EXPECT_EQ(glXGetConfig(d, vi, GLX_BUFFER_SIZE, &bufferSize), Success);
        EXPECT_EQ(rgba, k.rgba);
        EXPECT_EQ(doubleBuffer, k.doubleBuffer);
        EXPECT_EQ(bufferSize, 8);
        XFree(vi);
    }
    int noIndexSizes[] = {GLX_BUFFER_SIZE, 12, None};
    EXPECT_EQ(glXChooseVisual(d, 0, noIndexSizes), nullptr);

    const int index[] = {GLX_RENDER_TYPE, GLX_COLOR_INDEX_BIT, None};
    int n = 0;
    GLXFBConfig* chosen = glXChooseFBConfig(d, 0, index, &n);
    ASSERT_EQ(n, 8) << "four colour-index visual types, each single- and double-buffered";
    const int order[] = {GLX_PSEUDO_COLOR, GLX_STATIC_COLOR, GLX_GRAY_SCALE, GLX_STATIC_GRAY};
    for (int i = 0; i < n; ++i) {
        int type = 0, renderType = 0, doubleBuffer = -1;
        EXPECT_EQ(glXGetFBConfigAttrib(d, chosen[i], GLX_X_VISUAL_TYPE, &type), Success);
        EXPECT_EQ(glXGetFBConfigAttrib(d, chosen[i], GLX_RENDER_TYPE, &renderType), Success);
        EXPECT_EQ(glXGetFBConfigAttrib(d, chosen[i], GLX_DOUBLEBUFFER, &doubleBuffer), Success);
        EXPECT_EQ(type, order[i % 4]) << "configuration " << i;
        EXPECT_EQ(renderType, GLX_COLOR_INDEX_BIT);
        EXPECT_EQ(doubleBuffer, i / 4) << "single-buffered ones first";
    }
    XFree(chosen);
    const int rgbaOnly[] = {GLX_DOUBLEBUFFER, int(GLX_DONT_CARE), None};
    chosen = glXChooseFBConfig(d, 0, rgbaOnly, &n);
    EXPECT_EQ(n, 4) << "the RGBA render type a list leaves out takes the TrueColor and DirectColor visuals";
    XFree(chosen);
    XCloseDisplay(d);
    EXPECT_EXIT(renderTypeScenario(eight.display), testing::ExitedWithCode(0), "");
}

TEST(Glx, VersionStringsAndNoCurrentContext)
{
    Display* d = kxtest::openDisplay(sim->display);
    ASSERT_NE(d, nullptr);
    int major = 0, minor = 0;
    EXPECT_TRUE(glXQueryExtension(d, nullptr, nullptr));
    EXPECT_TRUE(glXQueryVersion(d, &major, &minor));
    EXPECT_EQ(major * 10 + minor, 13);
    EXPECT_NE(std::string(glXQueryExtensionsString(d, 0)).find("GLX_ARB_get_proc_address"), std::string::npos);
    EXPECT_NE(glXGetClientString(d, GLX_VENDOR), nullptr);
    EXPECT_EQ(glXQueryServerString(d, 7, GLX_VENDOR), nullptr) << "no such screen";
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    EXPECT_EQ(glXGetCurrentDisplay(), nullptr);
    EXPECT_TRUE(glXMakeCurrent(d, None, nullptr)) << "releasing nothing succeeds";
    EXPECT_EQ(glXGetConfig(d, nullptr, GLX_RGBA, &major), GLX_BAD_VISUAL);
    XCloseDisplay(d);
}

}  // namespace
