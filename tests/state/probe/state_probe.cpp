/*
 * Runs a fixed script of GL calls through a function table and records what the queries and
 * GetError answer along the way. runStateProbe gives one Probe the table and an empty list,
 * queries the state as found, then calls the sections in a set order. They share one context and
 * one list, and later sections start from what earlier ones left, so moving a step can change the
 * records after it. No answer is judged here. formatProbe writes records as text and parseProbe
 * reads them back, while runOrthoProbe is a smaller run with a list of its own.
 */
#include "state_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <tuple>

namespace {

// The value is exact as GLint, GLfloat and GLdouble, so it survives the casts to each type and
// reads the same in every form.
constexpr double kUntouched = -12345;  // what a Get left alone reads as
constexpr GLenum kNamedIdentity = 103100, kNamedYCbCrToRgb = 103101, kNamedRgbToYCbCr = 103102;

// One state value to ask for: the enumerant, the name that ends its record keys, and how many
// values to record.
struct Query {
    GLenum pname;
    const char* name;
    // At most 16, the size of the arrays Probe::query reads into. It limits what is recorded, not
    // what GL writes.
    int count;
};

// The # operator takes the argument as spelled, before its macro expands, and + 3 skips the GL_:
// KX_QUERY(GL_VIEWPORT, 4) is named "VIEWPORT".
#define KX_QUERY(pname, count) Query{pname, #pname + 3, count}
const Query kViewportQuery = KX_QUERY(GL_VIEWPORT, 4);
const Query kScissorQuery = KX_QUERY(GL_SCISSOR_BOX, 4);
const Query kDepthRangeQuery = KX_QUERY(GL_DEPTH_RANGE, 2);
// Asked by runStateProbe before the first setter runs, so these answers are the state of the
// context as it was handed in.
const Query kInitialQueries[] = {
    kViewportQuery, kScissorQuery, kDepthRangeQuery,
    KX_QUERY(GL_MATRIX_MODE, 1),
    KX_QUERY(GL_MODELVIEW_STACK_DEPTH, 1), KX_QUERY(GL_PROJECTION_STACK_DEPTH, 1),
    KX_QUERY(GL_TEXTURE_STACK_DEPTH, 1), KX_QUERY(GL_COLOR_MATRIX_STACK_DEPTH, 1),
    KX_QUERY(GL_MODELVIEW_MATRIX, 16), KX_QUERY(GL_PROJECTION_MATRIX, 16), KX_QUERY(GL_TEXTURE_MATRIX, 16),
    KX_QUERY(GL_COLOR_MATRIX, 16), KX_QUERY(GL_TRANSPOSE_MODELVIEW_MATRIX_ARB, 16),
    KX_QUERY(GL_MAX_VIEWPORT_DIMS, 2), KX_QUERY(GL_MAX_MODELVIEW_STACK_DEPTH, 1),
    KX_QUERY(GL_MAX_PROJECTION_STACK_DEPTH, 1), KX_QUERY(GL_MAX_TEXTURE_STACK_DEPTH, 1),
    KX_QUERY(GL_MAX_COLOR_MATRIX_STACK_DEPTH, 1), KX_QUERY(GL_MAX_CLIP_PLANES, 1), KX_QUERY(GL_MAX_LIGHTS, 1),
};

// A stack, the queries that read it, and how deep it goes.
struct Stack {
    // Starts the record keys of this stack, as in "mv.Rotatef.MODELVIEW_MATRIX".
    const char* name;
    GLenum mode;
    // The three are asked after each matrix step. The transposed form holds the same matrix with
    // rows and columns swapped, so the two records check each other.
    Query matrix, transposed, depth;
};
// namedMatrices picks entries by index (0 modelview, 1 projection, 3 colour), so a new entry must
// not shift these. If the colour mode is refused, its steps run on the texture stack, whose own
// records are complete by then.
const Stack kStacks[] = {
    {"mv", GL_MODELVIEW, KX_QUERY(GL_MODELVIEW_MATRIX, 16), KX_QUERY(GL_TRANSPOSE_MODELVIEW_MATRIX_ARB, 16),
     KX_QUERY(GL_MODELVIEW_STACK_DEPTH, 1)},
    {"proj", GL_PROJECTION, KX_QUERY(GL_PROJECTION_MATRIX, 16), KX_QUERY(GL_TRANSPOSE_PROJECTION_MATRIX_ARB, 16),
     KX_QUERY(GL_PROJECTION_STACK_DEPTH, 1)},
    {"tex", GL_TEXTURE, KX_QUERY(GL_TEXTURE_MATRIX, 16), KX_QUERY(GL_TRANSPOSE_TEXTURE_MATRIX_ARB, 16),
     KX_QUERY(GL_TEXTURE_STACK_DEPTH, 1)},
    // Last: a GL without the colour matrix leaves its matrix mode alone.
    {"color", GL_COLOR, KX_QUERY(GL_COLOR_MATRIX, 16), KX_QUERY(GL_TRANSPOSE_COLOR_MATRIX_ARB, 16),
     KX_QUERY(GL_COLOR_MATRIX_STACK_DEPTH, 1)},
};
#undef KX_QUERY

// Both samples hold short binary fractions, exact in float and in double, so the f and d commands
// start from unrounded input. Neither is symmetric, so a transposed load or multiply gives a
// different matrix from a plain one.
constexpr GLfloat kSample[16] = {0.5f, 1.5f, -2, 0.25f, 3, -1, 0.75f, 2, 1, 4, -0.5f, 1, -3, 2.5f, 6, 1};
constexpr GLdouble kSampleD[16] = {2, -1, 0.125, 0, 0.5, 3, -2, 1, 1.5, 0, 1, -0.25, 4, -6, 2, 1};

// A named matrix command. The lambdas capture nothing, which lets them convert to a plain function
// pointer; the GL table therefore comes in as an argument.
struct MatrixStep {
    const char* name;
    void (*run)(const ProbeGl& gl);
};
// Every matrix command, each on what the ones before left.
const MatrixStep kMatrixSteps[] = {
    {"LoadMatrixf", [](const ProbeGl& gl) { gl.LoadMatrixf(kSample); }},
    {"Rotatef", [](const ProbeGl& gl) { gl.Rotatef(30, 1, 2, 3); }},
    {"Scalef", [](const ProbeGl& gl) { gl.Scalef(2, -3, 0.5f); }},
    {"Translatef", [](const ProbeGl& gl) { gl.Translatef(1, -2, 3); }},
    {"PushMatrix", [](const ProbeGl& gl) { gl.PushMatrix(); }},
    {"MultMatrixd", [](const ProbeGl& gl) { gl.MultMatrixd(kSampleD); }},
    {"MultTransposeMatrixfARB", [](const ProbeGl& gl) { gl.MultTransposeMatrixfARB(kSample); }},
    {"PopMatrix", [](const ProbeGl& gl) { gl.PopMatrix(); }},
    {"LoadIdentity", [](const ProbeGl& gl) { gl.LoadIdentity(); }},
    {"Rotated", [](const ProbeGl& gl) { gl.Rotated(-75, 0, 0, 2); }},
    {"Scaled", [](const ProbeGl& gl) { gl.Scaled(4, 1, -1); }},
    {"Translated", [](const ProbeGl& gl) { gl.Translated(-0.5, 0.25, 8); }},
    {"MultMatrixf", [](const ProbeGl& gl) { gl.MultMatrixf(kSample); }},
    {"MultTransposeMatrixdARB", [](const ProbeGl& gl) { gl.MultTransposeMatrixdARB(kSampleD); }},
    {"LoadMatrixd", [](const ProbeGl& gl) { gl.LoadMatrixd(kSampleD); }},
    {"Frustum", [](const ProbeGl& gl) { gl.Frustum(-1, 2, -0.5, 1.5, 0.5, 20); }},
    {"LoadTransposeMatrixfARB", [](const ProbeGl& gl) { gl.LoadTransposeMatrixfARB(kSample); }},
    {"Ortho", [](const ProbeGl& gl) { gl.Ortho(-10, 30, 5, -5, -1, 100); }},
    {"LoadTransposeMatrixdARB", [](const ProbeGl& gl) { gl.LoadTransposeMatrixdARB(kSampleD); }},
    {"RotateWithoutAxis", [](const ProbeGl& gl) { gl.Rotatef(30, 0, 0, 0); }},
    {"LoadIdentityAgain", [](const ProbeGl& gl) { gl.LoadIdentity(); }},
};

// Every capability the driver knows, and two it does not.
struct CapabilityRun {
    // The run covers first to first + count - 1 and relies on GL numbering these enumerants in
    // sequence: {GL_TEXTURE_GEN_S, 4} covers S, T, R and Q.
    GLenum first;
    int count;
};
// capabilities() turns each one on and then off again, so later sections start with them disabled.
// That includes GL_DITHER, which GL starts enabled.
const CapabilityRun kCapabilities[] = {
    {GL_POINT_SMOOTH, 1}, {GL_LINE_SMOOTH, 1}, {GL_LINE_STIPPLE, 1}, {GL_POLYGON_SMOOTH, 1},
    {GL_POLYGON_STIPPLE, 1}, {GL_CULL_FACE, 1}, {GL_LIGHTING, 1}, {GL_COLOR_MATERIAL, 1}, {GL_FOG, 1},
    {GL_DEPTH_TEST, 1}, {GL_STENCIL_TEST, 1}, {GL_NORMALIZE, 1}, {GL_ALPHA_TEST, 1}, {GL_DITHER, 1},
    {GL_BLEND, 1}, {GL_INDEX_LOGIC_OP, 1}, {GL_COLOR_LOGIC_OP, 1}, {GL_SCISSOR_TEST, 1},
    {GL_TEXTURE_GEN_S, 4}, {GL_AUTO_NORMAL, 1}, {GL_MAP1_COLOR_4, 9}, {GL_MAP2_COLOR_4, 9},
    {GL_TEXTURE_1D, 2}, {GL_POLYGON_OFFSET_POINT, 2}, {GL_CLIP_PLANE0, 6}, {GL_LIGHT0, 16},
    {GL_POLYGON_OFFSET_FILL, 1}, {GL_RESCALE_NORMAL, 1}, {GL_TEXTURE_3D, 1}, {GL_VERTEX_ARRAY, 6},
    {0x8165 /* GL_OCCLUSION_TEST_HP */, 1}, {103010 /* GL_RASTER_POSITION_UNCLIPPED_IBM */, 1},
    {103050 /* GL_CULL_VERTEX_IBM */, 1}, {GL_COLOR_SUM_EXT, 1}, {GL_TEXTURE_COLOR_TABLE_SGI, 1},
    {GL_FOG_COORDINATE_ARRAY_EXT, 1}, {GL_SECONDARY_COLOR_ARRAY_EXT, 1},
};

// Upper case, with no 0x and no padding: GL_CULL_FACE, 0x0B44, becomes "B44". Eight digits and the
// terminator are the longest result, well within the buffer.
std::string hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%X", unsigned(v));
    return b;
}

