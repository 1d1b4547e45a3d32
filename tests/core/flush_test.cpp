// The flush layer on the simulated device: when writers' buffers go, the
// sync pair of long primitives, the trace file, discard mode, the texture
// manager's queue and the AGP command streams.
#include <gtest/gtest.h>

#include "queue_fixture.h"

#include "child_process.h"
#include "core/trace.h"
#include "decoder/packet_decoder.h"
#include "named_packets.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using queuetest::QueueTest;

// Word offset of limit from the buffer start: the buffer size less the slack, whose byte count is
// divided by 4. It comes to 1003, the number the runLargerThanABuffer case expects in its message.
// The case lists below count from it.
constexpr uint32_t kLimitOffset = kBufferDwords - kBufferSlackBytes / 4;

// A fixed-size group ending at or past limit sends the buffer at once; one
// ending below it does not.
struct CommitCase {
    uint32_t before;  // dwords in the buffer before the group
    uint32_t words;   // the group
    bool flushes;
};

class FlushCommit : public QueueTest, public ::testing::WithParamInterface<CommitCase> {};

// The first asserts prove that fillTo reached the wanted offset without a fetch, so a fetch seen
// afterwards comes from the group alone.
TEST_P(FlushCommit, GroupReachingLimitFlushesAtOnce)
{
    const CommitCase& c = GetParam();
    bindQueue(3);
    fillTo(c.before);
    ASSERT_EQ(dataOffset(), c.before);
    ASSERT_EQ(fetched(), 0u);
    packet(c.words);
    if (c.flushes) {
        EXPECT_EQ(fetched(), 1u);
        // Offset 0 shows that the commit itself moved the context on to a buffer start; the writer
        // has no flush to call.
        EXPECT_EQ(dataOffset(), 0u);
    } else {
        EXPECT_EQ(fetched(), 0u);
        EXPECT_EQ(dataOffset(), c.before + c.words);
        EXPECT_LT(gc->cmd.writePointer, gc->cmd.limit);
    }
}

// With limit at 1003: 999 + 4 and 1000 + 3 land on it and flush, 998 + 4 and 999 + 3 stop at 1002
// and stay, and 1002 + 4 passes it and flushes.
INSTANTIATE_TEST_SUITE_P(Sim, FlushCommit,
                         ::testing::Values(CommitCase{kLimitOffset - 4, 4, true}, CommitCase{kLimitOffset - 5, 4, false},
                                           CommitCase{kLimitOffset - 3, 3, true}, CommitCase{kLimitOffset - 4, 3, false},
                                           CommitCase{kLimitOffset - 1, 4, true}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so the two numbers are joined by words, as in
                             // at999plus4.
                             return "at" + std::to_string(info.param.before) + "plus" + std::to_string(info.param.words);
                         });

// A writer that asks for room: the buffer goes when what is left before
// limit is not larger than the request.
struct ReserveCase {
    uint32_t before;
    uint32_t words;
    bool flushes;
};

class FlushReserve : public QueueTest, public ::testing::WithParamInterface<ReserveCase> {};

// Unlike a commit, a reservation decides before anything is written: words already in the buffer
// are sent, and the caller gets either the current write pointer or the start of the next buffer.
TEST_P(FlushReserve, RoomNotLargerThanTheRequestFlushes)
{
    const ReserveCase& c = GetParam();
    bindQueue(3);
    fillTo(c.before);
    uint32_t* w = kxReserveWords(gc, c.words);
    EXPECT_EQ(fetched(), c.flushes ? 1u : 0u);
    EXPECT_EQ(w, c.flushes ? gc->cmd.currentBuffer->start : gc->cmd.writePointer);
    EXPECT_LT(w + c.words, gc->cmd.limit) << "at least one word stays free";
}

// With limit at 1003, 995 leaves 8 words, not more than the 8 asked for, so the buffer goes; 994
// leaves 9 and it stays. An empty buffer can give 1002 words at most, and from offset 2 the 1001
// left are too few for 1001.
INSTANTIATE_TEST_SUITE_P(Sim, FlushReserve,
                         ::testing::Values(ReserveCase{kLimitOffset - 8, 8, true}, ReserveCase{kLimitOffset - 9, 8, false},
                                           ReserveCase{0, 1002, false}, ReserveCase{2, 1001, true}),
                         [](const auto& info) {
                             return "at" + std::to_string(info.param.before) + "ask" + std::to_string(info.param.words);
                         });

