// The kernel-module requests: codes, record layouts and each request's own
// result convention, against a scripted kernel.
#include <gtest/gtest.h>

#include "core/kernel.h"
#include "fake_kernel.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using fakekernel::Call;

// Opens a fresh scripted kernel around each test. A test sets fakekernel::handler to script the
// answers, calls a wrapper with fakekernel::fd, then reads the recorded requests from
// fakekernel::calls.
class KernelRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakekernel::open();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no wrapper runs on a
        // bad descriptor.
        ASSERT_GE(fakekernel::fd, 0);
    }
    void TearDown() override { fakekernel::close(); }
    // Returns the sole recorded request. With several it records a failure and returns the first;
    // with none, at() throws and ends the test. The result refers into fakekernel::calls, so it
    // must not be used after calls.clear(), and a test that makes a second request has to clear
    // the list before asking again.
    static const Call& only()
    {
        EXPECT_EQ(fakekernel::calls.size(), 1u);
        return fakekernel::calls.at(0);
    }
};

// One request per row: how the driver calls it, what the kernel answers,
// and what the wrapper must have sent and returned.
struct RequestCase {
    const char* name;
    std::function<int(int fd)> call;
    fakekernel::Handler kernel;
    uint32_t code;
    // Only a prefix is checked: an empty list accepts whatever was sent, and words left off the
    // end go unchecked.
    std::vector<uint32_t> sent;  // words the driver wrote; compared as far as given
    // What the wrapper returns, which depends on the request: 0, a raw -1, a negative errno or a
    // value taken from the answer.
    int result;
};

std::ostream& operator<<(std::ostream& os, const RequestCase& c)
{
    return os << c.name;
}

// Succeeds without touching the record, so any answer word the wrapper reads back still holds what
// it sent.
int answerOk(uint32_t, uint32_t*)
{
    return 0;
}
// Builds a handler that fails each request with errno e. Whether the caller then sees -1 or -e is
// the wrapper's own convention: UnlockHardware turns EINVAL into -1, while ReleaseMutex turns
// EBUSY into -EBUSY.
fakekernel::Handler failWith(int e)
{
    return [e](uint32_t, uint32_t*) { return fakekernel::fail(e); };
}

// Gives the rows that need an out pointer somewhere to write. The table does not check its value;
// OutWordsFollowTheAnswer covers the out words.
uint32_t outWord;

