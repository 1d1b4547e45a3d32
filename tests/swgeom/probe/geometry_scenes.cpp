// The scenes of the geometry probe, on whatever GL is current.
#include "geometry_scenes.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <vector>

namespace {

// Whether the flat scenes are drawn smooth, in the colours flat shading
// gives, and whether the scene being drawn shades flat.
bool flatAsSmooth = false;
bool shadingFlat = false;

// What every scene starts from: a perspective view of the box x in
// [-1, 1], y in [-0.75, 0.75] at eye distance 1 to 10, the model three
// units in front of the eye, nothing lit, culled or clipped.
void resetState()
{
    glViewport(0, 0, kGeometryWidth, kGeometryHeight);
    glDepthRange(0.0, 1.0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -0.75, 0.75, 1, 10);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -3);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHT1);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_NORMALIZE);
    glDisable(GL_RESCALE_NORMAL);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_CULL_FACE);
    glDisable(GL_CLIP_PLANE0);
    // Texturing on, so that clipping interpolates the texture coordinates.
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    shadingFlat = false;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
    glColor4f(1, 1, 1, 1);
    glTexCoord4f(0, 0, 0, 1);
    glNormal3f(0, 0, 1);
    glEdgeFlag(GL_TRUE);
}

void color(int k)
{
    glColor4f(0.1f * float(k % 10), 1.0f - 0.07f * float(k % 13), 0.5f, 0.25f + 0.05f * float(k % 15));
}

void emit(float x, float y, float z, int k, int colorOf)
{
    color(colorOf);
    glTexCoord4f(0.25f * float(k), 1.0f - 0.125f * float(k), 0.5f, 1.0f + 0.5f * float(k % 3));
    glVertex3f(x, y, z);
}

// The primitive being drawn, kept while a flat scene is drawn smooth.
struct Given {
    float x, y, z;
    int k;
};
GLenum givenMode;
std::vector<Given> given;

// Flat shading, or its smooth equivalent.
void shadeFlat()
{
    shadingFlat = true;
    if (!flatAsSmooth)
        glShadeModel(GL_FLAT);
}

void begin(GLenum mode)
{
    givenMode = mode;
    given.clear();
    if (!(shadingFlat && flatAsSmooth))
        glBegin(mode);
}

// A vertex with its own colour and texture coordinates, so that feedback
// shows what is interpolated and what is taken from which vertex.
void vertex(float x, float y, float z, int k)
{
    if (shadingFlat && flatAsSmooth)
        given.push_back({x, y, z, k});
    else
        emit(x, y, z, k, k);
}

// The primitive as separate lines, triangles or quads (a polygon whole),
// each vertex in the colour of the provoking vertex of its line, triangle
// or quad: the second of a line (the first for the loop's closing line),
// the last of a triangle, quad or strip step, the first of a polygon.
// Strip triangles keep the orientation of the strip.
void drawProvoking()
{
    const int n = int(given.size());
    auto piece = [](std::initializer_list<int> at, int provoking) {
        for (int i : at)
            emit(given[size_t(i)].x, given[size_t(i)].y, given[size_t(i)].z, given[size_t(i)].k,
                 given[size_t(provoking)].k);
    };
    auto pieces = [](GLenum mode, auto draw) {
        glBegin(mode);
        draw();
        glEnd();
    };
    switch (givenMode) {
    case GL_LINES:
        pieces(GL_LINES, [&] { for (int i = 1; i < n; i += 2) piece({i - 1, i}, i); });
        break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        pieces(GL_LINES, [&] {
            for (int i = 1; i < n; ++i)
                piece({i - 1, i}, i);
            if (givenMode == GL_LINE_LOOP && n > 1)
                piece({n - 1, 0}, 0);
        });
        break;
    case GL_TRIANGLES:
        pieces(GL_TRIANGLES, [&] { for (int i = 2; i < n; i += 3) piece({i - 2, i - 1, i}, i); });
        break;
    case GL_TRIANGLE_STRIP:
        pieces(GL_TRIANGLES, [&] {
            for (int i = 2; i < n; ++i) {
                if (i % 2)
                    piece({i - 1, i - 2, i}, i);
                else
                    piece({i - 2, i - 1, i}, i);
            }
        });
        break;
    case GL_TRIANGLE_FAN:
        pieces(GL_TRIANGLES, [&] { for (int i = 2; i < n; ++i) piece({0, i - 1, i}, i); });
        break;
    case GL_QUADS:
        pieces(GL_QUADS, [&] { for (int i = 3; i < n; i += 4) piece({i - 3, i - 2, i - 1, i}, i); });
        break;
    case GL_QUAD_STRIP:
        pieces(GL_QUADS, [&] { for (int i = 3; i < n; i += 2) piece({i - 3, i - 2, i, i - 1}, i); });
        break;
    case GL_POLYGON:
        pieces(GL_POLYGON, [&] {
            for (int i = 0; i < n; ++i)
                piece({i}, 0);
        });
        break;
    default:
        pieces(givenMode, [&] {
            for (int i = 0; i < n; ++i)
                piece({i}, i);
        });
        break;
    }
}

