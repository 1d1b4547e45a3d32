// An ordinary GLX program that renders in colour index: an 8-bit window
// of the configuration glXChooseFBConfig gives for GLX_COLOR_INDEX_BIT, and
// a colour-index context on it.  It draws the cases of index_scene.h by
// every path (glBegin/glEnd, the same calls in a display list and on a
// second thread, each array draw, array draws in lists), unlit, lit and
// fogged; draws the lit cases and the pixel operations' raster positions in
// feedback mode; runs the pixel paths of indices (glDrawPixels and
// glReadPixels of GL_COLOR_INDEX in every type, under index shift, offset
// and maps, glBitmap, glCopyPixels, in lists too); and swaps.
//
// After each path of each case it finishes and appends a marker line
// "# CASE PATH" to the adapter's vertex log (KORVEX_SIM_VERTEX_LOG).  On
// standard output: the visual as GLX and GL describe it ("state ..."), the
// feedback buffers ("feedback NAME values..."), every GL error
// ("gl_error WHERE CODE") and at the end "done".
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include "index_scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace indexscene;

// Set once by open() and read everywhere after. byCalls() hands the context to a second thread and
// back, so the display is used from two threads, one at a time; main() tears all three down.
Display* display;
Window window;
GLXContext context;

// Extension functions, from the library that serves the context.
PFNGLFOGCOORDFEXTPROC fogCoordf;
PFNGLFOGCOORDFVEXTPROC fogCoordfv;
PFNGLFOGCOORDPOINTEREXTPROC fogCoordPointer;
PFNGLMULTIDRAWARRAYSEXTPROC multiDrawArrays;
PFNGLMULTIDRAWELEMENTSEXTPROC multiDrawElements;
// The combined vertex calls.
PFNGLCOLOR4UBVERTEX2FSUNPROC color4ubVertex2f;
PFNGLCOLOR4UBVERTEX2FVSUNPROC color4ubVertex2fv;
PFNGLCOLOR4UBVERTEX3FSUNPROC color4ubVertex3f;
PFNGLCOLOR3FVERTEX3FVSUNPROC color3fVertex3fv;
PFNGLTEXCOORD2FVERTEX3FSUNPROC texCoord2fVertex3f;
PFNGLTEXCOORD2FCOLOR4UBVERTEX3FVSUNPROC texCoord2fColor4ubVertex3fv;
PFNGLTEXCOORD4FVERTEX4FSUNPROC texCoord4fVertex4f;
PFNGLNORMAL3FVERTEX3FSUNPROC normal3fVertex3f;
PFNGLNORMAL3FVERTEX3FVSUNPROC normal3fVertex3fv;
PFNGLCOLOR4FNORMAL3FVERTEX3FSUNPROC color4fNormal3fVertex3f;
PFNGLTEXCOORD2FCOLOR4FNORMAL3FVERTEX3FVSUNPROC texCoord2fColor4fNormal3fVertex3fv;
PFNGLTEXCOORD4FCOLOR4FNORMAL3FVERTEX4FSUNPROC texCoord4fColor4fNormal3fVertex4f;

// Stores what glXGetProcAddressARB returns, null included, and reports whether it got an address,
// so that open() can chain the look-ups with && and stop at the first that is absent.
template <class F>
bool find(F& f, const char* name)
{
    f = reinterpret_cast<F>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
    return f != nullptr;
}

// Must be called outside glBegin/glEnd, where glGetError is not allowed.
void errors(const std::string& where)
{
    // GL can hold more than one error flag, and glGetError clears one per call, so the loop runs
    // until none is left. Otherwise an old error would be reported under the next label.
    for (GLenum e; (e = glGetError()) != GL_NO_ERROR;)
        std::printf("gl_error %s 0x%04x\n", where.c_str(), unsigned(e));
}

// Appends a line to the adapter's vertex log, after what it logged so far.
void mark(const std::string& name, const std::string& path)
{
    // The drawing has to be complete before the marker is written, or vertices of this path could
    // be logged after its own marker.
    glFinish();
    errors(name + "/" + path);
    // Opened for appending and closed again for each marker, so the line is flushed at once and
    // lands after what is already in the file. main() has checked that the variable is set.
    if (FILE* f = std::fopen(std::getenv("KORVEX_SIM_VERTEX_LOG"), "a")) {
        std::fprintf(f, "# %s %s\n", name.c_str(), path.c_str());
        std::fclose(f);
    }
}

// Sets the whole lighting state, both lights and both materials included, so that nothing of an
// earlier lighting stays behind. It leaves the matrix mode at GL_MODELVIEW and replaces the
// modelview matrix.
void setLighting(const Lighting& l)
{
    // The matrix goes first because glLightfv transforms GL_POSITION and GL_SPOT_DIRECTION by the
    // modelview matrix current at the call. Loading it later would leave the lights where the
    // previous matrix put them.
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(kModelview);
    for (int i = 0; i < 2; ++i) {
        const GLenum light = GL_LIGHT0 + GLenum(i);
        const LightSource& s = kLights[i];
        // glLightfv reads four values for a colour. The fourth, alpha, takes no part in
        // colour-index lighting, which weighs red, green and blue into one intensity.
        const float diffuse[4] = {s.diffuse[0], s.diffuse[1], s.diffuse[2], 1.0f};
        const float specular[4] = {s.specular[0], s.specular[1], s.specular[2], 1.0f};
        glLightfv(light, GL_POSITION, s.position);
        glLightfv(light, GL_DIFFUSE, diffuse);
        glLightfv(light, GL_SPECULAR, specular);
        glLightfv(light, GL_SPOT_DIRECTION, s.spotDirection);
        glLightf(light, GL_SPOT_CUTOFF, s.spotCutoff);
        glLightf(light, GL_SPOT_EXPONENT, s.spotExponent);
        glLightf(light, GL_CONSTANT_ATTENUATION, s.attenuation[0]);
        glLightf(light, GL_LINEAR_ATTENUATION, s.attenuation[1]);
        glLightf(light, GL_QUADRATIC_ATTENUATION, s.attenuation[2]);
        // The first l.lights of the two lights are on: with 1, GL_LIGHT0 is enabled and GL_LIGHT1
        // disabled. With 0 both are off, and GL_LIGHTING is turned off below.
        if (i < l.lights)
            glEnable(light);
        else
            glDisable(light);
    }
    // GL_COLOR_INDEXES takes three values, the ambient, diffuse and specular index. In
    // colour-index mode these replace the material colours, and lighting picks an index between
    // them.
    glMaterialfv(GL_FRONT, GL_COLOR_INDEXES, kFront.indexes);
    glMaterialf(GL_FRONT, GL_SHININESS, kFront.shininess);
    glMaterialfv(GL_BACK, GL_COLOR_INDEXES, kBack.indexes);
    glMaterialf(GL_BACK, GL_SHININESS, kBack.shininess);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, l.localViewer);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, l.twoSided);
    if (l.lights)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
}