// Some rows pin down single bits. GrabMutex is passed 3 but must send 1, and its result follows
// bit 0x10 of answer word 0: 0x10 gives 1, while 0x2f, which has other bits set but not that one,
// gives 0. AcquireWID is passed 3 and 3, which must arrive as 1 in word 2 and 2 in word 4, with
// word 3 sent as zero. ValidateCurrentFrameRenderingBuffer returns the answer's word 1, or the
// caller's own value when the request fails.
const RequestCase kRequestCases[] = {
    {"UnlockHardwareOk", [](int fd) { return korvex_UnlockHardware(fd, 7); }, answerOk, 0x4008642b, {7, 0}, 0},
    // The raw ioctl result, not -errno.
    {"UnlockHardwareFailsRaw", [](int fd) { return korvex_UnlockHardware(fd, 7); }, failWith(EINVAL), 0x4008642b,
     {7, 0}, -1},
    {"ReleaseMutex", [](int fd) { return korvex_ReleaseMutex(fd, 0x55); }, answerOk, 0x40086443, {0x55, 0}, 0},
    {"ReleaseMutexFails", [](int fd) { return korvex_ReleaseMutex(fd, 0x55); }, failWith(EBUSY), 0x40086443,
     {0x55, 0}, -EBUSY},
    {"GrabMutexGranted", [](int fd) { return korvex_GrabMutex(fd, 9, 3); },
     [](uint32_t, uint32_t* r) { r[0] = 0x10; return 0; }, 0xc0086442, {9, 1}, 1},
    {"GrabMutexNotGranted", [](int fd) { return korvex_GrabMutex(fd, 9, 0); },
     [](uint32_t, uint32_t* r) { r[0] = 0x2f; return 0; }, 0xc0086442, {9, 0}, 0},
    // A negative ioctl result comes back unchanged (callers end the process).
    {"GrabMutexFailsRaw", [](int fd) { return korvex_GrabMutex(fd, 9, 1); }, failWith(EINTR), 0xc0086442, {9, 1},
     -1},
    {"FreeMutex", [](int fd) { return korvex_FreeMutex(fd, 12); }, answerOk, 0x40046446, {12}, 0},
    {"RegisterTextureRegistered", [](int fd) { return korvex_RegisterTexture(fd, 4321); }, answerOk, 0x40086447,
     {4321}, 0},
    // A positive answer names a dead client whose memory must be reclaimed.
    {"RegisterTextureNamesDeadClient", [](int fd) { return korvex_RegisterTexture(fd, 4321); },
     [](uint32_t, uint32_t* r) { r[1] = 999; return 0; }, 0x40086447, {4321}, 999},
    {"RegisterTextureFails", [](int fd) { return korvex_RegisterTexture(fd, 4321); }, failWith(ENOSPC), 0x40086447,
     {4321}, -ENOSPC},
    {"UnregisterTexture", [](int fd) { return korvex_UnregisterTexture(fd, 4321); }, answerOk, 0x40046448, {4321},
     0},
    {"EnableAuthentication", [](int fd) { return korvex_EnableAuthentication(fd, 1); }, answerOk, 0x4004644a, {1},
     0},
    {"FlushCache", [](int fd) { return korvex_FlushCache(fd); }, answerOk, 0x644e, {}, 0},
    {"FlushCacheFails", [](int fd) { return korvex_FlushCache(fd); }, failWith(ENODEV), 0x644e, {}, -ENODEV},
    {"RmMap", [](int fd) { return korvex_RmMap(fd, 0xabc000); }, answerOk, 0x40186450, {0, 0, 0, 0, 0xabc000}, 0},
    {"WaitForVerticalRetrace", [](int fd) { return korvex_WaitForVerticalRetrace(fd); }, answerOk, 0x6454, {}, 0},
    {"ReleaseTextureMutex", [](int fd) { return korvex_ReleaseTextureMutex(fd); }, answerOk, 0x6456, {}, 0},
    // Window-table index, not the window id.
    {"VSStereo", [](int fd) { return korvex_VSStereo(fd, 5); }, answerOk, 0x40046457, {5}, 0},
    {"ValidateFrameAnswered", [](int fd) { return int(korvex_ValidateCurrentFrameRenderingBuffer(fd, 3, 1)); },
     [](uint32_t, uint32_t* r) { r[1] = 0; return 0; }, 0xc0086458, {3, 1}, 0},
    {"ValidateFrameFailsKeepsBit", [](int fd) { return int(korvex_ValidateCurrentFrameRenderingBuffer(fd, 3, 1)); },
     failWith(EIO), 0xc0086458, {3, 1}, 1},
    {"GetCtxHandle", [](int fd) { return korvex_GetCtxHandle(fd, 0x42, &outWord); },
     [](uint32_t, uint32_t* r) { r[1] = 0x5000; return 0; }, 0xc0086459, {0x42}, 0},
    {"AcquireWIDMasksFlags", [](int fd) { return korvex_AcquireWID(fd, 11, 0x400001, 3, 3, &outWord); },
     [](uint32_t, uint32_t* r) { r[3] = 6; return 0; }, 0xc0146451, {11, 0x400001, 1, 0, 2}, 0},
    {"AcquireWIDFails", [](int fd) { return korvex_AcquireWID(fd, 11, 0x400001, 0, 0, &outWord); },
     failWith(ENOSPC), 0xc0146451, {11, 0x400001, 0, 0, 0}, -ENOSPC},
    {"InitIrqPassesRecord",
     [](int fd) {
         // The caller's record has to reach the kernel with its words unchanged, as the expected
         // list repeats them.
         static uint32_t rec[2] = {0x1234, 0x5678};
         return korvex_InitIrq(fd, rec);
     },
     answerOk, 0xc0086455, {0x1234, 0x5678}, 0},
    {"ClientDmaOk",
     [](int fd) {
         static uint32_t rec[17] = {1, 2, 3};
         return korvex_ClientDma(fd, rec);
     },
     answerOk, 0x40446444, {1, 2, 3}, 0},
    // With bit 0x20 the caller reports the I/O error itself.
    {"ClientDmaEioLeftToCaller",
     [](int fd) {
         static uint32_t rec[17] = {};
         // Word 16 is the last of the 17. With this bit set, EIO comes back as -EIO instead of
         // ending the process.
         rec[16] = 0x20;
         return korvex_ClientDma(fd, rec);
     },
     failWith(EIO), 0x40446444, {}, -EIO},
    {"ClientDmaOtherError",
     [](int fd) {
         // Bit 0x20 is clear here, yet the call still returns: of the errors tried in these tests,
         // only EIO ends the process.
         static uint32_t rec[17] = {};
         return korvex_ClientDma(fd, rec);
     },
     failWith(EFAULT), 0x40446444, {}, -EFAULT},
};

