// The pixel probe: a table of cases that draw, copy, clear, accumulate and
// read pixels over the formats, types and client-store settings of GL 1.2,
// on whatever GL is current on a window of kPixelWidth x kPixelHeight with
// RGBA planes (alpha included), depth, stencil and accumulation buffers.
// Each case leaves one or more records, "case/what kind count values...":
// the values are decoded elements (the probe knows the layout it asked
// for), so two GLs can be compared element by element; padding and guard
// bytes that were written count as a record of their own.
#pragma once

#include <string>
#include <vector>

inline constexpr int kPixelWidth = 40;
inline constexpr int kPixelHeight = 24;

// Groups of cases: what the platform must model for a case to agree.
enum class PixelGroup {
    Color,      // colour planes only
    Fragments,  // depth and stencil planes, masks and scissor on image writes and fills
};

// Runs every case on the current GL and formats the report.  With
// `fragments` false the Fragments group is left out.  A GL that has
// glFilterQualityQUVA passes it: the image then also takes the road of the
// nicest pixel filter (a GL without it draws the same image as ever).
std::string runPixelCases(bool fragments, void (*filterQualityQUVA)(unsigned) = nullptr);

// One record of a report.
struct PixelRecord {
    std::string name;  // case/what
    char kind;         // 'u' unsigned, 'i' signed, 'f' float elements; 'w' written padding or guard bytes; 'e' error
    int bits;          // of the element (packed fields: of the field)
    std::vector<double> values;
};

std::vector<PixelRecord> parsePixelReport(const std::string& text);
