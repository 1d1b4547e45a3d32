// Replaying hardware list items: the recorded streams go to the adapter
// from their AGP object or are copied into the command buffer; per-vertex
// polygon clipping and the feedback, select and colour-index paths replay
// the recorded vertices as register packets or proc-table calls.
#include "dlist/hw_items.h"

#include "arrays/arrays.h"
#include "core/configuration.h"
#include "core/error.h"
#include "core/flush.h"
#include "core/uqueue.h"
#include "dlist/bounding_trees.h"
#include "emitters/emit_frame.h"
#include "immediate/current_state.h"
#include "packets.h"
#include "proc_functions.h"
#include "dlist/name_space.h"
#include "state/enable_state.h"
#include "state/spin_lock.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Where each attribute lies within a recorded vertex, after the stream's
// header and format word: position, edge flag, texture coordinates of
// units 0 and 1, colour, normal, secondary colour (fog never is recorded).
enum class ColorForm : uint8_t { None, Rgb, Rgba, Packed, Index };

// Offsets count 32-bit words from the start of one vertex, and -1 marks an attribute the stream
// does not hold. A positionSize of 0 means no position was recorded. Both replay functions test
// these marks before they touch a vertex.
struct RecordedLayout {
    uint32_t positionSize = 0;
    int edge = -1;
    int texCoord[2] = {-1, -1};
    uint32_t texCoordSize[2] = {0, 0};
    ColorForm color = ColorForm::None;
    int colorAt = -1;
    int normal = -1;
    int secondary = -1;
};

uint32_t colorWords(ColorForm f)
{
    switch (f) {
    case ColorForm::Rgb: return 3;
    case ColorForm::Rgba: return 4;
    case ColorForm::Packed:
    case ColorForm::Index: return 1;
    case ColorForm::None: return 0;
    }
    return 0;
}

// Walks the attributes in stream order with the cursor `at`, so each offset depends on every
// attribute found before it; a reordered step would shift all later ones. With position code 8, an
// edge flag and a two-component unit 0, position fills words 0 to 2, the edge flag is word 3, the
// texture coordinates start at word 4 and the next attribute at word 6.
RecordedLayout layoutOf(uint32_t codes)
{
    RecordedLayout l;
    // Recorded positions are floats: codes 7, 8, 9 for 2, 3, 4 components.
    const uint32_t position = codes & field::Vertex;
    l.positionSize = position >= 7 ? position - 5 : 0;
    int at = int(l.positionSize);
    if (codes & field::EdgeFlag)
        l.edge = at++;
    for (int unit = 0; unit < 2; ++unit) {
        // Each unit has a five-bit code, at bit 20 for unit 0 and bit 25 for unit 1, with 0 for
        // absent. Four consecutive codes share a size: 1 to 4 give one component, 5 to 8 give two,
        // so code 6 yields ((6 - 1) >> 2) + 1 = 2.
        const uint32_t code = (codes >> (unit ? 25 : 20)) & 0x1F;
        if (code) {
            l.texCoord[unit] = at;
            l.texCoordSize[unit] = ((code - 1) >> 2) + 1;
            at += int(l.texCoordSize[unit]);
        }
    }
    switch ((codes & field::Color) >> 7) {
    case 7: l.color = ColorForm::Rgb; break;
    case 15: l.color = ColorForm::Rgba; break;
    case 10: l.color = ColorForm::Packed; break;
    case 20: l.color = ColorForm::Index; break;
    default: break;
    }
    // A colour code outside the four cases leaves the form at None and the cursor unmoved, so a
    // normal or secondary colour is then placed directly after the texture coordinates.
    if (l.color != ColorForm::None) {
        l.colorAt = at;
        at += int(colorWords(l.color));
    }
    if (codes & field::Normal) {
        l.normal = at;
        at += 3;
    }
    // Last attribute in the vertex, so the cursor need not move past it.
    if (codes & field::Secondary)
        l.secondary = at;
    return l;
}

const float* floatsAt(const uint32_t* v, int at) { return reinterpret_cast<const float*>(v + at); }

