// The attribute stacks: every group pushed, changed and popped on both
// paths with every answer compared, the depth limits and errors, the words
// a render-path pop writes, the client stack and the copy between contexts.
#include <gtest/gtest.h>

#include "state/state_fixture.h"

#include "core/error.h"
#include "proc_functions.h"
#include "state/attrib_stack.h"
#include "state/enable.h"
#include "state/get.h"
#include "state/texture_names.h"
#include "state/texture_unit.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using statetest::StateTest;
using statetest::VisualSetup;

// Every answer a context gives: each parameter name glGetDoublev accepts,
// the clip planes, the texture parameters, environment and generation of
// both units, and the fields of the groups that have no Get rows yet.
using Answers = std::map<std::string, std::vector<double>>;

// Takes a snapshot that two calls can compare key by key. It sweeps the parameter names from
// 0x0B00 to 0x0E00 and from 0x8000 to 0x86FF and keeps those the context accepts, so a newly
// supported name in these ranges is covered without a change here. State without a query is read
// from the context's fields. The active texture unit is put back at the end, but a GL error
// pending on entry is lost, so tests check error() before they call this.
Answers answers(GLContext* gc)
{
    Answers a;
    auto add = [&](std::string key, const double* v, int n) { a[key] = std::vector<double>(v, v + n); };
    for (GLenum pname = 0x0B00; pname < 0x8700; pname = pname == 0x0E00 ? 0x8000 : pname + 1) {
        double v[16];
        // Most names fill fewer than 16 values. The filler makes the unwritten rest equal in both
        // snapshots, where stack garbage would show up as a difference.
        std::fill(std::begin(v), std::end(v), -12345.0);
        out_GetDoublev(gc, pname, v);
        // Reading the error also clears it, so a refused name leaves nothing behind for the next
        // one.
        if (out_GetError(gc) == GL_NO_ERROR)
            add("get " + std::to_string(pname), v, 16);
    }
    for (int plane = 0; plane < 6; ++plane) {
        double v[4];
        out_GetClipPlane(gc, GL_CLIP_PLANE0 + plane, v);
        add("clip plane " + std::to_string(plane), v, 4);
    }
    // The queries below answer for the active unit. The field is set directly, not through
    // ActiveTextureARB, and restored after the loop; otherwise taking a snapshot would itself
    // change the state under test.
    const int active = gc->texture.activeTexture;
    for (int unit = 0; unit < 2; ++unit) {
        gc->texture.activeTexture = unit;
        const std::string u = "unit " + std::to_string(unit) + " ";
        for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D})
            for (GLenum pname : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T,
                                 GL_TEXTURE_WRAP_R, GL_TEXTURE_BORDER_COLOR, GL_TEXTURE_PRIORITY,
                                 GL_TEXTURE_MIN_LOD, GL_TEXTURE_MAX_LOD, GL_TEXTURE_BASE_LEVEL,
                                 GL_TEXTURE_MAX_LEVEL}) {
                // Zeroed because a parameter with one value leaves the other three alone, and four
                // are compared.
                float v[4] = {};
                out_GetTexParameterfv(gc, target, pname, v);
                const double d[4] = {v[0], v[1], v[2], v[3]};
                add(u + "parameter " + std::to_string(target) + " " + std::to_string(pname), d, 4);
            }
        for (GLenum pname : {GL_TEXTURE_ENV_MODE, GL_TEXTURE_ENV_COLOR, GL_COMBINE_RGB_EXT, GL_SOURCE0_RGB_EXT}) {
            float v[4] = {};
            out_GetTexEnvfv(gc, GL_TEXTURE_ENV, pname, v);
            const double d[4] = {v[0], v[1], v[2], v[3]};
            add(u + "env " + std::to_string(pname), d, 4);
        }
        for (GLenum coord : {GL_S, GL_T, GL_R, GL_Q})
            for (GLenum pname : {GL_TEXTURE_GEN_MODE, GL_OBJECT_PLANE, GL_EYE_PLANE}) {
                double v[4] = {};
                out_GetTexGendv(gc, coord, pname, v);
                add(u + "gen " + std::to_string(coord) + " " + std::to_string(pname), v, 4);
            }
    }
    gc->texture.activeTexture = active;
    // Drops an error a query above may have raised, so that error() in the tests reports only what
    // the tests did.
    out_GetError(gc);

    // Fields whose queries other parts of the driver answer.
    const CurrentState& c = gc->current;
    // These field lists include what the group cases below change by direct assignment. A case
    // that changes another such field needs it added here, or a pop that forgets it would go
    // unnoticed. The count passed to add must match the length of the array.
    const double current[] = {c.color[0], c.color[1], c.color[2], c.color[3], c.normal[0], c.texCoord[1][0],
                              c.index, double(gc->rasterPos.rasterPosValid)};
    add("current", current, 8);
    const LightState& l = gc->light;
    const double lighting[] = {double(l.shadeModel), double(l.colorMaterialFace), l.lightModelAmbient[0],
                               double(l.lightModelTwoSide), l.materials[1].shininess, l.lights[2].diffuse[1],
                               l.lights[5].spotCutoff};
    add("lighting", lighting, 7);
    const PixelState& p = gc->pixel;
    const double pixel[] = {double(p.indexShift), p.colorScale[2], p.postColorMatrixBias[3], p.zoomX,
                            double(p.mapColor), double(p.readBuffer)};
    add("pixel mode", pixel, 6);
    const EvaluatorGrids& g = gc->evalGrids;
    const double grids[] = {g.map1GridDomain[1], double(g.map1GridSegments), double(g.map2GridSegmentsV)};
    add("eval grids", grids, 3);
    const double stipple[] = {double(gc->raster.polygonStipple[0]), double(gc->raster.polygonStipple[31])};
    add("polygon stipple", stipple, 2);
    const double listBase = gc->listBase.listBase;
    add("list base", &listBase, 1);
    return a;
}

