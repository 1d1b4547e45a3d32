// Occlusion counting: the visibility mode's ring of sixteen counting slots,
// the occlusion test and the exported bounding-box test.  The adapter
// counts the fragments that pass between a start and a stop word and, when
// asked to report, writes for slot s bit 2s + 1 (reported) and bit 2s
// (something passed) into the context's result word.  The driver clears
// that word before every submission that makes the adapter write it again.
#include "proc_functions.h"
#include "state/visibility.h"

#include "core/chip_status.h"
#include "pixel/texture_packets.h"
#include "state/state_common.h"
#include "state_packets.h"
#include "swgeom/swgeom.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// The adapter answers only when this context submits to it and has a
// result word; without one (tracing, discarding) nothing is reported.
bool adapterReports(const GLContext* gc)
{
    return gc->cmd.queue && gc->bind.occlusionResultWord && gc->bind.pipeInfo;
}

uint32_t resultWord(GLContext* gc)
{
    return std::atomic_ref<uint32_t>(*gc->bind.occlusionResultWord).load(std::memory_order_acquire);
}

void clearResultWord(GLContext* gc)
{
    if (gc->bind.occlusionResultWord)
        std::atomic_ref<uint32_t>(*gc->bind.occlusionResultWord).store(0, std::memory_order_release);
}

constexpr uint32_t reportedBit(int slot) { return 2u << (2 * slot); }
constexpr uint32_t bothBits(int slot) { return 3u << (2 * slot); }

// Waits until the adapter has reported slot; false when it cannot report.
// A report that never comes ends in the hang diagnosis of every wait on
// the adapter.
bool waitForReport(GLContext* gc, int slot)
{
    if (!adapterReports(gc))
        return false;
    kxWaitWatched(gc->bind.pipeInfo, kWaitOcclusionResult, kSpinBudget,
                  [&] { return (resultWord(gc) & reportedBit(slot)) != 0; });
    return true;
}

// Every written word goes to the adapter, which has consumed them when
// this returns.
void submitAndWait(GLContext* gc)
{
    _glUQUpdateFlush(gc);
    _glUQPoll(gc);
}

void putRoom(GLContext* gc, uint32_t words, uint32_t* (*write)(GLContext*, uint32_t*))
{
    uint32_t* w = kxReserveWords(gc, words);
    gc->cmd.writePointer = write(gc, w);
}

// A full buffer loses the streams not yet read: every slot is let go, so
// that no later harvest waits for a report the cleared word no longer
// holds.  Nothing more is written to the buffer in this mode.
void dropSlots(VisibilityState& v)
{
    for (int k = 0; k < kOcclusionSlots; ++k)
        v.occlusionSlots[k].inUse = 0;
}

bool putVisibilityWord(VisibilityState& v, uint32_t word)
{
    if (v.visibilityWritePointer == v.visibilityBuffer + v.visibilitySize) {
        v.visibilityOverflow = 1;
        return false;
    }
    *v.visibilityWritePointer++ = word;
    return true;
}

// The record of one stream that produced a fragment: its name count and
// names.  A record cut by the end of the buffer still counts.
bool putRecord(VisibilityState& v, const OcclusionStreamSlot& slot)
{
    ++v.visibilityRecordCount;
    if (!putVisibilityWord(v, slot.nameCount))
        return false;
    for (uint32_t k = 0; k < slot.nameCount; ++k)
        if (!putVisibilityWord(v, slot.names[k]))
            return false;
    return true;
}

// Reads count slots from first on, wrapping after the last, against one
// result word; false when the buffer overflowed.
bool harvest(VisibilityState& v, int first, int count, uint32_t result)
{
    for (int i = 0; i < count; ++i) {
        OcclusionStreamSlot& s = v.occlusionSlots[(first + i) % kOcclusionSlots];
        if (!s.inUse)
            continue;
        s.inUse = 0;
        const int k = (first + i) % kOcclusionSlots;
        if ((result & bothBits(k)) == bothBits(k) && !putRecord(v, s)) {
            dropSlots(v);
            return false;
        }
    }
    return true;
}

// A group of four slots is read just before it is used again; its last
// slot's report says the adapter has reported all four.
bool harvestGroup(GLContext* gc, int group)
{
    const bool reported = waitForReport(gc, group + 3);
    return harvest(gc->visibility, group, 4, reported ? resultWord(gc) : 0);
}

}  // namespace

