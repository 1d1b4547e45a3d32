// GL_FEEDBACK: the feedback buffer, glPassThrough and the records points,
// lines, polygons and the pixel operations leave in it.  Every float goes
// through FeedbackWriteFloat, so a record that does not fit is cut off at
// the first float that finds the buffer full.
#include "swgeom/swgeom.h"

#include "state/state_common.h"

#include <initializer_list>

namespace {

FeedbackState& fb(GLContext* gc) { return gc->feedback; }

// The single-precision value of 1/255: the byte 255 gives exactly 1.0.
constexpr float kByteToFloat = 0.0039215689f;
static_assert(255 * kByteToFloat == 1.0f);

// Fills windowPos in the caller's vertices from clipPos and invW, which must be set already. wt
// holds a scale and an offset per axis: x = 2 with invW = 0.5, scale 100 and offset 100 gives 2 *
// 0.5 * 100 + 100 = 200.
void windowCoordinates(GLContext* gc, int n, SFVertex* v)
{
    const float* wt = gc->transform.windowTransform;
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c)
            v[k].windowPos[c] = float((long double)v[k].clipPos[c] * v[k].invW * wt[2 * c] + wt[2 * c + 1]);
}

void writeLine(GLContext* gc, float token, const SFVertex* a, const SFVertex* b)
{
    FeedbackWriteFloat(gc, token);
    FeedbackWriteVertex(gc, a);
    FeedbackWriteVertex(gc, b);
}

// A pixel operation reports the raster position as RasterPos stored it:
// its colour and its texture coordinates, generated and transformed then,
// and the window position later bitmaps have moved.
void pixelToken(GLContext* gc, float token, SFVertex* v)
{
    FeedbackWriteFloat(gc, token);
    // The pending flag is copied, not cleared, so a line strip drawn after the pixel operation
    // still opens with the reset token.
    v->lineReset = gc->sfVertices.lineResetPending;
    FeedbackWriteVertex(gc, v);
}

constexpr float tokenFloat(GLenum token) { return float(token); }

}  // namespace

void FeedbackWriteFloat(GLContext* gc, float value)
{
    FeedbackState& f = fb(gc);
    if (f.feedbackOverflow)
        return;
    // The test comes before the store, so a buffer of N floats takes exactly N and only the next
    // one sets the flag. With size 0 the first float sets it and nothing is stored.
    if (f.feedbackWritePointer >= f.feedbackBuffer + f.feedbackSize) {
        f.feedbackOverflow = 1;
        return;
    }
    *f.feedbackWritePointer++ = value;
}

// The type decides where the record stops: 2 floats for GL_2D, 3 for GL_3D, 7 for GL_3D_COLOR, 11
// for GL_3D_COLOR_TEXTURE and 12 for GL_4D_COLOR_TEXTURE. A colour index takes one float in place
// of four, so the last three shrink by 3.
void FeedbackWriteVertex(GLContext* gc, const SFVertex* v)
{
    GLenum type = fb(gc).feedbackType;
    FeedbackWriteFloat(gc, v->windowPos[0]);
    FeedbackWriteFloat(gc, v->windowPos[1]);
    if (type == GL_2D)
        return;
    FeedbackWriteFloat(gc, v->windowPos[2]);
    if (type == GL_4D_COLOR_TEXTURE)
        FeedbackWriteFloat(gc, v->clipPos[3]);
    if (type == GL_3D)
        return;
    uint32_t c = v->frontColor;
    if (gc->visual.colorIndexMode) {
        FeedbackWriteFloat(gc, float(c & 0xFFFF) * gc->strings.inverseIndexScale);
    } else {
        // The word is ARGB but the record wants red, green, blue, alpha. 0xFF804020 is written as
        // about 0.502, 0.251, 0.125 and 1.0.
        for (int shift : {16, 8, 0, 24})
            FeedbackWriteFloat(gc, float((c >> shift) & 0xFF) * kByteToFloat);
    }
    if (type == GL_3D_COLOR)
        return;
    for (int k = 0; k < 4; ++k)
        FeedbackWriteFloat(gc, v->texCoords[0][k]);
}

void _glFeedbackPoint(GLContext* gc, int n, SFVertex* v, GLenum mode)
{
    windowCoordinates(gc, n, v);
    for (int k = 0; k < n; ++k) {
        // In this mode the vertices are triangle corners, and a corner whose edge flag is clear
        // leaves no point.
        if (mode == GL_TRIANGLES && !v[k].edge)
            continue;
        FeedbackWriteFloat(gc, tokenFloat(GL_POINT_TOKEN));
        FeedbackWriteVertex(gc, &v[k]);
    }
}

