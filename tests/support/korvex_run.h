// Runs a command line (a program under korvex-run, usually) with its
// standard output and error captured, for tests that compare them whole.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kxtest {

struct RunResult {
    int status;       // as std::system answers it
    std::string out;  // standard output
    std::string err;  // standard error
};

inline std::string slurp(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The builds a test runs on: the comma-separated list it was given.
inline std::vector<std::string> targetsIn(const std::string& list)
{
    std::vector<std::string> targets;
    std::stringstream items(list);
    for (std::string t; std::getline(items, t, ',');)
        targets.push_back(t);
    return targets;
}

// A build's name as a test name: pentium3-noisse is pentium3_noisse.
inline std::string testNameOf(std::string target)
{
    for (char& c : target)
        if (c == '-')
            c = '_';
    return target;
}

inline RunResult runCaptured(const std::string& command)
{
    char dir[] = "/tmp/korvex-run-test-XXXXXX";
    if (!mkdtemp(dir))
        return {-1, "", "no temporary directory"};
    const std::string out = std::string(dir) + "/out", err = std::string(dir) + "/err";
    RunResult r{std::system((command + " >" + out + " 2>" + err).c_str()), slurp(out), slurp(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    rmdir(dir);
    return r;
}

}  // namespace kxtest
