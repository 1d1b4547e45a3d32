// The cases of the pixel probe, on whatever GL is current.  Client images
// are laid out here from the store settings by GL's rules, written and read
// element by element, so the probe's own layout is the yardstick of every
// store field; the frame buffer is checked with the plainest read
// (RGBA, GL_UNSIGNED_BYTE, packed rows) after an independent fill.
#define GL_GLEXT_PROTOTYPES
#include "pixel_cases.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// --- the vocabulary --------------------------------------------------------------------------------------

struct TypeInfo {
    // The GL enum passed to the pixel calls; typeInfo() looks entries up by it.
    GLenum type;
    const char* name;
    int bytes;        // of one element: a component, or a whole packed pixel
    // Zero steers the code to one element a component; 3 or 4 means one element holds the whole
    // pixel and the format's component count no longer sets the group size.
    int fields;       // packed types: 3 or 4; component types 0
    int width[4];     // packed field widths, the first component's first
    bool rev;         // packed: the first component in the lowest field
    // Chooses how recordImage() decodes an element, and goes into the record as its kind. Packed
    // types are 'u', since their fields are unsigned.
    char kind;        // 'u', 'i', 'f'
};

// The order matters: the component types come first, because the index, depth and stencil cases
// walk the first kComponentTypes entries, and entry 1 is what typeInfo() falls back on. The REV
// types list their widths in component order too, so 233rev is {3, 3, 2} with red in the lowest
// three bits.
const TypeInfo kTypes[] = {
    {GL_BYTE, "byte", 1, 0, {}, false, 'i'},
    {GL_UNSIGNED_BYTE, "ubyte", 1, 0, {}, false, 'u'},
    {GL_SHORT, "short", 2, 0, {}, false, 'i'},
    {GL_UNSIGNED_SHORT, "ushort", 2, 0, {}, false, 'u'},
    {GL_INT, "int", 4, 0, {}, false, 'i'},
    {GL_UNSIGNED_INT, "uint", 4, 0, {}, false, 'u'},
    {GL_FLOAT, "float", 4, 0, {}, false, 'f'},
    {GL_UNSIGNED_BYTE_3_3_2, "332", 1, 3, {3, 3, 2}, false, 'u'},
    {GL_UNSIGNED_BYTE_2_3_3_REV, "233rev", 1, 3, {3, 3, 2}, true, 'u'},
    {GL_UNSIGNED_SHORT_5_6_5, "565", 2, 3, {5, 6, 5}, false, 'u'},
    {GL_UNSIGNED_SHORT_5_6_5_REV, "565rev", 2, 3, {5, 6, 5}, true, 'u'},
    {GL_UNSIGNED_SHORT_4_4_4_4, "4444", 2, 4, {4, 4, 4, 4}, false, 'u'},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, "4444rev", 2, 4, {4, 4, 4, 4}, true, 'u'},
    {GL_UNSIGNED_SHORT_5_5_5_1, "5551", 2, 4, {5, 5, 5, 1}, false, 'u'},
    {GL_UNSIGNED_SHORT_1_5_5_5_REV, "1555rev", 2, 4, {5, 5, 5, 1}, true, 'u'},
    {GL_UNSIGNED_INT_8_8_8_8, "8888", 4, 4, {8, 8, 8, 8}, false, 'u'},
    {GL_UNSIGNED_INT_8_8_8_8_REV, "8888rev", 4, 4, {8, 8, 8, 8}, true, 'u'},
    {GL_UNSIGNED_INT_10_10_10_2, "1010102", 4, 4, {10, 10, 10, 2}, false, 'u'},
    {GL_UNSIGNED_INT_2_10_10_10_REV, "2101010rev", 4, 4, {10, 10, 10, 2}, true, 'u'},
};
// The number of leading kTypes entries with fields == 0; it must follow the table when a component
// type is added.
constexpr int kComponentTypes = 7;

// Returns a reference into the static table, so the case lambdas may hold it until they run, long
// after the function that built them has returned.
const TypeInfo& typeInfo(GLenum type)
{
    for (const TypeInfo& t : kTypes)
        if (t.type == type)
            return t;
    // An unlisted type does not fail: it comes back as the unsigned byte entry, so a new type must
    // be added to kTypes before a case names it.
    return kTypes[1];
}

// The client-side format: components is the number of elements a pixel takes with a component
// type, and the name becomes part of the case name.
struct FormatInfo {
    GLenum format;
    const char* name;
    int components;
};

// Entry 0 is the fallback of formatInfo(), and colorTableCases() takes entry 5 as RGBA, so new
// formats belong at the end.
const FormatInfo kColorFormats[] = {
    {GL_RED, "red", 1},     {GL_GREEN, "green", 1},         {GL_BLUE, "blue", 1},
    {GL_ALPHA, "alpha", 1}, {GL_RGB, "rgb", 3},             {GL_RGBA, "rgba", 4},
    {GL_LUMINANCE, "l", 1}, {GL_LUMINANCE_ALPHA, "la", 2},  {GL_BGR, "bgr", 3},
    {GL_BGRA, "bgra", 4},   {GL_ABGR_EXT, "abgr", 4},
};

const FormatInfo& formatInfo(GLenum format)
{
    for (const FormatInfo& f : kColorFormats)
        if (f.format == format)
            return f;
    // An unlisted format comes back as GL_RED. GL_DEPTH_COMPONENT is not in the table, which is
    // why the depth cases bring a FormatInfo of their own.
    return kColorFormats[0];
}

// The packed types take the formats of their number of components: three
// fields RGB only, four fields RGBA and BGRA; ABGR, which GL 1.2 itself
// does not have, with the types whose fields are alike (the reference
// refuses it with the others).
bool pairAccepted(const FormatInfo& f, const TypeInfo& t)
{
    // A component type goes with each format of the table, one element a component.
    if (!t.fields)
        return true;
    // BGR has three components as well but is turned away here.
    if (t.fields == 3)
        return f.format == GL_RGB;
    // Comparing the first and last width is enough for the four-field types listed: 4444 and 8888
    // pass, while 5551 (5 against 1) and 1010102 (10 against 2) do not.
    if (f.format == GL_ABGR_EXT)
        return t.width[0] == t.width[3];
    return f.format == GL_RGBA || f.format == GL_BGRA;
}

// One setting of the pixel store, used for packing and unpacking alike. The name ends the case
// name, so it must hold no blank: the report is split at white space.
struct Store {
    const char* name;
    // As in GL, a rowLength of 0 means the width of the image. The skips count whole rows and
    // pixels, not bytes.
    int alignment, rowLength, skipRows, skipPixels;
    // swap reverses the bytes within each element; lsbFirst matters to bitmaps alone, so
    // layoutOf() does not look at it.
    bool swap, lsbFirst;
};

// The same settings as the first entry of kStores, as an object of its own that cases can refer to
// when no store is swept.
const Store kPacked{"a1", 1, 0, 0, 0, false, false};
// colorTableCases() picks entries 5 ("skips") and 6 ("swap") by index, so insert new stores after
// them. In "skips" a 5-pixel row starts at pixel 2 of a 6-pixel row length and ends one pixel into
// the next row, which is harmless because that row skips its first two pixels.
const Store kStores[] = {
    {"a1", 1, 0, 0, 0, false, false},
    {"a2", 2, 0, 0, 0, false, false},
    {"a4", 4, 0, 0, 0, false, false},
    {"a8", 8, 0, 0, 0, false, false},
    {"row7", 4, 7, 0, 0, false, false},
    {"skips", 2, 6, 1, 2, false, false},
    {"swap", 4, 0, 0, 0, true, false},
    {"swapskips", 8, 5, 2, 1, true, false},
};

// --- client images laid out by GL's rules ------------------------------------------------------------------

// Where the elements of a width x height client image lie for a store:
// groups of `groupBytes` bytes, rows `stride` apart from `first`, the
// whole buffer `size` bytes plus a guard.  Bitmaps count bits.
struct Layout {
    // Width and height of the pixels transferred, not of the larger image that the row length and
    // the skips describe.
    int width, height;
    int groupBytes;  // 0: a bitmap
    // Both in bytes. first already includes the skipped rows and pixels, so element offsets need
    // no further correction.
    int stride, first;
    int firstBit;    // bitmaps: bit of the first pixel in its byte
    // Ends with the last pixel of the last row: the padding after that row is not counted, so an
    // access to it falls into the guard.
    size_t size;
};

// Bytes added behind the layout's size, so that a write a little past the image lands in memory
// the probe owns and can be reported.
constexpr int kGuard = 24;
// The value of an untouched byte: recordImage() counts a byte outside the elements as written when
// it differs from this.
constexpr uint8_t kFill = 0xCD;

// For example, 5 x 3 RGB bytes under "swapskips" (alignment 8, row length 5, skip 2 rows and 1
// pixel): a row of 15 bytes is padded to a stride of 16, first is 2 * 16 + 3 = 35, and size is 35
// + 2 * 16 + 15 = 82. The height must be at least 1.
Layout layoutOf(int width, int height, int groupBytes, int elementBytes, const Store& s)
{
    Layout l{width, height, groupBytes, 0, 0, 0, 0};
    const int perRow = s.rowLength > 0 ? s.rowLength : width;
    // Bitmaps take their own road because a pixel is a bit: a skip splits into whole bytes, which
    // go into first, and the bits left over, which go into firstBit.
    if (groupBytes == 0) {
        const int bytes = (perRow + 7) / 8;
        // Rows are rounded to whole bytes and then to the alignment: a row length of 17 bits needs
        // 3 bytes, which alignment 2 makes 4.
        l.stride = (bytes + s.alignment - 1) / s.alignment * s.alignment;
        l.first = s.skipRows * l.stride + s.skipPixels / 8;
        l.firstBit = s.skipPixels % 8;
        // The last row counts only the bytes its bits touch. An 11-pixel row from bit 6 spans 17
        // bits, hence 3 bytes.
        l.size = size_t(l.first + (height - 1) * l.stride + (l.firstBit + width + 7) / 8);
        return l;
    }
    const int rowBytes = perRow * groupBytes;
    // Elements at least as large as the alignment pad nothing.
    l.stride = elementBytes >= s.alignment ? rowBytes : (rowBytes + s.alignment - 1) / s.alignment * s.alignment;
    // The skipped pixels move the start of each row by the same amount, so adding them once to
    // first is enough.
    l.first = s.skipRows * l.stride + s.skipPixels * groupBytes;
    // With alignment 4, three rows of 15 bytes give 16 + 16 + 15 = 47, not 48.
    l.size = size_t(l.first + (height - 1) * l.stride + width * groupBytes);
    return l;
}

// Byte offset of component k of pixel (x, y), row 0 being the first in memory and the lowest in
// the window. A packed pixel is a single element, so its callers pass k = 0. Not for bitmaps: with
// groupBytes 0 the pixels of a row would share one offset.
size_t elementAt(const Layout& l, int x, int y, int k, int elementBytes)
{
    return size_t(l.first + y * l.stride + x * l.groupBytes + k * elementBytes);
}

