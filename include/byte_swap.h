// Reversing the bytes of one 1-, 2- or 4-byte unit: what a client's data
// in the other byte order needs (GL_UNPACK_SWAP_BYTES, GL_PACK_SWAP_BYTES,
// the big-endian words of a polygon stipple).  The width is fixed at
// compile time by the unit's type where the caller knows it, and given at
// run time where a table of elements of any type is built.
#pragma once

#include <bit>
#include <cstdint>

// v's bytes reversed; U is any 1-, 2- or 4-byte unit (integers, float).
template <class U>
constexpr U swapUnitBytes(U v)
{
    static_assert(sizeof(U) == 1 || sizeof(U) == 2 || sizeof(U) == 4);
    if constexpr (sizeof(U) == 2)
        return std::bit_cast<U>(__builtin_bswap16(std::bit_cast<uint16_t>(v)));
    else if constexpr (sizeof(U) == 4)
        return std::bit_cast<U>(__builtin_bswap32(std::bit_cast<uint32_t>(v)));
    else
        return v;
}

// The low `bytes` bytes of v reversed, for a unit of 1, 2 or 4 bytes held
// in a word; a 1-byte unit comes back unchanged.
constexpr uint32_t swapUnitBytes(uint32_t v, int bytes)
{
    if (bytes == 2)
        return swapUnitBytes(uint16_t(v));
    if (bytes == 4)
        return swapUnitBytes(v);
    return v;
}