// A stream's four colour floats come alpha first; the colour registers and
// the colour calls take red, green, blue, alpha.
struct Rgba32 {
    uint32_t w[4];
};
Rgba32 streamColor4(const uint32_t* v, int at) { return {{v[at + 1], v[at + 2], v[at + 3], v[at]}}; }

// The bytes of a packed 0xAARRGGBB word.
struct Rgba8 {
    uint8_t r, g, b, a;
};
// For example 0x80FF4020 gives r 0xFF, g 0x40, b 0x20 and a 0x80.
Rgba8 unpack(uint32_t w) { return {uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(w >> 24)}; }

// storageKind also carries the kHWAgpAttempted flag, so the kind must be masked out before it is
// compared or used as a table index.
bool usesAgp(const HWMultiDrawDescriptor* d) { return (d->storageKind & kHWStorageMask) != kHWStorageSystem; }

// The first word of sub-draw i's stream in processor memory.
const uint32_t* streamOf(const HWMultiDrawDescriptor* d, const SubDrawRecord& r)
{
    // streamPosition has two meanings: a byte offset into the AGP block, or the address itself for
    // a system-memory stream. It has to be read together with the current storageKind, since the
    // move into AGP memory changes both.
    if (usesAgp(d))
        return reinterpret_cast<const uint32_t*>(uintptr_t(d->agpBlock) + r.streamPosition);
    return reinterpret_cast<const uint32_t*>(uintptr_t(r.streamPosition));
}

// Total length of a run of consecutive sub-draws. Callers pair it with the position of the first
// record only, which relies on the streams of a run lying back to back.
uint32_t runDwords(const SubDrawRecord* r, uint32_t first, uint32_t count)
{
    uint32_t words = 0;
    for (uint32_t i = first; i < first + count; ++i)
        words += r[i].streamDwords;
    return words;
}

// Takes the difference as a signed value, so a pointer already past the limit also counts as
// lacking room. The result replaces the caller's pointer, and a sequence that uses it must end
// with _glUQUpdateFlushPollUnlock.
uint32_t* roomLocked(GLContext* gc, uint32_t* w, uint32_t words)
{
    return gc->cmd.limit - w < ptrdiff_t(words) ? _glUQUpdateFlushPollLock(gc, w) : w;
}

}  // namespace

// Hands the adapter the run where it lies, without copying a vertex. The stream bypasses the
// command buffer, which is why _glle_MultiDrawArraysHW flushes pending words and holds the pipe's
// mutex before it gets here.
void SubmitHWStreamAGP(GLContext* gc, HWMultiDrawDescriptor* d, SubDrawRecord* r, uint32_t first, uint32_t count)
{
    const uint32_t words = runDwords(r, first, count);
    if (words == 0 || (GlobalConfiguration.discardRasterStream & 1))
        return;
    _glFlushAGPUQ(gc, reinterpret_cast<const uint32_t*>(uintptr_t(d->lockedPages)),
                  d->streamBase + r[first].streamPosition, words);
}

