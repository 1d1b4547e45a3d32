// The one decoder of the adapter's command words.  The simulated adapter,
// the tests and korvex-decode all split streams with it: a stream of 32-bit
// words becomes packets by the rules of one grammar table, one row per
// packet type.  Unknown or malformed words are reported, never skipped
// silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kxdecode {

enum class Kind : uint8_t {
    Control,
    Register,
    RegisterBlock,
    Fetch,
    Fill,
    Block,
    Rectangle,
    Image,
    VertexStream,
    StateRegister,
    Table,  // a table memory loaded whole: its entries follow the header
};

const char* kindName(Kind k);

struct Packet {
    Kind kind;
    uint32_t header;
    uint32_t reg;          // bits 16-27: register, bank or opcode
    uint32_t mask;         // bits 0-15: mask or count
    uint32_t buffer;       // the buffer the header came in (index of feed calls)
    uint32_t offset;       // the header's word offset in that buffer
    const uint32_t* data;  // every data word after the header, gathered across buffers
    uint32_t count;
    bool continued;        // the data ran on into later buffers
};

struct Error {
    uint32_t buffer;
    uint32_t offset;
    uint32_t word;
    std::string message;
};

struct Sink {
    std::function<void(const Packet&)> packet;
    std::function<void(const Error&)> error;
    // Asked once a packet's length is known, before its payload is read or
    // gathered: a non-empty answer refuses the packet (reported as an error,
    // the header and its fixed words dropped).  The adapter refuses counts
    // its memories cannot hold.
    std::function<std::string(uint32_t header, const uint32_t* fixed, uint64_t payloadWords)> refuse;
};

// No packet is longer than this (256 MiB of data words): a length beyond it
// comes from a corrupt count, and gathering it would only exhaust memory.
inline constexpr uint64_t kMaxPacketWords = uint64_t(1) << 26;

// Decoding state that carries over from one buffer to the next, so that a
// packet continued into the next buffer of a locked run is one packet.
struct Decoder {
    Sink sink;
    uint32_t buffers = 0;  // buffers fed so far
    // The open packet, when its words run past the end of a buffer.
    bool open = false;
    uint32_t openHeader = 0;
    uint32_t openBuffer = 0;
    uint32_t openOffset = 0;
    bool openSized = false;   // its fixed words were read and its length accepted
    uint64_t openTotal = 0;   // its data words, once sized
    std::vector<uint32_t> gathered;
    uint64_t maxPacketWords = kMaxPacketWords;
};

// Decodes one buffer's words.
void feed(Decoder& d, const uint32_t* words, size_t count);
// Ends the stream: a packet still open is reported as truncated.
void finish(Decoder& d);

// Decodes a whole stream of buffers; returns the packets (data copied) and
// errors.
struct OwnedPacket {
    Kind kind;
    uint32_t header, reg, mask, buffer, offset;
    std::vector<uint32_t> data;
    bool continued;
};
struct Decoded {
    std::vector<OwnedPacket> packets;
    std::vector<Error> errors;
};
Decoded decodeBuffers(const std::vector<std::vector<uint32_t>>& buffers);

// Names.
std::string registerName(uint32_t type, uint32_t reg);
std::string bankRegisterName(uint32_t bank, unsigned index);  // register of a type-3 bank
std::string describe(const Packet& p);                         // one line, register names and values
// True when the register table names this register of this packet type
// (for type 3 and type 8 packets: the bank).
bool knownRegister(uint32_t type, uint32_t reg);
// What is wrong with a known register's mask ("has bits beyond the bank's
// registers", "is not the packet's form"), or null: a register block naming
// registers its bank does not have, or a rectangle or image packet whose
// mask is not its form's.
const char* maskFault(uint32_t type, uint32_t reg, uint32_t mask);

// Command trace files: one "%08X" word per line, "//" after each buffer,
// lines ending in CR LF (LF alone is accepted when reading).
bool readTrace(const std::string& text, std::vector<std::vector<uint32_t>>& buffers, std::string& error);
std::string formatTrace(const std::vector<std::vector<uint32_t>>& buffers);

}  // namespace kxdecode
