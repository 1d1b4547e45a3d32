// The texture manager started on the simulated device's area for a state
// test's context, with the record of the units' bindings it keeps: what a
// test needs before textures can be placed in texture memory.
#pragma once

#include <gtest/gtest.h>

#include "state/state_fixture.h"

#include "control/sim_control.h"
#include "device/device.h"
#include "proc_functions.h"
#include "pixel/texmem/tm_registry.h"
#include "pixel/texmem/tm_services.h"

namespace pixeltest {

struct TextureManagerStart {
    ActiveTextureRecord records{};
    uint32_t bindings[4] = {};

    // Call after makeContext().
    void start(GLContext* gc, TmInfo& tm, PipeInfo& pipe, kxsim::test::Client& client)
    {
        kxsim::RegionInfo r = kxsim::region(client.dev, kxsim::Region::TextureArea);
        drmAddress a = nullptr;
        ASSERT_EQ(drmMap(client.fd, r.handle, r.size, &a), 0);
        ASSERT_NE(tm_Init(&tm, &pipe, a, r.size, 0, kxsim::deviceConfig(client.dev).textureMemorySize), 0);
        records.objects = bindings;
        gc->textureShared.activeTextureRecord = &records;
        GLuint answer = 0;
        ZarnManageTexture(gc, 0x200, nullptr, &answer);
    }
    static void stop(TmInfo& tm, PipeInfo& pipe)
    {
        if (tm.base)
            tm_ExitCleanup(&tm, &pipe, true);
    }
};

}  // namespace pixeltest
