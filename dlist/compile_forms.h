// The forms of the compile entries: how a GL call becomes a list item.
// Every compile entry is one form instantiated for one proc-table slot
// (dlist/compile_entries.def); the form runs the call through the execute
// table first in GL_COMPILE_AND_EXECUTE, then writes its item at
// listWritePointer and commits it (dlist/list_items.h).
#pragma once

#include "context.h"
#include "dlist/executor.h"
#include "dlist/list_items.h"
#include "float_rounding.h"
#include "immediate/context_policy.h"
#include "immediate/convert.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <type_traits>

namespace compileform {

// The slot's function of the execute table, called with the entry's own
// arguments (the context first for a context slot).
template <auto Member, class... A>
void callSlot(GLContext* gc, ProcTable* table, A... a)
{
    if constexpr (std::is_invocable_v<decltype(table->*Member), GLContext*, A...>)
        (table->*Member)(gc, a...);
    else
        (table->*Member)(a...);
}

template <auto Member, class... A>
void executeFirst(GLContext* gc, A... a)
{
    if (gc->list.listMode == GL_COMPILE_AND_EXECUTE)
        callSlot<Member>(gc, gc->tables.executeTable, a...);
}

inline uint8_t* payloadOf(GLContext* gc) { return gc->list.listWritePointer + 4; }
constexpr uint32_t roundUp4(uint32_t bytes) { return (bytes + 3) & ~3u; }

// Bytes a by-value argument takes in a payload: flags one byte, doubles
// eight, every other value a word (16-bit values in its low half).  The
// executor reads them back the same way (dlist/executor.cpp).
template <class T>
constexpr uint32_t valueBytes = sizeof(T) == 1 ? 1 : sizeof(T) == 8 ? 8 : 4;

template <class T>
void putValue(uint8_t*& p, T v)
{
    if constexpr (valueBytes<T> == 4 && sizeof(T) < 4) {
        storeWord(p, uint32_t(v));
    } else {
        std::memcpy(p, &v, sizeof(T));
    }
    p += valueBytes<T>;
}

template <class T>
using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;

// Fixed items of up to 48 payload bytes rely on the free bytes every item
// leaves behind; larger ones and every item of variable size ask for room
// first.
inline constexpr uint32_t kUncheckedPayload = 48;

// Bytes of the arguments in a payload (a trailing array of `count`
// elements inline), rounded up to whole words.
template <class... A>
uint32_t argumentBytes(uint32_t count)
{
    uint32_t bytes = 0;
    ((bytes += std::is_pointer_v<A> ? count * uint32_t(sizeof(Pointee<A>)) : valueBytes<A>), ...);
    return roundUp4(bytes);
}

template <class T>
void putArgument(uint8_t*& p, uint32_t count, T v)
{
    if constexpr (std::is_pointer_v<T>) {
        std::memcpy(p, v, count * sizeof(Pointee<T>));
        p += count * sizeof(Pointee<T>);
    } else {
        putValue(p, v);
    }
}

// Writes the arguments as the item Op; `checked` asks for room first, and
// only a checked item may be long enough to need the long form.
template <uint8_t Op, class... A>
void writeArguments(GLContext* gc, bool checked, uint32_t count, A... a)
{
    const uint32_t payload = argumentBytes<A...>(count);
    [[maybe_unused]] uint8_t* p = checked ? kxVariableItemRoom(gc, payload) : payloadOf(gc);
    if (!p)
        return;
    // The padding after a trailing array of 8- or 16-bit values reads zero,
    // not whatever the block held before.
    std::memset(p, 0, payload);
    (putArgument(p, count, a), ...);
    kxCommitVariableItem(gc, Op, payload);
}

// The arguments in GL order, by value; a trailing array of N elements
// inline.
template <uint8_t Op, uint32_t N = 0>
struct Plain {
    template <auto Member, class... A>
    static void run(GLContext* gc, A... a)
    {
        executeFirst<Member>(gc, a...);
        writeArguments<Op>(gc, argumentBytes<A...>(N) > kUncheckedPayload, N, a...);
    }
};

// By-value arguments, then a trailing array whose count a size function
// gives from argument Index; a negative count is the negated GL error,
// recorded as an error item instead.
template <uint8_t Op, auto SizeFn, size_t Index>
struct Counted {
    template <auto Member, class... A>
    static void run(GLContext* gc, A... a)
    {
        executeFirst<Member>(gc, a...);
        const int count = SizeFn(std::get<Index>(std::tuple<A...>{a...}));
        if (count < 0)
            com_Error(gc, GLenum(-count));
        else
            writeArguments<Op>(gc, true, uint32_t(count), a...);
    }
};

// The N components of a vertex call: its N arguments, or the N values its
// pointer (or pointers, N / count each) point at.
template <size_t N, class... A>
auto components(A... a)
{
    if constexpr ((std::is_pointer_v<A> && ...)) {
        using T = Pointee<std::tuple_element_t<0, std::tuple<A...>>>;
        constexpr size_t each = N / sizeof...(A);
        std::array<T, N> out{};
        size_t k = 0;
        ((std::copy_n(a, each, out.begin() + each * k++)), ...);
        return out;
    } else {
        using T = std::tuple_element_t<0, std::tuple<A...>>;
        return std::array<T, N>{a...};
    }
}

// How a component becomes the float an item stores, as its bits.
enum class FloatRule {
    Value,       // short exactly, int and double rounded to nearest, float unchanged
    Normalized,  // signed (2c + 1) * K, unsigned c * K, K nearest 1 / (2^n - 1)
};

// K for the 8- and 16-bit types, single precision; D for the 32-bit
// types, the double nearest 1 / 4294965000.
template <class T>
inline constexpr long double kListScale = sizeof(T) == 1   ? std::bit_cast<float>(0x3b808081u)
                                          : sizeof(T) == 2 ? std::bit_cast<float>(0x37800080u)
                                                           : 1.0 / 4294965000.0;

template <FloatRule R, class T>
uint32_t listFloatBits(const T& c)
{
    if constexpr (std::is_same_v<T, GLfloat>) {
        return floatBits(c);
    } else if constexpr (std::is_same_v<T, GLdouble>) {
        return roundedBits((long double)c);
    } else if constexpr (R == FloatRule::Value) {
        return roundedBits((long double)c);
    } else if constexpr (std::is_signed_v<T>) {
        // 2c + 1 is exact; the product is rounded once.
        return roundedBits((long double)(2 * int64_t(c) + 1), kListScale<T>, 0.0L);
    } else {
        return roundedBits((long double)c, kListScale<T>, 0.0L);
    }
}

// N components as floats.
template <uint8_t Op, size_t N, FloatRule R>
struct Floats {
    template <auto Member, class... A>
    static void run(GLContext* gc, A... a)
    {
        executeFirst<Member>(gc, a...);
        write(gc, Op, components<N>(a...));
    }