void CopyHWStreamToBuffer(GLContext* gc, HWMultiDrawDescriptor* d, SubDrawRecord* r, uint32_t first, uint32_t count)
{
    const uint32_t* src = streamOf(d, r[first]);
    const uint32_t words = runDwords(r, first, count);
    CommandBuffer& cmd = gc->cmd;
    // A run that fits one buffer is copied in a single piece, flushing first only if the space
    // left is too short.
    if (words + 13 < cmd.bufferDwords) {
        uint32_t* w = cmd.writePointer;
        if (cmd.limit - w < ptrdiff_t(words))
            w = _glUQUpdateFlushPoll(gc, w);
        std::copy_n(src, words, w);
        kxCommitWords(gc, w + words);
        return;
    }
    // A run longer than a buffer: held-back buffers, submitted together, so
    // that a packet may continue from one into the next.  The adapter takes
    // a vertex stream that runs on into the next buffer only between whole
    // vertices, so each buffer ends at a header pair, a vertex or a closing
    // pair.
    uint32_t* w = cmd.writePointer;
    // `put` converts cmd.limit - w to an unsigned count, so w must not start beyond the limit: a
    // negative difference would become a huge amount of room.
    if (w >= cmd.limit)
        w = _glUQUpdateFlushPoll(gc, w);
    auto put = [&](const uint32_t* from, uint32_t n, uint32_t unit) {
        while (n) {
            // Takes as many whole units as fit: with 100 words left and 7-word vertices it copies
            // 98 and leaves 2 unused. When not even one unit fits, the buffer is exchanged and the
            // loop tries again, so a unit must fit into a fresh buffer or the loop would not
            // advance.
            const uint32_t take = std::min(n, uint32_t(cmd.limit - w) / unit * unit);
            if (take == 0) {
                w = _glUQUpdateFlushPollLock(gc, w);
                continue;
            }
            kxCopyStreamWords(w, from, take);
            w += take;
            from += take;
            n -= take;
        }
    };
    const uint32_t vertexDwords = d->vertexDwords;
    for (uint32_t i = first; i < first + count; ++i) {
        const uint32_t* s = streamOf(d, r[i]);
        // Splits the stream into header pair, vertices and closing pairs. Three vertices of 6
        // words in a 22-word stream give pieces of 2, 18 and 2.
        const uint32_t body = r[i].vertexCount * vertexDwords;
        put(s, 2, 2);
        put(s + 2, body, vertexDwords);
        put(s + 2 + body, r[i].streamDwords - 2 - body, 2);
    }
    cmd.writePointer = _glUQUpdateFlushPollUnlock(gc, w);
}

void _glle_doMultiDrawArraysHW_NoOp(GLContext*, HWMultiDrawDescriptor*, SubDrawRecord*, uint32_t, uint32_t) {}

// Indexed by the masked storageKind, so the order of the entries must match the values of the
// storage kinds. The copying procedure can serve two kinds because streamOf resolves the source
// for either form of storage.
const HWSubmitProc RenMultiDrawArraysTable[3] = {SubmitHWStreamAGP, CopyHWStreamToBuffer, CopyHWStreamToBuffer};