// The writer forms of packets.h with the count check on, as checking builds
// have it: a writer that wrote another number of words than it declared,
// or asked for more room than a buffer has, ends the process before its
// words can reach the adapter.  Sound writers commit as the bare rules do.
using namedpackets::NamedPacket;

// Each case is either sound, with an empty message and the packets it sends, or faulty, with a
// message and an empty sent list.
struct WriterCase {
    const char* name;
    void (*write)(GLContext* gc);
    const char* message;            // empty: the writer is sound
    std::vector<NamedPacket> sent;  // what a sound writer's buffer carries
};

const WriterCase kWriterCases[] = {
    {"groupAsDeclared",
     [](GLContext* gc) {
         // The template arguments are the declared word count and the switch for the check. The
         // header counts as a word, so a header and three values make the declared 4.
         auto g = kxOpenGroup<4, true>(gc);
         g.put(queuetest::normalHeader(3), 1, 2, 3);
         kxCommit(gc, g);
     },
     "",
     {{"NormalBank", 0x7, {1, 2, 3}}}},
    {"groupShort",
     [](GLContext* gc) {
         auto g = kxOpenGroup<4, true>(gc);
         g.put(queuetest::normalHeader(2), 1, 2);
         kxCommit(gc, g);
     },
     "korvex23: packet writer declared 4 words and wrote 3\n",
     {}},
    {"groupLong",
     [](GLContext* gc) {
         // Both puts are counted before the check at commit: 4 words and then 2 give the 6 in the
         // message.
         auto g = kxOpenGroup<4, true>(gc);
         g.put(queuetest::normalHeader(3), 1, 2, 3);
         g.put(queuetest::normalHeader(1), 4);
         kxCommit(gc, g);
     },
     "korvex23: packet writer declared 4 words and wrote 6\n",
     {}},
    {"runAsDeclared",
     [](GLContext* gc) {
         // put and copy add to the same count: 3 words each make up the 6 reserved.
         const uint32_t words[3] = {queuetest::normalHeader(2), 5, 6};
         auto r = kxReserveRun<true>(gc, 6);
         r.put(queuetest::normalHeader(2), 3, 4);
         r.copy(words, 3);
         kxCommit(gc, r);
     },
     "",
     {{"NormalBank", 0x3, {3, 4}}, {"NormalBank", 0x3, {5, 6}}}},
    {"runShort",
     [](GLContext* gc) {
         auto r = kxReserveRun<true>(gc, 6);
         r.put(queuetest::normalHeader(2), 3, 4);
         kxCommit(gc, r);
     },
     "korvex23: packet writer declared 6 words and wrote 3\n",
     {}},
    {"runLargerThanABuffer",
     [](GLContext* gc) { kxReserveRun<true>(gc, kLimitOffset); },
     "korvex23: packet run of 1003 words does not fit a command buffer\n",
     {}},
};

// Lets GoogleTest print the case by name in a failure; without it the parameter would appear as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const WriterCase& c)
{
    return os << c.name;
}

class FlushWriter : public QueueTest, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(FlushWriter, CountsAreChecked)
{
    const WriterCase& c = GetParam();
    bindQueue(3);
    if (*c.message) {
        // A faulty writer ends its process, so it runs in a child and the test goes on. There
        // stderr is joined to stdout to bring the message into child.output.
        fakeadapter::ChildResult child = fakeadapter::runInChild([&] {
            ::dup2(1, 2);
            c.write(gc);
        });
        EXPECT_NE(child.exitCode, -1) << "the writer returned";
        // The process aborts after the message (an emulator may add its own
        // line about the signal).
        EXPECT_EQ(child.output.substr(0, std::strlen(c.message)), c.message) << child.output;
        EXPECT_EQ(fetched(), 0u);
        return;
    }
    c.write(gc);
    EXPECT_LT(gc->cmd.writePointer, gc->cmd.limit);
    // A sound group or run stays below limit and is not sent by its commit, so it takes a flush
    // before the simulator's log can show it.
    _glUQUpdateFlush(gc);
    EXPECT_EQ(namedpackets::namedLog(kxsim::simPackets(), false), c.sent);
}

