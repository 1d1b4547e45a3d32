// A line of the simulated adapter's vertex log in the form in which two
// paths that drew the same vertex agree: without the primitive's number (a
// split draw numbers its pieces apart), with the colour as bytes (a colour
// sent packed and the same colour sent as normalised floats may differ in
// the last bit of the float), and, where normals do not reach the picture
// (lighting off), without the normal.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace arraytest {

inline std::string comparableVertex(const std::string& line, bool normals = true)
{
    // Fields: primitive, mode, x y z w, r g b a, secondary r g b, nx ny nz, ...
    std::string out;
    out.reserve(line.size());
    size_t at = 0;
    for (int i = 0;; ++i) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos)
            break;
        const size_t end = std::min(line.find(' ', at), line.size());
        if (i >= 6 && i <= 9)
            out += std::to_string(std::lround(std::strtod(line.c_str() + at, nullptr) * 255.0)) + ' ';
        else if (!normals && i >= 13 && i <= 15)
            out += "- ";
        else if (i > 0)
            out.append(line, at, end - at + 1);
        at = end;
    }
    return out;
}

// The adapter's vertex log in a file of this process: start() points the
// adapter at a fresh file, take() reads what it appended since (the caller
// has made the adapter consume the commands first) and empties it.
class VertexLogFile {
public:
    ~VertexLogFile()
    {
        unsetenv("KORVEX_SIM_VERTEX_LOG");
        if (!path.empty())
            unlink(path.c_str());
    }
    void start()
    {
        // A fresh name each time: the adapter opens the file anew when the
        // name changes.
        static int serial = 0;
        if (!path.empty())
            unlink(path.c_str());
        path = "/tmp/korvex-vertex-log-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        unlink(path.c_str());
        setenv("KORVEX_SIM_VERTEX_LOG", path.c_str(), 1);
    }
    std::vector<std::string> take(bool normals = true)
    {
        std::vector<std::string> out = takeRaw();
        for (std::string& line : out)
            line = comparableVertex(line, normals);
        return out;
    }
    // The lines as the adapter wrote them.
    std::vector<std::string> takeRaw()
    {
        std::vector<std::string> out;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        std::ofstream(path, std::ios::trunc);  // the adapter keeps appending to the same file
        return out;
    }

private:
    std::string path;
};

}  // namespace arraytest