// Rewrites one sub-draw as register packets, so that each vertex can be followed by a
// polygon-clipping marker, which the recorded stream cannot simply be submitted with. The buffers
// stay held back from the begin packet to the unlock at the end, and room is requested per vertex
// so that no vertex is divided between two buffers.
void _glDrawArraysHW_unroll(GLContext* gc, GLenum mode, uint32_t count, uint32_t streamCodes, uint32_t vertexDwords,
                            const uint32_t* stream)
{
    const RecordedLayout l = layoutOf(streamCodes);
    // One header word for each attribute present, and one for the position.
    const uint32_t headers = (l.edge >= 0) + (l.texCoord[0] >= 0) + (l.texCoord[1] >= 0) +
                             (l.color != ColorForm::None) + (l.normal >= 0) + (l.secondary >= 0) + 1;
    // Upper bound of the words one vertex writes: its recorded words, the headers, three more for
    // a packed colour that grows from one word to four floats, and the two-word marker. Three
    // position floats and a packed colour give 4 + 2 + 3 + 2 = 11. A new packet in the loop must
    // be added here too, or it could write past the room requested.
    const uint32_t perVertex = vertexDwords + headers + (l.color == ColorForm::Packed ? 3 : 0) + 2;
    uint32_t* w = roomLocked(gc, gc->cmd.writePointer, 2);
    w = putWords(w, kBeginHeader, 0xCC0u + mode);
    // Skips the stream's header and format word; the vertices start behind them.
    const uint32_t* v = stream + 2;
    for (uint32_t i = 0; i < count; ++i, v += vertexDwords) {
        w = roomLocked(gc, w, perVertex);
        if (l.edge >= 0)
            w = putWords(w, kEdgeFlagHeader, v[l.edge] ? 1u : 0u);
        for (int unit = 0; unit < 2; ++unit) {
            if (l.texCoord[unit] < 0)
                continue;
            // The header's mask has one bit per component, so two components give (1 << 2) - 1 =
            // 3.
            const uint32_t n = l.texCoordSize[unit];
            *w++ = header(RegisterBlockPacket, unit ? TextureBank1 : TextureBank0, (1u << n) - 1);
            w = std::copy_n(v + l.texCoord[unit], n, w);
        }
        switch (l.color) {
        case ColorForm::Rgb:
            *w++ = kColor3Header;
            w = std::copy_n(v + l.colorAt, 3, w);
            break;
        case ColorForm::Rgba: {
            const Rgba32 c = streamColor4(v, l.colorAt);
            w = putWords(w, kColor4Header, c.w[0], c.w[1], c.w[2], c.w[3]);
            break;
        }
        case ColorForm::Packed: {
            // The colour registers take floats, so each byte is scaled to 0 to 1: 255 becomes 1.0
            // and 51 becomes 0.2.
            const Rgba8 c = unpack(v[l.colorAt]);
            w = putWords(w, kColor4Header, std::bit_cast<uint32_t>(c.r / 255.0f), std::bit_cast<uint32_t>(c.g / 255.0f),
                         std::bit_cast<uint32_t>(c.b / 255.0f), std::bit_cast<uint32_t>(c.a / 255.0f));
            break;
        }
        case ColorForm::Index:  // colour-index rendering replays through the proc table
        case ColorForm::None: break;
        }
        if (l.normal >= 0) {
            *w++ = kNormalHeader;
            w = std::copy_n(v + l.normal, 3, w);
        }
        // The secondary colour goes out as its packed word, unlike the primary colour, and so
        // needs no extra room in perVertex.
        if (l.secondary >= 0)
            w = putWords(w, kSecondaryColorHeader, v[l.secondary]);
        *w++ = vertexHeader((1u << l.positionSize) - 1);
        w = std::copy_n(v, l.positionSize, w);
        w = putWords(w, kPolyclipMarkerHeader, 0u);
    }
    w = roomLocked(gc, w, 2);
    w = putWords(w, kEndHeader, 0u);
    gc->cmd.writePointer = _glUQUpdateFlushPollUnlock(gc, w);
}