INSTANTIATE_TEST_SUITE_P(Sim, FlushWriter, ::testing::ValuesIn(kWriterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The sync pair inside long primitives.
std::vector<size_t> syncPairs(const std::vector<kxsim::SimPacket>& log)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].header == kFlushSyncHeader && !log[i].fromFifo)
            at.push_back(i);
    return at;
}

// One entry for each Begin/End primitive, giving its number of flushes, and the pairs expected
// over all of them.
struct PrimitiveCase {
    std::vector<uint32_t> flushesPerPrimitive;
    uint32_t pairs;
};

class FlushSync : public QueueTest, public ::testing::WithParamInterface<PrimitiveCase> {};

TEST_P(FlushSync, EveryHundredNinetyFirstFlushInsideOnePrimitiveSendsThePair)
{
    bindQueue(3);
    for (uint32_t flushes : GetParam().flushesPerPrimitive) {
        // One store to the combined word sets both halves, so each primitive starts counting from
        // zero.
        gc->beginEnd.beginEndWord = 0;  // Begin: a mode, the counter at 0
        for (uint32_t i = 0; i < flushes; ++i) {
            packet(2, i);
            // The two-word packet is far from limit and cannot flush by itself, so each pass makes
            // exactly one flush.
            _glUQUpdateFlushPollGC(gc);
        }
        // The counter wraps when a pair is sent: 190 flushes leave 190, while 191 and 382 leave 0.
        EXPECT_EQ(gc->beginEnd.flushCounter, int16_t(flushes % kFlushesPerSync));
        gc->beginEnd.beginEndWord = -1;  // End
    }
    std::vector<kxsim::SimPacket> log = kxsim::simPackets();
    std::vector<size_t> pairs = syncPairs(log);
    ASSERT_EQ(pairs.size(), GetParam().pairs);
    for (size_t at : pairs) {
        // The pair is one header and one data word, which the decoder logs as a single packet.
        ASSERT_EQ(log[at].data.size(), 1u);
        EXPECT_EQ(log[at].data[0], 0u);
        // The pair closes its buffer: next comes the following fetch or
        // nothing.
        if (at + 1 < log.size()) {
            EXPECT_TRUE(log[at + 1].fromFifo);
        }
    }
    if (!pairs.empty()) {
        // The first pair ends the 191st buffer: 191 fetches precede it.
        size_t fetches = 0;
        // fromFifo is true for a fetch and adds 1. The buffer holding the pair is itself fetched
        // before its contents are logged, so its own fetch is among the 191.
        for (size_t i = 0; i < pairs[0]; ++i)
            fetches += log[i].fromFifo;
        EXPECT_EQ(fetches, 191u);
    }
}

// 190 flushes are one short, 191 give one pair and 382 give two. In the case of 190 and then 1 the
// total is 191, but the second Begin restarts the counter, so no pair is sent.
INSTANTIATE_TEST_SUITE_P(Sim, FlushSync,
                         ::testing::Values(PrimitiveCase{{190}, 0}, PrimitiveCase{{191}, 1}, PrimitiveCase{{190, 1}, 0},
                                           PrimitiveCase{{382}, 2}),
                         [](const auto& info) {
                             std::string name = "flushes";
                             for (uint32_t f : info.param.flushesPerPrimitive)
                                 name += "_" + std::to_string(f);
                             return name;
                         });

