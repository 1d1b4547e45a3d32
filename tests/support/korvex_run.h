// Runs a command line (a program under korvex-run, usually) with its
// standard output and error captured, for tests that compare them whole.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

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