void end()
{
    if (shadingFlat && flatAsSmooth)
        drawProvoking();
    else
        glEnd();
}

// A counter-clockwise square of half-width h about the origin.
void square(GLenum mode, float h)
{
    begin(mode);
    vertex(-h, -h, 0, 0);
    vertex(h, -h, 0, 1);
    vertex(h, h, 0, 2);
    vertex(-h, h, 0, 3);
    end();
}

void points()
{
    glLoadName(1);
    begin(GL_POINTS);
    vertex(0, 0, 0, 0);
    vertex(0.5f, 0.3f, 0.2f, 1);
    vertex(5, 0, 0, 2);  // outside on the right
    vertex(-0.7f, -0.5f, -0.5f, 3);
    vertex(0, 0, 2.5f, 4);  // in front of the near plane
    end();
}

void lines()
{
    glLoadName(2);
    begin(GL_LINES);
    vertex(-0.5f, -0.5f, 0, 0);
    vertex(0.5f, 0.4f, 0.3f, 1);
    vertex(0, 0.2f, 0, 2);
    vertex(4, 0.6f, -1, 3);  // crosses the right plane
    vertex(5, 5, 0, 4);
    vertex(6, 5, 0, 5);  // wholly outside
    end();
    glPushName(3);
    begin(GL_LINE_STRIP);
    vertex(-0.8f, 0.5f, 0, 0);
    vertex(-0.2f, -0.3f, 2.5f, 1);  // through the near plane
    vertex(0.4f, 0.1f, 0, 2);
    vertex(0.6f, -2.5f, -0.5f, 3);  // through the bottom plane
    end();
    glPopName();
    glLoadName(4);
    begin(GL_LINE_LOOP);
    vertex(-0.5f, -0.5f, 0, 4);
    vertex(0.5f, -0.5f, 0, 5);
    vertex(0, 3, 0, 6);  // above the top plane
    end();
}

void triangles()
{
    glLoadName(5);
    begin(GL_TRIANGLES);
    vertex(-0.5f, -0.5f, 0, 0);
    vertex(0.5f, -0.4f, 0.2f, 1);
    vertex(0, 0.5f, -0.3f, 2);
    vertex(-2, 0, 0, 3);  // cut by the left and top planes
    vertex(0, -0.3f, 0.5f, 4);
    vertex(-0.5f, 2.5f, 0, 5);
    end();
    glLoadName(6);
    begin(GL_TRIANGLE_STRIP);
    for (int k = 0; k < 5; ++k)
        vertex(-0.8f + 0.4f * float(k), k % 2 ? 0.4f : -0.4f, -0.2f * float(k), k);
    end();
    glLoadName(7);
    begin(GL_TRIANGLE_FAN);
    vertex(0, 0, 0, 0);
    for (int k = 0; k < 4; ++k)
        vertex(k < 2 ? 0.7f : -0.7f, k % 3 ? 0.5f : -0.5f, 0, k + 1);
    end();
    glLoadName(8);
    square(GL_QUADS, 0.3f);
    begin(GL_QUAD_STRIP);
    for (int k = 0; k < 6; ++k)
        vertex(-0.6f + 0.3f * float(k / 2), k % 2 ? 0.6f : -0.6f, 0.1f * float(k), k);
    end();
    glLoadName(9);
    begin(GL_POLYGON);  // through the near plane
    vertex(-0.6f, -0.4f, 0, 0);
    vertex(0.6f, -0.4f, 0, 1);
    vertex(0.7f, 0.3f, 2.6f, 2);
    vertex(0, 0.6f, 2.6f, 3);
    vertex(-0.7f, 0.3f, 0, 4);
    end();
}

