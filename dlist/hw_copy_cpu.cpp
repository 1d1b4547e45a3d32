// The copies of hardware list items in this build: into AGP memory when an
// item's streams move there, and into the command buffer when a long
// system-memory run is replayed.  Every build writes the same words.
#include "dlist/hw_items.h"

#include "core/dma_heap.h"
#include "cpu_target.h"
#include "emitters/block_copy.h"

#include <xmmintrin.h>

namespace {

// The copy by class: the block copy of the array emitters, or in the
// classes with SSE non-temporal 16-byte stores that keep the copy out of
// the caches: plain dwords until the destination is 16-byte aligned, then
// 16-byte units, then the rest, then the fence that orders them before
// the adapter reads.  Only the class's own form is ever compiled in, so no
// build carries another class's instructions.
template <bool Sse, PrefetchHint H>
struct StreamCopy {
    static void run(uint32_t* d, const uint32_t* s, uint32_t n) { copyBlock<kCpu.blockCopy, H>(d, s, n); }
};

template <PrefetchHint H>
struct StreamCopy<true, H> {
    __attribute__((target("sse"))) static void run(uint32_t* d, const uint32_t* s, uint32_t n)
    {
        for (; n && (reinterpret_cast<uintptr_t>(d) & 15); --n)
            *d++ = *s++;
        for (; n >= 4; n -= 4, d += 4, s += 4)
            _mm_stream_ps(reinterpret_cast<float*>(d), _mm_loadu_ps(reinterpret_cast<const float*>(s)));
        for (; n; --n)
            *d++ = *s++;
        _mm_sfence();
    }
};

}  // namespace

void memcpy_stream(void* dst, const void* src, uint32_t dwords)
{
    StreamCopy<kCpu.sse, PrefetchHint::NoHint>::run(static_cast<uint32_t*>(dst), static_cast<const uint32_t*>(src),
                                                    dwords);
}

void kxCopyStreamWords(uint32_t* dst, const uint32_t* src, uint32_t dwords)
{
    StreamCopy<kCpu.sse, kCpu.blockCopyHint>::run(dst, src, dwords);
}

void kxFlushAgpCopy(QvaHeap* heap)
{
    if constexpr (kCpuTarget != CpuTarget::Pentium4)
        QvaHeapFlushCache(heap);
}
