/*
 * Builds the names of emitter table members from the bits of their format key. kxFormatName spells
 * out one name; kxEmitterMemberName runs it over the keys of each family in kFamilies and keeps
 * the results in a static array made on its first call. Later calls only index that array, so the
 * pointers it returns stay valid until static destruction.
 */
#include "emitters/format.h"
#include "emitters/tables.h"

#include <array>

std::string kxFormatName(const char* prefix, unsigned key, const char* suffix)
{
    static const char* const kTex[] = {"", "_T2F0", "_T4F0"};
    static const char* const kColor[] = {"", "_C4UB", "_C3F", "_C4F"};
    std::string name = prefix;
    name += key & 1 ? "V3D" : "V3F";
    // The key must be below 48, as a texture field of 3 would index past kTex. Key 0x2E gives
    // V3F_T4F0_C4F_N3F.
    name += kTex[(key >> 4) & 3];
    name += kColor[(key >> 1) & 3];
    if (key & 8)
        name += "_N3F";
    return name + suffix;
}

namespace {

// A family's names: prefix and suffix of its members and, for the tables
// with native slots, the block copy's prefix, the no-op and the colours
// the block copy takes (a bit per colour field value).
struct Family {
    const char* prefix;
    const char* suffix;
    const char* nativePrefix;
    const char* noOp;
    unsigned nativeColors;
};
constexpr Family kFamilies[] = {
    {"_glDrawArray_", "", "_glDrawArrayNative_", "_glDrawArray_NoOp", 0x5},
    {"_glDrawArray_", "_unroll", nullptr, nullptr, 0},
    {"_glDrawElements_", "", nullptr, nullptr, 0},
    {"_glDrawElements_", "_unroll", nullptr, nullptr, 0},
    {"_glMultiDrawArray_", "", "_glMultiDrawArrayNative_", "_glMultiDrawArray_NoOp", 0x7},
    {"_glMultiDrawArray_", "_unroll", nullptr, nullptr, 0},
    {"_glMultiDrawElements_", "", nullptr, nullptr, 0},
    {"_glMultiDrawElements_", "_unroll", nullptr, nullptr, 0},
};
static_assert(std::size(kFamilies) == size_t(EmitterTable::MultiDrawElementsUnroll) + 1);

}  // namespace

const char* kxEmitterMemberName(EmitterTable table, unsigned slot)
{
    static const auto names = [] {
        std::array<std::array<std::string, 2 * kFormatCount>, std::size(kFamilies)> n;
        for (size_t t = 0; t < std::size(kFamilies); ++t) {
            const Family& f = kFamilies[t];
            for (unsigned k = 0; k < kFormatCount; ++k) {
                n[t][k] = kxFormatName(f.prefix, k, f.suffix);
                // The upper 48 names stay empty here, and the lookup turns an empty name into
                // null.
                if (!f.nativePrefix)
                    continue;
                const bool native = (f.nativeColors >> ((k >> 1) & 3)) & 1;
                // Double positions take the no-op name whatever their colour. With mask 0x5,
                // colour field 3 finds its bit clear, so slot 48 + 6 repeats _glDrawArray_V3F_C4F.
                n[t][kFormatCount + k] = k & 1 ? f.noOp : native ? kxFormatName(f.nativePrefix, k) : n[t][k];
            }
        }
        return n;
    }();
    const auto& row = names[size_t(table)];
    return slot < row.size() && !row[slot].empty() ? row[slot].c_str() : nullptr;
}
