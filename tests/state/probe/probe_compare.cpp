// The driver's probe report against a reference GL's: equal answers,
// except where the driver documents its own (implementation limits and its
// visual, the colour matrix and the IBM extensions a reference lacks, the
// integer form of float state and of colours, the viewport clamp, the
// capabilities only one side knows, the raster colour kept as bytes, the
// commands refused inside a glBegin that a list compiled and executed has
// run, the name stack depth left after selection).
#include "state_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

namespace {

constexpr double kUntouched = -12345;
constexpr double kInvalidEnum = GL_INVALID_ENUM;

using Key = std::pair<std::string, char>;
using Records = std::map<Key, const ProbeRecord*>;

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }
bool endsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The low word of v truncated to 64 bits (0 beyond them).
double lowWord(double v)
{
    if (!(std::fabs(v) < 9223372036854775808.0))
        return 0;
    return double(int32_t(uint32_t(uint64_t(int64_t(v)))));
}

// The integer answer of float state: the nearest integer, halves up, its
// low word.
double integerOfFloat(double x) { return x == kUntouched ? kUntouched : lowWord(std::floor(x + 0.5)); }

// Matrices, the depth range and the float values of the raster state.
bool floatValued(const std::string& key)
{
    const bool matrix = key.find("MATRIX") != std::string::npos && key.find("STACK_DEPTH") == std::string::npos;
    const char* floats[] = {".DEPTH_RANGE", ".ALPHA_TEST_REF", ".DEPTH_CLEAR_VALUE", ".INDEX_CLEAR_VALUE",
                            ".POINT_SIZE", ".LINE_WIDTH", ".POLYGON_OFFSET_FACTOR", ".POLYGON_OFFSET_UNITS",
                            ".FOG_DENSITY", ".FOG_START", ".FOG_END", ".FOG_INDEX", ".CURRENT_INDEX",
                            ".CURRENT_TEXTURE_COORDS", ".CURRENT_RASTER_POSITION", ".CURRENT_RASTER_TEXTURE_COORDS",
                            ".CURRENT_RASTER_DISTANCE", ".CURRENT_RASTER_INDEX", ".CURRENT_FOG_COORDINATE_EXT",
                            ".MAP1_GRID_DOMAIN", ".MAP2_GRID_DOMAIN", ".ZOOM_X", ".ZOOM_Y"};
    // The pixel-transfer scales, biases and zoom.
    const bool pixel = startsWith(key, "pixel.") &&
                       (endsWith(key, "_SCALE") || endsWith(key, "_BIAS") || endsWith(key, ".ZOOM_X") ||
                        endsWith(key, ".ZOOM_Y"));
    return matrix || pixel ||
           std::any_of(std::begin(floats), std::end(floats), [&](const char* f) { return endsWith(key, f); });
}

// Colours, the normal and the accumulation clear value answer integers
// with the factor 4294965000 / 2.
bool normalizedValued(const std::string& key)
{
    const char* normalized[] = {".COLOR_CLEAR_VALUE", ".ACCUM_CLEAR_VALUE", ".FOG_COLOR", ".LIGHT_MODEL_AMBIENT",
                                ".CURRENT_COLOR", ".CURRENT_NORMAL", ".CURRENT_RASTER_COLOR",
                                ".CURRENT_SECONDARY_COLOR_EXT", ".BLEND_COLOR"};
    return std::any_of(std::begin(normalized), std::end(normalized), [&](const char* n) { return endsWith(key, n); });
}

// The same values as a record of another form would give them.
std::vector<double> inForm(std::vector<double> v, char form)
{
    if (form == 'b')
        for (double& x : v)
            x = x == kUntouched ? kUntouched : double(x != 0);
    if (form == 'i')
        for (double& x : v)
            x = std::trunc(x);
    return v;
}

