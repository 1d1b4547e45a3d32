// SharedSpinLock: the reader/writer spin lock word of the texture name
// space, of every texture object and of the display-list name space.
// Bit 31 set: a writer holds the word or waits for the readers inside to
// leave; bits 0 to 30 count the readers inside; 0 is free.  The encoding is
// shared with the list and texture back ends, which take the same words.
// No recursion; a thread never holds two object locks, and takes a name
// space's lock before an object's.
#pragma once

#include <atomic>
#include <cstdint>

namespace spinlock {
inline constexpr uint32_t kWriter = 0x80000000u;

inline std::atomic_ref<uint32_t> word(uint32_t* w) { return std::atomic_ref<uint32_t>(*w); }
}  // namespace spinlock

// Sets bit 31 once no other writer has it (readers inside keep their
// count and new ones are kept out), then waits for the readers to leave.
inline void SpinLockWrite(uint32_t* lock)
{
    auto w = spinlock::word(lock);
    uint32_t seen = w.load(std::memory_order_relaxed);
    for (;;) {
        uint32_t readers = seen & ~spinlock::kWriter;
        if (w.compare_exchange_weak(readers, readers | spinlock::kWriter, std::memory_order_acquire,
                                    std::memory_order_relaxed))
            break;
        seen = readers;
        __builtin_ia32_pause();
    }
    while (w.load(std::memory_order_acquire) != spinlock::kWriter)
        __builtin_ia32_pause();
}

inline void SpinUnlockWrite(uint32_t* lock) { spinlock::word(lock).store(0, std::memory_order_release); }

// Enters as one more reader; fails while bit 31 is set.
inline void SpinLockRead(uint32_t* lock)
{
    auto w = spinlock::word(lock);
    uint32_t readers = w.load(std::memory_order_relaxed) & ~spinlock::kWriter;
    while (!w.compare_exchange_weak(readers, readers + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        readers &= ~spinlock::kWriter;
        __builtin_ia32_pause();
    }
}

inline void SpinUnlockRead(uint32_t* lock) { spinlock::word(lock).fetch_sub(1, std::memory_order_release); }

// A reader that finds itself the only one inside takes the word as writer
// too, without leaving (so it never waits on itself); false, and nothing
// changed, while any other reader or a writer is there.
inline bool SpinTryUpgradeRead(uint32_t* lock)
{
    uint32_t alone = 1;
    return spinlock::word(lock).compare_exchange_strong(alone, spinlock::kWriter | 1, std::memory_order_acquire,
                                                        std::memory_order_relaxed);
}

// Back to the one reader it was.
inline void SpinDowngradeWrite(uint32_t* lock) { spinlock::word(lock).store(1, std::memory_order_release); }

// Holds for a scope.
struct SpinWriteHold {
    uint32_t* lock;
    explicit SpinWriteHold(uint32_t* l) : lock(l) { SpinLockWrite(lock); }
    ~SpinWriteHold() { SpinUnlockWrite(lock); }
    SpinWriteHold(const SpinWriteHold&) = delete;
    SpinWriteHold& operator=(const SpinWriteHold&) = delete;
};

struct SpinReadHold {
    uint32_t* lock;
    explicit SpinReadHold(uint32_t* l) : lock(l) { SpinLockRead(lock); }
    ~SpinReadHold() { SpinUnlockRead(lock); }
    SpinReadHold(const SpinReadHold&) = delete;
    SpinReadHold& operator=(const SpinReadHold&) = delete;
};

// A change every context watching the word must see: a locked increment.
inline void BumpTextureGeneration(volatile uint32_t* generation)
{
    std::atomic_ref<uint32_t>(const_cast<uint32_t&>(*generation)).fetch_add(1, std::memory_order_acq_rel);
}
