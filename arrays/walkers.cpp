// The general array walkers: any enabled arrays of any type, size, stride
// and pointer list, as one VertexStreamPacket per walk (continued over
// locked buffers when it outgrows one) or, under polygon clipping, as
// Begin, per-vertex register packets and End; the pending current colour;
// batch culling by normals; and the general entries.
#include "arrays/arrays.h"
#include "arrays/convert_streams.h"
#include "emitters/format_vertex.h"
#include "immediate/emit.h"
#include "immediate/neighbours.h"

#include <algorithm>

namespace {

// One array stream of a walk, with its register header for the per-vertex
// form.
struct Stream {
    // Converts n components of one element and returns the output pointer past the words written,
    // so calls can be chained.
    StreamPut put;
    // Address of element 0 for the chosen primitive; element e lies e * stride bytes further on,
    // so a stride of 0 repeats one element.
    const uint8_t* base;
    int32_t stride;
    int n;
    // Written ahead of the values in the per-vertex form only.
    uint32_t header;
};

struct Streams {
    WalkConstants k;
    Stream vertex;
    Stream list[8];  // after the position, in stream order
    int count;
    int litAt;       // where the lit colour-index words go (-1: none)
    bool normalSent; // the lit vertex takes its normal from the normal array
    // Filled only when normalSent is true.
    Stream normal;
    int32_t extraRegisterDwords;  // what the per-vertex form adds to vertexSizeDwords
};

// The stream form, or the per-vertex form with its header words (colours
// there as floats in element order).
struct StreamForm {
    // True when each attribute is written as its own packet with a header.
    bool registers;
    uint32_t fog, secondary;
};
// The stream form writes no attribute headers, so its two header words can be 0.
constexpr StreamForm kStreamForm = {false, 0, 0};
constexpr StreamForm kUnrolledForm = {true, kFogCoordHeader, kSecondaryColorHeader};

// The low n bits say which components follow: n = 2 sets 0x3, n = 3 sets 0x7, n = 4 sets 0xF.
uint32_t sizedHeader(uint32_t base, int n) { return base | ((1u << n) - 1); }

// Resolves converters, addresses and headers once per walk, so that the vertex loop only calls
// through the list. The order of the add calls is the order of the words in each vertex, and must
// stay the one that the array state's stream format word announces. The same pass totals the extra
// room that the per-vertex form needs.
Streams buildStreams(GLContext* gc, const VertexArrayState* a, uint32_t streams, int p, const StreamForm& h)
{
    Streams st{};
    st.k = {gc, gc->strings.indexScale};
    st.litAt = -1;
    const ClientArray* c = a->clientArrays;
    auto stream = [&](int which, StreamPut put, int n, uint32_t header) {
        return Stream{put, arrayBase(a, which, p), c[which].stride, n, header};
    };
    // Each attribute costs one header dword beyond its values, plus extra when the per-vertex form
    // sends more value words than vertexSizeDwords counts for it.
    auto add = [&](Stream s, int extra) {
        st.list[st.count++] = s;
        st.extraRegisterDwords += 1 + extra;
    };
    const bool rgba = gc->visual.rgbaMode;
    st.vertex = stream(kVertexArray, streamPut<Role::Value>(c[kVertexArray].type), c[kVertexArray].size,
                       vertexHeader(sizedHeader(0, c[kVertexArray].size)));
    // The header of the position packet.
    st.extraRegisterDwords = 1;
    if (streams & field::EdgeFlag)
        add(stream(kEdgeFlagArray, putStream<GLubyte, Role::Edge>, 1, kEdgeFlagHeader), 0);
    // Texture coordinates, normals and secondary colours join the list in RGBA mode only; a
    // colour-index vertex carries at most edge flag, fog and index words besides its position.
    if (rgba && (streams & field::Tex0))
        add(stream(kTexCoordArray0, streamPut<Role::Value>(c[kTexCoordArray0].type), c[kTexCoordArray0].size,
                   sizedHeader(__glTexOpcodes[0], c[kTexCoordArray0].size)), 0);
    if (rgba && (streams & field::Tex1))
        add(stream(kTexCoordArray1, streamPut<Role::Value>(c[kTexCoordArray1].type), c[kTexCoordArray1].size,
                   sizedHeader(__glTexOpcodes[1], c[kTexCoordArray1].size)), 0);
    if (streams & field::Fog)
        add(stream(kFogCoordArray, streamPut<Role::Fog>(c[kFogCoordArray].type), 1, h.fog), 0);
    const bool lit = !rgba && (gc->enable.lightEnables & kLightLighting);
    if (lit) {
        // Marks the slot after the streams added so far. With edge flag and fog sent, litAt is 2;
        // with neither it is 0, which then equals count because no later stream is added in
        // colour-index mode.
        st.litAt = st.count;
        st.normalSent = streams & field::Normal;
        // Without a normal array the current normal lights every vertex,
        // and the array's record is not read: a list item holds none.
        if (st.normalSent)
            st.normal = stream(kNormalArray, streamPut<Role::Normalized>(c[kNormalArray].type), 3, kNormalHeader);
        // Headers for the front and back index. Both are reserved even when one-sided lighting
        // writes only the front one.
        st.extraRegisterDwords += 2;
    }
    if (streams & field::Color) {
        if (rgba) {
            const ClientArray& col = c[kColorArray];
            // A byte colour is one packed word in a stream but col.size floats in the per-vertex
            // form. With four components that is 4 floats plus a header against the 1 word already
            // counted, hence 1 + 3 extra dwords.
            add(stream(kColorArray,
                       h.registers ? streamPut<Role::Normalized>(col.type) : streamPut<Role::StreamColor>(col.type),
                       col.size,
                       col.size == 3 ? kColor3Header : kColor4Header),
                col.type == GL_UNSIGNED_BYTE ? col.size - 1 : 0);
        } else if (!lit) {
            // Left out for a lit vertex, whose index comes from putLit instead.
            add(stream(kIndexArray, streamPut<Role::IndexWord>(c[kIndexArray].type), 1, kColorWordHeader), 0);
        }
    }
    if (rgba && (streams & field::Normal))
        add(stream(kNormalArray, streamPut<Role::Normalized>(c[kNormalArray].type), 3, kNormalHeader), 0);
    if (rgba && (streams & field::Secondary))
        add(stream(kSecondaryColorArray, streamPut<Role::Secondary>(c[kSecondaryColorArray].type), 3, h.secondary), 0);
    return st;
}

// The lit colour-index words of element e: the vertex lit on the processor
// from its position and its normal (the array's, or the current one).
uint32_t* putLit(GLContext* gc, const Streams& st, uint32_t* o, uint32_t e, bool registers)
{
    // A position with fewer than four components is completed to z = 0, w = 1 before lighting. The
    // position is converted here separately from the copy that putElement writes to the packet.
    uint32_t pos[4] = {0, 0, 0, kOneBits};
    st.vertex.put(st.k, pos, st.vertex.base + e * st.vertex.stride, st.vertex.n);
    float normal[3];
    if (st.normalSent)
        st.normal.put(st.k, reinterpret_cast<uint32_t*>(normal), st.normal.base + e * st.normal.stride, 3);
    else
        std::memcpy(normal, gc->current.normal, sizeof normal);
    SFVertex v{};
    std::memcpy(v.objectPos, pos, sizeof pos);
    // Points at the local array above, so v must not be used after this function returns.
    v.normalRef = normal;
    _glLightVertex(gc, &v);
    if (registers)
        *o++ = kFrontIndexHeader;
    *o++ = v.frontColor;
    // The word count depends on this state: one or two words in a stream, two or four with
    // headers. In the stream form it must agree with the vertex size that the format was built
    // for.
    if (twoSidedLighting(gc)) {
        if (registers)
            *o++ = kBackIndexHeader;
        *o++ = v.backColor;
    }
    return o;
}

// One vertex of element e in stream order, or in the per-vertex form
// (attribute packets, the polygon-clip marker, then the position packet).
uint32_t* putElement(GLContext* gc, const Streams& st, uint32_t* o, uint32_t e, bool registers, bool marker)
{
    // The stream form starts with the position; the per-vertex form ends with it, after the
    // attributes that belong to the vertex.
    if (!registers)
        o = st.vertex.put(st.k, o, st.vertex.base + e * st.vertex.stride, st.vertex.n);
    // Runs one step past the list so that lit words can also come last. With count = 1 and litAt =
    // 1, step 0 writes list[0], then step 1 writes the lit words and leaves the loop.
    for (int i = 0; i <= st.count; ++i) {
        if (i == st.litAt)
            o = putLit(gc, st, o, e, registers);
        if (i == st.count)
            break;
        const Stream& s = st.list[i];
        if (registers)
            *o++ = s.header;
        o = s.put(st.k, o, s.base + e * s.stride, s.n);
    }
    if (registers) {
        // Two dwords, which walkUnrolled adds to its room for each vertex when the mode needs the
        // marker.
        if (marker)
            o = putWords(o, kFlushSyncHeader, 0u);
        *o++ = st.vertex.header;
        o = st.vertex.put(st.k, o, st.vertex.base + e * st.vertex.stride, st.vertex.n);
    }
    return o;
}

// Where a packet's words go: the command buffer (buffers continue locked)
// or the caller's memory in record mode.
template <class Source>
uint32_t* walkStream(GLContext* gc, VertexArrayState* a, int mode, uint32_t count, int32_t headerCount, Source src,
                     int p, bool record, uint32_t* recordPointer)
{
    // Writes one packet: opcode and vertex count, format word, then the vertices back to back.
    // headerCount goes into the header while count is what this walk writes, so the two can differ
    // when a packet is built from several walks.
    const uint32_t streams = drawStreams(a);
    // Without positions there is nothing to draw. In record mode the unchanged pointer tells the
    // caller that no words were added.
    if (!(streams & field::Vertex))
        return record ? recordPointer : nullptr;
    // A recorded quad or polygon gets the marker regardless of the polygon mode, since the mode in
    // force at replay is not known while recording.
    const bool marker = mode == GL_LINE_LOOP
                        || ((mode == GL_QUADS || mode == GL_POLYGON) && (record || gc->raster.polygonModeNotFill));
    uint32_t* o = record ? recordPointer : gc->cmd.writePointer;
    // Must come before the packet header: the preamble is a packet of its own, and inside the
    // vertex packet its words would be counted as vertex data. A recording gets no preamble.
    if (!record && !(streams & field::Color))
        o = PendingColorPreamble(gc, o);
    const Streams st = buildStreams(gc, a, streams, p, kStreamForm);
    // Only command buffer writes are checked. In record mode the caller must supply memory large
    // enough for the header, the vertices and the closing marker.
    auto room = [&](int32_t words) {
        if (!record && gc->cmd.limit - o < words)
            o = _glUQUpdateFlushPollLock(gc, o);
    };
    // Mode -1 writes vertices alone, as the continuation of a packet whose header is already out.
    if (mode != -1) {
        room(2);
        o = putWords(o, drwOpcodes[mode] | uint32_t(headerCount), a->vertexStreamFormat);
    }
    const int32_t vertexDwords = a->vertexSizeDwords;
    for (uint32_t i = 0; i < count; ++i) {
        // Room is asked for a whole vertex at a time, so one vertex never straddles two buffers.
        room(vertexDwords);
        o = putElement(gc, st, o, src.next(), false, false);
    }
    if (marker) {
        room(2);
        o = putWords(o, kClosingMarkerHeader, 0u);
    }
    // A recording returns the end of its words and leaves the command buffer's write pointer
    // untouched.
    if (record)
        return o;
    gc->cmd.writePointer = o;
    return nullptr;
}

// Draws as Begin, one group of register packets per vertex, and End. These packets are complete in
// themselves, so the buffer may be flushed between vertices without the locked continuation that
// walkStream uses.
template <class Source>
void walkUnrolled(GLContext* gc, VertexArrayState* a, int mode, uint32_t count, Source src, int p)
{
    // The unsigned compare also catches -1, the mode of a continuing piece. Such a piece reuses
    // the mode remembered from the last walk that had a real one, so the first piece must name its
    // mode.
    if (uint32_t(mode) > 9)
        mode = a->unrolledMode;
    else
        a->unrolledMode = mode;
    // Indexed by the mode, so it has to follow the substitution above.
    const bool marker = __modeNeeds_SWW_TP_POLYCLIP[mode];
    const uint32_t streams = drawStreams(a);
    if (!(streams & field::Vertex))
        return;
    uint32_t* o = gc->cmd.writePointer;
    if (!(streams & field::Color))
        o = PendingColorPreamble(gc, o);
    if (gc->cmd.limit - o < 2)
        o = _glUQUpdateFlushPoll(gc, o);
    o = putWords(o, kBeginHeader, beginWord(uint32_t(mode)));
    const Streams st = buildStreams(gc, a, streams, p, kUnrolledForm);
    // For three-float positions and four-byte colours vertexSizeDwords is 3 + 1 = 4 and the extra
    // is 1 + (1 + 3) = 5. The sum of 9 is a position packet of 4 dwords and a colour packet of 5;
    // a marker makes it 11.
    const int32_t room = a->vertexSizeDwords + st.extraRegisterDwords + (marker ? 2 : 0);
    for (uint32_t i = 0; i < count; ++i) {
        if (gc->cmd.limit - o < room)
            o = _glUQUpdateFlushPoll(gc, o);
        o = putElement(gc, st, o, src.next(), true, marker);
    }
    if (gc->cmd.limit - o < 2)
        o = _glUQUpdateFlushPoll(gc, o);
    o = putWords(o, kEndHeader, 0u);
    // End may have filled the buffer exactly; it is submitted now so that the stored write pointer
    // is not left at the limit.
    if (o >= gc->cmd.limit)
        o = _glUQUpdateFlushPoll(gc, o);
    gc->cmd.writePointer = o;
}

// The index source of a step, chosen once per call.
template <class F>
void withIndices(const void* indices, uint32_t indexStep, F f)
{
    // f is instantiated for each index width, so the vertex loop reads indices without testing the
    // width each time.
    switch (indexStep) {
    case 1: f(IndexSource<uint8_t>{static_cast<const uint8_t*>(indices)}); break;
    case 2: f(IndexSource<uint16_t>{static_cast<const uint16_t*>(indices)}); break;
    default: f(IndexSource<uint32_t>{static_cast<const uint32_t*>(indices)}); break;
    }
}

// Random access to the list for the cull tests, which may stop at any element; the walkers read it
// in order through IndexSource.
uint32_t indexAt(const void* indices, uint32_t indexStep, uint32_t k)
{
    const uint8_t* p = static_cast<const uint8_t*>(indices) + k * indexStep;
    return indexStep == 1 ? *p : indexStep == 2 ? *reinterpret_cast<const uint16_t*>(p)
                                                : *reinterpret_cast<const uint32_t*>(p);
}

// Anything but byte and short counts as four-byte indices. The general entries do not check the
// type themselves, so it has to be valid when they are called.
uint32_t stepOf(GLenum type) { return type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4; }
uint32_t maskOf(uint32_t step) { return step == 1 ? 0xFF : step == 2 ? 0xFFFF : 0xFFFFFFFF; }

// The end of a general draw: buffers held for a continued packet go with
// the hardware lock released; a packet that ended at limit submits.
void finishWalk(GLContext* gc)
{
    // The lock is held only if some walk had to continue its packet in another buffer.
    if (gc->cmd.directAccessLocked == 1)
        gc->cmd.writePointer = _glUQUpdateFlushPollUnlock(gc, gc->cmd.writePointer);
    else if (gc->cmd.writePointer >= gc->cmd.limit)
        gc->cmd.writePointer = _glUQUpdateFlushPoll(gc, gc->cmd.writePointer);
}

// --- culling ---------------------------------------------------------------

// The verdict over the normals the callback yields (false: some normal
// faces the drawn side).
template <class Normal>
bool cullVerdict(GLContext* gc, int32_t count, int32_t stride, Normal normal)
{
    const GLenum face = gc->raster.cullFaceMode;
    // Any other face setting culls both sides, so the batch can be dropped without reading a
    // normal.
    if (face != GL_BACK && face != GL_FRONT)
        return true;
    const float* v = gc->transform.viewDirection;
    // A stride of 0 gives each vertex the same normal, so one test decides for the batch.
    const int32_t tested = stride == 0 ? 1 : count;
    for (int32_t k = 0; k < tested; ++k) {
        float n[3];
        normal(k, n);
        // Keep the grouping: float addition is not associative, and another order could change the
        // sign of d when it is close to zero.
        const float d = (n[1] * v[1] + n[2] * v[2]) + n[0] * v[0];
        // One surviving normal keeps the whole batch. With view direction (0, 0, 1), GL_BACK and
        // normals (0, 0, -1) and (0, 0, 0.5), d is -1 and then 0.5, so the second normal ends the
        // search. A d of exactly 0 keeps the batch under GL_FRONT but not under GL_BACK.
        if (face == GL_BACK ? d > 0.0f : (d < 0.0f || d == 0.0f))
            return false;
    }
    return true;
}

// General normals in any type, as floats (only the sign of d matters).
void generalNormal(const ClientArray& c, const uint8_t* e, float n[3])
{
    // The words written are float bits, copied out as such. The components are not scaled to unit
    // range, which leaves their signs unchanged.
    const WalkConstants k{nullptr, 0};
    uint32_t w[3];
    streamPut<Role::Value>(c.type)(k, w, e, 3);
    std::memcpy(n, w, sizeof w);
}

}  // namespace

