// Seeded random sequences of GL 1.2 calls, valid and invalid, for a GL that
// must survive whatever a program sends it.  Every step draws one action
// from a weighted table: state setters, matrices and the attribute stacks,
// Begin/End groups with every attribute form (and now and then a command
// GL forbids there), client arrays and the draw calls, display lists
// compiled, executed and called inside Begin/End, feedback and selection
// (entered for a while, so that every other action also runs in those
// modes), evaluators, textures and pixel rectangles of small images, the
// Get queries, and switches between two contexts that share their lists.
// A second thread runs its own sequence at the same time on a third
// context of the same share group.
//
// Each action knows the error GL 1.2 records for what it sent (it makes at
// most one mistake at a time), and the program compares that with
// glGetError after the action; a query's answer is checked against the
// guard bytes around the program's buffer.  Lists and texture names are
// taken from a range of each thread's own, so that what one thread does to
// the share group cannot change the error another thread expects.
//
//   random_gl [--seed N] [--steps N] [--threads 1|2 | --stream 1] [--verbose]
//
// (--stream 1: the second thread's sequence alone, on the main thread).
//
// prints one line per mismatch ("seed S thread T step N ACTION: expected
// X, got Y"), then a summary, and exits 1 when anything did not match.
// The same seed gives the same sequence of each thread on any GL.
#include "random_gl.h"

#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace rgl {

const char* errorName(GLenum e)
{
    switch (e) {
    case GL_NO_ERROR: return "GL_NO_ERROR";
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "an unknown error";
    }
}

// What an action found besides the error: a buffer written past its end,
// a count out of range.
void Session::fault(const char* what)
{
    std::lock_guard<std::mutex> hold(shared->printLock);
    std::printf("seed %" PRIu64 " thread %d step %d %s: %s%s%s\n", seed, thread, step, action, what,
                detail[0] ? " -- " : "", detail);
    ++shared->mismatches;
}

void Session::note(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(detail, sizeof detail, format, args);
    va_end(args);
    if (shared->verbose) {
        std::lock_guard<std::mutex> hold(shared->printLock);
        std::printf("    %s\n", detail);
        std::fflush(stdout);
    }
}

void Session::check(GLenum expected)
{
    GLenum got = glGetError();
    if (got != expected) {
        char text[160];
        std::snprintf(text, sizeof text, "expected %s, got %s", errorName(expected), errorName(got));
        fault(text);
    }
    // Each action makes at most one mistake, so at most one flag is set.
    for (int drained = 0; got != GL_NO_ERROR && drained < 8; ++drained) {
        got = glGetError();
        if (got != GL_NO_ERROR) {
            char text[160];
            std::snprintf(text, sizeof text, "a second error, %s", errorName(got));
            fault(text);
        }
    }
}

namespace {

struct Options {
    uint64_t seed = 1;
    int calls = 1000;
    int threads = 2;
    int stream = 0;  // the sequence the main thread runs (1: the second thread's, alone)
    bool verbose = false;
};

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seed" && i + 1 < argc)
            o.seed = std::strtoull(argv[++i], nullptr, 0);
        else if (a == "--steps" && i + 1 < argc)
            o.calls = std::atoi(argv[++i]);
        else if (a == "--threads" && i + 1 < argc)
            o.threads = std::atoi(argv[++i]);
        else if (a == "--stream" && i + 1 < argc)
            o.stream = std::atoi(argv[++i]), o.threads = 1;
        else if (a == "--verbose")
            o.verbose = true;
        else
            return false;
    }
    return (o.threads == 1 || o.threads == 2) && (o.stream == 0 || o.stream == 1);
}

}  // namespace

int run(int argc, char** argv, Backend& backend)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: random_gl [--seed N] [--steps N] [--threads 1|2 | --stream 1] [--verbose]\n");
        return 2;
    }
    if (!backend.open(o.threads + 1))
        return 1;
    prepareProgram(backend);
    Shared shared;
    shared.verbose = o.verbose;

    // The second thread's sequence comes from its own stream of the seed.
    std::thread second;
    if (o.threads == 2)
        second = std::thread([&] {
            Session s(shared, backend, o.seed, 1, 2);
            s.bindCurrent();
            s.runSteps(o.calls / 2);
            s.finish();
            backend.unbind();
        });
    Session s(shared, backend, o.seed, o.stream, 0);
    s.bindCurrent();
    s.runSteps(o.stream ? o.calls / 2 : o.calls);
    s.finish();
    if (second.joinable())
        second.join();
    backend.unbind();
    backend.close();

    std::printf("random_gl: seed %" PRIu64 ", %d steps, %d mismatches\n", o.seed,
                o.calls + (o.threads == 2 ? o.calls / 2 : 0), shared.mismatches.load());
    return shared.mismatches ? 1 : 0;
}

}  // namespace rgl
