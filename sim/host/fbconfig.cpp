// Framebuffer configurations: their attributes and the choice GLX makes
// among them for an attribute list.
#include "host.h"

#include <GL/glx.h>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace kxhost {
namespace {

int xVisualType(int c)
{
    switch (c) {
    case TrueColor: return GLX_TRUE_COLOR;
    case DirectColor: return GLX_DIRECT_COLOR;
    case PseudoColor: return GLX_PSEUDO_COLOR;
    case StaticColor: return GLX_STATIC_COLOR;
    case GrayScale: return GLX_GRAY_SCALE;
    default: return GLX_STATIC_GRAY;
    }
}

// Largest pbuffer the frame buffer has room for below the screen.
constexpr int kMaxPbufferWidth = 1280, kMaxPbufferHeight = 1024;

}  // namespace

bool configAttrib(const VisualConfig& c, int attrib, int* value)
{
    switch (attrib) {
    case GLX_USE_GL: *value = True; return true;
    case GLX_BUFFER_SIZE: *value = c.bufferSize; return true;
    case GLX_LEVEL: *value = c.level; return true;
    case GLX_RGBA: *value = c.rgba; return true;
    case GLX_DOUBLEBUFFER: *value = c.doubleBuffer; return true;
    case GLX_STEREO: *value = c.stereo; return true;
    case GLX_AUX_BUFFERS: *value = c.auxBuffers; return true;
    case GLX_RED_SIZE: *value = c.redSize; return true;
    case GLX_GREEN_SIZE: *value = c.greenSize; return true;
    case GLX_BLUE_SIZE: *value = c.blueSize; return true;
    case GLX_ALPHA_SIZE: *value = c.alphaSize; return true;
    case GLX_DEPTH_SIZE: *value = c.depthSize; return true;
    case GLX_STENCIL_SIZE: *value = c.stencilSize; return true;
    case GLX_ACCUM_RED_SIZE: *value = c.accumRedSize; return true;
    case GLX_ACCUM_GREEN_SIZE: *value = c.accumGreenSize; return true;
    case GLX_ACCUM_BLUE_SIZE: *value = c.accumBlueSize; return true;
    case GLX_ACCUM_ALPHA_SIZE: *value = c.accumAlphaSize; return true;
    case GLX_CONFIG_CAVEAT: *value = c.visualRating; return true;
    case GLX_X_VISUAL_TYPE: *value = xVisualType(c.visualClass); return true;
    case GLX_TRANSPARENT_TYPE: *value = c.transparentPixel; return true;
    case GLX_TRANSPARENT_INDEX_VALUE: *value = c.transparentIndex; return true;
    case GLX_TRANSPARENT_RED_VALUE: *value = c.transparentRed; return true;
    case GLX_TRANSPARENT_GREEN_VALUE: *value = c.transparentGreen; return true;
    case GLX_TRANSPARENT_BLUE_VALUE: *value = c.transparentBlue; return true;
    case GLX_TRANSPARENT_ALPHA_VALUE: *value = c.transparentAlpha; return true;
    case GLX_VISUAL_ID:
    case GLX_FBCONFIG_ID: *value = c.visualID; return true;
    case GLX_DRAWABLE_TYPE: *value = GLX_WINDOW_BIT | GLX_PIXMAP_BIT | GLX_PBUFFER_BIT; return true;
    case GLX_RENDER_TYPE: *value = c.rgba ? GLX_RGBA_BIT : GLX_COLOR_INDEX_BIT; return true;
    case GLX_X_RENDERABLE: *value = True; return true;
    case GLX_MAX_PBUFFER_WIDTH: *value = kMaxPbufferWidth; return true;
    case GLX_MAX_PBUFFER_HEIGHT: *value = kMaxPbufferHeight; return true;
    case GLX_MAX_PBUFFER_PIXELS: *value = kMaxPbufferWidth * kMaxPbufferHeight; return true;
    case GLX_SAMPLE_BUFFERS:
    case GLX_SAMPLES: *value = 0; return true;
    default: return false;
    }
}