void _glFeedbackLine(GLContext* gc, int n, SFVertex* v, GLenum mode)
{
    windowCoordinates(gc, n, v);
    float first = tokenFloat(gc->sfVertices.lineResetPending ? GL_LINE_RESET_TOKEN : GL_LINE_TOKEN);
    // Consumed whatever the mode, so only the first strip or loop segment after a reset carries
    // the reset token.
    gc->sfVertices.lineResetPending = 0;
    switch (mode) {
    case GL_LINES:
        for (int k = 0; k + 1 < n; k += 2)
            writeLine(gc, tokenFloat(GL_LINE_RESET_TOKEN), &v[k], &v[k + 1]);
        break;
    case GL_LINE_STRIP:
    // One segment per call: just v[0] and v[1] are read, so the caller must pass at least two
    // vertices.
    case GL_LINE_LOOP: writeLine(gc, first, &v[0], &v[1]); break;
    case GL_TRIANGLES:
        for (int k = 0; k + 2 < n; k += 3) {
            const SFVertex* tri = &v[k];
            // The reset token goes to the first edge actually written. If edge 0 is hidden, the
            // line from corner 1 to corner 2 gets it and the closing edge gets the plain token.
            float token = tokenFloat(tri[0].lineReset ? GL_LINE_RESET_TOKEN : GL_LINE_TOKEN);
            for (int e = 0; e < 3; ++e) {
                if (!tri[e].edge)
                    continue;
                writeLine(gc, token, &tri[e], &tri[(e + 1) % 3]);
                token = tokenFloat(GL_LINE_TOKEN);
            }
        }
        break;
    default: break;
    }
}

void _glFeedbackTriangle(GLContext* gc, int n, SFVertex* v, GLenum)
{
    windowCoordinates(gc, n, v);
    // Each triangle becomes a polygon record of its own, edge flags ignored; in GL_3D that is 2 +
    // 3 * 3 = 11 floats. Vertices left over after the last full triple are dropped.
    for (int k = 0; k + 2 < n; k += 3) {
        FeedbackWriteFloat(gc, tokenFloat(GL_POLYGON_TOKEN));
        FeedbackWriteFloat(gc, 3.0f);
        for (int e = 0; e < 3; ++e)
            FeedbackWriteVertex(gc, &v[k + e]);
    }
}

void _glFeedbackBitmap(GLContext* gc, SFVertex* v) { pixelToken(gc, tokenFloat(GL_BITMAP_TOKEN), v); }
void _glFeedbackDrawPixels(GLContext* gc, SFVertex* v) { pixelToken(gc, tokenFloat(GL_DRAW_PIXEL_TOKEN), v); }
void _glFeedbackCopyPixels(GLContext* gc, SFVertex* v) { pixelToken(gc, tokenFloat(GL_COPY_PIXEL_TOKEN), v); }

void out_FeedbackBuffer(GLContext* gc, GLsizei size, GLenum type, GLfloat* buffer)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // The range test relies on the five feedback types having consecutive enum values.
    if (type < GL_2D || type > GL_4D_COLOR_TEXTURE) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    if (size < 0) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    if (gc->header.renderMode == GL_FEEDBACK) {
        recordError(gc, GL_INVALID_OPERATION);
        return;
    }
    // Reached only after every check has passed, so a refused call leaves the former buffer in
    // use. The caller keeps ownership of the memory, which must stay valid as long as records are
    // written to it.
    FeedbackState& f = fb(gc);
    f.feedbackType = type;
    f.feedbackBuffer = buffer;
    f.feedbackWritePointer = buffer;
    f.feedbackSize = size;
    f.feedbackOverflow = 0;
}

void out_PassThrough(GLContext* gc, GLfloat value)
{
    if (refusedInsideBeginEnd(gc) || gc->header.renderMode != GL_FEEDBACK)
        return;
    FeedbackWriteFloat(gc, tokenFloat(GL_PASS_THROUGH_TOKEN));
    FeedbackWriteFloat(gc, value);
}

void _glInitFeedback(GLContext* gc)
{
    fb(gc).feedbackOverflow = 0;
    fb(gc).feedbackType = GL_2D;
}
