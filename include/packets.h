// The adapter's command packets: a 32-bit header word followed by its data
// words.  header = type << 28 | register << 16 | mask.  Writers store header
// and data at the context's write pointer themselves; there is no packet
// layer in between.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

enum PacketType : uint32_t {
    kControlPacket = 0x1,        // one data word; low bits: nibble write mask
    kRegisterPacket = 0x2,       // one data word; low bits: field mask
    kRegisterBlockPacket = 0x3,  // one data word per mask bit of a 16-register bank
    kFetchPacket = 0x4,          // FIFO only: fetch a buffer at a bus address
    kFillPacket = 0x6,           // rectangle fill: a count, then two words per rectangle
    kBlockPacket = 0x8,          // one data word per mask bit (clip and stipple blocks)
    kRectanglePacket = 0xA,      // one data word per bit of the low byte (blits, DMA frames)
    kImagePacket = 0xB,          // as 0xA, then rows of image data
    kVertexStreamPacket = 0xC,   // format word, then count vertices
    kStateRegisterPacket = 0xE,  // one data word; 12-bit state register
};

[[noreturn]] void packetFieldOverflow();

// Header of a packet.  Evaluated at compile time for every fixed header; a
// field that does not fit its width is a compile error there.
constexpr uint32_t header(uint32_t type, uint32_t reg, uint32_t mask)
{
    if (type > 0xF || reg > 0xFFF || mask > 0xFFFF)
        packetFieldOverflow();
    return type << 28 | reg << 16 | mask;
}

constexpr uint32_t packetType(uint32_t h) { return h >> 28; }
constexpr uint32_t packetRegister(uint32_t h) { return (h >> 16) & 0xFFF; }
constexpr uint32_t packetMask(uint32_t h) { return h & 0xFFFF; }

// Register banks of RegisterBlockPacket written by vertex submission.
inline constexpr uint32_t VertexBank = 0x000;
inline constexpr uint32_t NormalBank = 0x010;
inline constexpr uint32_t ColorBank = 0x020;
inline constexpr uint32_t TextureBank0 = 0x030;
inline constexpr uint32_t TextureBank1 = 0x040;

// VertexBank registers, as mask bits.  Data words follow in register order:
// position, texture coordinates, alpha, red, green, blue, normal.
namespace vtx {
inline constexpr uint32_t X = 0x0001, Y = 0x0002, Z = 0x0004, W = 0x0008;
inline constexpr uint32_t S = 0x0020, T = 0x0040, R = 0x0080, Q = 0x0100;
inline constexpr uint32_t Alpha = 0x0200, Red = 0x0400, Green = 0x0800, Blue = 0x1000;
inline constexpr uint32_t NX = 0x2000, NY = 0x4000, NZ = 0x8000;
inline constexpr uint32_t XY = X | Y, XYZ = XY | Z, XYZW = XYZ | W;
inline constexpr uint32_t ST = S | T, STR = ST | R, STRQ = STR | Q;
inline constexpr uint32_t RGB = Red | Green | Blue, ARGB = Alpha | RGB;
inline constexpr uint32_t Packed = Red;  // red alone carries 0xAARRGGBB
inline constexpr uint32_t Normal = NX | NY | NZ;
}  // namespace vtx

constexpr uint32_t vertexHeader(uint32_t mask) { return header(kRegisterBlockPacket, VertexBank, mask); }
constexpr uint32_t dataWords(uint32_t mask) { return uint32_t(std::popcount(mask)); }

// Fixed header words of the core and of immediate-mode submission.
inline constexpr uint32_t kBeginHeader = header(kRegisterPacket, 0x200, 0x0001);
inline constexpr uint32_t kEdgeFlagHeader = header(kRegisterPacket, 0x210, 0x0001);
inline constexpr uint32_t kEndHeader = header(kRegisterPacket, 0x220, 0x0001);
inline constexpr uint32_t kFogCoordHeader = header(kRegisterPacket, 0x230, 0x0001);
inline constexpr uint32_t kFrontIndexHeader = header(kRegisterPacket, 0x240, 0x00FF);
inline constexpr uint32_t kBackIndexHeader = header(kRegisterPacket, 0x260, 0x00FF);
inline constexpr uint32_t kSecondaryColorHeader = header(kRegisterPacket, 0x280, 0x03FF);
inline constexpr uint32_t kPolyclipMarkerHeader = header(kControlPacket, 0x090, 0x0000);
inline constexpr uint32_t kNormalHeader = header(kRegisterBlockPacket, NormalBank, 0x0007);
inline constexpr uint32_t kColor4Header = header(kRegisterBlockPacket, ColorBank, 0x000F);
inline constexpr uint32_t kColor3Header = header(kRegisterBlockPacket, ColorBank, 0x0007);
inline constexpr uint32_t kColorWordHeader = header(kRegisterBlockPacket, ColorBank, 0x0001);
inline constexpr uint32_t kCurrentColorHeader = header(kStateRegisterPacket, 0x001, 0x00FF);
inline constexpr uint32_t kFlushSyncHeader = header(kStateRegisterPacket, 0xF60, 0x0000);
inline constexpr uint32_t kSyncBeginHeader = header(kStateRegisterPacket, 0xF61, 0x00FF);
inline constexpr uint32_t kSyncEndHeader = header(kStateRegisterPacket, 0xF60, 0x00FF);
inline constexpr uint32_t kClosingMarkerHeader = header(kRegisterPacket, 0xEC0, 0x0000);