// Holds the GL table by reference, so the table must outlive the probe. The methods add to out in
// call order, and since some keys come up more than once, the position of a record matters as well
// as its key.
struct Probe {
    const ProbeGl& gl;
    std::vector<ProbeRecord> out;

    // GetError clears the flag it returns, so a record covers the calls since the previous read. A
    // setter not followed by error() passes its error on to the next record, often the "/b" one of
    // a query.
    void error(const std::string& key) { out.push_back({key, 'e', {double(gl.GetError())}}); }

    // The four Get forms of a query, each followed by the error it left.
    void query(const std::string& step, const Query& q)
    {
        // Step "initial" and name "VIEWPORT" give "initial.VIEWPORT". The error records add /b,
        // /i, /f or /d to it, while the value records share the bare key and differ by form.
        const std::string key = step + "." + q.name;
        GLboolean b[16];
        GLint i[16];
        GLfloat f[16];
        GLdouble d[16];
        // GLboolean is a byte and cannot hold kUntouched, so 0x7E, which is neither GL_TRUE nor
        // GL_FALSE, marks an element that was not written.
        std::fill(b, b + 16, GLboolean(0x7E));
        std::fill(i, i + 16, GLint(kUntouched));
        std::fill(f, f + 16, GLfloat(kUntouched));
        std::fill(d, d + 16, kUntouched);
        // The error is read after each form, so a GL that refuses one form and accepts another
        // shows which one it was.
        gl.GetBooleanv(q.pname, b);
        error(key + "/b");
        gl.GetIntegerv(q.pname, i);
        error(key + "/i");
        gl.GetFloatv(q.pname, f);
        error(key + "/f");
        gl.GetDoublev(q.pname, d);
        error(key + "/d");
        // One query adds eight records: the four errors above, then the values in the order b, i,
        // f, d.
        ProbeRecord rb{key, 'b', {}}, ri{key, 'i', {}}, rf{key, 'f', {}}, rd{key, 'd', {}};
        for (int k = 0; k < q.count; ++k) {
            // Turns the byte marker into kUntouched, so an unwritten boolean looks like an
            // unwritten value in the other forms.
            rb.values.push_back(b[k] == 0x7E ? kUntouched : b[k]);
            ri.values.push_back(i[k]);
            rf.values.push_back(f[k]);
            rd.values.push_back(d[k]);
        }
        out.insert(out.end(), {rb, ri, rf, rd});
    }

