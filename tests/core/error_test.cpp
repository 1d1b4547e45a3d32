// Allocation helpers and the error rule.
#include <gtest/gtest.h>

#include "core/error.h"
#include "support/context_fixture.h"

#include <cstring>
#include <unistd.h>

namespace {

// Puts a hook on the allocator for one scope. The destructor clears kxAllocFailHook to null
// instead of restoring an earlier hook, so two of these must not overlap: the inner one's end
// would switch the outer one off.
struct FailAllocations {
    explicit FailAllocations(bool (*hook)(uint32_t)) { kxAllocFailHook = hook; }
    ~FailAllocations() { kxAllocFailHook = nullptr; }
};
bool failAll(uint32_t) { return true; }

TEST(ErrorRule, FirstErrorSticks)
{
    auto gc = makeBareContext();
    _glSetError(gc.get(), GL_INVALID_ENUM);
    _glSetError(gc.get(), GL_INVALID_VALUE);
    // Of the two errors the earlier one is still held; the later call must leave bind.error alone.
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_ENUM));
    _glSetError(nullptr, GL_INVALID_VALUE);  // no context: nothing happens
}

TEST(Allocation, SizeZeroAnswersNoneWithoutError)
{
    auto gc = makeBareContext();
    EXPECT_EQ(_glMalloc(gc.get(), 0), nullptr);
    // A zero in either factor makes the product zero, so both orders are tried.
    EXPECT_EQ(_glCalloc(gc.get(), 0, 16), nullptr);
    EXPECT_EQ(_glCalloc(gc.get(), 16, 0), nullptr);
    EXPECT_EQ(_glRealloc(gc.get(), nullptr, 0), nullptr);
    EXPECT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
}

TEST(Allocation, CallocZeroFillsAndRejectsProductsBeyond32Bits)
{
    auto gc = makeBareContext();
    auto* p = static_cast<unsigned char*>(_glCalloc(gc.get(), 7, 9));
    ASSERT_NE(p, nullptr);
    // 7 elements of 9 bytes make 63 bytes.
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(p[i], 0);
    _glFree(gc.get(), p);

    // 0x10000 * 0x10001 is 0x100010000, which cut to 32 bits would be 0x10000. Without the range
    // check the caller would get a 64 KB block for a request of over 4 GB.
    EXPECT_EQ(_glCalloc(gc.get(), 0x10000, 0x10001), nullptr);
    EXPECT_EQ(gc->bind.error, GLenum(GL_OUT_OF_MEMORY));
}

TEST(Allocation, ReallocKeepsContentsAndReleasesAtSizeZero)
{
    auto gc = makeBareContext();
    auto* p = static_cast<char*>(_glMalloc(gc.get(), 8));
    // Seven letters and the terminator fill the 8 bytes exactly.
    std::memcpy(p, "korvex!", 8);
    p = static_cast<char*>(_glRealloc(gc.get(), p, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "korvex!");
    // Size 0 releases p, so no _glFree follows; a second release would free the block twice.
    EXPECT_EQ(_glRealloc(gc.get(), p, 0), nullptr);
    EXPECT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
}

TEST(Allocation, ExhaustionRecordsOutOfMemoryUnlessAnErrorIsPending)
{
    auto gc = makeBareContext();
    {
        FailAllocations fail(failAll);
        EXPECT_EQ(_glMalloc(gc.get(), 32), nullptr);
    }
    EXPECT_EQ(gc->bind.error, GLenum(GL_OUT_OF_MEMORY));

    // An error set beforehand has to survive the failed allocation.
    gc->bind.error = GL_INVALID_VALUE;
    {
        FailAllocations fail(failAll);
        EXPECT_EQ(_glCalloc(gc.get(), 4, 4), nullptr);
    }
    EXPECT_EQ(gc->bind.error, GLenum(GL_INVALID_VALUE));

    // Without a context nothing is recorded.
    FailAllocations fail(failAll);
    EXPECT_EQ(_glCalloc(nullptr, 4, 4), nullptr);
}

TEST(Allocation, FailedReallocLeavesTheOldBlockValid)
{
    auto gc = makeBareContext();
    auto* p = static_cast<char*>(_glMalloc(gc.get(), 4));
    std::memcpy(p, "abc", 4);
    {
        FailAllocations fail(failAll);
        // The result is not assigned to p, because a null would lose the only pointer to the block
        // that is still owned and freed below.
        EXPECT_EQ(_glRealloc(gc.get(), p, 64), nullptr);
    }
    EXPECT_STREQ(p, "abc");
    EXPECT_EQ(gc->bind.error, GLenum(GL_OUT_OF_MEMORY));
    _glFree(gc.get(), p);
}

// Both diagnostics print on standard output (sent to the death test's
// stderr here) and abort.
TEST(DiagnosticsDeathTest, PrintTheMessageAndAbort)
{
    // 3000 characters exceed what one message carries: the expected line holds exactly 1999 of
    // them, then the newline.
    std::string longMsg(3000, 'a');
    EXPECT_EXIT(
        {
            dup2(2, 1);
            __glError(nullptr, "bad %s %d", "value", 7);
        },
        testing::KilledBySignal(SIGABRT), "GL: error: bad value 7\n");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            __glImplementationError(nullptr, "%s", longMsg.c_str());
        },
        testing::KilledBySignal(SIGABRT), "GL: implementation error: a{1999}\n");
}

}  // namespace