// Brings GL to the state a case needs, whatever the case before it left. The drawing functions set
// no viewport, matrix or fog mode themselves, so this has to run before them.
void setCase(const Case& c)
{
    glViewport(0, 0, kWindowSize, kWindowSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    setLighting(kLightings[c.lighting]);
    // At most one of the two is on afterwards. A normalEnable that matches neither turns both off.
    for (GLenum e : {GL_NORMALIZE, GL_RESCALE_NORMAL})
        if (e == c.normalEnable)
            glEnable(e);
        else
            glDisable(e);
    // c.fog is both the switch and the mode: zero means no fog, anything else is passed as
    // GL_FOG_MODE. Start, end and density are set for any mode, since GL reads just those its mode
    // uses (start and end for GL_LINEAR, density for the exponential modes).
    if (c.fog) {
        glFogi(GL_FOG_MODE, GLint(c.fog));
        glFogf(GL_FOG_START, kFogStart);
        glFogf(GL_FOG_END, kFogEnd);
        glFogf(GL_FOG_DENSITY, kFogDensity);
        glFogf(GL_FOG_INDEX, kFogIndex);
        glFogi(GL_FOG_COORDINATE_SOURCE_EXT, GL_FOG_COORDINATE_EXT);
        glEnable(GL_FOG);
    } else {
        // The source goes back to fragment depth too, so that a case without fog does not inherit
        // the fog-coordinate source of a fogged one.
        glFogi(GL_FOG_COORDINATE_SOURCE_EXT, GL_FRAGMENT_DEPTH_EXT);
        glDisable(GL_FOG);
    }
}

// The index of vertex k by the call of its form, or of the index array's
// type.
void index(const Case& c, const Vertex& v, int k)
{
    // The integer copies drop a fraction: an index of 5.75 goes out as 5.75 by the float and
    // double forms and as 5 by the short, int and ubyte forms.
    const float f = v.index;
    const double d = v.index;
    const GLshort s = GLshort(v.index);
    const GLint i = GLint(v.index);
    const GLubyte ub = GLubyte(v.index);
    // Without an index type the vertices step through the forms in turn. With one, the form stays
    // within that type, so that the calls convert the index as the index array does, and
    // alternates value and pointer: for GL_SHORT, vertex 4 uses glIndexs and vertex 5 glIndexsv.
    int form = k % kForms;
    switch (c.indexType) {
    case GL_UNSIGNED_BYTE: form = k % 2 ? kIndexubv : kIndexub; break;
    case GL_SHORT: form = k % 2 ? kIndexsv : kIndexs; break;
    case GL_INT: form = k % 2 ? kIndexiv : kIndexi; break;
    case GL_FLOAT: form = k % 2 ? kIndexfv : kIndexf; break;
    case GL_DOUBLE: form = k % 2 ? kIndexdv : kIndexd; break;
    default: break;
    }
    switch (form) {
    case kIndexs: glIndexs(s); break;
    case kIndexsv: glIndexsv(&s); break;
    case kIndexi: glIndexi(i); break;
    case kIndexiv: glIndexiv(&i); break;
    case kIndexf: glIndexf(f); break;
    case kIndexfv: glIndexfv(&f); break;
    case kIndexd: glIndexd(d); break;
    case kIndexdv: glIndexdv(&d); break;
    case kIndexub: glIndexub(ub); break;
    default: glIndexubv(&ub); break;
    }
}

// The normal of vertex k by the call of the case's normal type.
void normal(const Case& c, const Vertex& v, int k)
{
    // normalOf() gives the components in units of the case's normal type, so for integer types the
    // casts below are exact in intent and GL does the scaling to the range -1 to 1.
    double n[3];
    normalOf(c, v, n);
    const GLbyte b[3] = {GLbyte(n[0]), GLbyte(n[1]), GLbyte(n[2])};
    const GLshort s[3] = {GLshort(n[0]), GLshort(n[1]), GLshort(n[2])};
    const GLint i[3] = {GLint(n[0]), GLint(n[1]), GLint(n[2])};
    const GLfloat f[3] = {GLfloat(n[0]), GLfloat(n[1]), GLfloat(n[2])};
    // Even vertices use the value form and odd ones the pointer form. GL_DOUBLE passes n itself,
    // with no conversion.
    const bool pointer = k % 2;
    switch (c.normalType) {
    case GL_BYTE: pointer ? glNormal3bv(b) : glNormal3b(b[0], b[1], b[2]); break;
    case GL_SHORT: pointer ? glNormal3sv(s) : glNormal3s(s[0], s[1], s[2]); break;
    case GL_INT: pointer ? glNormal3iv(i) : glNormal3i(i[0], i[1], i[2]); break;
    case GL_DOUBLE: pointer ? glNormal3dv(n) : glNormal3d(n[0], n[1], n[2]); break;
    default: pointer ? glNormal3fv(f) : glNormal3f(f[0], f[1], f[2]); break;
    }
}

// Sends the position, which also completes the vertex: GL takes the index, normal and fog
// coordinate current at this call, so those must be set before it.
void vertex(const Case& c, const float* p, int k)
{
    // The pointer form falls on vertices 1, 4, 7 and so on. A period of three against the period
    // of two in normal() and fogCoordinate() gives mixed pairings: vertex 1 uses pointers for
    // both, vertex 3 just for the normal.
    const bool pointer = k % 3 == 1;
    switch (c.positionSize) {
    case 2: pointer ? glVertex2fv(p) : glVertex2f(p[0], p[1]); break;
    case 4: pointer ? glVertex4fv(p) : glVertex4f(p[0], p[1], p[2], p[3]); break;
    default: pointer ? glVertex3fv(p) : glVertex3f(p[0], p[1], p[2]); break;
    }
}

void fogCoordinate(const Vertex& v, int k)
{
    if (k % 2)
        fogCoordfv(&v.fog);
    else
        fogCoordf(v.fog);
}

// Needs the state set by setCase() for the same case. It is the body that byCalls() runs at once,
// in a list or on a second thread, and that drawFeedback() runs in feedback mode.
void drawCalls(int caseNumber)
{
    const Case& c = kCases[caseNumber];
    glBegin(c.mode);
    for (int k = 0; k < c.vertices; ++k) {
        const Vertex v = vertexOf(caseNumber, k);
        // A Color3 colour pending over a vertex, which colour index ignores.
        if (k % 3 == 2)
            glColor3f(0.25f, 0.5f, 1.0f);
        // The index is sent for lit cases as well, where the lighting result takes its place.
        index(c, v, k);
        if (c.lighting)
            normal(c, v, k);
        if (c.fog)
            fogCoordinate(v, k);
        float p[4];
        positionOf(c, v, p);
        // Last in the loop, since glVertex is what emits the vertex with the values set above.
        vertex(c, p, k);
    }
    glEnd();
}

// The same by the combined vertex calls: the index (and fog coordinate) by
// their own calls, then a combined call of the position with a normal when
// lit (its float value), and with colours and texture coordinates that
// colour index ignores.
void drawSun(int caseNumber)
{
    const Case& c = kCases[caseNumber];
    glBegin(c.mode);
    for (int k = 0; k < c.vertices; ++k) {
        const Vertex v = vertexOf(caseNumber, k);
        index(c, v, k);
        if (c.fog)
            fogCoordinate(v, k);
        float p[4];
        positionOf(c, v, p);
        double nd[3];
        normalOf(c, v, nd);
        // Zero from normalTypeMax() means a type that GL does not scale, and the component is then
        // passed as it is.
        const double max = normalTypeMax(c.normalType);
        float n[3];
        // The combined calls take float normals, so the scaling glNormal3b and its like leave to
        // GL is done here, as (2c + 1) / (2max + 1). With a max of 127, 127 gives 255/255 = 1, 0
        // gives 1/255 and -128 gives -255/255 = -1.
        for (int i = 0; i < 3; ++i)
            n[i] = float(max ? (2.0L * nd[i] + 1) / (2.0L * max + 1) : nd[i]);
        const GLubyte ub[4] = {10, 20, 30, 40};
        const GLfloat tc[2] = {0.5f, 0.25f};
        // The two-component combined calls used here carry no normal, so a lit case sets it by
        // glNormal3fv first.
        if (c.positionSize == 2) {
            if (c.lighting)
                glNormal3fv(n);
            k % 2 ? color4ubVertex2fv(ub, p) : color4ubVertex2f(ub[0], ub[1], ub[2], ub[3], p[0], p[1]);
        } else if (c.positionSize == 4) {
            // The w of the position is passed on here, together with a texture coordinate of four
            // components whose q is 1.
            if (c.lighting)
                texCoord4fColor4fNormal3fVertex4f(0.5f, 0.25f, 0, 1, 0.1f, 0.2f, 0.3f, 0.4f, n[0], n[1], n[2], p[0],
                                                  p[1], p[2], p[3]);
            else
                texCoord4fVertex4f(0.5f, 0.25f, 0, 1, p[0], p[1], p[2], p[3]);
        } else if (c.lighting) {
            const GLfloat rgba[4] = {0.1f, 0.2f, 0.3f, 0.4f};
            // Four combined calls in turn, by value and by pointer, with and without texture
            // coordinates. All carry the normal, which lighting needs.
            switch (k % 4) {
            case 0: normal3fVertex3f(n[0], n[1], n[2], p[0], p[1], p[2]); break;
            case 1: normal3fVertex3fv(n, p); break;
            case 2: texCoord2fColor4fNormal3fVertex3fv(tc, rgba, n, p); break;
            default: color4fNormal3fVertex3f(0.1f, 0.2f, 0.3f, 0.4f, n[0], n[1], n[2], p[0], p[1], p[2]); break;
            }
        } else {
            const GLfloat rgb[3] = {0.75f, 0.5f, 0.25f};
            switch (k % 4) {
            case 0: color4ubVertex3f(ub[0], ub[1], ub[2], ub[3], p[0], p[1], p[2]); break;
            case 1: color3fVertex3fv(rgb, p); break;
            case 2: texCoord2fVertex3f(tc[0], tc[1], p[0], p[1], p[2]); break;
            default: texCoord2fColor4ubVertex3fv(tc, ub, p); break;
            }
        }
    }
    glEnd();
}

// The arrays of a case, with a colour array that colour index ignores.
struct Arrays {
    // Packed without gaps, to match the stride of 0 given below: positions has positionSize floats
    // for each vertex, colors has four and fog has one.
    std::vector<float> positions, fog, colors;
    std::vector<unsigned char> normals;  // of the case's normal type
    std::vector<unsigned char> indices;  // of the case's index type
    std::vector<GLubyte> ubyteElements;
    std::vector<GLushort> ushortElements;
    std::vector<GLuint> uintElements;

    explicit Arrays(int caseNumber)
    {
        const Case& c = kCases[caseNumber];
        for (int k = 0; k < c.vertices; ++k) {
            const Vertex v = vertexOf(caseNumber, k);
            float p[4];
            positionOf(c, v, p);
            // Only the components of the case's size are kept, so three vertices of size 2 give
            // six floats.
            positions.insert(positions.end(), p, p + c.positionSize);
            double n[3];
            normalOf(c, v, n);
            for (double component : n)
                append(normals, c.normalType, component);
            fog.push_back(v.fog);
            colors.insert(colors.end(), {0.25f, 0.5f, 0.75f, 1.0f});
            append(indices, c.indexType, v.index);
            // The element lists count 0, 1, 2 and so on, so an indexed draw gives the same
            // vertices in the same order as glDrawArrays. The ubyte list can number at most 256
            // vertices.
            ubyteElements.push_back(GLubyte(k));
            ushortElements.push_back(GLushort(k));
            uintElements.push_back(GLuint(k));
        }
        // GL keeps these addresses and not the data. They are therefore taken after the vectors
        // have stopped growing, which could move them, and the object has to outlive the draws
        // that read it.
        glVertexPointer(c.positionSize, GL_FLOAT, 0, positions.data());
        glIndexPointer(c.indexType, 0, indices.data());
        glNormalPointer(c.normalType, 0, normals.data());
        glColorPointer(4, GL_FLOAT, 0, colors.data());
        fogCoordPointer(GL_FLOAT, 0, fog.data());
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_INDEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        // The normal and fog arrays are enabled only for cases that use them, as drawCalls() sends
        // those values only then. Their pointers are set in any case.
        if (c.lighting)
            glEnableClientState(GL_NORMAL_ARRAY);
        if (c.fog)
            glEnableClientState(GL_FOG_COORDINATE_ARRAY_EXT);
    }
    // A value of a GL type at the end of an array of bytes.
    static void append(std::vector<unsigned char>& bytes, GLenum type, double value)
    {
        // Appends the value's bytes as they lie in memory, which is how GL reads a client array.
        // The size follows the type of the cast: a GLshort adds two bytes, a GLdouble eight.
        auto put = [&](auto v) {
            const auto* b = reinterpret_cast<const unsigned char*>(&v);
            bytes.insert(bytes.end(), b, b + sizeof v);
        };
        switch (type) {
        case GL_UNSIGNED_BYTE: put(GLubyte(value)); break;
        case GL_BYTE: put(GLbyte(value)); break;
        case GL_SHORT: put(GLshort(value)); break;
        case GL_INT: put(GLint(value)); break;
        case GL_FLOAT: put(GLfloat(value)); break;
        default: put(GLdouble(value)); break;
        }
    }
    // Turns off all five arrays, those never enabled included, which GL allows. After this no draw
    // reads the addresses of the freed vectors.
    ~Arrays()
    {
        for (GLenum a : {GL_VERTEX_ARRAY, GL_INDEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_FOG_COORDINATE_ARRAY_EXT})
            glDisableClientState(a);
    }
};

// Expects the client arrays that the constructor of `a` has pointed GL at; `a` itself is read just
// for its element lists.
void drawArrays(const std::string& path, int caseNumber, const Arrays& a)
{
    const Case& c = kCases[caseNumber];
    const GLsizei n = c.vertices;
    if (path == "draw_arrays") {
        glDrawArrays(c.mode, 0, n);
    } else if (path == "elements_ubyte") {
        glDrawElements(c.mode, n, GL_UNSIGNED_BYTE, a.ubyteElements.data());
    } else if (path == "elements_ushort") {
        glDrawElements(c.mode, n, GL_UNSIGNED_SHORT, a.ushortElements.data());
    } else if (path == "elements_uint") {
        glDrawElements(c.mode, n, GL_UNSIGNED_INT, a.uintElements.data());
    } else if (path == "range_elements") {
        // The end of the range is inclusive, so four vertices give 0 to 3. This needs at least one
        // vertex, as n - 1 is converted to unsigned.
        glDrawRangeElements(c.mode, 0, GLuint(n - 1), n, GL_UNSIGNED_INT, a.uintElements.data());
    } else if (path == "array_element") {
        glBegin(c.mode);
        for (GLint k = 0; k < n; ++k)
            glArrayElement(k);
        glEnd();
    } else if (path == "multi_arrays") {
        // The case, then an empty draw.
        const GLint first[2] = {0, 0};
        const GLsizei count[2] = {n, 0};
        multiDrawArrays(c.mode, first, count, 2);
    } else if (path == "multi_elements") {
        const GLvoid* lists[1] = {a.ushortElements.data()};
        // A multi-draw of one list, so the address of n serves as the array of counts.
        multiDrawElements(c.mode, &n, GL_UNSIGNED_SHORT, lists, 1);
    } else {
        // Any other path name is a list path. The arrays are read while the list is compiled, so
        // the list holds the vertex values and glCallList does not go back to the client memory.
        const GLuint list = glGenLists(1);
        glNewList(list, GL_COMPILE);
        if (path == "list_arrays")
            glDrawArrays(c.mode, 0, n);
        else
            glDrawElements(c.mode, n, GL_UNSIGNED_INT, a.uintElements.data());
        glEndList();
        glCallList(list);
        glDeleteLists(list, 1);
    }
}

// Runs `draw` as the path names: at once, compiled into a list and
// called, or at once on a second thread.
template <class Draw>
void byCalls(const std::string& path, Draw draw)
{
    if (path == "immediate") {
        draw();
    } else if (path == "list") {
        const GLuint list = glGenLists(1);
        // GL_COMPILE records without executing, so the vertices are drawn once, by glCallList.
        glNewList(list, GL_COMPILE);
        draw();
        glEndList();
        glCallList(list);
        glDeleteLists(list, 1);
    } else {
        // A context can be current in one thread at a time, so this thread has to give it up
        // before the other can bind it. The other does the same before it ends, and this thread
        // then takes it back.
        glFinish();
        glXMakeContextCurrent(display, None, None, nullptr);
        // join() waits for the thread here, so the draw it holds by reference stays alive and the
        // context is free again when the next line binds it.
        std::thread([&] {
            glXMakeContextCurrent(display, window, window, context);
            draw();
            glFinish();
            glXMakeContextCurrent(display, None, None, nullptr);
        }).join();
        glXMakeContextCurrent(display, window, window, context);
    }
}

void drawCases()
{
    for (size_t n = 0; n < kCaseCount; ++n) {
        const Case& c = kCases[n];
        setCase(c);
        for (const char* path : kCallPaths) {
            byCalls(path, [&] { drawCalls(int(n)); });
            mark(c.name, path);
        }
        drawSun(int(n));
        mark(c.name, kSunPath);
        // A case without an index type has no array form, since there is no type to give
        // glIndexPointer.
        if (!c.indexType)
            continue;
        // Lives for the array paths of this case. Its destructor then disables the arrays before
        // the next case is drawn by calls.
        const Arrays arrays{int(n)};
        for (const char* path : kArrayPaths) {
            drawArrays(path, int(n), arrays);
            mark(c.name, path);
        }
    }
    // An index given under lighting, for the vertices after it: lighting
    // turned off by glDisable and by glPopAttrib.
    setCase(kCases[0]);
    for (const bool pop : {false, true}) {
        for (const char* path : kCallPaths) {
            // Repeated for each path, because the draw below leaves GL_LIGHTING off.
            setLighting(kLightings[1]);
            // For the pop variant lighting is off before the draw, so that the glPushAttrib inside
            // saves it as off and glPopAttrib is what turns it off again.
            if (pop)
                glDisable(GL_LIGHTING);
            byCalls(path, [pop] {
                const Vertex& lit = kRelitVertices[0];
                const Vertex& later = kRelitVertices[1];
                // GL_ENABLE_BIT saves the enables and not the current index, so the index given
                // before the pop is still current after it.
                if (pop) {
                    glPushAttrib(GL_ENABLE_BIT);
                    glEnable(GL_LIGHTING);
                }
                glBegin(GL_POINTS);
                glIndexf(lit.index);
                glNormal3f(lit.nx, lit.ny, lit.nz);
                glVertex3f(lit.x, lit.y, lit.z);
                glEnd();
                // Given while lighting is on and used by a vertex drawn after it is off, with no
                // glIndex in between. An implementation that drops indices under lighting would
                // draw that vertex in a stale one.
                glIndexf(later.index);
                if (pop)
                    glPopAttrib();
                else
                    glDisable(GL_LIGHTING);
                glBegin(GL_POINTS);
                glVertex3f(later.x, later.y, later.z);
                glEnd();
            });
            mark(pop ? "relit_pop" : "relit", path);
        }
    }
    // The current index glPopAttrib gives back, unlit: a point in the
    // index given after the push, one in the index popped.
    glDisable(GL_LIGHTING);
    for (const char* path : kCallPaths) {
        byCalls(path, [] {
            glIndexf(kRelitVertices[1].index);
            // GL_CURRENT_BIT covers the current index, so the pop brings back the value of
            // kRelitVertices[1] for the second point.
            glPushAttrib(GL_CURRENT_BIT);
            glIndexf(kRelitVertices[0].index);
            glBegin(GL_POINTS);
            glVertex3f(kRelitVertices[0].x, kRelitVertices[0].y, kRelitVertices[0].z);
            glEnd();
            glPopAttrib();
            glBegin(GL_POINTS);
            glVertex3f(kRelitVertices[1].x, kRelitVertices[1].y, kRelitVertices[1].z);
            glEnd();
        });
        mark("index_pop", path);
    }
}

// The evaluators' paths: the mesh, the same points by glEvalCoord (in
// its forms and glEvalPoint) inside glBegin/glEnd, and those calls
// compiled into a list.
void drawCurve(const std::string& path)
{
    // The mesh is drawn directly and takes no part in byCalls().
    if (path == "mesh") {
        glEvalMesh1(GL_LINE, 0, kCurveSteps);
        return;
    }
    // A path other than "mesh" and "list" runs at once; the second thread is not used for
    // evaluators.
    byCalls(path == "list" ? "list" : "immediate", [] {
        glBegin(GL_LINE_STRIP);
        // The end is included: kCurveSteps segments need kCurveSteps + 1 points. glEvalMesh1 with
        // GL_LINE joins the same points as a line strip, hence the primitive above.
        for (int i = 0; i <= kCurveSteps; ++i) {
            const float u = float(i) / float(kCurveSteps);
            // Taken from the float, so the double form evaluates at exactly the same parameter as
            // the float forms.
            const double d = u;
            // glEvalPoint1(i) takes its parameter from the grid set by glMapGrid1f, which runs
            // from 0 to 1 in kCurveSteps steps, so point i lies at the u computed above.
            switch (i % 4) {
            case 0: glEvalCoord1f(u); break;
            case 1: glEvalCoord1fv(&u); break;
            case 2: glEvalCoord1d(d); break;
            default: glEvalPoint1(i); break;
            }
        }
        glEnd();
    });
}

void drawPatch(const std::string& path)
{
    if (path == "mesh") {
        glEvalMesh2(GL_FILL, 0, kPatchSteps, 0, kPatchSteps);
        return;
    }
    byCalls(path == "list" ? "list" : "immediate", [] {
        // The same grid points as the filled mesh, (kPatchSteps + 1) squared of them, but drawn as
        // single points and not as filled strips.
        glBegin(GL_POINTS);
        for (int j = 0; j <= kPatchSteps; ++j)
            for (int i = 0; i <= kPatchSteps; ++i) {
                const float uv[2] = {float(i) / float(kPatchSteps), float(j) / float(kPatchSteps)};
                // The form changes along both directions: in row 0 it starts with glEvalCoord2f,
                // in row 1 with glEvalCoord2fv and in row 2 with glEvalPoint2.
                switch ((i + j) % 3) {
                case 0: glEvalCoord2f(uv[0], uv[1]); break;
                case 1: glEvalCoord2fv(uv); break;
                default: glEvalPoint2(i, j); break;
                }
            }
        glEnd();
    });
}

void drawEvaluators()
{
    setCase(kCases[0]);
    // Order 3, so a quadratic curve over three control points, each three floats after the last.
    glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 3, &kCurvePoints[0][0]);
    // The index map has the same domain and order with a stride of 1, one index for each control
    // point. While it is enabled, evaluated points take their index from it.
    glMap1f(GL_MAP1_INDEX, 0, 1, 1, 3, kCurveIndexes);
    // The grid has to cover the map's domain of 0 to 1, as glEvalMesh1 and glEvalPoint1 find their
    // parameters by it.
    glMapGrid1f(kCurveSteps, 0, 1);
    glEnable(GL_MAP1_VERTEX_3);
    glEnable(GL_MAP1_INDEX);
    for (const char* path : kEvalPaths) {
        drawCurve(path);
        mark("eval_curve", path);
    }
    // No index map: the point takes the current index, a Color3 colour
    // pending or not.
    glDisable(GL_MAP1_INDEX);
    glIndexf(kPendingIndex);
    glColor3f(0.5f, 0.25f, 1.0f);
    glBegin(GL_POINTS);
    glEvalCoord1f(kPendingParameter);
    glEnd();
    mark("eval_pending", "coord");
    glDisable(GL_MAP1_VERTEX_3);

    setLighting(kLightings[kPatchLighting]);
    // Two by two control points: neighbours in u are 3 floats apart, and in v 6 floats apart, that
    // is two points of three floats.
    glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 2, &kPatchPoints[0][0][0]);
    glMapGrid2f(kPatchSteps, 0, 1, kPatchSteps, 0, 1);
    glEnable(GL_MAP2_VERTEX_3);
    // The patch is lit but has no normal map, so GL is told to derive the normals from the surface
    // itself.
    glEnable(GL_AUTO_NORMAL);
    for (const char* path : kEvalPaths) {
        drawPatch(path);
        mark("eval_patch", path);
    }
    // Turned off again so that the unlit drawing that follows starts without evaluator or lighting
    // state.
    glDisable(GL_MAP2_VERTEX_3);
    glDisable(GL_AUTO_NORMAL);
    glDisable(GL_LIGHTING);
}