void _glInitVisibility(GLContext* gc)
{
    VisibilityState& v = gc->visibility;
    v.visibilityOverflow = 0;
    v.visibilityBuffer = v.visibilityWritePointer = nullptr;
    v.visibilitySize = 0;
    v.visibilityRecordCount = 0;
    v.currentOcclusionSlot = -1;
    gc->select.nameStackTop = gc->select.nameStack;
    // A failed allocation leaves the context without streams: the
    // visibility mode then records nothing.
    v.occlusionSlots = static_cast<OcclusionStreamSlot*>(std::calloc(kOcclusionSlots, sizeof(OcclusionStreamSlot)));
    v.occlusionResult = 0;
    v.occlusionTestPending = 0;
}

void out_VisibilityBufferIBM(GLContext* gc, GLint size, GLuint* buffer)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (size < 0) {
        recordError(gc, GL_INVALID_VALUE);
        return;
    }
    if (gc->header.renderMode == kVisibilityRenderMode) {
        recordError(gc, GL_INVALID_OPERATION);
        return;
    }
    VisibilityState& v = gc->visibility;
    v.visibilityOverflow = 0;
    v.visibilityBuffer = v.visibilityWritePointer = buffer;
    v.visibilitySize = size;
}

// The adapter has no use for a threshold: every value is kept as 0.
void out_VisibilityThresholdIBM(GLContext* gc, GLint)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (gc->header.renderMode == kVisibilityRenderMode) {
        recordError(gc, GL_INVALID_OPERATION);
        return;
    }
    gc->visibility.visibilityThreshold = 0;
}

// Closes the open stream and opens the next one in the ring.  Opening the
// first slot of a group of four reads that group's results from the last
// lap, then starts it with a report of the streams that finished since,
// and submits, so the adapter has three other groups' time to report it.
void _glStartOcclusionStream(GLContext* gc)
{
    VisibilityState& v = gc->visibility;
    if (!v.occlusionSlots)
        return;
    int next = v.currentOcclusionSlot + 1;
    v.occlusionStreamsActive = 1;
    if (next == kOcclusionSlots || (next > 0 && next % 4 == 0)) {
        next %= kOcclusionSlots;
        if (v.occlusionSlots[next].inUse && !harvestGroup(gc, next))
            return;
        uint32_t* w = kxReserveWords(gc, 4);
        w = putWords(w, kOcclusionArmHeader, occlusionArmBit(next), kOcclusionStartHeader,
                     kOcclusionReportAndCount | uint32_t(next));
        clearResultWord(gc);
        gc->cmd.writePointer = _glUQUpdateFlushPoll(gc, w);
    } else {
        uint32_t* w = kxReserveWords(gc, 4);
        gc->cmd.writePointer = putWords(w, kOcclusionArmHeader, occlusionArmBit(next), kOcclusionStreamHeader,
                                        kOcclusionCount | uint32_t(next));
    }
    OcclusionStreamSlot& s = v.occlusionSlots[next];
    const SelectState& names = gc->select;
    s.nameCount = uint32_t(names.nameStackTop - names.nameStack);
    std::memcpy(s.names, names.nameStack, s.nameCount * sizeof(uint32_t));
    s.inUse = 1;
    v.currentOcclusionSlot = next;
}

// Ends counting and writes the records of every stream not read yet, in
// the order the streams started: the oldest unread group follows the
// current one in the ring.
void _glFlushOcclusionStreams(GLContext* gc)
{
    VisibilityState& v = gc->visibility;
    v.occlusionStreamsActive = 0;
    const int current = v.currentOcclusionSlot;
    if (current < 0 || !v.occlusionSlots)
        return;
    putRoom(gc, 2, [](GLContext* c, uint32_t* w) {
        return putWords(w, kOcclusionStopHeader, kOcclusionStopAndReport | uint32_t(c->visibility.currentOcclusionSlot));
    });
    clearResultWord(gc);
    submitAndWait(gc);
    const bool reported = waitForReport(gc, current);
    harvest(v, ((current + 4) & ~3) % kOcclusionSlots, kOcclusionSlots, reported ? resultWord(gc) : 0);
    v.currentOcclusionSlot = -1;
}

void _glInitiateOcclusionTest(GLContext* gc)
{
    putRoom(gc, 4, [](GLContext*, uint32_t* w) {
        return putWords(w, kOcclusionArmHeader, occlusionArmBit(0), kOcclusionStartHeader, kOcclusionCount);
    });
    clearResultWord(gc);
}