    // Reads a plane's equation in the double form. Here the values come before the error, the
    // reverse of query(), and a refused call shows as four kUntouched values.
    void clipPlane(const std::string& key, GLenum plane)
    {
        GLdouble e[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
        gl.GetClipPlane(plane, e);
        out.push_back({key, 'c', {e[0], e[1], e[2], e[3]}});
        error(key);
    }

    // Runs the whole step list on each stack in turn, reading the matrix, its transpose and the
    // depth after each step, then finds the stack's limit by pushing until GL refuses.
    void matrices()
    {
        for (const Stack& s : kStacks) {
            const std::string stack = s.name;
            gl.MatrixMode(s.mode);
            error(stack + ".mode");
            for (const MatrixStep& step : kMatrixSteps) {
                step.run(gl);
                const std::string at = stack + "." + step.name;
                // Read before the queries, so an error the command raised is not charged to the
                // first Get after it.
                error(at);
                query(at, s.matrix);
                query(at, s.transposed);
                query(at, s.depth);
            }
            // Push until the stack is full, then pop until it is empty.
            int pushes = 0;
            GLenum e = GL_NO_ERROR;
            // The comma expression pushes first and then tests the error, so pushes counts
            // successes. The bound of 64 ends the loop on a GL that does not refuse.
            while (pushes < 64 && (gl.PushMatrix(), e = gl.GetError()) == GL_NO_ERROR)
                ++pushes;
            // A matrix stack starts one deep, so with a limit of 32 the loop makes 31 good pushes,
            // the next is refused and 32 is recorded. When the bound of 64 ends the loop instead,
            // the records are 65 and GL_NO_ERROR.
            out.push_back({stack + ".overflow", 'i', {double(pushes + 1)}});
            out.push_back({stack + ".overflow", 'e', {double(e)}});
            // Undoes the good pushes alone; the refused one added nothing, so the stack is back at
            // the depth it had before the loop.
            for (int k = 0; k < pushes; ++k)
                gl.PopMatrix();
            error(stack + ".popped");
            // One pop more than there were pushes. The last matrix of a stack cannot be popped, so
            // GL answers with a stack underflow.
            gl.PopMatrix();
            error(stack + ".underflow");
        }
        // Later sections expect the modelview mode. The error after it is a second record under
        // "mv.mode", after the one from the start of the first stack.
        gl.MatrixMode(GL_MODELVIEW);
        error("mv.mode");
    }

    void namedMatrices()
    {
        // The pointer is null when the GL has no such entry point; the report then has no "named."
        // records at all.
        if (!gl.LoadNamedMatrixIBM)
            return;
        // The mode is still GL_MODELVIEW here, left by matrices(), so the projection answer shows
        // whether the load follows its own argument rather than the current mode.
        gl.LoadNamedMatrixIBM(GL_PROJECTION, kNamedYCbCrToRgb);
        query("named.projection", kStacks[1].matrix);
        gl.LoadNamedMatrixIBM(GL_MODELVIEW, kNamedRgbToYCbCr);
        query("named.modelview", kStacks[0].matrix);
        gl.LoadNamedMatrixIBM(GL_COLOR, kNamedYCbCrToRgb);
        query("named.color", kStacks[3].matrix);
        // Reads the colour matrix again with its own mode current, and leaves that mode set while
        // the next load names the projection.
        gl.MatrixMode(GL_COLOR);
        query("named.colorStack", kStacks[3].matrix);
        gl.LoadNamedMatrixIBM(GL_PROJECTION, kNamedIdentity);
        query("named.identity", kStacks[1].matrix);
        // One below kNamedIdentity, so it is none of the three names above. The error is the
        // answer of interest; no matrix is read after it.
        gl.LoadNamedMatrixIBM(GL_MODELVIEW, 103099);
        error("named.unknown");
        // Brings back the modelview mode with an identity matrix. The projection got its identity
        // from the named load above.
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        error("named.done");
    }

    // Turns each capability on and off, and after each switch asks both IsEnabled and the four Get
    // forms. A capability that GL does not know leaves an error in the record of each call that
    // refused it.
    void capabilities()
    {
        for (const CapabilityRun& run : kCapabilities)
            for (int k = 0; k < run.count; ++k) {
                // For {GL_TEXTURE_GEN_S, 4} and k = 2 this is GL_TEXTURE_GEN_R, 0x0C62, and the
                // key is "cap.C62".
                const GLenum cap = run.first + GLenum(k);
                const std::string key = "cap." + hex(cap);
                gl.Enable(cap);
                error(key + ".enable");
                // Form 'n' marks an answer of IsEnabled or IsTexture. The error has to be read
                // after the call, hence the separate record on the next line.
                out.push_back({key + ".on", 'n', {double(gl.IsEnabled(cap))}});
                error(key + ".on");
                // The capability doubles as a Get name, and the fixed name "get" gives keys such
                // as "cap.B44.on.get".
                query(key + ".on", Query{cap, "get", 1});
                gl.Disable(cap);
                error(key + ".disable");
                out.push_back({key + ".off", 'n', {double(gl.IsEnabled(cap))}});
                error(key + ".off");
                query(key + ".off", Query{cap, "get", 1});
            }
    }

    // Sets viewport, depth range and scissor to ordinary, extreme and illegal values, and puts the
    // full window and the 0 to 1 depth range back before it returns.
    void viewportDepthScissor()
    {
        gl.Viewport(10, 20, 100, 50);
        query("viewport.offset", kViewportQuery);
        // GL limits the size to GL_MAX_VIEWPORT_DIMS without an error, so the width that reads
        // back shows where this GL draws the line.
        gl.Viewport(0, 0, 5000, 300);
        query("viewport.big", kViewportQuery);
        // A negative size is an error and leaves the viewport as it was, so the query after it
        // repeats the answer of "viewport.big".
        gl.Viewport(1, 2, -1, 5);
        error("viewport.negative");
        query("viewport.negative", kViewportQuery);
        gl.Viewport(0, 0, kProbeWidth, kProbeHeight);
        // GL clamps both ends to the range 0 to 1, so this reads back as 0 and 1.
        gl.DepthRange(-0.5, 2.0);
        query("depth.clamped", kDepthRangeQuery);
        // Near may lie beyond far: the pair is legal and keeps its order.
        gl.DepthRange(0.7, 0.2);
        query("depth.reversed", kDepthRangeQuery);
        gl.DepthRange(0, 1);
        gl.Scissor(0, 0, 640, 480);
        query("scissor.window", kScissorQuery);
        // A negative origin is legal for a scissor box; a negative size, as in the call after this
        // one, is not.
        gl.Scissor(-10, -20, 5, 5);
        query("scissor.negative", kScissorQuery);
        gl.Scissor(0, 0, 10, -1);
        error("scissor.refused");
        gl.Scissor(0, 0, kProbeWidth, kProbeHeight);
    }

    // Sets planes under different modelview matrices. GL multiplies a plane by the inverse of the
    // matrix current at that moment and stores the eye-space result, which is what GetClipPlane
    // returns.
    void clipPlanes()
    {
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        const GLdouble x2[4] = {1, 0, 0, -2}, y[4] = {0, 1, 0, 1};
        // Under the identity the plane reads back as given: 1, 0, 0, -2.
        gl.ClipPlane(GL_CLIP_PLANE1, x2);
        clipPlane("clip.identity", GL_CLIP_PLANE1);
        // With the origin moved to x = 5, the plane x = 2 lies at x = 7 in eye space and reads
        // back as 1, 0, 0, -7.
        gl.Translatef(5, 0, 0);
        gl.ClipPlane(GL_CLIP_PLANE3, x2);
        clipPlane("clip.translated", GL_CLIP_PLANE3);
        // Now eye x is 5 - y, so the plane y + 1 = 0 becomes 6 - x = 0 and reads back as -1, 0, 0,
        // 6, apart from rounding in the rotation.
        gl.Rotatef(90, 0, 0, 1);
        gl.ClipPlane(GL_CLIP_PLANE5, y);
        clipPlane("clip.rotated", GL_CLIP_PLANE5);
        // Plane 1 was stored before the matrix changed, so it must still read 1, 0, 0, -2.
        clipPlane("clip.unchanged", GL_CLIP_PLANE1);
        gl.Enable(GL_CLIP_PLANE3);
        out.push_back({"clip.enabled", 'n', {double(gl.IsEnabled(GL_CLIP_PLANE3))}});
        gl.Disable(GL_CLIP_PLANE3);
        // Index 8 is the first one past the end for a GL with eight planes. When the query is
        // refused too, its record holds four kUntouched values.
        gl.ClipPlane(GL_CLIP_PLANE0 + 8, y);
        error("clip.unknownPlane");
        clipPlane("clip.unknownPlaneQuery", GL_CLIP_PLANE0 + 8);
        gl.LoadIdentity();
    }

    // Raster operations, points, lines, polygons and fog: each setting read
    // back, then a refused one that leaves it.  Stencil values stay within
    // four planes, which every visual here has.
    void rasterState()
    {
        // One setting to try: its error is recorded first, then the queries are asked. In a
        // refused step they show whether the earlier value is still there.
        struct Step {
            const char* name;
            void (*run)(const ProbeGl& gl);
            std::vector<Query> queries;
        };
// The same shape as KX_QUERY, which was undefined after the tables at the top; this one ends with
// the tables of this method.
#define KX_Q(pname, count) Query{pname, #pname + 3, count}
        // Order matters: "alpha.bad" reads GL_ALPHA_TEST_FUNC and finds the GL_LESS of
        // "alpha.clamped" if the refusal changed nothing. Keep a refused step behind the one whose
        // value it checks.
        const Step steps[] = {
            {"alpha", [](const ProbeGl& gl) { gl.AlphaFunc(GL_GREATER, 0.25f); },
             {KX_Q(GL_ALPHA_TEST_FUNC, 1), KX_Q(GL_ALPHA_TEST_REF, 1)}},
            {"alpha.clamped", [](const ProbeGl& gl) { gl.AlphaFunc(GL_LESS, 2.0f); }, {KX_Q(GL_ALPHA_TEST_REF, 1)}},
            {"alpha.bad", [](const ProbeGl& gl) { gl.AlphaFunc(0x1234, 0.5f); }, {KX_Q(GL_ALPHA_TEST_FUNC, 1)}},
            {"blend", [](const ProbeGl& gl) { gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
             {KX_Q(GL_BLEND_SRC, 1), KX_Q(GL_BLEND_DST, 1)}},
            {"blend.bad", [](const ProbeGl& gl) { gl.BlendFunc(GL_ONE, 0x1234); }, {KX_Q(GL_BLEND_DST, 1)}},
            {"logic", [](const ProbeGl& gl) { gl.LogicOp(GL_XOR); }, {KX_Q(GL_LOGIC_OP_MODE, 1)}},
            {"logic.bad", [](const ProbeGl& gl) { gl.LogicOp(GL_SET + 1); }, {KX_Q(GL_LOGIC_OP_MODE, 1)}},
            {"stencil", [](const ProbeGl& gl) { gl.StencilFunc(GL_EQUAL, 5, 0x0D); },
             {KX_Q(GL_STENCIL_FUNC, 1), KX_Q(GL_STENCIL_REF, 1), KX_Q(GL_STENCIL_VALUE_MASK, 1)}},
            {"stencil.op", [](const ProbeGl& gl) { gl.StencilOp(GL_ZERO, GL_INVERT, GL_INCR); },
             {KX_Q(GL_STENCIL_FAIL, 1), KX_Q(GL_STENCIL_PASS_DEPTH_FAIL, 1), KX_Q(GL_STENCIL_PASS_DEPTH_PASS, 1)}},
            {"stencil.badOp", [](const ProbeGl& gl) { gl.StencilOp(GL_KEEP, GL_ADD, GL_KEEP); },
             {KX_Q(GL_STENCIL_PASS_DEPTH_FAIL, 1)}},
            {"stencil.mask", [](const ProbeGl& gl) { gl.StencilMask(0x0F); }, {KX_Q(GL_STENCIL_WRITEMASK, 1)}},
            {"depth", [](const ProbeGl& gl) { gl.DepthFunc(GL_GEQUAL); }, {KX_Q(GL_DEPTH_FUNC, 1)}},
            {"depth.bad", [](const ProbeGl& gl) { gl.DepthFunc(GL_ALWAYS + 1); }, {KX_Q(GL_DEPTH_FUNC, 1)}},
            {"depth.mask", [](const ProbeGl& gl) { gl.DepthMask(GL_FALSE); }, {KX_Q(GL_DEPTH_WRITEMASK, 1)}},
            {"color.mask", [](const ProbeGl& gl) { gl.ColorMask(1, 0, 1, 0); }, {KX_Q(GL_COLOR_WRITEMASK, 4)}},
            {"clear", [](const ProbeGl& gl) {
                 // The colour goes beyond 0 to 1 at both ends to show what GL makes of it. The
                 // accumulation values range from -1 to 1, so its -0.5 is an ordinary value.
                 gl.ClearColor(-0.5f, 0.25f, 2.0f, 0.75f);
                 gl.ClearDepth(0.5);
                 gl.ClearStencil(3);
                 gl.ClearIndex(7.0f);
                 gl.ClearAccum(-0.5f, 0.25f, 1.0f, 0.5f);
             },
             {KX_Q(GL_COLOR_CLEAR_VALUE, 4), KX_Q(GL_DEPTH_CLEAR_VALUE, 1), KX_Q(GL_STENCIL_CLEAR_VALUE, 1),
              KX_Q(GL_INDEX_CLEAR_VALUE, 1), KX_Q(GL_ACCUM_CLEAR_VALUE, 4)}},
            {"hint", [](const ProbeGl& gl) {
                 // Three hints are set and five are read: the point and polygon smooth hints show
                 // that a hint does not spill over to its neighbours.
                 gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
                 gl.Hint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
                 gl.Hint(GL_FOG_HINT, GL_NICEST);
             },
             {KX_Q(GL_PERSPECTIVE_CORRECTION_HINT, 1), KX_Q(GL_LINE_SMOOTH_HINT, 1), KX_Q(GL_FOG_HINT, 1),
              KX_Q(GL_POINT_SMOOTH_HINT, 1), KX_Q(GL_POLYGON_SMOOTH_HINT, 1)}},
            {"hint.bad", [](const ProbeGl& gl) { gl.Hint(GL_FOG_HINT, GL_NICEST + 1); }, {KX_Q(GL_FOG_HINT, 1)}},
            {"point", [](const ProbeGl& gl) { gl.PointSize(2.5f); }, {KX_Q(GL_POINT_SIZE, 1)}},
            {"point.bad", [](const ProbeGl& gl) { gl.PointSize(0.0f); }, {KX_Q(GL_POINT_SIZE, 1)}},
            {"line", [](const ProbeGl& gl) { gl.LineWidth(3.0f); }, {KX_Q(GL_LINE_WIDTH, 1)}},
            {"line.bad", [](const ProbeGl& gl) { gl.LineWidth(-1.0f); }, {KX_Q(GL_LINE_WIDTH, 1)}},
            {"stipple", [](const ProbeGl& gl) { gl.LineStipple(3, 0x1234); },
             {KX_Q(GL_LINE_STIPPLE_PATTERN, 1), KX_Q(GL_LINE_STIPPLE_REPEAT, 1)}},
            {"stipple.clamped", [](const ProbeGl& gl) { gl.LineStipple(1000, 0x00FF); },
             {KX_Q(GL_LINE_STIPPLE_REPEAT, 1)}},
            {"cull", [](const ProbeGl& gl) { gl.CullFace(GL_FRONT_AND_BACK); }, {KX_Q(GL_CULL_FACE_MODE, 1)}},
            {"cull.bad", [](const ProbeGl& gl) { gl.CullFace(GL_LEFT); }, {KX_Q(GL_CULL_FACE_MODE, 1)}},
            {"front", [](const ProbeGl& gl) { gl.FrontFace(GL_CW); }, {KX_Q(GL_FRONT_FACE, 1)}},
            {"front.bad", [](const ProbeGl& gl) { gl.FrontFace(GL_FRONT); }, {KX_Q(GL_FRONT_FACE, 1)}},
            {"mode", [](const ProbeGl& gl) { gl.PolygonMode(GL_BACK, GL_LINE); }, {KX_Q(GL_POLYGON_MODE, 2)}},
            {"mode.both", [](const ProbeGl& gl) { gl.PolygonMode(GL_FRONT_AND_BACK, GL_POINT); },
             {KX_Q(GL_POLYGON_MODE, 2)}},
            {"mode.bad", [](const ProbeGl& gl) { gl.PolygonMode(GL_FRONT, GL_FILL + 1); }, {KX_Q(GL_POLYGON_MODE, 2)}},
            {"offset", [](const ProbeGl& gl) { gl.PolygonOffset(1.5f, -2.0f); },
             {KX_Q(GL_POLYGON_OFFSET_FACTOR, 1), KX_Q(GL_POLYGON_OFFSET_UNITS, 1)}},
            {"fog", [](const ProbeGl& gl) {
                 // The red, green and alpha values are in range and blue is not, so clamping would
                 // show in one component.
                 const GLfloat color[4] = {1.0f, 0.5f, -2.0f, 0.25f};
                 gl.Fogfv(GL_FOG_COLOR, color);
                 // The fog settings come in through the integer and the float call in turn, so the
                 // conversion to the stored type is covered as well.
                 gl.Fogi(GL_FOG_MODE, GL_LINEAR);
                 gl.Fogf(GL_FOG_DENSITY, 0.5f);
                 gl.Fogf(GL_FOG_START, -2.0f);
                 gl.Fogi(GL_FOG_END, 20);
                 gl.Fogf(GL_FOG_INDEX, 3.0f);
             },
             {KX_Q(GL_FOG_COLOR, 4), KX_Q(GL_FOG_MODE, 1), KX_Q(GL_FOG_DENSITY, 1), KX_Q(GL_FOG_START, 1),
              KX_Q(GL_FOG_END, 1), KX_Q(GL_FOG_INDEX, 1)}},
            {"fog.badDensity", [](const ProbeGl& gl) { gl.Fogf(GL_FOG_DENSITY, -1.0f); }, {KX_Q(GL_FOG_DENSITY, 1)}},
            {"fog.badMode", [](const ProbeGl& gl) { gl.Fogi(GL_FOG_MODE, GL_LINE); }, {KX_Q(GL_FOG_MODE, 1)}},
        };
        const Query initial[] = {
            KX_Q(GL_ALPHA_TEST_FUNC, 1), KX_Q(GL_ALPHA_TEST_REF, 1), KX_Q(GL_BLEND_SRC, 1), KX_Q(GL_BLEND_DST, 1),
            KX_Q(GL_LOGIC_OP_MODE, 1), KX_Q(GL_STENCIL_FUNC, 1), KX_Q(GL_STENCIL_REF, 1),
            KX_Q(GL_STENCIL_FAIL, 1), KX_Q(GL_DEPTH_FUNC, 1), KX_Q(GL_DEPTH_WRITEMASK, 1),
            KX_Q(GL_COLOR_WRITEMASK, 4), KX_Q(GL_COLOR_CLEAR_VALUE, 4), KX_Q(GL_DEPTH_CLEAR_VALUE, 1),
            KX_Q(GL_POINT_SIZE, 1), KX_Q(GL_LINE_WIDTH, 1), KX_Q(GL_LINE_STIPPLE_PATTERN, 1),
            KX_Q(GL_LINE_STIPPLE_REPEAT, 1), KX_Q(GL_CULL_FACE_MODE, 1), KX_Q(GL_FRONT_FACE, 1),
            KX_Q(GL_POLYGON_MODE, 2), KX_Q(GL_POLYGON_OFFSET_FACTOR, 1), KX_Q(GL_POLYGON_OFFSET_UNITS, 1),
            KX_Q(GL_FOG_COLOR, 4), KX_Q(GL_FOG_MODE, 1), KX_Q(GL_FOG_DENSITY, 1), KX_Q(GL_FOG_START, 1),
            KX_Q(GL_FOG_END, 1), KX_Q(GL_FOG_INDEX, 1), KX_Q(GL_PERSPECTIVE_CORRECTION_HINT, 1),
        };
#undef KX_Q
        // Building the step table ran nothing, so these answers are still the settings from before
        // this section. This loop has to stay ahead of the next one.
        for (const Query& q : initial)
            query("raster.initial", q);
        for (const Step& step : steps) {
            step.run(gl);
            const std::string key = std::string("raster.") + step.name;
            // Read before the queries, so a refusal is recorded under the step's own key.
            error(key);
            for (const Query& q : step.queries)
                query(key, q);
        }
    }

    // One light or material query: the float form, and the integer form
    // where GL and the driver convert alike (not colours).
    void objectQuery(const std::string& key, void (*getf)(GLenum, GLenum, GLfloat*),
                     void (*geti)(GLenum, GLenum, GLint*), GLenum object, GLenum pname, int count)
    {
        // Four is the largest answer asked for here, so count must not exceed 4. Elements that GL
        // leaves alone keep the marker.
        GLfloat f[4] = {GLfloat(kUntouched), GLfloat(kUntouched), GLfloat(kUntouched), GLfloat(kUntouched)};
        getf(object, pname, f);
        out.push_back({key, 'f', std::vector<double>(f, f + count)});
        // A null geti means the integer form is not wanted, and no 'i' record is added.
        if (geti) {
            GLint i[4] = {GLint(kUntouched), GLint(kUntouched), GLint(kUntouched), GLint(kUntouched)};
            geti(object, pname, i);
            out.push_back({key, 'i', std::vector<double>(i, i + count)});
        }
        // One read covers both forms; an error from either one ends up under this key.
        error(key + ".get");
    }

    // Lights, materials and the light model: each setting read back, then
    // a refused one that leaves it.  Positions and directions are given
    // under the identity or a rotation, where the eye-space answer of GL
    // and the driver's as-given answer agree.
    void lighting()
    {
        struct LightQuery {
            GLenum pname;
            const char* name;
            int count;
            // Whether lights() asks the integer form too. materials() passes no integer getter and
            // does not look at this field.
            bool integers;
        };
        static const LightQuery kLightQueries[] = {
            {GL_AMBIENT, "AMBIENT", 4, false},
            {GL_DIFFUSE, "DIFFUSE", 4, false},
            {GL_SPECULAR, "SPECULAR", 4, false},
            {GL_POSITION, "POSITION", 4, false},
            {GL_SPOT_DIRECTION, "SPOT_DIRECTION", 3, false},
            {GL_SPOT_EXPONENT, "SPOT_EXPONENT", 1, true},
            {GL_SPOT_CUTOFF, "SPOT_CUTOFF", 1, true},
            {GL_CONSTANT_ATTENUATION, "CONSTANT_ATTENUATION", 1, true},
            {GL_LINEAR_ATTENUATION, "LINEAR_ATTENUATION", 1, true},
            {GL_QUADRATIC_ATTENUATION, "QUADRATIC_ATTENUATION", 1, true},
        };
        static const LightQuery kMaterialQueries[] = {
            {GL_AMBIENT, "AMBIENT", 4, false},   {GL_DIFFUSE, "DIFFUSE", 4, false},
            {GL_SPECULAR, "SPECULAR", 4, false}, {GL_EMISSION, "EMISSION", 4, false},
            {GL_SHININESS, "SHININESS", 1, false},
        };
        // Reads one light whole. The step name goes into the key, as in "light.initial0.AMBIENT".
        auto lights = [&](const std::string& step, GLenum light) {
            for (const LightQuery& q : kLightQueries)
                objectQuery("light." + step + "." + q.name, gl.GetLightfv, q.integers ? gl.GetLightiv : nullptr, light,
                            q.pname, q.count);
        };
        // Asks the faces one by one, because a material query has to name a single face;
        // GL_FRONT_AND_BACK is tried further down for its error.
        auto materials = [&](const std::string& step) {
            for (GLenum face : {GL_FRONT, GL_BACK})
                for (const LightQuery& q : kMaterialQueries)
                    objectQuery("material." + step + (face == GL_FRONT ? ".front." : ".back.") + q.name,
                                gl.GetMaterialfv, nullptr, face, q.pname, q.count);
        };
#define KX_Q(pname, count) Query{pname, #pname + 3, count}
        const Query model[] = {
            KX_Q(GL_LIGHT_MODEL_AMBIENT, 4), KX_Q(GL_LIGHT_MODEL_LOCAL_VIEWER, 1), KX_Q(GL_LIGHT_MODEL_TWO_SIDE, 1),
            KX_Q(GL_LIGHT_MODEL_COLOR_CONTROL, 1), KX_Q(GL_SHADE_MODEL, 1), KX_Q(GL_COLOR_MATERIAL_FACE, 1),
            KX_Q(GL_COLOR_MATERIAL_PARAMETER, 1),
        };
#undef KX_Q
        auto modelQueries = [&](const std::string& step) {
            for (const Query& q : model)
                query("lightmodel." + step, q);
        };
        // Two lights are read because GL starts them differently: light 0 has white diffuse and
        // specular colours, the others black.
        lights("initial0", GL_LIGHT0);
        lights("initial1", GL_LIGHT1);
        materials("initial");
        modelQueries("initial");

        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        // GL keeps light and material colours without clamping, so 1.5 and -0.5 are meant to come
        // back as they are.
        const GLfloat color[4] = {0.25f, 1.5f, -0.5f, 0.75f};
        // Integer colours are scaled so that the largest GLint is 1.0: these come to about 0.5, 1,
        // 0 and -0.5.
        const GLint colorInts[4] = {0x40000000, 0x7FFFFFFF, 0, -0x40000000};
        // With w = 2 a GL that divided by w would show 1, 2, 3, 1 instead of the values given.
        const GLfloat position[4] = {2, 4, 6, 2};
        // The length is 5, so a GL that normalised the direction on the way in would show 0, 0.6,
        // 0.8.
        const GLfloat direction[3] = {0, 3, 4};
        gl.Lightfv(GL_LIGHT1, GL_AMBIENT, color);
        gl.Lightiv(GL_LIGHT1, GL_DIFFUSE, colorInts);
        gl.Lightfv(GL_LIGHT1, GL_SPECULAR, color);
        gl.Lightfv(GL_LIGHT1, GL_POSITION, position);
        gl.Lightfv(GL_LIGHT1, GL_SPOT_DIRECTION, direction);
        // The exponent is read in the integer form too, where 12.75 shows how the GL rounds.
        gl.Lightf(GL_LIGHT1, GL_SPOT_EXPONENT, 12.75f);
        gl.Lighti(GL_LIGHT1, GL_SPOT_CUTOFF, 45);
        gl.Lightf(GL_LIGHT1, GL_CONSTANT_ATTENUATION, 2.5f);
        gl.Lightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, 0.5f);
        gl.Lighti(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, 3);
        error("light.set");
        lights("set", GL_LIGHT1);
        // The direction is turned when it is set: 0, 3, 4 rotated by 90 degrees about z is -3, 0,
        // 4. The identity is loaded again before the read, so the answer cannot come from the
        // matrix at query time.
        gl.Rotatef(90, 0, 0, 1);
        gl.Lightfv(GL_LIGHT2, GL_SPOT_DIRECTION, direction);
        gl.LoadIdentity();
        lights("rotated", GL_LIGHT2);

        struct Refusal {
            const char* name;
            void (*run)(const ProbeGl& gl);
        };
        // The values sit just outside the legal ranges: an exponent or shininess runs from 0 to
        // 128, and a cutoff from 0 to 90 or is exactly 180, so 179 and 90.5 are both refused.
        // Light 1 still holds the settings above, and reading it whole after the loop shows a
        // refusal that changed something.
        static const Refusal kRefusals[] = {
            {"lightPastLast", [](const ProbeGl& gl) { gl.Lightf(GL_LIGHT0 + 16, GL_SPOT_EXPONENT, 1); }},
            {"exponentAbove", [](const ProbeGl& gl) { gl.Lighti(GL_LIGHT1, GL_SPOT_EXPONENT, 129); }},
            {"exponentNegative", [](const ProbeGl& gl) { gl.Lightf(GL_LIGHT1, GL_SPOT_EXPONENT, -0.5f); }},
            {"cutoff179", [](const ProbeGl& gl) { gl.Lightf(GL_LIGHT1, GL_SPOT_CUTOFF, 179); }},
            {"cutoffAbove90", [](const ProbeGl& gl) { gl.Lightf(GL_LIGHT1, GL_SPOT_CUTOFF, 90.5f); }},
            {"attenuationNegative", [](const ProbeGl& gl) { gl.Lightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, -1); }},
            {"unknownPname", [](const ProbeGl& gl) { gl.Lightf(GL_LIGHT1, GL_SHININESS, 1); }},
            {"shininessAbove", [](const ProbeGl& gl) { gl.Materialf(GL_FRONT, GL_SHININESS, 128.5f); }},
            {"materialFace", [](const ProbeGl& gl) { gl.Materialf(GL_LEFT, GL_SHININESS, 1); }},
            {"materialPname", [](const ProbeGl& gl) { gl.Materialf(GL_FRONT, GL_SPOT_CUTOFF, 1); }},
            {"modelPname", [](const ProbeGl& gl) { gl.LightModeli(GL_LIGHTING, 1); }},
            {"colorControl", [](const ProbeGl& gl) { gl.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SMOOTH); }},
            {"shade", [](const ProbeGl& gl) { gl.ShadeModel(GL_LINE); }},
            {"colorMaterial", [](const ProbeGl& gl) { gl.ColorMaterial(GL_BACK, GL_SHININESS); }},
        };
        for (const Refusal& r : kRefusals) {
            r.run(gl);
            // Read after each call, since GL would otherwise keep the first error and drop the
            // ones after it.
            error(std::string("light.refused.") + r.name);
        }
        lights("refused", GL_LIGHT1);