bool _glCullVertexDA_N3F(GLContext* gc, int32_t count, const uint8_t* normals, int32_t stride)
{
    // normals already points at the first vertex of the draw, so k counts from there.
    return cullVerdict(gc, count, stride, [&](int32_t k, float n[3]) { std::memcpy(n, normals + k * stride, 12); });
}

bool _glCullVertexDE_N3F(GLContext* gc, int32_t count, const uint8_t* normalBase, int32_t stride, const void* indices,
                         uint32_t indexStep, uint32_t indexMask)
{
    return cullVerdict(gc, count, stride, [&](int32_t k, float n[3]) {
        // normalBase is element 0 of the array, because the list holds absolute element numbers.
        std::memcpy(n, normalBase + (indexAt(indices, indexStep, uint32_t(k)) & indexMask) * stride, 12);
    });
}

bool _glCullVertexDAGeneral(GLContext* gc, VertexArrayState* a, int32_t count, int32_t first, int p)
{
    // Brought up to date before cullVerdict reads the view direction from the transform state.
    if (gc->transform.transformDirty & kDirtyInverse)
        _glValidateTransformState(gc, kDirtyInverse);
    // With no normal array there is nothing to judge by, so the batch is drawn.
    if (!(drawStreams(a) & field::Normal))
        return false;
    const ClientArray& c = a->clientArrays[kNormalArray];
    const uint8_t* base = arrayBase(a, kNormalArray, p);
    // base is element 0 for primitive p, so first has to be added here.
    return cullVerdict(gc, count, c.stride,
                       [&](int32_t k, float n[3]) { generalNormal(c, base + (first + k) * c.stride, n); });
}