namespace {

// Stops slot 0 and waits for its report: whether a fragment passed, or
// nothing when the adapter cannot report.
bool slotZeroPassed(GLContext* gc, bool* reported)
{
    putRoom(gc, 2, [](GLContext*, uint32_t* w) { return putWords(w, kOcclusionStopHeader, kOcclusionStopAndReport); });
    submitAndWait(gc);
    *reported = waitForReport(gc, 0);
    return *reported && (resultWord(gc) & bothBits(0)) == bothBits(0);
}

}  // namespace

void _glTerminateOcclusionTest(GLContext* gc)
{
    bool reported;
    if (slotZeroPassed(gc, &reported))
        gc->visibility.occlusionResult = 1;
}

// ---------------------------------------------------------------------------
// The bounding-box test: depth and stencil writes and every fragment test
// off, textures off, slot 0 counting; the box's faces as one Begin/End of
// quads; then the saved state goes back to the adapter.

namespace {

constexpr uint32_t kNoDepthStencilWrites = 0xfffeefff;
constexpr uint32_t kTextureControlOffHeader = textureControlHeader(0xC0);
static_assert(kTextureControlOffHeader == 0xE02F00C0);

uint32_t* texturesWords(uint32_t* w, uint32_t control, uint32_t unit0, uint32_t unit1)
{
    w = putSyncPair(w);
    return putWords(w, kTextureControlOffHeader, control, unitFormatHeader(0, false), unit0,
                    unitFormatHeader(1, false), unit1);
}

}  // namespace

void _glInitiateBBoxOcclusionTest(GLContext* gc)
{
    putRoom(gc, 22, [](GLContext* c, uint32_t* w) {
        w = putWords(w, controlHeader(ctl::FragmentWrite, 0x18), c->rasterDerived.fragmentWriteWord & kNoDepthStencilWrites);
        w = putSyncPair(w);
        w = putWords(w, controlHeader(ctl::FragmentEnable, 0xE1), 0u);
        if (c->enable.textureEnables)
            w = texturesWords(w, 0, 0, 0);
        return putWords(w, kOcclusionArmHeader, occlusionArmBit(0), kOcclusionStartHeader, kOcclusionBoxCount);
    });
    clearResultWord(gc);
}

void _glRenderBBox(GLContext* gc, const float box[6])
{
    const float x[2] = {box[0], box[1]}, y[2] = {box[2], box[3]}, z[2] = {box[4], box[5]};
    // The corners of a face in drawing order, as (low or high) of its two
    // free coordinates.
    constexpr int kCorner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    putRoom(gc, 2, [](GLContext*, uint32_t* w) { return putWords(w, kBeginHeader, beginWord(GL_QUADS)); });
    auto vertex = [&](float vx, float vy, float vz) {
        uint32_t* w = kxReserveWords(gc, 4);
        gc->cmd.writePointer = putWords(w, vertexHeader(vtx::XYZ), floatWord(vx), floatWord(vy), floatWord(vz));
    };
    for (int face = 0; face < 2; ++face)
        for (const auto& c : kCorner)
            vertex(x[c[0]], y[c[1]], z[face]);
    for (int face = 0; face < 2; ++face)
        for (const auto& c : kCorner)
            vertex(x[c[0]], y[face], z[c[1]]);
    for (int face = 0; face < 2; ++face)
        for (const auto& c : kCorner)
            vertex(x[face], y[c[0]], z[c[1]]);
    putRoom(gc, 2, [](GLContext*, uint32_t* w) { return putWords(w, kEndHeader, 0u); });
}

GLboolean _glTerminateBBoxOcclusionTest(GLContext* gc)
{
    bool reported;
    const bool passed = slotZeroPassed(gc, &reported);
    putRoom(gc, 18, [](GLContext* c, uint32_t* w) {
        const uint32_t* t = c->texture.textureHwWords;
        if (c->enable.textureEnables)
            w = texturesWords(w, t[2], t[0], t[1]);
        w = putSyncPair(w);
        return putWords(w, kFragmentEnableHeader, c->rasterDerived.fragmentEnableWord, controlHeader(ctl::FragmentWrite, 0x18),
                        c->rasterDerived.fragmentWriteWord);
    });
    // Without a report the box counts as visible, so the caller draws.
    return reported && !passed ? GL_TRUE : GL_FALSE;
}