// Replays one sub-draw as immediate-mode calls, which lets feedback, selection and colour-index
// rendering see ordinary vertices. Attributes are set before the position because in GL the vertex
// call takes the current values.
void _glDrawArraysHW_RenderMode(GLContext* gc, GLenum mode, uint32_t count, uint32_t streamCodes,
                                uint32_t vertexDwords, const uint32_t* stream)
{
    const RecordedLayout l = layoutOf(streamCodes);
    ProcTable* t = gc->tables.specialistProcs;
    static constexpr void (*kUnit0[4])(ProcTable*, const GLfloat*) = {
        [](ProcTable* p, const GLfloat* v) { p->TexCoord1fv(v); }, [](ProcTable* p, const GLfloat* v) { p->TexCoord2fv(v); },
        [](ProcTable* p, const GLfloat* v) { p->TexCoord3fv(v); }, [](ProcTable* p, const GLfloat* v) { p->TexCoord4fv(v); }};
    static constexpr void (*kUnit1[4])(GLContext*, ProcTable*, const GLfloat*) = {
        [](GLContext* gc, ProcTable* p, const GLfloat* v) { p->MultiTexCoord1fvARB(gc, GL_TEXTURE1_ARB, v); },
        [](GLContext* gc, ProcTable* p, const GLfloat* v) { p->MultiTexCoord2fvARB(gc, GL_TEXTURE1_ARB, v); },
        [](GLContext* gc, ProcTable* p, const GLfloat* v) { p->MultiTexCoord3fvARB(gc, GL_TEXTURE1_ARB, v); },
        [](GLContext* gc, ProcTable* p, const GLfloat* v) { p->MultiTexCoord4fvARB(gc, GL_TEXTURE1_ARB, v); }};
    static constexpr void (*kVertex[3])(ProcTable*, const GLfloat*) = {
        [](ProcTable* p, const GLfloat* v) { p->Vertex2fv(v); }, [](ProcTable* p, const GLfloat* v) { p->Vertex3fv(v); },
        [](ProcTable* p, const GLfloat* v) { p->Vertex4fv(v); }};
    t->Begin(mode);
    const uint32_t* v = stream + 2;
    for (uint32_t i = 0; i < count; ++i, v += vertexDwords) {
        // Compared with zero before the conversion: a direct cast to GLboolean would keep only the
        // low byte, turning a word such as 0x100 into false.
        if (l.edge >= 0)
            t->EdgeFlag(GLboolean(v[l.edge] != 0));
        // A present coordinate has at least one component, so size 1 to 4 maps to table entry 0 to
        // 3.
        if (l.texCoord[0] >= 0)
            kUnit0[l.texCoordSize[0] - 1](t, floatsAt(v, l.texCoord[0]));
        if (l.texCoord[1] >= 0)
            kUnit1[l.texCoordSize[1] - 1](gc, t, floatsAt(v, l.texCoord[1]));
        switch (l.color) {
        case ColorForm::Rgb: t->Color3fv(floatsAt(v, l.colorAt)); break;
        case ColorForm::Rgba: {
            const Rgba32 c = streamColor4(v, l.colorAt);
            t->Color4fv(reinterpret_cast<const GLfloat*>(c.w));
            break;
        }
        case ColorForm::Packed: {
            const Rgba8 c = unpack(v[l.colorAt]);
            t->Color4ub(c.r, c.g, c.b, c.a);
            break;
        }
        case ColorForm::Index: t->Indexf(*floatsAt(v, l.colorAt)); break;
        case ColorForm::None: break;
        }
        if (l.normal >= 0)
            t->Normal3fv(floatsAt(v, l.normal));
        if (l.secondary >= 0) {
            const Rgba8 c = unpack(v[l.secondary]);
            t->SecondaryColor3ubEXT(gc, c.r, c.g, c.b);
        }
        // Entry 0 is the two-component call. A stream without a position has size 0 and issues no
        // vertex call, which also keeps the index from going negative.
        if (l.positionSize >= 2)
            kVertex[l.positionSize - 2](t, floatsAt(v, 0));
    }
    t->End();
}

// Chooses per sub-draw, in recorded order, between the unrolled form and the ordinary submission
// of that one record. The `mode < 10` test comes first because it guards the table lookup.
void _glle_MultiDrawArraysHW_unroll(GLContext* gc, HWMultiDrawDescriptor* d, SubDrawRecord* r, uint32_t first,
                                    uint32_t count)
{
    const HWSubmitProc submit = RenMultiDrawArraysTable[d->storageKind & kHWStorageMask];
    for (uint32_t i = first; i < first + count; ++i) {
        if (r[i].mode < 10 && __modeNeeds_SWW_TP_POLYCLIP[r[i].mode])
            _glDrawArraysHW_unroll(gc, r[i].mode, r[i].vertexCount, d->effectiveStreamCodes, d->vertexDwords,
                                   streamOf(d, r[i]));
        else
            submit(gc, d, r, i, 1);
    }
}

