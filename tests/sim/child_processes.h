// Forked clients for the tests of the simulated kernel module: children
// that do one thing and report it, children that hold something until they
// are killed, and waits that cannot hang a test.
#pragma once

#include <csignal>
#include <cstdint>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kxsim::test {

// Runs body in a child process; the child's exit status is body's result.
template <class F>
pid_t spawn(F body)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    return pid;
}

// The exit status of a child, or 128 + the signal that ended it.
inline int exitStatus(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Polls until cond holds or about two seconds have passed.
template <class F>
bool eventually(F cond)
{
    for (int i = 0; i < 2000; ++i) {
        if (cond())
            return true;
        usleep(1000);
    }
    return cond();
}

// Runs body (true for success) in a child that an alarm ends after the
// given time: a wait that never ends fails the test instead of hanging it.
template <class F>
pid_t spawnWithAlarm(unsigned seconds, F body)
{
    return spawn([&] {
        alarm(seconds);
        return body() ? 0 : 1;
    });
}

// Words shared with forked children.
struct SharedWords {
    volatile uint32_t* w = static_cast<volatile uint32_t*>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ~SharedWords() { munmap(const_cast<uint32_t*>(w), 4096); }
    volatile uint32_t& operator[](int i) { return w[i]; }
};

// A child that runs setup, says whether it worked in word 0 of the shared
// page (1 yes, 2 no) and then waits to be killed, holding whatever setup
// took.  Returns once the child has reported.
template <class F>
pid_t holdUntilKilled(SharedWords& shared, F setup)
{
    shared[0] = 0;
    pid_t pid = fork();
    if (pid == 0) {
        shared[0] = setup() ? 1 : 2;
        for (;;)
            pause();
    }
    while (shared[0] == 0)
        usleep(1000);
    return pid;
}

// Kills a child with SIGKILL (never a clean exit) and returns once it is
// dead: reaped, or left a zombie that still has its process id.
inline void killChild(pid_t pid, bool reap)
{
    kill(pid, SIGKILL);
    if (reap) {
        waitpid(pid, nullptr, 0);
        return;
    }
    siginfo_t info{};
    waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
}

}  // namespace kxsim::test
