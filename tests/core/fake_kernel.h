// A stand-in for the adapter's kernel module inside a test executable: the
// executable's own ioctl() takes every request on the fake descriptor,
// records it and answers from a script; other descriptors go to the system.
// The descriptor is a memory file, so libdrm maps its handles as offsets.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace fakekernel {

struct Call {
    uint32_t code;
    std::vector<uint32_t> words;  // the record as the driver passed it
};

// What the kernel does with one request: fill the record (it may write the
// answer words) and return the ioctl result, setting errno on failure.
using Handler = std::function<int(uint32_t code, uint32_t* record)>;

extern int fd;
extern std::vector<Call> calls;
extern Handler handler;

// Opens the memory file (size bytes) and clears the record of calls; the
// handler answers 0 until replaced.
void open(uint32_t size = 1 << 20);
void close();

void setErrno(int e);

// A handler answer: fail with errno e.
inline int fail(int e)
{
    setErrno(e);
    return -1;
}

}  // namespace fakekernel
