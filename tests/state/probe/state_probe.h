// A GL program's use of the transform, enable, viewport, clip-plane and
// texture state, the raster operations, points, lines, polygons, fog,
// lights and materials, and the attribute stacks: every name of the query
// list (get_names.def) on a new context, every matrix command on every
// stack, every capability on and off, viewport, depth range, scissor and
// clip planes, each read back with the four Get forms, glIsEnabled,
// glGetClipPlane, glGetLight, glGetMaterial and glGetError.  The same calls
// run against any GL (through a table of its functions) and give a report
// that two GLs' answers can be compared on.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

// The GL functions the probe calls, with their GL types.
#define KX_PROBE_FUNCTIONS(X)                                                         \
    X(Enable, void, (GLenum))                                                         \
    X(Disable, void, (GLenum))                                                        \
    X(IsEnabled, GLboolean, (GLenum))                                                 \
    X(GetBooleanv, void, (GLenum, GLboolean*))                                        \
    X(GetIntegerv, void, (GLenum, GLint*))                                            \
    X(GetFloatv, void, (GLenum, GLfloat*))                                            \
    X(GetDoublev, void, (GLenum, GLdouble*))                                          \
    X(GetError, GLenum, ())                                                           \
    X(GetClipPlane, void, (GLenum, GLdouble*))                                        \
    X(MatrixMode, void, (GLenum))                                                     \
    X(LoadIdentity, void, ())                                                         \
    X(LoadMatrixf, void, (const GLfloat*))                                            \
    X(LoadMatrixd, void, (const GLdouble*))                                           \
    X(LoadTransposeMatrixfARB, void, (const GLfloat*))                                \
    X(LoadTransposeMatrixdARB, void, (const GLdouble*))                               \
    X(MultMatrixf, void, (const GLfloat*))                                            \
    X(MultMatrixd, void, (const GLdouble*))                                           \
    X(MultTransposeMatrixfARB, void, (const GLfloat*))                                \
    X(MultTransposeMatrixdARB, void, (const GLdouble*))                               \
    X(Rotatef, void, (GLfloat, GLfloat, GLfloat, GLfloat))                            \
    X(Rotated, void, (GLdouble, GLdouble, GLdouble, GLdouble))                        \
    X(Scalef, void, (GLfloat, GLfloat, GLfloat))                                      \
    X(Scaled, void, (GLdouble, GLdouble, GLdouble))                                   \
    X(Translatef, void, (GLfloat, GLfloat, GLfloat))                                  \
    X(Translated, void, (GLdouble, GLdouble, GLdouble))                               \
    X(PushMatrix, void, ())                                                           \
    X(PopMatrix, void, ())                                                            \
    X(Frustum, void, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))    \
    X(Ortho, void, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))      \
    X(Viewport, void, (GLint, GLint, GLsizei, GLsizei))                               \
    X(DepthRange, void, (GLclampd, GLclampd))                                         \
    X(Scissor, void, (GLint, GLint, GLsizei, GLsizei))                                \
    X(ClipPlane, void, (GLenum, const GLdouble*))                                     \
    X(AlphaFunc, void, (GLenum, GLclampf))                                            \
    X(BlendFunc, void, (GLenum, GLenum))                                              \
    X(LogicOp, void, (GLenum))                                                        \
    X(StencilFunc, void, (GLenum, GLint, GLuint))                                     \
    X(StencilOp, void, (GLenum, GLenum, GLenum))                                      \
    X(StencilMask, void, (GLuint))                                                    \
    X(DepthFunc, void, (GLenum))                                                      \
    X(DepthMask, void, (GLboolean))                                                   \
    X(ColorMask, void, (GLboolean, GLboolean, GLboolean, GLboolean))                  \
    X(ClearColor, void, (GLclampf, GLclampf, GLclampf, GLclampf))                     \
    X(ClearDepth, void, (GLclampd))                                                   \
    X(ClearStencil, void, (GLint))                                                    \
    X(ClearIndex, void, (GLfloat))                                                    \
    X(ClearAccum, void, (GLfloat, GLfloat, GLfloat, GLfloat))                         \
    X(Hint, void, (GLenum, GLenum))                                                   \
    X(PointSize, void, (GLfloat))                                                     \
    X(LineWidth, void, (GLfloat))                                                     \
    X(LineStipple, void, (GLint, GLushort))                                           \
    X(CullFace, void, (GLenum))                                                       \
    X(FrontFace, void, (GLenum))                                                      \
    X(PolygonMode, void, (GLenum, GLenum))                                            \
    X(PolygonOffset, void, (GLfloat, GLfloat))                                        \
    X(Fogf, void, (GLenum, GLfloat))                                                  \
    X(Fogi, void, (GLenum, GLint))                                                    \
    X(Fogfv, void, (GLenum, const GLfloat*))                                          \
    X(GenTextures, void, (GLsizei, GLuint*))                                          \
    X(BindTexture, void, (GLenum, GLuint))                                            \
    X(DeleteTextures, void, (GLsizei, const GLuint*))                                 \
    X(IsTexture, GLboolean, (GLuint))                                                 \
    X(PrioritizeTextures, void, (GLsizei, const GLuint*, const GLclampf*))            \
    X(ActiveTextureARB, void, (GLenum))                                               \
    X(TexParameterfv, void, (GLenum, GLenum, const GLfloat*))                         \
    X(GetTexParameterfv, void, (GLenum, GLenum, GLfloat*))                            \
    X(GetTexParameteriv, void, (GLenum, GLenum, GLint*))                              \
    X(TexEnvfv, void, (GLenum, GLenum, const GLfloat*))                               \
    X(GetTexEnvfv, void, (GLenum, GLenum, GLfloat*))                                  \
    X(GetTexEnviv, void, (GLenum, GLenum, GLint*))                                    \
    X(TexGenfv, void, (GLenum, GLenum, const GLfloat*))                               \
    X(GetTexGenfv, void, (GLenum, GLenum, GLfloat*))                                  \
    X(GetTexGeniv, void, (GLenum, GLenum, GLint*))                                    \
    X(PushAttrib, void, (GLbitfield))                                                 \
    X(PopAttrib, void, ())                                                            \
    X(PushClientAttrib, void, (GLbitfield))                                           \
    X(PopClientAttrib, void, ())                                                      \
    X(Lightf, void, (GLenum, GLenum, GLfloat))                                        \
    X(Lighti, void, (GLenum, GLenum, GLint))                                          \
    X(Lightfv, void, (GLenum, GLenum, const GLfloat*))                                \
    X(Lightiv, void, (GLenum, GLenum, const GLint*))                                  \
    X(LightModelf, void, (GLenum, GLfloat))                                           \
    X(LightModeli, void, (GLenum, GLint))                                             \
    X(LightModelfv, void, (GLenum, const GLfloat*))                                   \
    X(Materialf, void, (GLenum, GLenum, GLfloat))                                     \
    X(Materialfv, void, (GLenum, GLenum, const GLfloat*))                             \
    X(Materialiv, void, (GLenum, GLenum, const GLint*))                               \
    X(ShadeModel, void, (GLenum))                                                     \
    X(ColorMaterial, void, (GLenum, GLenum))                                          \
    X(GetLightfv, void, (GLenum, GLenum, GLfloat*))                                   \
    X(GetLightiv, void, (GLenum, GLenum, GLint*))                                     \
    X(GetMaterialfv, void, (GLenum, GLenum, GLfloat*))                                \
    X(GetMaterialiv, void, (GLenum, GLenum, GLint*))                                  \
    X(PixelStorei, void, (GLenum, GLint))                                             \
    X(PixelStoref, void, (GLenum, GLfloat))                                           \
    X(PixelTransferi, void, (GLenum, GLint))                                          \
    X(PixelTransferf, void, (GLenum, GLfloat))                                        \
    X(PixelZoom, void, (GLfloat, GLfloat))                                            \
    X(PixelMapfv, void, (GLenum, GLsizei, const GLfloat*))                            \
    X(PixelMapuiv, void, (GLenum, GLsizei, const GLuint*))                            \
    X(PixelMapusv, void, (GLenum, GLsizei, const GLushort*))                          \
    X(GetPixelMapfv, void, (GLenum, GLfloat*))                                        \
    X(GetPixelMapuiv, void, (GLenum, GLuint*))                                        \
    X(GetPixelMapusv, void, (GLenum, GLushort*))                                      \
    X(ReadBuffer, void, (GLenum))

