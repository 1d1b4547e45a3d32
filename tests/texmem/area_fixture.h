// A texture-manager area in this process's memory, set up as the first
// process sets it up, for the pure parts of the manager: allocator, heap,
// placement.
#pragma once

#include "pixel/texmem/tm_area.h"
#include "pixel/texmem/tm_heap.h"
#include "pixel/texmem/tm_registry.h"

#include <cstdint>
#include <vector>

namespace texmemtest {

// Texture memory of the usual adapter: 16 MB over both banks.
inline constexpr uint32_t kTexMemEnd = 16u << 20;

struct Area {
    std::vector<uint64_t> words;
    TmInfo tm{};

    explicit Area(uint32_t bytes = 1u << 20, uint32_t texMemStart = 0, uint32_t texMemEnd = kTexMemEnd, int pid = 4242)
        : words(bytes / 8)
    {
        tm.base = reinterpret_cast<uint8_t*>(words.data());
        tm.size = bytes;
        tm.headerOffset = tmarea::kHeaderOffset;
        tm.pid = pid;
        tm.texMemStart = texMemStart;
        tm.texMemEnd = texMemEnd;
        tm_Setup(&tm);
        EnableOffscreenHeap(&tm);
    }
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;

    ShmMap* shm() const { return tmShm(&tm); }
    ShmAllocator* alloc() const { return &shm()->alloc; }
    template <class T>
    T* at(uint32_t offset) const
    {
        return tmAt<T>(&tm, offset);
    }
};

}  // namespace texmemtest