// The keys whose values differ between two sets of answers.
std::vector<std::string> differences(const Answers& a, const Answers& b)
{
    // Looks both ways: the first loop finds values that differ and keys missing from b, the second
    // finds keys only b has, such as a name that became valid. Values are compared exactly, with
    // no tolerance.
    std::vector<std::string> keys;
    for (const auto& [key, values] : a) {
        auto it = b.find(key);
        if (it == b.end() || it->second != values)
            keys.push_back(key);
    }
    for (const auto& [key, values] : b)
        if (!a.count(key))
            keys.push_back(key);
    return keys;
}

// Adds to the state fixture a texture name space, the GL default pixel alignments and an empty
// word record. The helpers read errors straight from the context and from the simulator, so that a
// test can tell a GL error from a refused word.
class AttribStack : public StateTest {
protected:
    // SetUp calls this to choose the context's visual, so a derived fixture can ask for another
    // kind of context without a SetUp of its own.
    virtual VisualSetup visual() const { return {}; }
    void SetUp() override
    {
        StateTest::SetUp();
        makeContext(visual());
        // The context's generation pointer leads to the counter in the shared state, so the shared
        // state must be made first. Starting with ownTextureGeneration equal to that counter means
        // the textures count as validated until something raises it.
        gc->textureShared.textureSharedState = _glCreateTextureSharedState(gc);
        gc->texture.textureGeneration = &gc->textureShared.textureSharedState->generation;
        gc->textureShared.ownTextureGeneration = *gc->texture.textureGeneration;
        gc->pixel.pixelStore.unpackAlignment = gc->pixel.pixelStore.packAlignment = 4;
        // Taking the words also discards them. Here it drops what the setup wrote, and the tests
        // call it the same way just before the pop they examine.
        sentWords();
    }

    void TearDown() override
    {
        // gc is null if no context was made. The stack records and texture objects are released
        // while the context is still there, before the base fixture takes it down.
        if (gc) {
            _icd_glFreeAttributeState(gc);
            _glFreeTexObjectMachine(gc);
        }
        // The hook is global, so it is cleared here too, in case a test ended while it was set.
        kxAllocFailHook = nullptr;
        StateTest::TearDown();
    }

    GLenum error()
    {
        // Reads and clears the error field in one go, so each call reports only what happened
        // since the last one. It works inside Begin/End too, where a GetError call would itself be
        // an error.
        GLenum e = gc->bind.error;
        gc->bind.error = GL_NO_ERROR;
        return e;
    }
    // What the adapter refused of the words written so far.
    std::string protocolErrors()
    {
        // end - bufferDwords is the start of the buffer, so a write pointer elsewhere means words
        // are still waiting. They are flushed first, since the simulator can only refuse words it
        // has been given.
        if (gc->cmd.writePointer != gc->cmd.end - gc->cmd.bufferDwords) {
            _glUQUpdateFlush(gc);
            _glUQPoll(gc);
        }
        return kxsim::simErrors().empty() ? std::string() : kxsim::simErrorText();
    }
    GLint integer(GLenum pname)
    {
        // Starts at -1 so that a query that writes nothing cannot pass for a stack depth of 0.
        GLint v = -1;
        out_GetIntegerv(gc, pname, &v);
        return v;
    }
};

// ---------------------------------------------------------------------------
// Every group: push, change, pop; every answer is back.

struct GroupCase {
    // The name becomes part of the gtest name, so it must be unique in the table and have no
    // spaces or punctuation.
    const char* name;
    GLbitfield mask;
    // May be null, unlike change, which is called without a check.
    std::function<void(GLContext*)> setup;   // before the push
    std::function<void(GLContext*)> change;  // between push and pop
};