struct ProbeGl {
#define KX_PROBE_MEMBER(name, result, params) result(*name) params;
    KX_PROBE_FUNCTIONS(KX_PROBE_MEMBER)
#undef KX_PROBE_MEMBER
    // GL_IBM_load_named_matrix, where the GL has it.
    void (*LoadNamedMatrixIBM)(GLenum mode, GLenum name);
};

// One answer: a key naming the step and the query, the form it was asked
// in (b, i, f, d for the Get forms; e an error code; n glIsEnabled; c
// glGetClipPlane) and the values.
struct ProbeRecord {
    std::string key;
    char form;
    std::vector<double> values;
};

// The window the probe's GL draws to is kProbeWidth x kProbeHeight.
inline constexpr int kProbeWidth = 64;
inline constexpr int kProbeHeight = 48;

std::vector<ProbeRecord> runStateProbe(const ProbeGl& gl);
// The command part, on the GL the program is linked with (keys "cmd."):
// every GL 1.2 command between glBegin and glEnd, at once and through
// lists, the error cases of the query, list and Begin/End commands, and a
// clipped line in feedback.
std::vector<ProbeRecord> runCommandProbe();
// glOrtho of exactly the window and of one row less, each read back as the
// projection matrix ("ortho.window", "ortho.shorter").
std::vector<ProbeRecord> runOrthoProbe(const ProbeGl& gl);

// One record a line: "key form value...", values exact.
std::string formatProbe(const std::vector<ProbeRecord>& records);
std::vector<ProbeRecord> parseProbe(const std::string& text);

// The differences between the driver's report and a reference GL's that
// the driver does not document: one line each.
std::vector<std::string> compareWithReference(const std::vector<ProbeRecord>& ours,
                                              const std::vector<ProbeRecord>& reference);
