// korvex-decode FILE: prints the packets of a command trace file, buffer by
// buffer, with register names.  Exits 1 when the file holds words the
// decoder cannot account for.
#include "decoder/packet_decoder.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// Loads the whole trace, splits it into buffers and feeds them in order to one decoder, whose
// callbacks print each packet or error. Exit status 2 means bad usage or a file that cannot be
// opened or parsed, and 1 at least one decoding error.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvex-decode TRACE-FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "korvex-decode: cannot open %s\n", argv[1]);
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::vector<uint32_t>> buffers;
    std::string error;
    if (!kxdecode::readTrace(text.str(), buffers, error)) {
        std::fprintf(stderr, "korvex-decode: %s: %s\n", argv[1], error.c_str());
        return 2;
    }

    int errors = 0;
    // No real buffer has this index, so the first heading is printed.
    uint32_t shownBuffer = ~0u;
    kxdecode::Decoder d;
    auto heading = [&](uint32_t b) {
        if (b != shownBuffer) {
            std::printf("buffer %u (%zu words)\n", unsigned(b), buffers[b].size());
            shownBuffer = b;
        }
    };
    d.sink.packet = [&](const kxdecode::Packet& p) {
        heading(p.buffer);
        std::printf("  %04u %s%s\n", unsigned(p.offset), kxdecode::describe(p).c_str(),
                    p.continued ? " [continued]" : "");
    };
    d.sink.error = [&](const kxdecode::Error& e) {
        heading(e.buffer);
        std::printf("  %04u %08X error: %s\n", unsigned(e.offset), unsigned(e.word), e.message.c_str());
        ++errors;
    };
    for (const auto& b : buffers) {
        // Here d.buffers is the index of the buffer about to be fed, so a buffer that yields no
        // packet still gets its heading.
        heading(d.buffers);
        kxdecode::feed(d, b.data(), b.size());
    }
    // A packet left open reaches the error callback only here, so this must precede the test of
    // errors.
    kxdecode::finish(d);
    return errors ? 1 : 0;
}
