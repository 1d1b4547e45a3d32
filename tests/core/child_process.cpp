/*
 * Forks so that code which ends its process cannot end the test, gathers the child's standard
 * output through a pipe, and reduces the way it ended to one code.
 */
#include "child_process.h"

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace fakeadapter {

ChildResult runInChild(const std::function<void()>& fn)
{
    // Text still buffered here would be copied by the fork and printed again into the captured
    // output.
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0)
        return {-2, "pipe failed"};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        fn();
        std::fflush(stdout);
        _exit(255);
    }
    // While the parent held this write end open, the read loop would never see end of file.
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    return {code == 255 ? -1 : code, out};
}

}  // namespace fakeadapter
