#include "adapter/vertex_model.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace kxsim {

namespace {

constexpr uint32_t kVertexBank = 0x000, kColorBank = 0x020, kTextureBank0 = 0x030, kTextureBank1 = 0x040;
constexpr uint32_t kOne = 0x3f800000;
constexpr uint32_t kPosition = 0x000F, kZ = 0x0004, kW = 0x0008;
constexpr uint32_t kVertexColor = 0x1E00, kVertexRed = 0x0400;
constexpr uint32_t kColorWord = 0x1, kColorAlpha = 0x8;  // ColorBank: the one-word form; alpha

// A colour byte as the float b / 255, formed at compile time: computed at
// run time on the x87, the quotient would reach the log in extended
// precision instead of as a float.
constexpr auto kByteUnits = [] {
    std::array<float, 256> units{};
    for (uint32_t b = 0; b < 256; ++b)
        units[b] = float(b) / 255.0f;
    return units;
}();

// A TextureBank write completes the coordinate after its last written
// component.
void defaultTexture(AdapterState* a, uint32_t bank, uint32_t written)
{
    if (!written)
        return;
    uint32_t last = 31 - uint32_t(std::countl_zero(written));
    static constexpr uint32_t kDefaults[4] = {0, 0, 0, kOne};
    for (uint32_t c = last + 1; c < 4; ++c)
        bankRegister(a, bank, c) = kDefaults[c];
}

float wordFloat(uint32_t w) { return std::bit_cast<float>(w); }

// The fog register holds f + 3120.0 as a float.
float fogFactor(uint32_t word) { return word ? wordFloat(word) - 3120.0f : 1.0f; }

// A lit colour-index register holds the index with 8 fraction bits.
double litIndex(uint32_t word) { return double(word) / 256.0; }

// The log named by the environment as it is now: a process that changes
// the variable logs to the new file from the next vertex on.
int logFile()
{
    static std::string openPath;
    static int fd = -1;
    const char* path = std::getenv("KORVEX_SIM_VERTEX_LOG");
    std::string want = path ? path : "";
    if (want != openPath) {
        if (fd >= 0)
            close(fd);
        fd = want.empty() ? -1 : open(want.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        openPath = want;
    }
    return fd;
}

void logVertex(const AdapterState* a, const VertexRecord& v)
{
    int fd = logFile();
    if (fd < 0)
        return;
    const uint32_t* w = v.words;
    float color[4];
    if (w[25]) {
        uint32_t packed = w[10];
        color[0] = kByteUnits[(packed >> 16) & 0xFF];
        color[1] = kByteUnits[(packed >> 8) & 0xFF];
        color[2] = kByteUnits[packed & 0xFF];
        color[3] = kByteUnits[packed >> 24];
    } else {
        color[0] = wordFloat(w[10]);
        color[1] = wordFloat(w[11]);
        color[2] = wordFloat(w[12]);
        color[3] = wordFloat(w[9]);
    }
    uint32_t sec = w[24];
    int prim = -1, mode = -1;
    if (v.primitive < kMaxPrimitives && v.primitive < a->primitiveCount) {
        prim = int(v.primitive);
        // Begin's word is 0xCC0 + mode; a stream's opcode carries the mode
        // in its middle digit (0xC11 lines, 0xC30 a continued line strip).
        uint32_t opcode = a->primitives[v.primitive].opcode;
        mode = opcode >= 0xCC0 ? int(opcode) - 0xCC0 : int((opcode >> 4) & 0xF);
    }
    char line[512];
    int n = std::snprintf(line, sizeof line,
                          "%d %d  %.9g %.9g %.9g %.9g  %.9g %.9g %.9g %.9g  %.9g %.9g %.9g  %.9g %.9g %.9g  "
                          "%.9g %.9g %.9g %.9g  %.9g %.9g %.9g %.9g  %.9g  %.9g %.9g\n",
                          prim, mode, wordFloat(w[0]), wordFloat(w[1]), wordFloat(w[2]), wordFloat(w[3]),
                          color[0], color[1], color[2], color[3], kByteUnits[(sec >> 16) & 0xFF],
                          kByteUnits[(sec >> 8) & 0xFF], kByteUnits[sec & 0xFF], wordFloat(w[13]),
                          wordFloat(w[14]), wordFloat(w[15]), wordFloat(w[5]), wordFloat(w[6]), wordFloat(w[7]),
                          wordFloat(w[8]), wordFloat(w[16]), wordFloat(w[17]), wordFloat(w[18]),
                          wordFloat(w[19]), fogFactor(w[21]), litIndex(w[22]), litIndex(w[23]));
    if (n > 0 && write(fd, line, size_t(n)) != n) {
        // The log is a diagnostic: a full disk loses lines, not the run.
    }
}

void countMask(AdapterState* a, uint32_t mask)
{
    for (VertexMaskCount& m : a->vertexMasks)
        if (m.mask == mask || !m.mask) {
            m.mask = mask;
            m.count++;
            return;
        }
}

}  // namespace

void vertexModelWrite(AdapterState* a, uint32_t bank, uint32_t mask)
{
    switch (bank) {
    case kVertexBank:
        if (mask & kPosition) {
            countMask(a, mask);
            if (!(mask & kZ))
                a->banks3[kVertexBank][2] = 0;
            if (!(mask & kW))
                a->banks3[kVertexBank][3] = kOne;
        }
        if (mask & kVertexColor)
            a->colorWordForm = (mask & kVertexColor) == kVertexRed;
        break;
    case kColorBank:
        a->colorWordForm = (mask & 0xF) == kColorWord;
        if (!a->colorWordForm && (mask & 0xF) && !(mask & kColorAlpha))
            bankRegister(a, kColorBank, 3) = kOne;
        break;
    case kTextureBank0:
    case kTextureBank1:
        defaultTexture(a, bank, mask & 0xF);
        break;
    default:
        break;
    }
}

void vertexModelAssembled(AdapterState* a, VertexRecord& v)
{
    v.words[25] = a->colorWordForm;
    logVertex(a, v);
}

}  // namespace kxsim