// Changes both units: object 5 and the environment on the first, object 6 and its border colour on
// unit 1. It ends with unit 1 active, so a pop must bring back the active unit as well as the
// bindings, parameters and enables.
void changeTexture(GLContext* gc)
{
    out_BindTexture(gc, GL_TEXTURE_2D, 5);
    out_TexParameteri(gc, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    out_TexParameteri(gc, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    out_TexEnvi(gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    out_TexEnvi(gc, GL_TEXTURE_ENV, GL_COMBINE_RGB_EXT, GL_ADD);
    out_TexGeni(gc, GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    out_Enable(gc, GL_TEXTURE_GEN_T);
    out_ActiveTextureARB(gc, GL_TEXTURE1_ARB);
    out_Enable(gc, GL_TEXTURE_1D);
    out_BindTexture(gc, GL_TEXTURE_3D, 6);
    const float border[4] = {0.5f, 0.25f, 1, 0};
    out_TexParameterfv(gc, GL_TEXTURE_3D, GL_TEXTURE_BORDER_COLOR, border);
}

// Touches each kind of state the transform group holds here: a plane's equation, its enable, the
// normalize enable and the matrix mode.
void changeTransform(GLContext* gc)
{
    const double plane[4] = {1, 2, 3, 4};
    out_ClipPlane(gc, GL_CLIP_PLANE1, plane);
    out_Enable(gc, GL_CLIP_PLANE1);
    out_Enable(gc, GL_NORMALIZE);
    out_MatrixMode(gc, GL_TEXTURE);
}

// Declared ahead because the last entry of the table names this function, while its body loops
// over the table.
void changeEverything(GLContext* gc);

// Each entry changes state that its own mask must bring back, enables included. A change outside
// the mask would survive the pop and fail the test, so an entry must stay within its group. Values
// must also differ from those in force at the push, or the test stops because nothing changed.
const GroupCase kGroupCases[] = {
    {"Accum", GL_ACCUM_BUFFER_BIT, nullptr, [](GLContext* gc) { out_ClearAccum(gc, 0.5f, -0.25f, 1, 0.125f); }},
    {"ColorBuffer", GL_COLOR_BUFFER_BIT, nullptr,
     [](GLContext* gc) {
         out_AlphaFunc(gc, GL_GEQUAL, 0.5f);
         out_BlendFunc(gc, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         out_LogicOp(gc, GL_XOR);
         out_ClearColor(gc, 0.25f, 0.5f, 0.75f, 1);
         out_ColorMask(gc, GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
         out_DrawBuffer(gc, GL_FRONT);
         out_BlendColor(gc, 0.1f, 0.2f, 0.3f, 0.4f);
         out_Enable(gc, GL_BLEND);
         out_Disable(gc, GL_DITHER);
     }},
    // The group brings back its own enables without GL_ENABLE_BIT.
    {"ColorBufferBringsBackBlending", GL_COLOR_BUFFER_BIT, [](GLContext* gc) { out_Enable(gc, GL_BLEND); },
     [](GLContext* gc) { out_Disable(gc, GL_BLEND); }},
    {"Current", GL_CURRENT_BIT, nullptr,
     [](GLContext* gc) {
         // Set in the context directly; answers() reads the same fields back in its "current"
         // entry.
         gc->current.color[1] = 0.5f;
         gc->current.normal[0] = -1;
         gc->current.texCoord[1][0] = 3;
         gc->current.index = 7;
         gc->rasterPos.rasterPosValid = 0;
     }},
    {"DepthBuffer", GL_DEPTH_BUFFER_BIT, nullptr,
     [](GLContext* gc) {
         out_DepthFunc(gc, GL_GREATER);
         out_DepthMask(gc, GL_FALSE);
         out_ClearDepth(gc, 0.25);
         out_Enable(gc, GL_DEPTH_TEST);
     }},
    {"Enable", GL_ENABLE_BIT, nullptr,
     [](GLContext* gc) {
         // The capabilities come from many groups (lights, culling, textures, clip planes, fog,
         // evaluators), since GL_ENABLE_BIT alone must bring back each of them. Dither is the one
         // turned off, because GL starts with it on.
         for (GLenum cap : {GL_LIGHT3, GL_CULL_FACE, GL_TEXTURE_2D, GL_CLIP_PLANE2, GL_FOG, GL_MAP1_VERTEX_3,
                            GL_AUTO_NORMAL, GL_TEXTURE_GEN_Q, GL_COLOR_MATERIAL, GL_RESCALE_NORMAL})
             out_Enable(gc, cap);
         out_Disable(gc, GL_DITHER);
     }},
    {"Eval", GL_EVAL_BIT, nullptr,
     [](GLContext* gc) {
         gc->evalGrids.map1GridDomain[1] = 4;
         gc->evalGrids.map1GridSegments = 7;
         gc->evalGrids.map2GridSegmentsV = 3;
         out_Enable(gc, GL_MAP2_NORMAL);
         out_Enable(gc, GL_AUTO_NORMAL);
     }},
    {"Fog", GL_FOG_BIT, nullptr,
     [](GLContext* gc) {
         out_Fogf(gc, GL_FOG_DENSITY, 0.25f);
         out_Fogi(gc, GL_FOG_MODE, GL_LINEAR);
         const float color[4] = {0.5f, 0.5f, 0, 1};
         out_Fogfv(gc, GL_FOG_COLOR, color);
         out_Enable(gc, GL_FOG);
     }},
    {"Hint", GL_HINT_BIT, nullptr,
     [](GLContext* gc) {
         rout_Hint(gc, GL_FOG_HINT, GL_NICEST);
         rout_Hint(gc, GL_LINE_SMOOTH_HINT, GL_FASTEST);
     }},
    {"Lighting", GL_LIGHTING_BIT, nullptr,
     [](GLContext* gc) {
         LightState& l = gc->light;
         l.shadeModel = GL_FLAT;
         l.colorMaterialFace = GL_BACK;
         l.lightModelAmbient[0] = 0.75f;
         l.lightModelTwoSide = 1;
         l.materials[1].shininess = 64;
         l.lights[2].diffuse[1] = 0.5f;
         l.lights[5].spotCutoff = 45;
         out_Enable(gc, GL_LIGHTING);
         out_Enable(gc, GL_LIGHT6);
     }},
    {"Line", GL_LINE_BIT, nullptr,
     [](GLContext* gc) {
         out_LineWidth(gc, 3);
         out_LineStipple(gc, 2, 0xF0F0);
         out_Enable(gc, GL_LINE_STIPPLE);
     }},
    {"List", GL_LIST_BIT, nullptr, [](GLContext* gc) { gc->listBase.listBase = 40; }},
    {"PixelMode", GL_PIXEL_MODE_BIT, nullptr,
     [](GLContext* gc) {
         PixelState& p = gc->pixel;
         p.indexShift = 3;
         p.colorScale[2] = 2;
         p.postColorMatrixBias[3] = 0.5f;
         p.zoomX = 2;
         p.mapColor = 1;
         p.readBuffer = 4;
     }},
    {"Point", GL_POINT_BIT, nullptr,
     [](GLContext* gc) {
         out_PointSize(gc, 4);
         out_Enable(gc, GL_POINT_SMOOTH);
     }},
    {"Polygon", GL_POLYGON_BIT, nullptr,
     [](GLContext* gc) {
         out_CullFace(gc, GL_FRONT);
         out_FrontFace(gc, GL_CW);
         out_PolygonMode(gc, GL_BACK, GL_LINE);
         out_PolygonOffset(gc, 2, 3);
         out_Enable(gc, GL_CULL_FACE);
         out_Enable(gc, GL_POLYGON_OFFSET_LINE);
     }},
    {"PolygonStipple", GL_POLYGON_STIPPLE_BIT, nullptr,
     [](GLContext* gc) {
         GLubyte pattern[128];
         // A pattern whose rows differ: it begins 0, 7, 14, 21, and wraps at a byte, so i = 37
         // gives 259 - 256 = 3. A pop that restores only part of the stipple would leave some of
         // it behind.
         for (int i = 0; i < 128; ++i)
             pattern[i] = GLubyte(i * 7);
         out_PolygonStipple(gc, pattern);
     }},
    {"Scissor", GL_SCISSOR_BIT, nullptr,
     [](GLContext* gc) {
         rout_Scissor(gc, 1, 2, 3, 4);
         out_Enable(gc, GL_SCISSOR_TEST);
     }},
    {"StencilBuffer", GL_STENCIL_BUFFER_BIT, nullptr,
     [](GLContext* gc) {
         out_StencilFunc(gc, GL_LESS, 3, 0x7);
         out_StencilOp(gc, GL_INCR, GL_DECR, GL_INVERT);
         out_StencilMask(gc, 0x5);
         out_ClearStencil(gc, 2);
         out_Enable(gc, GL_STENCIL_TEST);
     }},
    {"Texture", GL_TEXTURE_BIT, nullptr, changeTexture},
    // The bound objects' parameters come back as well as the names.
    {"TextureObjectsOfTheSavedNames", GL_TEXTURE_BIT,
     [](GLContext* gc) {
         // Object 3 gets a magnification filter other than the default before the push. The change
         // sets it to GL_LINEAR, the default, so a pop that merely rebinds object 3 or resets it
         // does not pass: the saved GL_NEAREST has to come back.
         out_BindTexture(gc, GL_TEXTURE_2D, 3);
         out_TexParameteri(gc, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
     },
     [](GLContext* gc) {
         out_TexParameteri(gc, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
         out_TexParameterf(gc, GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 0.25f);
         changeTexture(gc);
     }},
    {"Transform", GL_TRANSFORM_BIT, nullptr, changeTransform},
    {"Viewport", GL_VIEWPORT_BIT, nullptr,
     [](GLContext* gc) {
         out_Viewport(gc, 1, 2, 30, 40);
         out_DepthRange(gc, 0.25, 0.75);
     }},
    {"All", GL_ALL_ATTRIB_BITS, nullptr, changeEverything},
};

void changeEverything(GLContext* gc)
{
    // Leaves out the "All" entry, whose change is this very function; calling it would recurse
    // without end.
    for (const GroupCase& c : kGroupCases)
        if (c.mask != GL_ALL_ATTRIB_BITS)
            c.change(gc);
}

// Record pops through out_PopAttrib, which restores the state, marks the groups dirty and writes
// no words. Render pops through rout_PopAttrib, which leaves no group marked; the simulator then
// judges the words it wrote.
enum class PopPath { Record, Render };

class EveryGroup : public AttribStack, public ::testing::WithParamInterface<std::tuple<GroupCase, PopPath>> {};

// Compares three snapshots: at the push, after the change and after the pop. The first is taken
// after the case's setup, so what setup did must survive the pop.
TEST_P(EveryGroup, PopGivesBackEveryAnswer)
{
    const auto& [c, path] = GetParam();
    if (c.setup)
        c.setup(gc);
    const Answers pushed = answers(gc);
    rout_PushAttrib(gc, c.mask);
    EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), 1);
    c.change(gc);
    ASSERT_EQ(error(), GL_NO_ERROR);
    const Answers changed = answers(gc);
    // Guards against an empty test: if the snapshot did not show the change, the comparison after
    // the pop would succeed even if the pop restored nothing.
    ASSERT_FALSE(differences(pushed, changed).empty()) << "the change shows in the answers";

    // Clears the marks and words of the push and the change, so that the checks below see only
    // what the pop leaves.
    gc->attrib.attributeDirty = 0;
    sentWords();
    if (path == PopPath::Record)
        out_PopAttrib(gc);
    else
        rout_PopAttrib(gc);
    EXPECT_EQ(error(), GL_NO_ERROR);
    const std::vector<std::string> left = differences(pushed, answers(gc));
    EXPECT_TRUE(left.empty()) << "first difference: " << (left.empty() ? "" : left[0]);
    if (path == PopPath::Record) {
        // The marks must equal the pushed mask exactly, with no further groups, even when the mask
        // is GL_ALL_ATTRIB_BITS.
        EXPECT_EQ(gc->attrib.attributeDirty, c.mask) << "the record form marks what it restored";
        EXPECT_TRUE(sentWords().empty());
    } else {
        EXPECT_EQ(gc->attrib.attributeDirty, 0u);
        EXPECT_EQ(protocolErrors(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(AttribStack, EveryGroup,
                         ::testing::Combine(::testing::ValuesIn(kGroupCases),
                                            ::testing::Values(PopPath::Record, PopPath::Render)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == PopPath::Record ? "Record" : "Render");
                         });

// ---------------------------------------------------------------------------
// Depth limits and errors

struct StackCase {
    const char* name;
    GLenum depthName;
    void (*push)(GLContext*);
    void (*pop)(GLContext*);
};

// The attribute stack and the client stack must keep the same limits whichever form of pop is
// used, so each is listed once per form. The push is the rout_ form in each row.
const StackCase kStacks[] = {
    {"Attrib", GL_ATTRIB_STACK_DEPTH, [](GLContext* gc) { rout_PushAttrib(gc, GL_ALL_ATTRIB_BITS); },
     rout_PopAttrib},
    {"AttribRecord", GL_ATTRIB_STACK_DEPTH, [](GLContext* gc) { rout_PushAttrib(gc, GL_ALL_ATTRIB_BITS); },
     out_PopAttrib},
    {"Client", GL_CLIENT_ATTRIB_STACK_DEPTH,
     [](GLContext* gc) { rout_PushClientAttrib(gc, GL_CLIENT_ALL_ATTRIB_BITS); }, rout_PopClientAttrib},
    // A push runs in every mode, so the record form's pop must pop too.
    {"ClientRecord", GL_CLIENT_ATTRIB_STACK_DEPTH,
     [](GLContext* gc) { rout_PushClientAttrib(gc, GL_CLIENT_ALL_ATTRIB_BITS); }, out_PopClientAttrib},
};

class StackLimits : public AttribStack, public ::testing::WithParamInterface<StackCase> {};

TEST_P(StackLimits, SixteenLevelsThenOverflowAndUnderflow)
{
    const StackCase& s = GetParam();
    // The error is checked after each step, so a failure names the level where it happened. The
    // seventeenth push and the pop from an empty stack must report their error and leave the depth
    // at 16 and 0.
    for (int i = 1; i <= 16; ++i) {
        s.push(gc);
        ASSERT_EQ(error(), GL_NO_ERROR) << i;
    }
    EXPECT_EQ(integer(s.depthName), 16);
    s.push(gc);
    EXPECT_EQ(error(), GL_STACK_OVERFLOW);
    EXPECT_EQ(integer(s.depthName), 16);
    for (int i = 16; i >= 1; --i) {
        s.pop(gc);
        ASSERT_EQ(error(), GL_NO_ERROR) << i;
    }
    EXPECT_EQ(integer(s.depthName), 0);
    s.pop(gc);
    EXPECT_EQ(error(), GL_STACK_UNDERFLOW);
    EXPECT_EQ(integer(s.depthName), 0);
}

TEST_P(StackLimits, NothingInsideBeginEnd)
{
    const StackCase& s = GetParam();
    s.push(gc);
    // Puts the context inside Begin/End without drawing. One level was pushed before, so the
    // refused pop has something it could wrongly take away, and the final depth of 1 rules out
    // both a push and a pop.
    gc->beginEnd.beginMode = GL_TRIANGLES;
    s.push(gc);
    EXPECT_EQ(error(), GL_INVALID_OPERATION);
    s.pop(gc);
    EXPECT_EQ(error(), GL_INVALID_OPERATION);
    // Leaves Begin/End before the depth is read, because a Get inside it is an error too.
    gc->beginEnd.beginEndWord = -1;
    EXPECT_EQ(integer(s.depthName), 1);
}

// A level whose record cannot be made pushes nothing; the next push tries
// again.
TEST_P(StackLimits, ExhaustedMemoryPushesNothing)
{
    const StackCase& s = GetParam();
    // Returning true for any size makes each allocation fail while the hook is set. It is removed
    // before the second push, which must then succeed.
    kxAllocFailHook = [](uint32_t) { return true; };
    s.push(gc);
    kxAllocFailHook = nullptr;
    EXPECT_EQ(error(), GL_OUT_OF_MEMORY);
    EXPECT_EQ(integer(s.depthName), 0);
    s.push(gc);
    EXPECT_EQ(error(), GL_NO_ERROR);
    EXPECT_EQ(integer(s.depthName), 1);
}

INSTANTIATE_TEST_SUITE_P(AttribStack, StackLimits, ::testing::ValuesIn(kStacks),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Words of the render-path pop

size_t lightEnableWords(const std::vector<uint32_t>& words, std::vector<uint32_t>* which = nullptr)
{
    size_t n = 0;
    // The mask clears the low four bits of the register number, so the registers of lights 0 to 15
    // count alike; the caller gets the full headers through which. The loop stops one short of the
    // end because a header needs a value after it.
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if ((words[i] & 0xFFF0FFFF) == registerHeader(reg::LightEnable)) {
            ++n;
            if (which)
                which->push_back(words[i]);
        }
    return n;
}

TEST_F(AttribStack, RenderPopOfOneChangedLightWritesOneLightEnableWord)
{
    rout_PushAttrib(gc, GL_ENABLE_BIT);
    out_Enable(gc, GL_LIGHT3);
    sentWords();
    rout_PopAttrib(gc);
    std::vector<uint32_t> which;
    const std::vector<uint32_t> words = sentWords();
    // Turning light 3 on was already sent and dropped from the record, so this one word is the pop
    // turning it off. A pop that rewrote the enables of unchanged lights would count more.
    EXPECT_EQ(lightEnableWords(words, &which), 1u);
    EXPECT_EQ(which, std::vector<uint32_t>{registerHeader(reg::LightEnable + 3)});
    EXPECT_FALSE(rout_IsEnabled(gc, GL_LIGHT3));
    EXPECT_EQ(gc->light.enabledLightCount, 0);
}

// The lighting words go after the enable blocks, with the restored lights.
TEST_F(AttribStack, RenderPopOfLightingWritesTheLightingWordsLast)
{
    rout_PushAttrib(gc, GL_LIGHTING_BIT);
    // Written to the context directly, so the changed colour never goes through a light call. The
    // pop must still send light 0, with the colour from the push.
    gc->light.lights[0].diffuse[0] = 0.5f;
    out_Enable(gc, GL_LIGHTING);
    sentWords();
    rout_PopAttrib(gc);
    const std::vector<uint32_t> words = sentWords();
    const auto lightingControl = std::find(words.begin(), words.end(), controlHeader(ctl::ShadingControl, 0x10));
    const auto ambient = std::find(words.begin(), words.end(), blockHeader(bank::LightModelAmbient, 0x7));
    // Both positions are dereferenced or used as a search start below, so a missing header has to
    // stop the test here.
    ASSERT_NE(lightingControl, words.end());
    ASSERT_NE(ambient, words.end());
    EXPECT_LT(lightingControl, ambient);
    EXPECT_EQ(*(lightingControl + 1), 0u) << "lighting is off again";
    const std::vector<uint32_t> light0 = statetest::lightWords(0);
    // The search starts at the ambient block, so light 0's words count only if they come after it.
    EXPECT_NE(std::search(ambient, words.end(), light0.begin(), light0.end()), words.end())
        << "light 0 goes out with its pushed colours";
}

// The base SetUp calls visual(), so this override alone gives the tests a colour-index context.
class IndexAttribStack : public AttribStack {
protected:
    VisualSetup visual() const override { return {.rgba = false}; }
};

// Colour-index lighting turned off by a pop: the index given while it was
// on (which went nowhere) goes out for the vertices that follow; a pop that
// leaves lighting as it was, or turns it on, sends none.
TEST_F(IndexAttribStack, RenderPopThatEndsLightingSendsTheCurrentIndex)
{
    // The pass with lighting off at the push has to run first: its pop turns lighting off again,
    // while the second pass leaves it on.
    for (const bool lightingAtPush : {false, true}) {
        if (lightingAtPush)
            rout_Enable(gc, GL_LIGHTING);
        rout_PushAttrib(gc, GL_ENABLE_BIT);
        rout_Enable(gc, GL_LIGHTING);
        gc->current.index = 13.5f;  // as an Index call under lighting leaves it, sending nothing
        sentWords();
        rout_PopAttrib(gc);
        const std::vector<uint32_t> words = sentWords();
        const auto index = std::find(words.begin(), words.end(), kColorWordHeader);
        if (lightingAtPush) {
            EXPECT_EQ(index, words.end());
        } else {
            ASSERT_NE(index, words.end());
            // 13.5 * 256 = 3456, which is 0xD80.
            EXPECT_EQ(*(index + 1), 0xD80u) << "13.5 with 8 fraction bits";
        }
    }
    EXPECT_EQ(protocolErrors(), "");
}

// Two lights left: the zero-intensity light takes a free slot, after the
// one that held it gave its slot back.
TEST_F(AttribStack, RenderPopPlacesTheWorkaroundLightAgain)
{
    rout_Enable(gc, GL_LIGHT0);
    rout_Enable(gc, GL_LIGHT1);
    // With lights 0 and 1 on, the workaround light must already hold a slot; without that the test
    // would not show it being placed again.
    ASSERT_GE(gc->enable.waLightSlot, 0);
    rout_PushAttrib(gc, GL_ENABLE_BIT);
    // Two more lights bring the count to four. Their slots are taken now and must be free again
    // once the pop has turned them off.
    rout_Enable(gc, GL_LIGHT2);
    rout_Enable(gc, GL_LIGHT0 + 15);
    sentWords();
    rout_PopAttrib(gc);
    EXPECT_EQ(gc->light.enabledLightCount, 2);
    // Lights 0 and 1 are on again and keep slots 0 and 1, so a slot below 2 would collide with a
    // light in use.
    EXPECT_GE(gc->enable.waLightSlot, 2);
    EXPECT_EQ(protocolErrors(), "");
}

// A changed plane with frustum planes in the spare slots reloads every
// slot: the planes move between slots when one goes on or off.
TEST_F(AttribStack, RenderPopOfAClipPlaneReloadsMovedSlots)
{
    // The flag is set by hand, so no frustum planes need to be computed; it is enough to make the
    // pop take the path that reloads the slots.
    gc->transform.polyclipFlags |= kFrustumPlanesLoaded;
    rout_PushAttrib(gc, GL_TRANSFORM_BIT);
    const double plane[4] = {0, 1, 0, 0};
    out_ClipPlane(gc, GL_CLIP_PLANE0, plane);
    out_Enable(gc, GL_CLIP_PLANE0);
    sentWords();
    rout_PopAttrib(gc);
    const std::vector<uint32_t> words = sentWords();
    // The header with mask 0xF announces the four coefficients of a plane. Looking for it once per
    // slot fails if the pop reloads only the plane that changed.
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_NE(std::find(words.begin(), words.end(), __glClipPlaneOpcodes[slot] | 0xF), words.end()) << slot;
    EXPECT_FALSE(rout_IsEnabled(gc, GL_CLIP_PLANE0));
}

// A light turned on after a push of the enable group and off by its pop no
// longer lights what the processor lights (here the raster position), and
// the texture targets the pop restores are validated again at the next
// Begin or draw: both pops, and a copy of the group into another context,
// leave the same marks glEnable and glDisable leave.
struct EnablePopCase {
    const char* name;
    void (*pop)(GLContext* gc);
};

class EnableGroupPop : public AttribStack, public ::testing::WithParamInterface<EnablePopCase> {};

// The raster position is lit by the processor and not by the adapter, so its colour shows what the
// lighting cache holds at the moment of the call.
uint32_t litRasterColor(GLContext* gc)
{
    out_RasterPos3f_RGB(gc, 0.25f, 0.5f, -0.5f);
    return gc->rasterPos.rasterVertex.frontColor;
}

TEST_P(EnableGroupPop, MarksTheLightingCacheAndTheTextureValidation)
{
    const GLfloat red[4] = {1, 0, 0, 1}, above[4] = {0, 0, 1, 0};
    // Only light 1's diffuse colour is red. Its position has w = 0, which makes it directional,
    // shining along the default normal (0, 0, 1), so it adds visibly to the raster colour.
    out_Lightfv(gc, GL_LIGHT1, GL_DIFFUSE, red);
    out_Lightfv(gc, GL_LIGHT1, GL_POSITION, above);
    out_Enable(gc, GL_LIGHTING);
    out_Enable(gc, GL_LIGHT0);
    out_Enable(gc, GL_TEXTURE_2D);
    const uint32_t unlitByOne = litRasterColor(gc);
    rout_PushAttrib(gc, GL_ENABLE_BIT);
    out_Enable(gc, GL_LIGHT1);
    out_Disable(gc, GL_TEXTURE_2D);
    // Besides proving that light 1 counts, this call fills the cache with light 1 on. The pop has
    // to invalidate that cache for the later comparison to hold.
    ASSERT_NE(litRasterColor(gc), unlitByOne) << "light 1 lights the raster position";
    gc->textureShared.ownTextureGeneration = *gc->texture.textureGeneration;  // a draw validated the textures
    GetParam().pop(gc);
    // Bit 1 stands for GL_LIGHT1. With the enables known to be restored, a failure further down
    // can only come from missing marks.
    ASSERT_FALSE(gc->enable.lightEnables & 0x2u);
    ASSERT_TRUE(gc->enable.textureEnables);
    EXPECT_EQ(litRasterColor(gc), unlitByOne) << "the cache still holds light 1";
    EXPECT_NE(gc->textureShared.ownTextureGeneration, *gc->texture.textureGeneration)
        << "the textures are not validated again";
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Paths, EnableGroupPop,
                         ::testing::Values(EnablePopCase{"Record", [](GLContext* gc) { out_PopAttrib(gc); }},
                                           EnablePopCase{"Render", [](GLContext* gc) { rout_PopAttrib(gc); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Texture objects

TEST_F(AttribStack, PopRebindsTheSavedNameAndRaisesItsChangeCount)
{
    out_BindTexture(gc, GL_TEXTURE_2D, 3);
    TextureObject* three = gc->texture.textureUnits[0].boundTexture2D;
    rout_PushAttrib(gc, GL_TEXTURE_BIT);
    out_TexParameteri(gc, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    out_BindTexture(gc, GL_TEXTURE_2D, 5);
    // Both counters are read after the parameter change and the second bind, which may raise them
    // as well, so the differences below belong to the pop alone.
    const uint32_t count = three->changeCount;
    const uint32_t generation = *gc->texture.textureGeneration;
    out_PopAttrib(gc);
    EXPECT_EQ(gc->texture.textureUnits[0].boundTexture2D, three);
    EXPECT_EQ(three->changeCount, count + 1);
    EXPECT_TRUE(three->revalidate & 1);
    EXPECT_NE(*gc->texture.textureGeneration, generation) << "every sharing context re-validates";
    // GL_LINEAR is the default the object had at the push; GL_NEAREST was set afterwards and must
    // be gone.
    GLint filter = 0;
    out_GetTexParameteriv(gc, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
}

// ---------------------------------------------------------------------------
// The client stack

TEST_F(AttribStack, ClientPopRestoresArraysAndPixelStoreAsPushed)
{
    VertexArrayState& va = gc->vertexArray;
    static const float vertices[8] = {};
    va.clientArrays[kVertexArray].pointer = vertices;
    va.clientArrays[kVertexArray].size = 3;
    va.clientArrayEnables = 0x1;
    va.formatTypeBits = 0x55;
    va.vertexStreamFormat = 0x1234;
    gc->pixel.pixelStore.unpackAlignment = 8;
    gc->pixel.pixelStore.packSwapBytes = 1;
    // Whole copies, taken after the odd values are in place, so the comparison also covers fields
    // the test does not name.
    const VertexArrayState pushedArrays = va;
    const PixelStoreState pushedStore = gc->pixel.pixelStore;
    rout_PushClientAttrib(gc, GL_CLIENT_ALL_ATTRIB_BITS);
    // Wipes the arrays entirely, so anything the pop does not copy back stays at zero and fails
    // the comparison.
    va = VertexArrayState{};
    gc->pixel.pixelStore.unpackAlignment = 1;
    gc->pixel.pixelStore.packSwapBytes = 0;
    // Cleared so that the pack-store mark checked below comes from the pop.
    gc->pixel.pixelDirty = 0;
    out_PopClientAttrib(gc);
    EXPECT_EQ(std::memcmp(&va, &pushedArrays, sizeof(va)), 0) << "format words and all";
    EXPECT_EQ(std::memcmp(&gc->pixel.pixelStore, &pushedStore, sizeof(PixelStoreState)), 0);
    EXPECT_TRUE(gc->pixel.pixelDirty & kDirtyPackStore);
    EXPECT_TRUE(sentWords().empty());
}

TEST_F(AttribStack, ClientPopRestoresOnlyThePushedGroup)
{
    gc->pixel.pixelStore.unpackAlignment = 2;
    gc->vertexArray.clientArrayEnables = 0x8;
    rout_PushClientAttrib(gc, GL_CLIENT_PIXEL_STORE_BIT);
    gc->pixel.pixelStore.unpackAlignment = 4;
    gc->vertexArray.clientArrayEnables = 0x10;
    rout_PopClientAttrib(gc);
    // The pixel store returns to the pushed 2, while the array enables keep the 0x10 set after the
    // push, because their group was not in the mask.
    EXPECT_EQ(gc->pixel.pixelStore.unpackAlignment, 2);
    EXPECT_EQ(gc->vertexArray.clientArrayEnables, 0x10u);
}

// ---------------------------------------------------------------------------
// Copy between contexts

// A second, unbound context sharing the fixture's texture names or not.
struct OtherContext {
    // Allocated zeroed, as the init calls below set only part of the context. It was made by
    // calloc, so the destructor gives it back with free.
    GLContext* gc = static_cast<GLContext*>(std::calloc(1, sizeof(GLContext)));
    OtherContext(GLContext* share)
    {
        // -1 means outside Begin/End; the zero from calloc would be a primitive mode.
        gc->beginEnd.beginEndWord = -1;
        gc->visual.rgbaMode = true;
        gc->header.renderMode = GL_RENDER;
        _glInitLightState(gc);
        _glInitFogState(gc);
        _glInitRasterState(gc);
        _glInitTransformState(gc);
        EXPECT_TRUE(_glInitTextureState(gc));
        _glInitAttributeState(gc);
        // With share the names belong to both contexts; with null this one gets a name space of
        // its own. Either way the generation pointer is set afterwards, since it points into that
        // shared state.
        gc->textureShared.textureSharedState =
            share ? _glShareTextureSharedState(share) : _glCreateTextureSharedState(gc);
        gc->texture.textureGeneration = &gc->textureShared.textureSharedState->generation;
    }
    // The texture objects are let go while gc still exists. A test holds this as a local, so it is
    // gone before the fixture's TearDown releases its own side of a shared name space.
    ~OtherContext()
    {
        _glFreeTexObjectMachine(gc);
        std::free(gc);
    }
};

TEST_F(AttribStack, CopyContextRefusesBadPeers)
{
    OtherContext other(gc);
    EXPECT_EQ(PipeCopyContext(nullptr, other.gc, GL_ALL_ATTRIB_BITS), GL_FALSE);
    EXPECT_EQ(PipeCopyContext(gc, nullptr, GL_ALL_ATTRIB_BITS), GL_FALSE);
    EXPECT_EQ(PipeCopyContext(other.gc, other.gc, GL_ALL_ATTRIB_BITS), GL_FALSE);
    // Gives the source a density other than the default, so that a copy which went ahead would
    // show in the fixture's context, where 1.0 must remain.
    out_Fogf(other.gc, GL_FOG_DENSITY, 0.5f);
    // The fixture's context is bound to a drawable.
    EXPECT_EQ(PipeCopyContext(other.gc, gc, GL_FOG_BIT), GL_FALSE);
    EXPECT_EQ(gc->fog.fogDensity, 1.0f);
}

TEST_F(AttribStack, CopyContextCopiesGroupsAndMarksThemForTheNextBind)
{
    OtherContext other(gc);
    out_Fogf(gc, GL_FOG_DENSITY, 0.5f);
    out_Enable(gc, GL_FOG);
    // Changed in the source but not in the mask: the destination must keep GL_LESS, the GL
    // default.
    out_DepthFunc(gc, GL_EQUAL);
    out_MatrixMode(gc, GL_PROJECTION);
    EXPECT_EQ(PipeCopyContext(gc, other.gc, GL_FOG_BIT | GL_TRANSFORM_BIT), GL_TRUE);
    EXPECT_EQ(other.gc->fog.fogDensity, 0.5f);
    EXPECT_TRUE(other.gc->enable.rasterEnables & kRasterFog) << "the fog group brings its enable";
    EXPECT_EQ(other.gc->raster.depthFunc, GL_LESS);
    // currentMatrixStack points into its own context. Copied as it is, it would make the
    // destination work on the source's matrices.
    EXPECT_EQ(other.gc->transform.currentMatrixStack, &other.gc->transform.projectionStack)
        << "the destination's own stack";
    EXPECT_EQ(other.gc->attrib.attributeDirty2 & (GL_FOG_BIT | GL_TRANSFORM_BIT), GLbitfield(GL_FOG_BIT | GL_TRANSFORM_BIT));
}

// The copy of the enable group leaves the destination the marks a pop
// leaves: its lighting cache and its textures are validated again.
TEST_F(AttribStack, CopyContextOfTheEnableGroupMarksTheLightingCacheAndTheTextures)
{
    OtherContext other(gc);
    // Sets the destination up as if its lighting and textures were already validated, so the marks
    // checked below can only come from the copy.
    other.gc->light.lightingChanged = 0;
    other.gc->textureShared.ownTextureGeneration = *other.gc->texture.textureGeneration;
    out_Enable(gc, GL_LIGHT1);
    out_Enable(gc, GL_TEXTURE_2D);
    EXPECT_EQ(PipeCopyContext(gc, other.gc, GL_ENABLE_BIT), GL_TRUE);
    EXPECT_TRUE(other.gc->enable.lightEnables & 0x2u);
    EXPECT_EQ(other.gc->light.lightingChanged, 1);
    EXPECT_NE(other.gc->textureShared.ownTextureGeneration, *other.gc->texture.textureGeneration);
}

// Names mean the same objects only within one name space.
TEST_F(AttribStack, CopyContextCopiesTexturesOnlyBetweenSharingContexts)
{
    // One context in the source's name space and one with its own, given the same copy. Both calls
    // return GL_TRUE: leaving the texture group out is not a failure.
    OtherContext sharing(gc), apart(nullptr);
    out_BindTexture(gc, GL_TEXTURE_2D, 4);
    out_TexEnvi(gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    EXPECT_EQ(PipeCopyContext(gc, sharing.gc, GL_TEXTURE_BIT), GL_TRUE);
    EXPECT_EQ(sharing.gc->texture.textureUnits[0].boundTexture2D, gc->texture.textureUnits[0].boundTexture2D);
    EXPECT_EQ(PipeCopyContext(gc, apart.gc, GL_TEXTURE_BIT), GL_TRUE);
    EXPECT_EQ(apart.gc->texture.textureUnits[0].boundTexture2D->name, 0u);
    // Only unit 0's environment was changed in the source, so unit 1 of the sharing context still
    // has the default mode and serves as the value to expect.
    EXPECT_EQ(apart.gc->texture.textureUnits[0].envMode, sharing.gc->texture.textureUnits[1].envMode)
        << "nothing of the group reaches a context with other names";
}

}  // namespace
