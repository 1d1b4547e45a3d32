// A context for the immediate-mode functions: bound to a command queue on
// the simulated device, current in the main thread (glCurrentGC), its
// current attributes initialised, an RGBA visual.  What the functions wrote
// is read back as the adapter decoded it.  Include gtest before this header.
#pragma once

#include "core/queue_fixture.h"

#include "core/thread_state.h"
#include "immediate/immediate.h"
#include "immediate/variants.h"
#include "packets.h"

#include <bit>
#include <deque>
#include <thread>
#include <vector>

namespace immtest {

inline uint32_t f(float x) { return floatWord(x); }

class ImmediateTest : public queuetest::QueueTest {
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        bindQueue(4);
        gc->visual.rgbaMode = true;
        gc->strings.indexScale = 256.0f;
        gc->texture.textureGeneration = &generation;
        _glInitCurrentState(gc);
        for (ProcTable*& t : gc->tables.renderProcs)
            t = &tables.emplace_back();
        gc->tables.compileProcs = &tables.emplace_back();
        gc->header.procs = gc->tables.specialistProcs = gc->tables.executeTable = gc->tables.renderProcs[0];
        gc->header.procCell = &publishedProcs;
        publishedProcs = gc->header.procs;
        glCurrentGC = gc;
    }

    void TearDown() override
    {
        glCurrentGC = nullptr;
        QueueTest::TearDown();
    }

    // Runs f on a second thread whose ThreadState holds the context, as the
    // thread-safe twins find it.
    template <class F>
    void onSecondThread(F f)
    {
        KorvexGetTSD(nullptr, nullptr, nullptr);  // this thread is the main thread from here on
        std::thread([&] {
            ThreadState state{gc, gc->header.procs, nullptr};
            pthread_setspecific(TSDkey, &state);
            f();
            pthread_setspecific(TSDkey, nullptr);
        }).join();
    }

    // Fills render variant v's slots from a substitution table.
    void substitute(int v, const SlotEntry* entries, int n)
    {
        void** slots = procTableEntries(gc->tables.renderProcs[v]);
        for (int k = 0; k < n; ++k)
            slots[int(entries[k].slot)] = reinterpret_cast<void*>(entries[k].function);
    }

    // Submits what was written (the context continues in a fresh buffer)
    // and answers the words of every packet the adapter fetched from command
    // buffers so far, headers included.
    std::vector<uint32_t> sent()
    {
        _glUQSyncPoll(gc, nullptr);
        std::vector<uint32_t> words;
        for (const kxsim::SimPacket& p : kxsim::simPackets()) {
            if (p.fromFifo)
                continue;
            words.push_back(p.header);
            words.insert(words.end(), p.data.begin(), p.data.end());
        }
        return words;
    }

    // The dwords written into the current buffer so far.
    uint32_t written() const { return dataOffset(); }

    // Moves the write pointer so that `left` dwords remain before limit,
    // filling the gap with whole packets the adapter accepts (after
    // submitting the buffer when it is already past that point).
    void leaveBeforeLimit(uint32_t left)
    {
        uint32_t limitOffset = kBufferDwords - kBufferSlackBytes / 4;
        if (dataOffset() > limitOffset - left)
            _glUQSyncPoll(gc, nullptr);
        fillTo(limitOffset - left);
        ASSERT_EQ(uint32_t(gc->cmd.limit - gc->cmd.writePointer), left);
    }

    const uint32_t* colorWords() const { return reinterpret_cast<const uint32_t*>(gc->current.color); }
    const uint32_t* normalWords() const { return reinterpret_cast<const uint32_t*>(gc->current.normal); }
    const uint32_t* texWords(int unit) const { return reinterpret_cast<const uint32_t*>(gc->current.texCoord[unit]); }

    uint32_t generation = 0;
    std::deque<ProcTable> tables;  // six render variants and the compile table
    ProcTable* publishedProcs = nullptr;
};

// Test names of case tables whose rows carry a `name`.
struct ByName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const
    {
        return info.param.name;
    }
};

inline std::vector<uint32_t> words(std::initializer_list<uint32_t> w) { return std::vector<uint32_t>(w); }

}  // namespace immtest
