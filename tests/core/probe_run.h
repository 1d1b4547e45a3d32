// Runs a probe program under korvex-run, as the platform's whole-stack
// tests do, and takes what it printed and how the run ended.
#pragma once

#include <string>

struct ProbeRun {
    std::string command;  // as run, for failure messages
    int status;           // the run's exit status; -1 when it did not exit
    std::string out, err;
};

// environment: variables for the run (knobs); options: korvex-run's own;
// program: the probe and its arguments.  LIBGL_DEBUG is left out.
ProbeRun runProbe(const std::string& environment, const std::string& options, const std::string& program);
