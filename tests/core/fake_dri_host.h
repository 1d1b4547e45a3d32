// The host library's DRI client calls inside a test executable: each call
// is recorded by name and answers from a script (False by default).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace fakehost {
extern std::vector<std::string> calls;
extern std::map<std::string, bool> answers;  // call name -> Bool answer
extern bool directCapable;
void reset();
}  // namespace fakehost