bool _glCullVertexDEGeneral(GLContext* gc, VertexArrayState* a, int32_t count, const void* indices, uint32_t indexStep,
                            uint32_t indexMask, int p)
{
    if (!(drawStreams(a) & field::Normal))
        return false;
    const ClientArray& c = a->clientArrays[kNormalArray];
    const uint8_t* base = arrayBase(a, kNormalArray, p);
    return cullVerdict(gc, count, c.stride, [&](int32_t k, float n[3]) {
        generalNormal(c, base + (indexAt(indices, indexStep, uint32_t(k)) & indexMask) * c.stride, n);
    });
}

// --- the pending current colour ----------------------------------------------

uint32_t kxPackedCurrentColor(const GLContext* gc)
{
    // What cur.color holds depends on the tag. A three-component colour leaves the fourth float
    // stale, so alpha is given as 1; a packed colour is a finished word stored in the bits of the
    // first float.
    const float* c = gc->current.color;
    switch (gc->current.colorTag & colorKind) {
    case kColorKindRgb: return PackColorARGB(c[0], c[1], c[2], 1.0f);
    case kColorKindPacked: return std::bit_cast<uint32_t>(c[0]);
    default: return PackColorARGB(c[0], c[1], c[2], c[3]);  // four floats, also after an index call
    }
}