// Writes the low byte first, the native order of a little-endian host, or last when swapped:
// 0x1234 in two bytes becomes 34 12, with swap 12 34. Bits of v above the element's size are
// dropped.
void putElement(uint8_t* p, uint32_t v, int bytes, bool swap)
{
    for (int i = 0; i < bytes; ++i)
        p[swap ? bytes - 1 - i : i] = uint8_t(v >> (8 * i));
}

// The inverse of putElement(). The result is zero-extended, so a caller that wants a signed byte
// or short must narrow it first, as recordImage() does.
uint32_t getElement(const uint8_t* p, int bytes, bool swap)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[swap ? bytes - 1 - i : i]) << (8 * i);
    return v;
}

// A buffer of the layout's size and a guard, every byte kFill.
std::vector<uint8_t> clientBuffer(const Layout& l) { return std::vector<uint8_t>(l.size + kGuard, kFill); }

// --- the report --------------------------------------------------------------------------------------------

std::ostringstream* out;
// Set by runPixelCases() before each case runs; record() puts it before the name of each record,
// so the cases need not pass their names along.
std::string caseName;
// The caller's function, or null; roadCases() tests it before each call.
void (*filterQuality)(GLuint);
// What roadCases() passes to filterQuality: the second before a "nicest" draw and the first after
// it, so that later cases do not inherit the setting.
constexpr GLuint kFilterQualityFast = 0x8471, kFilterQualityBest = 0x8473;

// Writes one line: case/what, kind, bits, the number of values, then the values. The case "clear"
// reads 4 x 2 RGBA pixels, so its line starts "clear/pixels u 8 32". parsePixelReport() relies on
// this order and on names without blanks. Records that are not of one element size pass 0 for
// bits.
void record(const std::string& what, char kind, int bits, const std::vector<double>& values)
{
    *out << caseName << '/' << what << ' ' << kind << ' ' << bits << ' ' << values.size();
    // Room enough: a blank, a sign, 17 digits, a point and an exponent stay below 30 characters.
    // Seventeen significant digits bring a double back exactly when it is parsed.
    char text[40];
    for (double v : values) {
        std::snprintf(text, sizeof text, " %.17g", v);
        *out << text;
    }
    *out << '\n';
}

// A component of the values that 8-bit planes hold exactly, and some that
// they do not: every conversion meets 0, the top, the middle and both
// neighbours of the middle.
constexpr int kLevels[] = {0, 255, 1, 254, 128, 127, 64, 200, 17, 99, 230, 45, 153};
// Thirteen, a prime: stepping through the list by 3, 5 or 7, as the image builders do, visits each
// level before one comes again.
constexpr int kLevelCount = int(sizeof kLevels / sizeof kLevels[0]);
// The double remainder keeps the index in range for a negative i too: level(13) is level(0) = 0,
// and level(-1) is the last entry, 153.
int level(int i) { return kLevels[((i % kLevelCount) + kLevelCount) % kLevelCount]; }

// The element a component type holds for the 8-bit level v: unsigned
// types exactly, signed types the element c whose GL 1.2 value
// (2c + 1) / (2^n - 1) lies nearest (now and then negated), the float also
// outside [0, 1] now and then.
uint32_t elementFor(const TypeInfo& t, int v, int i)
{
    // The counter i, not the value, decides which elements are exceptional, so componentValue()
    // can rebuild the same element from the same i. The unsigned types ignore it.
    const bool negate = i % 11 == 5;
    auto signedElement = [&](int bits) {
        const double top = std::ldexp(1.0, bits) - 1.0;
        // Solves (2c + 1) / top = v / 255 for c. With 8 bits, v = 255 gives 127, which stands for
        // exactly 1, and v = 0 gives -0.5, which llround takes away from zero to -1, standing for
        // -1/255.
        long long c = std::llround((v / 255.0 * top - 1.0) / 2.0);
        // -c - 1 is the exact negative under the signed rule, since 2(-c - 1) + 1 = -(2c + 1). The
        // mask cuts the two's complement to the element's width; for 32 bits, top is still exact
        // in a double.
        return uint32_t(negate ? -c - 1 : c) & uint32_t(top);
    };
    switch (t.type) {
    case GL_UNSIGNED_BYTE: return uint32_t(v);
    // Repeating the byte keeps the fraction exact: v * 257 / 65535 = v / 255. The factor
    // 0x01010101 does the same for 32 bits.
    case GL_UNSIGNED_SHORT: return uint32_t(v) * 257u;
    case GL_UNSIGNED_INT: return uint32_t(v) * 0x01010101u;
    case GL_BYTE: return signedElement(8);
    case GL_SHORT: return signedElement(16);
    case GL_INT: return signedElement(32);
    // GL_FLOAT. Packed types must not come here: colorImage() and componentValue() deal with them
    // before they call this.
    default: {
        float f = float(v) / 255.0f;
        // Values below 0 and above 1 make the clamping in the GL part of the test, as no unsigned
        // element could.
        if (negate)
            f = -0.5f;
        else if (i % 11 == 9)
            f = 1.75f;
        uint32_t u;
        // The bits of the float travel as a uint32_t, so putElement() can store and swap floats
        // like integers.
        std::memcpy(&u, &f, 4);
        return u;
    }
    }
}

// --- state -------------------------------------------------------------------------------------------------

void storeDefaults()
{
    // The store of a new context: zeros here, and alignment 4 below. Cases call this before they
    // read back, because recordPixels() sets only the alignment and relies on the rest.
    for (GLenum p : {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_PACK_ROW_LENGTH,
                     GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_SWAP_BYTES, GL_PACK_SWAP_BYTES,
                     GL_UNPACK_LSB_FIRST, GL_PACK_LSB_FIRST})
        glPixelStorei(p, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// The pack names lie as far from GL_PACK_SWAP_BYTES as the unpack names
// from GL_UNPACK_SWAP_BYTES.
void pixelStore(const Store& s, GLenum swapBytes)
{
    // The distance within the unpack names is added to swapBytes: GL_UNPACK_ALIGNMENT lies 5 above
    // GL_UNPACK_SWAP_BYTES, and GL_PACK_ALIGNMENT lies 5 above GL_PACK_SWAP_BYTES. Each field of
    // the store is set, so nothing of an earlier store stays behind.
    glPixelStorei(swapBytes + (GL_UNPACK_ALIGNMENT - GL_UNPACK_SWAP_BYTES), s.alignment);
    glPixelStorei(swapBytes + (GL_UNPACK_ROW_LENGTH - GL_UNPACK_SWAP_BYTES), s.rowLength);
    glPixelStorei(swapBytes + (GL_UNPACK_SKIP_ROWS - GL_UNPACK_SWAP_BYTES), s.skipRows);
    glPixelStorei(swapBytes + (GL_UNPACK_SKIP_PIXELS - GL_UNPACK_SWAP_BYTES), s.skipPixels);
    glPixelStorei(swapBytes, s.swap);
    glPixelStorei(swapBytes + (GL_UNPACK_LSB_FIRST - GL_UNPACK_SWAP_BYTES), s.lsbFirst);
}

// For what GL reads from client memory: DrawPixels, Bitmap, TexImage and ColorTable.
void unpackStore(const Store& s) { pixelStore(s, GL_UNPACK_SWAP_BYTES); }
// For what GL writes to client memory. Undo it with storeDefaults() before another read is
// recorded.
void packStore(const Store& s) { pixelStore(s, GL_PACK_SWAP_BYTES); }

// Brings back the transfer state of a new context, and the pixel zoom with it. Cases must call it
// before recordPixels() when they changed the transfer, since scale, bias and maps apply to
// ReadPixels as well; copyCases() also counts on it for the zoom.
void transferDefaults()
{
    for (GLenum p : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE, GL_DEPTH_SCALE})
        glPixelTransferf(p, 1.0f);
    for (GLenum p : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS, GL_DEPTH_BIAS})
        glPixelTransferf(p, 0.0f);
    glPixelTransferi(GL_INDEX_SHIFT, 0);
    glPixelTransferi(GL_INDEX_OFFSET, 0);
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    glPixelTransferi(GL_MAP_STENCIL, GL_FALSE);
    // In a new context each map has a single entry of 0. One entry also satisfies the rule that
    // the index maps have a power of two as their size.
    const GLfloat zero = 0.0f;
    // The ten map names are consecutive enum values, so the loop can count from the first to the
    // last.
    for (GLenum m = GL_PIXEL_MAP_I_TO_I; m <= GL_PIXEL_MAP_A_TO_A; ++m)
        if (m != GL_PIXEL_MAP_S_TO_S)
            glPixelMapfv(m, 1, &zero);
    glPixelMapfv(GL_PIXEL_MAP_S_TO_S, 1, &zero);
    glPixelZoom(1.0f, 1.0f);
}

// Multiples of 1/5, which 8 bits hold exactly as 51, 102, 153 and 204, so the background of a read
// needs no rounding.
constexpr float kClear[4] = {0.2f, 0.4f, 0.6f, 0.8f};