        const GLint indexes[3] = {1, 2, 3};
        // Both faces share the ambient and diffuse colour, but specular goes to the back and
        // emission to the front, so faces that got mixed up would show in the records.
        gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, color);
        gl.Materialfv(GL_BACK, GL_SPECULAR, color);
        gl.Materialfv(GL_FRONT, GL_EMISSION, color);
        gl.Materialf(GL_FRONT, GL_SHININESS, 10);
        // 128 is the largest shininess GL accepts; the refused 128.5 above is just beyond it.
        gl.Materialf(GL_BACK, GL_SHININESS, 128);
        gl.Materialiv(GL_FRONT_AND_BACK, GL_COLOR_INDEXES, indexes);
        error("material.set");
        materials("set");
        objectQuery("material.set.front.COLOR_INDEXES", gl.GetMaterialfv, gl.GetMaterialiv, GL_FRONT,
                    GL_COLOR_INDEXES, 3);
        // Has room for a whole colour in case the GL does answer; the values are dropped and the
        // error is what counts.
        GLfloat ignored[4];
        gl.GetMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ignored);
        error("material.getBothFaces");

        gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, color);
        // A non-zero value counts as true, so this setting should read back as 1, not 3.
        gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 3);
        gl.LightModelf(GL_LIGHT_MODEL_TWO_SIDE, 1.0f);
        gl.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
        gl.ShadeModel(GL_FLAT);
        // GL_COLOR_MATERIAL is still off here, so this changes the tracking setup without touching
        // a material.
        gl.ColorMaterial(GL_BACK, GL_EMISSION);
        error("lightmodel.set");
        modelQueries("set");

        // Colour material: the tracked material follows the current colour.
        gl.ColorMaterial(GL_FRONT, GL_DIFFUSE);
        // Enabling copies the current colour into the tracked material at once, without a vertex.
        // That is why the face and parameter are chosen first: with the earlier setting, the back
        // emission would be overwritten instead.
        gl.Enable(GL_COLOR_MATERIAL);
        materials("tracking");
        gl.Disable(GL_COLOR_MATERIAL);
        error("material.tracking");
    }

    // Makes calls that GL must refuse and records the error of each. It counts on the modelview
    // mode, an identity matrix and a stack one deep, as clipPlanes left them.
    void errors()
    {
        // Keeps this value if the unknown name is refused, which the record then shows beside the
        // error.
        GLint v = GLint(kUntouched);
        gl.GetIntegerv(0x1234, &v);
        out.push_back({"error.unknownPname", 'i', {double(v)}});
        error("error.unknownPname");
        // A real enumerant but not a matrix mode, so the modelview stays current for the calls
        // below.
        gl.MatrixMode(GL_TEXTURE_2D);
        error("error.matrixMode");
        // The near distance of a frustum must be above zero. The two calls after this one have
        // equal left and right, then equal bottom and top, which would divide by zero.
        gl.Frustum(-1, 1, -1, 1, 0, 10);
        error("error.frustumNear");
        gl.Frustum(1, 1, -1, 1, 1, 10);
        error("error.frustumFlat");
        gl.Ortho(-1, 1, 2, 2, -1, 1);
        error("error.orthoFlat");
        gl.PopMatrix();
        error("error.underflow");
        // The first error sticks until it is read.
        gl.MatrixMode(0x1234);
        // Two errors are now raised, the unknown mode and an underflow. GL holds on to the first,
        // so "error.first" is the invalid enumerant and "error.cleared" is GL_NO_ERROR.
        gl.PopMatrix();
        error("error.first");
        error("error.cleared");
        // None of the refused calls may have touched the matrix, so this should still be the
        // identity.
        query("error.after", kStacks[0].matrix);
    }

    // One texture setter and what the three texture queries answer after it.
    // Integer answers only where GL and the driver convert alike (enumerants
    // and levels; colours and fractions convert by the driver's own rules).
    struct TextureStep {
        const char* name;
        // For texture generation the target is the coordinate, GL_S to GL_Q.
        GLenum target, pname;
        // Enumerants travel as floats too, since the setters are the fv forms. They are small
        // integers and therefore exact: GL_LINEAR_MIPMAP_NEAREST is 9985.
        GLfloat values[4];
        // How many values are recorded, at most 4. Unused elements of values are zero.
        int count;
        bool integers;
    };

    // Each step's setter, then the float and integer answers of its pname
    // (asked of queryTarget, or of the step's own target when 0).
    template <size_t N>
    void steps(const std::string& prefix, const TextureStep (&list)[N], void (*set)(GLenum, GLenum, const GLfloat*),
               void (*getf)(GLenum, GLenum, GLfloat*), void (*geti)(GLenum, GLenum, GLint*), GLenum queryTarget)
    {
        // The array length is a template parameter, so a table can grow without a separate count
        // to keep up to date.
        for (const TextureStep& t : list) {
            const std::string key = prefix + "." + t.name;
            // A shared query target lets a step set through a wrong target and still read the
            // right one: "unknownTarget" of textureParameters sets on GL_TEXTURE_ENV and reads
            // GL_TEXTURE_2D.
            const GLenum target = queryTarget ? queryTarget : t.target;
            set(t.target, t.pname, t.values);
            // Keeps the setter's error apart from that of the queries, which goes under ".get".
            error(key);
            GLfloat f[4] = {GLfloat(kUntouched), GLfloat(kUntouched), GLfloat(kUntouched), GLfloat(kUntouched)};
            getf(target, t.pname, f);
            out.push_back({key, 'f', std::vector<double>(f, f + t.count)});
            if (t.integers) {
                GLint i[4] = {GLint(kUntouched), GLint(kUntouched), GLint(kUntouched), GLint(kUntouched)};
                geti(target, t.pname, i);
                out.push_back({key, 'i', std::vector<double>(i, i + t.count)});
            }
            error(key + ".get");
        }
    }

    void textureParameters(const std::string& unit)
    {
        // Refused steps follow the setting they must leave alone. A mipmap filter is not legal for
        // magnification, so "magFilterMipmap" should still read GL_NEAREST, and "maxLevelNegative"
        // should still read 5.
        static const TextureStep kSteps[] = {
            {"minFilter", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, {GL_LINEAR_MIPMAP_NEAREST}, 1, true},
            {"magFilter", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, {GL_NEAREST}, 1, true},
            {"magFilterMipmap", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, {GL_LINEAR_MIPMAP_LINEAR}, 1, true},
            {"wrapS", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, {GL_CLAMP}, 1, true},
            {"wrapT", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, {GL_CLAMP_TO_EDGE}, 1, true},
            {"wrapR", GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, {GL_CLAMP}, 1, true},
            {"border", GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, {0.25f, 1.5f, -0.5f, 0.75f}, 4, false},
            {"priority", GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, {0.5f}, 1, false},
            {"minLod", GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, {-2.0f}, 1, true},
            {"maxLod", GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, {8.0f}, 1, true},
            {"baseLevel", GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, {1.0f}, 1, true},
            {"maxLevel", GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, {5.0f}, 1, true},
            {"maxLevelNegative", GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, {-1.0f}, 1, true},
            {"unknownTarget", GL_TEXTURE_ENV, GL_TEXTURE_MAG_FILTER, {GL_NEAREST}, 1, true},
        };
        steps("texparam." + unit, kSteps, gl.TexParameterfv, gl.GetTexParameterfv, gl.GetTexParameteriv, GL_TEXTURE_2D);
    }

    void textureEnvironment(const std::string& unit)
    {
        // The environment belongs to the texture unit, not to the bound texture, so textures()
        // runs this table once per unit. "unknownMode" should still read GL_ADD from the step
        // before it.
        static const TextureStep kSteps[] = {
            {"decal", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, {GL_DECAL}, 1, true},
            {"add", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, {GL_ADD}, 1, true},
            {"unknownMode", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, {GL_LINEAR}, 1, true},
            {"color", GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, {0.5f, -1.0f, 2.0f, 0.25f}, 4, false},
            {"combine", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, {GL_COMBINE_EXT}, 1, true},
            {"combineRgb", GL_TEXTURE_ENV, GL_COMBINE_RGB_EXT, {GL_ADD_SIGNED_EXT}, 1, true},
            {"combineAlpha", GL_TEXTURE_ENV, GL_COMBINE_ALPHA_EXT, {GL_INTERPOLATE_EXT}, 1, true},
            {"source1Rgb", GL_TEXTURE_ENV, GL_SOURCE1_RGB_EXT, {GL_CONSTANT_EXT}, 1, true},
            {"source2Alpha", GL_TEXTURE_ENV, GL_SOURCE2_ALPHA_EXT, {GL_PRIMARY_COLOR_EXT}, 1, true},
            {"operand0Rgb", GL_TEXTURE_ENV, GL_OPERAND0_RGB_EXT, {GL_ONE_MINUS_SRC_COLOR}, 1, true},
            {"operand1Alpha", GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_EXT, {GL_ONE_MINUS_SRC_ALPHA}, 1, true},
            {"rgbScale", GL_TEXTURE_ENV, GL_RGB_SCALE_EXT, {2.0f}, 1, true},
            {"alphaScale", GL_TEXTURE_ENV, GL_ALPHA_SCALE, {4.0f}, 1, true},
        };
        steps("texenv." + unit, kSteps, gl.TexEnvfv, gl.GetTexEnvfv, gl.GetTexEnviv, GL_TEXTURE_ENV);
        // Sends the GL_DECAL value of the first step to a target that is no environment. There is
        // no answer to read, so it goes without steps().
        gl.TexEnvfv(GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, kSteps[0].values);
        error("texenv." + unit + ".unknownTarget");
    }

    void textureGeneration(const std::string& unit)
    {
        // A sphere map exists for S and T alone, so "rSphere" is refused and should read the
        // initial GL_EYE_LINEAR.
        static const TextureStep kSteps[] = {
            {"sMode", GL_S, GL_TEXTURE_GEN_MODE, {GL_OBJECT_LINEAR}, 1, true},
            {"tMode", GL_T, GL_TEXTURE_GEN_MODE, {GL_SPHERE_MAP}, 1, true},
            {"rSphere", GL_R, GL_TEXTURE_GEN_MODE, {GL_SPHERE_MAP}, 1, true},
            {"qMode", GL_Q, GL_TEXTURE_GEN_MODE, {GL_EYE_LINEAR}, 1, true},
            {"sObject", GL_S, GL_OBJECT_PLANE, {1, 2, 3, 4}, 4, true},
            {"tEye", GL_T, GL_EYE_PLANE, {0, 0, 1, 0}, 4, true},
        };
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        // GL multiplies an eye plane by the inverse modelview when it is set, so the plane 0, 0,
        // 1, 0 of "tEye" reads back as 0, 0, 1, 5. The object plane of "sObject" is kept as given.
        gl.Translatef(0, 0, -5);
        // The 0 makes each step query its own target, since every coordinate has its own settings.
        steps("texgen." + unit, kSteps, gl.TexGenfv, gl.GetTexGenfv, gl.GetTexGeniv, 0);
        gl.LoadIdentity();
    }

    // Follows texture names from creation to deletion, and runs the parameter, environment and
    // generation tables on units 0 and 1, each with a texture of its own bound.
    void textures()
    {
        GLuint names[3] = {};
        gl.GenTextures(3, names);
        out.push_back({"tex.gen", 'i', {double(names[0]), double(names[1]), double(names[2])}});
        // GenTextures merely reserves a name. It becomes a texture at its first bind, so this must
        // be asked before the loop and should answer false.
        out.push_back({"tex.isBeforeBind", 'n', {double(gl.IsTexture(names[0]))}});
        const Query binding{GL_TEXTURE_BINDING_2D, "binding2D", 1};
        // Unit 0 gets names[0] and unit 1 gets names[1]. Unit 1 is still active after the loop,
        // and the calls below depend on that.
        for (int unit = 0; unit < 2; ++unit) {
            const std::string u = unit ? "unit1" : "unit0";
            gl.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
            error("tex." + u + ".active");
            gl.BindTexture(GL_TEXTURE_2D, names[unit]);
            error("tex." + u + ".bind");
            query("tex." + u, binding);
            out.push_back({"tex." + u + ".isTexture", 'n', {double(gl.IsTexture(names[unit]))}});
            textureParameters(u);
            textureEnvironment(u);
            textureGeneration(u);
        }
        // The first bind made names[0] a 2D texture for good, so binding it as a 1D one is an
        // error.
        gl.BindTexture(GL_TEXTURE_1D, names[0]);
        error("tex.bindOtherDimension");
        const GLclampf priorities[2] = {0.25f, 0.75f};
        gl.PrioritizeTextures(2, names, priorities);
        error("tex.prioritize");
        GLfloat p = GLfloat(kUntouched);
        // Asks the texture bound to the active unit 1, which is names[1], so the expected answer
        // is 0.75.
        gl.GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, &p);
        out.push_back({"tex.prioritized", 'f', {double(p)}});
        // Deleting a bound texture sets its binding back to 0, which "tex.deleted" reads. The
        // texture of unit 0 is not affected.
        gl.DeleteTextures(1, &names[1]);
        error("tex.delete");
        query("tex.deleted", binding);
        out.push_back({"tex.deletedIsTexture", 'n', {double(gl.IsTexture(names[1]))}});
        // Later sections expect unit 0 to be active; its binding should still be names[0].
        gl.ActiveTextureARB(GL_TEXTURE0_ARB);
        query("tex.unit0", binding);
        query("tex", Query{GL_ACTIVE_TEXTURE_ARB, "active", 1});
        // A negative count is an error, and the name array is not used again after it.
        gl.GenTextures(-1, names);
        error("tex.genNegative");
    }

    // Pixel store, transfer, zoom, maps and the read buffer: each setting
    // read back, refused settings among them, then every map's entries in
    // the three forms.
    void pixels()
    {
        struct Step {
            const char* name;
            void (*run)(const ProbeGl& gl);
            std::vector<Query> queries;
        };
// The count is fixed at 1, because each pixel query here has a single value.
#define KX_Q(pname) Query{pname, #pname + 3, 1}
        // Colour entries at 0 and 1 only: GLs differ in how they round
        // the integer forms of the values between.
        static const GLfloat kColors[3] = {0.0f, 1.0f, 0.0f};
        // These arrays are static because the setters are lambdas without captures, which cannot
        // reach ordinary locals. For a colour map the largest unsigned integer stands for 1.0.
        static const GLuint kUints[2] = {0, 0xFFFFFFFFu};
        static const GLushort kUshorts[4] = {0, 65535, 65535, 0};
        static const GLfloat kStencil[2] = {2.0f, 7.0f};
        // Index maps keep their entries as plain numbers, so 3 and 5 should come back unscaled.
        static const GLuint kIndices[2] = {3, 5};
        // The first step sets just the read buffer, so its other answers are the state as found.
        // Alignment 3 is refused and should leave 1, and the skip of -0.4 tests rounding, since
        // the nearest integer is 0 and not negative. Steps with no queries record their error
        // alone.
        const Step steps[] = {
            {"initial", [](const ProbeGl& gl) { gl.ReadBuffer(GL_FRONT); },
             {KX_Q(GL_UNPACK_SWAP_BYTES), KX_Q(GL_UNPACK_LSB_FIRST), KX_Q(GL_UNPACK_ROW_LENGTH),
              KX_Q(GL_UNPACK_SKIP_ROWS), KX_Q(GL_UNPACK_SKIP_PIXELS), KX_Q(GL_UNPACK_ALIGNMENT),
              KX_Q(GL_UNPACK_SKIP_IMAGES), KX_Q(GL_UNPACK_IMAGE_HEIGHT), KX_Q(GL_PACK_SWAP_BYTES),
              KX_Q(GL_PACK_LSB_FIRST), KX_Q(GL_PACK_ROW_LENGTH), KX_Q(GL_PACK_SKIP_ROWS), KX_Q(GL_PACK_SKIP_PIXELS),
              KX_Q(GL_PACK_ALIGNMENT), KX_Q(GL_PACK_SKIP_IMAGES), KX_Q(GL_PACK_IMAGE_HEIGHT), KX_Q(GL_MAP_COLOR),
              KX_Q(GL_MAP_STENCIL), KX_Q(GL_INDEX_SHIFT), KX_Q(GL_INDEX_OFFSET), KX_Q(GL_RED_SCALE),
              KX_Q(GL_GREEN_SCALE), KX_Q(GL_BLUE_SCALE), KX_Q(GL_ALPHA_SCALE), KX_Q(GL_RED_BIAS), KX_Q(GL_GREEN_BIAS),
              KX_Q(GL_BLUE_BIAS), KX_Q(GL_ALPHA_BIAS), KX_Q(GL_DEPTH_SCALE), KX_Q(GL_DEPTH_BIAS), KX_Q(GL_ZOOM_X),
              KX_Q(GL_ZOOM_Y), KX_Q(GL_READ_BUFFER), KX_Q(GL_PIXEL_MAP_I_TO_I_SIZE), KX_Q(GL_PIXEL_MAP_S_TO_S_SIZE),
              KX_Q(GL_PIXEL_MAP_I_TO_R_SIZE), KX_Q(GL_PIXEL_MAP_I_TO_A_SIZE), KX_Q(GL_PIXEL_MAP_R_TO_R_SIZE),
              KX_Q(GL_PIXEL_MAP_A_TO_A_SIZE), KX_Q(GL_MAX_PIXEL_MAP_TABLE)}},
            {"unpackAlignment", [](const ProbeGl& gl) { gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1); },
             {KX_Q(GL_UNPACK_ALIGNMENT)}},
            {"unpackAlignment3", [](const ProbeGl& gl) { gl.PixelStorei(GL_UNPACK_ALIGNMENT, 3); },
             {KX_Q(GL_UNPACK_ALIGNMENT)}},
            {"packAlignment8", [](const ProbeGl& gl) { gl.PixelStoref(GL_PACK_ALIGNMENT, 8.0f); },
             {KX_Q(GL_PACK_ALIGNMENT)}},
            {"unpackRowLength", [](const ProbeGl& gl) { gl.PixelStoref(GL_UNPACK_ROW_LENGTH, 2.5f); },
             {KX_Q(GL_UNPACK_ROW_LENGTH)}},
            {"packSkipRows", [](const ProbeGl& gl) { gl.PixelStoref(GL_PACK_SKIP_ROWS, -0.4f); },
             {KX_Q(GL_PACK_SKIP_ROWS)}},
            {"packRowLengthNegative", [](const ProbeGl& gl) { gl.PixelStorei(GL_PACK_ROW_LENGTH, -1); },
             {KX_Q(GL_PACK_ROW_LENGTH)}},
            {"swapBytes", [](const ProbeGl& gl) { gl.PixelStorei(GL_UNPACK_SWAP_BYTES, 7); },
             {KX_Q(GL_UNPACK_SWAP_BYTES)}},
            {"lsbFirst", [](const ProbeGl& gl) { gl.PixelStorei(GL_PACK_LSB_FIRST, GL_TRUE); },
             {KX_Q(GL_PACK_LSB_FIRST)}},
            {"skips", [](const ProbeGl& gl) {
                 gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 5);
                 gl.PixelStorei(GL_PACK_SKIP_IMAGES, 2);
                 gl.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, 16);
             },
             {KX_Q(GL_UNPACK_SKIP_PIXELS), KX_Q(GL_PACK_SKIP_IMAGES), KX_Q(GL_UNPACK_IMAGE_HEIGHT)}},
            {"unknownStore", [](const ProbeGl& gl) { gl.PixelStorei(GL_PACK_ALIGNMENT + 1, 1); }, {}},
            {"transfer", [](const ProbeGl& gl) {
                 // Some settings come in through the call of the other type, such as the red scale
                 // as an integer and the index shift as a float, to cover the conversion.
                 gl.PixelTransferi(GL_RED_SCALE, 2);
                 gl.PixelTransferf(GL_GREEN_BIAS, -0.25f);
                 gl.PixelTransferf(GL_INDEX_SHIFT, 3.0f);
                 gl.PixelTransferi(GL_INDEX_OFFSET, -2);
                 gl.PixelTransferi(GL_MAP_COLOR, 1);
                 gl.PixelTransferf(GL_DEPTH_SCALE, 0.5f);
                 gl.PixelTransferf(GL_ALPHA_BIAS, 0.75f);
             },
             {KX_Q(GL_RED_SCALE), KX_Q(GL_GREEN_BIAS), KX_Q(GL_INDEX_SHIFT), KX_Q(GL_INDEX_OFFSET), KX_Q(GL_MAP_COLOR),
              KX_Q(GL_DEPTH_SCALE), KX_Q(GL_ALPHA_BIAS)}},
            {"unknownTransfer", [](const ProbeGl& gl) { gl.PixelTransferf(0x0D16, 1.0f); }, {}},
            {"zoom", [](const ProbeGl& gl) { gl.PixelZoom(2.0f, -1.5f); }, {KX_Q(GL_ZOOM_X), KX_Q(GL_ZOOM_Y)}},
            {"mapColors", [](const ProbeGl& gl) { gl.PixelMapfv(GL_PIXEL_MAP_R_TO_R, 3, kColors); },
             {KX_Q(GL_PIXEL_MAP_R_TO_R_SIZE)}},
            {"mapUints", [](const ProbeGl& gl) { gl.PixelMapuiv(GL_PIXEL_MAP_G_TO_G, 2, kUints); },
             {KX_Q(GL_PIXEL_MAP_G_TO_G_SIZE)}},
            {"mapUshorts", [](const ProbeGl& gl) { gl.PixelMapusv(GL_PIXEL_MAP_I_TO_B, 4, kUshorts); },
             {KX_Q(GL_PIXEL_MAP_I_TO_B_SIZE)}},
            {"mapStencil", [](const ProbeGl& gl) { gl.PixelMapfv(GL_PIXEL_MAP_S_TO_S, 2, kStencil); },
             {KX_Q(GL_PIXEL_MAP_S_TO_S_SIZE)}},
            {"mapIndices", [](const ProbeGl& gl) { gl.PixelMapuiv(GL_PIXEL_MAP_I_TO_I, 2, kIndices); },
             {KX_Q(GL_PIXEL_MAP_I_TO_I_SIZE)}},
            {"mapIndexNotPowerOfTwo", [](const ProbeGl& gl) { gl.PixelMapfv(GL_PIXEL_MAP_I_TO_R, 3, kColors); },
             {KX_Q(GL_PIXEL_MAP_I_TO_R_SIZE)}},
            {"mapTooLarge", [](const ProbeGl& gl) { gl.PixelMapfv(GL_PIXEL_MAP_A_TO_A, 65537, kColors); },
             {KX_Q(GL_PIXEL_MAP_A_TO_A_SIZE)}},
            {"mapUnknown", [](const ProbeGl& gl) { gl.PixelMapfv(GL_PIXEL_MAP_A_TO_A + 1, 1, kColors); }, {}},
            {"readAux", [](const ProbeGl& gl) { gl.ReadBuffer(GL_AUX0); }, {KX_Q(GL_READ_BUFFER)}},
            {"readFrontLeft", [](const ProbeGl& gl) { gl.ReadBuffer(GL_FRONT_LEFT); }, {KX_Q(GL_READ_BUFFER)}},
        };
