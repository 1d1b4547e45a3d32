// The adapter's command packets: a 32-bit header word followed by its data
// words.  header = type << 28 | register << 16 | mask.  Every header word the
// driver writes, into a command buffer or straight into the FIFO, comes from
// this file: header() and the named registers and headers below.
//
// Writing packets into the command buffer.  Between packets the context's
// writePointer stays strictly below limit, kBufferSlackBytes before the
// buffer's end.  A writer uses one of two forms (the context side is in
// core/flush.h):
//
// 1. A fixed-size group of at most kMaxTestAfterWords words, written first
//    and the limit tested after.  The size is part of the type, so a group
//    that could run past the slack does not compile:
//
//        auto g = kxOpenGroup<4>(gc);
//        g.put(kNormalHeader, floatWord(x), floatWord(y), floatWord(z));
//        kxCommit(gc, g);
//
// 2. A run whose size is known only at run time, room asked for first (the
//    buffer goes when what is left before limit is not larger):
//
//        auto r = kxReserveRun(gc, 1 + n);
//        r.put(header);
//        r.copy(words, n);
//        kxCommit(gc, r);
//
// Builds with KORVEX_CHECK_WRITERS (the Debug configuration) check at the
// commit that a writer wrote exactly the words it declared, and end the
// process with a message when it did not.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

enum PacketType : uint32_t {
    ControlPacket = 0x1,        // one data word; low bits: nibble write mask
    RegisterPacket = 0x2,       // one data word; low bits: field mask
    RegisterBlockPacket = 0x3,  // one data word per mask bit of a 16-register bank
    kFetchPacket = 0x4,         // FIFO only: fetch a buffer at a bus address
    kFillPacket = 0x6,          // rectangle fill: a count, then two words per rectangle
    kTablePacket = 0x7,         // a table memory loaded whole; low bits: data bytes less 4
    kBlockPacket = 0x8,         // one data word per mask bit (clip and stipple blocks)
    kRectanglePacket = 0xA,     // one data word per bit of the low byte (blits, DMA frames)
    kImagePacket = 0xB,         // as 0xA, then rows of image data
    VertexStreamPacket = 0xC,   // format word, then count vertices
    StateRegisterPacket = 0xE,  // one data word; 12-bit state register
};

[[noreturn]] void packetFieldOverflow();

// The first word of every packet: type in bits 28-31, register, bank or
// opcode in bits 16-27, mask or count in bits 0-15.
using PacketHeader = uint32_t;

// Header of a packet.  Evaluated at compile time for every fixed header; a
// field that does not fit its width is a compile error there.
constexpr PacketHeader header(uint32_t type, uint32_t reg, uint32_t mask)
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

constexpr uint32_t vertexHeader(uint32_t mask) { return header(RegisterBlockPacket, VertexBank, mask); }
constexpr uint32_t dataWords(uint32_t mask) { return uint32_t(std::popcount(mask)); }

// State registers (type 0xE) that the core writes, named as the decoder
// (tools/decoder) names them: WindowOrigin is "window origin".
namespace statereg {
inline constexpr uint32_t CurrentColor = 0x001;
inline constexpr uint32_t BlitMode = 0x009;
inline constexpr uint32_t Reset = 0x01F;
inline constexpr uint32_t FragmentEnable = 0x020;
inline constexpr uint32_t Dither = 0x025;
inline constexpr uint32_t DrawBufferSelect = 0x026;
inline constexpr uint32_t EightBitDrawBufferSelect = 0x027;
inline constexpr uint32_t RasterPlaneControl = 0x028;
inline constexpr uint32_t ReadBufferSelect = 0x02A;
inline constexpr uint32_t ColorWriteMask = 0x02B;
inline constexpr uint32_t OverlayIndexWriteMask = 0x02D;
inline constexpr uint32_t ClipMaskTest = 0x02E;
inline constexpr uint32_t TextureControl = 0x02F;
inline constexpr uint32_t PixelFormat = 0x040;
inline constexpr uint32_t PixelPlacement = 0x042;
inline constexpr uint32_t TextureUnit0Control = 0x062;
inline constexpr uint32_t TextureUnit1Control = 0x072;
inline constexpr uint32_t WindowOrigin = 0x0BB;
inline constexpr uint32_t ScissorEnable = 0x0BC;
inline constexpr uint32_t WindowSize = 0x0C0;
inline constexpr uint32_t IdleRequest = 0x0C1;
inline constexpr uint32_t Sync = 0xF60;
inline constexpr uint32_t SyncBegin = 0xF61;
}  // namespace statereg