// Vertex arrays without an index array after glIndex and a glColor3.
void drawPendingArrays()
{
    setCase(kCases[0]);
    // The same points in double precision, for the path whose vertex array is of type GL_DOUBLE.
    double doubles[3][3];
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            doubles[i][c] = kPendingPoints[i][c];
    const GLushort elements[3] = {0, 1, 2};
    glEnableClientState(GL_VERTEX_ARRAY);
    for (const std::string path : kPendingArrayPaths) {
        if (path == "draw_arrays_double")
            glVertexPointer(3, GL_DOUBLE, 0, doubles);
        else
            glVertexPointer(3, GL_FLOAT, 0, kPendingPoints);
        // Zero also stands for "no list" below, as glGenLists does not return 0 for a list it has
        // made.
        const GLuint list = path == "list" ? glGenLists(1) : 0;
        if (list) {
            // Compiled before the index is set, so the list holds just the points and they take
            // the index current at glCallList. In the glVertex paths further down the index is
            // compiled into the list instead.
            glNewList(list, GL_COMPILE);
            glDrawArrays(GL_POINTS, 0, 3);
            glEndList();
        }
        // Set anew for each path, after any list is compiled and before the draw, so each draw
        // starts from the same pending values.
        glIndexf(kPendingIndex);
        glColor3f(0.5f, 0.25f, 1.0f);
        if (path == "elements") {
            glDrawElements(GL_POINTS, 3, GL_UNSIGNED_SHORT, elements);
        } else if (path == "array_element") {
            glBegin(GL_POINTS);
            for (GLint k = 0; k < 3; ++k)
                glArrayElement(k);
            glEnd();
        } else if (list) {
            glCallList(list);
            glDeleteLists(list, 1);
        } else {
            glDrawArrays(GL_POINTS, 0, 3);
        }
        mark("array_pending", path);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    // The same points by glVertex, at once, from a list and on a second
    // thread.
    for (const char* path : kCallPaths) {
        byCalls(path, [] {
            glIndexf(kPendingIndex);
            glColor3f(0.5f, 0.25f, 1.0f);
            glBegin(GL_POINTS);
            for (const auto& p : kPendingPoints)
                glVertex3fv(p);
            glEnd();
        });
        mark("vertex_pending", path);
    }
}

// `used` is what glRenderMode returned. It is negative when the values did not fit the buffer, and
// then the name is printed with no values after it.
void printFeedback(const std::string& name, const std::vector<GLfloat>& buffer, GLint used)
{
    std::printf("feedback %s", name.c_str());
    // Nine significant digits are enough to give back the exact float.
    for (GLint i = 0; i < used; ++i)
        std::printf(" %.9g", double(buffer[size_t(i)]));
    std::printf("\n");
}

// Draws in feedback mode, where GL writes vertices to the buffer and no pixels to the window, and
// prints the result under the given name.
template <class Draw>
void feedback(const std::string& name, Draw draw, GLenum type = GL_3D_COLOR)
{
    std::vector<GLfloat> buffer(4096);
    // GL requires the buffer before feedback mode is entered; glRenderMode(GL_FEEDBACK) without
    // one is an error.
    glFeedbackBuffer(GLsizei(buffer.size()), type, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode is what returns the number of values written, so it has to come before
    // the buffer is printed.
    const GLint used = glRenderMode(GL_RENDER);
    errors("feedback/" + name);
    printFeedback(name, buffer, used);
}

void drawFeedback()
{
    for (const char* name : kFeedbackCases)
        for (size_t n = 0; n < kCaseCount; ++n)
            if (std::strcmp(kCases[n].name, name) == 0) {
                // Feedback cases are found by name among the same cases, so a name that matches
                // none prints nothing.
                setCase(kCases[n]);
                feedback(name, [&] { drawCalls(int(n)); });
            }
    // The raster position's index under each lighting, as the pixel
    // operations report it.
    setCase(kCases[0]);
    for (const Lighting& l : kLightings) {
        setLighting(l);
        feedback(std::string("raster_") + l.name, [] {
            const Vertex& v = kRasterVertex;
            const GLubyte pixel = 3;
            // The index and normal come before glRasterPos3f, which lights and transforms the
            // position at the call and stores the resulting index with it. Later changes of the
            // current index do not reach it.
            glIndexf(v.index);
            glNormal3f(v.nx, v.ny, v.nz);
            glRasterPos3f(v.x, v.y, v.z);
            glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &pixel);
            // An empty bitmap draws nothing and moves nothing, but still leaves its token in the
            // feedback buffer. Each of the three pixel operations is reported with the raster
            // position and its index.
            glBitmap(0, 0, 0, 0, 0, 0, nullptr);
            glCopyPixels(0, 0, 1, 1, GL_COLOR);
        });
        // The same raster index and the current index as the queries
        // answer them, with the materials' indexes.
        GLfloat answers[9] = {};
        // The order of the printed values: raster index, current index, whether the raster
        // position is valid, then three front and three back material indexes.
        glGetFloatv(GL_CURRENT_RASTER_INDEX, &answers[0]);
        glGetFloatv(GL_CURRENT_INDEX, &answers[1]);
        GLint valid = 0;
        glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        answers[2] = GLfloat(valid);
        glGetMaterialfv(GL_FRONT, GL_COLOR_INDEXES, &answers[3]);
        glGetMaterialfv(GL_BACK, GL_COLOR_INDEXES, &answers[6]);
        errors(std::string("query/raster_") + l.name);
        std::printf("query raster_%s", l.name);
        for (GLfloat a : answers)
            std::printf(" %.9g", double(a));
        std::printf("\n");
    }
    glDisable(GL_LIGHTING);
    // One unlit point in every feedback type: the index is one value.
    for (const FeedbackType& t : kFeedbackTypes)
        feedback(std::string("type_") + t.name, [] {
            const Vertex& v = kRasterVertex;
            glIndexf(v.index);
            // Printed only by the feedback types that include texture coordinates.
            glTexCoord4fv(kFeedbackTexCoord);
            glBegin(GL_POINTS);
            glVertex3f(v.x, v.y, v.z);
            glEnd();
        }, t.type);
}

// The pixel transfer of indices: none, shift and offset, the index map,
// and all three.
void setTransfer(int which)
{
    static GLuint map[256];
    // Multiplying by 7, an odd number, and keeping eight bits gives each of the 256 indices a
    // different result: 40 becomes 283, which is 27 after the mask.
    for (GLuint i = 0; i < 256; ++i)
        map[i] = (i * 7 + 3) & 0xff;
    glPixelMapuiv(GL_PIXEL_MAP_I_TO_I, 256, map);
    // Bit 0 of `which` selects shift and offset, bit 1 the map, so 0 to 3 cover the four
    // combinations. GL shifts, adds the offset and then maps: with 3, an index of 5 becomes 20,
    // then 17, then 17 * 7 + 3 = 122.
    glPixelTransferi(GL_INDEX_SHIFT, which & 1 ? 2 : 0);
    glPixelTransferi(GL_INDEX_OFFSET, which & 1 ? -3 : 0);
    glPixelTransferi(GL_MAP_COLOR, which & 2 ? GL_TRUE : GL_FALSE);
}

void drawPixelPaths()
{
    setCase(kCases[0]);
    // setCase() has loaded kModelview, which is replaced here. With the projection already
    // identity, glOrtho then makes raster positions count in window pixels.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, kWindowSize, 0, kWindowSize, -1, 1);
    glClearIndex(3.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    errors("pixels/clear");
    constexpr int kW = 8, kH = 4;
    // Room for four bytes for each pixel, the largest of the types below.
    unsigned char source[kW * kH * 4], target[kW * kH * 4];
    // A pattern of differing bytes, 5, 34, 63 and so on modulo 256, which the integer types read
    // each at their own width.
    for (size_t i = 0; i < sizeof source; ++i)
        source[i] = static_cast<unsigned char>(i * 29 + 5);
    const GLenum types[] = {GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_SHORT, GL_SHORT,
                            GL_UNSIGNED_INT,  GL_INT,  GL_FLOAT,          GL_BITMAP};
    for (int transfer = 0; transfer < 4; ++transfer) {
        setTransfer(transfer);
        for (GLenum type : types) {
            const std::string where = "pixels/" + std::to_string(transfer) + "/" + std::to_string(type);
            // Floats get values of their own, such as 5.25 and 34.25, since the raw bytes read as
            // floats could be anything. The quarter gives the conversion a fraction to handle.
            std::vector<float> floats(kW * kH);
            for (size_t i = 0; i < floats.size(); ++i)
                floats[i] = float(source[i]) + 0.25f;
            const void* data = type == GL_FLOAT ? static_cast<const void*>(floats.data()) : source;
            // Each transfer setting has a column of its own, at x = 4, 16, 28 and 40. The images
            // are 8 wide, so 4 pixels stay free between them. The draw from a list goes above, at
            // y = 20.
            glRasterPos2i(4 + transfer * 12, 4);
            glDrawPixels(kW, kH, GL_COLOR_INDEX, type, data);
            const GLuint list = glGenLists(1);
            glNewList(list, GL_COMPILE);
            glRasterPos2i(4 + transfer * 12, 20);
            // The pixels are copied into the list when it is compiled, so glCallList does not read
            // `data`.
            glDrawPixels(kW, kH, GL_COLOR_INDEX, type, data);
            glEndList();
            glCallList(list);
            glDeleteLists(list, 1);
            // Reads back the lower left image, the one drawn with transfer 0, through the transfer
            // now set. The values are not printed; what is reported is any GL error.
            glReadPixels(4, 4, kW, kH, GL_COLOR_INDEX, type, target);
            errors(where);
        }
        // The copy goes to the current raster position, which the last list left at y = 20 in this
        // column. The transfer applies to copied indices as well.
        glCopyPixels(4, 4, kW, kH, GL_COLOR);
        errors("pixels/copy/" + std::to_string(transfer));
    }
    setTransfer(0);
    // Bitmaps in the raster index, at once and from a list, under an index
    // write mask and a logic op.
    const GLubyte bitmap[16] = {0xff, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xff,
                                0x0f, 0xf0, 0x3c, 0xc3, 0x55, 0xaa, 0x00, 0xff};
    // Before glRasterPos2i, since the raster index is fixed when the position is set and glBitmap
    // draws in that one.
    glIndexi(77);
    glRasterPos2i(40, 40);
    glBitmap(8, 16, 0, 0, 9, 0, bitmap);
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glBitmap(8, 16, 0, 0, 9, 0, bitmap);
    glEndList();
    // Mask and logic op are set after the list is compiled and are not part of it, so they act on
    // it when it is called.
    glIndexMask(0x0f);
    glEnable(GL_INDEX_LOGIC_OP);
    // Where a bitmap bit falls on the cleared index 3, the raster index 77 (0x4d) gives 3 ^ 13 =
    // 14 in the low four bits, and the mask keeps the high bits as they were.
    glLogicOp(GL_XOR);
    glCallList(list);
    // Clearing obeys the index mask too, so this changes the low four bits of each pixel, while
    // the logic op does not affect it.
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_INDEX_LOGIC_OP);
    glIndexMask(0xff);
    glDeleteLists(list, 1);
    glFinish();
    errors("pixels/bitmap");
}

bool open()
{
    // Has to be the first Xlib call, because byCalls() uses this display from a second thread.
    XInitThreads();
    display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const int screen = DefaultScreen(display);
    const int attributes[] = {GLX_RENDER_TYPE, GLX_COLOR_INDEX_BIT, GLX_DOUBLEBUFFER, True, GLX_BUFFER_SIZE, 8,
                              None};
    int n = 0;
    // The list comes sorted by GLX with the best match first, and the program takes that entry for
    // the visual, the window and the context alike.
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &n);
    if (!configs || !n)
        return false;
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[0]);
    if (!visual)
        return false;
    // A GLX 1.2 list without GLX_RGBA finds the same visual.
    int listed[] = {GLX_DOUBLEBUFFER, GLX_BUFFER_SIZE, 8, None};
    XVisualInfo* chosen = glXChooseVisual(display, screen, listed);
    // Starting at -1 shows a query that gave no answer as such in the output.
    int rgba = -1, bufferSize = 0;
    glXGetConfig(display, visual, GLX_RGBA, &rgba);
    glXGetConfig(display, visual, GLX_BUFFER_SIZE, &bufferSize);
    // `chosen` may be null, and same_visual is then 0.
    std::printf("glx class %d depth %d rgba %d buffer_size %d same_visual %d\n", visual->c_class, visual->depth, rgba,
                bufferSize, chosen && chosen->visualid == visual->visualid);
    Window root = RootWindow(display, screen);
    XSetWindowAttributes wa{};
    // The colormap has to belong to the window's own visual. The default is to copy the parent's,
    // which X rejects when the visuals differ.
    wa.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    window = XCreateWindow(display, root, 0, 0, kWindowSize, kWindowSize, 0, visual->depth, InputOutput,
                           visual->visual, CWColormap, &wa);
    XMapWindow(display, window);
    // Makes sure the server has processed the window's creation before GLX is asked to use it.
    XSync(display, False);
    // The rest of the program uses `window` both as the X window and as the GLX drawable, so it
    // goes on only when the two have the same id.
    if (glXCreateWindow(display, configs[0], window, nullptr) != window)
        return false;
    context = glXCreateNewContext(display, configs[0], GLX_COLOR_INDEX_TYPE, nullptr, True);
    XFree(configs);
    if (chosen)
        XFree(chosen);
    XFree(visual);
    // The context is made current before the look-ups, and any failure in the chain makes open()
    // return false, so no path runs with a null function pointer.
    return context && glXMakeContextCurrent(display, window, window, context) &&
           find(fogCoordf, "glFogCoordfEXT") && find(fogCoordfv, "glFogCoordfvEXT") &&
           find(fogCoordPointer, "glFogCoordPointerEXT") && find(multiDrawArrays, "glMultiDrawArraysEXT") &&
           find(multiDrawElements, "glMultiDrawElementsEXT") && find(color4ubVertex2f, "glColor4ubVertex2fSUN") &&
           find(color4ubVertex2fv, "glColor4ubVertex2fvSUN") && find(color4ubVertex3f, "glColor4ubVertex3fSUN") &&
           find(color3fVertex3fv, "glColor3fVertex3fvSUN") && find(texCoord2fVertex3f, "glTexCoord2fVertex3fSUN") &&
           find(texCoord2fColor4ubVertex3fv, "glTexCoord2fColor4ubVertex3fvSUN") &&
           find(texCoord4fVertex4f, "glTexCoord4fVertex4fSUN") && find(normal3fVertex3f, "glNormal3fVertex3fSUN") &&
           find(normal3fVertex3fv, "glNormal3fVertex3fvSUN") &&
           find(color4fNormal3fVertex3f, "glColor4fNormal3fVertex3fSUN") &&
           find(texCoord2fColor4fNormal3fVertex3fv, "glTexCoord2fColor4fNormal3fVertex3fvSUN") &&
           find(texCoord4fColor4fNormal3fVertex4f, "glTexCoord4fColor4fNormal3fVertex4fSUN");
}

}  // namespace