// A counter-clockwise and a clockwise triangle, as seen from the eye.
void facingPair()
{
    glLoadName(10);
    begin(GL_TRIANGLES);
    vertex(-0.9f, -0.5f, 0, 0);
    vertex(-0.1f, -0.5f, 0, 1);
    vertex(-0.5f, 0.5f, 0, 2);
    end();
    glLoadName(11);
    begin(GL_TRIANGLES);
    vertex(0.1f, -0.5f, 0, 3);
    vertex(0.5f, 0.5f, 0, 4);
    vertex(0.9f, -0.5f, 0, 5);
    end();
}

// Culled faces make no feedback and, in GL_SELECT, no hit; the clipped
// triangles and quads of triangles() face both ways.
void cullBack()
{
    glEnable(GL_CULL_FACE);
    facingPair();
    triangles();
}

void cullFrontClockwise()
{
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CW);
    facingPair();
    triangles();
}

void cullBoth()
{
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
    facingPair();
    lines();
}

void flat()
{
    shadeFlat();
    lines();
    triangles();
}

void polygonModes()
{
    glPolygonMode(GL_FRONT, GL_LINE);
    glPolygonMode(GL_BACK, GL_POINT);
    facingPair();
    glLoadName(12);
    square(GL_POLYGON, 0.5f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    triangles();
}

// Polygon mode GL_LINE writes the boundary of each polygon, quad and
// triangle, with the edges clipping adds: no diagonal of the triangles
// they are split into, before clipping or after it.  Strips and fans
// outline every triangle.  (Edge flags are not in the probe: the
// reference writes nothing for a primitive once one is cleared.)
void outlines()
{
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    triangles();
    glLoadName(14);
    begin(GL_POLYGON);
    for (int k = 0; k < 6; ++k) {
        const float a = 1.0472f * float(k);
        vertex(0.6f * std::cos(a), 0.5f * std::sin(a), 0.1f * float(k % 3), k);
    }
    end();
    // Through the left and the top plane, flat but tilted, so that the
    // triangles it is split into cut the planes in one line each.
    begin(GL_POLYGON);
    const float cut[5][2] = {{-4, -0.5f}, {0.5f, -0.6f}, {0.6f, 3}, {-0.5f, 3.5f}, {-3.5f, 1}};
    for (int k = 0; k < 5; ++k)
        vertex(cut[k][0], cut[k][1], 0.1f * cut[k][0], k);
    end();
    begin(GL_QUADS);  // through the right plane
    vertex(0.5f, -0.4f, 0, 5);
    vertex(4.5f, -0.5f, 0, 6);
    vertex(4, 0.5f, 0, 7);
    vertex(0.6f, 0.4f, 0, 8);
    end();
    // Both faces' points of a polygon are its vertices, each once.
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    glLoadName(15);
    square(GL_POLYGON, 0.4f);
    square(GL_QUADS, 0.2f);
}

// Flat shading gives every vertex of a primitive the colour of its
// provoking vertex: the second of a line (the first of the loop's closing
// line), the last of a triangle, quad or strip step, the first of a
// polygon; in every polygon mode and on the vertices clipping makes.
void flatOutlines()
{
    shadeFlat();
    glPolygonMode(GL_FRONT, GL_LINE);
    glPolygonMode(GL_BACK, GL_POINT);
    triangles();
    facingPair();
}

void clipPlane()
{
    const GLdouble plane[4] = {1, 1, 0, 0.2};  // keeps x + y > -0.2
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
    triangles();
    lines();
    points();
}

// Two lights, a directional one and a positional spot, on a shiny material
// that differs front and back; normalisation is each scene's choice.
void setUpLights(bool twoSide)
{
    const GLfloat direction[4] = {0.3f, 0.5f, 1, 0}, lampPos[4] = {0.5f, 0.5f, 1, 1};
    const GLfloat white[4] = {1, 1, 1, 1}, warm[4] = {0.9f, 0.6f, 0.3f, 1}, dim[4] = {0.1f, 0.1f, 0.2f, 1};
    const GLfloat down[3] = {-0.2f, -0.3f, -1};
    const struct {
        GLenum light, pname;
        const GLfloat* values;
    } settings[] = {
        {GL_LIGHT0, GL_POSITION, direction}, {GL_LIGHT0, GL_DIFFUSE, warm},    {GL_LIGHT0, GL_SPECULAR, white},
        {GL_LIGHT0, GL_AMBIENT, dim},        {GL_LIGHT1, GL_POSITION, lampPos}, {GL_LIGHT1, GL_DIFFUSE, white},
        {GL_LIGHT1, GL_SPECULAR, warm},      {GL_LIGHT1, GL_SPOT_DIRECTION, down},
    };
    for (const auto& s : settings)
        glLightfv(s.light, s.pname, s.values);
    glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 60);
    glLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 4);
    glLightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, 0.3f);
    const GLfloat ambient[4] = {0.2f, 0.15f, 0.1f, 1}, diffuse[4] = {0.7f, 0.5f, 0.3f, 0.6f};
    const GLfloat specular[4] = {0.6f, 0.6f, 0.6f, 1}, backDiffuse[4] = {0.2f, 0.4f, 0.9f, 0.3f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_BACK, GL_DIFFUSE, backDiffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, 12);
    glMaterialf(GL_BACK, GL_SHININESS, 3);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSide);
}

