// The host library's choice of framebuffer configurations for a
// glXChooseFBConfig list: which configurations meet it (defaults of the
// attributes a list leaves out, sizes as minimums, masks, GLX_DONT_CARE,
// attributes that do not apply) and the order GLX sorts them in.  Each case
// offers the few configurations that tell one rule apart.
#include <gtest/gtest.h>

#include "host/host.h"

#include <GL/glx.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using kxhost::VisualConfig;

// RGB 8 8 8, double-buffered, depth 24, stencil 8, accumulation 16 a
// component, true colour, no caveat, no transparency: what the others vary.
VisualConfig rgb888()
{
    // Zeroed first, so alpha, auxiliary buffers, stereo, level and the id are 0 unless a variant
    // sets them.
    VisualConfig c{};
    c.visualClass = TrueColor;
    c.rgba = True;
    c.redSize = c.greenSize = c.blueSize = 8;
    // The sum of the colour sizes, 3 * 8. A variant that changes a colour or alpha size has to
    // change this with it, because the sort compares bufferSize on its own.
    c.bufferSize = 24;
    c.doubleBuffer = True;
    c.depthSize = 24;
    c.stencilSize = 8;
    c.accumRedSize = c.accumGreenSize = c.accumBlueSize = 16;
    // GLX_NONE is not zero, so the zeroing above would not stand for "no caveat" or "no
    // transparency".
    c.visualRating = GLX_NONE;
    c.transparentPixel = GLX_NONE;
    return c;
}

// The others, each one change away from rgb888, by name; the names are the
// configuration ids' order too (0x101 up).
struct Named {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing, and it lets the
    // table be constexpr.
    void (*change)(VisualConfig& c);
};
// Position decides the id: "888" is 0x101, "565" 0x102, "8888" 0x103 and "8888single" 0x104. A
// case below names 0x104 outright, so a new entry belongs at the end, or that number must move
// too.
constexpr Named kNamed[] = {
    {"888", [](VisualConfig&) {}},
    {"565",
     [](VisualConfig& c) {
         // 5 + 6 + 5 = 16 bits. The depth of 16 falls just short of the 17 that the depth case
         // asks for.
         c.redSize = 5, c.greenSize = 6, c.blueSize = 5, c.bufferSize = 16, c.depthSize = 16, c.stencilSize = 0;
         c.accumRedSize = c.accumGreenSize = c.accumBlueSize = 0;
     }},
    {"8888", [](VisualConfig& c) { c.alphaSize = 8, c.bufferSize = 32, c.accumAlphaSize = 16; }},
    {"8888single",
     [](VisualConfig& c) { c.alphaSize = 8, c.bufferSize = 32, c.accumAlphaSize = 16, c.doubleBuffer = False; }},
    {"888direct", [](VisualConfig& c) { c.visualClass = DirectColor; }},
    {"888slow", [](VisualConfig& c) { c.visualRating = GLX_SLOW_CONFIG; }},
    {"888nodepth", [](VisualConfig& c) { c.depthSize = 0, c.stencilSize = 0; }},
    {"888aux", [](VisualConfig& c) { c.auxBuffers = 1; }},
    {"888stencil1", [](VisualConfig& c) { c.stencilSize = 1; }},
    {"888accum8", [](VisualConfig& c) { c.accumRedSize = c.accumGreenSize = c.accumBlueSize = 8; }},
    {"888stereo", [](VisualConfig& c) { c.stereo = True; }},
    {"888overlay", [](VisualConfig& c) { c.level = 1; }},
    {"888transparent", [](VisualConfig& c) { c.transparentPixel = GLX_TRANSPARENT_RGB, c.transparentRed = 255; }},
    {"index8",
     [](VisualConfig& c) {
         // Only the colour side changes; depth 24 and stencil 8 stay, so the two index
         // configurations differ from each other in bufferSize alone.
         c.visualClass = PseudoColor, c.rgba = False, c.bufferSize = 8;
         c.redSize = c.greenSize = c.blueSize = 0;
         c.accumRedSize = c.accumGreenSize = c.accumBlueSize = 0;
     }},
    {"index12",
     [](VisualConfig& c) {
         // Twelve bits pass a request for at least 10, where the 8 of index8 do not.
         c.visualClass = PseudoColor, c.rgba = False, c.bufferSize = 12;
         c.redSize = c.greenSize = c.blueSize = 0;
         c.accumRedSize = c.accumGreenSize = c.accumBlueSize = 0;
     }},
};

