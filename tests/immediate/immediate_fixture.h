// A context for the immediate-mode functions: bound to a command queue on
// the simulated device, current in the main thread (glCurrentGC), its
// current attributes initialised, its nine proc tables built for an RGBA
// visual with render variant 0 active.  What the functions wrote
// is read back as the adapter decoded it.  Include gtest before this header.
#pragma once

#include "core/queue_fixture.h"

#include "core/thread_state.h"
#include "immediate/immediate.h"
#include "core/proc_tables.h"
#include "packets.h"
#include "proc_functions.h"

#include <bit>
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
        ASSERT_TRUE(_glCreateProcTables(gc));
        kxCompleteProcTables(gc);
        gc->header.procs = gc->tables.specialistProcs = gc->tables.executeTable = gc->tables.renderProcs[0];
        gc->header.procCell = &publishedProcs;
        publishedProcs = gc->header.procs;
        glCurrentGC = gc;
    }

    void TearDown() override
    {
        glCurrentGC = nullptr;
        if (gc)
            _glFreeProcTables(gc);
        QueueTest::TearDown();
    }

    // Colour-index lighting on: the transform and light state the processor
    // lighting reads, as context creation leaves them, with light 0 on.
    void litColorIndex(bool twoSided)
    {
        gc->visual.rgbaMode = false;
        gc->visual.colorIndexMode = true;
        _glInitTransformState(gc);
        _glInitLightState(gc);
        gc->enable.lightEnables = kLightLighting | 1u;
        gc->light.lightModelTwoSide = twoSided;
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
