// The command part of the state probe, calling the GL of the program
// directly: every GL 1.2 command between glBegin and glEnd, at once, inside
// a list compiled in either mode and from a list called between glBegin and
// glEnd; the error cases of the query, list and Begin/End commands; and a
// clipped line in feedback with texturing off.  Keys start with "cmd.".
#define GL_GLEXT_PROTOTYPES
#include "state_probe.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

namespace {

// What a command may be handed.
GLubyte pixels[64 * 64 * 4];
// Scratch shared by setters and queries alike: a query such as GetLightfv writes here too, so an
// entry that needs particular numbers stores them in the same expression as its call and doesn't
// rely on what an earlier entry left.
GLfloat floats[64];
GLdouble doubles[64];
GLint ints[64];
GLuint uints[64];
GLushort ushorts[64];
GLboolean booleans[64];
GLvoid* pointer;
// Names filled in by runCommandProbe before the first command runs. The table entries read them
// when called, not when the table is built. emptyList is the first of eight reserved names: the
// probe compiles into the four after it, emptyList + 1 to emptyList + 4, so a new case can take a
// later one without clashing with other lists.
GLuint texture2D, texture3D, emptyList;
// GL keeps the address of this array and of selection after glFeedbackBuffer and glSelectBuffer
// return, and writes to them later, so both need static storage. The sizes handed to GL must not
// exceed 64.
GLfloat feedback[64];
GLuint selection[64];

// How GL treats a command while a list is compiled: recorded, or run at
// once (those that would upset the rest of the probe outside glBegin/glEnd
// are asked only where glBegin has run).
enum class Kind { Allowed, Compiled, AtOnce, AtOnceInsideOnly };

// One row of the table that beginEnd works through. The kind decides which of its steps are run
// and becomes part of the record keys.
struct Command {
    const char* name;
    Kind kind;
    // A plain function pointer, so the lambdas stored here can't capture anything; whatever they
    // need has to be at file scope.
    void (*call)();
};

// The kind leads the key, so that a comparison can tell the kinds apart.
const char* kindName(Kind k)
{
    // The default branch serves AtOnceInsideOnly, so a kind added to the enum without a case here
    // would share its key prefix.
    switch (k) {
    case Kind::Allowed: return "allowed";
    case Kind::Compiled: return "recorded";
    case Kind::AtOnce: return "atOnce";
    default: return "insideOnly";
    }
}

// The call is pasted as the body of a lambda without captures, and its result is dropped. An entry
// that needs several expressions must join them with the comma operator inside one extra pair of
// parentheses, or the preprocessor would take the commas as separators between macro arguments.
#define KX_RECORDED(name, call) Command{name, Kind::Compiled, [] { call; }}
#define KX_ALLOWED(name, call) Command{name, Kind::Allowed, [] { call; }}
#define KX_AT_ONCE(name, call) Command{name, Kind::AtOnce, [] { call; }}
#define KX_INSIDE_ONLY(name, call) Command{name, Kind::AtOnceInsideOnly, [] { call; }}

// Rows run in this order against one context. beginEnd executes the recorded kind only while a
// primitive is open, so GL should refuse PopMatrix or LoadIdentity rather than carry it out. The
// at-once kind does take effect in the GL_COMPILE step, where glBegin was merely recorded; a new
// row of that kind therefore has to undo what it changes, as ClientStates does by enabling and
// then disabling the array.
const Command kCommands[] = {
    // Taken between glBegin and glEnd.
    KX_ALLOWED("Vertex3f", glVertex3f(0, 0, 0)),
    KX_ALLOWED("Color4f", glColor4f(1, 1, 1, 1)),
    KX_ALLOWED("Color3ub", glColor3ub(255, 255, 255)),
    KX_ALLOWED("Index", glIndexi(1)),
    KX_ALLOWED("Normal3f", glNormal3f(0, 0, 1)),
    KX_ALLOWED("TexCoord2f", glTexCoord2f(0, 0)),
    KX_ALLOWED("MultiTexCoord2fARB", glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0, 0)),
    KX_ALLOWED("EdgeFlag", glEdgeFlag(GL_TRUE)),
    KX_ALLOWED("Materialfv", (floats[0] = 0.5f, glMaterialfv(GL_FRONT, GL_AMBIENT, floats))),
    KX_ALLOWED("Materialf", glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 2)),
    KX_ALLOWED("EvalCoord1f", glEvalCoord1f(0.5f)),
    KX_ALLOWED("EvalCoord2f", glEvalCoord2f(0.5f, 0.5f)),
    KX_ALLOWED("EvalPoint1", glEvalPoint1(0)),
    KX_ALLOWED("EvalPoint2", glEvalPoint2(0, 0)),
    KX_ALLOWED("ArrayElement", glArrayElement(0)),
    KX_ALLOWED("CallList", glCallList(emptyList)),
    KX_ALLOWED("CallLists", (uints[0] = emptyList, glCallLists(1, GL_UNSIGNED_INT, uints))),

    // Recorded in lists, refused between glBegin and glEnd.
    KX_RECORDED("Accum", glAccum(GL_ADD, 0)),
    KX_RECORDED("ActiveTextureARB", glActiveTextureARB(GL_TEXTURE0_ARB)),
    KX_RECORDED("AlphaFunc", glAlphaFunc(GL_ALWAYS, 0)),
    KX_RECORDED("BindTexture", glBindTexture(GL_TEXTURE_2D, texture2D)),
    KX_RECORDED("Bitmap", glBitmap(1, 1, 0, 0, 0, 0, pixels)),
    KX_RECORDED("BlendFunc", glBlendFunc(GL_ONE, GL_ZERO)),
    KX_RECORDED("Clear", glClear(GL_COLOR_BUFFER_BIT)),
    KX_RECORDED("ClearAccum", glClearAccum(0, 0, 0, 0)),
    KX_RECORDED("ClearColor", glClearColor(0, 0, 0, 0)),
    KX_RECORDED("ClearDepth", glClearDepth(1)),
    KX_RECORDED("ClearIndex", glClearIndex(0)),
    KX_RECORDED("ClearStencil", glClearStencil(0)),
    KX_RECORDED("ClipPlane", glClipPlane(GL_CLIP_PLANE0, doubles)),
    KX_RECORDED("ColorMask", glColorMask(1, 1, 1, 1)),
    KX_RECORDED("ColorMaterial", glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE)),
    KX_RECORDED("CopyPixels", glCopyPixels(0, 0, 1, 1, GL_COLOR)),
    KX_RECORDED("CopyTexImage1D", glCopyTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 0, 0, 1, 0)),
    KX_RECORDED("CopyTexImage2D", glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 1, 1, 0)),
    KX_RECORDED("CopyTexSubImage2D", glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 1, 1)),
    KX_RECORDED("CopyTexSubImage3D", glCopyTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 0, 0, 1, 1)),
    KX_RECORDED("CullFace", glCullFace(GL_BACK)),
    KX_RECORDED("DepthFunc", glDepthFunc(GL_LESS)),
    KX_RECORDED("DepthMask", glDepthMask(GL_TRUE)),
    KX_RECORDED("DepthRange", glDepthRange(0, 1)),
    KX_RECORDED("Disable", glDisable(GL_LINE_STIPPLE)),
    KX_RECORDED("DrawArrays", glDrawArrays(GL_POINTS, 0, 1)),
    KX_RECORDED("DrawBuffer", glDrawBuffer(GL_BACK)),
    KX_RECORDED("DrawElements", (uints[0] = 0, glDrawElements(GL_POINTS, 1, GL_UNSIGNED_INT, uints))),
    KX_RECORDED("DrawPixels", glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels)),
    KX_RECORDED("DrawRangeElements", (uints[0] = 0, glDrawRangeElements(GL_POINTS, 0, 0, 1, GL_UNSIGNED_INT, uints))),
    KX_RECORDED("Enable", glEnable(GL_DITHER)),
    KX_RECORDED("EvalMesh1", glEvalMesh1(GL_POINT, 0, 1)),
    KX_RECORDED("EvalMesh2", glEvalMesh2(GL_POINT, 0, 1, 0, 1)),
    KX_RECORDED("Fogf", glFogf(GL_FOG_DENSITY, 1)),
    KX_RECORDED("Fogi", glFogi(GL_FOG_MODE, GL_EXP)),
    KX_RECORDED("Fogfv", (floats[0] = 1, glFogfv(GL_FOG_START, floats))),
    KX_RECORDED("FrontFace", glFrontFace(GL_CCW)),
    KX_RECORDED("Frustum", glFrustum(-1, 1, -1, 1, 1, 10)),
    KX_RECORDED("Hint", glHint(GL_FOG_HINT, GL_DONT_CARE)),
    KX_RECORDED("IndexMask", glIndexMask(~0u)),
    KX_RECORDED("InitNames", glInitNames()),
    KX_RECORDED("Lightf", glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 0)),
    KX_RECORDED("Lighti", glLighti(GL_LIGHT0, GL_SPOT_CUTOFF, 180)),
    KX_RECORDED("Lightfv", (floats[0] = 0, floats[1] = 0, floats[2] = 1, floats[3] = 0,
                            glLightfv(GL_LIGHT0, GL_POSITION, floats))),
    KX_RECORDED("LightModelf", glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0)),
    KX_RECORDED("LightModeli", glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0)),
    KX_RECORDED("LightModelfv", (floats[0] = 0.2f, floats[1] = 0.2f, floats[2] = 0.2f, floats[3] = 1,
                                 glLightModelfv(GL_LIGHT_MODEL_AMBIENT, floats))),
    KX_RECORDED("LineStipple", glLineStipple(1, 0xFFFF)),
    KX_RECORDED("LineWidth", glLineWidth(1)),
    KX_RECORDED("ListBase", glListBase(0)),
    KX_RECORDED("LoadIdentity", glLoadIdentity()),
    KX_RECORDED("LoadMatrixf", (floats[0] = floats[5] = floats[10] = floats[15] = 1, glLoadMatrixf(floats))),
    KX_RECORDED("LoadName", glLoadName(1)),
    KX_RECORDED("LogicOp", glLogicOp(GL_COPY)),
    KX_RECORDED("Map1f", glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, floats)),
    KX_RECORDED("Map2f", glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 2, floats)),
    KX_RECORDED("MapGrid1f", glMapGrid1f(1, 0, 1)),
    KX_RECORDED("MapGrid2f", glMapGrid2f(1, 0, 1, 1, 0, 1)),
    KX_RECORDED("MatrixMode", glMatrixMode(GL_MODELVIEW)),
    KX_RECORDED("MultMatrixd", (doubles[0] = doubles[5] = doubles[10] = doubles[15] = 1, glMultMatrixd(doubles))),
    KX_RECORDED("Ortho", glOrtho(-1, 1, -1, 1, -1, 1)),
    KX_RECORDED("PassThrough", glPassThrough(1)),
    KX_RECORDED("PixelMapfv", (floats[0] = 0, glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 1, floats))),
    KX_RECORDED("PixelTransferf", glPixelTransferf(GL_RED_SCALE, 1)),
    KX_RECORDED("PixelZoom", glPixelZoom(1, 1)),
    KX_RECORDED("PointSize", glPointSize(1)),
    KX_RECORDED("PolygonMode", glPolygonMode(GL_FRONT_AND_BACK, GL_FILL)),
    KX_RECORDED("PolygonOffset", glPolygonOffset(0, 0)),
    KX_RECORDED("PolygonStipple", glPolygonStipple(pixels)),
    KX_RECORDED("PopAttrib", glPopAttrib()),
    KX_RECORDED("PopMatrix", glPopMatrix()),
    KX_RECORDED("PopName", glPopName()),
    KX_RECORDED("PrioritizeTextures", (floats[0] = 1, glPrioritizeTextures(1, &texture2D, floats))),
    KX_RECORDED("PushAttrib", glPushAttrib(GL_CURRENT_BIT)),
    KX_RECORDED("PushMatrix", glPushMatrix()),
    KX_RECORDED("PushName", glPushName(1)),
    KX_RECORDED("RasterPos2f", glRasterPos2f(0, 0)),
    KX_RECORDED("RasterPos4d", glRasterPos4d(0, 0, 0, 1)),
    KX_RECORDED("ReadBuffer", glReadBuffer(GL_BACK)),
    KX_RECORDED("Rectf", glRectf(0, 0, 0, 0)),
    KX_RECORDED("Rotatef", glRotatef(0, 0, 0, 1)),
    KX_RECORDED("Scaled", glScaled(1, 1, 1)),
    KX_RECORDED("Scissor", glScissor(0, 0, kProbeWidth, kProbeHeight)),
    KX_RECORDED("ShadeModel", glShadeModel(GL_SMOOTH)),
    KX_RECORDED("StencilFunc", glStencilFunc(GL_ALWAYS, 0, ~0u)),
    KX_RECORDED("StencilMask", glStencilMask(~0u)),
    KX_RECORDED("StencilOp", glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP)),
    KX_RECORDED("TexEnvi", glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)),
    KX_RECORDED("TexEnvf", glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)),
    KX_RECORDED("TexGeni", glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR)),
    KX_RECORDED("TexGenf", glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR)),
    KX_RECORDED("TexGend", glTexGend(GL_R, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR)),
    KX_RECORDED("TexImage1D", glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels)),
    KX_RECORDED("TexImage2D", glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels)),
    KX_RECORDED("TexImage3D", glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels)),
    KX_RECORDED("TexParameteri", glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)),
    KX_RECORDED("TexParameterf", glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)),
    KX_RECORDED("TexSubImage2D", glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels)),
    KX_RECORDED("TexSubImage3D", glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels)),
    KX_RECORDED("Translatef", glTranslatef(0, 0, 0)),
    KX_RECORDED("Viewport", glViewport(0, 0, kProbeWidth, kProbeHeight)),

    // Run at once while a list is compiled, refused between glBegin and
    // glEnd; each leaves the state as it found it.
    KX_AT_ONCE("AreTexturesResident", glAreTexturesResident(1, &texture2D, booleans)),
    KX_AT_ONCE("ClientActiveTextureARB", glClientActiveTextureARB(GL_TEXTURE0_ARB)),
    KX_AT_ONCE("ColorPointer", glColorPointer(4, GL_FLOAT, 0, nullptr)),
    KX_AT_ONCE("EdgeFlagPointer", glEdgeFlagPointer(0, nullptr)),
    KX_AT_ONCE("IndexPointer", glIndexPointer(GL_FLOAT, 0, nullptr)),
    KX_AT_ONCE("NormalPointer", glNormalPointer(GL_FLOAT, 0, nullptr)),
    KX_AT_ONCE("TexCoordPointer", glTexCoordPointer(4, GL_FLOAT, 0, nullptr)),
    KX_AT_ONCE("VertexPointer", glVertexPointer(4, GL_FLOAT, 0, nullptr)),
    KX_AT_ONCE("ClientStates", (glEnableClientState(GL_VERTEX_ARRAY), glDisableClientState(GL_VERTEX_ARRAY))),
    KX_AT_ONCE("ClientAttribs", (glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS), glPopClientAttrib())),
    KX_AT_ONCE("Lists", glDeleteLists(glGenLists(1), 1)),
    KX_AT_ONCE("IsList", glIsList(emptyList)),
    KX_AT_ONCE("Textures", (glGenTextures(1, uints), glDeleteTextures(1, uints))),
    KX_AT_ONCE("IsTexture", glIsTexture(texture2D)),
    KX_AT_ONCE("FeedbackBuffer", glFeedbackBuffer(64, GL_3D, feedback)),
    KX_AT_ONCE("SelectBuffer", glSelectBuffer(64, selection)),
    KX_AT_ONCE("Finish", glFinish()),
    KX_AT_ONCE("Flush", glFlush()),
    KX_AT_ONCE("RenderMode", glRenderMode(GL_RENDER)),
    KX_AT_ONCE("IsEnabled", glIsEnabled(GL_FOG)),
    KX_AT_ONCE("PixelStorei", glPixelStorei(GL_UNPACK_ALIGNMENT, 4)),
    KX_AT_ONCE("PixelStoref", glPixelStoref(GL_PACK_ALIGNMENT, 4)),
    KX_AT_ONCE("ReadPixels", glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels)),
    KX_AT_ONCE("GetBooleanv", glGetBooleanv(GL_FOG, booleans)),
    KX_AT_ONCE("GetIntegerv", glGetIntegerv(GL_MATRIX_MODE, ints)),
    KX_AT_ONCE("GetFloatv", glGetFloatv(GL_LINE_WIDTH, floats)),
    KX_AT_ONCE("GetDoublev", glGetDoublev(GL_DEPTH_RANGE, doubles)),
    KX_AT_ONCE("GetClipPlane", glGetClipPlane(GL_CLIP_PLANE0, doubles)),
    KX_AT_ONCE("GetLightfv", glGetLightfv(GL_LIGHT0, GL_DIFFUSE, floats)),
    KX_AT_ONCE("GetLightiv", glGetLightiv(GL_LIGHT0, GL_SPOT_CUTOFF, ints)),
    KX_AT_ONCE("GetMaterialfv", glGetMaterialfv(GL_FRONT, GL_DIFFUSE, floats)),
    KX_AT_ONCE("GetMaterialiv", glGetMaterialiv(GL_FRONT, GL_SHININESS, ints)),
    KX_AT_ONCE("GetMapfv", glGetMapfv(GL_MAP1_VERTEX_3, GL_ORDER, floats)),
    KX_AT_ONCE("GetPixelMapfv", glGetPixelMapfv(GL_PIXEL_MAP_R_TO_R, floats)),
    KX_AT_ONCE("GetPixelMapuiv", glGetPixelMapuiv(GL_PIXEL_MAP_R_TO_R, uints)),
    KX_AT_ONCE("GetPixelMapusv", glGetPixelMapusv(GL_PIXEL_MAP_R_TO_R, ushorts)),
    KX_AT_ONCE("GetPointerv", glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer)),
    KX_AT_ONCE("GetPolygonStipple", glGetPolygonStipple(pixels)),
    KX_AT_ONCE("GetString", glGetString(GL_VENDOR)),
    KX_AT_ONCE("GetTexEnvfv", glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, floats)),
    KX_AT_ONCE("GetTexGeniv", glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, ints)),
    KX_AT_ONCE("GetTexImage", glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels)),
    KX_AT_ONCE("GetTexLevelParameteriv", glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, ints)),
    KX_AT_ONCE("GetTexParameterfv", glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, floats)),
    KX_AT_ONCE("GetError", glGetError()),
    KX_INSIDE_ONLY("InterleavedArrays", glInterleavedArrays(GL_V2F, 0, floats)),
    KX_INSIDE_ONLY("NewList", glNewList(emptyList + 1, GL_COMPILE)),
};

