/*
 * Turns a window rectangle and its texture corners into one vertex packet: each axis is clamped,
 * the corners are biased into adapter coordinates, and the finished words are copied into a
 * reserved run and committed.
 */
#include "pixel/textured_rect.h"

#include "context.h"
#include "core/flush.h"
#include "packets.h"

namespace {

// Four vertices of x, y, s, t, w.
inline constexpr uint32_t kTexturedRectHeader = header(VertexStreamPacket, 0x870, 4);
inline constexpr uint32_t kTexturedRectFormat = 0x2C06;
static_assert(kTexturedRectHeader == 0xC8700004);

// The adapter's window coordinates are biased by 12288, y downward.
constexpr float kWindowBias = 12288.0f;
constexpr float kLimit = 2047.0f;

// Clamps one edge's two ends, moving the texture coordinates along it.
void clampEdge(float& a, float& b, float& ta, float& tb)
{
    // Both cuts interpolate from these original ends, since the first overwrites a and ta. With a
    // = 0, b = 4094 and t from 0 to 1, b becomes 2047 and tb 0.5.
    float a0 = a, b0 = b, t0 = ta, t1 = tb;
    auto cut = [&](float& c, float& t) {
        if (c > kLimit || c < -kLimit) {
            float clamped = c > 0 ? kLimit : -kLimit;
            t = t0 + (clamped - a0) / (b0 - a0) * (t1 - t0);
            c = clamped;
        }
    };
    cut(a, ta);
    cut(b, tb);
}

}  // namespace

void texturedRectWords(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1, uint32_t* w)
{
    // Lowered before the clamp, so the limit applies to y - 1; y = 0 is sent as 12288 + 1 = 12289.
    y0 -= 1.0f;
    y1 -= 1.0f;
    clampEdge(x0, x1, s0, s1);
    clampEdge(y0, y1, t0, t1);
    w[0] = kTexturedRectHeader;
    w[1] = kTexturedRectFormat;
    // Corners run round the perimeter; at five words each they fill 2 + 4 * 5 = 22 words.
    const float v[4][4] = {{x0, y0, s0, t0}, {x1, y0, s1, t0}, {x1, y1, s1, t1}, {x0, y1, s0, t1}};
    uint32_t* p = w + 2;
    for (const auto& c : v) {
        *p++ = floatWord(kWindowBias + c[0]);
        *p++ = floatWord(kWindowBias - c[1]);
        *p++ = floatWord(c[2]);
        *p++ = floatWord(c[3]);
        *p++ = floatWord(1.0f);
    }
}

void DrawTexturedRect(GLContext* gc, float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1)
{
    uint32_t words[kTexturedRectWords];
    texturedRectWords(x0, y0, x1, y1, s0, t0, s1, t1, words);
    auto r = kxReserveRun(gc, kTexturedRectWords);
    r.copy(words, kTexturedRectWords);
    kxCommit(gc, r);
}
