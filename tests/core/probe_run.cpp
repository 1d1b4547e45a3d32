/*
 * Runs the command through the shell with both outputs redirected into a fresh temporary
 * directory, then reads them back and deletes them.
 */
#include "probe_run.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

ProbeRun runProbe(const std::string& environment, const std::string& options, const std::string& program)
{
    ProbeRun r{"", -1, "", ""};
    char dir[] = "/tmp/korvex-probe-XXXXXX";
    // mkdtemp writes the final name into dir; on failure the status stays -1.
    if (!mkdtemp(dir))
        return r;
    const std::string out = std::string(dir) + "/out", err = std::string(dir) + "/err";
    r.command = "env -u LIBGL_DEBUG " + environment + " " KORVEX_RUN " --quiet " + options + " -- " + program + " >" +
                out + " 2>" + err;
    const int status = std::system(r.command.c_str());
    if (WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    r.out = slurp(out);
    r.err = slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    // rmdir removes empty directories only, so the two files go first.
    rmdir(dir);
    return r;
}