namespace {

// The buffer sizes of GLX 1.2: a request names the smallest size it takes.
constexpr int kSizeAttributes[] = {GLX_BUFFER_SIZE,      GLX_AUX_BUFFERS,      GLX_RED_SIZE,
                                   GLX_GREEN_SIZE,       GLX_BLUE_SIZE,        GLX_ALPHA_SIZE,
                                   GLX_DEPTH_SIZE,       GLX_STENCIL_SIZE,     GLX_ACCUM_RED_SIZE,
                                   GLX_ACCUM_GREEN_SIZE, GLX_ACCUM_BLUE_SIZE,  GLX_ACCUM_ALPHA_SIZE};

// How glXChooseFBConfig compares a requested value with a configuration's.
enum class Match { AtLeast, Exact, Mask, Ignore };

// The attributes a framebuffer-configuration list may name, what a list
// that leaves one out asks, and how a configuration meets it.
struct ChooseRow {
    int attrib;
    int unnamed;
    Match match;
};
constexpr int kDontCare = int(GLX_DONT_CARE);
constexpr ChooseRow kChooseRows[] = {
    {GLX_FBCONFIG_ID, kDontCare, Match::Exact},
    {GLX_BUFFER_SIZE, 0, Match::AtLeast},
    {GLX_LEVEL, 0, Match::Exact},
    {GLX_DOUBLEBUFFER, kDontCare, Match::Exact},
    {GLX_STEREO, False, Match::Exact},
    {GLX_AUX_BUFFERS, 0, Match::AtLeast},
    {GLX_RED_SIZE, 0, Match::AtLeast},
    {GLX_GREEN_SIZE, 0, Match::AtLeast},
    {GLX_BLUE_SIZE, 0, Match::AtLeast},
    {GLX_ALPHA_SIZE, 0, Match::AtLeast},
    {GLX_DEPTH_SIZE, 0, Match::AtLeast},
    {GLX_STENCIL_SIZE, 0, Match::AtLeast},
    {GLX_ACCUM_RED_SIZE, 0, Match::AtLeast},
    {GLX_ACCUM_GREEN_SIZE, 0, Match::AtLeast},
    {GLX_ACCUM_BLUE_SIZE, 0, Match::AtLeast},
    {GLX_ACCUM_ALPHA_SIZE, 0, Match::AtLeast},
    {GLX_RENDER_TYPE, GLX_RGBA_BIT, Match::Mask},
    {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, Match::Mask},
    {GLX_X_RENDERABLE, kDontCare, Match::Exact},
    {GLX_X_VISUAL_TYPE, kDontCare, Match::Exact},
    {GLX_CONFIG_CAVEAT, kDontCare, Match::Exact},
    {GLX_TRANSPARENT_TYPE, GLX_NONE, Match::Exact},
    {GLX_TRANSPARENT_INDEX_VALUE, kDontCare, Match::Exact},
    {GLX_TRANSPARENT_RED_VALUE, kDontCare, Match::Exact},
    {GLX_TRANSPARENT_GREEN_VALUE, kDontCare, Match::Exact},
    {GLX_TRANSPARENT_BLUE_VALUE, kDontCare, Match::Exact},
    {GLX_TRANSPARENT_ALPHA_VALUE, kDontCare, Match::Exact},
    {GLX_SAMPLE_BUFFERS, 0, Match::AtLeast},
    {GLX_SAMPLES, 0, Match::AtLeast},
    // Named in a list, these select nothing.
    {GLX_VISUAL_ID, kDontCare, Match::Ignore},
    {GLX_MAX_PBUFFER_WIDTH, kDontCare, Match::Ignore},
    {GLX_MAX_PBUFFER_HEIGHT, kDontCare, Match::Ignore},
    {GLX_MAX_PBUFFER_PIXELS, kDontCare, Match::Ignore},
};
constexpr size_t kChooseCount = std::size(kChooseRows);

constexpr size_t rowOf(int attrib)
{
    for (size_t i = 0; i < kChooseCount; ++i)
        if (kChooseRows[i].attrib == attrib) return i;
    return kChooseCount;
}

// A request: the value asked of every attribute, a named one or its
// default.
struct Request {
    std::array<int, kChooseCount> want;
    int operator[](int attrib) const { return want[rowOf(attrib)]; }
};

// Attributes a request asks about but that do not apply: the index size
// outside colour-index rendering, the visual type where no window or X
// visual is wanted, the transparent values of another transparency type.
bool applies(const Request& r, int attrib)
{
    switch (attrib) {
    case GLX_BUFFER_SIZE:
        return r[GLX_RENDER_TYPE] != kDontCare && (r[GLX_RENDER_TYPE] & GLX_COLOR_INDEX_BIT);
    case GLX_X_VISUAL_TYPE:
        return (r[GLX_DRAWABLE_TYPE] == kDontCare || (r[GLX_DRAWABLE_TYPE] & GLX_WINDOW_BIT)) &&
               r[GLX_X_RENDERABLE] != False;
    case GLX_TRANSPARENT_INDEX_VALUE: return r[GLX_TRANSPARENT_TYPE] == GLX_TRANSPARENT_INDEX;
    case GLX_TRANSPARENT_RED_VALUE:
    case GLX_TRANSPARENT_GREEN_VALUE:
    case GLX_TRANSPARENT_BLUE_VALUE:
    case GLX_TRANSPARENT_ALPHA_VALUE: return r[GLX_TRANSPARENT_TYPE] == GLX_TRANSPARENT_RGB;
    default: return true;
    }
}

bool matches(const VisualConfig& c, const Request& r)
{
    // A configuration asked for by its id is that configuration, whatever
    // else the list says.
    if (r[GLX_FBCONFIG_ID] != kDontCare) return c.visualID == r[GLX_FBCONFIG_ID];
    for (size_t i = 0; i < kChooseCount; ++i) {
        const ChooseRow& row = kChooseRows[i];
        const int want = r.want[i];
        // Any attribute but the level may be left to the configuration.
        if ((want == kDontCare && row.attrib != GLX_LEVEL) || row.match == Match::Ignore || !applies(r, row.attrib))
            continue;
        int have = 0;
        if (!configAttrib(c, row.attrib, &have)) return false;
        switch (row.match) {
        case Match::AtLeast: if (have < want) return false; break;
        case Match::Mask: if ((have & want) != want) return false; break;
        case Match::Exact: if (have != want) return false; break;
        case Match::Ignore: break;
        }
    }
    return true;
}

// Ranks of the sort: the order of caveats and of visual types.
int rankIn(std::initializer_list<int> order, int value)
{
    int rank = 0;
    for (int v : order) {
        if (v == value) return rank;
        ++rank;
    }
    return rank;
}

// The bits of the components a request names with a size above zero.
int namedBits(const VisualConfig& c, const Request& r, std::initializer_list<int> components)
{
    int bits = 0;
    for (int attrib : components) {
        const int want = r[attrib];
        int have = 0;
        if (want != kDontCare && want > 0 && configAttrib(c, attrib, &have)) bits += have;
    }
    return bits;
}

// The keys configurations are sorted by, first to last; a smaller key comes
// first: no caveat before a slow one before a non-conformant one; more bits
// of the named colour components; the smaller index buffer; single before
// double buffering; fewer auxiliary and sample buffers; the deeper depth
// buffer; the smaller stencil buffer; more bits of the named accumulation
// components; the visual types from true colour to static grey.
std::array<int, 11> sortKey(const VisualConfig& c, const Request& r)
{
    auto value = [&](int attrib) {
        int v = 0;
        configAttrib(c, attrib, &v);
        return v;
    };
    return {rankIn({GLX_NONE, GLX_SLOW_CONFIG, GLX_NON_CONFORMANT_CONFIG}, value(GLX_CONFIG_CAVEAT)),
            -namedBits(c, r, {GLX_RED_SIZE, GLX_GREEN_SIZE, GLX_BLUE_SIZE, GLX_ALPHA_SIZE}),
            value(GLX_BUFFER_SIZE),
            value(GLX_DOUBLEBUFFER),
            value(GLX_AUX_BUFFERS),
            value(GLX_SAMPLE_BUFFERS),
            value(GLX_SAMPLES),
            -value(GLX_DEPTH_SIZE),
            value(GLX_STENCIL_SIZE),
            -namedBits(c, r, {GLX_ACCUM_RED_SIZE, GLX_ACCUM_GREEN_SIZE, GLX_ACCUM_BLUE_SIZE, GLX_ACCUM_ALPHA_SIZE}),
            rankIn({GLX_TRUE_COLOR, GLX_DIRECT_COLOR, GLX_PSEUDO_COLOR, GLX_STATIC_COLOR, GLX_GRAY_SCALE,
                    GLX_STATIC_GRAY},
                   value(GLX_X_VISUAL_TYPE))};
}

}  // namespace

bool isSizeAttribute(int attrib)
{
    for (int a : kSizeAttributes)
        if (a == attrib) return true;
    return false;
}

bool chooseConfigs(const std::vector<VisualConfig>& configs, const int* attribs, std::vector<size_t>* chosen)
{
    chosen->clear();
    Request request;
    for (size_t i = 0; i < kChooseCount; ++i) request.want[i] = kChooseRows[i].unnamed;
    for (const int* a = attribs; a && *a != None; a += 2) {
        const size_t row = rowOf(a[0]);
        if (row == kChooseCount) return false;
        request.want[row] = a[1];
    }
    for (size_t i = 0; i < configs.size(); ++i)
        if (matches(configs[i], request)) chosen->push_back(i);
    std::stable_sort(chosen->begin(), chosen->end(), [&](size_t a, size_t b) {
        return sortKey(configs[a], request) < sortKey(configs[b], request);
    });
    return true;
}

}  // namespace kxhost
