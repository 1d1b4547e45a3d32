// The hardware-item pass of EndList: array items become items that hold
// their finished vertex stream packets, written once by the arrays' own
// stream walker; the streams' move into AGP memory at the first execution;
// and the release of that memory when the list goes.
#include "dlist/hw_items.h"

#include "arrays/arrays.h"
#include "core/configuration.h"
#include "core/dma_heap.h"
#include "core/error.h"
#include "core/flush.h"
#include "dlist/compile.h"
#include "dlist/list_items.h"
#include "dlist/list_pass.h"
#include "dlist/name_space.h"

#include <algorithm>
#include <cstring>

namespace {

// Stream bytes of one sub-draw: header and format word, the vertices, and
// the closing pair of the modes that carry one.
constexpr bool closingPairMode(uint32_t mode) { return mode == GL_LINE_LOOP || mode == GL_QUADS || mode == GL_POLYGON; }

// Must match what the stream walker writes: the stream buffer is sized from this sum and
// doDrawArray is passed no end. Four GL_QUADS vertices of 6 dwords take (4 * 6 + 2) * 4 + 8 = 112
// bytes. A negative count is sized as zero vertices and still takes the 8 bytes of header and
// format word.
uint32_t subDrawBytes(uint32_t mode, int32_t count, uint32_t vertexDwords)
{
    const uint32_t vertices = count > 0 ? uint32_t(count) : 0;
    return (vertices * vertexDwords + (closingPairMode(mode) ? 2 : 0)) * 4 + 8;
}

constexpr uint32_t roundUp8(uint32_t n) { return (n + 7) & ~7u; }

bool arrayItem(uint32_t op) { return op == kOpDrawArrays || op == kOpMultiDrawArraysEXT; }
bool hardwareItem(uint32_t op) { return op == kOpHardwareMultiDraw || op == kOpHardwareMultiDrawTree; }

const DrawArraysDescriptor* arrayDescriptor(const uint8_t* item)
{
    // Steps over the op word and the length word of a long item.
    return reinterpret_cast<const DrawArraysDescriptor*>(item + 8);
}
HWMultiDrawDescriptor* hardwareDescriptor(uint8_t* item) { return reinterpret_cast<HWMultiDrawDescriptor*>(item + 8); }

// The primitives of an array item, read from its descriptor and tail.
struct SubDraws {
    uint32_t n;
    const GLint* firsts;
    const GLsizei* counts;
    const GLenum* modes;  // modeStride bytes apart (0: one mode for all)
    uint32_t modeStride;
    // Stands in for the first index when n is 1. firsts and counts then point into this object, so
    // a copy would go on pointing at the original.
    GLint single;
    GLsizei total;

    SubDraws(const DrawArraysDescriptor* d, const uint8_t* tail)
        : n(d->primitiveCount), modeStride(d->modeStride), single(0), total(GLsizei(d->vertexCount))
    {
        firsts = n == 1 ? &single : reinterpret_cast<const GLint*>(tail);
        // For n > 1 the tail holds n firsts, n counts and then the modes, if they have a stride:
        // with n = 3 the counts start at byte 12 and the modes at byte 24.
        counts = n == 1 ? &total : reinterpret_cast<const GLsizei*>(tail) + n;
        modes = modeStride ? reinterpret_cast<const GLenum*>(n == 1 ? tail : tail + 8 * size_t(n)) : &d->mode;
    }
    GLenum mode(uint32_t i) const { return modes[modeStride ? i : 0]; }
};

// The current form of a list: the optimised chain when a pass built one.
ListBlock* currentForm(const DisplayList* list) { return list->optimizedChain ? list->optimizedChain : list->firstBlock; }

}  // namespace

