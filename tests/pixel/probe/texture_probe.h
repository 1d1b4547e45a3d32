// The texture probe: what a GL 1.2 program sees of textures.  It walks the
// texture entry points' errors, the proxy targets and the level limits,
// the level parameters of every internal format, the read-back of levels
// stored from every client layout in every format, and copies from the
// frame buffer into levels that are and are not in use for drawing.  The
// same calls run on any GL made current on a window of kTextureProbeWidth x
// kTextureProbeHeight; the report holds one record a line:
//
//   kind key value...
//
// kinds: 'e' a GL error, 'i' integers that must agree, 'z' component sizes
// (a GL chooses its resolutions, so only whether a component is there is
// compared), 'l' a limit of the GL (its own), 'f' texel components in
// [0, 1] that agree within the precision both GLs keep.
#pragma once

#include <string>
#include <vector>

inline constexpr int kTextureProbeWidth = 32;
inline constexpr int kTextureProbeHeight = 16;

// Runs every section on the current GL and formats the report.
std::string runTextureProbe();

struct TextureRecord {
    char kind;
    std::string key;
    std::vector<double> values;
};

std::vector<TextureRecord> parseTextureReport(const std::string& text);