// Sends the current colour ahead of a draw that has no colour array, if it is still owed, and
// returns the write pointer, which moves to another place when the buffer is flushed. The caller
// must go on from the returned pointer.
uint32_t* PendingColorPreamble(GLContext* gc, uint32_t* w)
{
    uint32_t& tag = gc->current.colorTag;
    if (!(tag & colorChanged))
        return w;
    // Under lighting the colour goes out as three floats and not as a packed word, and the
    // colorPending bits are cleared. The unlit path below clears the colorChanged bits instead.
    if (gc->enable.lightEnables & kLightLighting) {
        if (!(tag & colorPending))
            return w;
        // One header and three floats.
        if (gc->cmd.limit - w < 4)
            w = _glUQUpdateFlushPoll(gc, w);
        const float* c = gc->current.color;
        w = putWords(w, kColor3Header, floatBits(c[0]), floatBits(c[1]), floatBits(c[2]));
        tag &= ~colorPending;
        return w;
    }
    // A colour-index context sends the scaled current index in place of a packed colour.
    const uint32_t word = gc->visual.rgbaMode ? kxPackedCurrentColor(gc)
                                              : indexWordOf(gc->current.index, gc->strings.indexScale);
    if (gc->cmd.limit - w < 2)
        w = _glUQUpdateFlushPoll(gc, w);
    w = putWords(w, kCurrentColorHeader, word);
    tag &= ~colorChanged;
    return w;
}