#undef KX_Q
        for (const Step& step : steps) {
            const std::string key = std::string("pixel.") + step.name;
            step.run(gl);
            error(key);
            for (const Query& q : step.queries)
                query(key, q);
        }
        // Relies on GL numbering the ten maps in sequence, from index to index up to alpha to
        // alpha.
        for (GLenum map = GL_PIXEL_MAP_I_TO_I; map <= GL_PIXEL_MAP_A_TO_A; ++map) {
            const std::string key = "pixel.map." + hex(map);
            GLint size = 0;
            // The size names run in the same order as the maps, so the offset carries over:
            // GL_PIXEL_MAP_G_TO_G is 7 after the first, and so is its size name.
            gl.GetIntegerv(GL_PIXEL_MAP_I_TO_I_SIZE + (map - GL_PIXEL_MAP_I_TO_I), &size);
            // One element longer than the map. The extra one is recorded too and keeps its marker
            // unless the GL writes past the size it reported.
            std::vector<GLfloat> f(size_t(size) + 1, GLfloat(kUntouched));
            // kUntouched is negative and does not fit the unsigned types; 0xDEAD fits both and
            // appears as 57005.
            std::vector<GLuint> ui(size_t(size) + 1, 0xDEADu);
            std::vector<GLushort> us(size_t(size) + 1, 0xDEAD);
            gl.GetPixelMapfv(map, f.data());
            gl.GetPixelMapuiv(map, ui.data());
            gl.GetPixelMapusv(map, us.data());
            out.push_back({key, 'f', std::vector<double>(f.begin(), f.end())});
            out.push_back({key, 'i', std::vector<double>(ui.begin(), ui.end())});
            // Has a key of its own because it shares form 'i' with the record before it.
            out.push_back({key + ".usv", 'i', std::vector<double>(us.begin(), us.end())});
            // Covers the size query and the three reads together.
            error(key + ".get");
        }
        GLfloat f = GLfloat(kUntouched);
        gl.GetPixelMapfv(GL_PIXEL_MAP_A_TO_A + 1, &f);
        error("pixel.map.unknown.get");
    }

    // Each group pushed, changed and popped: the answers before the push,
    // after the change and after the pop, then the depth limits of both
    // stacks.
    void attribStacks()
    {
        // One attribute group: the mask to push, a change to make and the queries that show it.
        struct Step {
            const char* name;
            GLbitfield mask;
            // Should stay within the state its mask covers, since anything else would remain
            // changed after the pop and reach the following steps.
            void (*change)(const ProbeGl& gl);
            std::vector<Query> queries;
        };
#define KX_Q(pname, count) Query{pname, #pname + 3, count}
        // Static for the same reason as the arrays in pixels(): the lambda that uses it captures
        // nothing.
        static const GLdouble kPlane[4] = {1, -2, 0.5, 3};
        const Step steps[] = {
            {"accum", GL_ACCUM_BUFFER_BIT, [](const ProbeGl& gl) { gl.ClearAccum(0.25f, 0.5f, -1, 1); },
             {KX_Q(GL_ACCUM_CLEAR_VALUE, 4)}},
            {"color", GL_COLOR_BUFFER_BIT,
             [](const ProbeGl& gl) {
                 // The colour buffer group holds the enables for dither, blending and the alpha
                 // test as well as these values, so the pop brings them back too.
                 gl.AlphaFunc(GL_NOTEQUAL, 0.75f);
                 gl.BlendFunc(GL_ONE, GL_ONE);
                 gl.LogicOp(GL_AND);
                 gl.ClearColor(0.5f, 0.25f, 0, 1);
                 gl.ColorMask(0, 1, 0, 1);
                 gl.Disable(GL_DITHER);
                 gl.Enable(GL_BLEND);
                 gl.Enable(GL_ALPHA_TEST);
             },
             {KX_Q(GL_ALPHA_TEST_FUNC, 1), KX_Q(GL_ALPHA_TEST_REF, 1), KX_Q(GL_BLEND_SRC, 1), KX_Q(GL_BLEND_DST, 1),
              KX_Q(GL_LOGIC_OP_MODE, 1), KX_Q(GL_COLOR_CLEAR_VALUE, 4), KX_Q(GL_COLOR_WRITEMASK, 4),
              KX_Q(GL_DITHER, 1), KX_Q(GL_BLEND, 1), KX_Q(GL_ALPHA_TEST, 1)}},
            {"depth", GL_DEPTH_BUFFER_BIT,
             [](const ProbeGl& gl) {
                 gl.DepthFunc(GL_NOTEQUAL);
                 // rasterState left the depth mask off, so switching it on is the change here.
                 gl.DepthMask(GL_TRUE);
                 gl.ClearDepth(0.125);
                 gl.Enable(GL_DEPTH_TEST);
             },
             {KX_Q(GL_DEPTH_FUNC, 1), KX_Q(GL_DEPTH_WRITEMASK, 1), KX_Q(GL_DEPTH_CLEAR_VALUE, 1),
              KX_Q(GL_DEPTH_TEST, 1)}},
            // No light: the reference GL leaves a light on that a pop of
            // the enable group turns off (the driver's tests cover lights).
            {"enable", GL_ENABLE_BIT,
             [](const ProbeGl& gl) {
                 // The enable group saves the on and off state alone. Some of these, such as fog,
                 // are saved by their own group as well and appear again in that step.
                 for (GLenum cap : {GL_CULL_FACE, GL_TEXTURE_2D, GL_CLIP_PLANE2, GL_NORMALIZE, GL_FOG})
                     gl.Enable(cap);
                 gl.Disable(GL_DITHER);
             },
             {KX_Q(GL_CULL_FACE, 1), KX_Q(GL_TEXTURE_2D, 1), KX_Q(GL_CLIP_PLANE2, 1), KX_Q(GL_NORMALIZE, 1),
              KX_Q(GL_FOG, 1), KX_Q(GL_DITHER, 1)}},
            {"fog", GL_FOG_BIT,
             [](const ProbeGl& gl) {
                 gl.Fogf(GL_FOG_DENSITY, 0.75f);
                 gl.Fogi(GL_FOG_MODE, GL_EXP2);
                 gl.Fogf(GL_FOG_END, 4);
                 gl.Enable(GL_FOG);
             },
             {KX_Q(GL_FOG_DENSITY, 1), KX_Q(GL_FOG_MODE, 1), KX_Q(GL_FOG_END, 1), KX_Q(GL_FOG, 1)}},
            {"hint", GL_HINT_BIT,
             [](const ProbeGl& gl) {
                 gl.Hint(GL_FOG_HINT, GL_FASTEST);
                 gl.Hint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
             },
             {KX_Q(GL_FOG_HINT, 1), KX_Q(GL_POLYGON_SMOOTH_HINT, 1)}},
            {"line", GL_LINE_BIT,
             [](const ProbeGl& gl) {
                 gl.LineWidth(5);
                 gl.LineStipple(7, 0x0F0F);
                 gl.Enable(GL_LINE_STIPPLE);
             },
             {KX_Q(GL_LINE_WIDTH, 1), KX_Q(GL_LINE_STIPPLE_PATTERN, 1), KX_Q(GL_LINE_STIPPLE_REPEAT, 1),
              KX_Q(GL_LINE_STIPPLE, 1)}},
            {"point", GL_POINT_BIT,
             [](const ProbeGl& gl) {
                 gl.PointSize(4);
                 gl.Enable(GL_POINT_SMOOTH);
             },
             {KX_Q(GL_POINT_SIZE, 1), KX_Q(GL_POINT_SMOOTH, 1)}},
            {"polygon", GL_POLYGON_BIT,
             [](const ProbeGl& gl) {
                 gl.CullFace(GL_FRONT);
                 // rasterState left GL_CW, so the GL default counts as a change at this point.
                 gl.FrontFace(GL_CCW);
                 gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
                 gl.PolygonOffset(-1, 4);
                 gl.Enable(GL_POLYGON_OFFSET_LINE);
                 gl.Enable(GL_CULL_FACE);
             },
             {KX_Q(GL_CULL_FACE_MODE, 1), KX_Q(GL_FRONT_FACE, 1), KX_Q(GL_POLYGON_MODE, 2),
              KX_Q(GL_POLYGON_OFFSET_FACTOR, 1), KX_Q(GL_POLYGON_OFFSET_UNITS, 1), KX_Q(GL_POLYGON_OFFSET_LINE, 1),
              KX_Q(GL_CULL_FACE, 1)}},
            {"scissor", GL_SCISSOR_BIT,
             [](const ProbeGl& gl) {
                 gl.Scissor(3, 4, 5, 6);
                 gl.Enable(GL_SCISSOR_TEST);
             },
             {KX_Q(GL_SCISSOR_BOX, 4), KX_Q(GL_SCISSOR_TEST, 1)}},
            {"stencil", GL_STENCIL_BUFFER_BIT,
             [](const ProbeGl& gl) {
                 gl.StencilFunc(GL_LEQUAL, 2, 0x07);
                 gl.StencilOp(GL_REPLACE, GL_KEEP, GL_DECR);
                 gl.StencilMask(0x03);
                 gl.ClearStencil(5);
                 gl.Enable(GL_STENCIL_TEST);
             },
             {KX_Q(GL_STENCIL_FUNC, 1), KX_Q(GL_STENCIL_REF, 1), KX_Q(GL_STENCIL_VALUE_MASK, 1),
              KX_Q(GL_STENCIL_FAIL, 1), KX_Q(GL_STENCIL_WRITEMASK, 1), KX_Q(GL_STENCIL_CLEAR_VALUE, 1),
              KX_Q(GL_STENCIL_TEST, 1)}},
            {"texture", GL_TEXTURE_BIT,
             [](const ProbeGl& gl) {
                 // Swaps the binding before setting the filter, so the filter goes to the default
                 // texture and not to the one bound at the push.
                 gl.BindTexture(GL_TEXTURE_2D, 0);
                 const GLfloat nearest = GL_NEAREST, decal = GL_DECAL;
                 gl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &nearest);
                 gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &decal);
                 // Comes last, so the calls above act on unit 0. The pop should make unit 0 active
                 // again.
                 gl.ActiveTextureARB(GL_TEXTURE1_ARB);
             },
             {KX_Q(GL_TEXTURE_BINDING_2D, 1), KX_Q(GL_ACTIVE_TEXTURE_ARB, 1)}},
            {"transform", GL_TRANSFORM_BIT,
             [](const ProbeGl& gl) {
                 // A clip plane is transformed by the modelview matrix whichever mode is current,
                 // so changing the mode first does not affect the plane.
                 gl.MatrixMode(GL_PROJECTION);
                 gl.ClipPlane(GL_CLIP_PLANE4, kPlane);
                 gl.Enable(GL_CLIP_PLANE4);
                 gl.Enable(GL_RESCALE_NORMAL);
             },
             {KX_Q(GL_MATRIX_MODE, 1), KX_Q(GL_CLIP_PLANE4, 1), KX_Q(GL_RESCALE_NORMAL, 1)}},
            {"viewport", GL_VIEWPORT_BIT,
             [](const ProbeGl& gl) {
                 gl.Viewport(2, 3, 20, 10);
                 gl.DepthRange(0.75, 0.25);
             },
             {KX_Q(GL_VIEWPORT, 4), KX_Q(GL_DEPTH_RANGE, 2)}},
        };
