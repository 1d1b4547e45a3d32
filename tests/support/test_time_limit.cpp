// Every test of a test executable runs under a time limit: a test that has
// not finished when it runs out, or that ends the process itself (as the
// driver does when it finds the adapter hung), is reported by name as
// failed, instead of stalling its shard until the shard's own time-out
// ends it without a word.  KORVEX_TEST_TIME_LIMIT sets the limit in
// seconds (0: none).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr unsigned kDefaultSeconds = 300;

char runningTest[512];
pid_t testProcess = 0;
unsigned limitSeconds = kDefaultSeconds;

void say(const char* text) { (void)!write(2, text, std::strlen(text)); }

void timeUp(int)
{
    say("\n[  FAILED  ] ");
    say(runningTest);
    say(" did not finish within its time limit\n");
    _exit(1);
}

// Only the test process itself: children a test forks end as they like.
void endedDuringTest()
{
    if (runningTest[0] && getpid() == testProcess) {
        say("\n[  FAILED  ] ");
        say(runningTest);
        say(" ended the process\n");
    }
}

class TimeLimit : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        std::snprintf(runningTest, sizeof runningTest, "%s.%s", test.test_suite_name(), test.name());
        testProcess = getpid();
        alarm(limitSeconds);
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        alarm(0);
        runningTest[0] = 0;
    }
};

[[maybe_unused]] const bool installed = [] {
    if (const char* v = std::getenv("KORVEX_TEST_TIME_LIMIT"))
        limitSeconds = unsigned(std::strtoul(v, nullptr, 10));
    std::signal(SIGALRM, timeUp);
    std::atexit(endedDuringTest);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TimeLimit);
    return true;
}();

}  // namespace