// Names of the query list the reference GL does not answer: the
// adapter's extensions, the colour matrix and lights past the eighth.
// The driver's answers must agree among its four forms.
const char* const kDriverOnlyNames[] = {
    "0x4008", "0x4009", "0x400A", "0x400B", "0x400C", "0x400D", "0x400E", "0x400F", "OCCLUSION_TEST_HP",
    "OCCLUSION_TEST_RESULT_HP", "POST_COLOR_MATRIX_RED_SCALE", "POST_COLOR_MATRIX_GREEN_SCALE",
    "POST_COLOR_MATRIX_BLUE_SCALE", "POST_COLOR_MATRIX_ALPHA_SCALE", "POST_COLOR_MATRIX_RED_BIAS",
    "POST_COLOR_MATRIX_GREEN_BIAS", "POST_COLOR_MATRIX_BLUE_BIAS", "POST_COLOR_MATRIX_ALPHA_BIAS", "COLOR_MATRIX",
    "TRANSPOSE_COLOR_MATRIX_ARB", "COLOR_MATRIX_STACK_DEPTH", "MAX_COLOR_MATRIX_STACK_DEPTH",
    "POLYGON_OFFSET_BIAS_EXT", "CLIP_VOLUME_CLIPPING_HINT_EXT", "VERTEX_ARRAY_LIST_STRIDE_IBM",
    "NORMAL_ARRAY_LIST_STRIDE_IBM", "COLOR_ARRAY_LIST_STRIDE_IBM", "INDEX_ARRAY_LIST_STRIDE_IBM",
    "TEXTURE_COORD_ARRAY_LIST_STRIDE_IBM", "EDGE_FLAG_ARRAY_LIST_STRIDE_IBM", "FOG_COORDINATE_ARRAY_LIST_STRIDE_IBM",
    "SECONDARY_COLOR_ARRAY_LIST_STRIDE_IBM", "0x192C7", "0x192C9", "0x192CA", "0x19259", "0x1925A",
};

// What the driver answers of its own where the reference differs: its
// limits and constants and its visual (double buffered, four stencil
// planes, sixteen-bit accumulation planes, no alpha plane).
const std::pair<const char*, std::vector<double>> kDriverValues[] = {
    {"MAX_TEXTURE_SIZE", {1024}},          {"MAX_3D_TEXTURE_SIZE", {128}},      {"MAX_EVAL_ORDER", {16}},
    {"MAX_LIGHTS", {16}},                  {"MAX_CLIP_PLANES", {6}},            {"MAX_PIXEL_MAP_TABLE", {65536}},
    {"MAX_NAME_STACK_DEPTH", {128}},       {"MAX_PROJECTION_STACK_DEPTH", {4}}, {"MAX_TEXTURE_STACK_DEPTH", {4}},
    {"SUBPIXEL_BITS", {10}},               {"MAX_TEXTURE_UNITS_ARB", {2}},      {"MAX_VIEWPORT_DIMS", {4000, 4000}},
    {"MAX_ELEMENTS_VERTICES", {0x7FFFFFFF}}, {"MAX_ELEMENTS_INDICES", {0x7FFFFFFF}},
    {"POINT_SIZE_RANGE", {1, 1}},          {"POINT_SIZE_GRANULARITY", {1}},     {"LINE_WIDTH_GRANULARITY", {1}},
    {"ALIASED_POINT_SIZE_RANGE", {1, 31}}, {"ALIASED_LINE_WIDTH_RANGE", {1, 256}},
    {"DOUBLEBUFFER", {1}},                 {"DRAW_BUFFER", {GL_BACK}},          {"READ_BUFFER", {GL_BACK}},
    {"ALPHA_BITS", {0}},                   {"STENCIL_BITS", {4}},
    {"STENCIL_VALUE_MASK", {15}},          {"STENCIL_WRITEMASK", {15}},         {"ACCUM_RED_BITS", {16}},
    {"ACCUM_GREEN_BITS", {16}},            {"ACCUM_BLUE_BITS", {16}},
};