// --- the walkers ---------------------------------------------------------------

uint32_t* doDrawArray(GLContext* gc, VertexArrayState* a, int mode, int32_t first, int32_t count, int32_t headerCount,
                      int p, int recordFlag, uint32_t* recordPointer)
{
    // The per-vertex form is used for live draws only; a recording is kept as a stream packet
    // whatever the clip state is.
    if (!recordFlag && (gc->transform.polyclipFlags & 0x2)) {
        doDrawArray_unroll(gc, a, mode, first, count, headerCount, p);
        return nullptr;
    }
    return walkStream(gc, a, mode, uint32_t(count), headerCount, RunSource{uint32_t(first)}, p, recordFlag != 0,
                      recordPointer);
}

void doDrawElements(GLContext* gc, VertexArrayState* a, int mode, int32_t count, int32_t headerCount,
                    const void* indices, uint32_t indexStep, uint32_t, int p)
{
    // The index mask is not needed by the walkers, since IndexSource reads exactly the width of
    // the list; the 0 passed on is ignored.
    if (gc->transform.polyclipFlags & 0x2)
        return doDrawElements_unroll(gc, a, mode, count, headerCount, indices, indexStep, 0, p);
    withIndices(indices, indexStep, [&](auto src) {
        walkStream(gc, a, mode, uint32_t(count), headerCount, src, p, false, nullptr);
    });
}

