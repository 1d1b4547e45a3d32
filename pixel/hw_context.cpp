// The adapter's register set of a context at its first binding: every
// register the state groups do not write, and those they write later, start
// from the values a fresh context assumes; then the visual's colour format,
// the window's stereo bit and the context's header word.
#include "proc_functions.h"

#include "context.h"
#include "core/flush.h"
#include "core/shared_area.h"
#include "core/window.h"
#include "packets.h"

#include <initializer_list>

namespace {

// One packet of the fixed blocks: a header from its type, register and
// mask, then its data words.
struct InitPacket {
    uint32_t type, reg, mask;
    uint32_t data[2];
    uint32_t words;  // data words
};

constexpr InitPacket E(uint32_t reg, uint32_t mask, uint32_t value)
{
    return {StateRegisterPacket, reg, mask, {value, 0}, 1};
}
constexpr InitPacket C(uint32_t reg, uint32_t mask, uint32_t value) { return {ControlPacket, reg, mask, {value, 0}, 1}; }
constexpr InitPacket R(uint32_t reg, uint32_t mask, uint32_t value) { return {RegisterPacket, reg, mask, {value, 0}, 1}; }
constexpr InitPacket B(uint32_t reg, uint32_t mask, uint32_t a, uint32_t b) { return {kBlockPacket, reg, mask, {a, b}, 2}; }

// Rasterisation, fragment, pixel-path and texture-unit registers.
constexpr InitPacket kRasterBlock[] = {
    E(0x01F, 0x0001, 0x00000001), C(0x090, 0x0040, 0x01000000), E(0x007, 0x0004, 0x00000300),
    E(0x005, 0x00A0, 0x00B00000), E(0x018, 0x004F, 0x00001010), E(0x004, 0x0080, 0x00000000),
    E(0x006, 0x0080, 0x00000000), B(0x00C, 0x0003, 0x00000000, 0x00000000), E(0x008, 0x00FF, 0x80000000),
    C(0x280, 0x0098, 0x00000000), E(0x026, 0x0078, 0x00000000), E(0x027, 0x0060, 0x00000000),
    E(0x037, 0x00FF, 0xFF010010), E(0x025, 0x0003, 0x00088800), E(0x02C, 0x0020, 0x00400000),
    E(0x022, 0x0080, 0x00000000), E(0x034, 0x00FF, 0x00000000), E(0x035, 0x00FF, 0x00000000),
    E(0x040, 0x00FF, 0x00000020), E(0x042, 0x00FF, 0x074787C7), E(0x041, 0x00FF, 0x074787C7),
    E(0x058, 0x0020, 0x00000000), E(0x059, 0x000C, 0x00000000), E(0x05A, 0x00BC, 0x00000F00),
    E(0x0A0, 0x00FF, 0x00011000), C(0x620, 0x00A0, 0x00100000), C(0x720, 0x00A0, 0x00100000),
    E(0x0A1, 0x00C0, 0x00000000), E(0x068, 0x0007, 0x00000001), E(0x078, 0x0007, 0x00000001),
};
// Geometry registers.
constexpr InitPacket kGeometryBlock[] = {
    R(0x540, 0x00FF, 0xC0FFAE14), R(0x550, 0x00FF, 0x40FFAE14), R(0x020, 0x0001, 1), R(0x040, 0x0001, 1),
    R(0x0F0, 0x0001, 1),          R(0x0E0, 0x0001, 0),          R(0x110, 0x0001, 1), R(0x130, 0x0001, 1),
    R(0x140, 0x0001, 1),          R(0x150, 0x0001, 1),
};

template <size_t N>
constexpr uint32_t blockWords(const InitPacket (&block)[N])
{
    uint32_t n = 0;
    for (const InitPacket& p : block)
        n += 1 + p.words;
    return n;
}
static_assert(blockWords(kRasterBlock) == 61 && blockWords(kGeometryBlock) == 20);

template <size_t N>
void writeBlock(GLContext* gc, const InitPacket (&block)[N])
{
    uint32_t* w = kxReserveWords(gc, blockWords(block));
    for (const InitPacket& p : block) {
        *w++ = header(p.type, p.reg, p.mask);
        for (uint32_t i = 0; i < p.words; ++i)
            *w++ = p.data[i];
    }
    gc->cmd.writePointer = w;
}

constexpr uint32_t kShadingControl = 0x090, kDither = 0x025, kContextHeader = 0x00F;
constexpr uint32_t kVisualReserve = 100;

}  // namespace

void ZarnInitHWContext(GLContext* gc)
{
    gc->cmd.writePointer = _glUQUpdateFlushPoll(gc, gc->cmd.writePointer);
    writeBlock(gc, kRasterBlock);
    writeBlock(gc, kGeometryBlock);
    // The visual's colour format: component bits for RGBA, the index
    // format (with or without the overlay planes) otherwise.
    const VisualState& v = gc->visual;
    uint32_t* w = kxReserveWords(gc, kVisualReserve);
    *w++ = header(ControlPacket, kShadingControl, 0x0001);
    if (v.rgbaMode) {
        *w++ = 2;
        *w++ = stateHeader(kDither, 0x00FC);
        *w++ = uint32_t((v.colorBits[0] << 4 | v.colorBits[1]) << 4 | v.colorBits[2]) << 8;
    } else {
        *w++ = 1;
        *w++ = stateHeader(kDither, 0x00BC);
        *w++ = v.overlayMode ? 0xC00800 : 0x400800;
    }
    PipeInfo* pipe = gc->bind.pipeInfo;
    if (pipe && pipe->registers && pipe->driScreen)
        SetStereo(pipe, v.stereo);
    // The context's header word is the hardware context it renders for.
    *w++ = stateHeader(kContextHeader, 0x00FF);
    *w++ = pipe ? pipe->hwContext : 0;
    gc->cmd.writePointer = w;
    // The adapter starts without a texture colour table of this context:
    // the first unit that enables one loads it.
    gc->texBackEnd.colorTableUnit = -1;
}