// Starts from a fresh rgb888 on every call, so changes never add up, and gives the id by table
// position.
VisualConfig named(const std::string& name)
{
    for (size_t i = 0; i < std::size(kNamed); ++i)
        if (name == kNamed[i].name) {
            VisualConfig c = rgb888();
            kNamed[i].change(c);
            c.visualID = int(0x101 + i);
            return c;
        }
    // Marks the test as failed but still returns a usable configuration, with id 0, so the run
    // continues and a misspelt name is reported.
    ADD_FAILURE() << "no configuration " << name;
    return rgb888();
}

struct ChooseCase {
    const char* name;
    // Matters beyond selection: configurations that tie on every rule come out in this order.
    // "888accum8" offered before "888" stays first although its id is higher.
    std::vector<std::string> offered;  // in this order
    // Attribute and value in turn. The test appends the None itself.
    std::vector<int> attribs;          // without the closing None
    // Must be empty for a refused list as well, since the test compares it either way.
    std::vector<std::string> chosen;   // in the order GLX sorts them
    bool valid = true;                 // false: the list names no configuration attribute
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const ChooseCase& c, std::ostream* os) { *os << c.name; }

// GLX_DONT_CARE is an unsigned constant too large for int, and a braced list of int accepts no
// narrowing; the cast makes it -1.
constexpr int kDontCare = int(GLX_DONT_CARE);