// Asked for the same item once while the new block is sized and again while it is filled. Both
// answers must agree, or the items written would not match the bytes counted.
bool _glCanConvertDrawArrayToHW(GLContext* gc, const DrawArraysDescriptor* d)
{
    if (gc->visual.colorIndexMode)
        return false;
    VertexArrayState va;
    const uint8_t* tail = _glInitVAState(gc, d, &va);
    const uint32_t streams = drawStreams(&va);
    // Fog coordinates have no place in a recorded stream; an item without
    // positions or vertices draws nothing and has no stream to record.
    if ((streams & field::Fog) || !(streams & field::Vertex) || d->vertexCount == 0)
        return false;
    const SubDraws s(d, tail);
    // Negative counts are clamped first, as the unsigned comparison would take them for huge ones.
    // A single sub-draw of 65532 vertices keeps the whole item in array form; 65531 still
    // converts.
    for (uint32_t i = 0; i < s.n; ++i)
        if (uint32_t(std::max<GLsizei>(s.counts[i], 0)) >= kHWMaxSubDrawVertices)
            return false;
    return true;
}

extern "C" int _glComputeDrawArrayHWSize(GLContext*, const VertexArrayState* va, GLenum mode, GLint count)
{
    return int(subDrawBytes(mode, count, uint32_t(va->vertexSizeDwords)));
}

// A failed allocation shows as a zero streamBase, which the caller has to test; kind and size are
// set regardless.
extern "C" void _glInitHWVaState(GLContext* gc, HWMultiDrawDescriptor* d, uint32_t bytes)
{
    const uint32_t rounded = roundUp8(bytes);
    d->storageKind = kHWStorageSystem;
    d->streamBytes = rounded;
    d->streamBase = uint32_t(reinterpret_cast<uintptr_t>(_glMalloc(gc, rounded)));
}

// Writes one item at out and answers the address behind it, or null when there is no stream
// buffer. The caller provides 8 + 44 + 16 * n bytes, 100 for three sub-draws. The first loop sizes
// the streams, the second has them written.
uint8_t* _glInsertMultiDrawArraysHW(GLContext* gc, const DrawArraysDescriptor* src, uint8_t* out)
{
    VertexArrayState va;
    const uint8_t* tail = _glInitVAState(gc, src, &va);
    const SubDraws s(src, tail);
    const uint32_t vertexDwords = uint32_t(va.vertexSizeDwords);
    uint32_t bytes = 0, vertices = 0;
    for (uint32_t i = 0; i < s.n; ++i) {
        bytes += subDrawBytes(s.mode(i), s.counts[i], vertexDwords);
        vertices += uint32_t(std::max<GLsizei>(s.counts[i], 0));
    }
    storeWord(out, kLongItem | kOpHardwareMultiDraw);
    storeWord(out + 4, uint32_t(sizeof(HWMultiDrawDescriptor) + sizeof(SubDrawRecord) * s.n));
    auto* d = hardwareDescriptor(out);
    SubDrawRecord* records = subDrawRecords(d);
    // Must come before _glInitHWVaState: zero is also the AGP storage kind, so until that call the
    // descriptor reads as an AGP one without a block.
    std::memset(d, 0, sizeof *d + sizeof(SubDrawRecord) * s.n);
    d->effectiveStreamCodes = drawStreams(&va);
    d->vertexDwords = vertexDwords;
    d->subDrawCount = s.n;
    d->totalVertices = vertices;
    _glInitHWVaState(gc, d, bytes);
    if (!d->streamBase)
        return nullptr;
    auto* w = reinterpret_cast<uint32_t*>(uintptr_t(d->streamBase));
    for (uint32_t i = 0; i < s.n; ++i) {
        const GLsizei count = std::max<GLsizei>(s.counts[i], 0);
        // Each stream starts where the walker stopped on the one before, which lets CreateDLObject
        // copy them as a single run.
        uint32_t* end = doDrawArray(gc, &va, int(s.mode(i)), s.firsts[i], count, count, int(i), 1, w);
        records[i] = {s.mode(i), uint32_t(count), uint32_t(end - w), uint32_t(reinterpret_cast<uintptr_t>(w))};
        w = end;
    }
    // The rounding to 8 bytes leaves at most one word after the streams.
    const auto* bufferEnd = reinterpret_cast<uint32_t*>(uintptr_t(d->streamBase + d->streamBytes));
    std::fill(w, const_cast<uint32_t*>(bufferEnd), 0u);
    return reinterpret_cast<uint8_t*>(records + s.n);
}

