// The cost of the flush layer against the discard queue as a null back end:
// four-word packets written with the limit test after each, the buffer
// closed and reused whenever it fills, against a plain store loop over the
// same words (the reference row).  Reported as packets per second.
#include <benchmark/benchmark.h>

#include "context.h"
#include "core/configuration.h"
#include "core/flush.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr int kPackets = 1 << 14;

struct DiscardContext {
    GLContext* gc = static_cast<GLContext*>(std::calloc(1, sizeof(GLContext)));
    std::vector<uint32_t> buffer = std::vector<uint32_t>(kBufferDwords + 8);

    DiscardContext()
    {
        GlobalConfiguration.discardRasterStream = 1;
        GlobalConfiguration.traceFilePrefix = nullptr;
        gc->beginEnd.beginEndWord = -1;
        gc->cmd.bufferDwords = kBufferDwords;
        gc->cmd.writePointer = buffer.data();
        gc->cmd.end = buffer.data() + kBufferDwords;
        gc->cmd.limit = gc->cmd.end - kBufferSlackBytes / 4;
    }
    ~DiscardContext() { std::free(gc); }
};

void BM_PacketsThroughTheFlushLayer(benchmark::State& state)
{
    DiscardContext c;
    for (auto _ : state) {
        for (int i = 0; i < kPackets; ++i) {
            uint32_t* w = c.gc->cmd.writePointer;
            w[0] = kNormalHeader;
            w[1] = uint32_t(i);
            w[2] = 0;
            w[3] = 0;
            kxCommitWords(c.gc, w + 4);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPackets);
}
BENCHMARK(BM_PacketsThroughTheFlushLayer);

void BM_ReferenceStores(benchmark::State& state)
{
    std::vector<uint32_t> buffer(kBufferDwords);
    for (auto _ : state) {
        uint32_t* w = buffer.data();
        for (int i = 0; i < kPackets; ++i) {
            w[0] = kNormalHeader;
            w[1] = uint32_t(i);
            w[2] = 0;
            w[3] = 0;
            w += 4;
            if (w >= buffer.data() + kBufferDwords - 13)
                w = buffer.data();
        }
        benchmark::DoNotOptimize(w);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPackets);
}
BENCHMARK(BM_ReferenceStores);

}  // namespace

BENCHMARK_MAIN();