#undef KX_RECORDED
#undef KX_ALLOWED
#undef KX_AT_ONCE
#undef KX_INSIDE_ONLY

// Gathers the records in the order the steps run. The steps share the GL context and its error
// flag, so each has to leave no primitive or list open and has to read its errors before the next
// one starts.
struct CommandProbe {
    std::vector<ProbeRecord> out;

    // Reading the error also clears it, so a record covers what happened since the previous call
    // of this method. When several commands failed in between, the first error is the one kept. It
    // must be called with no primitive open, since glGetError is itself an error between glBegin
    // and glEnd.
    void error(const std::string& key) { out.push_back({key, 'e', {double(glGetError())}}); }

    // A primitive with one vertex around the command.
    static void primitive(void (*call)())
    {
        // Under GL_COMPILE these calls are only recorded, so no primitive is open when the command
        // is reached; in immediate mode and under GL_COMPILE_AND_EXECUTE one is. beginEnd relies
        // on this difference.
        glBegin(GL_POINTS);
        glVertex2f(0, 0);
        call();
        // Closes the primitive whether or not the command was refused, so that the error can be
        // read afterwards.
        glEnd();
    }

    // Takes one command through up to four situations: directly inside a primitive, inside a
    // primitive while a list is compiled in each mode, when that list is called, and alone in a
    // list called from inside a primitive. The error is read after each step, so the key names the
    // step that caused it.
    void beginEnd(const Command& c)
    {
        // For example, the Accum row gives the key cmd.recorded.Accum, to which the steps add
        // .inside, .compile, .compile.called and so on.
        const std::string key = std::string("cmd.") + kindName(c.kind) + "." + c.name;
        primitive(c.call);
        error(key + ".inside");
        // Generated only after the .inside error has been read, as glGenLists would itself fail
        // with a primitive open. The same name is compiled anew by each step below, each
        // definition replacing the last.
        const GLuint list = glGenLists(1);
        // The inside-only commands stop here. Under GL_COMPILE they would run with no primitive
        // open and really take effect: InterleavedArrays would change the client's array state for
        // the rows after it.
        if (c.kind != Kind::AtOnceInsideOnly) {
            for (GLenum mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE}) {
                const std::string at = key + (mode == GL_COMPILE ? ".compile" : ".compileExecute");
                glNewList(list, mode);
                // In GL_COMPILE mode a recorded command goes into the list unexecuted, while an
                // at-once command runs now, outside any primitive. In GL_COMPILE_AND_EXECUTE mode
                // the glBegin has run as well, so both kinds meet an open primitive.
                primitive(c.call);
                glEndList();
                // Read before the list is called, so that an error raised while compiling isn't
                // mistaken for one raised by executing the list.
                error(at);
                // The list brings its own glBegin and glEnd, so a recorded command is now executed
                // inside a primitive. At-once commands were never stored, which leaves a plain
                // point to draw.
                glCallList(list);
                error(at + ".called");
            }
        }
        // The at-once kinds are left out because they don't enter a list: it would be empty, and
        // calling it inside a primitive would say nothing about the command.
        if (c.kind == Kind::Compiled || c.kind == Kind::Allowed) {
            glNewList(list, GL_COMPILE);
            // Recorded without a primitive around it, because the glBegin below supplies one when
            // the list is called; a glBegin in the list as well would raise an error of its own.
            c.call();
            glEndList();
            error(key + ".listed");
            glBegin(GL_POINTS);
            glVertex2f(0, 0);
            // glCallList is allowed inside a primitive, so an error found after glEnd comes from
            // the command within the list, not from the call.
            glCallList(list);
            glEnd();
            error(key + ".calledInside");
        }
        glDeleteLists(list, 1);
        // Takes up any error from deleting the list, which would otherwise be reported under the
        // next command's .inside key.
        error(key + ".done");
    }

    // The list commands between glBegin and glEnd: glEndList where a list
    // compiled and executed opened the primitive, glGetError's answer.
    void listCommands()
    {
        // The mode matters: with GL_COMPILE alone the glBegin would only be recorded, and the
        // glEndList below would end the list normally instead of meeting an open primitive.
        glNewList(emptyList + 2, GL_COMPILE_AND_EXECUTE);
        glBegin(GL_POINTS);
        glVertex2f(0, 0);
        glEndList();
        // Closes the primitive that is open in the context. As the refused glEndList leaves the
        // list under construction, this glEnd is recorded in it too.
        glEnd();
        error("cmd.EndList.insideCompileExecute");
        // Starts at -1, which can't equal the name of the list, so a query that writes nothing
        // gives 0 in the comparison below.
        GLint index = -1;
        glGetIntegerv(GL_LIST_INDEX, &index);
        // Stores whether the names match, not the name itself, because the numbers glGenLists
        // hands out may differ from one GL to another.
        out.push_back({"cmd.EndList.stillCompiling", 'i', {double(index == GLint(emptyList + 2))}});
        // With the primitive closed this one is accepted, and the list really ends. Without it the
        // glNewList further down would be refused.
        glEndList();
        error("cmd.EndList.after");
        // Asked with no list open. The -1 is not a list mode, so it would show in the record if GL
        // wrote no answer.
        GLint mode = -1;
        glGetIntegerv(GL_LIST_MODE, &mode);
        out.push_back({"cmd.listMode.after", 'i', {double(mode)}});
        glNewList(emptyList + 2, GL_COMPILE);
        // Queries aren't recorded in lists, so this one answers at once, while the list is still
        // being compiled.
        glGetIntegerv(GL_LIST_MODE, &mode);
        out.push_back({"cmd.listMode.compiling", 'i', {double(mode)}});
        glEndList();
        glBegin(GL_POINTS);
        glVertex2f(0, 0);
        // Asking for the error inside a primitive is itself an error: the call answers 0 and
        // leaves GL_INVALID_OPERATION behind. The answer is kept here, and the error it raised is
        // read after glEnd under a separate key.
        const GLenum answered = glGetError();
        glEnd();
        out.push_back({"cmd.GetError.answerInside", 'e', {double(answered)}});
        error("cmd.GetError.recordedInside");
    }

    // A call made in feedback or selection, back to rendering after it.
    static void inRenderMode(GLenum mode, void (*call)())
    {
        // Both buffers are set before the mode changes, because GL refuses to enter feedback or
        // selection without a buffer and refuses to replace the buffer of the mode it is in.
        // Setting both lets the caller pass either mode.
        glFeedbackBuffer(64, GL_3D, feedback);
        glSelectBuffer(64, selection);
        glRenderMode(mode);
        call();
        // The count of values or hits that this returns is dropped; the cases are about the error,
        // which survives the change of mode and is read by errorCases.
        glRenderMode(GL_RENDER);
    }

    // The error cases of the queries, the lists, glBegin/glEnd, glClear
    // and the pixel moves (empty ones too), each with the error it leaves.
    void errorCases()
    {
        // Same shape as Command but without a kind, as a case is run once and outside any
        // primitive or list.
        struct Case {
            const char* name;
            void (*call)();
        };
        // A case has to close what it opens, since the next one starts from the state it leaves.
        // BeginTwice needs just one glEnd because its second glBegin is refused, and
        // NewListWhileCompiling one glEndList for the same reason. Some cases break two rules at
        // once to show which is checked first: CallListsNegativeDoubles has a negative count, an
        // invalid value, and also a type that glCallLists doesn't take, an invalid enum.
        static const Case kCases[] = {
            {"GetUnknownName", [] { glGetIntegerv(0x1234, ints); }},
            {"GetStringUnknown", [] { glGetString(GL_EXTENSIONS + 1); }},
            {"GetClipPlaneEight", [] { glGetClipPlane(GL_CLIP_PLANE0 + 8, doubles); }},
            {"GetLightPastLast", [] { glGetLightfv(GL_LIGHT0 + 16, GL_DIFFUSE, floats); }},
            {"GetLightUnknown", [] { glGetLightfv(GL_LIGHT0, GL_SHININESS, floats); }},
            {"GetMaterialBothFaces", [] { glGetMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, floats); }},
            {"GetMaterialUnknown", [] { glGetMaterialfv(GL_FRONT, GL_POSITION, floats); }},
            {"GetTexEnvWrongTarget", [] { glGetTexEnvfv(GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, floats); }},
            {"GetTexEnvUnknown", [] { glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_MIN_FILTER, floats); }},
            {"GetTexGenUnknownCoord", [] { glGetTexGenfv(GL_Q + 1, GL_TEXTURE_GEN_MODE, floats); }},
            {"GetTexParameterWrongTarget", [] { glGetTexParameterfv(GL_TEXTURE_ENV, GL_TEXTURE_MIN_FILTER, floats); }},
            {"GetTexParameterUnknown", [] { glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, floats); }},
            {"GetTexLevelParameterUnknown", [] { glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_BORDER_COLOR, ints); }},
            {"GetTexLevelParameterTarget", [] { glGetTexLevelParameteriv(0x1234, 0, GL_TEXTURE_WIDTH, ints); }},
            {"GetTexImageBitmap", [] { glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_BITMAP, pixels); }},
            {"GetMapUnknownTarget", [] { glGetMapfv(GL_MAP1_VERTEX_4 + 1, GL_ORDER, floats); }},
            {"GetMapUnknownQuery", [] { glGetMapfv(GL_MAP1_VERTEX_3, GL_COEFF + 3, floats); }},
            {"GetPixelMapUnknown", [] { glGetPixelMapfv(GL_PIXEL_MAP_A_TO_A + 1, floats); }},
            {"GetPointervUnknown", [] { glGetPointerv(0x1234, &pointer); }},
            {"BeginUnknownMode", [] { glBegin(0x1234); }},
            {"BeginTwice", [] { glBegin(GL_POINTS); glVertex2f(0, 0); glBegin(GL_LINES); glEnd(); }},
            {"EndOutside", [] { glEnd(); }},
            {"NewListZero", [] { glNewList(0, GL_COMPILE); }},
            {"NewListBadMode", [] { glNewList(emptyList + 3, GL_COMPILE_AND_EXECUTE + 1); }},
            {"NewListWhileCompiling", [] { glNewList(emptyList + 3, GL_COMPILE); glNewList(emptyList + 4, GL_COMPILE); glEndList(); }},
            {"EndListOutside", [] { glEndList(); }},
            {"GenListsNegative", [] { glGenLists(-1); }},
            {"DeleteListsNegative", [] { glDeleteLists(1, -1); }},
            {"CallListsNegative", [] { glCallLists(-1, GL_UNSIGNED_INT, uints); }},
            {"CallListsDoubles", [] { glCallLists(1, GL_DOUBLE, uints); }},
            {"CallListsNoneDoubles", [] { glCallLists(0, GL_DOUBLE, uints); }},
            {"CallListsNegativeDoubles", [] { glCallLists(-1, GL_DOUBLE, uints); }},
            {"NewListModeZero", [] { glNewList(emptyList + 3, 0); }},
            {"ClearUnknownBit", [] { glClear(GL_COLOR_BUFFER_BIT | 1); }},
            {"ClearUnknownBitFeedback", [] { inRenderMode(GL_FEEDBACK, [] { glClear(0x80000000u); }); }},
            {"ClearUnknownBitSelect", [] { inRenderMode(GL_SELECT, [] { glClear(GL_DEPTH_BUFFER_BIT | 2); }); }},
            {"ReadPixelsIndexInRgba", [] { glReadPixels(0, 0, 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, pixels); }},
            {"ReadPixelsIndexEmpty", [] { glReadPixels(0, 0, 0, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, pixels); }},
            {"ReadPixelsIndexFeedback", [] { inRenderMode(GL_FEEDBACK, [] { glReadPixels(0, 0, 1, 1, GL_COLOR_INDEX, GL_FLOAT, pixels); }); }},
            {"ReadPixelsEmptyUnknownType", [] { glReadPixels(0, 0, 0, 1, GL_RGBA, GL_COLOR_INDEX, pixels); }},
            {"DrawPixelsEmptyUnknownFormat", [] { glDrawPixels(1, 0, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, pixels); }},
            {"CopyPixelsEmptyUnknownType", [] { glCopyPixels(0, 0, 0, 0, GL_RGBA); }},
            {"RenderModeUnknown", [] { glRenderMode(GL_SELECT + 1); }},
            {"FeedbackBufferNegative", [] { glFeedbackBuffer(-1, GL_3D, feedback); }},
            {"FeedbackBufferUnknownType", [] { glFeedbackBuffer(64, GL_4D_COLOR_TEXTURE + 1, feedback); }},
            {"SelectBufferNegative", [] { glSelectBuffer(-1, selection); }},
        };
        for (const Case& c : kCases) {
            c.call();
            error(std::string("cmd.error.") + c.name);
        }
    }

    // The four Get forms of a name, each followed by the error it left.
    void query(const std::string& step, GLenum pname, const char* name, int count)
    {
        // The step is part of the key because one name is asked for more than once: CURRENT_COLOR
        // appears under color4f, color3f and color4ub.
        const std::string key = "cmd.state." + step + "." + name;
        // Sixteen entries per form, so count must not be larger than that; the calls in
        // currentState ask for four at most.
        GLboolean b[16];
        GLint i[16];
        GLfloat f[16];
        GLdouble d[16];
        // An error is read after each form, so a form that fails is told apart from the other
        // three. An error left by the setter before the query shows up under the first key, the
        // one ending in /b.
        glGetBooleanv(pname, b);
        error(key + "/b");
        glGetIntegerv(pname, i);
        error(key + "/i");
        glGetFloatv(pname, f);
        error(key + "/f");
        glGetDoublev(pname, d);
        error(key + "/d");
        // The values are widened to double so that the four forms fit one record type; the letter
        // tells them apart, as they share a key. They differ where GL converts, for instance a
        // colour of 0.5 read as a boolean or an integer.
        out.push_back({key, 'b', std::vector<double>(b, b + count)});
        out.push_back({key, 'i', std::vector<double>(i, i + count)});
        out.push_back({key, 'f', std::vector<double>(f, f + count)});
        out.push_back({key, 'd', std::vector<double>(d, d + count)});
    }

    // The current values, the raster position, the grids, the buffers of
    // feedback and selection and the name stack, each set and read back.
    void currentState()
    {
// Passes the enum by value and by spelling. Stringizing doesn't expand the argument, so skipping
// three characters turns GL_CURRENT_COLOR into CURRENT_COLOR for the key.
#define KX_Q(step, pname, count) query(step, pname, #pname + 3, count)
        glColor4f(1, 0, 0.5f, 0.25f);
        KX_Q("color4f", GL_CURRENT_COLOR, 4);
        // Has no alpha argument, so the alpha read back should be 1 and not the 0.25 set just
        // above.
        glColor3f(0.25f, 0.75f, 1);
        KX_Q("color3f", GL_CURRENT_COLOR, 4);
        // Bytes are scaled by 255: 255 becomes 1, 64 about 0.251 and 128 about 0.502.
        glColor4ub(255, 64, 0, 128);
        KX_Q("color4ub", GL_CURRENT_COLOR, 4);
        glNormal3f(-1, 0.5f, 0);
        KX_Q("normal", GL_CURRENT_NORMAL, 3);
        // A fraction, so that the integer form shows how GL rounds: 2.75 gives 3 when rounded to
        // nearest and 2 when cut off.
        glIndexf(2.75f);
        KX_Q("index", GL_CURRENT_INDEX, 1);
        glEdgeFlag(GL_FALSE);
        KX_Q("edge", GL_EDGE_FLAG, 1);
        glEdgeFlag(GL_TRUE);
        glTexCoord4f(0.5f, -2.25f, 3, 2);
        // Sets unit 1 without making it active. The query answers for the active unit, so the one
        // below must still give unit 0's values, and only the one after glActiveTextureARB gives
        // 7, 6, 5, 4.
        glMultiTexCoord4fARB(GL_TEXTURE1_ARB, 7, 6, 5, 4);
        KX_Q("texCoord0", GL_CURRENT_TEXTURE_COORDS, 4);
        glActiveTextureARB(GL_TEXTURE1_ARB);
        KX_Q("texCoord1", GL_CURRENT_TEXTURE_COORDS, 4);
        // Unit 0 has to be active again because later queries, the raster texture coordinates
        // among them, depend on the active unit.
        glActiveTextureARB(GL_TEXTURE0_ARB);
        // The raster position captures the colour and texture coordinates current when it is set,
        // so both are given before glRasterPos3f.
        glColor4f(0.25f, 0.5f, 0.75f, 1);
        glTexCoord4f(0.25f, 0.5f, 0, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.25f, -0.5f, -2);
        // The translation moves this point to (0.5, -0.25, -0.75), and runCommandProbe left the
        // projection as identity. With the viewport covering the probe's area, window x is (0.5 +
        // 1) / 2 = 0.75 of the width and y is 0.375 of the height.
        glRasterPos3f(0.25f, 0.25f, 1.25f);
        // The raster position was transformed when it was set, so resetting the matrix doesn't
        // move it; it just keeps the translation away from the points below.
        glLoadIdentity();
        KX_Q("raster", GL_CURRENT_RASTER_POSITION, 4);
        KX_Q("raster", GL_CURRENT_RASTER_POSITION_VALID, 1);
        KX_Q("raster", GL_CURRENT_RASTER_COLOR, 4);
        KX_Q("raster", GL_CURRENT_RASTER_INDEX, 1);
        KX_Q("raster", GL_CURRENT_RASTER_TEXTURE_COORDS, 4);
        KX_Q("raster", GL_CURRENT_RASTER_DISTANCE, 1);
        // With identity matrices x = 3 lies outside the clip range of -1 to 1, which makes the
        // raster position invalid. Only the valid flag is asked for, and the next glRasterPos2f
        // makes the position valid again.
        glRasterPos2f(3, 0);
        KX_Q("rasterOutside", GL_CURRENT_RASTER_POSITION_VALID, 1);
        glRasterPos2f(0, 0);
        glMapGrid1f(7, -0.5f, 2);
        glMapGrid2f(9, 1, 3, 11, -4, 5);
        KX_Q("grid", GL_MAP1_GRID_DOMAIN, 2);
        KX_Q("grid", GL_MAP1_GRID_SEGMENTS, 1);
        KX_Q("grid", GL_MAP2_GRID_DOMAIN, 4);
        KX_Q("grid", GL_MAP2_GRID_SEGMENTS, 2);
        // Sizes 48 here and 40 for selection differ from the 64 used elsewhere, so the queries
        // show that the new values were stored, and both stay within the arrays.
        glFeedbackBuffer(48, GL_3D_COLOR, feedback);
        KX_Q("buffers", GL_FEEDBACK_BUFFER_SIZE, 1);
        KX_Q("buffers", GL_FEEDBACK_BUFFER_TYPE, 1);
        glSelectBuffer(40, selection);
        KX_Q("buffers", GL_SELECTION_BUFFER_SIZE, 1);
        // Needs the selection buffer set just above. GL ignores the name stack commands outside
        // selection, so the pushes count only in this mode and should give a depth of 2.
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(1);
        glPushName(2);
        KX_Q("select", GL_NAME_STACK_DEPTH, 1);
        KX_Q("select", GL_RENDER_MODE, 1);
        glRenderMode(GL_RENDER);
        KX_Q("rendering", GL_NAME_STACK_DEPTH, 1);
        glPixelZoom(1, -1);
        KX_Q("zoom", GL_ZOOM_Y, 1);
        // Negative fractions that show the rounding of the integer form: to nearest, -2.2 gives -2
        // and -2.7 gives -3, while cutting off would give -2 for both.
        glFogf(GL_FOG_START, -2.2f);
        glFogf(GL_FOG_END, -2.7f);
        KX_Q("fogNegative", GL_FOG_START, 1);
        KX_Q("fogNegative", GL_FOG_END, 1);
        glPixelZoom(1, 1);
        glFogf(GL_FOG_START, 0);
        glFogf(GL_FOG_END, 1);
        glBlendColor(0.5f, 1, 0.25f, 0.75f);
        KX_Q("blend", GL_BLEND_COLOR, 4);
        // Takes three components although the query reads four, so the record also shows what GL
        // reports for the fourth.
        glSecondaryColor3fEXT(0.25f, 1, 0.5f);
        KX_Q("secondary", GL_CURRENT_SECONDARY_COLOR_EXT, 4);
        glSecondaryColor3fEXT(0, 0, 0);
        glBlendColor(0, 0, 0, 0);
#undef KX_Q
        // Earlier setters are covered by the query that follows them; this reads what the two
        // resetting calls after the last query may have left.
        error("cmd.state.done");
    }

    // A line from outside the view to inside, texturing off: the vertex the
    // clipper makes carries interpolated texture coordinates.
    void clippedFeedback()
    {
        // Run with both shade models because flat shading takes the line's colour from one vertex,
        // while texture coordinates should be interpolated just the same.
        for (GLenum shade : {GL_SMOOTH, GL_FLAT}) {
            glShadeModel(shade);
            // Has to come before feedback is entered. In RGBA mode this type writes 12 values per
            // vertex: four of position, four of colour and four of texture coordinates.
            glFeedbackBuffer(64, GL_4D_COLOR_TEXTURE, feedback);
            glRenderMode(GL_FEEDBACK);
            glBegin(GL_LINES);
            glTexCoord2f(0, 0);
            // The line runs from x = -3 to x = 1 and enters the view at x = -1, which is (-1 + 3)
            // / 4 = 0.5 of the way. The vertex made there should carry texture coordinates 0.5,
            // 0.5, half way between the two ends.
            glVertex2f(-3, 0);
            glTexCoord2f(1, 1);
            glVertex2f(1, 0);
            glEnd();
            // Leaving feedback returns the number of values written, or a negative number if the
            // buffer was too small.
            const GLint n = glRenderMode(GL_RENDER);
            const std::string key = shade == GL_SMOOTH ? "cmd.feedback.clippedSmooth" : "cmd.feedback.clippedFlat";
            out.push_back({key + ".count", 'i', {double(n)}});
            ProbeRecord coordinates{key + ".texture", 'f', {}};
            // One line is a token and two vertices, 1 + 2 * 12 = 25 values. Any other count means
            // a different layout, so the record is left without values. The index skips the token,
            // the earlier vertex and 8 values of position and colour: entries 9 to 12 for the
            // first vertex, 21 to 24 for the second.
            for (int v = 0; v < 2 && n == 25; ++v)
                for (int k = 0; k < 4; ++k)
                    coordinates.values.push_back(feedback[1 + 12 * v + 8 + k]);
            out.push_back(coordinates);
        }
        glShadeModel(GL_SMOOTH);
        error("cmd.feedback.done");
    }
};

}  // namespace