TEST_F(QueueTest, PairAfterABufferFilledToItsEndOpensTheNextBuffer)
{
    bindQueue(3);
    gc->beginEnd.beginMode = 0;
    // One below the threshold, so the very next flush inside this primitive is the one that owes a
    // pair.
    gc->beginEnd.flushCounter = kFlushesPerSync - 1;
    fillTo(kLimitOffset - 1);
    // The largest group started just below limit ends exactly at end.
    uint32_t* w = gc->cmd.writePointer;
    // Three packets of 4 words and one of 2 make 14 words. From offset 1002 they reach 1016, the
    // end of the buffer, and use up the slack where the pair would otherwise go.
    for (int i = 0; i < 3; ++i) {
        *w++ = queuetest::normalHeader(3);
        w += 3;
    }
    *w++ = queuetest::normalHeader(1);
    *w++ = 0;
    ASSERT_EQ(w, gc->cmd.end);
    kxCommitWords(gc, w);
    EXPECT_EQ(fetched(), 1u);
    EXPECT_EQ(gc->beginEnd.flushCounter, 0);
    // The two words are the pair, already written to the new buffer. Only the first buffer has
    // been fetched, so another flush is needed before the log can show them.
    EXPECT_EQ(dataOffset(), 2u);
    _glUQUpdateFlush(gc);
    std::vector<kxsim::SimPacket> log = kxsim::simPackets();
    std::vector<size_t> pairs = syncPairs(log);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_TRUE(log[pairs[0] - 1].fromFifo) << "the pair opens the second buffer";
    EXPECT_EQ(log[pairs[0] - 2].header, queuetest::normalHeader(1)) << "right after the first buffer's last packet";
}

