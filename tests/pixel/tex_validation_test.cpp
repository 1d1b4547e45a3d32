// Texture validation on the simulated device: the texture manager started
// on the device's area, images stored through the back end, and what the
// adapter decoded when the units were brought up to date: the texels in
// its texture memory, the level addresses and the unit registers.
#include <gtest/gtest.h>

#include "state/state_fixture.h"
#include "pixel/texture_manager_start.h"

#include "control/sim_control.h"
#include "device/device.h"
#include "core/screen.h"
#include "pixel/color_tables.h"
#include "pixel/tex_formats.h"
#include "pixel/tex_image.h"
#include "pixel/tex_validate.h"
#include "pixel/texmem/tm_registry.h"
#include "pixel/texmem/tm_services.h"
#include "pixel/texmem/tm_space.h"
#include "pixel/transfer_methods.h"
#include "state/enable_state.h"
#include "state/services.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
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
        GlobalConfiguration.settings.NumTMUQs = 2;  // the manager's own queue
        // A single-buffered window: its draws and reads meet in the front
        // buffer, the adapter's frame buffer, which the tests look at.
        makeContext({.doubleBuffer = false});
        manager.start(gc, tm, pipe, client);
        if (HasFatalFailure())
            return;
        gc->pixel.pixelTransferFlags = PT_RGBA_MODE;
        gc->pixel.activePixelStore = &gc->pixel.pixelStore;
        gc->pixel.pixelStore.unpackAlignment = gc->pixel.pixelStore.packAlignment = 1;
        sentWords();
    }
    void TearDown() override
    {
        pixeltest::TextureManagerStart::stop(tm, pipe);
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

    pixeltest::TextureManagerStart manager;
    uint32_t (&bindings)[4] = manager.bindings;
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
    ASSERT_NE(o->tmDescriptor.origins[0], 0u);
    EXPECT_EQ(textureMemory(o->tmDescriptor.origins[0], 64), texels);
    EXPECT_EQ(kxsim::simBankRegister(0x8, 0x080, 0), o->tmDescriptor.origins[0]);
    // RGBA class, 4 x 4 from level 0, two dimensions.
    EXPECT_EQ(kxsim::simRegister(0x1, 0x620) & 0xFF00FFFF, 0x25000220u);
    EXPECT_EQ(kxsim::simRegister(0xE, 0x063), 0x11000000u);
    EXPECT_EQ(gc->texBackEnd.activeTextureObjects[0], o);
    EXPECT_EQ(bindings[0], o->tmDescriptor.sharedOffset);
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
    EXPECT_EQ(textureMemory(o->tmDescriptor.origins[0], 16), texels);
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
    EXPECT_EQ(textureMemory(o->tmDescriptor.origins[0], 64), texels);
    EXPECT_EQ(bindings[0], o->tmDescriptor.sharedOffset);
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
    o->revalidate |= 1;
    RenValidateTexture(gc);
    EXPECT_TRUE(sentHeader(0x162000CF));
    EXPECT_EQ(gc->texBackEnd.activeTextureObjects[0], o);
    EXPECT_EQ(o->tmDescriptor.neededLevels, 1);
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
    EXPECT_EQ(o->tmDescriptor.neededLevels, 0xE);
    o->minFilter = 1;
    ValidateMipmapLevels(gc, o, 0);
    EXPECT_EQ(o->tmDescriptor.neededLevels, 0x1);
}

// One object activated on its own: registered and placed, its levels left
// for the next validation to load, and evictable again afterwards.
TEST_F(TexValidation, ActivatingOneObjectPlacesItAndLeavesTheLoadToTheDraw)
{
    enable2D(0);
    TextureObject* o = unitObject(0);
    o->minFilter = 1;
    const Bytes texels = store(0, 4, 4);
    sentWords();
    ASSERT_EQ(ZarnTMActivateTextureObject(gc, o), 0);
    ASSERT_TRUE(isRegistered(o));
    EXPECT_NE(o->tmDescriptor.origins[0], 0u);
    EXPECT_EQ(o->tmDescriptor.loadLevels, 1u);
    EXPECT_EQ(o->tmDirty, 0u);
    EXPECT_EQ(o->tmDescriptor.needsActivation, 0);
    EXPECT_EQ(tmAt<TMObject>(&tm, o->tmDescriptor.sharedOffset)->inUse, 0);
    EXPECT_EQ(gc->texBackEnd.activeTextureObjects[0], nullptr);
    EXPECT_FALSE(sentHeader(0xB062009E));
    RenValidateTexture(gc);
    EXPECT_TRUE(sentHeader(0xB062009E));
    EXPECT_EQ(textureMemory(o->tmDescriptor.origins[0], 64), texels);

    // Placed again after everything was unloaded: the next validation
    // loads the level again, though the activation counted it loaded.
    sentWords();
    GLuint answer = 0;
    ZarnManageTexture(gc, 0x800, nullptr, &answer);
    ASSERT_EQ(ZarnTMActivateTextureObject(gc, o), 0);
    RenValidateTexture(gc);
    EXPECT_TRUE(sentHeader(0xB062009E));
    EXPECT_EQ(textureMemory(o->tmDescriptor.origins[0], 64), texels);
    EXPECT_EQ(ZarnTMActivateTextureObject(gc, nullptr), 0);
    EXPECT_EQ(kxsim::simErrors().size(), 0u);
}