// The last case shows how the rules rank. "888slow" goes last for its caveat, despite its 24 bits.
// The others order by buffer size: "565" with 16, the 24-bit group, then the 32-bit pair with the
// single-buffered one ahead. Inside the 24-bit group "888aux" trails for its extra buffer and
// "888nodepth" comes before it for lack of depth. The rest tie on depth 24, so stencil 1 beats
// stencil 8, and true colour finally beats direct colour.
const ChooseCase kCases[] = {
    // What a list leaves out.
    {"EmptyListAsksForAnRgbaWindowAtLevel0WithoutStereoOrTransparency",
     {"index8", "888stereo", "888overlay", "888transparent", "888"}, {}, {"888"}},
    {"DontCareLeavesAnAttributeOut", {"888stereo", "index8", "888"},
     {GLX_RENDER_TYPE, kDontCare, GLX_STEREO, kDontCare}, {"index8", "888stereo", "888"}},
    {"LevelTakesNoDontCare", {"888", "888overlay"}, {GLX_LEVEL, kDontCare}, {}},
    {"LevelIsExact", {"888", "888overlay"}, {GLX_LEVEL, 1}, {"888overlay"}},
    {"StereoIsExact", {"888", "888stereo"}, {GLX_STEREO, True}, {"888stereo"}},
    {"DoubleBufferFalseIsExact", {"8888", "8888single"}, {GLX_DOUBLEBUFFER, False}, {"8888single"}},
    {"DoubleBufferTrueIsExact", {"8888single", "8888"}, {GLX_DOUBLEBUFFER, True}, {"8888"}},
    {"IdNamesOneConfigurationWhateverElseTheListSays", {"8888", "8888single"},
     {GLX_DOUBLEBUFFER, True, GLX_FBCONFIG_ID, 0x104 /* 8888single */, GLX_RED_SIZE, 16}, {"8888single"}},
    // Sizes are minimums; sizes that do not apply are not compared.
    {"ColourSizesAreMinimums", {"565", "888", "8888"}, {GLX_RED_SIZE, 6}, {"888", "8888"}},
    {"AlphaSizeIsAMinimum", {"888", "8888single", "8888"}, {GLX_ALPHA_SIZE, 1}, {"8888single", "8888"}},
    {"AuxBuffersAreAMinimum", {"888aux", "888"}, {GLX_AUX_BUFFERS, 1}, {"888aux"}},
    {"DepthIsAMinimum", {"565", "888nodepth", "888"}, {GLX_DEPTH_SIZE, 17}, {"888"}},
    {"StencilIsAMinimum", {"888stencil1", "888"}, {GLX_STENCIL_SIZE, 2}, {"888"}},
    {"AccumIsAMinimum", {"565", "888"}, {GLX_ACCUM_GREEN_SIZE, 1}, {"888"}},
    {"BufferSizeDoesNotApplyToRgba", {"888", "8888"}, {GLX_BUFFER_SIZE, 32}, {"888", "8888"}},
    {"BufferSizeIsAMinimumForIndices", {"index8", "index12"}, {GLX_RENDER_TYPE, GLX_COLOR_INDEX_BIT, GLX_BUFFER_SIZE, 10},
     {"index12"}},
    {"RenderTypeIsAMask", {"888", "index8"}, {GLX_RENDER_TYPE, GLX_COLOR_INDEX_BIT}, {"index8"}},
    {"DrawableTypeIsAMask", {"888"}, {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT | GLX_PIXMAP_BIT | GLX_PBUFFER_BIT}, {"888"}},
    {"CaveatIsExact", {"888slow", "888"}, {GLX_CONFIG_CAVEAT, GLX_SLOW_CONFIG}, {"888slow"}},
    {"VisualTypeIsExact", {"888", "888direct"}, {GLX_X_VISUAL_TYPE, GLX_DIRECT_COLOR}, {"888direct"}},
    {"VisualTypeDoesNotApplyWithoutWindows", {"888direct", "888"},
     {GLX_X_VISUAL_TYPE, GLX_DIRECT_COLOR, GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT}, {"888", "888direct"}},
    {"XRenderableIsExact", {"888"}, {GLX_X_RENDERABLE, False}, {}},
    {"TransparentValuesDoNotApplyWithoutTheirType", {"888transparent", "888"}, {GLX_TRANSPARENT_RED_VALUE, 7},
     {"888"}},
    {"TransparentRgbValuesAreExact", {"888", "888transparent"},
     {GLX_TRANSPARENT_TYPE, GLX_TRANSPARENT_RGB, GLX_TRANSPARENT_RED_VALUE, 255}, {"888transparent"}},
    {"OtherTransparentValuesSelectNothing", {"888", "888transparent"},
     {GLX_TRANSPARENT_TYPE, GLX_TRANSPARENT_RGB, GLX_TRANSPARENT_RED_VALUE, 254}, {}},
    {"VisualIdAndPbufferLimitsSelectNothing", {"888", "8888"},
     {GLX_VISUAL_ID, 0x12345, GLX_MAX_PBUFFER_WIDTH, 1 << 20, GLX_MAX_PBUFFER_PIXELS, 1 << 30}, {"888", "8888"}},
    {"AnAttributeOfVisualsOnlyIsRefused", {"888"}, {GLX_RGBA, True}, {}, false},
    {"AnUnknownAttributeIsRefused", {"888"}, {0x7fff, 1}, {}, false},
    // The sort, rule by rule: each case ties on the rules before its own.
    {"NoCaveatBeforeASlowOne", {"888slow", "8888"}, {}, {"8888", "888slow"}},
    {"MoreBitsOfTheNamedColoursFirst", {"565", "888"}, {GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1},
     {"888", "565"}},
    {"UnnamedColoursAreNotCompared", {"888", "565"}, {}, {"565", "888"}},
    {"ColoursNamedZeroAreNotCompared", {"888", "565"}, {GLX_RED_SIZE, 0, GLX_GREEN_SIZE, kDontCare}, {"565", "888"}},
    {"SmallerIndexBufferFirst", {"index12", "index8"}, {GLX_RENDER_TYPE, GLX_COLOR_INDEX_BIT}, {"index8", "index12"}},
    {"SmallerBufferFirstAmongRgba", {"8888", "888"}, {}, {"888", "8888"}},
    {"SingleBufferedBeforeDouble", {"8888", "8888single"}, {}, {"8888single", "8888"}},
    {"FewerAuxBuffersFirst", {"888aux", "888"}, {}, {"888", "888aux"}},
    {"DeeperDepthFirstEvenUnasked", {"888nodepth", "888"}, {}, {"888", "888nodepth"}},
    {"SmallerStencilFirst", {"888", "888stencil1"}, {}, {"888stencil1", "888"}},
    {"MoreBitsOfTheNamedAccumulationFirst", {"888accum8", "888"}, {GLX_ACCUM_RED_SIZE, 1}, {"888", "888accum8"}},
    {"UnnamedAccumulationIsNotCompared", {"888accum8", "888"}, {}, {"888accum8", "888"}},
    {"TrueColourBeforeDirectColour", {"888direct", "888"}, {}, {"888", "888direct"}},
    {"AllRulesAtOnce",
     {"888slow", "8888", "888direct", "888aux", "8888single", "888nodepth", "888", "565", "888stencil1"},
     {},
     {"565", "888stencil1", "888", "888direct", "888nodepth", "888aux", "8888single", "8888", "888slow"}},
};

