// Texture validation on the simulated device: the texture manager started
// on the device's area, images stored through the back end, and what the
// adapter decoded when the units were brought up to date: the texels in
// its texture memory, the level addresses and the unit registers.
#include <gtest/gtest.h>

#include "state/state_fixture.h"

#include "control/sim_control.h"
#include "pixel/tex_formats.h"
#include "pixel/tex_image.h"
#include "pixel/tex_validate.h"
#include "pixel/texmem/tm_registry.h"
#include "pixel/texmem/tm_services.h"
#include "state/enable_state.h"
#include "state/services.h"

#include <numeric>
#include <vector>

namespace {

using statetest::StateTest;
using Bytes = std::vector<uint8_t>;

class TexValidation : public StateTest {
protected:
    void SetUp() override
    {
        StateTest::SetUp();
        GlobalConfiguration.settings.numTMUQs = 2;  // the manager's own queue
        makeContext();
        kxsim::RegionInfo r = kxsim::region(client.dev, kxsim::Region::TextureArea);
        drmAddress a = nullptr;
        ASSERT_EQ(drmMap(client.fd, r.handle, r.size, &a), 0);
        ASSERT_NE(tm_Init(&tm, &pipe, a, r.size, 0, kxsim::deviceConfig(client.dev).textureMemorySize), 0);
        records.objects = bindings;
        gc->textureShared.activeTextureRecord = &records;
        GLuint answer = 0;
        ZarnManageTexture(gc, 0x200, nullptr, &answer);
        gc->pixel.pixelTransferFlags = PT_RGBA_MODE;
        gc->pixel.activePixelStore = &gc->pixel.pixelStore;
        gc->pixel.pixelStore.unpackAlignment = gc->pixel.pixelStore.packAlignment = 1;
        sentWords();
    }
    void TearDown() override
    {
        if (tm.base)
            tm_ExitCleanup(&tm, &pipe, true);
        StateTest::TearDown();
    }