TEST_F(TexValidation, ActivationWithoutATextureManagerFailsAndKeepsTheObject)
{
    TextureObject* o = unitObject(0);
    o->minFilter = 1;
    store(0, 4, 4);
    TmInfo none{};
    gc->bind.tmInfo = &none;
    EXPECT_EQ(ZarnTMActivateTextureObject(gc, o), -1);
    gc->bind.tmInfo = &tm;
    EXPECT_FALSE(isRegistered(o));
    EXPECT_EQ(o->tmDirty & 0x2u, 0x2u);
    EXPECT_EQ(o->tmDescriptor.needsActivation, 1);
}

// The texture colour table: the lowest unit that enables one has its
// table loaded whole when that unit or its table changed; a unit without
// a table loads the identity ramp.  The kernel's copy in the context page
// follows a loaded table.
TEST_F(TexValidation, ColourTableOfTheLowestEnabledUnitIsLoadedWhenItChanged)
{
    std::vector<uint8_t> page(8192, 0xEE);
    pipe.contextPage = page.data();
    auto tableSent = [&] {
        const std::vector<uint32_t> words = sentWords();
        return std::count(words.begin(), words.end(), 0x710003FCu);
    };
    // A context starts with no table loaded: unit 0's table, never given,
    // goes out as the ramp at the first validation that enables it.
    ZarnInitHWContext(gc);
    gc->enable.textureEnables |= kTextureColorTable;
    sentWords();
    RenValidateTexture(gc);
    EXPECT_EQ(tableSent(), 1);
    gc->enable.textureEnables &= ~kTextureColorTable;
    gc->texture.activeTexture = 1;
    Bytes rgba(4 * 4);
    std::iota(rgba.begin(), rgba.end(), uint8_t(0x40));
    RenColorTable(gc, GL_TEXTURE_COLOR_TABLE_SGI, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const uint32_t* entries = gc->texture.textureColorTables[1].entries;
    ASSERT_NE(entries, nullptr);
    const std::vector<uint32_t> unitTable(entries, entries + 256);
    EXPECT_EQ(unitTable[0], 0x43404142u);
    gc->enable.textureEnables |= kTextureColorTable << 4;
    sentWords();
    RenValidateTexture(gc);
    submit();
    EXPECT_EQ(kxsim::simTextureColorTable(), unitTable);
    EXPECT_EQ(tableSent(), 1);
    EXPECT_EQ(std::memcmp(page.data() + 0x1ae4, entries, 1024), 0);

    RenValidateTexture(gc);
    EXPECT_EQ(tableSent(), 0);

    // Unit 0 enables its table, never loaded: it comes first, as the ramp.
    gc->enable.textureEnables |= kTextureColorTable;
    RenValidateTexture(gc);
    submit();
    const std::vector<uint32_t> table = kxsim::simTextureColorTable();
    EXPECT_EQ(tableSent(), 1);
    ASSERT_EQ(table.size(), 256u);
    for (uint32_t i : {0u, 1u, 128u, 255u})
        EXPECT_EQ(table[i], i * 0x01010101u);
    EXPECT_EQ(std::memcmp(page.data() + 0x1ae4, entries, 1024), 0);  // the ramp is not copied
    pipe.contextPage = nullptr;
    EXPECT_EQ(kxsim::simErrors().size(), 0u);
}

// 4:2:2 levels keep their layout in the host copy.  When the display
// driver offers the converting DMA they go by it, without load format
// words, and the kernel writes RGBA texels; otherwise they load like any
// level, with the 4:2:2 load format.
struct YuvCase {
    const char* name;
    GLenum format;
    int dataFormat;
    bool converting;
};

class TexYuvLoads : public TexValidation, public ::testing::WithParamInterface<YuvCase> {};

TEST_P(TexYuvLoads, LevelReachesTextureMemory)
{
    const YuvCase& c = GetParam();
    DevicePrivate record{};
    record.yuvDma[0] = 0x11;
    record.yuvDma[1] = 0x22;
    record.yuvDma[2] = c.converting ? 0x20 : 0x1F;
    record.yuvDma[3] = 0x40;
    screen.devicePrivate = &record;
    gc->transform.matrixModeIndex = 1;  // the YCbCr-to-RGB colour matrix
    enable2D(0);
    TextureObject* o = unitObject(0);
    o->minFilter = 1;
    // Black, white pairs in row 0; white, black in row 1 (Y 16 and 235,
    // no colour difference).
    const uint8_t y[2][4] = {{16, 16, 235, 235}, {235, 235, 16, 16}};
    Bytes texels;
    for (const auto& row : y)
        for (int pair = 0; pair < 2; ++pair) {
            const uint8_t y0 = row[2 * pair], y1 = row[2 * pair + 1];
            if (c.dataFormat == 13)
                texels.insert(texels.end(), {128, y0, 128, y1});
            else
                texels.insert(texels.end(), {y0, 128, y1, 128});
        }
    RenTexImage2D(gc, GL_TEXTURE_2D, 0, GL_RGB, 4, 2, 0, c.format, GL_UNSIGNED_BYTE, texels.data());
    ASSERT_EQ(o->levels[0].dataFormat, c.dataFormat);
    gc->visibility.occlusionStreamsActive = 1;
    RenValidateTexture(gc);
    submit();
    const std::vector<kxsim::DmaRecord> dma = kxsim::simDmaTransfers();
    const Bytes memory = textureMemory(o->tmDescriptor.origins[0], 4 * 2 * 4);
    const std::vector<uint32_t> words = sentWords();
    auto sent = [&](std::initializer_list<uint32_t> run) {
        return std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
    };
    const uint32_t loadFormat = c.dataFormat == 13 ? 0x40AF10 : 0x402F10;
    EXPECT_EQ(sent({0xE04000FF, loadFormat}), !c.converting);
    if (!c.converting) {
        EXPECT_TRUE(dma.empty());
        EXPECT_EQ(Bytes(memory.begin(), memory.begin() + 16), texels);
        return;
    }
    ASSERT_EQ(dma.size(), 1u);
    const uint32_t* r = dma[0].record;
    EXPECT_EQ(r[16], c.dataFormat == 13 ? 0xC0000020u : 0x80000020u);
    EXPECT_EQ(r[10], 9u);
    EXPECT_EQ(std::vector<uint32_t>(r, r + 9), (std::vector<uint32_t>{0, 0, 4, 2, 2, 0x11, 0x22, 0x20, 0x40}));
    EXPECT_EQ(r[11], uint32_t(reinterpret_cast<uintptr_t>(o->levels[0].image)));
    EXPECT_EQ(r[12], 8u);
    EXPECT_EQ(r[13], o->tmDescriptor.origins[0] & 0x7fffffff);
    EXPECT_EQ(r[14], 4u);
    EXPECT_EQ(r[15], 2u);
    // The transfer closed the open occlusion stream first.
    EXPECT_EQ(gc->visibility.occlusionStreamsActive, 0);
    EXPECT_TRUE(sent({0xE01F0001, 0, 0xEF6000FF, 0x5F, 0xE01F0001, 1}));
    const Bytes black = {0, 0, 0, 255}, white = {254, 254, 254, 255};
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Bytes(memory.begin() + (row * 4 + x) * 4, memory.begin() + (row * 4 + x + 1) * 4),
                      y[row][x] == 16 ? black : white)
                << x << "," << row;
    EXPECT_EQ(kxsim::simErrors().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TexYuvLoads,
                         ::testing::Values(YuvCase{"ChromaFirstConverted", 0x80CC, 13, true},
                                           YuvCase{"LumaFirstConverted", 0x80CD, 12, true},
                                           YuvCase{"ChromaFirstWithoutTheDriversDma", 0x80CC, 13, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The converting DMA's box has no word for a border: a bordered 4:2:2
// level loads with the 4:2:2 load format even when the display driver
// offers that transfer, border texels included, and the transfer itself
// refuses such a level.
TEST_F(TexValidation, BorderedYuvLevelTakesTheLoadFormat)
{
    DevicePrivate record{};
    record.yuvDma[2] = record.yuvDma[3] = 0x20;
    screen.devicePrivate = &record;
    gc->transform.matrixModeIndex = 1;  // the YCbCr-to-RGB colour matrix
    enable2D(0);
    TextureObject* o = unitObject(0);
    o->minFilter = 1;
    constexpr int W = 6, H = 4;  // a 4 x 2 interior and its border
    Bytes texels(W * H * 2);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = i % 2 ? 128 : uint8_t(16 + i);
    RenTexImage2D(gc, GL_TEXTURE_2D, 0, GL_RGB, W, H, 1, 0x80CD, GL_UNSIGNED_BYTE, texels.data());
    ASSERT_EQ(o->levels[0].dataFormat, 12);
    RenValidateTexture(gc);
    submit();
    EXPECT_TRUE(kxsim::simDmaTransfers().empty());
    const std::vector<uint32_t> words = sentWords();
    const uint32_t loadFormat[2] = {0xE04000FF, 0x402F10};
    EXPECT_NE(std::search(words.begin(), words.end(), std::begin(loadFormat), std::end(loadFormat)), words.end());
    EXPECT_EQ(textureMemory(o->tmDescriptor.origins[0], W * H * 2), texels);
    EXPECT_EQ(kxsim::simErrors().size(), 0u);

    const uint16_t box[6] = {0, 0, 0, W, H, 1};
    TexLoadRequest request{2, o->tmDescriptor.origins[0], 16, &o->levels[0], box, box};
    EXPECT_EQ(ZarnYUVLoadTexture(gc, &request), -1);
    submit();
    EXPECT_TRUE(kxsim::simDmaTransfers().empty());
}

// 3-D 4:2:2 levels: texture memory holds them in their class's layout,
// four bytes a texel, so each bank's slices lie one four-byte footprint
// apart (16 x 16 texels: 1024 bytes) whichever road the texels take.  The
// converting DMA writes RGBA texels; the other roads move the 4:2:2 bytes
// and leave the conversion to the load format.
enum class YuvRoad { Converting, Inline, Dma };
struct Yuv3DCase {
    const char* name;
    YuvRoad road;
};

class TexYuv3DLoads : public TexValidation, public ::testing::WithParamInterface<Yuv3DCase> {};

TEST_P(TexYuv3DLoads, EverySliceLandsInItsPlace)
{
    const YuvRoad road = GetParam().road;
    constexpr int W = 16, H = 16, D = 4;
    constexpr uint32_t kFootprint = 1024;
    DevicePrivate record{};
    record.yuvDma[2] = road == YuvRoad::Converting ? 0x20 : 0x1F;
    record.yuvDma[3] = 0x40;
    screen.devicePrivate = &record;
    GlobalConfiguration.texLoadThreshold = 0x31000;
    GlobalConfiguration.texLoadSmall = road == YuvRoad::Dma ? ZarnDMALoadTexture : ZarnUQLoadTexture;
    gc->transform.matrixModeIndex = 1;  // the YCbCr-to-RGB colour matrix
    gc->enable.textureEnables |= kTexture3D;
    TextureObject* o = unitObject(0, 3);
    o->minFilter = 1;
    // Y first, no colour difference; a diagonal of white texels that
    // moves by one column from slice to slice, black elsewhere.
    auto white = [](int x, int y, int z) { return (x + y + z) % 4 == 0; };
    Bytes texels;
    for (int z = 0; z < D; ++z)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                texels.insert(texels.end(), {uint8_t(white(x, y, z) ? 235 : 16), 128});
    RenTexImage3D(gc, GL_TEXTURE_3D, 0, GL_RGB, W, H, D, 0, 0x80CD, GL_UNSIGNED_BYTE, texels.data());
    ASSERT_EQ(o->levels[0].dataFormat, 12);
    RenValidateTexture(gc);
    submit();
    EXPECT_EQ(kxsim::simDmaTransfers().size(), road == YuvRoad::Inline ? 0u : size_t(D));
    const Bytes black = {0, 0, 0, 255}, bright = {254, 254, 254, 255};
    for (int z = 0; z < D; ++z) {
        const uint32_t at = (o->tmDescriptor.origins[0] ^ (z & 1 ? 0x10000000u : 0u)) + kFootprint * uint32_t(z / 2);
        if (road != YuvRoad::Converting) {
            const auto first = texels.begin() + z * W * H * 2;
            EXPECT_EQ(textureMemory(at, W * H * 2), Bytes(first, first + W * H * 2)) << "slice " << z;
            continue;
        }
        const Bytes memory = textureMemory(at, W * H * 4);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const auto texel = memory.begin() + (y * W + x) * 4;
                ASSERT_EQ(Bytes(texel, texel + 4), white(x, y, z) ? bright : black)
                    << "slice " << z << " texel " << x << "," << y;
            }
    }
    EXPECT_EQ(kxsim::simErrors().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Roads, TexYuv3DLoads,
                         ::testing::Values(Yuv3DCase{"ConvertingDma", YuvRoad::Converting},
                                           Yuv3DCase{"Inline", YuvRoad::Inline}, Yuv3DCase{"Dma", YuvRoad::Dma}),
                         [](const auto& info) { return std::string(info.param.name); });

// Texel loads by DMA: the frame packet names the box, the kernel's
// transfer brings the host rows, and texture memory ends up holding what
// the inline load writes.
struct LoadCase {
    const char* name;
    int dimensions;
    int width, height, depth;
    GLenum format;
    int texelBytes;
    bool dma;
};

class TexLoads : public TexValidation, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(TexLoads, TextureMemoryHoldsTheLevel)
{
    const LoadCase& c = GetParam();
    GlobalConfiguration.texLoadThreshold = 0x31000;
    GlobalConfiguration.texLoadSmall = c.dma ? ZarnDMALoadTexture : ZarnUQLoadTexture;
    gc->enable.textureEnables |= (c.dimensions == 3 ? kTexture3D : c.dimensions == 2 ? kTexture2D : kTexture1D);
    TextureObject* o = unitObject(0, c.dimensions);
    o->minFilter = 1;
    Bytes texels(size_t(c.width * c.height * c.depth * c.texelBytes));
    std::iota(texels.begin(), texels.end(), uint8_t(3));
    if (c.dimensions == 3)
        RenTexImage3D(gc, GL_TEXTURE_3D, 0, GLint(c.format), c.width, c.height, c.depth, 0, c.format,
                      GL_UNSIGNED_BYTE, texels.data());
    else if (c.dimensions == 2)
        RenTexImage2D(gc, GL_TEXTURE_2D, 0, GLint(c.format), c.width, c.height, 0, c.format, GL_UNSIGNED_BYTE,
                      texels.data());
    else
        RenTexImage1D(gc, GL_TEXTURE_1D, 0, GLint(c.format), c.width, 0, c.format, GL_UNSIGNED_BYTE,
                      texels.data());
    ASSERT_EQ(TextureDataFormatSizes[o->levels[0].dataFormat], c.texelBytes);
    // An open occlusion stream is closed by the DMA load only.
    gc->visibility.occlusionStreamsActive = 1;
    RenValidateTexture(gc);
    submit();
    EXPECT_EQ(gc->visibility.occlusionStreamsActive, c.dma ? 0 : 1);
    gc->visibility.occlusionStreamsActive = 0;
    const uint32_t slice = uint32_t(c.width * c.height * c.texelBytes);
    // Slices alternate between the banks, each bank's one footprint apart.
    const uint32_t footprint = c.dimensions == 3 ? ZarnAlignedImageSize(c.width, c.height, 1, c.texelBytes, nullptr) : 0;
    for (int z = 0; z < c.depth; ++z) {
        const uint32_t at = (o->tmDescriptor.origins[0] ^ (z & 1 ? 0x10000000u : 0u)) + footprint * uint32_t(z / 2);
        EXPECT_EQ(textureMemory(at, slice), Bytes(texels.begin() + z * slice, texels.begin() + (z + 1) * slice))
            << "slice " << z;
    }
    const std::vector<kxsim::DmaRecord> dma = kxsim::simDmaTransfers();
    ASSERT_EQ(dma.size(), c.dma ? size_t(c.depth) : 0u);
    for (const kxsim::DmaRecord& d : dma) {
        EXPECT_EQ(d.record[16], 32u);
        EXPECT_EQ(d.record[10], 6u);
        EXPECT_EQ(d.record[0], c.dimensions == 1 ? 0xA061009Eu : 0xA062009Eu);
        EXPECT_EQ(d.record[15], uint32_t(c.height));
        EXPECT_EQ(d.record[14], uint32_t(c.width * c.texelBytes * 8));
    }
    EXPECT_EQ(sentHeader(c.dimensions == 1 ? 0xB061009E : 0xB062009E), !c.dma);
    EXPECT_EQ(kxsim::simErrors().size(), 0u);
}

const LoadCase kLoadCases[] = {
    {"rgba2D_inline", 2, 8, 8, 1, GL_RGBA, 4, false},
    {"rgba2D_dma", 2, 8, 8, 1, GL_RGBA, 4, true},
    {"luminance2D_dma", 2, 16, 4, 1, GL_LUMINANCE, 1, true},
    {"rgba1D_dma", 1, 32, 1, 1, GL_RGBA, 4, true},
    {"rgba3D_inline", 3, 4, 4, 4, GL_RGBA, 4, false},
    {"rgba3D_dma", 3, 4, 4, 4, GL_RGBA, 4, true},
};
INSTANTIATE_TEST_SUITE_P(Levels, TexLoads, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Copies from the frame buffer on a window whose lower left corner is at
// screen (x0, bottom): the frame buffer holds a pattern of distinct pixels.
class TexCopies : public TexValidation {
protected:
    void SetUp() override
    {
        TexValidation::SetUp();
        fb = kxsim::frameBufferInfo(client.dev);
        ASSERT_EQ(fb.bytesPerPixel, 4u);
        uint8_t* base = kxsim::simFrameBuffer();
        for (uint32_t y = 0; y < 128; ++y)
            for (uint32_t x = 0; x < 128; ++x) {
                const uint32_t v = y << 16 | x << 4 | 0xA5000000u;
                std::memcpy(base + y * fb.stride + x * 4, &v, 4);
            }
        uint32_t* w = gc->cmd.writePointer;
        *w++ = 0xE0BB00FF;
        *w++ = x0 << 16 | bottom;
        gc->cmd.writePointer = w;
        submit();  // the adapter keeps the origin until its registers are cleared
        enable2D(0);
        object = unitObject(0);
        object->minFilter = 1;
        level = store(0, 64, 64);
    }
    // The frame-buffer pixel at window (x, y).
    uint32_t pixel(int x, int y)
    {
        uint32_t v;
        std::memcpy(&v, kxsim::simFrameBuffer() + (bottom - uint32_t(y)) * fb.stride + (x0 + uint32_t(x)) * 4, 4);
        return v;
    }
    // The RGBA level as the copies at (xo, yo) from window (x, y) leave it:
    // each frame-buffer pixel (0xAARRGGBB) as the texel R, G, B, A.
    void copied(Bytes& texels, int xo, int yo, int x, int y, int width, int height)
    {
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                const uint32_t v = pixel(x + i, y + j);
                const uint8_t rgba[4] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 24)};
                std::memcpy(&texels[size_t(((yo + j) * 64 + xo + i) * 4)], rgba, 4);
            }
    }

    static constexpr uint32_t x0 = 10, bottom = 100;
    kxsim::FrameBufferInfo fb{};
    TextureObject* object = nullptr;
    Bytes level;
};

// Two copies into a resident level go by the adapter: texture memory holds
// the frame buffer's pixels, the host copy is read back by DMA when the
// texels are asked for, once.
TEST_F(TexCopies, AdapterCopiesAreReadBackBeforeTheHostCopyIsRead)
{
    RenValidateTexture(gc);
    RenCopyTexSubImage2D(gc, GL_TEXTURE_2D, 0, 0, 0, 3, 5, 16, 16);
    RenCopyTexSubImage2D(gc, GL_TEXTURE_2D, 0, 32, 8, 20, 30, 8, 8);
    const TMRegion& u = object->tmDescriptor.levelEntries[0].unsavedRegion;
    EXPECT_EQ((std::array<int, 6>{u.x, u.y, u.z, u.width, u.height, u.depth}),
              (std::array<int, 6>{0, 0, 0, 40, 16, 1}));
    EXPECT_EQ(object->tmDescriptor.unsavedLevels, 1u);
    int copies = 0;
    submit();
    for (const kxsim::SimPacket& p : kxsim::simPackets())
        copies += p.header == 0xA04200AE;
    EXPECT_EQ(copies, 16 + 8);
    Bytes expected = level;
    copied(expected, 0, 0, 3, 5, 16, 16);
    copied(expected, 32, 8, 20, 30, 8, 8);
    EXPECT_EQ(textureMemory(object->tmDescriptor.origins[0], 64 * 64 * 4), expected);
    EXPECT_EQ(Bytes(object->levels[0].image, object->levels[0].image + level.size()), level) << "host copy older";

    Bytes back(level.size());
    gc->visibility.occlusionStreamsActive = 1;  // the read's DMA closes it
    RenGetTexImage(gc, GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(gc->visibility.occlusionStreamsActive, 0);
    EXPECT_EQ(Bytes(object->levels[0].image, object->levels[0].image + level.size()), expected);
    EXPECT_EQ(object->tmDescriptor.unsavedLevels, 0u);
    std::vector<kxsim::DmaRecord> dma = kxsim::simDmaTransfers();
    ASSERT_EQ(dma.size(), 1u);
    EXPECT_EQ(dma[0].record[0], 0xA052009Eu);
    EXPECT_EQ(dma[0].record[16], 50u);
    EXPECT_EQ(dma[0].record[15], 16u);
    RenGetTexImage(gc, GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(kxsim::simDmaTransfers().size(), 1u) << "saved once";
    EXPECT_EQ(kxsim::simErrors().size(), 0u);
}

// A sub-image store after a copy keeps the copied texels around it.
TEST_F(TexCopies, SubImageAfterACopyKeepsTheCopiedTexels)
{
    RenValidateTexture(gc);
    RenCopyTexSubImage2D(gc, GL_TEXTURE_2D, 0, 4, 4, 0, 0, 8, 8);
    const uint8_t red[4] = {0xFF, 0, 0, 0xFF};
    RenTexSubImage2D(gc, GL_TEXTURE_2D, 0, 5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, red);
    Bytes expected = level;
    copied(expected, 4, 4, 0, 0, 8, 8);
    std::copy(red, red + 4, expected.begin() + (5 * 64 + 5) * 4);
    EXPECT_EQ(Bytes(object->levels[0].image, object->levels[0].image + level.size()), expected);
    RenValidateTexture(gc);
    submit();
    EXPECT_EQ(textureMemory(object->tmDescriptor.origins[0], 64 * 64 * 4), expected);
    EXPECT_EQ(kxsim::simErrors().size(), 0u);
}

// A level that has no texture memory is defined through a raw read and
// the image entry: the store and transfer settings come back afterwards.
TEST_F(TexCopies, LevelsOutsideTextureMemoryGoThroughTheHost)
{
    gc->enable.textureEnables = 0;
    gc->pixel.pixelStore.unpackAlignment = 8;
    const uint32_t flags = gc->pixel.pixelTransferFlags;
    RenCopyTexImage2D(gc, GL_TEXTURE_2D, 1, GL_RGB, 0, 0, 16, 8, 0);
    const TextureLevel& l = object->levels[1];
    EXPECT_EQ(l.width, 16);
    EXPECT_EQ(l.height, 8);
    EXPECT_EQ(l.internalFormat, uint32_t(GL_RGB));
    EXPECT_NE(l.image, nullptr);
    EXPECT_EQ(gc->pixel.pixelStore.unpackAlignment, 8);
    EXPECT_EQ(gc->pixel.pixelTransferFlags, flags);
    EXPECT_EQ(object->tmDescriptor.unsavedLevels, 0u);
    submit();
    for (const kxsim::SimPacket& p : kxsim::simPackets())
        EXPECT_NE(p.header >> 28 == 0xA && (p.header >> 16 & 0xFF0) == 0x040, true) << std::hex << p.header;
}

// A locked level is loaded at once and keeps no host copy; the adapter gets
// the texels an unlocked store of the same data would give it, whatever
// the client's layout and unpack store.
struct LockedCase {
    const char* name;
    GLint internalFormat;
    GLenum format;
    int bytes;  // of a client pixel
    int rowLength, skipPixels;
};

class TexLocked : public TexValidation, public ::testing::WithParamInterface<LockedCase> {
protected:
    void SetUp() override
    {
        TexValidation::SetUp();
        enable2D(0);
        object = unitObject(0);
        const LockedCase& c = GetParam();
        gc->pixel.pixelStore.unpackRowLength = c.rowLength;
        gc->pixel.pixelStore.unpackSkipPixels = c.skipPixels;
        const int rows = c.rowLength ? c.rowLength : 16;
        client.resize(size_t(rows * 16 + c.skipPixels) * size_t(c.bytes));
        std::iota(client.begin(), client.end(), uint8_t(3));
    }
    void store() { RenTexImage2D(gc, GL_TEXTURE_2D, 0, GetParam().internalFormat, 16, 16, 0, GetParam().format,
                                 GL_UNSIGNED_BYTE, client.data()); }
    // The level's texels in texture memory.
    Bytes loaded()
    {
        submit();
        const TextureLevel& l = object->levels[0];
        return textureMemory(object->tmDescriptor.origins[0], 16 * 16 * TextureDataFormatSizes[l.dataFormat]);
    }
    // What an unlocked store of the client's pixels loads.
    Bytes unlockedTexels()
    {
        object->minFilter = 1;
        store();
        RenValidateTexture(gc);
        return loaded();
    }

    TextureObject* object = nullptr;
    Bytes client;
};

TEST_P(TexLocked, LoadsWhatAnUnlockedStoreLoads)
{
    const Bytes expected = unlockedTexels();
    object->textureLock = 1;
    store();
    EXPECT_EQ(gc->bind.error, 0u);
    EXPECT_EQ(object->levels[0].image, nullptr) << "no host copy";
    EXPECT_EQ(loaded(), expected);
    EXPECT_EQ(kxsim::simErrors().size(), 0u);
}

// Stored while its object cannot be drawn with (the mipmap filter with one
// level), a locked level is not loaded: it records no error and keeps its
// texels until a draw loads them.
TEST_P(TexLocked, LevelNotDrawnWithKeepsItsTexelsUntilItIs)
{
    const Bytes expected = unlockedTexels();
    object->textureLock = 1;
    object->minFilter = 6;
    object->revalidate |= 1;
    store();
    EXPECT_EQ(gc->bind.error, 0u);
    EXPECT_NE(object->levels[0].image, nullptr);
    object->minFilter = 1;
    object->revalidate |= 1;
    RenValidateTexture(gc);
    EXPECT_EQ(loaded(), expected);
    EXPECT_EQ(kxsim::simErrors().size(), 0u);
}

// A sub-image into a loaded locked level goes to texture memory at once.
TEST_P(TexLocked, SubImagesLoadWhatUnlockedOnesLoad)
{
    auto subImage = [&] {
        RenTexSubImage2D(gc, GL_TEXTURE_2D, 0, 3, 5, 4, 4, GetParam().format, GL_UNSIGNED_BYTE,
                         client.data() + 40);
    };
    unlockedTexels();
    subImage();
    RenValidateTexture(gc);
    const Bytes expected = loaded();
    object->textureLock = 1;
    store();
    subImage();
    EXPECT_EQ(gc->bind.error, 0u);
    EXPECT_EQ(object->levels[0].image, nullptr);
    EXPECT_EQ(loaded(), expected);
    EXPECT_EQ(kxsim::simErrors().size(), 0u);
}

const LockedCase kLockedCases[] = {
    {"RgbaAsStored", GL_RGBA8, GL_RGBA, 4, 0, 0},
    {"RgbaIntoRgba4", GL_RGBA4, GL_RGBA, 4, 0, 0},
    {"RgbIntoLuminance", GL_LUMINANCE8, GL_RGB, 3, 0, 0},
    {"BgraIntoRgb", GL_RGB8, GL_BGRA, 4, 0, 0},
    {"RgbaWithRowLength", GL_RGBA8, GL_RGBA, 4, 20, 0},
    {"RgbaWithSkippedPixels", GL_RGBA8, GL_RGBA, 4, 0, 3},
};
INSTANTIATE_TEST_SUITE_P(Layouts, TexLocked, ::testing::ValuesIn(kLockedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both roads of a copy give a level of every layout the same texels: the
// adapter's road (the level resident, its layout one the adapter writes)
// and the host's (a raw read of the frame buffer stored as a sub-image).
struct LayoutCase {
    const char* name;
    GLint internalFormat;
    GLenum format;
    int bytes;  // of a source pixel
    uint8_t dataFormat;
    bool byAdapter;
};

class TexCopyLayouts : public TexCopies, public ::testing::WithParamInterface<LayoutCase> {
protected:
    // The level as a program reads it back after the copy, by either road.
    Bytes copyAndRead(bool resident)
    {
        const LayoutCase& c = GetParam();
        Bytes source(16 * 16 * size_t(c.bytes));
        std::iota(source.begin(), source.end(), uint8_t(7));
        RenTexImage2D(gc, GL_TEXTURE_2D, 0, c.internalFormat, 16, 16, 0, c.format, GL_UNSIGNED_BYTE, source.data());
        EXPECT_EQ(object->levels[0].dataFormat, c.dataFormat);
        if (!resident)
            gc->enable.textureEnables = 0;
        auto copyRows = [&] {
            submit();
            int n = 0;
            for (const kxsim::SimPacket& p : kxsim::simPackets())
                n += p.header == 0xA04200AE;
            return n;
        };
        const int before = copyRows();
        RenValidateTexture(gc);
        RenCopyTexSubImage2D(gc, GL_TEXTURE_2D, 0, 2, 3, 5, 7, 6, 4);
        EXPECT_EQ(copyRows() - before, resident && c.byAdapter ? 4 : 0);
        Bytes back(16 * 16 * 4);
        RenGetTexImage(gc, GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        enable2D(0);
        return back;
    }
};

TEST_P(TexCopyLayouts, BothRoadsGiveTheSameTexels)
{
    const Bytes byHost = copyAndRead(false);
    const Bytes resident = copyAndRead(true);
    EXPECT_EQ(resident, byHost);
    // The copied texels came from the frame buffer: the first one's red
    // (or luminance) is the source pixel's red, to the layout's bits.
    const uint8_t d = GetParam().dataFormat;
    const uint8_t red = uint8_t(pixel(5, 7) >> 16);
    const bool fourBits = d == 2 || d == 5 || d == 7;
    EXPECT_EQ(byHost[size_t((3 * 16 + 2) * 4)], d == 0 ? 0 : fourBits ? (red >> 4) * 17 : red);
    EXPECT_EQ(kxsim::simErrors().size(), 0u);
}

const LayoutCase kLayoutCases[] = {
    {"A8", GL_ALPHA8, GL_ALPHA, 1, 0, true},
    {"L8", GL_LUMINANCE8, GL_LUMINANCE, 1, 1, false},
    {"L4A4", GL_LUMINANCE4_ALPHA4, GL_LUMINANCE_ALPHA, 2, 2, false},
    {"L8A8", GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, 2, 3, true},
    {"I8", GL_INTENSITY8, GL_LUMINANCE, 1, 4, false},
    {"RGB4", GL_RGB4, GL_RGB, 3, 5, false},
    {"RGB8", GL_RGB8, GL_RGB, 3, 6, true},
    {"RGBA4", GL_RGBA4, GL_RGBA, 4, 7, true},
    {"RGBA8", GL_RGBA8, GL_RGBA, 4, 8, true},
    {"ABGR8", GL_RGBA8, GL_ABGR_EXT, 4, 9, true},
    {"BGR8", GL_RGB8, GL_BGR, 3, 10, true},
    {"BGRA8", GL_RGBA8, GL_BGRA, 4, 11, true},
    {"YuvYFirst", GL_RGB8, 0x8470, 2, 12, false},
    {"YuvChromaFirst", GL_RGB8, 0x8474, 2, 13, false},
};
INSTANTIATE_TEST_SUITE_P(Layouts, TexCopyLayouts, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CopyErrorCase {
    const char* name;
    int dimensions;
    int xoffset, yoffset, zoffset, width, height;
    bool defined;
    GLenum error;
};

class TexCopyErrors : public TexValidation, public ::testing::WithParamInterface<CopyErrorCase> {};

TEST_P(TexCopyErrors, SubImageCopiesCheckTheLevel)
{
    const CopyErrorCase& c = GetParam();
    const Bytes texels(8 * 8 * 8 * 4, 0x11);
    if (c.defined && c.dimensions == 3)
        RenTexImage3D(gc, GL_TEXTURE_3D, 0, GL_RGBA, 8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    else if (c.defined)
        RenTexImage2D(gc, GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    gc->bind.error = GL_NO_ERROR;
    if (c.dimensions == 3)
        RenCopyTexSubImage3D(gc, GL_TEXTURE_3D, 0, c.xoffset, c.yoffset, c.zoffset, 0, 0, c.width, c.height);
    else
        RenCopyTexSubImage2D(gc, GL_TEXTURE_2D, 0, c.xoffset, c.yoffset, 0, 0, c.width, c.height);
    EXPECT_EQ(gc->bind.error, c.error);
    EXPECT_EQ(unitObject(0, c.dimensions)->tmDescriptor.unsavedLevels, 0u);
}

const CopyErrorCase kCopyErrorCases[] = {
    {"undefinedLevel", 2, 0, 0, 0, 4, 4, false, GL_INVALID_OPERATION},
    {"inside", 2, 4, 4, 0, 4, 4, true, GL_NO_ERROR},
    {"pastTheRight", 2, 5, 0, 0, 4, 4, true, GL_INVALID_VALUE},
    {"pastTheTop", 2, 0, 6, 0, 4, 3, true, GL_INVALID_VALUE},
    {"negativeOffset", 2, -1, 0, 0, 2, 2, true, GL_INVALID_VALUE},
    {"sliceInside", 3, 0, 0, 7, 8, 8, true, GL_NO_ERROR},
    {"slicePastTheBack", 3, 0, 0, 8, 8, 8, true, GL_INVALID_VALUE},
};
INSTANTIATE_TEST_SUITE_P(Boxes, TexCopyErrors, ::testing::ValuesIn(kCopyErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The proxy test against the free texture memory the manager found: the
// sizes are chosen from the free sizes of this device, a level's
// footprint as the heap places it.
class TexProxy : public TexValidation {
protected:
    bool proxy(int texClass, int width, int height, int depth, int border, int level, int dimensions)
    {
        return RenProxyTexture(gc, texClass, width, height, depth, border, level, dimensions);
    }
};

TEST_F(TexProxy, ChainsMustFitTheFreeMemory)
{
    const TexMemInfo& m = tm.texMemInfo;
    ASSERT_GT(m.freeBank0, 0u);
    const uint32_t bank = std::min(m.freeBank0, m.freeBank1);
    // The largest square RGBA level that fits a bank, and one twice as large.
    int side = 1;
    while (uint64_t(side) * 2 * side * 2 * 4 <= bank)
        side *= 2;
    gc->texture.maxTextureSize = gc->texture.max3DTextureSize = 0;  // every size goes to the memory test
    EXPECT_TRUE(proxy(8, side, side, 1, 0, 0, 2));
    EXPECT_FALSE(proxy(8, 2 * side, 2 * side, 1, 0, 0, 2));
    // A base of 1440 x 1440 fits a bank of 8 MB alone, its chain does not:
    // only a level above 0 asks for the chain.
    ASSERT_GE(bank, 1440u * 1440 * 4);
    ASSERT_LT(bank, 1440u * 1440 * 4 + 720 * 720 * 4);
    EXPECT_TRUE(proxy(8, 1440, 1440, 1, 0, 0, 2));
    EXPECT_FALSE(proxy(8, 720, 720, 1, 0, 1, 2)) << "level 1 of a base that fills the bank";
    // One-byte texels take a quarter of the room.
    EXPECT_TRUE(proxy(0, 2 * side, 2 * side, 1, 0, 0, 2));
    // 3-D slices fill both banks together.
    const uint64_t slices = uint64_t(m.freeBothBanks) / (64 * 64 * 4);
    EXPECT_TRUE(proxy(8, 64, 64, int(std::bit_floor(slices)), 0, 0, 3));
    EXPECT_FALSE(proxy(8, 64, 64, int(std::bit_floor(slices)) * 4, 0, 0, 3));
    // Within the limits nothing is measured; beyond 4096 nothing passes.
    gc->texture.maxTextureSize = 1 << 20;
    EXPECT_TRUE(proxy(8, 1 << 16, 1 << 16, 1, 0, 0, 2));
    gc->texture.maxTextureSize = 0;
    EXPECT_FALSE(proxy(0, 8192, 1, 1, 0, 0, 1));
    EXPECT_FALSE(proxy(0, 2050, 1, 1, 1, 2, 1)) << "2048 at level 2 is a base of 8192";
}

// The proxy targets record the outcome in the level records, never an error.
TEST_F(TexProxy, ProxyTargetsRecordTheOutcome)
{
    gc->texture.maxTextureSize = 0;
    auto width = [&](GLenum target) {
        GLint v = -1;
        RenGetTexLevelParameteriv(gc, target, 0, GL_TEXTURE_WIDTH, &v);
        return v;
    };
    RenTexImage2D(gc, GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(width(GL_PROXY_TEXTURE_2D), 256);
    RenTexImage2D(gc, GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 4096, 4096, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(width(GL_PROXY_TEXTURE_2D), 0);
    EXPECT_EQ(gc->bind.error, GLenum(GL_NO_ERROR));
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