// Needs a current GL context. Objects are made first because the table reads their names, and
// currentState and clippedFeedback count on the identity matrices set here.
std::vector<ProbeRecord> runCommandProbe()
{
    CommandProbe p;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, kProbeWidth, kProbeHeight);
    glGenTextures(1, &texture2D);
    glBindTexture(GL_TEXTURE_2D, texture2D);
    // The texture stays bound for the whole table, so GetTexImage reads this 4 by 4 image back: 4
    // * 4 * 4 = 64 bytes, well within pixels.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glGenTextures(1, &texture3D);
    glBindTexture(GL_TEXTURE_3D, texture3D);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    emptyList = glGenLists(8);
    glNewList(emptyList, GL_COMPILE);
    glEndList();
    // Reads any error left by the set-up, so that it isn't blamed on the first command of the
    // table.
    p.error("cmd.start");
    for (const Command& c : kCommands)
        p.beginEnd(c);
    p.listCommands();
    p.errorCases();
    p.currentState();
    p.clippedFeedback();
    // Frees the whole range of eight, including the lists that listCommands and errorCases
    // compiled under the names after emptyList.
    glDeleteLists(emptyList, 8);
    glDeleteTextures(1, &texture2D);
    glDeleteTextures(1, &texture3D);
    p.error("cmd.end");
    return p.out;
}