// A state-register write: the header of one register's fields (a nibble
// mask), followed by one data word.
constexpr uint32_t stateHeader(uint32_t reg, uint32_t mask)
{
    return header(StateRegisterPacket, reg, mask);
}

// Fixed header words of the core and of immediate-mode submission.
inline constexpr uint32_t kBeginHeader = header(RegisterPacket, 0x200, 0x0001);
inline constexpr uint32_t kEdgeFlagHeader = header(RegisterPacket, 0x210, 0x0001);
inline constexpr uint32_t kEndHeader = header(RegisterPacket, 0x220, 0x0001);
inline constexpr uint32_t kFogCoordHeader = header(RegisterPacket, 0x230, 0x0001);
inline constexpr uint32_t kFrontIndexHeader = header(RegisterPacket, 0x240, 0x00FF);
inline constexpr uint32_t kBackIndexHeader = header(RegisterPacket, 0x260, 0x00FF);
inline constexpr uint32_t kSecondaryColorHeader = header(RegisterPacket, 0x280, 0x03FF);
inline constexpr uint32_t kPolyclipMarkerHeader = header(ControlPacket, 0x090, 0x0000);
inline constexpr uint32_t kNormalHeader = header(RegisterBlockPacket, NormalBank, 0x0007);
inline constexpr uint32_t kColor4Header = header(RegisterBlockPacket, ColorBank, 0x000F);
inline constexpr uint32_t kColor3Header = header(RegisterBlockPacket, ColorBank, 0x0007);
inline constexpr uint32_t kColorWordHeader = header(RegisterBlockPacket, ColorBank, 0x0001);
inline constexpr uint32_t kCurrentColorHeader = stateHeader(statereg::CurrentColor, 0x00FF);
inline constexpr uint32_t kFlushSyncHeader = stateHeader(statereg::Sync, 0x0000);
inline constexpr uint32_t kSyncBeginHeader = stateHeader(statereg::SyncBegin, 0x00FF);
inline constexpr uint32_t kSyncEndHeader = stateHeader(statereg::Sync, 0x00FF);
inline constexpr uint32_t kClosingMarkerHeader = header(RegisterPacket, 0xEC0, 0x0000);

static_assert(kBeginHeader == 0x22000001 && kEndHeader == 0x22200001 && kEdgeFlagHeader == 0x22100001);
static_assert(kFogCoordHeader == 0x22300001 && kFrontIndexHeader == 0x224000FF && kBackIndexHeader == 0x226000FF);
static_assert(kSecondaryColorHeader == 0x228003FF && kPolyclipMarkerHeader == 0x10900000);
static_assert(kNormalHeader == 0x30100007 && kColor4Header == 0x3020000F && kColor3Header == 0x30200007);
static_assert(kColorWordHeader == 0x30200001 && kCurrentColorHeader == 0xE00100FF);
static_assert(kFlushSyncHeader == 0xEF600000 && kSyncBeginHeader == 0xEF6100FF && kSyncEndHeader == 0xEF6000FF);
static_assert(kClosingMarkerHeader == 0x2EC00000);
static_assert(vertexHeader(vtx::XYZW | vtx::STR | vtx::RGB | vtx::Normal) == 0x3000FCEF);
static_assert(dataWords(0xFCEF) == 13 && dataWords(0xFFEF) == 15);

