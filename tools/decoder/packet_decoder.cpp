/*
 * Turns a stream of 32-bit command words into packets, and names, describes and stores what it
 * finds. The top four bits of a header pick a grammar row, whose functions first give the number
 * of fixed words and then, from those words, the rest of the length. The caller passes buffers to
 * feed in stream order and ends with finish, because a packet may run from one buffer into the
 * next; the Decoder carries the open packet between calls. Results leave through the sink's
 * callbacks, which decodeBuffers fills in to collect owned copies. The naming tables lower down do
 * not affect how packets are sized, and the trace functions convert between buffers and text.
 */
#include "packet_decoder.h"

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace kxdecode {

namespace {

// Mask-driven packets carry one data word for each bit set in the header's low half: a mask of
// 0x00B0 has three bits set, so three words follow.
uint32_t popcount16(uint32_t h) { return uint32_t(std::popcount(h & 0xFFFF)); }
uint32_t one(uint32_t) { return 1; }

// Data words known only once the fixed words are read.  Counts come from
// the stream, so they are computed in 64 bits: a fill of 2^31 rectangles
// must not wrap to an empty one.
// Fills come in two forms: a count of rectangles followed by their corner
// pairs, or (register 0x510) the window fill with its two corner words.
constexpr uint32_t kWindowFillRegister = 0x510;
// The register field is bits 16 to 27 of the header, so 0x65100000 is a window fill and 0x65000000
// is a counted one.
bool windowFill(uint32_t h) { return ((h >> 16) & 0xFFF) == kWindowFillRegister; }
// For a counted fill the single fixed word is the rectangle count, which has to be read before
// fillRectangles can run. The window fill has its whole length here and adds no payload.
uint32_t fillFixed(uint32_t h) { return windowFill(h) ? 2 : 1; }
uint64_t fillRectangles(uint32_t h, const uint32_t* fixed) { return windowFill(h) ? 0 : 2 * uint64_t(fixed[0]); }
// The low half of the header counts vertices and the fixed word is the format, where each set bit
// stands for one word of a vertex. Three vertices with format 0x00000007 give 3 * 3 = 9 payload
// words.
uint64_t streamVertices(uint32_t h, const uint32_t* fixed)
{
    return uint64_t(h & 0xFFFF) * uint32_t(std::popcount(fixed[0]));
}
// Image packets come in two forms, told apart by the mask before any fixed
// word is read (formImage): three fixed words with the pitch in word 0 (bits
// 11 and up) and the rows (signed) in word 2, or five with the pitch in word
// 3 and the rows in word 4.
uint64_t imageRows(uint32_t h, const uint32_t* fixed)
{
    // Reads up to fixed[4], so it relies on sized being called with as many words as popcount16
    // gave, and on formImage having turned away the other counts.
    uint32_t pitch, rows;
    if (popcount16(h) == 3) {
        pitch = fixed[0] >> 11;
        // The cast to int16_t recovers the sign: 0xFFF0 becomes -16 and counts as 16 rows.
        // Negation happens in int, so -32768 gives 32768 without overflow.
        int16_t r = int16_t(fixed[2] & 0xFFFF);
        rows = uint32_t(r < 0 ? -r : r);
    } else {
        pitch = fixed[3] >> 11;
        rows = fixed[4] & 0xFFFF;
    }
    // The product is in bytes and is rounded up to whole words: a pitch of 5 and 3 rows make 15
    // bytes, hence (15 + 3) / 4 = 4 words. A 21-bit pitch times 16-bit rows can pass 32 bits,
    // which is why the multiplication is done in 64.
    return (uint64_t(pitch) * rows + 3) / 4;
}

// Runs on the header alone, before any length is worked out. With another number of mask bits
// imageRows would take its five-word branch and index words that the packet does not have.
const char* formImage(uint32_t h)
{
    uint32_t n = popcount16(h);
    return (n == 3 || n == 5) ? nullptr : "image packet with an unknown set of fixed words";
}

// Table loads count their data in bytes, less 4, in the low 16 bits.
uint32_t none(uint32_t) { return 0; }
// A low half of 0x03FC is 1020, which gives 1020 / 4 + 1 = 256 words; 0 still means one word, so a
// table load is never empty. There are no fixed words, so the size is known from the header alone,
// even when it is the last word of a buffer.
uint64_t tableEntries(uint32_t h, const uint32_t*) { return (h & 0xFFFF) / 4 + 1; }
// A count that is not a multiple of four is still sized, by rounding down: 5 gives 5 / 4 + 1 = 2
// words. The packet can therefore be delivered after the report.
const char* checkTable(uint32_t h) { return (h & 3) ? "byte count is not whole words" : nullptr; }

// An empty mask also means no data words, so such a packet is delivered with a count of 0 and
// decoding resumes at the very next word.
const char* checkBlock(uint32_t h) { return (h & 0xFFFF) ? nullptr : "register mask is empty"; }
const char* checkStream(uint32_t h) { return (h & 0xFFFF) > 0xFFFC ? "vertex count above 0xFFFC" : nullptr; }

// The grammar: one row per packet type.  A new kind is one more row.
//   form:  a header whose packet cannot be sized (nothing after it is read;
//          the header is reported and skipped)
//   check: a fault of a packet that can still be sized (reported, and the
//          packet is delivered)
struct Rule {
    // Used as an index into a table of 16, so it must be a four-bit value.
    uint32_t type;
    Kind kind;
    // Must depend on the header alone, as it is called before any data word is available.
    uint32_t (*fixedWords)(uint32_t header);
    // Null when the fixed words are the whole packet. Otherwise it is called only once all the
    // fixed words are there, and its result does not include them.
    uint64_t (*payloadWords)(uint32_t header, const uint32_t* fixed);
    // Null when every header of the type can be sized. Both this and check return null for a good
    // header and the message text for a bad one.
    const char* (*form)(uint32_t header);
    const char* (*check)(uint32_t header);
};

// Types without a row (0, 5, 9, 0xD and 0xF) keep a null pointer in the lookup table below, and
// feed reports them as unknown.
constexpr Rule kRules[] = {
    {0x1, Kind::Control, one, nullptr, nullptr, nullptr},
    {0x2, Kind::Register, one, nullptr, nullptr, nullptr},
    {0x3, Kind::RegisterBlock, popcount16, nullptr, nullptr, checkBlock},
    {0x4, Kind::Fetch, one, nullptr, nullptr, nullptr},
    {0x6, Kind::Fill, fillFixed, fillRectangles, nullptr, nullptr},
    {0x7, Kind::Table, none, tableEntries, nullptr, checkTable},
    {0x8, Kind::Block, popcount16, nullptr, nullptr, checkBlock},
    {0xA, Kind::Rectangle, popcount16, nullptr, nullptr, checkBlock},
    {0xB, Kind::Image, popcount16, imageRows, formImage, nullptr},
    {0xC, Kind::VertexStream, one, streamVertices, nullptr, checkStream},
    {0xE, Kind::StateRegister, one, nullptr, nullptr, nullptr},
};

// Built at compile time so that finding a rule is a single index by header >> 28. A row with a
// type above 15 would write outside the array during constant evaluation and fail to compile. If
// two rows shared a type, the later one would win.
constexpr auto kRuleByType = [] {
    struct Table {
        const Rule* rule[16];
    } t{};
    for (const Rule& r : kRules)
        t.rule[r.type] = &r;
    return t;
}();

// Both the error and the packet callback may be left unset; the event is then dropped and decoding
// goes on unchanged.
void report(Decoder& d, uint32_t buffer, uint32_t offset, uint32_t word, std::string message)
{
    if (d.sink.error)
        d.sink.error(Error{buffer, offset, word, std::move(message)});
}

// A fault found by check reaches the sink before the packet it belongs to. The data pointer leads
// into the caller's buffer, or into d.gathered when continued is true, so a sink that keeps the
// words beyond the callback must copy them. The count covers fixed and payload words together.
void emit(Decoder& d, const Rule& r, uint32_t h, uint32_t buffer, uint32_t offset, const uint32_t* data,
          uint32_t count, bool continued)
{
    if (r.check)
        if (const char* bad = r.check(h))
            report(d, buffer, offset, h, bad);
    if (d.sink.packet)
        d.sink.packet(Packet{r.kind, h, (h >> 16) & 0xFFF, h & 0xFFFF, buffer, offset, data, count, continued});
}

// The data words of a packet whose fixed words are read; false after
// reporting a length that is refused (the packet is then dropped).
bool sized(Decoder& d, const Rule& r, uint32_t h, const uint32_t* fixed, uint32_t buffer, uint32_t offset,
           uint64_t& total)
{
    // The caller must have all of these fixed words readable at fixed, since payloadWords and the
    // refuse callback look at them.
    uint32_t nFixed = r.fixedWords(h);
    total = nFixed + (r.payloadWords ? r.payloadWords(h, fixed) : 0);
    std::string refused;
    // The limit is tested first, so refuse is not asked about packets beyond it. The callers later
    // narrow the total to 32 bits, so the limit has to stay below 2^32 for that to keep its value.
    if (total > d.maxPacketWords) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "packet of %" PRIu64 " data words, more than the %" PRIu64 " any packet may have",
                      total, d.maxPacketWords);
        refused = msg;
    } else if (d.sink.refuse) {
        // The callback gets the payload length without the fixed words, and an empty string from
        // it means the packet is accepted.
        refused = d.sink.refuse(h, fixed, total - nFixed);
    }
    if (refused.empty())
        return true;
    report(d, buffer, offset, h, std::move(refused));
    return false;
}

