// Fuzz target of the packet decoder and the trace reader.  An input that
// reads as a command trace is decoded buffer by buffer, as korvex-decode
// does; any other input is taken as little-endian command words, cut into
// buffers of 1 to 16 words by its first byte, so that packets run on from
// buffer to buffer.  Every packet is described with its register names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/packet_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint32_t>> buffers;
    std::string error;
    if (!kxdecode::readTrace(std::string(reinterpret_cast<const char*>(data), size), buffers, error)) {
        buffers.clear();
        size_t cut = size ? data[0] % 16 + 1 : 1;
        std::vector<uint32_t> words((size > 0 ? size - 1 : 0) / 4);
        if (!words.empty())
            std::memcpy(words.data(), data + 1, words.size() * 4);
        for (size_t i = 0; i < words.size(); i += cut)
            buffers.emplace_back(words.begin() + long(i), words.begin() + long(std::min(words.size(), i + cut)));
    }
    kxdecode::Decoder d;
    size_t described = 0;
    d.sink.packet = [&](const kxdecode::Packet& p) { described += kxdecode::describe(p).size(); };
    d.sink.error = [&](const kxdecode::Error& e) { described += e.message.size(); };
    for (const auto& b : buffers)
        kxdecode::feed(d, b.data(), b.size());
    kxdecode::finish(d);
    // The trace writer and reader agree on what the reader accepted.
    std::vector<std::vector<uint32_t>> back;
    if (!kxdecode::readTrace(kxdecode::formatTrace(buffers), back, error) || back != buffers)
        __builtin_trap();
    return described == 0xffffffffu;
}