// Draws one recorded item. State is prepared first, then the streams may move to AGP memory, and
// only after that are the storage kind and submit procedure chosen, followed by the visibility
// decision. hasTree tells whether the item carries a bounding tree to select sub-draws.
void _glle_MultiDrawArraysHW(GLContext* gc, HWMultiDrawDescriptor* d, int hasTree)
{
    if (gc->beginEnd.beginMode >= 0) {
        _glSetError(gc, GL_INVALID_OPERATION);
        return;
    }
    kxPrepareArrayDraw(gc, true, true, true);
    SubDrawRecord* records = subDrawRecords(d);
    const uint32_t n = d->subDrawCount;
    // These modes need the vertices on the processor, so this path leaves before the AGP move and
    // the pipe's mutex.
    if (gc->header.renderMode != GL_RENDER || gc->visual.colorIndexMode) {
        for (uint32_t i = 0; i < n; ++i)
            _glDrawArraysHW_RenderMode(gc, records[i].mode, records[i].vertexCount, d->effectiveStreamCodes,
                                       d->vertexDwords, streamOf(d, records[i]));
        return;
    }
    // A stream without colours draws with the current colour, so a pending one has to be in the
    // command buffer ahead of the vertices.
    if (!(d->effectiveStreamCodes & field::Color))
        kxCommitWords(gc, PendingColorPreamble(gc, gc->cmd.writePointer));
    const bool polyclip = gc->transform.polyclipFlags & 0x2;
    // The first execution outside polygon clipping tries the move into AGP
    // memory once.  The move frees the system stream and rewrites the
    // records, which other contexts sharing the list may be replaying under
    // the name space's reader lock: it runs only while this context is the
    // one reader inside, and waits for a later execution otherwise.
    if (!(d->storageKind & kHWAgpAttempted) && !polyclip) {
        uint32_t* lock = kxListLock(gc->list.listSharedState);
        // If the upgrade fails, the attempted flag stays clear and this execution draws from the
        // present storage.
        if (SpinTryUpgradeRead(lock)) {
            CreateDLObject(gc, d, records);
            // Set whatever CreateDLObject achieved, so a move that did not succeed is not repeated
            // at each execution. It is written before the lock returns to reader level, because
            // other contexts read the same descriptor.
            d->storageKind |= kHWAgpAttempted;
            SpinDowngradeWrite(lock);
        }
    }
    // Must follow the attempted move, which can change the storage kind.
    const bool agp = usesAgp(d);
    PipeInfo* pipe = gc->bind.pipeInfo;
    CommandBuffer& cmd = gc->cmd;
    if (agp) {
        UQ_GRAB_MUTEX(pipe, 1);
        // Less than a whole buffer between the write pointer and the end means words are waiting:
        // with 1000-word buffers and 990 left, ten words are flushed ahead of the stream. Only
        // when nothing waits does the texture case add its own sync packet and flush that.
        if (cmd.end - cmd.writePointer < ptrdiff_t(cmd.bufferDwords) || cmd.queueBookkeeping != 0) {
            _glUQUpdateFlush(gc);
            _glUQPoll(gc);
        } else if (gc->enable.textureEnables & 0x77777777) {
            uint32_t* w = cmd.writePointer;
            if (cmd.limit - w < 2)
                w = _glUQUpdateFlushPoll(gc, w);
            cmd.writePointer = putWords(w, kFlushSyncHeader, 0u);
            _glUQUpdateFlush(gc);
            _glUQPoll(gc);
        }
    }
    const HWSubmitProc submit = RenMultiDrawArraysTable[d->storageKind & kHWStorageMask];
    const bool fastest = gc->raster.clipVolumeClippingHint == GL_FASTEST;
    const BeginEndState& be = gc->beginEnd;
    // Every sub-draw that can be visible: a tree item's tree picks them,
    // other items draw all, per vertex where polygon clipping asks for it.
    auto whole = [&] {
        // The tree takes precedence over per-vertex polygon clipping, and the GL_FASTEST hint
        // gives up that clipping for items without a tree.
        if (hasTree)
            _glle_FlushBoundingTree(gc, d);
        else if (polyclip && !fastest)
            _glle_MultiDrawArraysHW_unroll(gc, d, records, 0, n);
        else
            submit(gc, d, records, 0, n);
    };
    // With a tested box, an outcodeOr of 0 means no corner lies outside a plane, so everything is
    // submitted without tree or unrolling. A nonzero outcodeAnd means all corners lie outside one
    // common plane, and nothing is drawn unless the hint is GL_FASTEST. Corner codes 1 and 3 give
    // an AND of 1 and are dropped; codes 1 and 2 give 0 and go through `whole`.
    if (be.bboxTested) {
        if (be.outcodeOr == 0 || fastest)
            submit(gc, d, records, 0, n);
        else if (be.outcodeAnd == 0)
            whole();
    } else {
        whole();
    }
    // Tests the same saved value that guarded the grab; a return added between the two would leave
    // the mutex held.
    if (agp)
        UQ_RELEASE_MUTEX(pipe);
}