void doDrawArray_unroll(GLContext* gc, VertexArrayState* a, int mode, int32_t first, int32_t count, int32_t, int p)
{
    // The header count is dropped because Begin and End delimit the vertices without announcing
    // their number.
    walkUnrolled(gc, a, mode, uint32_t(count), RunSource{uint32_t(first)}, p);
}

void doDrawElements_unroll(GLContext* gc, VertexArrayState* a, int mode, int32_t count, int32_t, const void* indices,
                           uint32_t indexStep, uint32_t, int p)
{
    withIndices(indices, indexStep, [&](auto src) { walkUnrolled(gc, a, mode, uint32_t(count), src, p); });
}

// --- the general entries ---------------------------------------------------------

void _glDrawArray_General(GLContext* gc, VertexArrayState* a, GLenum mode, GLint first, GLsizei count)
{
    // Culling drops the whole draw before any word is written, so returning here leaves no packet
    // open and no walk to finish.
    if ((gc->enable.clipEnables & kClipCullVertex) && _glCullVertexDAGeneral(gc, a, count, first, 0))
        return;
    // A longer draw than one packet can take goes to the splitting version; otherwise the header
    // count equals the vertices walked.
    if (uint32_t(count) > kMaxStreamVertices)
        doLargeDrawArray(gc, a, int(mode), first, count, 0, 0, nullptr);
    else
        doDrawArray(gc, a, int(mode), first, count, count, 0, 0, nullptr);
    // Comes after the last piece, so that buffers held for a continued packet are released only
    // once the draw is complete.
    finishWalk(gc);
}

void _glDrawElements_General(GLContext* gc, VertexArrayState* a, GLenum mode, GLsizei count, GLenum type,
                             const GLvoid* indices)
{
    const uint32_t step = stepOf(type), mask = maskOf(step);
    // The test reads the list from its start, so a culled draw costs one pass over its indices,
    // and a visible one stops at the first normal that faces the drawn side.
    if ((gc->enable.clipEnables & kClipCullVertex) && _glCullVertexDEGeneral(gc, a, count, indices, step, mask, 0))
        return;
    if (uint32_t(count) > kMaxStreamVertices)
        doLargeDrawElements(gc, a, int(mode), count, indices, step, mask, 0);
    else
        doDrawElements(gc, a, int(mode), count, count, indices, step, mask, 0);
    finishWalk(gc);
}

namespace {

// The primitives of a multi-draw: one with no vertex is skipped silently,
// one with a bad mode records GL_INVALID_ENUM and is skipped; the mode of
// primitive p lies modeStride bytes after that of p - 1.  The held buffers
// go with the lock released once the batch is over.
template <class Draw>
void eachDrawnPrimitive(GLContext* gc, const GLenum* modes, const GLsizei* counts, GLsizei primcount,
                        GLint modeStride, Draw draw)
{
    const uint8_t* m = reinterpret_cast<const uint8_t*>(modes);
    // Advancing the mode pointer in the loop header keeps it aligned with p when a primitive is
    // skipped. A stride of 0 applies one mode to the batch.
    for (GLsizei p = 0; p < primcount; ++p, m += modeStride) {
        if (counts[p] <= 0)
            continue;
        GLenum mode;
        std::memcpy(&mode, m, sizeof mode);
        // The check has to come before the draw, which uses the mode as a table index.
        if (mode > kLastMode) {
            recordError(gc, GL_INVALID_ENUM);
            continue;
        }
        draw(int(mode), counts[p], int(p));
    }
    // Called once for the batch, so buffers held by one primitive stay held while the next is
    // written.
    finishWalk(gc);
}

}  // namespace

void _glMultiDrawArray_General(GLContext* gc, VertexArrayState* a, const GLenum* modes, const GLint* firsts,
                               const GLsizei* counts, GLsizei primcount, GLint modeStride)
{
    eachDrawnPrimitive(gc, modes, counts, primcount, modeStride, [&](int mode, int32_t count, int p) {
        // Returning leaves only this primitive out. p also selects the primitive's own entry in
        // pointer lists, for culling and drawing alike.
        if ((gc->enable.clipEnables & kClipCullVertex) && _glCullVertexDAGeneral(gc, a, count, firsts[p], p))
            return;
        if (uint32_t(count) > kMaxStreamVertices)
            doLargeDrawArray(gc, a, mode, firsts[p], count, p, 0, nullptr);
        else
            doDrawArray(gc, a, mode, firsts[p], count, count, p, 0, nullptr);
    });
}

