// GL_SELECT: the selection buffer, the name stack and the hit records.  A
// record is written whole at its first hit (name count, depths, names);
// later hits of the same record widen its depth range in place, so nothing
// is pending when the name stack changes.
#include "swgeom/swgeom.h"

#include "state/state_common.h"

#include <cmath>

namespace {

SelectState& sel(GLContext* gc) { return gc->select; }

// Appends one word while the buffer has room; the first word that finds it
// full sets the overflow flag.
bool appendWord(GLContext* gc, uint32_t word)
{
    SelectState& s = sel(gc);
    uint32_t* end = s.selectBuffer + s.selectSize;
    if (s.selectOverflow)
        return false;
    if (s.selectWritePointer >= end) {
        s.selectWritePointer = end;
        s.selectOverflow = 1;
        return false;
    }
    *s.selectWritePointer++ = word;
    return true;
}

void selectVertices(GLContext* gc, int n, SFVertex* v)
{
    const float* wt = gc->transform.windowTransform;
    for (int k = 0; k < n; ++k) {
        long double z = (long double)wt[4] * v[k].invW * v[k].clipPos[2] + wt[5];
        _glSelectHit(gc, float(z));
    }
}

bool nameStackActive(GLContext* gc)
{
    GLenum mode = gc->header.renderMode;
    return mode == GL_SELECT || mode == kVisibilityRenderMode;
}

// A change of the name stack closes the open record; in the visibility mode
// it also starts a new occlusion stream.
void nameStackChanged(GLContext* gc)
{
    sel(gc).selectHitOpen = 0;
    if (gc->header.renderMode == kVisibilityRenderMode)
        _glStartOcclusionStream(gc);
}

}  // namespace

// z x (2^32 - 1) + 0.5 truncated.  A depth that rounding puts a little
// outside [0, 1] saturates at the ends instead of wrapping; NaN gives 0.
uint32_t selectDepthWord(float z)
{
    long double d = (long double)z * 4294967295.0L + 0.5L;
    if (!(d >= 0))
        return 0;
    if (d >= 4294967295.0L)
        return 0xFFFFFFFFu;
    return uint32_t(uint64_t(d));
}

void _glSelectHit(GLContext* gc, float z)
{
    SelectState& s = sel(gc);
    if (s.selectOverflow)
        return;
    uint32_t d = selectDepthWord(z);
    if (s.selectHitOpen) {
        uint32_t* rec = s.selectOpenRecord;
        if (d < rec[0])
            rec[0] = d;
        if (d > rec[1])
            rec[1] = d;
        return;
    }
    s.selectHitOpen = 1;
    uint32_t names = uint32_t(s.nameStackTop - s.nameStack);
    if (!appendWord(gc, names))
        return;
    ++s.selectHitCount;
    s.selectOpenRecord = s.selectWritePointer;
    if (!appendWord(gc, d) || !appendWord(gc, d))
        return;
    for (uint32_t i = 0; i < names; ++i)
        if (!appendWord(gc, s.nameStack[i]))
            return;
}

void _glSelectPoint(GLContext* gc, int n, SFVertex* v, GLenum) { selectVertices(gc, n, v); }
void _glSelectLine(GLContext* gc, int n, SFVertex* v, GLenum) { selectVertices(gc, n, v); }
void _glSelectTriangle(GLContext* gc, int n, SFVertex* v, GLenum) { selectVertices(gc, n, v); }

void out_SelectBuffer(GLContext* gc, GLsizei size, GLuint* buffer)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (size < 0) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    if (gc->header.renderMode == GL_SELECT) {
        recordError(gc, GL_INVALID_OPERATION);
        return;
    }
    SelectState& s = sel(gc);
    s.selectOverflow = 0;
    s.selectBuffer = buffer;
    s.selectSize = size;
    s.selectWritePointer = buffer;
}

void out_InitNames(GLContext* gc)
{
    if (refusedInsideBeginEnd(gc) || !nameStackActive(gc))
        return;
    sel(gc).nameStackTop = sel(gc).nameStack;
    sel(gc).selectHitOpen = 0;
}

void out_LoadName(GLContext* gc, GLuint name)
{
    if (refusedInsideBeginEnd(gc) || !nameStackActive(gc))
        return;
    SelectState& s = sel(gc);
    if (s.nameStackTop == s.nameStack) {
        recordError(gc, GL_INVALID_OPERATION);
        return;
    }
    s.nameStackTop[-1] = name;
    nameStackChanged(gc);
}

void out_PushName(GLContext* gc, GLuint name)
{
    if (refusedInsideBeginEnd(gc) || !nameStackActive(gc))
        return;
    SelectState& s = sel(gc);
    if (s.nameStackTop == s.nameStack + kNameStackDepth) {
        recordError(gc, GL_STACK_OVERFLOW);
        return;
    }
    *s.nameStackTop++ = name;
    nameStackChanged(gc);
}

void out_PopName(GLContext* gc)
{
    if (refusedInsideBeginEnd(gc) || !nameStackActive(gc))
        return;
    SelectState& s = sel(gc);
    if (s.nameStackTop == s.nameStack) {
        recordError(gc, GL_STACK_UNDERFLOW);
        return;
    }
    --s.nameStackTop;
    nameStackChanged(gc);
}

void _glInitSelect(GLContext* gc)
{
    SelectState& s = sel(gc);
    s.selectOverflow = 0;
    s.selectHitOpen = 0;
    s.selectBuffer = nullptr;
    s.selectWritePointer = nullptr;
    s.selectSize = 0;
    s.selectHitCount = 0;
    s.nameStackTop = s.nameStack;
}