// The wait on the write-back word comes before the block goes back to the heap, as the adapter may
// still be reading the copy. Clearing agpBlock makes a repeated call return at the first test.
extern "C" void DestroyDLObject(GLContext* gc, HWMultiDrawDescriptor* d)
{
    if ((d->storageKind & kHWStorageMask) != kHWStorageAgp || !d->agpBlock)
        return;
    const auto* pages = reinterpret_cast<const uint32_t*>(uintptr_t(d->lockedPages));
    auto* fence = reinterpret_cast<volatile uint32_t*>(uintptr_t(d->writeBackWord));
    _glSendAndWaitForAGPWriteBackUQ(gc, pages, d->agpEndOffset, fence);
    kxListHeapFree(gc->list.listSharedState, reinterpret_cast<void*>(uintptr_t(d->agpBlock)), true);
    d->agpBlock = 0;
}

void _glFreeHWVaState(GLContext* gc, HWMultiDrawDescriptor* d)
{
    if ((d->storageKind & kHWStorageMask) == kHWStorageAgp) {
        DestroyDLObject(gc, d);
        return;
    }
    _glFree(gc, reinterpret_cast<void*>(uintptr_t(d->streamBase)));
    d->streamBase = 0;
}

// Walks a raw run of items in a block that is not installed in a list; end must be the end of the
// last complete item.
extern "C" void _glCleanupMultiDrawArraysHW(GLContext* gc, uint8_t* first, uint8_t* end)
{
    for (uint8_t* p = first; p < end; p += itemBytes(p))
        if (hardwareItem(loadWord(p) & 0xff))
            _glFreeHWVaState(gc, hardwareDescriptor(p));
}

extern "C" void _glFreeMultiDrawArrayHW(GLContext* gc, DisplayList* list)
{
    kxForEachItem(currentForm(list), [&](uint8_t* p) {
        if (hardwareItem(loadWord(p) & 0xff))
            _glFreeHWVaState(gc, hardwareDescriptor(p));
    });
}

// Walks the source twice, first adding up sizes, then filling one block. With nothing to convert,
// no block or a failed stream, the list stays as it was.
void _glConvertDrawArrayToHW(GLContext* gc, DisplayList* list, ListScanSummary*)
{
    const ListSource source = kxPassSource(list);
    uint32_t bytes = 0, convertible = 0;
    auto converts = [&](const uint8_t* p) {
        return arrayItem(loadWord(p) & 0xff) && _glCanConvertDrawArrayToHW(gc, arrayDescriptor(p));
    };
    kxForEachItem(source, [&](const uint8_t* p) {
        if (converts(p)) {
            bytes += 8 + sizeof(HWMultiDrawDescriptor) + sizeof(SubDrawRecord) * arrayDescriptor(p)->primitiveCount;
            ++convertible;
        } else {
            bytes += itemBytes(p);
        }
    });
    if (convertible == 0)
        return;
    ListBlock* block = kxNewPassBlock(gc, bytes);
    if (!block)
        return;
    uint8_t* out = block->items();
    bool failed = false;
    kxForEachItem(source, [&](const uint8_t* p) {
        // Returning skips just this item, so the flag turns the rest of the walk into no-ops.
        if (failed)
            return;
        if (converts(p)) {
            uint8_t* next = _glInsertMultiDrawArraysHW(gc, arrayDescriptor(p), out);
            if (!next) {
                failed = true;
                return;
            }
            out = next;
        } else {
            std::memcpy(out, p, itemBytes(p));
            out += itemBytes(p);
        }
    });
    if (failed) {
        // The items written so far hold streams; the list keeps its form.
        _glCleanupMultiDrawArraysHW(gc, block->items(), out);
        // Goes after the cleanup, which reads the stream addresses out of this block.
        kxListHeapFree(gc->list.listSharedState, block);
        return;
    }
    kxInstallPassBlock(gc, list, block, uint32_t(out - block->items()));
}