// Words the core writes straight into the FIFO port (not through a command
// buffer): window and clip programming, the frame-buffer select that opens a
// submission, the idle request, the reset, the swap's blit, and the fetches
// that hand buffers to the adapter.
inline constexpr uint32_t kIdleRequestHeader = stateHeader(statereg::IdleRequest, 0x0001);
inline constexpr uint32_t kResetHeader = stateHeader(statereg::Reset, 0x0001);
inline constexpr uint32_t kWindowOriginHeader = stateHeader(statereg::WindowOrigin, 0x00FF);
inline constexpr uint32_t kWindowSizeHeader = stateHeader(statereg::WindowSize, 0x00FF);
// The fragment-enable field that switches the clip-mask test: 0 while the
// window's clip rectangles are in registers, 0x10 while they are in the mask.
inline constexpr uint32_t kClipMaskEnableHeader = stateHeader(statereg::FragmentEnable, 0x0002);
// Render-buffer select of a submission: draw buffer select for most
// drawables, its eight-bit form for an eight-bit drawable.
inline constexpr uint32_t kDrawSelectHeader = stateHeader(statereg::DrawBufferSelect, 0x0080);
inline constexpr uint32_t kEightBitDrawSelectHeader = stateHeader(statereg::EightBitDrawBufferSelect, 0x0080);
// Their data word, by the window-table bit of the buffer the window shows
// (clear: First, set: Second); stereo and eight-bit drawables use the
// Stereo pair.
inline constexpr uint32_t kSelectFirst = 0x00000000, kSelectSecond = 0x10000000;
inline constexpr uint32_t kSelectStereoFirst = 0x20000000, kSelectStereoSecond = 0x30000000;

// The window's clip rectangles: a block packet whose mask enables the
// first n rectangles; its data are a selector word, then two words per
// rectangle.
inline constexpr uint32_t kWindowClipBank = 0x0B0;
constexpr uint32_t windowClipHeader(uint32_t enables)
{
    return header(kBlockPacket, kWindowClipBank, enables);
}
// Fills rectangles with the current colour: a count, then two words per
// rectangle.
inline constexpr uint32_t kRectangleFillHeader = header(kFillPacket, 0x500, 0x0007);
// One rectangle copied within the frame buffer: source, destination, size.
inline constexpr uint32_t kBlitRectHeader = header(kRectanglePacket, 0x000, 0x00E0);

// Fetches: the adapter reads (bytes - 4 in the low 12 bits) + 4 bytes at the
// bus address in the next word.  A queue-buffer fetch completes by writing
// the buffer's status word; the AGP flag tells it the buffer is AGP memory.
inline constexpr uint32_t kFifoFetchBuffer = header(kFetchPacket, 0x217, 0xF000);
inline constexpr uint32_t kFifoFetchAgpPage = header(kFetchPacket, 0x218, 0x0000);
// A read-back into a queue buffer: the adapter writes the next (bytes - 4
// in the low 12 bits) + 4 bytes of the image its last read frame named at
// the bus address, then 15 into the buffer's status word, at the first
// 32-byte boundary after them.
inline constexpr uint32_t kFifoReadBack = header(kFetchPacket, 0x219, 0xF000);
// The AGP flag is bit 3 of the fetch register: 0x217 becomes 0x21F.
inline constexpr uint32_t kFifoAgpFlag = header(0, 0x008, 0);

static_assert(kIdleRequestHeader == 0xE0C10001 && kResetHeader == 0xE01F0001);
static_assert(kWindowOriginHeader == 0xE0BB00FF && kWindowSizeHeader == 0xE0C000FF);
static_assert(kClipMaskEnableHeader == 0xE0200002);
static_assert(kDrawSelectHeader == 0xE0260080 && kEightBitDrawSelectHeader == 0xE0270080);
static_assert(windowClipHeader(0x7FF) == 0x80B007FF && kRectangleFillHeader == 0x65000007);
static_assert(kBlitRectHeader == 0xA00000E0);
static_assert(kFifoFetchBuffer == 0x4217F000 && kFifoFetchAgpPage == 0x42180000 && kFifoAgpFlag == 0x80000);
static_assert(kFifoReadBack == 0x4219F000);