// The driver's answer to a name of the query list walk ("get.NAME" and its
// error records "get.NAME/f"), where it documents one.
std::optional<std::vector<double>> listedName(const ProbeRecord& r,
                                              const std::function<const ProbeRecord*(const std::string&, char)>& our)
{
    if (!startsWith(r.key, "get."))
        return std::nullopt;
    const size_t slash = r.key.find('/');
    const std::string name = r.key.substr(4, slash == std::string::npos ? std::string::npos : slash - 4);
    const bool driverOnly = std::any_of(std::begin(kDriverOnlyNames), std::end(kDriverOnlyNames),
                                        [&](const char* n) { return name == n; });
    if (r.form == 'e')
        return driverOnly ? std::optional<std::vector<double>>(std::vector<double>{0}) : std::nullopt;
    for (const auto& [n, values] : kDriverValues)
        if (name == n)
            return r.form == 'i' && normalizedValued(r.key) ? std::nullopt
                                                              : std::optional<std::vector<double>>(inForm(values, r.form));
    if (!driverOnly)
        return std::nullopt;
    // The other forms follow from the float one (integers to nearest).
    const ProbeRecord* f = our(r.key, r.form == 'f' ? 'd' : 'f');
    if (!f)
        return std::nullopt;
    std::vector<double> v = f->values;
    for (double& x : v)
        x = r.form == 'b' ? double(x != 0) : r.form == 'i' ? integerOfFloat(x) : x;
    return v;
}

std::vector<double> identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// The named matrices, column by column.
std::vector<double> ycbcrToRgb()
{
    return {1.164f, 1.164f, 1.164f, 0, 0, -0.392f, 2.017f, 0, 1.596f, -0.813f, 0, 0, -0.874f, 0.532f, -1.085f, 1};
}
std::vector<double> rgbToYcbcr()
{
    return {0.257f, -0.148f, 0.439f, 0, 0.504f, -0.291f, -0.368f, 0, 0.098f, 0.439f, -0.071f, 0, 0.063f, 0.502f,
            0.502f, 1};
}


// Capabilities the two sides know differently: whether the driver takes
// the enable, and whether its glGet answers it.
struct CapabilityDifference {
    GLenum cap;
    bool accepted, queried;
};
const CapabilityDifference kCapabilityDifferences[] = {
    {GL_COLOR_SUM_EXT, true, false},
    {GL_TEXTURE_COLOR_TABLE_SGI, true, false},
    {0x8165 /* GL_OCCLUSION_TEST_HP */, true, true},
    {103050 /* GL_CULL_VERTEX_IBM */, true, false},
    {GL_FOG_COORDINATE_ARRAY_EXT, false, false},
    {GL_SECONDARY_COLOR_ARRAY_EXT, false, false},
    // Sixteen lights.
    {GL_LIGHT0 + 8, true, true}, {GL_LIGHT0 + 9, true, true}, {GL_LIGHT0 + 10, true, true},
    {GL_LIGHT0 + 11, true, true}, {GL_LIGHT0 + 12, true, true}, {GL_LIGHT0 + 13, true, true},
    {GL_LIGHT0 + 14, true, true}, {GL_LIGHT0 + 15, true, true},
};

std::optional<std::vector<double>> capabilityAnswer(const std::string& key, char form)
{
    for (const CapabilityDifference& d : kCapabilityDifferences) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "cap.%X.", unsigned(d.cap));
        if (!startsWith(key, prefix))
            continue;
        const std::string rest = key.substr(std::string(prefix).size());
        const bool on = startsWith(rest, "on");
        if (rest == "enable" || rest == "disable")
            return std::vector<double>{d.accepted ? 0 : kInvalidEnum};
        if (rest == "on" || rest == "off")
            return form == 'n' ? std::vector<double>{double(d.accepted && on)}
                               : std::vector<double>{d.accepted ? 0 : kInvalidEnum};
        if (endsWith(rest, "/b") || endsWith(rest, "/i") || endsWith(rest, "/f") || endsWith(rest, "/d"))
            return std::vector<double>{d.queried ? 0 : kInvalidEnum};
        return std::vector<double>{d.queried ? double(on) : kUntouched};
    }
    return std::nullopt;
}