// Expects a descriptor in system storage. The early returns come before descriptor and records are
// touched, so the item keeps its system buffer.
void CreateDLObject(GLContext* gc, HWMultiDrawDescriptor* d, SubDrawRecord* records)
{
    const uint32_t words = d->streamBytes / 4;
    const GlobalConfigurationRecord& c = GlobalConfiguration;
    // The configured limits count dwords, not bytes.
    if (int64_t(words) < c.minAGPListSize || int64_t(words) > c.maxAGPListSize)
        return;
    ListSharedState* ss = gc->list.listSharedState;
    // streamBytes is a multiple of 8, so this adds exactly 80 bytes: 112 becomes 192.
    auto* block = static_cast<uint8_t*>(kxListHeapAlloc(ss, (d->streamBytes + 0x53) & ~7u, true));
    if (!block)
        return;
    const uint32_t* pages = QvaHeapGetLockedPages(ss->agpHeap, block);
    if (!pages) {
        kxListHeapFree(ss, block, true);
        return;
    }
    const auto address = uint32_t(reinterpret_cast<uintptr_t>(block));
    // The page list starts at the page that holds the block's heap header,
    // 8 bytes before the block: offsets count from that page's start.
    const uint32_t firstPage = (address - 8) & ~0xFFFu;
    uint32_t streamDwords = 0;
    for (uint32_t i = 0; i < d->subDrawCount; ++i)
        streamDwords += records[i].streamDwords;
    uint32_t endAddress = address + 4 * streamDwords;
    // A stream end at page offset 0xFE0 moves to the next page. One at 0xFD8 stays: its 8-byte
    // packet ends at 0xFE0, which is where the write-back word then lies.
    if ((endAddress & 0xFFF) > kHWLastEndOffset)
        endAddress = (endAddress + 0xFFF) & ~0xFFFu;
    const uint32_t writeBack = (endAddress + 0x27) & ~31u;
    auto* system = reinterpret_cast<uint32_t*>(uintptr_t(d->streamBase));
    // The copy includes the padding word, so it must precede the end packet, which may start on
    // that word.
    memcpy_stream(block, system, d->streamBytes / 4);
    memcpy_stream(reinterpret_cast<void*>(uintptr_t(endAddress)), kHWEndPacket, 2);
    *reinterpret_cast<volatile uint32_t*>(uintptr_t(writeBack)) = kHWWriteBackInitial;
    kxFlushAgpCopy(ss->agpHeap);
    _glFree(gc, system);
    // Positions turn from addresses into byte offsets: streams of 26 and 10 dwords get 0 and 104.
    uint32_t offset = 0;
    for (uint32_t i = 0; i < d->subDrawCount; ++i) {
        records[i].streamPosition = offset;
        offset += 4 * records[i].streamDwords;
    }
    // A block at 0x5000 has its heap header in the page at 0x4000 and gets offset 0x1000; one at
    // 0x5008 gets 8.
    d->streamBase = address - firstPage;
    d->agpEndOffset = endAddress - firstPage;
    d->writeBackWord = writeBack;
    d->agpBlock = address;
    d->lockedPages = uint32_t(reinterpret_cast<uintptr_t>(pages));
    d->streamBytes = (d->streamBytes + 0x53) & ~7u;
    d->storageKind = kHWStorageAgp | (d->storageKind & kHWAgpAttempted);
}
