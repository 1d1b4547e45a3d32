// The bounds every access to the texture-manager area keeps, and the mark
// of an area found damaged.  Both belong to this process; all area work runs
// under the GlobalMutex, one thread at a time.
#include "pixel/texmem/tm_area.h"

#include <cstring>

namespace {

// What a bad offset reads and writes instead of the area: room for the
// largest record an access takes (a block of heap nodes).
constexpr uint32_t kScratchBytes = 4096;
alignas(8) uint8_t scratch[kScratchBytes];

const TmInfo* damagedArea = nullptr;
const char* damage = nullptr;

}  // namespace

void tmMarkDamaged(const TmInfo* tm, const char* what)
{
    if (damage)
        return;
    damagedArea = tm;
    damage = what;
}

const char* tmDamage(const TmInfo* tm)
{
    return damagedArea == tm ? damage : nullptr;
}

void tmClearDamage()
{
    damagedArea = nullptr;
    damage = nullptr;
}

uint8_t* tmCheckedBytes(const TmInfo* tm, uint32_t offset, uint32_t bytes, uint32_t alignment)
{
    if (offset == 0)
        return nullptr;
    const bool inside = offset >= tmarea::kHeaderOffset && uint64_t(offset) + bytes <= tm->size &&
                        offset % alignment == 0 && bytes <= kScratchBytes;
    if (inside)
        return tm->base + offset;
    tmMarkDamaged(tm, "an offset outside the area");
    std::memset(scratch, 0, kScratchBytes);
    return scratch;
}