void lights(bool twoSide)
{
    setUpLights(twoSide);
    glEnable(GL_NORMALIZE);
    glRotatef(20, 1, 0.5f, 0);
    glBegin(GL_TRIANGLE_STRIP);
    for (int k = 0; k < 6; ++k) {
        glNormal3f(0.2f * float(k) - 0.5f, 0.3f, 1);
        vertex(-0.8f + 0.3f * float(k), k % 2 ? 0.5f : -0.5f, 0.1f * float(k), k);
    }
    glEnd();
    glBegin(GL_POINTS);
    glNormal3f(0, 0, -1);  // facing away from both lights
    vertex(0.2f, 0.1f, 0, 7);
    glNormal3f(1, 0, 0);
    vertex(-0.3f, 0.2f, 0.5f, 8);
    glEnd();
    facingPair();
}

// Normals of other lengths than 1, lit as given, normalised, or rescaled
// under a uniformly scaled modelview (which keeps the length they were
// given with).  Lengths a little above 1 take the specular term past its
// value for unit vectors.
void litNormals(GLenum rule)
{
    setUpLights(false);
    glMaterialf(GL_FRONT, GL_SHININESS, 40);
    if (rule != GL_NONE)
        glEnable(rule);
    const float scale = rule == GL_RESCALE_NORMAL ? 0.5f : 1.0f;
    glScalef(scale, scale, scale);
    const float lengths[] = {1.0f, 1.002f, 1.02f, 1.3f, 0.7f, 0.25f};
    glBegin(GL_POINTS);
    for (int k = 0; k < 6; ++k) {
        for (int d = 0; d < 4; ++d) {
            // Directions around the half vector of the directional light.
            float n[3] = {0.15f + 0.05f * float(d), 0.25f - 0.04f * float(d), 1};
            const float l = lengths[k] / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            glNormal3f(n[0] * l, n[1] * l, n[2] * l);
            vertex((-0.6f + 0.25f * float(k)) / scale, (-0.3f + 0.2f * float(d)) / scale, 0, k + d);
        }
    }
    glEnd();
}

void litNormalsAsGiven() { litNormals(GL_NONE); }
void litNormalsNormalized() { litNormals(GL_NORMALIZE); }
void litNormalsRescaled() { litNormals(GL_RESCALE_NORMAL); }

void lit() { lights(false); }
void litTwoSided() { lights(true); }

void colorMaterial()
{
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    lights(false);
}

