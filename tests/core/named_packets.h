// Packets as the one decoder names them, for tests that assert on what
// reached the adapter: the register (or bank) name, the header's mask and
// the data words.  A test compares these instead of raw header words, so a
// header that goes wrong shows up by the name of the register it hit.
#pragma once

#include "decoder/packet_decoder.h"

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace namedpackets {

struct NamedPacket {
    std::string name;  // "window origin", "NormalBank", "fetch queue buffer", ...
    uint32_t mask;     // bits 0-15 of the header
    std::vector<uint32_t> data;
    bool operator==(const NamedPacket&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const NamedPacket& p)
{
    char mask[8];
    std::snprintf(mask, sizeof mask, "%04X", unsigned(p.mask));
    os << p.name << "/" << mask << ":";
    for (uint32_t w : p.data) {
        char word[12];
        std::snprintf(word, sizeof word, " %X", unsigned(w));
        os << word;
    }
    return os;
}

inline NamedPacket named(uint32_t header, std::vector<uint32_t> data)
{
    return NamedPacket{kxdecode::registerName(header >> 28, (header >> 16) & 0xFFF), header & 0xFFFF,
                       std::move(data)};
}

// A word stream (the FIFO words a test recorded) split into named packets;
// words the decoder cannot place come out as "undecodable".
inline std::vector<NamedPacket> namedWords(const std::vector<uint32_t>& words)
{
    kxdecode::Decoded d = kxdecode::decodeBuffers({words});
    std::vector<NamedPacket> out;
    for (const kxdecode::OwnedPacket& p : d.packets)
        out.push_back(named(p.header, p.data));
    for (const kxdecode::Error& e : d.errors)
        out.push_back(NamedPacket{"undecodable: " + e.message, 0, {e.word}});
    return out;
}

// The packets the simulated adapter took, straight from the FIFO
// (fromFifo) or from fetched buffers.  Works on kxsim::SimPacket.
template <class Packet>
std::vector<NamedPacket> namedLog(const std::vector<Packet>& log, bool fromFifo)
{
    std::vector<NamedPacket> out;
    for (const Packet& p : log)
        if (p.fromFifo == fromFifo)
            out.push_back(named(p.header, p.data));
    return out;
}

}  // namespace namedpackets