#undef KX_Q
        // Three rounds of the same queries: before the push, after the change and after the pop.
        // When the group is restored, the first and the last agree.
        for (const Step& step : steps) {
            const std::string key = std::string("attrib.") + step.name;
            for (const Query& q : step.queries)
                query(key + ".pushed", q);
            gl.PushAttrib(step.mask);
            error(key + ".push");
            step.change(gl);
            // Covers the whole change; if several of its calls failed, the first error is the one
            // recorded.
            error(key + ".change");
            for (const Query& q : step.queries)
                query(key + ".changed", q);
            gl.PopAttrib();
            error(key + ".pop");
            for (const Query& q : step.queries)
                query(key + ".popped", q);
        }
        // The texture group's objects and units, and the clip plane of the
        // transform group, after a push of everything.
        gl.PushAttrib(GL_ALL_ATTRIB_BITS);
        // The changes pile up under a single push, and where two steps touch the same setting the
        // later one wins. Nothing is read until after the pop.
        for (const Step& step : steps)
            step.change(gl);
        gl.PopAttrib();
        // Covers the push, the changes and the pop, since no error was read in between.
        error("attrib.all.pop");
        // Some names belong to more than one step, GL_DITHER to "color" and "enable" for instance,
        // so their records repeat under the same key.
        for (const Step& step : steps)
            for (const Query& q : step.queries)
                query("attrib.all.popped", q);
        GLfloat f = GLfloat(kUntouched);
        // Reads the texture whose binding the pop restored, names[0] on unit 0, so the answer
        // should be its GL_LINEAR_MIPMAP_NEAREST and not the GL_NEAREST of the change.
        gl.GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &f);
        out.push_back({"attrib.all.minFilter", 'f', {double(f)}});
        // The pop should bring back GL_COMBINE_EXT, the last mode textureEnvironment set on unit
        // 0.
        gl.GetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &f);
        out.push_back({"attrib.all.envMode", 'f', {double(f)}});
        // Plane 4 is set nowhere but in the transform step, so after the pop it should be the
        // initial 0, 0, 0, 0.
        clipPlane("attrib.all.plane4", GL_CLIP_PLANE4);

        const Query depth{GL_ATTRIB_STACK_DEPTH, "ATTRIB_STACK_DEPTH", 1};
        const Query clientDepth{GL_CLIENT_ATTRIB_STACK_DEPTH, "CLIENT_ATTRIB_STACK_DEPTH", 1};
        // Runs the same limit test on the server and the client stack. Both rows have to come to
        // the same tuple type, or the braced list has no element type.
        for (auto [name, push, pop, q] :
             {std::tuple{"attrib.stack", gl.PushAttrib, gl.PopAttrib, depth},
              std::tuple{"attrib.clientStack", gl.PushClientAttrib, gl.PopClientAttrib, clientDepth}}) {
            const std::string key = name;
            int pushes = 0;
            GLenum e = GL_NO_ERROR;
            // Works like the loop in matrices(), but these stacks start empty: with a limit of 16
            // there are 16 good pushes and 17 is recorded.
            while (pushes < 64 && (push(GL_ALL_ATTRIB_BITS), e = gl.GetError()) == GL_NO_ERROR)
                ++pushes;
            out.push_back({key + ".overflow", 'i', {double(pushes + 1)}});
            out.push_back({key + ".overflow", 'e', {double(e)}});
            // Asked while the stack is full, so the depth should equal the number of good pushes.
            query(key + ".full", q);
            for (int k = 0; k < pushes; ++k)
                pop();
            error(key + ".popped");
            // The stack is empty by now, so this pop should underflow and leave the depth that
            // follows at 0.
            pop();
            error(key + ".underflow");
            query(key + ".empty", q);
        }
    }
};

}  // namespace