// The matrices and depths of the colour stack are those the same commands
// leave on the modelview stack.
std::string modelviewTwin(std::string key)
{
    const std::pair<const char*, const char*> names[] = {
        {"TRANSPOSE_COLOR_MATRIX_ARB", "TRANSPOSE_MODELVIEW_MATRIX_ARB"},
        {"COLOR_MATRIX_STACK_DEPTH", "MODELVIEW_STACK_DEPTH"},
        {"COLOR_MATRIX", "MODELVIEW_MATRIX"},
    };
    key.replace(0, 5, "mv");
    for (auto [from, to] : names) {
        size_t at = key.find(from);
        if (at != std::string::npos) {
            key.replace(at, std::string(from).size(), to);
            break;
        }
    }
    return key;
}

// The driver's own answer where it documents one, else none.
std::optional<std::vector<double>> documented(const ProbeRecord& r, const Records& ours)
{
    const std::string& key = r.key;
    const bool getForm = r.form == 'b' || r.form == 'i' || r.form == 'f' || r.form == 'd';
    auto our = [&](const std::string& k, char form) -> const ProbeRecord* {
        auto it = ours.find({k, form});
        return it == ours.end() ? nullptr : it->second;
    };
    // Integers and booleans of float state follow from its float answer.
    if ((r.form == 'i' || r.form == 'b') && floatValued(key))
        if (const ProbeRecord* f = our(key, 'f')) {
            std::vector<double> v = f->values;
            for (double& x : v)
                x = r.form == 'i' ? integerOfFloat(x) : (x == kUntouched ? kUntouched : double(x != 0));
            return v;
        }
    if (r.form == 'i' && normalizedValued(key))
        if (const ProbeRecord* f = our(key, 'f')) {
            std::vector<double> v = f->values;
            for (double& x : v)
                x = x == kUntouched ? kUntouched : lowWord(std::floor(x * 2147482500.0));
            return v;
        }
    if (std::optional<std::vector<double>> v = listedName(r, our))
        return v;
    // A command run at once while a list compiled and executed has its
    // glBegin open: the driver refuses it as between any glBegin and
    // glEnd, the reference takes it.
    if (startsWith(key, "cmd.atOnce.") && endsWith(key, ".compileExecute"))
        return std::vector<double>{GL_INVALID_OPERATION};
    // glEndList refused there leaves the list compiling, which the next
    // glEndList ends; the reference ends the list at the refused call.
    if (key == "cmd.EndList.stillCompiling")
        return std::vector<double>{1};
    if (key == "cmd.EndList.after")
        return std::vector<double>{0};
    // The name stack is emptied when selection starts; after it, the depth
    // it reached stays.
    if (startsWith(key, "cmd.state.rendering.NAME_STACK_DEPTH") && getForm)
        return inForm({2}, r.form);
    if (startsWith(key, "color.")) {
        if (key == "color.mode")
            return std::vector<double>{0};
        if (key == "color.overflow")
            return std::vector<double>{r.form == 'i' ? 2.0 : double(GL_STACK_OVERFLOW)};
        if (const ProbeRecord* twin = our(modelviewTwin(key), r.form))
            return twin->values;
    }
    // The index maps' integer form answers the entries themselves, not
    // scaled to the integer range as a colour's.
    if (r.form == 'i' && (key == "pixel.map.C70" || key == "pixel.map.C71"))
        if (const ProbeRecord* f = our(key, 'f'); f && !f->values.empty()) {
            std::vector<double> v = inForm(f->values, 'i');
            v.back() = 0xDEAD;  // the word after the map, untouched
            return v;
        }
    if (startsWith(key, "named.")) {
        if (r.form == 'e')
            return std::vector<double>{key == "named.unknown" ? kInvalidEnum : 0};
        if (startsWith(key, "named.modelview."))
            return rgbToYcbcr();
        if (startsWith(key, "named.projection.") || startsWith(key, "named.color."))
            return ycbcrToRgb();
        return identity();
    }
    const std::pair<const char*, std::vector<double>> limits[] = {
        {"initial.MAX_VIEWPORT_DIMS", {4000, 4000}},      {"initial.MAX_MODELVIEW_STACK_DEPTH", {32}},
        {"initial.MAX_PROJECTION_STACK_DEPTH", {4}},       {"initial.MAX_TEXTURE_STACK_DEPTH", {4}},
        {"initial.MAX_COLOR_MATRIX_STACK_DEPTH", {2}},     {"initial.MAX_CLIP_PLANES", {6}},
        {"initial.MAX_LIGHTS", {16}},                      {"initial.COLOR_MATRIX_STACK_DEPTH", {1}},
        {"initial.COLOR_MATRIX", identity()},              {"viewport.big.VIEWPORT", {0, 0, 4000, 300}},
        {"viewport.negative.VIEWPORT", {0, 0, 4000, 300}},
        {"mv.overflow", {32}},                             {"proj.overflow", {4}},
        {"tex.overflow", {4}},                             {"pixel.initial.MAX_PIXEL_MAP_TABLE", {65536}},
    };
    for (const auto& [name, values] : limits) {
        if (getForm && key == name)
            return inForm(values, r.form);
        if (r.form == 'e' && startsWith(key, std::string(name) + "/"))
            return std::vector<double>{0};
    }
    return capabilityAnswer(key, r.form);
}