// Begin's data word: 0xCC0 + primitive mode.
constexpr uint32_t beginWord(uint32_t mode) { return 0xCC0 + mode; }

// Texture-bank header bases by unit; a setter ORs in its register mask.
inline constexpr uint32_t __glTexOpcodes[2] = {header(RegisterBlockPacket, TextureBank0, 0),
                                               header(RegisterBlockPacket, TextureBank1, 0)};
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

// ---------------------------------------------------------------------------
// Room in the command buffer

// limit lies this many bytes before the end of a buffer, so a group started
// below limit has at least kMaxTestAfterWords words before the end.
inline constexpr uint32_t kBufferSlackBytes = 52;
// The largest group written before the limit test: a four-component vertex
// with texture coordinates, normal and a pending colour (header and 13 data
// words), or a colour-index polygon-clip vertex with two-sided lighting.
inline constexpr uint32_t kMaxTestAfterWords = 14;
static_assert(kMaxTestAfterWords * 4 <= kBufferSlackBytes + 4,
              "a group started below limit must end within the buffer");

#ifdef KORVEX_CHECK_WRITERS
inline constexpr bool kCheckWriters = true;
#else
inline constexpr bool kCheckWriters = false;
#endif

// Ends the process: a writer wrote another number of words than it declared.
[[noreturn]] void packetCountMismatch(uint32_t declared, long written);
// Ends the process: a run asked for more room than a fresh buffer has (such
// data goes in pieces, with a flush between them).
[[noreturn]] void packetRunTooLarge(uint32_t words);

// A writer's words at w: a fixed-size group of N words (written before the
// limit test), or with N = 0 a run whose size is given at run time (written
// into room reserved for it).  Check (on in checking builds) makes done()
// verify that exactly the declared words were written.
template <uint32_t N, bool Check>
class PacketWriter {
    static_assert(N <= kMaxTestAfterWords, "a group written before the limit test fits the slack");

public:
    explicit PacketWriter(uint32_t* w) requires(N > 0) : w_(w), start_(w), words_(N) {}
    PacketWriter(uint32_t* w, uint32_t words) requires(N == 0) : w_(w), start_(w), words_(words) {}

    template <class... Words>
    void put(Words... words)
    {
        static_assert((std::is_integral_v<Words> && ...), "float data goes through floatWord()");
        ((*w_++ = uint32_t(words)), ...);
    }
    void copy(const uint32_t* words, uint32_t count)
    {
        std::memcpy(w_, words, count * sizeof(uint32_t));
        w_ += count;
    }
    uint32_t declared() const { return N ? N : words_; }
    // The pointer past the words.
    uint32_t* done() const
    {
        if constexpr (Check)
            if (w_ - start_ != long(declared()))
                packetCountMismatch(declared(), long(w_ - start_));
        return w_;
    }

private:
    uint32_t* w_;
    uint32_t* start_;
    uint32_t words_;
};

template <uint32_t N, bool Check = kCheckWriters>
using PacketGroup = PacketWriter<N, Check>;
template <bool Check = kCheckWriters>
using PacketRun = PacketWriter<0, Check>;

// Writes a fixed-size packet group at w and returns the pointer past it:
// the group form for writers that hold a bare pointer.
template <class... Words>
inline uint32_t* putWords(uint32_t* w, Words... words)
{
    static_assert(sizeof...(Words) >= 1 && sizeof...(Words) <= kMaxTestAfterWords,
                  "a group written before the limit test fits the slack");
    PacketGroup<uint32_t(sizeof...(Words)), false> g(w);
    g.put(words...);
    return g.done();
}