// Trace and discard modes.
class FlushTrace : public QueueTest {
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        // mkdtemp writes the chosen name over the X's, so this must be a writable array, not a
        // pointer to a literal.
        char dir[] = "/tmp/kxq-trace-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        prefix_ = dir_ + "/t";
    }
    void TearDown() override
    {
        // The file name is built from gc, so it is removed before the base class tears the context
        // down. rmdir accepts only an empty directory; a test that adds other files must delete
        // them itself.
        std::remove(fileName().c_str());
        ::rmdir(dir_.c_str());
        QueueTest::TearDown();
    }
    // Asks the driver's own naming function with this process and context, so the tests look for
    // the same file that the trace writes.
    std::string fileName() const
    {
        char name[256];
        EXPECT_TRUE(kxTraceFileName(name, sizeof name, prefix_.c_str(), int(getpid()), gc));
        return name;
    }
    std::string contents() const
    {
        // Binary mode keeps the carriage returns, which the tests compare byte for byte.
        std::ifstream in(fileName(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_, prefix_;
};

TEST_F(FlushTrace, EveryBufferIsAppendedAsHexWordsAndStillSubmitted)
{
    bindQueue(3);
    gc->cmd.queue = nullptr;
    GlobalConfiguration.traceFilePrefix = prefix_.c_str();
    {
        // A file that already holds one buffer is appended to.
        std::ofstream old(fileName(), std::ios::binary);
        // One buffer in trace form: a word in hex on a line, then a line with two slashes as the
        // end mark.
        old << "DEADBEEF\r\n//\r\n";
    }
    packet(3, 0xA0);
    _glUQUpdateFlushPollGC(gc);
    packet(2, 0xB0);
    _glUQUpdateFlush(gc);
    _glUQPoll(gc);
    EXPECT_EQ(fetched(), 2u);

    std::string text = contents();
    char name[64];
    std::snprintf(name, sizeof name, "_%d_%p", int(getpid()), static_cast<void*>(gc));
    // The name is the prefix, the process number and the context pointer, joined by underscores,
    // so contexts in one process write to different files.
    EXPECT_EQ(fileName(), prefix_ + name);
    std::vector<std::vector<uint32_t>> buffers;
    std::string error;
    ASSERT_TRUE(kxdecode::readTrace(text, buffers, error)) << error;
    // packet counts its header among the words and numbers the data from the seed plus one: 3
    // words from 0xA0 are a header, 0xA1 and 0xA2.
    std::vector<std::vector<uint32_t>> expected = {
        {0xDEADBEEF}, {queuetest::normalHeader(2), 0xA1, 0xA2}, {queuetest::normalHeader(1), 0xB1}};
    EXPECT_EQ(buffers, expected);
    // The old content takes 14 characters, 10 for the word line and 4 for the end mark. The next
    // 20 are the first two lines of the appended buffer.
    EXPECT_EQ(text.substr(14, 20), "30100003\r\n000000A1\r\n");
    EXPECT_EQ(text.substr(text.size() - 4), "//\r\n");
}

TEST_F(FlushTrace, CreatedFileIsPrivateAndHoldsThePair)
{
    bindQueue(2);
    gc->cmd.queue = nullptr;
    GlobalConfiguration.traceFilePrefix = prefix_.c_str();
    ::umask(0);
    // With the umask at 0 nothing is masked out, so the mode checked below is exactly what the
    // trace code asked for when it created the file.
    const uint32_t words[2] = {kFlushSyncHeader, 0};
    _glUQTrace(gc, words, 2);
    ::umask(022);
    EXPECT_EQ(contents(), "EF600000\r\n00000000\r\n//\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(fileName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A symbolic link planted at the trace file's name is not followed: the
// file it points at stays as it was, and the buffer still reaches the
// adapter.
TEST_F(FlushTrace, PlantedLinkIsNotFollowed)
{
    bindQueue(3);
    gc->cmd.queue = nullptr;
    GlobalConfiguration.traceFilePrefix = prefix_.c_str();
    std::string victim = dir_ + "/victim";
    {
        std::ofstream v(victim, std::ios::binary);
        v << "precious\n";
    }
    ASSERT_EQ(::symlink(victim.c_str(), fileName().c_str()), 0);
    packet(3, 0xA0);
    _glUQUpdateFlushPollGC(gc);
    EXPECT_EQ(fetched(), 1u);
    std::ifstream in(victim, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "precious\n");
    struct stat st {};
    // lstat examines the link itself, where stat would report on the file behind it.
    ASSERT_EQ(::lstat(fileName().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The victim lies in the test's directory, and TearDown could not remove that directory with
    // the file still inside.
    std::remove(victim.c_str());
}

TEST(FlushTraceName, NameThatDoesNotFitIsRefused)
{
    char name[256];
    // 250 characters and the four of _77_ make 254, which leaves one before the terminator in a
    // 256-byte array, too few for a printed pointer.
    std::string prefix(250, 'p');
    EXPECT_FALSE(kxTraceFileName(name, sizeof name, prefix.c_str(), 77, name));
    EXPECT_TRUE(kxTraceFileName(name, sizeof name, "/tmp/t", 77, reinterpret_cast<void*>(0x1000)));
    EXPECT_STREQ(name, "/tmp/t_77_0x1000");
}

struct DiscardCase {
    const char* name;
    bool trace;
};

class FlushDiscard : public FlushTrace, public ::testing::WithParamInterface<DiscardCase> {};

// Five buffers are dropped: three short ones, one filled to limit and a last one of 2 words. The
// current buffer and its start are compared with b throughout, since a dropped buffer is reused at
// once and not exchanged.
TEST_P(FlushDiscard, BuffersAreDroppedAndTheWritePointerReturnsToTheStart)
{
    bindQueue(3);
    gc->cmd.queue = nullptr;
    GlobalConfiguration.discardRasterStream = 1;
    if (GetParam().trace)
        GlobalConfiguration.traceFilePrefix = prefix_.c_str();
    UQBuffer* b = gc->cmd.currentBuffer;
    for (int i = 0; i < 3; ++i) {
        packet(4, 0x10u * uint32_t(i));
        _glUQUpdateFlushPollGC(gc);
        EXPECT_EQ(gc->cmd.currentBuffer, b);
        EXPECT_EQ(gc->cmd.writePointer, b->start);
    }
    // 999 words and a group of 4 reach limit at 1003, so this drop is caused by the commit and not
    // by an explicit flush.
    fillTo(kLimitOffset - 4);
    packet(4);
    EXPECT_EQ(gc->cmd.writePointer, b->start) << "a full buffer is dropped too";
    packet(2);
    _glUQUpdateFlush(gc);
    // The status word keeps its fresh value because the buffer was never submitted.
    EXPECT_EQ(*b->status, kUQStatusFresh);
    _glUQPoll(gc);
    EXPECT_EQ(fetched(), 0u);
    EXPECT_EQ(kxsim::simPackets().size(), 0u);
    std::vector<std::vector<uint32_t>> buffers;
    std::string error;
    if (GetParam().trace) {
        ASSERT_TRUE(kxdecode::readTrace(contents(), buffers, error)) << error;
        ASSERT_EQ(buffers.size(), 5u);
        EXPECT_EQ(buffers[0], (std::vector<uint32_t>{queuetest::normalHeader(3), 1, 2, 3}));
        // Index 3 is the buffer that was filled to limit. Tracing comes before the drop, so the
        // file has all its words although the adapter saw none.
        EXPECT_EQ(buffers[3].size(), size_t(kLimitOffset));
    } else {
        EXPECT_NE(::access(fileName().c_str(), F_OK), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sim, FlushDiscard,
                         ::testing::Values(DiscardCase{"plain", false}, DiscardCase{"traced", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The texture manager's queue: type-3 submissions in the normal mode; in
// trace and discard mode it has no queue to submit to.
struct TextureCase {
    const char* name;
    bool trace;
    bool discard;
    uint32_t fetches;
};

// Derives from the trace fixture because the traced cases need its directory and file name.
class FlushTexture : public FlushTrace, public ::testing::WithParamInterface<TextureCase> {};

TEST_P(FlushTexture, LoadsGoWhereTheContextStreamGoes)
{
    const TextureCase& c = GetParam();
    bindQueue(2);
    GlobalConfiguration.settings.NumTMUQs = 2;
    if (c.trace)
        GlobalConfiguration.traceFilePrefix = prefix_.c_str();
    GlobalConfiguration.discardRasterStream = c.discard ? 1 : 0;
    TMInitUQueues(gc);
    ASSERT_NE(tm.tmBoundQueue, nullptr);
    // tmBoundQueue stays set in all modes; only tmQueue tells whether loads are submitted
    // directly, and it is null when tracing or discarding.
    EXPECT_EQ(tm.tmQueue, c.trace || c.discard ? nullptr : tm.tmBoundQueue);
    uint32_t* start = tm.tmWritePointer;
    ASSERT_EQ(start, tm.tmBuffer->start);
    // The end of the written words equals the buffer start, so there is nothing to send and the
    // same pointer comes back.
    EXPECT_EQ(TMUQUpdateFlushPoll(gc, start), start) << "an empty buffer stays";
    uint32_t* w = start;
    *w++ = queuetest::normalHeader(2);
    *w++ = 7;
    *w++ = 8;
    // The flush takes the end of the written words and returns where to write next. The caller has
    // to store that back in tmWritePointer.
    tm.tmWritePointer = TMUQUpdateFlushPoll(gc, w);
    EXPECT_EQ(fetched(), c.fetches);
    EXPECT_EQ(tm.tmWritePointer, tm.tmBuffer->start);
    EXPECT_EQ(tm.tmEnd, tm.tmWritePointer + kBufferDwords);
    EXPECT_FALSE(holdsHardwareLock(&pipe));
    if (c.trace) {
        std::vector<std::vector<uint32_t>> buffers;
        std::string error;
        ASSERT_TRUE(kxdecode::readTrace(contents(), buffers, error)) << error;
        EXPECT_EQ(buffers, (std::vector<std::vector<uint32_t>>{{queuetest::normalHeader(2), 7, 8}}));
    }
}

// Tracing alone still submits the load, so it counts one fetch. Discarding decides the fetch count
// when both are on, and the trace file is written all the same.
INSTANTIATE_TEST_SUITE_P(Sim, FlushTexture,
                         ::testing::Values(TextureCase{"submitted", false, false, 1},
                                           TextureCase{"traced", true, false, 1},
                                           TextureCase{"discarded", false, true, 0},
                                           TextureCase{"tracedAndDiscarded", true, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueueTest, TextureLoadContinuedInTheNextBufferKeepsTheLock)
{
    bindQueue(2);
    GlobalConfiguration.settings.NumTMUQs = 3;
    TMInitUQueues(gc);
    uint32_t* w = tm.tmWritePointer;
    *w++ = queuetest::normalHeader(1);
    *w++ = 1;
    // This form sends the buffer but keeps the hardware lock for the rest of the load. The plain
    // form below sends the last part and gives the lock up, so a sequence has to end with it.
    tm.tmWritePointer = TMUQUpdateFlushPollLock(gc, w);
    EXPECT_TRUE(holdsHardwareLock(&pipe));
    w = tm.tmWritePointer;
    *w++ = queuetest::normalHeader(1);
    *w++ = 2;
    tm.tmWritePointer = TMUQUpdateFlushPoll(gc, w);
    EXPECT_FALSE(holdsHardwareLock(&pipe));
    EXPECT_EQ(fetched(), 2u);
}

TEST_F(QueueTest, SyncPollDoneReturnsOnceTheBuffersAreConsumed)
{
    // Hold keeps the simulated adapter from consuming buffers until simRelease, so the call under
    // test really has to wait.
    kxsim::simSetKnob(kxsim::Knob::Hold, true);
    bindQueue(3);
    packet(4);
    std::atomic<bool> released{false};
    std::thread adapter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // The flag is set before the release. The other way round, the waiting call could return
        // and be checked before the flag was true.
        released = true;
        kxsim::simRelease();
    });
    uint32_t* w = _glUQSyncPollDone(gc, nullptr);
    EXPECT_TRUE(released.load());
    adapter.join();
    EXPECT_EQ(w, gc->cmd.currentBuffer->start);
    EXPECT_EQ(fetched(), 1u);
}

// AGP command streams are fetched page by page.
TEST_F(QueueTest, AgpStreamIsFetchedInChunksThatEndAtPageBoundaries)
{
    bindQueue(2);
    kxsim::test::Buffers agp = client.alloc(2, 1);
    ASSERT_EQ(agp.count, 2u);
    ASSERT_EQ(agp.size, 4096u);
    // The stream starts 4000 bytes into the first page, at word 1000, and its 100 words run on
    // into the second buffer through the same pointer.
    uint32_t* words = agp.words(0) + 4000 / 4;
    for (uint32_t i = 0; i < 100; i += 2) {
        words[i] = queuetest::normalHeader(1);
        words[i + 1] = i;
    }
    // Each page takes two words in the list, its bus address first and a zero after it.
    const uint32_t pages[4] = {agp.bus(0), 0, agp.bus(1), 0};
    EXPECT_EQ(_glFlushAGPUQ(gc, pages, 4000, 100), 1);
    EXPECT_FALSE(holdsHardwareLock(&pipe));
    std::vector<kxsim::SimPacket> fifo;
    uint32_t normals = 0;
    for (const kxsim::SimPacket& p : kxsim::simPackets()) {
        if (p.fromFifo)
            fifo.push_back(p);
        else
            normals += p.header == queuetest::normalHeader(1);
    }
    ASSERT_EQ(fifo.size(), 2u);
    // The first page has 4096 - 4000 = 96 bytes left. The stream is 400 bytes long, so the second
    // chunk is the other 304 and begins at the start of its page. Each header carries the byte
    // count less 4.
    EXPECT_EQ(fifo[0].header, kFifoFetchAgpPage | (96 - 4));
    EXPECT_EQ(fifo[0].data, std::vector<uint32_t>{agp.bus(0) + 4000});
    EXPECT_EQ(fifo[1].header, kFifoFetchAgpPage | (304 - 4));
    EXPECT_EQ(fifo[1].data, std::vector<uint32_t>{agp.bus(1)});
    // 100 words in pairs make 50 packets. The first chunk's 24 words are 12 whole pairs, so the
    // page boundary splits none of them.
    EXPECT_EQ(normals, 50u);
    client.free(agp);
}

}  // namespace

namespace {

// Buffers with one client DMA transfer: the buffers go first, then the
// kernel moves the image.
struct DmaCase {
    const char* name;
    uint32_t packetWords;  // 0: the buffer is empty
    bool discard;
    uint32_t fetches;
    uint32_t transfers;
};

class FlushDma : public QueueTest, public ::testing::WithParamInterface<DmaCase> {
protected:
    // A host-to-adapter transfer of two 64-byte rows.
    std::vector<uint32_t> request()
    {
        // The request is a record of 17 words, and those not set here stay zero. It carries the
        // image by address only, so the image is a fixture member that outlives the call.
        std::vector<uint32_t> r(17, 0);
        r[11] = uint32_t(uintptr_t(image.data()));
        r[12] = 64 * 8;
        r[14] = 64 * 8;
        r[15] = 2;
        r[16] = 32;
        return r;
    }
    std::vector<uint8_t> image = std::vector<uint8_t>(128, 0x5a);
};

TEST_P(FlushDma, BuffersAndTransferGoTogether)
{
    const DmaCase& c = GetParam();
    bindQueue(3);
    if (c.discard) {
        gc->cmd.queue = nullptr;
        GlobalConfiguration.discardRasterStream = 1;
    }
    if (c.packetWords)
        packet(c.packetWords);
    std::vector<uint32_t> r = request();
    // One call flushes the buffer, if it holds anything, and starts the transfer; the lock and the
    // mutex are both given back by the time it returns.
    uint32_t* w = _glUQUpdateFlushPollDMA(gc, gc->cmd.writePointer, r.data());
    EXPECT_EQ(fetched(), c.fetches);
    EXPECT_EQ(kxsim::simCounters().dmaTransfers, c.transfers);
    EXPECT_EQ(w, gc->cmd.writePointer);
    // end less the buffer's size in words is its start, which holds whether or not a new buffer
    // was taken.
    EXPECT_EQ(w, gc->cmd.end - gc->cmd.bufferDwords) << "the context writes on at a buffer start";
    EXPECT_FALSE(holdsHardwareLock(&pipe));
    EXPECT_EQ(pipe.mutexDepth, 0u);
    if (c.transfers) {
        std::vector<kxsim::DmaRecord> t = kxsim::simDmaTransfers();
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].bytes, 128u);
    }
}

// An empty buffer is not fetched, but the transfer still runs. Discard mode drops both the words
// and the transfer.
INSTANTIATE_TEST_SUITE_P(Sim, FlushDma,
                         ::testing::Values(DmaCase{"withBuffer", 4, false, 1, 1}, DmaCase{"emptyBuffer", 0, false, 0, 1},
                                           DmaCase{"discarded", 4, true, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlushDma, IoErrorEndsTheClient)
{
    bindQueue(2);
    std::vector<uint32_t> r = request();
    // This flag is added to the request so that the failure is left to the calling code, whose
    // message and exit are checked below.
    r[16] |= kxioctl::kDmaCallerReportsEio;
    fakeadapter::ChildResult child = fakeadapter::runInChild([&] {
        ::dup2(1, 2);
        // The failure is armed inside the child, next to the call it is meant for.
        kxsim::simFailIoctl(0x44, EIO);
        _glUQUpdateFlushPollDMA(gc, gc->cmd.writePointer, r.data());
    });
    // Status 1 means the process ended through an exit; a child whose function simply returned
    // would not give this value.
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_EQ(child.output, "korvex23: Fatal DMA error (EIO) - aborting OpenGL client.\n");
}

}  // namespace

namespace {

// A fence word already reading 11 belongs to a fence in flight: the call
// sends nothing and waits for that one.
TEST_F(QueueTest, FenceAlreadyInFlightIsWaitedForNotSentAgain)
{
    bindQueue(2);
    // Static storage gives the fence a fixed, aligned place, and volatile makes each read and
    // write reach memory while the thread changes it.
    alignas(32) static volatile uint32_t fence[8];
    fence[0] = kUQStatusBusy;
    const uint32_t pages[2] = {0x10000000, 0};
    std::atomic<bool> written{false};
    std::thread adapter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        written = true;
        // Written after the flag, so once the waiting call sees the fence change, the flag is
        // already true.
        fence[0] = 1;
    });
    EXPECT_EQ(_glSendAndWaitForAGPWriteBackUQ(gc, pages, 0, fence), 1);
    EXPECT_TRUE(written.load());
    adapter.join();
    // No word reached the FIFO: the return value of 1 came from waiting for the earlier fence
    // alone.
    EXPECT_EQ(kxsim::simCounters().fifoWords, 0u);
    EXPECT_FALSE(holdsHardwareLock(&pipe));
}

TEST_F(QueueTest, FenceWithoutAQueueDoesNothing)
{
    bindQueue(2);
    gc->cmd.queue = nullptr;
    // No thread ever changes this fence, so a call that began to wait would hang. The result 0 and
    // the unchanged word show that the missing queue is noticed first.
    volatile uint32_t fence = kUQStatusBusy;
    const uint32_t pages[2] = {0x10000000, 0};
    EXPECT_EQ(_glSendAndWaitForAGPWriteBackUQ(gc, pages, 0, &fence), 0);
    EXPECT_EQ(fence, kUQStatusBusy);
}

}  // namespace