// The raster and secondary colours are kept as bytes: their float forms
// lie within half a step of 1/255 of the reference's.
bool same(const std::string& key, char form, const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return false;
    const bool bytes = endsWith(key, ".CURRENT_RASTER_COLOR") || endsWith(key, ".CURRENT_SECONDARY_COLOR_EXT");
    const double byteStep = bytes ? 0.5 / 255 + 1e-6 : 0.0;
    for (size_t k = 0; k < a.size(); ++k) {
        const bool inexact = form == 'f' || form == 'd' || form == 'c';
        const double tolerance = std::max(byteStep, 1e-5 * std::max(1.0, std::fabs(b[k])));
        if (inexact ? !(std::fabs(a[k] - b[k]) <= tolerance) : a[k] != b[k])
            return false;
    }
    return true;
}

std::string describe(const std::string& what, const ProbeRecord& r, const std::vector<double>& want)
{
    std::ostringstream s;
    s << what << " " << r.key << " " << r.form << ":";
    for (double v : r.values)
        s << " " << v;
    s << " (expected";
    for (double v : want)
        s << " " << v;
    s << ")";
    return s.str();
}

}  // namespace

std::vector<std::string> compareWithReference(const std::vector<ProbeRecord>& ours,
                                              const std::vector<ProbeRecord>& reference)
{
    Records mine, theirs;
    for (const ProbeRecord& r : ours)
        mine[{r.key, r.form}] = &r;
    for (const ProbeRecord& r : reference)
        theirs[{r.key, r.form}] = &r;
    std::vector<std::string> problems;
    for (const ProbeRecord& r : ours) {
        if (std::optional<std::vector<double>> want = documented(r, mine)) {
            if (!same(r.key, r.form, r.values, *want))
                problems.push_back(describe("driver's own answer differs:", r, *want));
            continue;
        }
        auto it = theirs.find({r.key, r.form});
        if (it == theirs.end()) {
            problems.push_back("no reference answer for " + r.key + " " + r.form);
            continue;
        }
        std::vector<double> want = it->second->values;
        // The secondary colour's alpha is the extension's 0; the reference
        // answers 1.
        if (endsWith(r.key, ".CURRENT_SECONDARY_COLOR_EXT") && want.size() == 4)
            want[3] = 0;
        if (!same(r.key, r.form, r.values, want))
            problems.push_back(describe("differs from the reference:", r, want));
    }
    for (const ProbeRecord& r : reference)
        if (!mine.count({r.key, r.form}))
            problems.push_back("the driver gave no answer for " + r.key + " " + r.form);
    return problems;
}