void _glMultiDrawElements_General(GLContext* gc, VertexArrayState* a, const GLenum* modes, const GLsizei* counts,
                                  GLenum type, const GLvoid* const* indices, GLsizei primcount, GLint modeStride)
{
    // Done once, before any primitive is tested or written.
    kxPrepareArrayDraw(gc, true, true, true);
    const uint32_t step = stepOf(type), mask = maskOf(step);
    eachDrawnPrimitive(gc, modes, counts, primcount, modeStride, [&](int mode, int32_t count, int p) {
        if ((gc->enable.clipEnables & kClipCullVertex)
            && _glCullVertexDEGeneral(gc, a, count, indices[p], step, mask, p))
            return;
        if (uint32_t(count) > kMaxStreamVertices)
            doLargeDrawElements(gc, a, mode, count, indices[p], step, mask, p);
        else
            doDrawElements(gc, a, mode, count, count, indices[p], step, mask, p);
    });
}

// --- ArrayElement, general path ------------------------------------------------------

namespace {

inline constexpr uint32_t kElementFogHeader = header(RegisterPacket, 0x230, 0x000F);
inline constexpr uint32_t kElementSecondaryHeader = header(RegisterPacket, 0x280, 0x003F);
// Pins the encoded words, so a change to the header encoding stops the build here.
static_assert(kElementFogHeader == 0x2230000F && kElementSecondaryHeader == 0x2280003F);

// The largest element: edge flag, two units of four coordinates, fog,
// four colour floats, normal, secondary colour, both lit indices and a
// four-component position, with their headers.
constexpr int32_t kElementRoom = 30;

void storeColor(CurrentState& cur, const uint32_t* words, int size)
{
    // With size 3 the fourth float stays stale; the tag marks it as not to be read.
    storeWords(cur.color, words, size);
    cur.colorTag = size == 3 ? kColorKindRgb : kColorKindRgba;
}

}  // namespace