// Line loops of one vertex (nothing to draw), two and three vertices.
void loops()
{
    for (int n = 1; n <= 3; ++n) {
        glLoadName(GLuint(30 + n));
        begin(GL_LINE_LOOP);
        for (int k = 0; k < n; ++k)
            vertex(-0.5f + 0.4f * float(k), 0.3f * float(k % 2) - 0.2f * float(n), 0.1f * float(k), k + n);
        end();
    }
    glLoadName(34);
    begin(GL_LINE_LOOP);
    vertex(0.2f, 0.2f, -8.5f, 9);  // one vertex beyond the far plane
    end();
}

// Through each plane of the view volume in turn, a line and a triangle,
// each with one end (one vertex) beyond the plane only.  The model lies
// three units in front of the eye, between z = 2 (the near plane) and
// z = -7 (the far plane); at z = 0 the sides are at x = +-3, y = +-2.25.
void planes()
{
    struct Crossing {
        float outside[3];
    };
    const Crossing kCrossings[] = {
        {{-4.5f, 0.2f, 0}}, {{4.5f, -0.2f, 0}}, {{0.3f, -3.5f, 0}},
        {{-0.3f, 3.5f, 0}}, {{0.1f, 0.1f, 2.6f}}, {{-0.2f, 0.3f, -9.5f}},
    };
    for (int p = 0; p < 6; ++p) {
        const float* o = kCrossings[p].outside;
        glLoadName(GLuint(40 + p));
        begin(GL_LINES);
        vertex(0.2f, -0.1f, 0.5f, p);
        vertex(o[0], o[1], o[2], p + 1);
        end();
        begin(GL_TRIANGLES);
        vertex(o[0], o[1], o[2], p + 2);
        vertex(-0.4f, -0.3f, -0.5f, p + 3);
        vertex(0.5f, 0.2f, -1, p + 4);
        end();
    }
    // From in front of the near plane to behind the far plane, and a strip
    // that runs out through the far plane and a side at once.
    glLoadName(46);
    begin(GL_LINE_STRIP);
    vertex(0.1f, 0.1f, 2.8f, 0);
    vertex(-0.2f, 0.1f, -9, 1);
    vertex(5, 0.4f, -9, 2);
    end();
    begin(GL_TRIANGLE_STRIP);
    vertex(-0.5f, -0.5f, -4, 3);
    vertex(0.5f, -0.5f, -5, 4);
    vertex(-0.6f, 0.5f, -10, 5);
    vertex(7, 0.5f, -12, 6);
    end();
    begin(GL_POINTS);
    vertex(0, 0, -6.9f, 7);  // inside, just before the far plane
    vertex(0, 0, -7.1f, 8);  // beyond it
    end();
    // A user plane tilted against the far plane, both cutting one quad (a
    // flat one, so that both GLs' splits into triangles cover one area).
    const GLdouble plane[4] = {1, -0.3f, 0, 0.2f};  // keeps x >= 0.3 y - 0.2
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
    glLoadName(47);
    begin(GL_QUADS);
    vertex(-0.8f, -0.6f, 0, 0);
    vertex(0.8f, -0.6f, 0, 1);
    vertex(0.9f, 0.7f, -10, 2);
    vertex(-0.7f, 0.7f, -10, 3);
    end();
    begin(GL_LINES);
    vertex(-0.5f, -0.8f, -2, 4);
    vertex(0.4f, 0.9f, -9.5f, 5);
    end();
    glDisable(GL_CLIP_PLANE0);
}

// Bitmap, DrawPixels and CopyPixels report the raster position as RasterPos
// left it: its colour and the texture coordinates texture generation and
// the texture matrix gave it, whatever the current ones are since.
void pixelOperations()
{
    static const GLubyte bits[8] = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
    static const GLubyte pixels[4 * 4] = {};
    const GLfloat sPlane[4] = {1, 0.5f, 0, 0.25f}, tPlane[4] = {0, 1, 2, -0.5f};
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, sPlane);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, tPlane);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glMatrixMode(GL_TEXTURE);
    glTranslatef(0.5f, 0, 0.25f);
    glMatrixMode(GL_MODELVIEW);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glLoadName(50);
    glColor4f(0.2f, 0.4f, 0.6f, 0.8f);
    glTexCoord4f(0.1f, 0.2f, 0.3f, 1);
    glRasterPos3f(0.3f, -0.2f, 0.4f);
    glColor4f(1, 0, 0, 1);
    glTexCoord4f(0.9f, 0.8f, 0.7f, 0.5f);
    glBitmap(8, 8, 0, 0, 3, 2, bits);
    glBitmap(8, 8, 0, 0, -1, 4, bits);
    glDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glCopyPixels(0, 0, 2, 2, GL_COLOR);
    glLoadName(51);
    glDisable(GL_TEXTURE_GEN_T);
    glRasterPos2f(-0.4f, 0.3f);
    glTexCoord4f(0, 0, 0, 1);
    glDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glDisable(GL_TEXTURE_GEN_S);
}