// Every name of the query list, by its name without the GL_ prefix (the
// names no header spells by their number).
struct ListedName {
    GLenum pname;
    const char* name;
    // Passed on to Probe::query, so the limit of 16 holds here too.
    int count;
};
// Names that start with GL_ lose it, and a name spelled as a number stays whole. The tests stop at
// the first mismatch, so a string shorter than three characters is not read past its end.
constexpr const char* withoutPrefix(const char* name)
{
    return name[0] == 'G' && name[1] == 'L' && name[2] == '_' ? name + 3 : name;
}
// Each KX_GET_NAME entry of the included list becomes one element, so a name added there is
// queried without a change here.
const ListedName kListedNames[] = {
#define KX_GET_NAME(pname, count) ListedName{GLenum(pname), withoutPrefix(#pname), count},
#include "get_names.def"
};

// The order is part of the result. errors() needs the matrix state clipPlanes leaves, and
// attribStacks changes settings that rasterState and textures left behind, so a section that moves
// can change the records of others.
std::vector<ProbeRecord> runStateProbe(const ProbeGl& gl)
{
    Probe p{gl, {}};
    // Takes an error left over from before the probe, so that it is not blamed on the first query.
    p.error("start");
    // Comes before the first setter, so the list reports the context as it was handed in.
    for (const ListedName& n : kListedNames)
        p.query("get", Query{n.pname, n.name, n.count});
    for (const Query& q : kInitialQueries)
        p.query("initial", q);
    p.matrices();
    p.namedMatrices();
    p.capabilities();
    p.viewportDepthScissor();
    p.clipPlanes();
    p.rasterState();
    p.errors();
    p.lighting();
    p.textures();
    p.pixels();
    p.attribStacks();
    return p.out;
}

