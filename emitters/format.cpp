#include "emitters/format.h"

std::string kxFormatName(const char* prefix, unsigned key, const char* suffix)
{
    static const char* const kTex[] = {"", "_T2F0", "_T4F0"};
    static const char* const kColor[] = {"", "_C4UB", "_C3F", "_C4F"};
    std::string name = prefix;
    name += key & 1 ? "V3D" : "V3F";
    name += kTex[(key >> 4) & 3];
    name += kColor[(key >> 1) & 3];
    if (key & 8)
        name += "_N3F";
    return name + suffix;
}