void passThrough()
{
    glPassThrough(7.5f);
    points();
    glPassThrough(-2);
    glLoadName(13);
    begin(GL_LINES);
    vertex(0, 0, 0, 1);
    vertex(0.3f, 0.3f, 0, 2);
    end();
}

void nestedNames()
{
    glPushName(20);
    glPushName(21);
    points();
    glPopName();
    glPushName(22);
    glPushName(23);
    triangles();
    glPopName();
    glPopName();
    facingPair();
}

struct Scene {
    const char* name;
    void (*draw)();
};

const Scene kScenes[] = {
    {"points", points},
    {"lines", lines},
    {"triangles", triangles},
    {"cull_back", cullBack},
    {"cull_front_cw", cullFrontClockwise},
    {"cull_both", cullBoth},
    {"flat", flat},
    {"polygon_modes", polygonModes},
    {"outlines", outlines},
    {"flat_outlines", flatOutlines},
    {"clip_plane", clipPlane},
    {"lit", lit},
    {"lit_two_sided", litTwoSided},
    {"color_material", colorMaterial},
    {"pass_through", passThrough},
    {"nested_names", nestedNames},
    {"lit_normals_as_given", litNormalsAsGiven},
    {"lit_normals_normalized", litNormalsNormalized},
    {"lit_normals_rescaled", litNormalsRescaled},
    {"loops", loops},
    {"planes", planes},
    {"pixel_operations", pixelOperations},
};

const GLenum kFeedbackTypes[] = {GL_2D, GL_3D, GL_3D_COLOR, GL_3D_COLOR_TEXTURE, GL_4D_COLOR_TEXTURE};

void put(std::ostringstream& out, const char* name, char kind, int type, long count)
{
    out << name << ' ' << kind << ' ' << type << ' ' << count;
}

}  // namespace

std::string runGeometryScenes(bool flatScenesSmooth)
{
    flatAsSmooth = flatScenesSmooth;
    std::ostringstream out;
    static GLfloat floats[8192];
    static GLuint words[2048];
    char text[32];
    for (const Scene& s : kScenes) {
        for (GLenum type : kFeedbackTypes) {
            resetState();
            glFeedbackBuffer(GLsizei(sizeof floats / sizeof *floats), type, floats);
            glRenderMode(GL_FEEDBACK);
            glInitNames();
            glPushName(0);
            s.draw();
            const long count = glRenderMode(GL_RENDER);
            put(out, s.name, 'f', int(type), count);
            for (long k = 0; k < count; ++k) {
                std::snprintf(text, sizeof text, " %.9g", double(floats[k]));
                out << text;
            }
            out << '\n';
        }
        resetState();
        glSelectBuffer(GLsizei(sizeof words / sizeof *words), words);
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(0);
        s.draw();
        const long hits = glRenderMode(GL_RENDER);
        put(out, s.name, 's', 0, hits);
        size_t at = 0;
        for (long h = 0; h < hits; ++h) {
            const size_t end = at + 3 + words[at];
            for (; at < end; ++at)
                out << ' ' << words[at];
        }
        out << '\n';
    }
    // Buffers too small: glRenderMode answers -1.
    resetState();
    glFeedbackBuffer(10, GL_3D_COLOR, floats);
    glRenderMode(GL_FEEDBACK);
    triangles();
    put(out, "overflow", 'f', int(GL_3D_COLOR), glRenderMode(GL_RENDER));
    out << '\n';
    glSelectBuffer(4, words);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    nestedNames();
    put(out, "overflow", 's', 0, glRenderMode(GL_RENDER));
    out << '\n';
    std::snprintf(text, sizeof text, "error 0x%04X\n", glGetError());
    out << text;
    return out.str();
}
