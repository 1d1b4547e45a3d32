// The fragment probe: scenes of clears, bitmaps, DrawPixels, CopyPixels
// and buffer swaps under the scissor test, the stencil test and write
// mask, the depth test and the draw- and read-buffer selection, read back
// with glReadPixels.  The same scenes run on any GL 1.2 made current on a
// window of kFragmentWidth x kFragmentHeight with depth and stencil planes:
// one record a line, "name kind value...", the kind 'c' for colours (RGBA
// bytes), 'd' for depths (floats) and 's' for stencil values, each of the
// pixels of a rectangle (mostly the kFragmentSize x kFragmentSize pixels
// at the window's origin), and 'i' for one row of depths or stencil values
// read in another type (the values of that type).  The last scene draws a
// picture with the pixel paths into the back buffer, shows it and draws
// the next frame behind it; its records hold the whole window.
#pragma once

#include <string>
#include <vector>

inline constexpr int kFragmentSize = 16;
inline constexpr int kFragmentWidth = 96, kFragmentHeight = 64;

// Runs every scene on the current GL and formats the report.  swap shows
// the back buffer, or is null where the GL has no back buffer: the scene
// of the swap then draws and reads what the front and back buffers should
// hold after it in its one buffer, one after the other.
std::string runFragmentScenes(void (*swap)());

// One record of a report.
struct FragmentRecord {
    std::string name;
    char kind;
    std::vector<double> values;
};

std::vector<FragmentRecord> parseFragmentReport(const std::string& text);