    TextureObject* unitObject(int unit, int dimensions = 2)
    {
        return gc->texture.textureUnits[unit].boundTexture[dimensions - 1];
    }
    // A level of distinct bytes on the active unit's 2-D object.
    Bytes store(int level, int width, int height, uint8_t first = 1)
    {
        Bytes texels(size_t(width * height * 4));
        std::iota(texels.begin(), texels.end(), first);
        RenTexImage2D(gc, GL_TEXTURE_2D, level, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        return texels;
    }
    void enable2D(int unit) { gc->enable.textureEnables |= kTexture2D << (4 * unit); }
    Bytes textureMemory(uint32_t origin, uint32_t bytes) { return kxsim::simTextureMemory(origin & 0x7fffffff, bytes); }
    // What the context wrote reaches the adapter; its registers and log stay.
    void submit()
    {
        if (gc->cmd.writePointer != gc->cmd.end - gc->cmd.bufferDwords) {
            _glUQUpdateFlush(gc);
            _glUQPoll(gc);
        }
    }
    bool sentHeader(uint32_t header)
    {
        submit();
        for (const kxsim::SimPacket& p : kxsim::simPackets())
            if (p.header == header)
                return true;
        return false;
    }

    ActiveTextureRecord records{};
    uint32_t bindings[4] = {};
};

TEST_F(TexValidation, LoadsTheLevelsAndWritesTheUnitRegisters)
{
    enable2D(0);
    TextureObject* o = unitObject(0);
    o->minFilter = 1;  // GL_LINEAR: the base level alone
    const Bytes texels = store(0, 4, 4);
    RenValidateTexture(gc);
    submit();
    ASSERT_TRUE(isRegistered(o));
    ASSERT_NE(o->tm.origins[0], 0u);
    EXPECT_EQ(textureMemory(o->tm.origins[0], 64), texels);
    EXPECT_EQ(kxsim::simBankRegister(0x8, 0x080, 0), o->tm.origins[0]);
    // RGBA class, 4 x 4 from level 0, two dimensions.
    EXPECT_EQ(kxsim::simRegister(0x1, 0x620) & 0xFF00FFFF, 0x25000220u);
    EXPECT_EQ(kxsim::simRegister(0xE, 0x063), 0x11000000u);
    EXPECT_EQ(gc->texBackEnd.activeTextureObjects[0], o);
    EXPECT_EQ(bindings[0], o->tm.sharedOffset);
    EXPECT_EQ(RenIsTextureResident(gc, o), GL_TRUE);
    EXPECT_EQ(gc->transform.transformDirtyEnable & 0x60, 0x20u);
    EXPECT_EQ(kxsim::simErrors().size(), 0u);
}

// A sub-image of a resident level reaches texture memory at the next
// validation, and only the changed object is loaded again.
TEST_F(TexValidation, SubImageReloadsAtTheNextValidation)
{
    enable2D(0);
    TextureObject* o = unitObject(0);
    o->minFilter = 0;
    Bytes texels = store(0, 2, 2);
    RenValidateTexture(gc);
    sentWords();
    const uint8_t red[4] = {0xFF, 0, 0, 0xFF};
    RenTexSubImage2D(gc, GL_TEXTURE_2D, 0, 1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, red);
    RenValidateTexture(gc);
    sentWords();
    std::copy(red, red + 4, texels.begin() + 12);
    EXPECT_EQ(textureMemory(o->tm.origins[0], 16), texels);
    Bytes back(16);
    RenGetTexImage(gc, GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back, texels);
    EXPECT_EQ(kxsim::simErrors().size(), 0u);
}

// Levels another process evicted come back through the texture manager's
// own queue when the context's next batch is submitted.
TEST_F(TexValidation, EvictedLevelsAreLoadedAgainBeforeTheNextBatch)
{
    enable2D(0);
    TextureObject* o = unitObject(0);
    o->minFilter = 1;
    const Bytes texels = store(0, 4, 4);
    RenValidateTexture(gc);
    sentWords();
    GLuint answer = 0;
    ZarnManageTexture(gc, 0x800, nullptr, &answer);
    EXPECT_EQ(RenIsTextureResident(gc, o), GL_FALSE);
    ASSERT_EQ(UQ_GRAB_MUTEX(&pipe, kUQForced), 1u);
    tm_RestoreContext(&tm, tm.pid, &pipe);
    UQ_RELEASE_MUTEX(&pipe);
    EXPECT_EQ(RenIsTextureResident(gc, o), GL_TRUE);
    EXPECT_TRUE(sentHeader(0xB062009E));
    EXPECT_EQ(textureMemory(o->tm.origins[0], 64), texels);
    EXPECT_EQ(bindings[0], o->tm.sharedOffset);
}

// A mipmap filter over an incomplete chain leaves the unit off; the same
// object with a plain filter draws from its base level.
TEST_F(TexValidation, IncompleteMipmapsTurnTheUnitOff)
{
    enable2D(0);
    TextureObject* o = unitObject(0);
    store(0, 8, 8);
    store(1, 4, 4);
    store(2, 2, 2);  // level 3 missing
    RenValidateTexture(gc);
    EXPECT_TRUE(sentHeader(0x16200080));
    EXPECT_EQ(gc->texBackEnd.activeTextureObjects[0], nullptr);
    EXPECT_EQ(o->mipmapComplete, 0);
    sentWords();
    o->minFilter = 1;
    o->dirtyFlags |= 1;
    RenValidateTexture(gc);
    EXPECT_TRUE(sentHeader(0x162000CF));
    EXPECT_EQ(gc->texBackEnd.activeTextureObjects[0], o);
    EXPECT_EQ(o->tm.neededLevels, 1);
}

TEST_F(TexValidation, OnlyUnitOneTexturedPutsTheDummyOnUnitZero)
{
    enable2D(1);
    gc->texture.activeTexture = 1;
    unitObject(1)->minFilter = 1;
    store(0, 2, 2);
    RenValidateTexture(gc);
    submit();
    EXPECT_EQ(gc->texBackEnd.activeTextureObjects[0], gc->texture.placeholderTexture);
    EXPECT_EQ(gc->texBackEnd.activeTextureObjects[1], unitObject(1));
    // Decal words of the RGBA class on unit 0.
    EXPECT_EQ(kxsim::simRegister(0xE, 0x030), 0x2100000u);
    EXPECT_EQ(kxsim::simRegister(0xE, 0x032), 0xC4A44C00u);
    EXPECT_EQ(kxsim::simRegister(0xE, 0x0A0), 2u);
    EXPECT_EQ(kxsim::simErrors().size(), 0u);
}

TEST_F(TexValidation, NoTexturingWritesBothUnitsOff)
{
    RenValidateTexture(gc);
    EXPECT_TRUE(sentHeader(0x16200080));
    EXPECT_TRUE(sentHeader(0x17200080));
    EXPECT_EQ(gc->texBackEnd.textureSyncPending, 0u);  // the unit count did not change
}

// The LOD range picks the needed levels: min 1.5 and max 2.2 over a
// complete chain from level 0 need levels 1 to 3.
TEST_F(TexValidation, LodRangeChoosesTheNeededLevels)
{
    TextureObject* o = unitObject(0);
    for (int l = 0, s = 8; s >= 1; ++l, s /= 2)
        store(l, s, s);
    o->minLod = 1.5f;
    o->maxLod = 2.2f;
    ValidateMipmapLevels(gc, o, 0);
    EXPECT_EQ(o->mipmapComplete, 1);
    EXPECT_EQ(o->consistentLevels, 0xF);
    EXPECT_EQ(o->minLodFixed, 384);
    EXPECT_EQ(o->maxLodFixed, 563);
    EXPECT_EQ(o->tm.neededLevels, 0xE);
    o->minFilter = 1;
    ValidateMipmapLevels(gc, o, 0);
    EXPECT_EQ(o->tm.neededLevels, 0x1);
}

// The combiner words follow from the functions, sources and operands.
TEST(TexCombine, TablesHoldTheCombinerWords)
{
    auto colour = [](uint32_t f, uint32_t s0, uint32_t o0, uint32_t s1, uint32_t o1, uint32_t s2, uint32_t unit) {
        return texColCombineCtl[(((((f + 5 * unit) * 4 + s0) * 4 + o0) * 4 + s1) * 4 + o1) * 4 + s2];
    };
    auto alpha = [](uint32_t f, uint32_t s0, uint32_t o0, uint32_t s1, uint32_t o1, uint32_t s2) {
        return texAlphaCombineCtl[(((((f * 4 + s0) * 2 + o0) * 4 + s1) * 2 + o1) * 4 + s2)];
    };
    EXPECT_EQ(colour(0, 0, 0, 0, 0, 0, 0), 0x44100000u);  // REPLACE texture alpha
    EXPECT_EQ(colour(0, 0, 2, 0, 0, 0, 1), 0x04100000u);  // REPLACE texture colour, unit 1
    EXPECT_EQ(colour(1, 0, 2, 3, 2, 0, 0), 0x00004A00u);  // MODULATE texture by previous
    EXPECT_EQ(alpha(4, 0, 0, 3, 0, 1), 0x04512500u);      // INTERPOLATE by the constant's alpha
    EXPECT_EQ(colour(3, 1, 3, 2, 1, 0, 0), 0x85100000u | 0xC3100u | 0x10u);  // ADD_SIGNED
}

}  // namespace