// What every case starts from: a cleared window seen pixel for pixel, the
// store and transfer of a new context, nothing enabled that a pixel
// operation would meet.
void resetState()
{
    // The viewport and the projection make one unit one pixel, so glRasterPos2i(2, 2) puts the
    // lower left corner of an image on window pixel (2, 2).
    glViewport(0, 0, kPixelWidth, kPixelHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The z range of -1 to 1 turns an object z into the window depth (1 - z) / 2; the depth test
    // case counts on that.
    glOrtho(0, kPixelWidth, 0, kPixelHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The scissor test must be off before the clear below, which it would otherwise confine to a
    // box left by an earlier case.
    for (GLenum e : {GL_TEXTURE_2D, GL_TEXTURE_1D, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST,
                     GL_BLEND, GL_DITHER, GL_FOG, GL_LIGHTING, GL_COLOR_LOGIC_OP})
        glDisable(e);
    // The colour, depth and stencil masks apply to glClear too, so they are opened before it.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(~0u);
    glDepthFunc(GL_LESS);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_DONT_CARE);
    storeDefaults();
    transferDefaults();
    // Colour and texture coordinates come before glRasterPos2i, which copies the current ones into
    // the raster position; bitmaps and textured pixels use those copies.
    glColor4f(1, 1, 1, 1);
    glTexCoord4f(0, 0, 0, 1);
    glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
    glClearDepth(1.0);
    glClearStencil(0);
    // Every case reads part of this background together with its own pixels, so a draw that strays
    // outside its area shows up in the record.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Besides the place, this makes the raster position valid again; with an invalid one GL drops
    // DrawPixels and Bitmap without an error.
    glRasterPos2i(0, 0);
    // Errors left by the last case or by the reset are thrown away here, so the error a case
    // records is its own.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// --- reading back --------------------------------------------------------------------------------------------

// The window's pixels x .. x + w - 1, y .. y + h - 1 by the plainest read,
// as 8-bit R, G, B, A.
void recordPixels(const std::string& what, int x, int y, int w, int h)
{
    // The read goes through whatever pack store and transfer are current; only the alignment is
    // set here. Cases that change the others must put them back first.
    std::vector<uint8_t> p(size_t(w * h * 4) + kGuard, kFill);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    // Leaves the guard out of the record: only the w * h * 4 bytes of the pixels count.
    std::vector<double> v(p.begin(), p.begin() + w * h * 4);
    record(what, 'u', 8, v);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

void recordError()
{
    // Takes one pending error, 0 for none. Cases call this before the pixels are read back, so an
    // error of the readback itself is not taken for one of the draw.
    const GLenum e = glGetError();
    record("error", 'e', 0, {double(e)});
}

// The elements of a client image of the layout, decoded; and the bytes
// outside them (padding, skipped bytes, the guard) that were written.
void recordImage(const std::string& what, const std::vector<uint8_t>& b, const Layout& l, const TypeInfo& t,
                 int components, bool swap)
{
    // One flag a byte: true where an element lies. What stays false is padding, a skipped part or
    // the guard, and must still hold kFill.
    std::vector<bool> element(b.size(), false);
    std::vector<double> values;
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x) {
            // A packed pixel is one element whatever its format; otherwise there is one element a
            // component.
            const int n = t.fields ? 1 : components;
            for (int k = 0; k < n; ++k) {
                const size_t at = elementAt(l, x, y, k, t.bytes);
                for (int i = 0; i < t.bytes; ++i)
                    element[at + size_t(i)] = true;
                // The element is swapped back here, so the values of a swapped store compare
                // directly with those of an unswapped one.
                const uint32_t e = getElement(&b[at], t.bytes, swap);
                if (t.fields) {
                    int shift = 0;
                    int total = 0;
                    for (int f = 0; f < t.fields; ++f)
                        total += t.width[f];
                    // Fields are recorded in component order, whichever end of the word they start
                    // from. For 565 the shifts are 11, 5 and 0; for 565rev they are 0, 5 and 11.
                    for (int f = 0; f < t.fields; ++f) {
                        const int w = t.width[f];
                        const int s = t.rev ? shift : total - shift - w;
                        values.push_back(double((e >> s) & ((1u << w) - 1)));
                        shift += w;
                    }
                } else if (t.kind == 'f') {
                    float f;
                    std::memcpy(&f, &e, 4);
                    values.push_back(double(f));
                } else if (t.kind == 'i') {
                    // getElement() does not extend the sign, so the narrowing cast does: 0xFF
                    // becomes -1 for GL_BYTE.
                    values.push_back(t.bytes == 1 ? double(int8_t(e)) : t.bytes == 2 ? double(int16_t(e))
                                                                                    : double(int32_t(e)));
                } else {
                    values.push_back(double(e));
                }
            }
        }
    // The bits of a packed type are given as 0, because its fields differ in width.
    record(what, t.kind == 'f' ? 'f' : t.kind, t.fields ? 0 : t.bytes * 8, values);
    // Byte offsets in the buffer, not values: an empty record means that nothing outside the
    // elements changed.
    std::vector<double> written;
    for (size_t i = 0; i < b.size(); ++i)
        if (!element[i] && b[i] != kFill)
            written.push_back(double(i));
    record(what + "-outside", 'w', 0, written);
}

// --- the cases ---------------------------------------------------------------------------------------------

struct Case {
    // Must be unique and without blanks: it is the first part of each record name.
    std::string name;
    // Cases of PixelGroup::Fragments run only when the caller of runPixelCases() asks for them.
    PixelGroup group;
    // Called once, right after resetState(). It may hold references to the static tables, but loop
    // variables and locals must be captured by value, since the loop that built the case is long
    // over.
    std::function<void()> run;
};

// A client image of colour elements for DrawPixels / TexImage.
std::vector<uint8_t> colorImage(int w, int h, const FormatInfo& f, const TypeInfo& t, const Store& s, int seed,
                                Layout* layout)
{
    *layout = layoutOf(w, h, t.fields ? t.bytes : t.bytes * f.components, t.bytes, s);
    // Bytes outside the elements keep kFill, so a GL that reads padding or skipped bytes draws a
    // colour that gives it away.
    std::vector<uint8_t> b = clientBuffer(*layout);
    // Numbers the elements, or the fields of packed pixels, from seed on, row after row.
    // colorGroup() repeats this numbering as seed + p * n + k, so a change here must be made there
    // too.
    int i = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (t.fields) {
                uint32_t e = 0;
                // total is the number of bits in use, from which the unreversed types count down:
                // their first component takes the highest bits.
                int shift = 0, total = 0;
                for (int k = 0; k < t.fields; ++k)
                    total += t.width[k];
                for (int k = 0; k < t.fields; ++k, ++i) {
                    const int wd = t.width[k];
                    // The top bits of the 8-bit level: for a 5-bit field 200 becomes 200 >> 3 =
                    // 25.
                    const uint32_t v = uint32_t(level(i * 5 + k)) >> (8 - std::min(wd, 8));
                    // A field wider than 8 bits is filled by repeating the level's high bits below
                    // it, so that 255 reaches the top of the field: for 10 bits 255 gives 1020 | 3
                    // = 1023, and 200 gives 800 | 3 = 803.
                    const uint32_t field = wd > 8 ? (v << (wd - 8)) | (v >> (16 - wd)) : v;
                    // The same placement as in recordImage(): upwards from bit 0 for the REV
                    // types, downwards from the top for the others.
                    e |= (field & ((1u << wd) - 1)) << (t.rev ? shift : total - shift - wd);
                    shift += wd;
                }
                putElement(&b[elementAt(*layout, x, y, 0, t.bytes)], e, t.bytes, s.swap);
                continue;
            }
            for (int k = 0; k < f.components; ++k, ++i)
                putElement(&b[elementAt(*layout, x, y, k, t.bytes)], elementFor(t, level(i * 5 + k), i), t.bytes,
                           s.swap);
        }
    return b;
}

// The odd width makes alignment matter: five RGB bytes fill 15 bytes, so alignments 2, 4 and 8 pad
// each row to 16.
constexpr int kImageW = 5, kImageH = 3;
constexpr int kAreaW = 12, kAreaH = 7;  // read back around a drawn image at (2, 2)

// The value GL 1.2 gives component k of the colorImage element numbered i
// (the element counter of colorImage): unsigned elements over their
// largest value, signed ones as (2c + 1) / (2^n - 1), floats as they are,
// packed fields over their largest value.
float componentValue(const TypeInfo& t, int i, int k)
{
    if (t.fields) {
        // Here k selects the field as well as the level. A 4-bit field of level 200 holds 200 >> 4
        // = 12 and stands for 12 / 15 = 0.8.
        const int wd = t.width[k];
        return float(uint32_t(level(i * 5 + k)) >> (8 - std::min(wd, 8))) / float((1u << wd) - 1);
    }
    // Builds the very element colorImage() stored, with its exceptional values, instead of
    // starting from the level again.
    const uint32_t e = elementFor(t, level(i * 5 + k), i);
    switch (t.type) {
    case GL_UNSIGNED_BYTE: return float(e) / 255.0f;
    case GL_UNSIGNED_SHORT: return float(e) / 65535.0f;
    // The division is done in double, because a float cannot hold a 32-bit element exactly; GL_INT
    // below does the same.
    case GL_UNSIGNED_INT: return float(double(e) / 4294967295.0);
    // The signed rule has no exact zero: 127 gives 1, -128 gives -1, 0 gives 1/255 and -1 gives
    // -1/255.
    case GL_BYTE: return (2.0f * float(int8_t(e)) + 1.0f) / 255.0f;
    case GL_SHORT: return (2.0f * float(int16_t(e)) + 1.0f) / 65535.0f;
    case GL_INT: return float((2.0 * double(int32_t(e)) + 1.0) / 4294967295.0);
    default: {
        float f;
        // Floats are returned unclamped, so -0.5 and 1.75 still meet the scale and bias before a
        // caller clamps them.
        std::memcpy(&f, &e, 4);
        return f;
    }
    }
}

// The RGBA group of pixel p of a colorImage, the components a format
// lacks taken as 0 (alpha 1).
std::array<float, 4> colorGroup(const FormatInfo& f, const TypeInfo& t, int seed, int p)
{
    // Elements a pixel takes from the counter. With RGB and seed 7, pixel 2 holds elements 13, 14
    // and 15.
    const int n = t.fields ? t.fields : f.components;
    float v[4];
    for (int k = 0; k < n; ++k)
        v[k] = componentValue(t, seed + p * n + k, k);
    // Each branch reads just the components its format has, since the rest of v is not set. A
    // luminance goes into red, green and blue alike, while an alpha alone comes with black.
    switch (f.format) {
    case GL_RED: return {v[0], 0, 0, 1};
    case GL_GREEN: return {0, v[0], 0, 1};
    case GL_BLUE: return {0, 0, v[0], 1};
    case GL_ALPHA: return {0, 0, 0, v[0]};
    case GL_RGB: return {v[0], v[1], v[2], 1};
    case GL_BGR: return {v[2], v[1], v[0], 1};
    case GL_LUMINANCE: return {v[0], v[0], v[0], 1};
    case GL_LUMINANCE_ALPHA: return {v[0], v[0], v[0], v[1]};
    case GL_BGRA: return {v[2], v[1], v[0], v[3]};
    case GL_ABGR_EXT: return {v[3], v[2], v[1], v[0]};
    default: return {v[0], v[1], v[2], v[3]};
    }
}

// The store sweeps draw and read images of two widths: 5 and 3 pixels.
std::string widthName(int w) { return w == kImageW ? "" : "/w" + std::to_string(w); }

// Adds a case without drawing anything. The lambda keeps f, t and s by reference and runs much
// later, so the caller must pass objects of static storage, such as entries of the tables; w is
// copied.
void drawColor(std::vector<Case>& cases, const FormatInfo& f, const TypeInfo& t, const Store& s, int w = kImageW)
{
    // Gives names such as "draw/rgb/565/skips/w3", and without the last part for the usual width
    // of 5.
    cases.push_back({std::string("draw/") + f.name + "/" + t.name + "/" + s.name + widthName(w), PixelGroup::Color,
                     [&f, &t, &s, w] {
                         Layout l;
                         const std::vector<uint8_t> b = colorImage(w, kImageH, f, t, s, 3, &l);
                         unpackStore(s);
                         glRasterPos2i(2, 2);
                         glDrawPixels(w, kImageH, f.format, t.type, b.data());
                         // Before the error is taken and the window read, so that the store under
                         // test affects the draw alone.
                         storeDefaults();
                         recordError();
                         // The image covers x 2 to 6 and y 2 to 4 of the 12 x 7 area, which leaves
                         // at least two background pixels on each side.
                         recordPixels("pixels", 0, 0, kAreaW, kAreaH);
                     }});
}

// A frame buffer of distinct colours to read from: an RGBA image drawn at
// the origin, rows the plainest way.
void fillPattern(int w, int h)
{
    // Draws with the current transfer and zoom, so cases call this before they change either.
    std::vector<uint8_t> p(size_t(w * h * 4));
    // From one pixel to the next the level index moves by 4 * 7 + 1 = 29, which is 3 modulo 13, so
    // neighbours in a row differ and a read shifted by a pixel is noticed.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t(level(int(i) * 7 + int(i / 4)));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glRasterPos2i(0, 0);
    glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// The counterpart of drawColor(), with the same rule for the references it keeps.
void readColor(std::vector<Case>& cases, const FormatInfo& f, const TypeInfo& t, const Store& s, int w = kImageW)
{
    cases.push_back({std::string("read/") + f.name + "/" + t.name + "/" + s.name + widthName(w), PixelGroup::Color,
                     [&f, &t, &s, w] {
                         // Drawn before packStore(), with the plain unpack store, so the window
                         // holds the same pattern whatever store the read is tested with.
                         fillPattern(kAreaW, kAreaH);
                         const Layout l = layoutOf(w, kImageH, t.fields ? t.bytes : t.bytes * f.components, t.bytes, s);
                         std::vector<uint8_t> b = clientBuffer(l);
                         packStore(s);
                         // Reads from (1, 2) rather than the origin; the pattern is 12 x 7, so the
                         // 5 x 3 pixels lie wholly inside it.
                         glReadPixels(1, 2, w, kImageH, f.format, t.type, b.data());
                         storeDefaults();
                         recordError();
                         // recordImage() also checks padding, skips and guard here, so a read that
                         // writes outside its elements leaves offsets in "image-outside".
                         recordImage("image", b, l, t, f.components, s.swap);
                     }});
}

void formatTypeCases(std::vector<Case>& cases)
{
    // Each accepted pair of format and type once with packed rows; the store settings are swept
    // below on a selection, as the full product would be far larger.
    for (const FormatInfo& f : kColorFormats)
        for (const TypeInfo& t : kTypes)
            if (pairAccepted(f, t)) {
                drawColor(cases, f, t, kPacked);
                readColor(cases, f, t, kPacked);
            }
    // Every store setting on the pairs that meet each road: the bytes and
    // shorts the adapter takes as they are, the converted types, packed
    // pixels of each size.
    static const std::pair<GLenum, GLenum> kStorePairs[] = {
        {GL_RGB, GL_UNSIGNED_BYTE},       {GL_RGBA, GL_UNSIGNED_BYTE},   {GL_LUMINANCE, GL_UNSIGNED_SHORT},
        {GL_BGR, GL_UNSIGNED_BYTE},       {GL_RGBA, GL_FLOAT},           {GL_LUMINANCE_ALPHA, GL_BYTE},
        {GL_RGB, GL_UNSIGNED_SHORT_5_6_5}, {GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1}, {GL_RGB, GL_UNSIGNED_BYTE_3_3_2},
        {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8}, {GL_RED, GL_UNSIGNED_INT},   {GL_ALPHA, GL_SHORT},
    };
    for (const auto& [format, type] : kStorePairs) {
        // Points into the static table, so the reference the case keeps stays valid after this
        // function.
        const FormatInfo* f = &formatInfo(format);
        const TypeInfo& t = typeInfo(type);
        for (const Store& s : kStores) {
            // The first loop has these pairs with packed rows already; a second run would repeat
            // their names.
            if (std::strcmp(s.name, "a1") == 0)
                continue;
            // The second width changes the padding: three RGB bytes fill 9 bytes, which alignments
            // 2, 4 and 8 bring to 10, 12 and 16.
            for (int w : {kImageW, 3}) {
                drawColor(cases, *f, t, s, w);
                readColor(cases, *f, t, s, w);
            }
        }
    }
}

// --- colour indices, transfer, maps ---------------------------------------------------------------------

// Index-to-colour maps of 16 entries (a power of two, so that shifted and
// offset indices wrap), each component its own ramp.
void indexMaps()
{
    // The steps 7 and 3 share no factor with 16, so each map holds each of its 16 values once and
    // two different indices never give the same colour.
    GLfloat m[4][16];
    for (int i = 0; i < 16; ++i) {
        m[0][i] = float(i) / 15.0f;
        m[1][i] = float(15 - i) / 15.0f;
        m[2][i] = float((i * 7) % 16) / 15.0f;
        m[3][i] = float((i * 3 + 5) % 16) / 15.0f;
    }
    // The last step of drawing colour indices to an RGBA window: GL looks up the shifted and
    // offset index, cut to its low four bits by the map size of 16, in each of the four maps.
    glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 16, m[0]);
    glPixelMapfv(GL_PIXEL_MAP_I_TO_G, 16, m[1]);
    glPixelMapfv(GL_PIXEL_MAP_I_TO_B, 16, m[2]);
    glPixelMapfv(GL_PIXEL_MAP_I_TO_A, 16, m[3]);
}

struct IndexTransfer {
    const char* name;
    // A positive shift goes left and a negative one right, and the offset is added after it: under
    // {1, 3} index 5 becomes 13.
    int shift, offset;
    bool mapColor;
};

// A shift each way, an offset beyond the 16 map entries so that indices wrap, and GL_MAP_COLOR on
// its own. shiftedIndex() does not look at mapColor, so the host twin of "mapcolor" draws the
// plain indices.
const IndexTransfer kIndexTransfers[] = {
    {"plain", 0, 0, false}, {"shift1off3", 1, 3, false}, {"shiftm2", -2, 0, false},
    {"off20", 0, 20, false}, {"mapcolor", 0, 0, true},
};

// The index a source element stands for after GL_INDEX_SHIFT and
// GL_INDEX_OFFSET, in 32-bit two's complement; a float is taken to the
// nearest integer first (the driver keeps no fraction bits of an index).
uint32_t shiftedIndex(uint32_t e, const TypeInfo& t, const IndexTransfer& x)
{
    // A float element arrives as its bits, so it is unpacked first. nearbyint takes halves to the
    // even neighbour in the default rounding mode: 37.5 becomes 38 and 28.5 becomes 28.
    if (t.kind == 'f') {
        float f;
        std::memcpy(&f, &e, 4);
        e = uint32_t(int32_t(std::nearbyint(f)));
    }
    // The element is not sign-extended, and need not be: for a byte shifted right by 2 the sign
    // would change only bits 6 and up, while the maps look at the low four.
    const uint32_t shifted = x.shift >= 0 ? e << x.shift : e >> -x.shift;
    return shifted + uint32_t(x.offset);
}

// The elements of the index image of a type: 5 x 3 indices.
uint32_t indexElement(const TypeInfo& t, int n)
{
    // Gives 3, 40, 77 and so on up to 521 for the 15 elements, so the wider integer types also
    // carry indices beyond a byte.
    uint32_t e = uint32_t(n * 37 + 3) % 1000;
    if (t.kind == 'f') {
        // Adds a fraction of 0, 0.25 or 0.5 in turn, so that the conversion to an integer index
        // has something to round.
        const float f = float(e % 40) + float(n % 3) * 0.25f;
        std::memcpy(&e, &f, 4);
    } else if (t.bytes == 1) {
        // Keeps the number to what the element can store, so shiftedIndex() starts from the same
        // value as the GL does.
        e &= 0xFF;
    }
    return e;
}

void drawIndices(const TypeInfo& t, int w, int h, const std::function<uint32_t(int)>& element)
{
    // Draws at the current raster position through the current index maps; both are up to the
    // caller. Element n is pixel (n % w, n / w), counted from the bottom row up.
    const Layout l = layoutOf(w, h, t.bytes, t.bytes, kPacked);
    std::vector<uint8_t> b = clientBuffer(l);
    for (int n = 0; n < w * h; ++n)
        putElement(&b[elementAt(l, n % w, n / w, 0, t.bytes)], element(n), t.bytes, false);
    // Matches the alignment of kPacked in the layout above and is left set; the next resetState()
    // puts it back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(w, h, GL_COLOR_INDEX, t.type, b.data());
}

// Each index case has a twin that draws the indices the transfer makes,
// shifted and offset on the host, as unsigned ints with the transfer off:
// the twin is the reference where the reference GL leaves the transfer
// out.  The read after the draw runs with the transfer off.
void indexCases(std::vector<Case>& cases)
{
    // Static, so the lambdas below can use it without a capture after this function has returned.
    static const TypeInfo& uint = typeInfo(GL_UNSIGNED_INT);
    for (int k = 0; k < kComponentTypes; ++k) {
        const TypeInfo& t = kTypes[k];
        for (const IndexTransfer& x : kIndexTransfers) {
            cases.push_back({std::string("index/") + t.name + "/" + x.name, PixelGroup::Color, [&t, &x] {
                                 indexMaps();
                                 glPixelTransferi(GL_INDEX_SHIFT, x.shift);
                                 glPixelTransferi(GL_INDEX_OFFSET, x.offset);
                                 glPixelTransferi(GL_MAP_COLOR, x.mapColor);
                                 glRasterPos2i(2, 2);
                                 drawIndices(t, kImageW, kImageH, [&t](int n) { return indexElement(t, n); });
                                 // Must come before the window is read: GL_MAP_COLOR would send
                                 // the pixels read back through the colour maps.
                                 transferDefaults();
                                 recordError();
                                 recordPixels("pixels", 0, 0, kAreaW, kAreaH);
                             }});
            cases.push_back({std::string("index/pre/") + t.name + "/" + x.name, PixelGroup::Color, [&t, &x] {
                                 indexMaps();
                                 glRasterPos2i(2, 2);
                                 // The transfer stays at its defaults here; shift and offset are
                                 // already in the elements, which go in as unsigned ints whatever
                                 // the type under test.
                                 drawIndices(uint, kImageW, kImageH,
                                             [&t, &x](int n) { return shiftedIndex(indexElement(t, n), t, x); });
                                 transferDefaults();
                                 recordError();
                                 recordPixels("pixels", 0, 0, kAreaW, kAreaH);
                             }});
        }
    }
    // Rows of 9 bits in two bytes, the most significant bit first, so the ninth pixel is the top
    // bit of the second byte.
    static const GLubyte kBits[3][2] = {{0xA5, 0x80}, {0x3C, 0x00}, {0xF0, 0x80}};
    for (const IndexTransfer& x : kIndexTransfers) {
        cases.push_back({std::string("index/bitmap/") + x.name, PixelGroup::Color, [&x] {
                             indexMaps();
                             glPixelTransferi(GL_INDEX_SHIFT, x.shift);
                             glPixelTransferi(GL_INDEX_OFFSET, x.offset);
                             glPixelTransferi(GL_MAP_COLOR, x.mapColor);
                             // Nine bits need two bytes and alignment 2 keeps the rows two bytes
                             // apart, as kBits has them; the default of 4 would read past the
                             // array.
                             glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
                             glRasterPos2i(1, 1);
                             glDrawPixels(9, 3, GL_COLOR_INDEX, GL_BITMAP, kBits);
                             transferDefaults();
                             recordError();
                             recordPixels("pixels", 0, 0, kAreaW, 5);
                         }});
        cases.push_back({std::string("index/prebitmap/") + x.name, PixelGroup::Color, [&x] {
                             indexMaps();
                             glRasterPos2i(1, 1);
                             // Takes the same bits apart on the host: row 0, 0xA5 0x80, gives 1 0
                             // 1 0 0 1 0 1 1. Each bit is then an index of 0 or 1, which
                             // "shift1off3" turns into 3 or 5.
                             drawIndices(uint, 9, 3, [&x](int n) {
                                 const int i = n % 9, y = n / 9;
                                 const uint32_t bit = (kBits[y][i / 8] >> (7 - i % 8)) & 1;
                                 return shiftedIndex(bit, uint, x);
                             });
                             transferDefaults();
                             recordError();
                             recordPixels("pixels", 0, 0, kAreaW, 5);
                         }});
    }
}

// Scale and bias, and the colour maps, on draws and reads.
struct Transfer {
    const char* name;
    // Applied as value * scale + bias, in the order red, green, blue, alpha, before a colour map
    // is looked up.
    float scale[4], bias[4];
    bool mapColor;
};

// Several entries push values out of [0, 1], so the clamping is met as well. The green of
// "scalebias" is inverted: 0.25 * -1 + 1 = 0.75.
const Transfer kTransfers[] = {
    {"scale", {0.5f, 1.0f, 2.0f, 0.25f}, {0, 0, 0, 0}, false},
    {"bias", {1, 1, 1, 1}, {0.25f, -0.125f, 0.0f, 0.5f}, false},
    {"alphabias", {1, 1, 1, 1}, {0, 0, 0, 0.5f}, false},
    {"scalebias", {0.75f, -1.0f, 1.5f, 1.0f}, {0.1f, 1.0f, -0.2f, 0.0f}, false},
    {"map", {1, 1, 1, 1}, {0, 0, 0, 0}, true},
    {"mapscale", {0.5f, 1, 1, 2.0f}, {0, 0.25f, 0, 0}, true},
};

// The colour maps of the map cases: 8, 4, 16 and 2 entries.
constexpr int kMapSizes[4] = {8, 4, 16, 2};

// Fills only the first kMapSizes[c] entries of each row and leaves the others unset, so a reader
// must go by those sizes. The GL maps and the host twins both come from here and cannot drift
// apart.
void colorMaps(float (*m)[16])
{
    for (int i = 0; i < 8; ++i)
        m[0][i] = 1.0f - float(i) / 7.0f;
    for (int i = 0; i < 4; ++i)
        m[1][i] = float(i * i) / 9.0f;
    for (int i = 0; i < 16; ++i)
        m[2][i] = float((i * 5) % 16) / 15.0f;
    m[3][0] = 0.75f;
    m[3][1] = 0.25f;
}

// Loads the maps into GL; they take effect once setTransfer() switches GL_MAP_COLOR on.
void colorMaps()
{
    float m[4][16];
    colorMaps(m);
    const GLenum names[4] = {GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_G_TO_G, GL_PIXEL_MAP_B_TO_B, GL_PIXEL_MAP_A_TO_A};
    for (int c = 0; c < 4; ++c)
        glPixelMapfv(names[c], kMapSizes[c], m[c]);
}

// A component through a colour map as GL 1.2 looks it up: clamped, times
// the size less one, at the nearest entry; then to 8 bits.
uint8_t mappedByte(const float* map, int size, float v)
{
    // The clamp comes before the lookup, which keeps the index within 0 to size - 1 whatever the
    // scale and bias made of the value.
    v = std::clamp(v, 0.0f, 1.0f);
    // With the 4-entry green map, 0.5 gives 1.5, rounded to entry 2, which holds 4/9; that is byte
    // 113.
    const float m = std::clamp(map[int(std::nearbyint(v * float(size - 1)))], 0.0f, 1.0f);
    return uint8_t(std::lround(m * 255.0f));
}

void setTransfer(const Transfer& x)
{
    // The names are listed in the order of the arrays in Transfer, so that c selects the same
    // component in both.
    const GLenum scales[4] = {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE};
    const GLenum biases[4] = {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS};
    for (int c = 0; c < 4; ++c) {
        glPixelTransferf(scales[c], x.scale[c]);
        glPixelTransferf(biases[c], x.bias[c]);
    }
    // The maps are loaded only when they are switched on; otherwise those of resetState() stay,
    // unused while GL_MAP_COLOR is off.
    if (x.mapColor)
        colorMaps();
    glPixelTransferi(GL_MAP_COLOR, x.mapColor);
}

void transferCases(std::vector<Case>& cases)
{
    static const std::pair<GLenum, GLenum> kPairs[] = {
        {GL_RGBA, GL_UNSIGNED_BYTE}, {GL_RGB, GL_UNSIGNED_BYTE},   {GL_BGR, GL_UNSIGNED_BYTE},
        {GL_LUMINANCE, GL_UNSIGNED_BYTE}, {GL_LUMINANCE_ALPHA, GL_FLOAT}, {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
        {GL_RED, GL_UNSIGNED_BYTE}, {GL_ALPHA, GL_UNSIGNED_SHORT},
    };
    for (const auto& [format, type] : kPairs) {
        const FormatInfo* f = &formatInfo(format);
        const TypeInfo& t = typeInfo(type);
        for (const Transfer& x : kTransfers) {
            cases.push_back({std::string("transfer/draw/") + f->name + "/" + t.name + "/" + x.name, PixelGroup::Color,
                             [f, &t, &x] {
                                 Layout l;
                                 // Seed 7 is repeated in the "/pre" twin below, which must rebuild
                                 // the same image.
                                 const std::vector<uint8_t> b = colorImage(kImageW, kImageH, *f, t, kPacked, 7, &l);
                                 setTransfer(x);
                                 glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                                 glRasterPos2i(2, 2);
                                 glDrawPixels(kImageW, kImageH, f->format, t.type, b.data());
                                 // Before the readback, or the scale, bias and maps would be
                                 // applied a second time to the pixels read.
                                 transferDefaults();
                                 recordError();
                                 recordPixels("pixels", 0, 0, kAreaW, kAreaH);
                             }});
            // The same image with the transfer done on the host by GL's
            // rules, drawn as RGBA bytes: the reference of the map draws.
            if (x.mapColor)
                cases.push_back({std::string("transfer/draw/") + f->name + "/" + t.name + "/" + x.name + "/pre",
                                 PixelGroup::Color, [f, &t, &x] {
                                     float maps[4][16];
                                     // Filled on the host only: the GL transfer stays at its
                                     // defaults, since these bytes are the finished result.
                                     colorMaps(maps);
                                     std::vector<uint8_t> p(size_t(kImageW * kImageH * 4));
                                     for (int i = 0; i < kImageW * kImageH; ++i) {
                                         // The RGBA group as GL forms it before the transfer: a
                                         // missing colour is 0 and a missing alpha 1, and these go
                                         // through scale, bias and map like the others.
                                         const std::array<float, 4> g = colorGroup(*f, t, 7, i);
                                         for (int c = 0; c < 4; ++c)
                                             p[size_t(i * 4 + c)] = mappedByte(maps[c], kMapSizes[c],
                                                                               g[size_t(c)] * x.scale[c] + x.bias[c]);
                                     }
                                     glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                                     glRasterPos2i(2, 2);
                                     glDrawPixels(kImageW, kImageH, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
                                     recordError();
                                     recordPixels("pixels", 0, 0, kAreaW, kAreaH);
                                 }});
            cases.push_back({std::string("transfer/read/") + f->name + "/" + t.name + "/" + x.name, PixelGroup::Color,
                             [f, &t, &x] {
                                 // Before setTransfer(), so that the transfer meets the pixels
                                 // once, on the way out, and not in the pattern's draw.
                                 fillPattern(kAreaW, kAreaH);
                                 setTransfer(x);
                                 const Layout l = layoutOf(kImageW, kImageH, t.fields ? t.bytes : t.bytes * f->components,
                                                           t.bytes, kPacked);
                                 std::vector<uint8_t> b = clientBuffer(l);
                                 glPixelStorei(GL_PACK_ALIGNMENT, 1);
                                 glReadPixels(1, 2, kImageW, kImageH, f->format, t.type, b.data());
                                 // The image is already in client memory, so this only tidies up
                                 // before the next GL call.
                                 transferDefaults();
                                 recordError();
                                 recordImage("image", b, l, t, f->components, false);
                             }});
        }
    }
}

// --- zoom, copies, bitmaps, accumulation, textures -------------------------------------------------------

// A 5 x 3 RGBA image of distinct colours.
std::vector<uint8_t> smallImage()
{
    std::vector<uint8_t> p(size_t(kImageW * kImageH * 4));
    // The first pixel is levels 1, 4, 7 and 10 of the list: 255, 128, 200 and 230.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t(level(int(i) * 3 + 1));
    return p;
}

void zoomCases(std::vector<Case>& cases)
{
    struct Zoom {
        const char* name;
        float x, y;
        // The raster position. With a negative zoom the image grows to the left or downwards from
        // it, so those entries start at the far side: "mirrorx" at 8 covers x 3 to 7.
        int rx, ry;
        bool texture;
    };
    static const Zoom kZooms[] = {
        {"2x2", 2, 2, 1, 1, false},       {"3x1", 3, 1, 1, 1, false},   {"mirrorx", -1, 1, 8, 1, false},
        {"mirrory", 1, -1, 1, 6, false},  {"half", 0.5f, 0.5f, 1, 1, false}, {"1.5x2.5", 1.5f, 2.5f, 1, 1, false},
        {"2x2tex", 2, 2, 1, 1, true},     {"mirrortex", -2, -1, 14, 5, true},
        {"mirror2", -2, -1, 14, 5, false},
    };
    for (const Zoom& z : kZooms)
        cases.push_back({std::string("zoom/") + z.name, PixelGroup::Color, [&z] {
                             // Without a texture the fragments keep the image's colour directly;
                             // with it each is multiplied by a white texel, so both kinds should
                             // show the same picture.
                             if (z.texture) {
                                 // A white texture under GL_MODULATE: the image's
                                 // colours pass unchanged, drawn by the processor zoom.
                                 const GLubyte white[4 * 4] = {255, 255, 255, 255, 255, 255, 255, 255,
                                                               255, 255, 255, 255, 255, 255, 255, 255};
                                 glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
                                 // The default minifying filter wants mipmaps; with level 0 alone
                                 // the texture would be incomplete and GL would act as if
                                 // texturing were off.
                                 glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                                 glEnable(GL_TEXTURE_2D);
                             }
                             const std::vector<uint8_t> p = smallImage();
                             glPixelZoom(z.x, z.y);
                             glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                             glRasterPos2i(z.rx, z.ry);
                             glDrawPixels(kImageW, kImageH, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
                             glPixelZoom(1, 1);
                             glDisable(GL_TEXTURE_2D);
                             recordError();
                             // Large enough for the widest result: five pixels at zoom 2 from x =
                             // 1 end at x = 10.
                             recordPixels("pixels", 0, 0, 16, 10);
                         }});
}

void copyCases(std::vector<Case>& cases)
{
    struct Copy {
        const char* name;
        // Source rectangle, then the raster position of the copy.
        int x, y, w, h, dx, dy;
        float zoomX, zoomY, redScale;
    };
    // In the overlap entries the source and target share pixels, once with the target above and
    // once below. GL defines the result as if the whole source had been read first, so a copy row
    // by row in the wrong order shows.
    static const Copy kCopies[] = {
        {"apart", 0, 0, 5, 3, 7, 3, 1, 1, 1},    {"overlapup", 0, 0, 6, 4, 1, 2, 1, 1, 1},
        {"overlapdown", 1, 2, 6, 4, 0, 0, 1, 1, 1}, {"zoom", 0, 0, 4, 3, 6, 1, 2, 1.5f, 1},
        {"scale", 0, 0, 5, 3, 6, 1, 1, 1, 0.5f},
    };
    for (const Copy& c : kCopies)
        cases.push_back({std::string("copy/") + c.name, PixelGroup::Color, [&c] {
                             // Comes before the zoom and the red scale, which would change this
                             // draw as well. The pattern is 8 x 6, and beyond it the copy meets
                             // the clear colour.
                             fillPattern(8, 6);
                             glPixelZoom(c.zoomX, c.zoomY);
                             glPixelTransferf(GL_RED_SCALE, c.redScale);
                             glRasterPos2i(c.dx, c.dy);
                             glCopyPixels(c.x, c.y, c.w, c.h, GL_COLOR);
                             // Takes back the zoom together with the red scale, and must do so
                             // before the window is read.
                             transferDefaults();
                             recordError();
                             recordPixels("pixels", 0, 0, 16, 10);
                         }});
}

void bitmapCases(std::vector<Case>& cases)
{
    struct Bitmap {
        const char* name;
        // Raster position and bitmap origin. GL places the lower left pixel at the floor of their
        // difference: "halforigin" starts at floor(6 - 0.5) = 5 and floor(5 - 0.5) = 4.
        float rx, ry, xorig, yorig;
        int width, skipPixels;
        bool lsbFirst;
    };
    // 16-bit rows: a row of width 11 from skip pixel 5 crosses from its
    // first byte into the second.
    static const Bitmap kBitmaps[] = {
        {"integer", 3, 2, 0, 0, 9, 0, false},   {"origin", 6, 5, 2, 1, 9, 0, false},
        {"halforigin", 6, 5, 0.5f, 0.5f, 9, 0, false}, {"fraction", 3.25f, 2.75f, 0, 0, 9, 0, false},
        {"skip5", 2, 1, 0, 0, 11, 5, false},    {"lsbskip5", 2, 1, 0, 0, 11, 5, true},
        {"lsb", 2, 1, 0, 0, 9, 0, true},
    };
    for (const Bitmap& m : kBitmaps)
        cases.push_back({std::string("bitmap/") + m.name, PixelGroup::Color, [&m] {
                             const GLubyte bits[4][4] = {{0xA5, 0x5A, 0xC3, 0x00},
                                                         {0x81, 0xFF, 0x18, 0x00},
                                                         {0x0F, 0xF0, 0x99, 0x00},
                                                         {0xFF, 0x01, 0x80, 0x00}};
                             // Before glRasterPos2f: a bitmap takes the colour stored with the
                             // raster position, not the one current when it is drawn.
                             glColor4f(1.0f, 0.0f, 0.5f, 1.0f);
                             glRasterPos2f(m.rx, m.ry);
                             // The rows of bits are four bytes apart, though their pixels need no
                             // more than two.
                             glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
                             glPixelStorei(GL_UNPACK_SKIP_PIXELS, m.skipPixels);
                             glPixelStorei(GL_UNPACK_LSB_FIRST, m.lsbFirst);
                             // Moves the raster position by (3, 1) after drawing, so for "integer"
                             // the first bitmap starts at (3, 2) and the second at (6, 3).
                             glBitmap(m.width, 4, m.xorig, m.yorig, 3.0f, 1.0f, &bits[0][0]);
                             // The move: a second bitmap where the first ended.
                             glBitmap(m.width, 4, m.xorig, m.yorig, 0.0f, 0.0f, &bits[0][0]);
                             storeDefaults();
                             recordError();
                             recordPixels("pixels", 0, 0, 20, 12);
                         }});
}

// Bitmaps under every store setting, and compiled into a display list:
// an 11 x 3 bitmap laid out by the store, drawn by glBitmap and as
// colour-index pixels.
void bitmapStoreCases(std::vector<Case>& cases)
{
    // Row lengths and skips that are not multiples of 8, so rows begin in the middle of a byte and
    // the unused bits beside them must be left out.
    static const Store kBitmapStores[] = {
        {"a1", 1, 0, 0, 0, false, false},  {"a2", 2, 0, 0, 0, false, false}, {"a4", 4, 0, 0, 0, false, false},
        {"a8", 8, 0, 0, 0, false, false},  {"row20", 1, 20, 0, 0, false, false},
        {"skips", 2, 17, 1, 6, false, false}, {"lsbskips", 4, 0, 2, 3, false, true},
    };
    static const TypeInfo& uint = typeInfo(GL_UNSIGNED_INT);
    // The bits drawn as unsigned-int indices: the reference of the
    // colour-index road, which the reference GL draws wrongly from bits.
    cases.push_back({"bitmap/store/prepixels", PixelGroup::Color, [] {
                         indexMaps();
                         glRasterPos2i(2, 1);
                         // The same expression as in the bit loop below, with x = n % 11 and y = n
                         // / 11. The two must stay alike, or this case no longer stands for the
                         // bits.
                         drawIndices(uint, 11, 3, [](int n) { return uint32_t(level((n % 11) * 3 + (n / 11) * 7) & 1); });
                         transferDefaults();
                         recordError();
                         recordPixels("pixels", 0, 0, 16, 5);
                     }});
    for (const Store& s : kBitmapStores)
        for (const char* road : {"bitmap", "list", "pixels"})
            cases.push_back({std::string("bitmap/store/") + road + "/" + s.name, PixelGroup::Color, [&s, road] {
                                 constexpr int w = 11, h = 3;
                                 // A group size of 0 asks for the bitmap layout, in which the
                                 // element size plays no part.
                                 const Layout l = layoutOf(w, h, 0, 1, s);
                                 std::vector<uint8_t> b = clientBuffer(l);
                                 for (int y = 0; y < h; ++y)
                                     for (int x = 0; x < w; ++x) {
                                         // For "skips" firstBit is 6, so pixel 0 is bit 6 of the
                                         // first byte (mask 0x02) and pixel 2 the first bit of the
                                         // next byte (mask 0x80).
                                         const int bit = l.firstBit + x;
                                         uint8_t& byte = b[size_t(l.first + y * l.stride + bit / 8)];
                                         const uint8_t mask = uint8_t(s.lsbFirst ? 1 << (bit % 8) : 0x80 >> (bit % 8));
                                         // Sets or clears just the bit of this pixel; its
                                         // neighbours outside the bitmap keep the pattern of
                                         // kFill, so a wrong skip draws something else.
                                         byte = (level(x * 3 + y * 7) & 1) ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
                                     }
                                 glColor4f(0.0f, 1.0f, 0.5f, 1.0f);
                                 glRasterPos2i(2, 1);
                                 unpackStore(s);
                                 // The one road that goes through the index maps; the other two
                                 // draw in the raster colour, so their pictures differ from this
                                 // one by colour.
                                 if (std::strcmp(road, "pixels") == 0) {
                                     indexMaps();
                                     glDrawPixels(w, h, GL_COLOR_INDEX, GL_BITMAP, b.data());
                                 } else if (std::strcmp(road, "list") == 0) {
                                     const GLuint list = glGenLists(1);
                                     glNewList(list, GL_COMPILE);
                                     glBitmap(w, h, 0, 0, 0, 0, b.data());
                                     glEndList();
                                     // The bits are unpacked when the list is compiled, so
                                     // changing the store before the call must not change the
                                     // picture.
                                     storeDefaults();
                                     glCallList(list);
                                     glDeleteLists(list, 1);
                                 } else {
                                     glBitmap(w, h, 0, 0, 0, 0, b.data());
                                 }
                                 storeDefaults();
                                 // Puts back the maps the "pixels" road loaded; on the other roads
                                 // there is nothing to undo.
                                 transferDefaults();
                                 recordError();
                                 recordPixels("pixels", 0, 0, 16, 5);
                             }});
}

// The texture colour table (GL_SGI_texture_color_table), which the
// reference GL does not have: each case also writes the records GL
// defines for it ("expected"), computed here, which stand in for the
// reference's.  A table of 4 RGBA entries of a type under a store, read
// back as bytes; the proxy target takes widths up to 256.
void colorTableCases(std::vector<Case>& cases)
{
    constexpr GLenum kTable = 0x80BC, kProxy = 0x80BD;
    // The store is held by pointer, because each case keeps it beyond this function: kStores[5] is
    // "skips" and kStores[6] is "swap".
    static const std::pair<GLenum, const Store*> kTables[] = {
        {GL_UNSIGNED_BYTE, &kPacked}, {GL_UNSIGNED_BYTE, &kStores[5]}, {GL_UNSIGNED_SHORT, &kStores[6]},
        {GL_FLOAT, &kStores[5]},      {GL_UNSIGNED_SHORT_4_4_4_4, &kPacked},
    };
    static const FormatInfo& rgba = kColorFormats[5];
    for (const auto& [type, store] : kTables) {
        const TypeInfo& t = typeInfo(type);
        cases.push_back({std::string("ctable/") + t.name + "/" + store->name, PixelGroup::Color, [&t, store] {
                             Layout l;
                             const std::vector<uint8_t> b = colorImage(4, 1, rgba, t, *store, 9, &l);
                             unpackStore(*store);
                             glColorTable(kTable, GL_RGBA8, 4, GL_RGBA, t.type, b.data());
                             // The table is read back with the default store, whose alignment of 4
                             // pads nothing between RGBA bytes.
                             storeDefaults();
                             std::vector<uint8_t> back(16 + kGuard, kFill);
                             glGetColorTable(kTable, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
                             recordError();
                             record("table", 'u', 8, std::vector<double>(back.begin(), back.begin() + 16));
                             std::vector<double> expected;
                             for (int i = 0; i < 4; ++i) {
                                 // Seed 9 and the RGBA format match the colorImage() call above,
                                 // so entry i here is the entry that was loaded.
                                 const std::array<float, 4> g = colorGroup(rgba, t, 9, i);
                                 // The table keeps 8-bit components, so the expected value is
                                 // clamped and rounded; a float of 1.75 becomes 255 and one of
                                 // -0.5 becomes 0.
                                 for (float v : g)
                                     expected.push_back(double(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)));
                             }
                             record("expected", 'u', 8, expected);
                             record("expected-error", 'e', 0, {0});
                         }});
    }
    cases.push_back({"ctable/proxy", PixelGroup::Color, [] {
                         // Starts at -1, which no width can be, so a query that GL refuses is not
                         // taken for an answer of 0.
                         GLint widths[2] = {-1, -1};
                         // A proxy only tests whether a table would be accepted, so no image is
                         // given.
                         glColorTable(kProxy, GL_RGBA8, 256, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
                         glGetColorTableParameteriv(kProxy, GL_COLOR_TABLE_WIDTH, &widths[0]);
                         glColorTable(kProxy, GL_RGBA8, 512, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
                         glGetColorTableParameteriv(kProxy, GL_COLOR_TABLE_WIDTH, &widths[1]);
                         recordError();
                         record("widths", 'i', 32, {double(widths[0]), double(widths[1])});
                         // A refused proxy reports a width of 0 and raises no error, hence 0 for
                         // the 512 entries and an expected error of 0.
                         record("expected", 'i', 32, {256, 0});
                         record("expected-error", 'e', 0, {0});
                     }});
}

void accumCases(std::vector<Case>& cases)
{
    struct Op {
        GLenum op;
        float value;
    };
    struct Accum {
        const char* name;
        // Run in order. Each list begins with GL_LOAD, which replaces what the accumulation buffer
        // held, and ends with GL_RETURN, which writes the scaled sum to the window.
        std::vector<Op> ops;
    };
    // "halves", for example, loads 0.5 of the window's colour and adds 0.25 of it, so 0.75 of each
    // component comes back.
    static const Accum kAccums[] = {
        {"loadreturn", {{GL_LOAD, 1.0f}, {GL_RETURN, 1.0f}}},
        {"halves", {{GL_LOAD, 0.5f}, {GL_ACCUM, 0.25f}, {GL_RETURN, 1.0f}}},
        {"return2", {{GL_LOAD, 0.25f}, {GL_RETURN, 2.0f}}},
        {"mult", {{GL_LOAD, 1.0f}, {GL_MULT, 0.5f}, {GL_RETURN, 1.0f}}},
        {"add", {{GL_LOAD, 0.5f}, {GL_ADD, 0.125f}, {GL_RETURN, 1.0f}}},
        {"addnegative", {{GL_LOAD, 1.0f}, {GL_ADD, -0.25f}, {GL_RETURN, 1.0f}}},
        {"returnthird", {{GL_LOAD, 1.0f}, {GL_RETURN, 0.3333f}}},
    };
    for (const Accum& a : kAccums)
        cases.push_back({std::string("accum/") + a.name, PixelGroup::Color, [&a] {
                             glClearAccum(0.1f, 0.2f, 0.3f, 0.4f);
                             // Gives the buffer known contents that differ from zero, so a GL_LOAD
                             // that added to them instead of replacing them would show.
                             glClear(GL_ACCUM_BUFFER_BIT);
                             fillPattern(8, 4);
                             for (const Op& o : a.ops)
                                 glAccum(o.op, o.value);
                             recordError();
                             // One column and one row more than the 8 x 4 pattern, so the clear
                             // colour goes through the same operations.
                             recordPixels("pixels", 0, 0, 9, 5);
                         }});
}

// DrawPixels with a texture on: every fragment takes the texel at the
// raster position's texture coordinates, under the texture environment.
void textureCases(std::vector<Case>& cases)
{
    struct Textured {
        const char* name;
        GLenum env;
        // Texture coordinates of a texel's centre: in a 2 x 2 texture 0.25 and 0.75 are the
        // middles of the first and second texel.
        float s, t;
    };
    static const Textured kTextured[] = {
        {"modulate", GL_MODULATE, 0.25f, 0.25f}, {"modulate11", GL_MODULATE, 0.75f, 0.75f},
        {"replace", GL_REPLACE, 0.75f, 0.25f},    {"decal", GL_DECAL, 0.25f, 0.75f},
    };
    for (const Textured& x : kTextured)
        cases.push_back({std::string("texture/") + x.name, PixelGroup::Color, [&x] {
                             // Indexed [t][s]: "replace" at (0.75, 0.25) takes the second texel of
                             // the first row, green with alpha 128.
                             const GLubyte texels[2][2][4] = {{{255, 0, 0, 255}, {0, 255, 0, 128}},
                                                              {{0, 0, 255, 64}, {255, 255, 0, 255}}};
                             glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
                             // As in the zoom cases, the default filter would need mipmaps and
                             // leave the texture incomplete.
                             glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                             glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                             glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(x.env));
                             glEnable(GL_TEXTURE_2D);
                             // Before glRasterPos2i, which stores the coordinates with the raster
                             // position; set later, they would not reach the image.
                             glTexCoord2f(x.s, x.t);
                             glRasterPos2i(2, 2);
                             const std::vector<uint8_t> p = smallImage();
                             glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                             glDrawPixels(kImageW, kImageH, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
                             glDisable(GL_TEXTURE_2D);
                             // resetState() does not touch the texture environment, so the case
                             // has to restore the default itself; the later textured cases expect
                             // GL_MODULATE.
                             glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
                             recordError();
                             recordPixels("pixels", 0, 0, kAreaW, kAreaH);
                         }});
}

// TexImage takes every unpack store field; the level comes back with the
// plainest GetTexImage.
void texImageCases(std::vector<Case>& cases)
{
    static const std::pair<GLenum, GLenum> kPairs[] = {
        {GL_RGB, GL_UNSIGNED_BYTE}, {GL_RGBA, GL_UNSIGNED_BYTE}, {GL_LUMINANCE, GL_UNSIGNED_SHORT},
        {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}, {GL_RGBA, GL_FLOAT},
    };
    for (const auto& [format, type] : kPairs) {
        const FormatInfo* f = &formatInfo(format);
        const TypeInfo& t = typeInfo(type);
        // The full table here, packed rows included, as no other case loads these images.
        for (const Store& s : kStores)
            cases.push_back({std::string("teximage/") + f->name + "/" + t.name + "/" + s.name, PixelGroup::Color,
                             [f, &t, &s] {
                                 Layout l;
                                 const std::vector<uint8_t> b = colorImage(4, 2, *f, t, s, 5, &l);
                                 unpackStore(s);
                                 glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 2, 0, f->format, t.type, b.data());
                                 storeDefaults();
                                 // Eight texels of four bytes; the record below takes those 32 and
                                 // leaves out the guard.
                                 std::vector<uint8_t> texels(4 * 2 * 4 + kGuard, kFill);
                                 glPixelStorei(GL_PACK_ALIGNMENT, 1);
                                 glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
                                 recordError();
                                 record("texels", 'u', 8, std::vector<double>(texels.begin(), texels.begin() + 32));
                             }});
    }
}

// --- depth, stencil, masks and scissor --------------------------------------------------------------------

// Depth values of the window read back as floats and as unsigned ints.
void recordDepth(int x, int y, int w, int h)
{
    // One float a pixel, lowest row first. The depth scale and bias apply to this read as well and
    // must be at their defaults.
    std::vector<float> f(size_t(w * h));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, f.data());
    record("depth", 'f', 32, std::vector<double>(f.begin(), f.end()));
}

// Stencil values (4 planes at least: every value the cases write is below
// 16) read back as unsigned bytes.
void recordStencil(int x, int y, int w, int h)
{
    std::vector<uint8_t> v(size_t(w * h) + kGuard, kFill);
    // Needed, not just tidy: the cases read rows of 3 and 9 bytes, which the default alignment
    // would pad.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, v.data());
    record("stencil", 'u', 8, std::vector<double>(v.begin(), v.begin() + w * h));
}

void depthStencilCases(std::vector<Case>& cases)
{
    for (int k = 0; k < kComponentTypes; ++k) {
        const TypeInfo& t = kTypes[k];
        cases.push_back({std::string("depth/draw/") + t.name, PixelGroup::Fragments, [&t] {
                             Layout l;
                             // Static, for the case keeps no copy; colorImage() uses only its
                             // component count, and each pixel gets one element.
                             static const FormatInfo kDepth{GL_DEPTH_COMPONENT, "depth", 1};
                             const std::vector<uint8_t> b = colorImage(kImageW, kImageH, kDepth, t, kPacked, 2, &l);
                             glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                             glRasterPos2i(2, 2);
                             glDrawPixels(kImageW, kImageH, GL_DEPTH_COMPONENT, t.type, b.data());
                             recordError();
                             recordDepth(0, 0, 9, 6);
                             // Fragments of a depth image also carry the colour of the raster
                             // position, white after resetState(), so the colour buffer is part of
                             // the result.
                             recordPixels("pixels", 0, 0, 9, 6);
                         }});
        cases.push_back({std::string("depth/read/") + t.name, PixelGroup::Fragments, [&t] {
                             float d[4 * 3];
                             for (int i = 0; i < 12; ++i)
                                 d[i] = float(level(i * 5)) / 255.0f;
                             glRasterPos2i(1, 1);
                             glDrawPixels(4, 3, GL_DEPTH_COMPONENT, GL_FLOAT, d);
                             const Layout l = layoutOf(5, 4, t.bytes, t.bytes, kPacked);
                             std::vector<uint8_t> b = clientBuffer(l);
                             glPixelStorei(GL_PACK_ALIGNMENT, 1);
                             // The 4 x 3 image sits at (1, 1) and the read starts at the origin,
                             // so the first row and the first column come from outside it.
                             glReadPixels(0, 0, 5, 4, GL_DEPTH_COMPONENT, t.type, b.data());
                             recordError();
                             recordImage("image", b, l, t, 1, false);
                         }});
        cases.push_back({std::string("stencil/draw/") + t.name, PixelGroup::Fragments, [&t] {
                             const Layout l = layoutOf(kImageW, kImageH, t.bytes, t.bytes, kPacked);
                             std::vector<uint8_t> b = clientBuffer(l);
                             for (int i = 0; i < kImageW * kImageH; ++i) {
                                 // Gives 1, 8, 15, 6 and so on, values that fit four stencil
                                 // planes and every element type.
                                 uint32_t e = uint32_t(i * 7 + 1) % 16;
                                 if (t.kind == 'f') {
                                     // A quarter added to the float tests that the fraction does
                                     // not reach the stencil value.
                                     const float f = float(e) + 0.25f;
                                     std::memcpy(&e, &f, 4);
                                 }
                                 putElement(&b[elementAt(l, i % kImageW, i / kImageW, 0, t.bytes)], e, t.bytes, false);
                             }
                             // The index shift and offset apply to stencil indices as well as to
                             // colour indices, so each value is raised by 1 on its way in.
                             glPixelTransferi(GL_INDEX_OFFSET, 1);
                             glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                             glRasterPos2i(2, 2);
                             glDrawPixels(kImageW, kImageH, GL_STENCIL_INDEX, t.type, b.data());
                             // Before the stencil values are read, or the offset would be added
                             // once more.
                             transferDefaults();
                             recordError();
                             recordStencil(0, 0, 9, 6);
                             // Drawing stencil indices leaves the colours alone, so this record
                             // should hold nothing but the clear colour.
                             recordPixels("pixels", 0, 0, 9, 6);
                         }});
        cases.push_back({std::string("stencil/read/") + t.name, PixelGroup::Fragments, [&t] {
                             const GLubyte v[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15};
                             glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                             glRasterPos2i(1, 1);
                             glDrawPixels(4, 3, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, v);
                             const Layout l = layoutOf(5, 4, t.bytes, t.bytes, kPacked);
                             std::vector<uint8_t> b = clientBuffer(l);
                             glPixelStorei(GL_PACK_ALIGNMENT, 1);
                             glReadPixels(0, 0, 5, 4, GL_STENCIL_INDEX, t.type, b.data());
                             recordError();
                             recordImage("image", b, l, t, 1, false);
                         }});
    }
    // The second clear may change just the masked bit: from 5 (0101) towards 10 (1010), mask 2
    // gives 7, mask 4 gives 1 and mask 8 gives 13.
    for (GLuint mask : {2u, 4u, 8u})
        cases.push_back({"stencil/clearmask" + std::to_string(mask), PixelGroup::Fragments, [mask] {
                             glClearStencil(5);
                             glClear(GL_STENCIL_BUFFER_BIT);
                             glStencilMask(mask);
                             glClearStencil(10);
                             glClear(GL_STENCIL_BUFFER_BIT);
                             glStencilMask(~0u);
                             recordError();
                             recordStencil(0, 0, 3, 2);
                         }});
    cases.push_back({"depth/test", PixelGroup::Fragments, [] {
                         // Halfway, so that one image passes GL_LESS, set by resetState(), and the
                         // other does not: 0.4 is less than 0.5, and 0.8 is not.
                         glClearDepth(0.5);
                         glClear(GL_DEPTH_BUFFER_BIT);
                         glEnable(GL_DEPTH_TEST);
                         const std::vector<uint8_t> p = smallImage();
                         glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                         glRasterPos3f(1, 1, 0.2f);  // window depth 0.4: in front
                         glDrawPixels(kImageW, kImageH, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
                         glRasterPos3f(7, 1, -0.6f);  // window depth 0.8: behind
                         glDrawPixels(kImageW, kImageH, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
                         glDisable(GL_DEPTH_TEST);
                         recordError();
                         recordPixels("pixels", 0, 0, 14, 5);
                         recordDepth(0, 0, 14, 5);
                     }});
    cases.push_back({"mask/color", PixelGroup::Fragments, [] {
                         // Lets the image change red and blue; green and alpha keep the clear
                         // colour.
                         glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
                         const std::vector<uint8_t> p = smallImage();
                         glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                         glRasterPos2i(1, 1);
                         glDrawPixels(kImageW, kImageH, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
                         glClearColor(0.9f, 0.9f, 0.9f, 0.9f);
                         // Now green alone is open, so the clear sets it to 0.9 in the whole
                         // window, while red and blue keep the image and alpha stays at 0.8.
                         glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);
                         glClear(GL_COLOR_BUFFER_BIT);
                         glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                         recordError();
                         recordPixels("pixels", 0, 0, 8, 5);
                     }});
    cases.push_back({"scissor/all", PixelGroup::Fragments, [] {
                         // Covers x 2 to 6 and y 1 to 3. The clear is cut to it, and of the 5 x 3
                         // image at the origin only x 2 to 4, y 1 to 2 gets through.
                         glScissor(2, 1, 5, 3);
                         glEnable(GL_SCISSOR_TEST);
                         glClearColor(1, 1, 1, 1);
                         glClear(GL_COLOR_BUFFER_BIT);
                         const std::vector<uint8_t> p = smallImage();
                         glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                         glRasterPos2i(0, 0);
                         glDrawPixels(kImageW, kImageH, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
                         // The bitmap starts at x = 8 and is 8 wide, so the box cuts it on both
                         // sides, to x 9 to 12.
                         glScissor(9, 0, 4, 4);
                         // One byte a row, which relies on the alignment of 1 set above.
                         const GLubyte bits[4] = {0xFF, 0xFF, 0xFF, 0xFF};
                         glColor4f(0, 1, 0, 1);
                         glRasterPos2i(8, 0);
                         glBitmap(8, 4, 0, 0, 0, 0, bits);
                         // The scissor test acts on what is written, not on the source: the copy
                         // lands on x 13 to 17, and the box lets x 14 to 16, y 1 to 2 through,
                         // which come from x 1 to 3, y 1 to 2.
                         glScissor(14, 1, 3, 2);
                         glRasterPos2i(13, 0);
                         glCopyPixels(0, 0, 5, 4, GL_COLOR);
                         glDisable(GL_SCISSOR_TEST);
                         recordError();
                         recordPixels("pixels", 0, 0, 20, 6);
                     }});
}

// --- other roads of the same images ------------------------------------------------------------------------

// Images large enough for the adapter's DMA, the zoom texture at zoom 1
// (the nicest pixel filter), and display lists: each with the store
// settings of the sweep, read back around the image's first pixels.
void roadCases(std::vector<Case>& cases)
{
    static const std::pair<GLenum, GLenum> kPairs[] = {
        {GL_RGB, GL_UNSIGNED_BYTE}, {GL_LUMINANCE, GL_UNSIGNED_SHORT}, {GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_LUMINANCE, GL_UNSIGNED_BYTE},
    };
    // Indexes kRoadNames and is walked from Large to Zoomed, so both lists must keep the same
    // order.
    enum Road { Large, Nicest, List, Zoomed };
    static const char* const kRoadNames[] = {"large", "nicest", "list", "zoomed"};
    for (const auto& [format, type] : kPairs) {
        const FormatInfo* f = &formatInfo(format);
        const TypeInfo& t = typeInfo(type);
        for (int road = Large; road <= Zoomed; ++road)
            for (const Store& s : kStores) {
                // The reference mistakes swapped elements after skips, and
                // runs past its buffer doing so on a large image.
                if (road == Large && s.swap)
                    continue;
                cases.push_back({std::string("road/") + kRoadNames[road] + "/" + f->name + "/" + t.name + "/" + s.name,
                                 PixelGroup::Color, [f, &t, &s, road] {
                                     // With the row lengths of 6 and 7 in the table, a row of 299
                                     // pixels runs on over the rows after it. colorImage() lets
                                     // later rows overwrite earlier ones, and layoutOf() still
                                     // counts the last row in full: RGB bytes under "row7" take
                                     // 229 * 24 + 897 = 6393 bytes.
                                     const int w = road == Large ? 299 : 3, h = road == Large ? 230 : 3;
                                     Layout l;
                                     const std::vector<uint8_t> b = colorImage(w, h, *f, t, s, 4, &l);
                                     unpackStore(s);
                                     glRasterPos2i(2, 1);
                                     // Where the caller gave no function the case is still run,
                                     // with the filter as it stands.
                                     if (road == Nicest && filterQuality)
                                         filterQuality(kFilterQualityBest);
                                     if (road == Zoomed)
                                         glPixelZoom(2.0f, 2.0f);
                                     if (road == List) {
                                         const GLuint list = glGenLists(1);
                                         glNewList(list, GL_COMPILE);
                                         glDrawPixels(w, h, f->format, t.type, b.data());
                                         glEndList();
                                         // The image was unpacked into the list at glEndList() at
                                         // the latest, so the call must draw the same under the
                                         // default store.
                                         storeDefaults();
                                         glCallList(list);
                                         glDeleteLists(list, 1);
                                     } else {
                                         glDrawPixels(w, h, f->format, t.type, b.data());
                                     }
                                     storeDefaults();
                                     // After the draw and not before the list is called: the zoom
                                     // is applied when pixels are drawn.
                                     glPixelZoom(1.0f, 1.0f);
                                     if (road == Nicest && filterQuality)
                                         filterQuality(kFilterQualityFast);
                                     recordError();
                                     // Only the lower left corner is read, even for the large
                                     // image; at zoom 2 the 3 x 3 image covers x 2 to 7 and y 1 to
                                     // 6 of it.
                                     recordPixels("pixels", 0, 0, kAreaW, kAreaH);
                                 }});
            }
    }
}

}  // namespace

// Needs a current GL context. It first collects the cases, then runs them one after another, each
// from a reset state, so the report's order is the order of the calls below. The output pointer,
// the case name and the filter function are shared by the whole file, so two runs must not
// overlap.
std::string runPixelCases(bool fragments, void (*filterQualityQUVA)(GLuint))
{
    std::ostringstream report;
    // Points to a local, so record() may be called only until the end of this function; the
    // pointer is cleared before the report goes out of scope.
    out = &report;
    filterQuality = filterQualityQUVA;
    std::vector<Case> cases;
    // The background alone: if this differs, the differences in the other cases say little.
    cases.push_back({"clear", PixelGroup::Color, [] { recordPixels("pixels", 0, 0, 4, 2); }});
    formatTypeCases(cases);
    indexCases(cases);
    transferCases(cases);
    zoomCases(cases);
    copyCases(cases);
    bitmapCases(cases);
    bitmapStoreCases(cases);
    accumCases(cases);
    textureCases(cases);
    texImageCases(cases);
    colorTableCases(cases);
    roadCases(cases);
    depthStencilCases(cases);
    for (const Case& c : cases) {
        // Skipped cases leave no trace in the report, so two reports compare fully only when made
        // with the same setting.
        if (c.group == PixelGroup::Fragments && !fragments)
            continue;
        caseName = c.name;
        // Keeps the cases independent, as far as resetState() goes: textures, the texture
        // environment, the scissor box and the accumulation buffer are left to the cases.
        resetState();
        c.run();
    }
    out = nullptr;
    return report.str();
}

// Reads what record() wrote, one record a line, and needs no GL.
std::vector<PixelRecord> parsePixelReport(const std::string& text)
{
    std::vector<PixelRecord> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        PixelRecord r{};
        size_t n = 0;
        // A blank line, or one whose first four fields do not parse, is passed over without an
        // error.
        if (!(fields >> r.name >> r.kind >> r.bits >> n))
            continue;
        // The count is tested before the next value is read, so further text on the line is
        // ignored. A line with too few values still gives a record, with those that were there.
        for (double v; r.values.size() < n && fields >> v;)
            r.values.push_back(v);
        records.push_back(r);
    }
    return records;
}