static_assert(kBeginHeader == 0x22000001 && kEndHeader == 0x22200001 && kEdgeFlagHeader == 0x22100001);
static_assert(kFogCoordHeader == 0x22300001 && kFrontIndexHeader == 0x224000FF && kBackIndexHeader == 0x226000FF);
static_assert(kSecondaryColorHeader == 0x228003FF && kPolyclipMarkerHeader == 0x10900000);
static_assert(kNormalHeader == 0x30100007 && kColor4Header == 0x3020000F && kColor3Header == 0x30200007);
static_assert(kColorWordHeader == 0x30200001 && kCurrentColorHeader == 0xE00100FF);
static_assert(kFlushSyncHeader == 0xEF600000 && kSyncBeginHeader == 0xEF6100FF && kSyncEndHeader == 0xEF6000FF);
static_assert(kClosingMarkerHeader == 0x2EC00000);
static_assert(vertexHeader(vtx::XYZW | vtx::STR | vtx::RGB | vtx::Normal) == 0x3000FCEF);
static_assert(dataWords(0xFCEF) == 13 && dataWords(0xFFEF) == 15);

// Begin's data word: 0xCC0 + primitive mode.
constexpr uint32_t beginWord(uint32_t mode) { return 0xCC0 + mode; }

// Texture-bank header bases by unit; a setter ORs in its register mask.
inline constexpr uint32_t __glTexOpcodes[2] = {header(kRegisterBlockPacket, TextureBank0, 0),
                                               header(kRegisterBlockPacket, TextureBank1, 0)};
static_assert(__glTexOpcodes[0] == 0x30300000 && __glTexOpcodes[1] == 0x30400000);

// VertexStreamPacket first words by primitive mode; entries 10 to 12 are the
// continuation codes of split draws.  The vertex count goes in bits 0-15.
inline constexpr uint32_t drwOpcodes[13] = {
    0xCC000000, 0xCC110000, 0xCC210000, 0xCC310000, 0xCC410000, 0xCC510000, 0xCC610000,
    0xCC710000, 0xCC810000, 0xCC910000, 0xCC300000, 0xCC910000, 0xCC900000,
};
inline constexpr uint32_t kMaxStreamVertices = 0xFFFC;

// VertexStreamFormat bits; the dwords of a vertex are the set bits.
namespace stream {
inline constexpr uint32_t Vertex2 = 0x6, Vertex3 = 0xE, Vertex4 = 0x1E;
inline constexpr uint32_t EdgeFlag = 0x200;
inline constexpr uint32_t Tex0Base = 0x400, Tex1Base = 0x4000;
inline constexpr uint32_t FogCoord = 0x40000;
inline constexpr uint32_t FrontIndex = 0x80000, BackIndex = 0x200000;
inline constexpr uint32_t PackedColor = 0x800000;
inline constexpr uint32_t Color3 = 0xE000000, Color4 = 0xF000000;
inline constexpr uint32_t Normal = 0x70000000;
inline constexpr uint32_t SecondaryColor = 0x80000000;
constexpr uint32_t texture(int unit, int size) { return ((1u << size) - 1) * (unit ? Tex1Base : Tex0Base); }
constexpr uint32_t vertexDwords(uint32_t format) { return uint32_t(std::popcount(format)); }
}  // namespace stream
static_assert(stream::texture(0, 2) == 0xC00 && stream::texture(1, 4) == 0x3C000);
static_assert(stream::vertexDwords(0x70800C0E) == 9 && stream::vertexDwords(0x28000E) == 5);

// A float as the data word the adapter reads.
inline uint32_t floatWord(float f)
{
    return std::bit_cast<uint32_t>(f);
}
inline float wordFloat(uint32_t w)
{
    return std::bit_cast<float>(w);
}

// Writes a fixed-size packet group at w and returns the pointer past it.
// The group's size is known at compile time and bounded by the buffer's
// slack, so the caller may test the limit after writing.
template <class... Words>
inline uint32_t* putWords(uint32_t* w, Words... words)
{
    static_assert(sizeof...(Words) <= 14, "a group written before the limit test fits the slack");
    static_assert((std::is_integral_v<Words> && ...), "float data goes through floatWord()");
    uint32_t* p = w;
    ((*p++ = uint32_t(words)), ...);
    return p;
}