    template <class T>
    static void write(GLContext* gc, uint8_t op, const std::array<T, N>& c)
    {
        uint8_t* p = payloadOf(gc);
        for (size_t i = 0; i < N; ++i)
            storeWord(p + 4 * i, listFloatBits<R>(c[i]));
        kxCommitShortItem(gc, op, 4 * N);
    }
};

// The unsigned byte a secondary-colour component keeps.
template <class T>
uint8_t listByte(const T& c)
{
    if constexpr (std::is_same_v<T, GLubyte>) {
        return c;
    } else if constexpr (std::is_same_v<T, GLushort> || std::is_same_v<T, GLuint>) {
        return uint8_t(c >> (8 * sizeof(T) - 8));
    } else if constexpr (std::is_same_v<T, GLbyte>) {
        return c < 0 ? 0 : uint8_t(2 * c + 1);
    } else if constexpr (std::is_integral_v<T>) {
        return c < 0 ? 0 : uint8_t(c >> (8 * sizeof(T) - 9));
    } else {
        // Clamped to [0, 1] by its bits (negatives and negative NaNs 0,
        // above 1 and positive NaNs 1), then times 255 rounded once.
        const uint32_t bits = listFloatBits<FloatRule::Value>(c);
        if (bits >> 31)
            return 0;
        if (bits >= 0x3f800000u)
            return 255;
        return uint8_t(roundedProduct<255>(std::bit_cast<float>(bits)));
    }
}

// N components as bytes, the word filled up with 0xFF (an opaque alpha for
// three colour components).
template <uint8_t Op, size_t N>
struct Bytes {
    template <auto Member, class... A>
    static void run(GLContext* gc, A... a)
    {
        executeFirst<Member>(gc, a...);
        const auto c = components<N>(a...);
        uint8_t bytes[4] = {0xff, 0xff, 0xff, 0xff};
        for (size_t i = 0; i < N; ++i)
            bytes[i] = listByte(c[i]);
        std::memcpy(payloadOf(gc), bytes, 4);
        kxCommitShortItem(gc, Op, 4);
    }
};

// A colour index kept as an integer (the integer types) or a float.
struct Index {
    template <auto Member, class... A>
    static void run(GLContext* gc, A... a)
    {
        executeFirst<Member>(gc, a...);
        const auto c = components<1>(a...);
        if constexpr (std::is_integral_v<typename decltype(c)::value_type>) {
            storeWord(payloadOf(gc), uint32_t(int32_t(c[0])));
            kxCommitShortItem(gc, kOpIndexiv, 4);
        } else {
            Floats<kOpIndexfv, 1, FloatRule::Value>::write(gc, kOpIndexfv, c);
        }
    }
};

// A colour: unsigned bytes stay bytes, every other type normalised floats.
template <size_t N>
struct Color {
    template <auto Member, class... A>
    static void run(GLContext* gc, A... a)
    {
        using T = Pointee<std::tuple_element_t<0, std::tuple<A...>>>;
        if constexpr (std::is_same_v<T, GLubyte>)
            Bytes<kOpColor4ubv, N>::template run<Member>(gc, a...);
        else
            Floats<N == 3 ? kOpColor3fv : kOpColor4fv, N, FloatRule::Normalized>::template run<Member>(gc, a...);
    }
};

inline constexpr uint8_t kTexCoordOps[] = {kOpTexCoord1fv, kOpTexCoord2fv, kOpTexCoord3fv, kOpTexCoord4fv};
inline constexpr uint8_t kMultiTexCoordOps[] = {kOpMultiTexCoord1fvARB, kOpMultiTexCoord2fvARB,
                                                kOpMultiTexCoord3fvARB, kOpMultiTexCoord4fvARB};

// Unit 0 as the plain texture-coordinate item, unit 1 with its target
// first; any other target records nothing.
template <size_t N>
struct MultiTexCoord {
    template <auto Member, class... A>
    static void run(GLContext* gc, GLenum target, A... a)
    {
        executeFirst<Member>(gc, target, a...);
        const auto c = components<N>(a...);
        if (target == GL_TEXTURE0_ARB) {
            Floats<kTexCoordOps[N - 1], N, FloatRule::Value>::write(gc, kTexCoordOps[N - 1], c);
        } else if (target == GL_TEXTURE1_ARB) {
            uint8_t* p = payloadOf(gc);
            storeWord(p, target);
            for (size_t i = 0; i < N; ++i)
                storeWord(p + 4 + 4 * i, listFloatBits<FloatRule::Value>(c[i]));
            kxCommitShortItem(gc, kMultiTexCoordOps[N - 1], 4 + 4 * N);
        }
    }
};

// The transposed matrix as the plain matrix item; compile-and-execute
// passes it to the plain matrix call.
template <uint8_t Op, auto PlainMember>
struct Transposed {
    template <auto Member, class T>
    static void run(GLContext* gc, const T* m)
    {
        T t[16];
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                t[4 * c + r] = m[4 * r + c];
        Plain<Op, 16>::template run<PlainMember>(gc, static_cast<const T*>(t));
    }
};

// The equation's four doubles first, the plane after them.
struct ClipPlaneItem {
    template <auto Member>
    static void run(GLContext* gc, GLenum plane, const GLdouble* equation)
    {
        executeFirst<Member>(gc, plane, equation);
        uint8_t* p = payloadOf(gc);
        std::memcpy(p, equation, 32);
        storeWord(p + 32, plane);
        kxCommitShortItem(gc, kOpClipPlane, 36);
    }
};

// n, type and the names in their type; the names run at once in
// compile-and-execute, before their count is checked.
struct CallListsItem {
    template <auto Member>
    static void run(GLContext* gc, GLsizei n, GLenum type, const GLvoid* lists)
    {
        executeFirst<Member>(gc, n, type, lists);
        const int bytes = _icd_glCallLists_size(n, type);
        if (bytes < 0) {
            com_Error(gc, GLenum(-bytes));
            return;
        }
        const uint32_t payload = 8 + roundUp4(uint32_t(bytes));
        uint8_t* p = kxVariableItemRoom(gc, payload);
        if (!p)
            return;
        storeWord(p, uint32_t(n));
        storeWord(p + 4, type);
        std::memset(p + 8, 0, payload - 8);  // the padding after 1- to 3-byte names
        std::memcpy(p + 8, lists, uint32_t(bytes));
        kxCommitVariableItem(gc, kOpCallLists, payload);
    }
};

// A long item: n, the n names, the n priorities.  A negative n is an
// error item and nothing runs.
struct PrioritizeTexturesItem {
    template <auto Member>
    static void run(GLContext* gc, GLsizei n, const GLuint* textures, const GLclampf* priorities)
    {
        if (n < 0) {
            com_Error(gc, GL_INVALID_VALUE);
            return;
        }
        executeFirst<Member>(gc, n, textures, priorities);
        const uint32_t payload = 4 + 8 * uint32_t(n);
        if (!kxListItemRoom(gc, payload + 8))
            return;
        uint8_t* p = gc->list.listWritePointer + 8;
        storeWord(p, uint32_t(n));
        std::memcpy(p + 4, textures, 4 * uint32_t(n));
        std::memcpy(p + 4 + 4 * uint32_t(n), priorities, 4 * uint32_t(n));
        kxCommitLongItem(gc, kOpPrioritizeTextures, payload);
    }
};

// Only the two units the adapter has are recorded.
struct ActiveTextureItem {
    template <auto Member>
    static void run(GLContext* gc, GLenum texture)
    {
        executeFirst<Member>(gc, texture);
        if (texture != GL_TEXTURE0_ARB && texture != GL_TEXTURE1_ARB) {
            com_Error(gc, GL_INVALID_ENUM);
            return;
        }
        storeWord(payloadOf(gc), texture);
        kxCommitShortItem(gc, kOpActiveTextureARB, 4);
    }
};

// Client state is never recorded: the client-array caps take effect at
// once in either mode.
template <uint8_t Op>
struct CapabilityItem {
    template <auto Member>
    static void run(GLContext* gc, GLenum cap)
    {
        const bool clientArray = (cap >= GL_VERTEX_ARRAY && cap <= GL_EDGE_FLAG_ARRAY) || cap == GL_FOG_COORDINATE_ARRAY_EXT;
        if (clientArray) {
            callSlot<Member>(gc, gc->tables.executeTable, cap);
            return;
        }
        Plain<Op>::template run<Member>(gc, cap);
    }
};

// Takes effect at once in either mode; nothing is recorded.
struct AtOnce {
    template <auto Member, class... A>
    static void run(GLContext* gc, A... a)
    {
        callSlot<Member>(gc, gc->tables.executeTable, a...);
    }
};

// Neither recorded nor executed: the compressed images take no part in
// lists.
struct Nothing {
    template <auto Member, class... A>
    static void run(GLContext*, A...)
    {
    }
};

}  // namespace compileform

// The entry of one slot: finds the context and runs the form.
template <auto Member, class Context, class Form>
struct CompileEntry {
    using Fn = std::remove_cvref_t<decltype(std::declval<ProcTable>().*Member)>;

    template <class F>
    struct Of;
    template <class... A>
    struct Of<void (*)(GLContext*, A...)> {
        static void fn(GLContext* gc, A... a) { Form::template run<Member>(gc, a...); }
    };
    template <class... A>
    struct Of<void (*)(A...)> {
        static void fn(A... a) { Form::template run<Member>(Context::get(), a...); }
    };

    static constexpr Fn entry = &Of<Fn>::fn;
};