// Runs the parts in a fixed order on one context; the order of the output and of the log markers
// follows from it. GL errors are printed but do not change the exit status, which is 1 only when
// the start fails.
int main()
{
    // The variable is tested first, because mark() passes it to fopen without a test of its own.
    if (!std::getenv("KORVEX_SIM_VERTEX_LOG") || !open()) {
        std::fprintf(stderr, "usage: index_probe (with a display offering colour index and KORVEX_SIM_VERTEX_LOG)\n");
        return 1;
    }
    // Start at -1, so that a query GL does not answer can be told from a real 0.
    GLint indexMode = -1, rgbaMode = -1, indexBits = -1;
    glGetIntegerv(GL_INDEX_MODE, &indexMode);
    glGetIntegerv(GL_RGBA_MODE, &rgbaMode);
    glGetIntegerv(GL_INDEX_BITS, &indexBits);
    std::printf("state index_mode %d rgba_mode %d index_bits %d\n", indexMode, rgbaMode, indexBits);
    errors("state");
    drawCases();
    drawEvaluators();
    drawPendingArrays();
    drawFeedback();
    drawPixelPaths();
    glXSwapBuffers(display, window);
    glFinish();
    errors("swap");
    // The context is released before it is destroyed, since GLX puts off destroying one that is
    // still current. The GLX window goes before the X window it was made from.
    glXMakeContextCurrent(display, None, None, nullptr);
    glXDestroyContext(display, context);
    glXDestroyWindow(display, window);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    // Printed last, after the teardown, so output without it means the run stopped early.
    std::printf("done\n");
    return 0;
}
