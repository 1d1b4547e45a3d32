// Reading a report of the geometry probe back.
#include "geometry_scenes.h"

#include <sstream>

// Each line becomes one record in report order: name, kind, type and count, then numbers until one
// fails to read. Lines without those four fields are skipped.
std::vector<GeometryRecord> parseGeometryReport(const std::string& text)
{
    std::vector<GeometryRecord> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        GeometryRecord r{};
        if (line.rfind("error ", 0) == 0) {
            r.name = "error";
            r.kind = 'e';
            // Base 16 accepts the 0x prefix, so "error 0x0502" gives 1282.
            r.count = std::stol(line.substr(6), nullptr, 16);
            records.push_back(r);
            continue;
        }
        if (!(fields >> r.name >> r.kind >> r.type >> r.count))
            continue;
        for (double v; fields >> v;)
            r.values.push_back(v);
        records.push_back(r);
    }
    return records;
}
