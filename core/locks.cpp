#include "core/chip_status.h"
#include "core/kernel.h"
#include "core/shared_area.h"

#include <sched.h>

volatile uint32_t driverLock = 0;

void takeDriverLock()
{
    while (__atomic_fetch_or(&driverLock, 1u, __ATOMIC_ACQUIRE) & 1u) {
    }
}

void releaseDriverLock()
{
    __atomic_fetch_and(&driverLock, ~1u, __ATOMIC_RELEASE);
}

namespace {

inline bool compareAndSwap(volatile uint32_t* word, uint32_t expected, uint32_t desired)
{
    return __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

}  // namespace

bool takeHardwareLock(int fd, volatile uint32_t* word, uint32_t hwContext)
{
    if (compareAndSwap(word, hwContext, hwContext | sarea::kLockHeld))
        return true;
    korvex_LockHardware(fd, hwContext);
    return false;
}

bool takeHardwareLock(PipeInfo* pipe)
{
    if (compareAndSwap(pipe->hwLockWord, pipe->hwContext, pipe->hwContext | sarea::kLockHeld))
        return true;
    // Every look is a kernel request, so the diagnosis starts after the
    // first refusal; its time-out ends a lock that is refused for good
    // while the adapter stands still.
    kxWaitWatched(pipe, kWaitHardwareLock, 1, [&] { return kxLockHardwareRequest(pipe->fd, pipe->hwContext) == 0; });
    return false;
}

void releaseHardwareLock(int fd, volatile uint32_t* word, uint32_t hwContext)
{
    // A waiter marked the word as contended (or the kernel moved it): only
    // the kernel can hand the lock on.
    if (!compareAndSwap(word, hwContext | sarea::kLockHeld, hwContext))
        korvex_UnlockHardware(fd, hwContext);
}

void takeDrawableLock(volatile uint32_t* word, uint32_t id)
{
    while (!compareAndSwap(word, 0, id)) {
        while (*word != 0) {
        }
    }
}

void releaseDrawableLock(volatile uint32_t* word, uint32_t id)
{
    while (*word == id && !compareAndSwap(word, id, 0)) {
    }
}
