// Reading a report of the texture probe back.
#include "texture_probe.h"

#include <sstream>

// Splits the text into lines and each line into kind, key and numbers. A line lacking a kind or
// key is skipped; values stop at the first field that is not a number.
std::vector<TextureRecord> parseTextureReport(const std::string& text)
{
    std::vector<TextureRecord> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        TextureRecord r{};
        if (!(fields >> r.kind >> r.key))
            continue;
        for (double v; fields >> v;)
            r.values.push_back(v);
        records.push_back(r);
    }
    return records;
}