// Records the projection matrix for an orthographic view as tall as the window and for one a row
// shorter. It returns with the projection mode current and the second matrix loaded.
std::vector<ProbeRecord> runOrthoProbe(const ProbeGl& gl)
{
    std::vector<ProbeRecord> out;
    gl.MatrixMode(GL_PROJECTION);
    for (auto [name, top] : {std::pair{"ortho.window", kProbeHeight}, std::pair{"ortho.shorter", kProbeHeight - 1}}) {
        // Ortho multiplies the current matrix, so without this the second round would record the
        // product of both.
        gl.LoadIdentity();
        gl.Ortho(0, kProbeWidth, 0, top, -1, 1);
        GLfloat m[16];
        gl.GetFloatv(GL_PROJECTION_MATRIX, m);
        // Column by column: element 0 is 2 / kProbeWidth and element 5 is 2 / top, so the rounds
        // differ there and not in the width.
        out.push_back({name, 'f', std::vector<double>(m, m + 16)});
    }
    return out;
}

// Writes one line per record: key, form and values, with spaces between. Keys must not contain
// white space, because parseProbe splits on it.
std::string formatProbe(const std::vector<ProbeRecord>& records)
{
    std::string text;
    char value[40];
    for (const ProbeRecord& r : records) {
        text += r.key;
        text += ' ';
        text += r.form;
        for (double v : r.values) {
            // %a prints the exact binary value, so the text reads back as the same double:
            // kUntouched becomes -0x1.81c8p+13 in the usual form. The longest such number has
            // about 24 characters and fits the buffer.
            std::snprintf(value, sizeof value, " %a", v);
            text += value;
        }
        text += '\n';
    }
    return text;
}

// The reverse of formatProbe. Records keep the order of the lines, and a record without values is
// still kept.
std::vector<ProbeRecord> parseProbe(const std::string& text)
{
    std::vector<ProbeRecord> records;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        ProbeRecord r;
        std::string form, value;
        // Skips blank lines and lines whose second word is not a single character, so other output
        // mixed into the text is mostly passed over.
        if (!(in >> r.key >> form) || form.size() != 1)
            continue;
        r.form = form[0];
        // Read as a word and converted by strtod, which accepts the hexadecimal form; extracting a
        // double from a stream does not do so reliably. A word that is no number becomes 0.
        while (in >> value)
            r.values.push_back(std::strtod(value.c_str(), nullptr));
        records.push_back(r);
    }
    return records;
}
