// Runs a piece of a test in a forked child, for the paths that end the
// process: how it ended and what it printed on standard output.
#pragma once

#include <functional>
#include <string>

namespace fakeadapter {

struct ChildResult {
    int exitCode;        // -1 when the function returned
    std::string output;  // standard output of the child
};
ChildResult runInChild(const std::function<void()>& fn);

}  // namespace fakeadapter