// Words the open packet still needs, once enough of it is gathered to say.
// A refused length drops the packet: accepted is then false.
bool totalKnown(Decoder& d, const Rule& r, uint64_t& total, bool& accepted)
{
    accepted = true;
    // Once sized, the total is kept, so a packet spread over many buffers is computed and put to
    // the refuse callback just once.
    if (d.openSized) {
        total = d.openTotal;
        return true;
    }
    uint32_t fixed = r.fixedWords(d.openHeader);
    // Not enough words to work out the length yet; the caller adds one and asks again.
    if (d.gathered.size() < fixed)
        return false;
    accepted = sized(d, r, d.openHeader, d.gathered.data(), d.openBuffer, d.openOffset, total);
    d.openSized = true;
    d.openTotal = total;
    return true;
}

// Returns the index in the new buffer where ordinary decoding resumes, or n when the open packet
// has used up the buffer. A fill of 3 rectangles needs 1 + 6 = 7 words; if 3 were gathered before,
// 4 are taken here and the result is 4.
size_t continueOpen(Decoder& d, const uint32_t* w, size_t n)
{
    const Rule& r = *kRuleByType.rule[d.openHeader >> 28];
    size_t i = 0;
    uint64_t total = 0;
    bool accepted = true;
    // Words are taken one at a time until the fixed ones are complete, because before that nobody
    // can say how many belong to this packet.
    while (!totalKnown(d, r, total, accepted)) {
        // The buffer ended among the fixed words. The packet stays open and the next feed carries
        // on from what is gathered; an empty buffer passes through here harmlessly too.
        if (i == n)
            return n;
        d.gathered.push_back(w[i++]);
    }
    if (!accepted) {
        // Refused: the header and the fixed words it has are dropped, and
        // decoding goes on behind them.
        d.open = false;
        d.gathered.clear();
        return i;
    }
    // The min keeps the unsigned subtraction from wrapping: the result bottoms out at 0 instead of
    // becoming a huge count.
    size_t want = size_t(total - std::min<uint64_t>(total, d.gathered.size()));
    size_t take = std::min(want, n - i);
    d.gathered.insert(d.gathered.end(), w + i, w + i + take);
    i += take;
    // Still short, which means the whole rest of the buffer was taken, so n is the right place to
    // resume.
    if (d.gathered.size() < total)
        return n;
    // The words in gathered must outlive the callback, so they are left in place here; the next
    // packet that opens overwrites them through assign.
    d.open = false;
    emit(d, r, d.openHeader, d.openBuffer, d.openOffset, d.gathered.data(), uint32_t(total), true);
    return i;
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind that lacks a name here. A value outside the enumeration yields "?".
const char* kindName(Kind k)
{
    switch (k) {
    case Kind::Control: return "Control";
    case Kind::Register: return "Register";
    case Kind::RegisterBlock: return "RegisterBlock";
    case Kind::Fetch: return "Fetch";
    case Kind::Fill: return "Fill";
    case Kind::Block: return "Block";
    case Kind::Rectangle: return "Rectangle";
    case Kind::Image: return "Image";
    case Kind::VertexStream: return "VertexStream";
    case Kind::StateRegister: return "StateRegister";
    case Kind::Table: return "Table";
    }
    return "?";
}

void feed(Decoder& d, const uint32_t* w, size_t n)
{
    // Each call takes a number, even for an empty buffer, so the buffer numbers in packets and
    // errors match the order of the calls.
    uint32_t buffer = d.buffers++;
    // An open packet has first claim on the words. Reading the buffer from its start as headers
    // would take payload for commands.
    size_t i = d.open ? continueOpen(d, w, n) : 0;
    while (i < n) {
        uint32_t h = w[i];
        const Rule* r = kRuleByType.rule[h >> 28];
        if (!r) {
            char msg[64];
            std::snprintf(msg, sizeof msg, "unknown packet type 0x%X", unsigned(h >> 28));
            report(d, buffer, uint32_t(i), h, msg);
            // With no rule there is no length to skip by, so only this word is passed over and the
            // next one is tried as a header.
            ++i;
            continue;
        }
        if (r->form)
            if (const char* bad = r->form(h)) {
                report(d, buffer, uint32_t(i), h, bad);
                ++i;
                continue;
            }
        // Words behind the header in this buffer; i < n holds here, so the subtraction cannot
        // wrap.
        size_t avail = n - i - 1;
        uint32_t fixed = r->fixedWords(h);
        if (avail >= fixed) {
            uint64_t total = 0;
            if (!sized(d, *r, h, w + i + 1, buffer, uint32_t(i), total)) {
                // The payload length was refused, so it is not used for skipping either. Decoding
                // resumes right after the fixed words, and any payload that is really there will
                // be read as headers.
                i += 1 + fixed;
                continue;
            }
            // A packet that ends exactly with the buffer is delivered now, straight from the
            // caller's memory and without a copy, rather than being left open.
            if (avail >= total) {
                emit(d, *r, h, buffer, uint32_t(i), w + i + 1, uint32_t(total), false);
                i += 1 + size_t(total);
                continue;
            }
            // The accepted length is stored so that continueOpen neither works it out again nor
            // calls refuse a second time.
            d.openSized = true;
            d.openTotal = total;
        } else {
            // Some fixed words are still to come, so openTotal holds nothing usable until
            // totalKnown has sized the packet.
            d.openSized = false;
        }
        // The packet runs on past this buffer.
        d.open = true;
        d.openHeader = h;
        // The position of the header is kept, so a packet or error that completes in a later
        // buffer is still reported where it began.
        d.openBuffer = buffer;
        d.openOffset = uint32_t(i);
        // Copies the rest of the buffer, since the caller's memory need not stay valid until the
        // next call. This takes every remaining word, which is why the loop ends here.
        d.gathered.assign(w + i + 1, w + n);
        break;
    }
}

// Call it after the last feed; without it a packet cut off at the end of the stream would go
// unnoticed. The incomplete packet is reported but not delivered, and a second call does nothing
// because open is already false.
void finish(Decoder& d)
{
    if (!d.open)
        return;
    d.open = false;
    char msg[96];
    std::snprintf(msg, sizeof msg, "packet truncated after %zu data words", d.gathered.size());
    report(d, d.openBuffer, d.openOffset, d.openHeader, msg);
}

Decoded decodeBuffers(const std::vector<std::vector<uint32_t>>& buffers)
{
    Decoded out;
    Decoder d;
    // The packet's data pointer may not hold after the callback returns, so the words are copied
    // into a vector. No refuse callback is set here, which leaves maxPacketWords as the length
    // limit.
    d.sink.packet = [&](const Packet& p) {
        out.packets.push_back(OwnedPacket{p.kind, p.header, p.reg, p.mask, p.buffer, p.offset,
                                          std::vector<uint32_t>(p.data, p.data + p.count), p.continued});
    };
    d.sink.error = [&](const Error& e) { out.errors.push_back(e); };
    for (const auto& b : buffers)
        feed(d, b.data(), b.size());
    // Must come after all buffers, so that a packet still open at the end shows up in the errors.
    finish(d);
    return out;
}

// ---------------------------------------------------------------------------
// Names

namespace {

// One row names a register of one packet type, or a run of them: count
// registers from reg on, stride apart, numbered in the name from 0.  For
// register blocks (types 3 and 8) masks holds the mask bits of the bank's
// registers; a fixed-form packet of type 0xA or 0xB has exactly that mask.
// Types 1, 2 and 0xE carry field masks the table does not check (0).
struct RegisterNameRow {
    uint32_t type;
    uint32_t reg;
    uint32_t count;
    uint32_t stride;
    uint32_t masks;
    const char* name;
};

// A mask of the lowest bits: bank(4) is 0xF and bank(16) is 0xFFFF. The argument must stay below
// 32 for the shift to be defined.
constexpr uint32_t bank(uint32_t registers) { return (1u << registers) - 1; }

// Searched from the top and the first match wins, so the rows need no sorting, but a row
// overlapping an earlier one would be hidden by it.
constexpr RegisterNameRow kRegisterNames[] = {
    {0x1, 0x090, 1, 1, 0, "shading control"},
    {0x7, 0x100, 1, 1, 0, "texture colour table"},
    {0x1, 0x200, 1, 1, 0, "fragment enable"},
    {0x1, 0x280, 1, 1, 0, "fragment write"},
    {0x1, 0x620, 1, 1, 0, "texture unit 0 parameters"},
    {0x1, 0x720, 1, 1, 0, "texture unit 1 parameters"},
    // Geometry registers a context starts with; named by number only.
    {0x2, 0x020, 1, 1, 0, "geometry set-up 0x020"},
    {0x2, 0x030, 1, 1, 0, "normalize/rescale"},
    {0x2, 0x040, 1, 1, 0, "geometry set-up 0x040"},
    {0x2, 0x060, 1, 1, 0, "texgen enable unit 0 R"},
    {0x2, 0x070, 1, 1, 0, "texgen enable unit 0 S"},
    {0x2, 0x080, 1, 1, 0, "texgen enable unit 0 T"},
    {0x2, 0x090, 1, 1, 0, "texgen enable unit 0 Q"},
    {0x2, 0x0A0, 1, 1, 0, "texgen enable unit 1 R"},
    {0x2, 0x0B0, 1, 1, 0, "texgen enable unit 1 S"},
    {0x2, 0x0C0, 1, 1, 0, "texgen enable unit 1 T"},
    {0x2, 0x0D0, 1, 1, 0, "texgen enable unit 1 Q"},
    {0x2, 0x0E0, 1, 1, 0, "texture enable"},
    {0x2, 0x0F0, 1, 1, 0, "geometry set-up 0x0F0"},
    {0x2, 0x110, 1, 1, 0, "geometry set-up 0x110"},
    {0x2, 0x120, 1, 1, 0, "fog coordinate source"},
    {0x2, 0x130, 1, 1, 0, "geometry set-up 0x130"},
    {0x2, 0x140, 1, 1, 0, "geometry set-up 0x140"},
    {0x2, 0x150, 1, 1, 0, "geometry set-up 0x150"},
    {0x2, 0x200, 1, 1, 0, "Begin"},
    {0x2, 0x210, 1, 1, 0, "edge flag"},
    {0x2, 0x220, 1, 1, 0, "End"},
    {0x2, 0x230, 1, 1, 0, "fog coordinate"},
    {0x2, 0x240, 1, 1, 0, "front colour index"},
    {0x2, 0x260, 1, 1, 0, "back colour index"},
    {0x2, 0x280, 1, 1, 0, "secondary colour"},
    {0x2, 0x301, 3, 1, 0, "colour material face"},
    {0x2, 0x310, 1, 1, 0, "colour material enable"},
    {0x2, 0x320, 16, 1, 0, "light enable"},
    {0x2, 0x330, 16, 1, 0, "light spot cutoff"},
    {0x2, 0x340, 16, 1, 0, "light spot exponent"},
    {0x2, 0x350, 16, 1, 0, "light constant attenuation"},
    {0x2, 0x360, 16, 1, 0, "light linear attenuation"},
    {0x2, 0x370, 16, 1, 0, "light quadratic attenuation"},
    {0x2, 0x380, 1, 1, 0, "local viewer"},
    {0x2, 0x390, 1, 1, 0, "two-sided lighting"},
    {0x2, 0x3B1, 3, 1, 0, "shininess"},  // + 1 front, + 2 back, + 3 both
    // Texture generation: R, S, T, Q of unit 0, then of unit 1, 0x10 apart.
    {0x2, 0x400, 8, 0x10, 0, "texgen mode"},
    {0x2, 0x500, 1, 1, 0, "fog mode"},
    {0x2, 0x510, 1, 1, 0, "fog density"},
    {0x2, 0x520, 1, 1, 0, "fog start"},
    {0x2, 0x530, 1, 1, 0, "fog end"},
    {0x2, 0x540, 1, 1, 0, "geometry set-up 0x540"},
    {0x2, 0x550, 1, 1, 0, "geometry set-up 0x550"},
    {0x2, 0x600, 6, 0x10, 0, "clip plane enable"},
    {0x2, 0xEC0, 1, 1, 0, "closing marker"},
    {0x3, 0x000, 1, 1, bank(16), "VertexBank"},
    {0x3, 0x010, 1, 1, bank(3), "NormalBank"},
    {0x3, 0x020, 1, 1, bank(4), "ColorBank"},
    {0x3, 0x030, 1, 1, bank(4), "TextureBank 0"},
    {0x3, 0x040, 1, 1, bank(4), "TextureBank 1"},
    {0x3, 0x100, 1, 1, bank(9), "normal matrix"},
    {0x3, 0x200, 1, 1, bank(16), "modelview matrix"},
    {0x3, 0x300, 16, 1, bank(3), "light ambient"},
    {0x3, 0x310, 16, 1, bank(3), "light diffuse"},
    {0x3, 0x320, 16, 1, bank(3), "light specular"},
    {0x3, 0x330, 16, 1, bank(4), "light position"},
    {0x3, 0x340, 16, 1, bank(3), "light spot direction"},
    {0x3, 0x350, 1, 1, bank(3), "light model ambient"},
    // Materials by face: + 1 front, + 2 back, + 3 both.
    {0x3, 0x361, 3, 1, bank(3), "material ambient"},
    {0x3, 0x371, 3, 1, bank(4), "material diffuse"},
    {0x3, 0x381, 3, 1, bank(3), "material specular"},
    {0x3, 0x391, 3, 1, bank(3), "material emission"},
    // Texture-generation planes: R, S, T, Q of a unit, 0x10 apart.
    {0x3, 0x500, 4, 0x10, bank(4), "texgen eye plane unit 0"},
    {0x3, 0x540, 4, 0x10, bank(4), "texgen object plane unit 0"},
    {0x3, 0x580, 4, 0x10, bank(4), "texgen eye plane unit 1"},
    {0x3, 0x5C0, 4, 0x10, bank(4), "texgen object plane unit 1"},
    {0x3, 0x700, 1, 1, bank(16), "texture matrix unit 0"},
    {0x3, 0x710, 1, 1, bank(16), "texture matrix unit 1"},
    {0x3, 0x800, 1, 1, bank(16), "projection matrix"},
    {0x3, 0x900, 12, 0x10, bank(4), "clip plane slot"},
    {0x3, 0xA00, 1, 1, bank(4), "viewport"},
    {0x3, 0xA10, 1, 1, bank(2), "depth range"},
    {0x4, 0x217, 1, 1, 0, "fetch queue buffer"},
    {0x4, 0x21F, 1, 1, 0, "fetch queue buffer (AGP)"},
    {0x4, 0x218, 1, 1, 0, "fetch AGP chunk"},
    {0x6, 0x500, 1, 1, 0, "rectangle fill"},
    {0x6, 0x510, 1, 1, 0, "window fill"},
    {0x8, 0x00C, 1, 1, bank(2), "raster depth"},
    {0x8, 0x080, 1, 1, bank(13), "texture unit 0 level addresses"},
    {0x8, 0x090, 1, 1, bank(13), "texture unit 1 level addresses"},
    {0x8, 0x0B0, 1, 1, bank(11), "window clip rectangles"},
    {0x8, 0x0BE, 1, 1, bank(2), "scissor"},
    {0x8, 0x0E0, 1, 1, bank(16), "polygon stipple rows 0-15"},
    {0x8, 0x0F0, 1, 1, bank(16), "polygon stipple rows 16-31"},
    // Rectangle and image forms; the texture forms carry the texture's
    // dimensions in the register's low digit.
    {0xA, 0x000, 1, 1, 0x00E0, "blit"},
    {0xA, 0x010, 1, 1, 0x00B0, "image read"},
    {0xA, 0x020, 1, 1, 0x00D0, "image write"},
    {0xA, 0x041, 1, 1, 0x00AE, "texture copy 1D"},
    {0xA, 0x042, 1, 1, 0x00AE, "texture copy 2D"},
    {0xA, 0x043, 1, 1, 0x00AE, "texture copy 3D"},
    {0xA, 0x051, 1, 1, 0x009E, "texture read 1D"},
    {0xA, 0x052, 1, 1, 0x009E, "texture read 2D"},
    {0xA, 0x061, 1, 1, 0x009E, "texture load 1D"},
    {0xA, 0x062, 1, 1, 0x009E, "texture load 2D"},
    {0xB, 0x020, 1, 1, 0x00D0, "image write"},
    {0xB, 0x061, 1, 1, 0x009E, "texture load 1D"},
    {0xB, 0x062, 1, 1, 0x009E, "texture load 2D"},
    {0xE, 0x000, 1, 1, 0, "bitmap background colour"},
    {0xE, 0x001, 1, 1, 0, "current colour"},
    {0xE, 0x002, 1, 1, 0, "blend colour"},
    {0xE, 0x004, 1, 1, 0, "point"},
    {0xE, 0x005, 1, 1, 0, "line"},
    {0xE, 0x007, 1, 1, 0, "fill select"},
    {0xE, 0x008, 1, 1, 0, "raster set-up 0x008"},
    {0xE, 0x009, 1, 1, 0, "blit mode"},
    {0xE, 0x00F, 1, 1, 0, "context header"},
    {0xE, 0x006, 1, 1, 0, "polygon"},
    {0xE, 0x00A, 1, 1, 0, "polygon offset units"},
    {0xE, 0x00B, 1, 1, 0, "polygon offset factor"},
    {0xE, 0x011, 1, 1, 0, "occlusion arm"},
    {0xE, 0x012, 1, 1, 0, "occlusion control"},
    {0xE, 0x016, 1, 1, 0, "image DMA done"},
    {0xE, 0x018, 1, 1, 0, "line width"},
    {0xE, 0x01F, 1, 1, 0, "reset"},
    {0xE, 0x020, 1, 1, 0, "fragment enable"},
    {0xE, 0x021, 1, 1, 0, "compare functions"},
    {0xE, 0x022, 1, 1, 0, "alpha reference"},
    {0xE, 0x024, 1, 1, 0, "stencil"},
    {0xE, 0x025, 1, 1, 0, "dither"},
    {0xE, 0x026, 1, 1, 0, "draw buffer select"},
    {0xE, 0x027, 1, 1, 0, "draw buffer select (eight-bit)"},
    {0xE, 0x028, 1, 1, 0, "raster plane control"},
    {0xE, 0x02A, 1, 1, 0, "read buffer select"},
    {0xE, 0x02B, 1, 1, 0, "colour write mask"},
    {0xE, 0x02C, 1, 1, 0, "stencil write mask"},
    {0xE, 0x02D, 1, 1, 0, "overlay index write mask"},
    {0xE, 0x02E, 1, 1, 0, "clip mask test"},
    {0xE, 0x02F, 1, 1, 0, "texture control"},
    {0xE, 0x030, 1, 1, 0, "texture unit 0 alpha combiner"},
    {0xE, 0x031, 1, 1, 0, "texture unit 1 alpha combiner"},
    {0xE, 0x032, 1, 1, 0, "texture unit 0 colour combiner"},
    {0xE, 0x033, 1, 1, 0, "texture unit 1 colour combiner"},
    {0xE, 0x034, 1, 1, 0, "texture unit 0 environment colour"},
    {0xE, 0x035, 1, 1, 0, "texture unit 1 environment colour"},
    {0xE, 0x036, 1, 1, 0, "fog colour"},
    {0xE, 0x037, 1, 1, 0, "blend and logic op"},
    {0xE, 0x040, 1, 1, 0, "pixel format"},
    {0xE, 0x041, 1, 1, 0, "read placement"},
    {0xE, 0x042, 1, 1, 0, "pixel placement"},
    {0xE, 0x050, 1, 1, 0, "line stipple"},
    {0xE, 0x058, 1, 1, 0, "raster set-up 0x058"},
    {0xE, 0x059, 1, 1, 0, "line stipple repeat"},
    {0xE, 0x05A, 1, 1, 0, "line stipple repeat"},
    {0xE, 0x060, 1, 1, 0, "texture unit 0 border colour"},
    {0xE, 0x061, 1, 1, 0, "texture unit 0 LOD range"},
    {0xE, 0x062, 1, 1, 0, "texture unit 0 control"},
    {0xE, 0x063, 1, 1, 0, "texture unit 0 filter and wrap"},
    {0xE, 0x068, 1, 1, 0, "texture unit 0 set-up"},
    {0xE, 0x070, 1, 1, 0, "texture unit 1 border colour"},
    {0xE, 0x071, 1, 1, 0, "texture unit 1 LOD range"},
    {0xE, 0x072, 1, 1, 0, "texture unit 1 control"},
    {0xE, 0x073, 1, 1, 0, "texture unit 1 filter and wrap"},
    {0xE, 0x078, 1, 1, 0, "texture unit 1 set-up"},
    {0xE, 0x0A0, 1, 1, 0, "texture units in use"},
    {0xE, 0x0A1, 1, 1, 0, "texture set-up 0x0A1"},
    {0xE, 0x0BB, 1, 1, 0, "window origin"},
    {0xE, 0x0BC, 1, 1, 0, "scissor enable"},
    {0xE, 0x0C0, 1, 1, 0, "window size"},
    {0xE, 0x0C1, 1, 1, 0, "idle request"},
    {0xE, 0x0C2, 1, 1, 0, "viewport offset"},
    {0xE, 0xF60, 1, 1, 0, "sync"},
    {0xE, 0xF61, 1, 1, 0, "sync begin"},
};

// The row that names a register, and its number within the row's run.
const RegisterNameRow* findRegister(uint32_t type, uint32_t reg, uint32_t& index)
{
    // index is written only on a match, so callers must test the returned pointer before using it.
    for (const RegisterNameRow& r : kRegisterNames) {
        // The reg < r.reg test has to come before the subtractions, which are unsigned. For the
        // clip plane row (0x900, 12 registers, 0x10 apart), 0x930 matches with index 3, 0x935
        // fails the stride test, and 0x9C0 would be index 12 and is past the run.
        if (r.type != type || reg < r.reg || (reg - r.reg) % r.stride != 0 || (reg - r.reg) / r.stride >= r.count)
            continue;
        index = (reg - r.reg) / r.stride;
        return &r;
    }
    return nullptr;
}

// Indexed by mask bit, so the order is part of the meaning: bits 9 to 12 are the colour registers
// that wordIsHex tests with 0x1E00.
constexpr const char* kVertexBankRegisters[16] = {"x", "y", "z", "w", "r4", "s", "t", "r", "q", "alpha",
                                                  "red", "green", "blue", "nx", "ny", "nz"};
constexpr const char* kNormalBankRegisters[3] = {"nx", "ny", "nz"};
constexpr const char* kColorBankRegisters[4] = {"red", "green", "blue", "alpha"};
constexpr const char* kTextureBankRegisters[4] = {"s", "t", "r", "q"};

// Register-block data words are floats, except the colour-index or packed
// colour word in ColorBank register 0 alone, and the packed colour that
// VertexBank register 10 carries when it is the only colour register.
bool wordIsHex(uint32_t bank, uint32_t mask, unsigned reg)
{
    // In VertexBank a mask of 0x0407 has red as its sole colour bit, so that word prints as hex;
    // with 0x1C07 green and blue are there as well and all words print as floats.
    return (bank == 0x020 && mask == 0x0001) || (bank == 0x000 && reg == 10 && (mask & 0x1E00) == 0x0400);
}

}  // namespace

// Members of a run get their number appended, so type 2 register 0x430 is "texgen mode 3". A
// register without a row gets a generic name with its number instead of failing.
std::string registerName(uint32_t type, uint32_t reg)
{
    uint32_t index = 0;
    if (const RegisterNameRow* r = findRegister(type, reg, index))
        return r->count == 1 ? std::string(r->name) : std::string(r->name) + " " + std::to_string(index);
    char buf[16];
    std::snprintf(buf, sizeof buf, "reg 0x%03X", unsigned(reg));
    return buf;
}

bool knownRegister(uint32_t type, uint32_t reg)
{
    uint32_t index = 0;
    return findRegister(type, reg, index) != nullptr;
}

// Null means either that the mask fits or that there is nothing to compare with: no row for the
// register, or a row with masks 0. Call knownRegister to tell an unknown register apart.
const char* maskFault(uint32_t type, uint32_t reg, uint32_t mask)
{
    uint32_t index = 0;
    const RegisterNameRow* r = findRegister(type, reg, index);
    if (!r || !r->masks)
        return nullptr;
    // These forms have one exact mask, so a missing bit is as wrong as an extra one. The banks
    // below accept any subset: ColorBank allows 0x000F, so 0x0003 passes and 0x0013 does not.
    if (type == 0xA || type == 0xB)
        return mask == r->masks ? nullptr : "is not the packet's form";
    return (mask & ~r->masks) ? "has bits beyond the bank's registers" : nullptr;
}

// The index is a mask bit number. Banks without a name table, and indexes beyond a short one, fall
// through to a plain "r" name, such as "r5" for index 5 of bank 0x010.
std::string bankRegisterName(uint32_t bank, unsigned index)
{
    switch (bank) {
    case 0x000: return kVertexBankRegisters[index & 15];
    case 0x010: if (index < 3) return kNormalBankRegisters[index]; break;
    case 0x020: if (index < 4) return kColorBankRegisters[index]; break;
    case 0x030:
    case 0x040: if (index < 4) return kTextureBankRegisters[index]; break;
    }
    return "r" + std::to_string(index);
}

std::string describe(const Packet& p)
{
    char buf[96];
    // A vertex stream has no rows in the name table; its register field is printed further down as
    // the opcode.
    if (p.kind == Kind::VertexStream)
        std::snprintf(buf, sizeof buf, "%08X %s", unsigned(p.header), kindName(p.kind));
    else
        std::snprintf(buf, sizeof buf, "%08X %s %s", unsigned(p.header), kindName(p.kind),
                      registerName(p.header >> 28, p.reg).c_str());
    std::string out = buf;
    if (p.kind == Kind::RegisterBlock) {
        // Data words follow the mask bits in ascending register order.
        unsigned k = 0;
        // The bit number names the register while k walks the data, as clear bits have no word:
        // mask 0x0005 pairs data[0] with x and data[1] with z. The k < p.count test stops the loop
        // if a packet holds fewer words than its mask has bits.
        for (unsigned bit = 0; bit < 16 && k < p.count; ++bit) {
            if (!(p.mask & (1u << bit)))
                continue;
            uint32_t v = p.data[k++];
            // Floats are reinterpreted bit for bit, not converted from the integer value:
            // 0x3F800000 prints as 1.
            if (!wordIsHex(p.reg, p.mask, bit))
                std::snprintf(buf, sizeof buf, " %s=%g", bankRegisterName(p.reg, bit).c_str(),
                              double(std::bit_cast<float>(v)));
            else
                std::snprintf(buf, sizeof buf, " %s=0x%08X", bankRegisterName(p.reg, bit).c_str(), unsigned(v));
            out += buf;
        }
        return out;
    }
    if (p.kind == Kind::VertexStream) {
        uint32_t format = p.count ? p.data[0] : 0;
        std::snprintf(buf, sizeof buf, " opcode 0x%03X count %u format 0x%08X (%d dwords a vertex)", unsigned(p.reg),
                      unsigned(p.mask), unsigned(format), std::popcount(format));
        return out + buf;
    }
    // The lengths of these kinds can go far beyond the eight words listed below, so the full count
    // is given first.
    if (p.kind == Kind::Image || p.kind == Kind::Fill || p.kind == Kind::Table) {
        std::snprintf(buf, sizeof buf, " (%u data words)", unsigned(p.count));
        out += buf;
    }
    unsigned shown = p.count < 8 ? p.count : 8;
    for (unsigned k = 0; k < shown; ++k) {
        std::snprintf(buf, sizeof buf, " %08X", unsigned(p.data[k]));
        out += buf;
    }
    if (shown < p.count)
        out += " ...";
    return out;
}

// ---------------------------------------------------------------------------
// Trace files

bool readTrace(const std::string& text, std::vector<std::vector<uint32_t>>& buffers, std::string& error)
{
    // Earlier contents are discarded at once. After a failure the vector holds the buffers closed
    // before the bad line, while the words of the unfinished one are lost.
    buffers.clear();
    std::vector<uint32_t> current;
    bool inBuffer = false;
    size_t pos = 0, lineNo = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        // The last line may lack its newline. pos then becomes size + 1, which still ends the
        // loop.
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        // Accepts both line endings; formatTrace writes the CR.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "//") {
            // The marker closes a buffer even when no word came before it, so empty buffers
            // survive a round trip and the later ones keep their numbers.
            buffers.push_back(std::move(current));
            // A moved-from vector has an unspecified value, so it is cleared before it is filled
            // again.
            current.clear();
            inBuffer = false;
            continue;
        }
        // Checked before the conversion because strtoul would accept signs, leading blanks, a 0x
        // prefix or trailing text. Blank lines are refused as well.
        if (line.size() != 8 || line.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
            error = "line " + std::to_string(lineNo) + ": not a command word: \"" + line + "\"";
            return false;
        }
        current.push_back(uint32_t(std::strtoul(line.c_str(), nullptr, 16)));
        inBuffer = true;
    }
    // Words after the last marker mean the trace was cut short. An empty text passes and gives no
    // buffers.
    if (inBuffer) {
        error = "trace ends inside a buffer (no closing \"//\")";
        return false;
    }
    return true;
}

// The inverse of readTrace: eight upper-case digits a line and a closing marker after each buffer,
// the last included, since the reader refuses a trace without it.
std::string formatTrace(const std::vector<std::vector<uint32_t>>& buffers)
{
    std::string out;
    char line[16];
    for (const auto& b : buffers) {
        for (uint32_t w : b) {
            // Takes eight digits, CR, LF and the terminator, 11 of the 16 bytes.
            std::snprintf(line, sizeof line, "%08X\r\n", unsigned(w));
            out += line;
        }
        out += "//\r\n";
    }
    return out;
}

}  // namespace kxdecode