// Joins the fixture with the row parameter, so every row runs against its own freshly opened
// kernel.
class KernelRequestTable : public KernelRequests, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(KernelRequestTable, SendsRecordAndConvertsAnswer)
{
    const RequestCase& c = GetParam();
    // The handler must be in place before the wrapper runs, since the wrapper issues its request
    // at once.
    fakekernel::handler = c.kernel;
    EXPECT_EQ(c.call(fakekernel::fd), c.result);
    // Also proves that the wrapper asked exactly once; a hidden retry or an extra request would
    // fail here.
    const Call& call = only();
    EXPECT_EQ(call.code, c.code);
    // Fatal, because the loop below indexes call.words up to the number of expected words.
    ASSERT_GE(call.words.size(), c.sent.size());
    for (size_t i = 0; i < c.sent.size(); ++i)
        EXPECT_EQ(call.words[i], c.sent[i]) << "word " << i;
}

INSTANTIATE_TEST_SUITE_P(Kernel, KernelRequestTable, ::testing::ValuesIn(kRequestCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One handler serves both wrappers by looking at the request code. It shows which answer word each
// one hands out: word 1 for GetCtxHandle and word 3 for AcquireWID.
TEST_F(KernelRequests, OutWordsFollowTheAnswer)
{
    fakekernel::handler = [](uint32_t code, uint32_t* r) {
        if (code == kxioctl::kGetCtxHandle)
            r[1] = 0x7000;
        if (code == kxioctl::kAcquireWID)
            r[3] = 30;
        return 0;
    };
    uint32_t handle = 0, wid = 0;
    EXPECT_EQ(korvex_GetCtxHandle(fakekernel::fd, 1, &handle), 0);
    EXPECT_EQ(korvex_AcquireWID(fakekernel::fd, 1, 2, 0, 0, &wid), 0);
    EXPECT_EQ(handle, 0x7000u);
    EXPECT_EQ(wid, 30u);
}

TEST_F(KernelRequests, AllocMutexAnswersIdAndZeroAfterFailure)
{
    fakekernel::handler = [](uint32_t, uint32_t* r) { r[0] = 0x31; return 0; };
    // Starts at a value that neither call should leave behind: the first must replace it with
    // 0x31, and the failing one must then clear that to 0 rather than keep the old id.
    uint32_t id = 5;
    EXPECT_EQ(korvex_AllocMutex(fakekernel::fd, &id), 0);
    EXPECT_EQ(id, 0x31u);
    // Checked before the second request, because only() accepts a single recorded call.
    EXPECT_EQ(only().code, 0x80046445u);
    fakekernel::handler = failWith(ENOMEM);
    EXPECT_EQ(korvex_AllocMutex(fakekernel::fd, &id), -ENOMEM);
    EXPECT_EQ(id, 0u);
}

// The handler answers 1 twice and 0 on the third round, so three requests are expected. A positive
// ioctl result means ask again, whereas a negative one is returned at once, as the
// GrabMutexFailsRaw row shows.
TEST_F(KernelRequests, GrabMutexRetriesWhileKernelAnswersPositive)
{
    int round = 0;
    fakekernel::handler = [&](uint32_t, uint32_t* r) {
        if (++round < 3) {
            r[0] = 0xdead;  // scribbled; the retry must send the id again
            return 1;
        }
        // Keeps the id that was sent and adds the grant bit: 9 becomes 0x19, which the wrapper
        // must report as 1.
        r[0] |= 0x10;
        return 0;
    };
    EXPECT_EQ(korvex_GrabMutex(fakekernel::fd, 9, 1), 1);
    ASSERT_EQ(fakekernel::calls.size(), 3u);
    // The calls hold the words as they were sent, before the handler changed them. A wrapper that
    // reused the answered record would show 0xdead in the second call.
    for (const Call& c : fakekernel::calls)
        EXPECT_EQ(c.words[0], 9u);
}

TEST_F(KernelRequests, LockHardwareRetriesOtherErrorsSilently)
{
    int round = 0;
    // Fails rounds 1 to 3 with EINTR and succeeds on round 4, hence the four recorded calls below.
    fakekernel::handler = [&](uint32_t, uint32_t*) { return ++round < 4 ? fakekernel::fail(EINTR) : 0; };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(korvex_LockHardware(fakekernel::fd, 0x21), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(fakekernel::calls.size(), 4u);
    EXPECT_EQ(fakekernel::calls[0].code, 0x4008642au);
    EXPECT_EQ(fakekernel::calls[0].words, (std::vector<uint32_t>{0x21, 0}));
}

class LockHardwareFatal : public KernelRequests, public ::testing::WithParamInterface<int> {};

// The errors that LockHardware does not retry. The exit status keeps only the low eight bits of
// the negated errno: ENOMEM is 12 on Linux, so the process ends with 244.
TEST_P(LockHardwareFatal, EndsProcessWithNegatedErrno)
{
    int e = GetParam();
    fakekernel::handler = failWith(e);
    // The call runs in a child process, so the test itself survives the exit. The pattern is
    // anchored at both ends: the message must be all that is written to stderr.
    EXPECT_EXIT(korvex_LockHardware(fakekernel::fd, 1), ::testing::ExitedWithCode((-e) & 0xff),
                "^korvex: LockHardware failed with kernel error code " + std::to_string(e) + "\n$");
}

INSTANTIATE_TEST_SUITE_P(Kernel, LockHardwareFatal, ::testing::Values(ENOMEM, ENODEV, EINVAL),
                         [](const auto& info) { return "errno" + std::to_string(info.param); });

TEST_F(KernelRequests, ClientDmaEioEndsProcessUnlessCallerReports)
{
    fakekernel::handler = failWith(EIO);
    // Word 16 stays zero, so bit 0x20 is clear and the wrapper has to handle the EIO itself.
    // Compare the ClientDmaEioLeftToCaller row, where the same error is returned.
    static uint32_t rec[17] = {};
    EXPECT_EXIT(korvex_ClientDma(fakekernel::fd, rec), ::testing::ExitedWithCode(1),
                "^Fatal DMA error \\(EIO\\) - aborting client\n$");
}

TEST_F(KernelRequests, AllocDMABufsRefusesCountZeroAndUnknownTypeWithoutAsking)
{
    // A recognisable non-null value shows that a refused argument leaves the caller's pointer
    // alone. This differs from a failure in the kernel, after which the pointer is null.
    DmaBufferList* list = reinterpret_cast<DmaBufferList*>(0x1);
    EXPECT_EQ(korvex_AllocDMABufs(fakekernel::fd, 0, &list, 0), -EINVAL);
    EXPECT_EQ(korvex_AllocDMABufs(fakekernel::fd, 2, &list, 3), -EINVAL);
    EXPECT_EQ(korvex_AllocDMABufs(fakekernel::fd, 2, &list, -1), -EINVAL);
    EXPECT_EQ(list, reinterpret_cast<DmaBufferList*>(0x1));
    EXPECT_TRUE(fakekernel::calls.empty());
}

// A kernel that hands out 4 KB buffers at map handle 0x10000 and, for the
// non-AGP types, writes each buffer's bus address into its first word.
int allocBuffers(uint32_t code, uint32_t* r)
{
    if (code == kxioctl::kAllocDMABufs) {
        r[1] = 0x10000;
        r[3] = 4096;
        // Word 4 is the buffer type. For type 1 nothing is written into the buffers, because there
        // the bus address is worked out from the handle.
        if (r[4] != 1) {
            for (uint32_t i = 0; i < r[2]; ++i) {
                // The bus addresses lie 0x3000 apart while the buffers lie 4096 apart. A wrapper
                // that computed them from the buffer size instead of reading each first word would
                // fail from buffer 1 on.
                uint32_t bus = 0x80000000u + 0x3000 * i;
                // The fake descriptor can be written like a file, and the wrapper later maps the
                // same bytes at the same offset.
                EXPECT_EQ(pwrite(fakekernel::fd, &bus, 4, off_t(0x10000 + 4096 * i)), 4);
            }
        }
    }
    // Other requests, such as the one that frees the buffers, simply succeed.
    return 0;
}

class DmaBufferTypes : public KernelRequests, public ::testing::WithParamInterface<int> {};

// Takes each accepted type through the whole life of a list: allocate, map, read the bus
// addresses, write through the mapping and free.
TEST_P(DmaBufferTypes, MapsBuffersAndTakesBusAddresses)
{
    int type = GetParam();
    fakekernel::handler = allocBuffers;
    DmaBufferList* list = nullptr;
    ASSERT_EQ(korvex_AllocDMABufs(fakekernel::fd, 3, &list, type), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(fakekernel::calls[0].code, 0xc0146440u);
    // The record is five words, and its first word, 20, equals its size in bytes. Words 1 and 3 go
    // out as zero and come back as the handle and the buffer size.
    EXPECT_EQ(fakekernel::calls[0].words, (std::vector<uint32_t>{20, 0, 3, 0, uint32_t(type)}));
    EXPECT_EQ(list->handle, 0x10000u);
    EXPECT_EQ(list->type, uint32_t(type));
    EXPECT_EQ(list->size, 4096u);
    EXPECT_EQ(list->count, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // The buffers must follow one another without gaps in a single mapping.
        EXPECT_EQ(static_cast<char*>(list->entries[i].address), static_cast<char*>(list->entries[0].address) + 4096 * i);
        // For buffer 2, type 1 expects 0x10000 + 0x2000 = 0x12000, and the other types expect
        // 0x80000000 + 0x6000 = 0x80006000.
        uint32_t bus = type == 1 ? 0x10000 + 4096 * i : 0x80000000u + 0x3000 * i;
        EXPECT_EQ(list->entries[i].busAddress, bus) << "buffer " << i;
    }
    // The mapping is the kernel's memory at the handle.
    static_cast<uint32_t*>(list->entries[1].address)[1] = 0xfeed;
    uint32_t back = 0;
    // Reads the second word of buffer 1, at 0x10000 + 4096 + 4 = 0x11004. The value can only be
    // there if the mapping is shared with the descriptor; a private one would keep the write to
    // itself.
    EXPECT_EQ(pread(fakekernel::fd, &back, 4, 0x10000 + 4096 + 4), 4);
    EXPECT_EQ(back, 0xfeedu);

    // Drops the allocation request, so that index 0 below is the free request. The list belongs to
    // the wrapper after a successful free and is not read again.
    fakekernel::calls.clear();
    EXPECT_EQ(korvex_FreeDMABufs(fakekernel::fd, list), 0);
    ASSERT_EQ(fakekernel::calls.size(), 1u);
    EXPECT_EQ(fakekernel::calls[0].code, 0x40146441u);
    EXPECT_EQ(fakekernel::calls[0].words[0], 20u);
    EXPECT_EQ(fakekernel::calls[0].words[1], 0x10000u);
}

INSTANTIATE_TEST_SUITE_P(Kernel, DmaBufferTypes, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return "type" + std::to_string(info.param); });

TEST_F(KernelRequests, AllocDMABufsFailureLeavesNoList)
{
    fakekernel::handler = failWith(ENOMEM);
    // Starts non-null so that the null check below proves the wrapper cleared it.
    DmaBufferList* list = reinterpret_cast<DmaBufferList*>(0x1);
    EXPECT_EQ(korvex_AllocDMABufs(fakekernel::fd, 2, &list, 0), -ENOMEM);
    EXPECT_EQ(list, nullptr);
}

TEST_F(KernelRequests, AllocDMABufsReturnsMapFailureAndFreesKernelBuffers)
{
    // Buffers of size 0 cannot be mapped: the map's error comes back and the
    // kernel buffers are released.
    fakekernel::handler = [](uint32_t code, uint32_t* r) {
        if (code == kxioctl::kAllocDMABufs) {
            r[1] = 0x10000;
            // Linux mmap refuses a length of zero with EINVAL, which is the error expected below
            // although the kernel request itself succeeded.
            r[3] = 0;
        }
        return 0;
    };
    DmaBufferList* list = reinterpret_cast<DmaBufferList*>(0x1);
    EXPECT_EQ(korvex_AllocDMABufs(fakekernel::fd, 2, &list, 0), -EINVAL);
    EXPECT_EQ(list, nullptr);
    // The second request is the release, and it must carry the handle from the first answer;
    // otherwise the kernel would keep buffers that no list refers to.
    ASSERT_EQ(fakekernel::calls.size(), 2u);
    EXPECT_EQ(fakekernel::calls[1].code, 0x40146441u);
    EXPECT_EQ(fakekernel::calls[1].words[1], 0x10000u);
}

TEST_F(KernelRequests, FreeDMABufsKeepsListWhenKernelRefuses)
{
    fakekernel::handler = allocBuffers;
    DmaBufferList* list = nullptr;
    ASSERT_EQ(korvex_AllocDMABufs(fakekernel::fd, 1, &list, 2), 0);
    // Replaces the handler only after the allocation has succeeded, so just the free request is
    // refused.
    fakekernel::handler = failWith(EBUSY);
    EXPECT_EQ(korvex_FreeDMABufs(fakekernel::fd, list), -EBUSY);
    EXPECT_EQ(list->handle, 0x10000u);  // still the caller's
}

// A byte range and the number of 4096-byte pages it touches.
struct PageCase {
    uint32_t start, length, pages;
};

class LockPagesCount : public KernelRequests, public ::testing::WithParamInterface<PageCase> {};

// The count depends on the first and last byte, not on the length alone. Eight bytes from 0x1ffc
// end at 0x2003 and touch 2 pages; 0x2000 bytes from 0x1800 end at 0x37ff and touch 3, although
// the length is that of two pages.
TEST_P(LockPagesCount, CountsTouchedPages)
{
    const PageCase& c = GetParam();
    fakekernel::handler = [](uint32_t, uint32_t* r) { r[0] = 0x77; return 0; };
    PageLockList* list = nullptr;
    // The start addresses are plain numbers that need no memory behind them, because the scripted
    // handler never follows them.
    ASSERT_EQ(korvex_LockPages(fakekernel::fd, reinterpret_cast<void*>(uintptr_t(c.start)), c.length, &list), 0);
    const Call& call = only();
    EXPECT_EQ(call.code, 0xc014644cu);
    EXPECT_EQ(call.words[1], c.start);
    EXPECT_EQ(call.words[2], c.length);
    EXPECT_EQ(call.words[3], c.pages);
    // The kernel is given the address of the list's own page array as a 32-bit word, so the array
    // has to exist before the request is made.
    EXPECT_EQ(call.words[4], uint32_t(reinterpret_cast<uintptr_t>(list->pageArray)));
    EXPECT_EQ(list->handle, 0x77u);
    EXPECT_EQ(list->pages, c.pages);
    // Needed because only() insists on a single request. From here on, the reference call must no
    // longer be used.
    fakekernel::calls.clear();
    EXPECT_EQ(korvex_UnlockPages(fakekernel::fd, list), 0);
    EXPECT_EQ(only().code, 0x4014644du);
    EXPECT_EQ(only().words[0], 0x77u);
}

INSTANTIATE_TEST_SUITE_P(Kernel, LockPagesCount,
                         ::testing::Values(PageCase{0x1ffc, 8, 2}, PageCase{0x1000, 4096, 1},
                                           PageCase{0x1000, 4097, 2}, PageCase{0x1fff, 1, 1},
                                           PageCase{0x1800, 0x2000, 3}),
                         [](const auto& info) {
                             // The length is part of the name because start 0x1000 occurs twice,
                             // and GoogleTest needs distinct names within a suite.
                             return "start" + std::to_string(info.param.start) + "_len" +
                                    std::to_string(info.param.length);
                         });

// A null start and a zero length are refused before the kernel is asked. A request the kernel
// itself refuses returns its negative errno and leaves the caller without a list.
TEST_F(KernelRequests, LockPagesRefusesEmptyRanges)
{
    PageLockList* list = nullptr;
    EXPECT_EQ(korvex_LockPages(fakekernel::fd, nullptr, 8, &list), -EINVAL);
    EXPECT_EQ(korvex_LockPages(fakekernel::fd, reinterpret_cast<void*>(0x1000), 0, &list), -EINVAL);
    EXPECT_TRUE(fakekernel::calls.empty());
    fakekernel::handler = failWith(EFAULT);
    EXPECT_EQ(korvex_LockPages(fakekernel::fd, reinterpret_cast<void*>(0x1000), 8, &list), -EFAULT);
    EXPECT_EQ(list, nullptr);
}

TEST_F(KernelRequests, ModuleParmSendsAtMost255Characters)
{
    std::string longParameter(300, 'k');
    EXPECT_EQ(korvex_ModuleParm(fakekernel::fd, longParameter.c_str()), 0);
    const Call& call = only();
    EXPECT_EQ(call.code, 0x4100644fu);
    // 64 words are 256 bytes: room for 255 characters and the terminating zero, so the
    // 300-character parameter is cut.
    ASSERT_EQ(call.words.size(), 64u);
    const char* bytes = reinterpret_cast<const char*>(call.words.data());
    EXPECT_EQ(std::string(bytes, 255), std::string(255, 'k'));
    EXPECT_EQ(bytes[255], '\0');

    fakekernel::calls.clear();
    EXPECT_EQ(korvex_ModuleParm(fakekernel::fd, "agp=1"), 0);
    const char* shortBytes = reinterpret_cast<const char*>(only().words.data());
    EXPECT_STREQ(shortBytes, "agp=1");
    // "agp=1" fills bytes 0 to 4 and its terminator byte 5. The rest of the record must be zero
    // too, so that no leftover bytes reach the kernel.
    for (int i = 6; i < 256; ++i)
        EXPECT_EQ(shortBytes[i], '\0');
}

// The first request goes out as all zeros and learns the text length from word 0. The wrapper then
// provides a buffer, puts its address in word 1 and asks again for the text.
TEST_F(KernelRequests, GetKernelInfoTwoCallProtocol)
{
    fakekernel::handler = [](uint32_t, uint32_t* r) {
        r[0] = 5;
        // Copies five characters without a terminator, so the string comparison below also shows
        // that the wrapper adds one.
        if (r[1] != 0)
            std::memcpy(reinterpret_cast<char*>(uintptr_t(r[1])), "kvx23", 5);
        for (int i = 0; i < 5; ++i)
            r[2 + i] = 100 + i;
        return 0;
    };
    KernelInfo info{};
    ASSERT_EQ(korvex_GetKernelInfo(fakekernel::fd, &info), 0);
    ASSERT_EQ(fakekernel::calls.size(), 2u);
    EXPECT_EQ(fakekernel::calls[0].code, 0xc01c6452u);
    EXPECT_EQ(fakekernel::calls[0].words, std::vector<uint32_t>(7, 0));
    EXPECT_STREQ(info.text, "kvx23");
    EXPECT_EQ(info.words[0], 100u);
    EXPECT_EQ(info.words[4], 104u);
    // Freeing also resets the pointer, so the structure does not keep the address of released
    // text.
    korvex_FreeKernelInfo(&info);
    EXPECT_EQ(info.text, nullptr);
    EXPECT_EQ(korvex_GetKernelInfo(fakekernel::fd, nullptr), -EINVAL);
}

TEST_F(KernelRequests, GetKernelInfoWithoutTextMakesOneCall)
{
    // Word 0 stays zero, which means there is no text: no buffer is needed, and the numbers are
    // taken from this single answer.
    fakekernel::handler = [](uint32_t, uint32_t* r) { r[2] = 1; return 0; };
    KernelInfo info{};
    ASSERT_EQ(korvex_GetKernelInfo(fakekernel::fd, &info), 0);
    EXPECT_EQ(fakekernel::calls.size(), 1u);
    EXPECT_EQ(info.text, nullptr);
    EXPECT_EQ(info.words[0], 1u);
}

// The switch is process-wide and only turns off: no other test of this
// executable asks VerifyArea.
TEST_F(KernelRequests, VerifyAreaSwitchesOffAfterEinval)
{
    char area[16];
    // EFAULT is an ordinary answer: it is returned and leaves the check switched on, so the next
    // call still reaches the kernel.
    fakekernel::handler = failWith(EFAULT);
    EXPECT_EQ(korvex_VerifyArea(fakekernel::fd, area, 16, 1), -EFAULT);
    EXPECT_EQ(fakekernel::calls.at(0).code, 0x400c6453u);
    EXPECT_EQ(fakekernel::calls.at(0).words,
              (std::vector<uint32_t>{uint32_t(reinterpret_cast<uintptr_t>(area)), 16, 1}));
    // EINVAL is reported as success, and it turns off all later checks.
    fakekernel::handler = failWith(EINVAL);
    EXPECT_EQ(korvex_VerifyArea(fakekernel::fd, area, 16, 0), 0);
    fakekernel::handler = failWith(EFAULT);
    EXPECT_EQ(korvex_VerifyArea(fakekernel::fd, area, 16, 0), 0);
    // The third call returned 0 although the handler would have failed it, and no third request
    // was recorded: the wrapper never asked.
    EXPECT_EQ(fakekernel::calls.size(), 2u);
}

}  // namespace
