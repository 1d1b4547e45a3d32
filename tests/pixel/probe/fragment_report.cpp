// The fragment probe's report read back, for the test that compares two
// runs of it.
#include "fragment_scenes.h"

#include <sstream>

std::vector<FragmentRecord> parseFragmentReport(const std::string& text)
{
    std::vector<FragmentRecord> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        FragmentRecord r;
        if (!(fields >> r.name >> r.kind))
            continue;
        for (double v; fields >> v;)
            r.values.push_back(v);
        records.push_back(std::move(r));
    }
    return records;
}