class ChooseFBConfig : public testing::TestWithParam<ChooseCase> {};

// Selection and order are checked together, by comparing whole lists of names.
TEST_P(ChooseFBConfig, ChoosesAndSortsAsGlxSays)
{
    const ChooseCase& c = GetParam();
    std::vector<VisualConfig> offered;
    // VisualConfig carries no name, so the id leads back to it; this needs the names offered in
    // one case to be distinct.
    std::map<int, std::string> nameOfId;
    for (const std::string& name : c.offered) {
        offered.push_back(named(name));
        nameOfId[offered.back().visualID] = name;
    }
    std::vector<int> list = c.attribs;
    // Even a case without attributes passes a real list holding just None; the null pointer has
    // its own test at the end.
    list.push_back(None);
    std::vector<size_t> chosen;
    // A refused list is an expected result for some cases, so the return value is compared with
    // the case's own flag.
    ASSERT_EQ(kxhost::chooseConfigs(offered, list.data(), &chosen), c.valid);
    std::vector<std::string> names;
    // The results are positions in offered, not configuration ids, so they stay valid only while
    // offered is unchanged.
    for (size_t i : chosen) names.push_back(nameOfId[offered[i].visualID]);
    EXPECT_EQ(names, c.chosen);
}

// GoogleTest accepts only letters, digits and underscores in a generated name, and no duplicates,
// which is why case names are written as one word.
INSTANTIATE_TEST_SUITE_P(Glx, ChooseFBConfig, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ChooseCase>& i) { return std::string(i.param.name); });

// A plain test beside the parameterised ones; those run under the Glx/ prefix, so the shared suite
// name does not clash.
TEST(ChooseFBConfig, ANullListIsTheEmptyList)
{
    std::vector<VisualConfig> offered{named("index8"), named("8888"), named("888")};
    std::vector<size_t> chosen;
    ASSERT_TRUE(kxhost::chooseConfigs(offered, nullptr, &chosen));
    // "index8" at position 0 drops out because an empty list asks for RGBA. "888" at 2 then
    // precedes "8888" at 1, as 24 bits sort before 32.
    EXPECT_EQ(chosen, (std::vector<size_t>{2, 1}));
}

}  // namespace