// Sends one element as register packets and makes its values current. Words are built through the
// local pointer w and published by the single commit at the end, so the steps between must not
// write to the command buffer on their own.
void _glArrayElement_General(GLContext* gc, VertexArrayState* a, GLint i)
{
    // Values still owed from earlier calls go out first. This must happen before w is taken from
    // the write pointer, or their words and this element's would claim the same place.
    sendPendingTexCoord(gc);
    sendPendingNormal(gc);
    const uint32_t streams = drawStreams(a);
    const WalkConstants k{gc, gc->strings.indexScale};
    const ClientArray* c = a->clientArrays;
    CurrentState& cur = gc->current;
    const bool rgba = gc->visual.rgbaMode;
    const bool lit = !rgba && (gc->enable.lightEnables & kLightLighting);
    auto element = [&](int which) { return arrayElement(a, which, 0, i); };
    uint32_t* w = gc->cmd.writePointer;
    // This one check covers the whole element. In RGBA mode the parts add up to 2 edge flag + 10
    // texture + 2 fog + 5 colour + 4 normal + 2 secondary + 5 position = 30. A lit colour-index
    // element has 4 dwords of lit indices in place of the colour and needs 29. A new packet below
    // means raising kElementRoom.
    if (gc->cmd.limit - w < kElementRoom)
        w = _glUQUpdateFlushPoll(gc, w);

    if (streams & field::EdgeFlag) {
        const uint8_t flag = *element(kEdgeFlagArray);
        // The current value keeps the byte as given while the packet carries 0 or 1: a flag of 2
        // is sent as 1.
        cur.edgeFlag = flag;
        w = putWords(w, kEdgeFlagHeader, uint32_t(flag != 0));
    }
    for (int unit = 0; unit < 2; ++unit) {
        const int which = unit ? kTexCoordArray1 : kTexCoordArray0;
        if (!(streams & (unit ? field::Tex1 : field::Tex0)))
            continue;
        uint32_t words[4] = {kZeroBits, kZeroBits, kZeroBits, kOneBits};
        streamPut<Role::Value>(c[which].type)(k, words, element(which), c[which].size);
        // The current value receives four completed components, but only those the array has are
        // sent. A two-component array makes (s, t, 0, 1) current and sends a header with mask 0x3
        // and two words.
        storeWords(cur.texCoord[unit], words, 4);
        *w++ = sizedHeader(__glTexOpcodes[unit], c[which].size);
        w = copyWords(w, cur.texCoord[unit], c[which].size);
    }
    if (streams & field::Fog) {
        uint32_t f;
        streamPut<Role::Value>(c[kFogCoordArray].type)(k, &f, element(kFogCoordArray), 1);
        // The coordinate itself becomes current; the packet carries the fog factor worked out from
        // it.
        storeWords(&cur.fogCoordinate, &f, 1);
        w = putWords(w, kElementFogHeader, kxFogFactorWord(gc, std::bit_cast<float>(f)));
    }
    if (streams & field::Color) {
        if (rgba) {
            const ClientArray& col = c[kColorArray];
            if (col.type == GL_UNSIGNED_BYTE) {
                uint32_t word;
                // The same packed word is sent and made current, and the tag records that the
                // first float slot now holds bits.
                putStream<GLubyte, Role::StreamColor>(k, &word, element(kColorArray), col.size);
                storeWords(cur.color, &word, 1);
                cur.colorTag = kColorKindPacked;
                w = putWords(w, kColorWordHeader, word);
            } else {
                uint32_t words[4];
                streamPut<Role::Normalized>(col.type)(k, words, element(kColorArray), col.size);
                storeColor(cur, words, col.size);
                *w++ = col.size == 3 ? kColor3Header : kColor4Header;
                w = copyWords(w, cur.color, col.size);
            }
            // With the index array enabled as well, its value becomes current though nothing is
            // sent for it in RGBA mode.
            if (a->clientArrayEnables & 0x4) {
                uint32_t v;
                streamPut<Role::Value>(c[kIndexArray].type)(k, &v, element(kIndexArray), 1);
                storeWords(&cur.index, &v, 1);
            }
        } else {
            uint32_t v;
            streamPut<Role::Value>(c[kIndexArray].type)(k, &v, element(kIndexArray), 1);
            storeWords(&cur.index, &v, 1);
            // A lit vertex takes its index from lighting below, as after an
            // Index call: the array's word would override it.
            if (!lit) {
                // Converted a second time because the packet needs the index in its colour-word
                // form, while the current index keeps the plain value.
                uint32_t word;
                streamPut<Role::IndexWord>(c[kIndexArray].type)(k, &word, element(kIndexArray), 1);
                w = putWords(w, kColorWordHeader, word);
            }
            // The mirror case: a colour array enabled in colour-index mode updates the current
            // colour without sending it.
            if (a->clientArrayEnables & 0x8) {
                uint32_t words[4];
                streamPut<Role::Normalized>(c[kColorArray].type)(k, words, element(kColorArray), c[kColorArray].size);
                storeColor(cur, words, c[kColorArray].size);
            }
        }
    } else if (rgba && (cur.colorTag & colorPending)) {
        // A colour-index context keeps a Color3 colour owed: its colour
        // registers hold the current index, which this vertex takes.
        cur.colorTag &= ~colorPending;
        *w++ = kColor3Header;
        w = copyWords(w, cur.color, 3);
    }
    if (streams & field::Normal) {
        uint32_t words[3];
        streamPut<Role::Normalized>(c[kNormalArray].type)(k, words, element(kNormalArray), 3);
        // Stored before the lighting step below, which takes its normal from the current state.
        storeWords(cur.normal, words, 3);
        *w++ = kNormalHeader;
        w = copyWords(w, cur.normal, 3);
    }
    if (streams & field::Secondary) {
        const ClientArray& sc = c[kSecondaryColorArray];
        uint32_t word;
        streamPut<Role::Secondary>(sc.type)(k, &word, element(kSecondaryColorArray), 3);
        // The fourth component, when present, replaces the top byte of the word; otherwise the
        // word goes out as the converter made it.
        if (sc.size == 4) {
            uint32_t alpha;
            streamPut<Role::SecondaryAlpha>(sc.type)(k, &alpha, element(kSecondaryColorArray), 4);
            word = (word & 0x00FFFFFF) | alpha << 24;
        }
        cur.secondaryColor = word;
        w = putWords(w, kElementSecondaryHeader, word);
    }
    if (lit) {
        // The zeroed record leaves normalSent false, so putLit lights with the current normal.
        // That is already this element's when a normal array is enabled, which is why this step
        // must follow the normal above.
        Streams st{};
        st.k = k;
        st.vertex = {streamPut<Role::Value>(c[kVertexArray].type), arrayBase(a, kVertexArray, 0), c[kVertexArray].stride,
                     c[kVertexArray].size, 0};
        w = putLit(gc, st, w, uint32_t(i), true);
    }
    // The position goes last so that it meets the attributes just written. Outside Begin/End it is
    // left out and the element only changes attributes.
    if ((streams & field::Vertex) && gc->beginEnd.beginMode >= 0) {
        const ClientArray& v = c[kVertexArray];
        *w++ = vertexHeader(sizedHeader(0, v.size));
        w = streamPut<Role::Value>(v.type)(k, w, element(kVertexArray), v.size);
    }
    kxCommitWords(gc, w);
}
