// Texture validation and residency.  Before a draw each texture unit gets
// the object of its highest enabled target; objects whose levels form a
// usable set are registered with the texture manager, given texture memory
// for the levels their LOD range uses, their changed levels loaded, and
// the unit registers written.  Objects another process evicted are placed
// and loaded again through the manager's own queue before the context's
// next batch reaches the adapter.
#include "proc_functions.h"

#include "context.h"
#include "core/configuration.h"
#include "core/flush.h"
#include "core/shared_area.h"
#include "pixel/tex_formats.h"
#include "pixel/tex_image.h"
#include "pixel/tex_validate.h"
#include "pixel/texmem/tm_objects.h"
#include "pixel/texture_packets.h"
#include "pixel/transfer_methods.h"
#include "state/enable_state.h"
#include "state/services.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// --- combiner words ---------------------------------------------------------------

// Input codes of the combiner stage by source: TEXTURE, CONSTANT,
// PRIMARY_COLOR, PREVIOUS.
constexpr uint32_t kSourceInput[4] = {4, 5, 3, 2};
// Odd operand codes mean one minus the value. Alpha stages have codes 0 and 1; colour stages have
// 0 and 1 for the source's alpha and 2 and 3 for its colour.
constexpr bool oneMinus(uint32_t operand, bool alpha) { return alpha ? operand == 1 : (operand == 1 || operand == 3); }

constexpr uint32_t operandForm(uint32_t source, uint32_t operand, bool alpha)
{
    uint32_t v = kSourceInput[source];
    if (!alpha && operand <= 1)
        v |= 0x40;  // the source's alpha
    if (oneMinus(operand, alpha))
        v |= 0x80;
    return v;
}

// The four-bit form of a source has no room for one-minus, so the caller must carry that
// elsewhere. Bit 8 selects the source's colour: source 0 with colour operand 2 gives 4 | 8 = 12,
// and with operand 0 it stays 4.
constexpr uint32_t inputForm(uint32_t source, uint32_t operand, bool alpha)
{
    return kSourceInput[source] | (!alpha && operand >= 2 ? 8 : 0);
}

// Packs two pairs of an eight-bit operand and a four-bit input, at bits 24 and 20 and at bits 12
// and 8. Operand 2 with input 1 gives 0x02100000, the word the tables below use to pass the
// previous colour on.
constexpr uint32_t combinerWord(uint32_t op1, uint32_t in1, uint32_t op2, uint32_t in2, uint32_t low = 0)
{
    return op1 << 24 | in1 << 20 | op2 << 12 | in2 << 8 | low;
}

// The COMBINE word of a function, its three sources and two operands.
constexpr uint32_t combineWord(uint32_t function, const uint32_t s[3], const uint32_t o[2], bool alpha)
{
    switch (function) {
    case 0: return combinerWord(operandForm(s[0], o[0], alpha), 1, 0, 0);
    // The second source sits in the four-bit input here, so its one-minus goes into bit 0x10 of
    // the operand beside it. The first pair stays zero.
    case 1:
        return combinerWord(0, 0, operandForm(s[0], o[0], alpha) | (oneMinus(o[1], alpha) ? 0x10 : 0),
                            inputForm(s[1], o[1], alpha));
    case 2:
    case 3:
        return combinerWord(operandForm(s[0], o[0], alpha), 1, operandForm(s[1], o[1], alpha), 1,
                            function == 3 ? 0x10 : 0);
    // The third source feeds both pairs. It is read with operand 0 whatever the unit's setting,
    // which in a colour stage means its alpha, and the 0x10 inverts it for the second pair as in
    // function 1.
    default:
        return combinerWord(operandForm(s[0], o[0], alpha), inputForm(s[2], 0, alpha),
                            operandForm(s[1], o[1], alpha) | 0x10, inputForm(s[2], 0, alpha));
    }
}

// Index rule: ((((((function + 5u) * 4 + s0) * P + o0) * 4 + s1) * P + o1) * 4 + s2)
// with P = 4 operands for colour, 2 for alpha.
template <bool Alpha>
constexpr auto buildCombineTable()
{
    constexpr uint32_t P = Alpha ? 2 : 4;
    // Ten leading rows are five functions for each of two units. Colour has 10 * 4^5 = 10240
    // entries and alpha 10 * 4 * 2 * 4 * 2 * 4 = 2560, which must agree with the array sizes in
    // the definitions further down.
    std::array<uint32_t, 10 * 4 * P * 4 * P * 4> t{};
    for (uint32_t i = 0; i < t.size(); ++i) {
        uint32_t r = i;
        // The digits come off in reverse order of the index rule, last one first. Colour index 128
        // yields s2, o1, s1 = 0, then o0 = 2, s0 = 0 and function 0, which makes the word
        // 0x04100000.
        const uint32_t s2 = r % 4; r /= 4;
        const uint32_t o1 = r % P; r /= P;
        const uint32_t s1 = r % 4; r /= 4;
        const uint32_t o0 = r % P; r /= P;
        const uint32_t s0 = r % 4; r /= 4;
        const uint32_t s[3] = {s0, s1, s2}, o[2] = {o0, o1};
        // The modulo folds the second unit's rows onto the first's: leading value 6 is function 1
        // of unit 1 and gets the same word as leading value 1.
        t[i] = combineWord(r % 5, s, o, Alpha);
    }
    return t;
}

// Environment words of modes MODULATE .. ADD by TexHWClass.
constexpr uint32_t kEnvAlpha[5][10] = {
    {0x2400000, 0x2100000, 0x2400000, 0x2400000, 0x2400000, 0x2100000, 0x2100000, 0x2400000, 0x2400000, 0x2100000},
    {0x2100000, 0x2100000, 0x2100000, 0x2100000, 0x2100000, 0x2100000, 0x2100000, 0x2100000, 0x2100000, 0x2100000},
    {0x2400000, 0x2100000, 0x2400000, 0x2400000, 0x84204500, 0x2100000, 0x2100000, 0x2400000, 0x2400000, 0x2100000},
    {0x4100000, 0x2100000, 0x4100000, 0x4100000, 0x4100000, 0x2100000, 0x2100000, 0x4100000, 0x4100000, 0x2100000},
    {0x2400000, 0x2100000, 0x2400000, 0x2400000, 0x2104100, 0x2100000, 0x2100000, 0x2400000, 0x2400000, 0x2100000},
};
// Classes 1 to 8 share a word; 0 and 9 pass the previous colour on.
constexpr std::array<uint32_t, 10> colourRow(uint32_t classes1to8)
{
    std::array<uint32_t, 10> r{};
    for (int k = 0; k < 10; ++k)
        r[k] = k >= 1 && k <= 8 ? classes1to8 : 0x2100000;
    return r;
}
// Indexed by environment mode, then by hardware class. Mode 1 is the one row where classes 1 to 8
// differ, so it is written out in full.
constexpr std::array<uint32_t, 10> kEnvColour[5] = {
    colourRow(0x2c00000),
    {0x2100000, 0x2100000, 0x2100000, 0x2100000, 0x2100000, 0x4100000, 0x4100000, 0xc4a44c00, 0xc4a44c00, 0x2100000},
    colourRow(0x84a04d00),
    colourRow(0x4100000),
    colourRow(0x2104100),
};

// --- unit registers ---------------------------------------------------------------

constexpr uint32_t kFormatCode[10] = {0x1000000, 0x1000000, 0, 0x2000000, 0x1000000,
                                      0x3000000, 0x5000000, 0x3000000, 0x5000000, 0x1000000};
// Given in unit 0's position; unit 1 uses the same bits shifted right by four, so 0x300000 becomes
// 0x030000. Both places lie inside the unit's kControlClear mask, which is what lets an update
// replace old class bits completely.
constexpr uint32_t kControlBits[10] = {0x300000, 0x100000, 0x200000, 0x200000, 0,
                                       0x400000, 0x400000, 0x500000, 0x500000, 0};
constexpr uint32_t kControlClear[2] = {0xf0f00000, 0x0f0f0000};
constexpr uint32_t kControlEnable[2] = {0x10000000, 0x01000000};
constexpr uint32_t kControlColorTable[2] = {0x1000, 0x100};
// Bits of the control packet's write mask. kMaskAlways is added for a unit whether or not it has
// an object, kMaskInUse just when it has one.
constexpr uint32_t kMaskInUse[2] = {0x20, 0x10};
constexpr uint32_t kMaskAlways[2] = {0x80, 0x40};

constexpr uint32_t kP = kIdentityPlacement;
// loadFormatWords indexes this table with nothing but the callers' check against kTexDataFormats,
// so the row count and that constant must change together.
static_assert(std::size(kTexelLayoutWords) == kTexDataFormats);

// Rounds to nearest, so 0.5 gives 128 and 1.0 gives 255. The mask trims bits and does not clamp:
// components have to arrive within 0 to 1.
uint32_t byteOf(float v)
{
    return uint32_t(std::lround(double(v) * 255.0)) & 0xff;
}

// Alpha goes in the top byte, then red, green and blue: opaque red is 0xffff0000.
uint32_t packColour(const float c[4])
{
    return byteOf(c[3]) << 24 | byteOf(c[0]) << 16 | byteOf(c[1]) << 8 | byteOf(c[2]);
}

// The border colour is left-aligned in the layout of the class. Take 0x80ff4020: classes 1 and 4
// drop alpha and give 0xff402000; classes 2, 5 and 7 keep the top four bits of each component and
// give 0x8f420000; the others use the word as it is.
uint32_t borderWord(const float c[4], int hwClass)
{
    const uint32_t w = packColour(c);
    if (hwClass == 1 || hwClass == 4)
        return w << 8;
    if (hwClass == 2 || hwClass == 5 || hwClass == 7) {
        const uint32_t a = w >> 28 & 0xf, r = w >> 20 & 0xf, g = w >> 12 & 0xf, b = w >> 4 & 0xf;
        return a << 28 | r << 24 | g << 20 | b << 16;
    }
    return w;
}

// Advances the caller's pointer and checks no space. The words must have been reserved before, and
// they count as written once the caller stores the pointer back or commits it.
template <size_t N>
void putWords(uint32_t*& w, const uint32_t (&words)[N])
{
    for (uint32_t v : words)
        *w++ = v;
}

// The sync pair and the level-address packet of one unit.
constexpr uint32_t kRestoreReserveWords = 18;

// Takes four words, which each reservation that includes it has to allow for.
void syncPair(uint32_t*& w) { putWords(w, {kSyncBeginHeader, 0, kSyncEndHeader, 0x87}); }

// Entries 0 and 1 hold the shared offset of the object on each unit, entries 2 and 3 the matching
// load stamps. Null when the context has no record, which callers must test.
uint32_t* unitBindings(GLContext* gc)
{
    ActiveTextureRecord* r = gc->textureShared.activeTextureRecord;
    return r ? r->objects : nullptr;
}

TMObject* managerObject(GLContext* gc, const TextureObject* o)
{
    const TmInfo* tm = gc->bind.tmInfo;
    return tm && tm->base && o ? tmRegisteredObject(tm, &o->tmDescriptor) : nullptr;
}

// Marks the manager's record of both objects so that placing one does not evict the other. Units
// without an object or a registered record are skipped. Each caller sets 1 before activating and
// must set 0 afterwards.
void markInUse(GLContext* gc, TextureObject* const objects[2], uint8_t value)
{
    for (int u = 0; u < 2; ++u)
        if (TMObject* t = managerObject(gc, objects[u]))
            t->inUse = value;
}

// One activation through the texture manager; nothing when the object is
// resident and unchanged.
bool activate(GLContext* gc, TextureObject* o)
{
    // Three things call for the manager: pending commands, a newly needed level, or a load count
    // that no longer equals the stamp of the last load.
    if (!o->tmDirty && !o->tmDescriptor.needsActivation && o->tmDescriptor.loadCount == o->tmDescriptor.loadedStamp)
        return true;
    uint32_t command = o->tmDirty | tmcmd::kActivate;
    // An object that is registered already and must be registered again, for instance after its
    // size changed, has its old registration dropped in the same call.
    if ((o->tmDirty & tmcmd::kRegister) && isRegistered(o))
        command |= tmcmd::kUnregister;
    GLuint answer = 0;
    // On failure the pending commands and the activation flag stay set, so a later call asks the
    // manager for the same work again.
    if (ZarnManageTexture(gc, command, &o->tmDescriptor, &answer) != 0)
        return false;
    o->tmDescriptor.needsActivation = 0;
    o->tmDirty = 0;
    return true;
}

void bindUnit(GLContext* gc, int unit, const TextureObject* o)
{
    if (uint32_t* b = unitBindings(gc)) {
        b[unit] = o ? o->tmDescriptor.sharedOffset : 0;
        b[2 + unit] = o ? o->tmDescriptor.loadedStamp : 0;
    }
}

// The unit's binding record follows the object it is given (none: the
// unit is empty); the object's needed levels are clean from here on.
bool recordUnit(GLContext* gc, int unit, TextureObject* o)
{
    // Levels outside the needed range keep their dirty bits until the LOD range reaches them:
    // dirty 0x0f with needed 0x06 leaves 0x09.
    if (o)
        o->tmDescriptor.dirtyLevels &= uint16_t(~o->tmDescriptor.neededLevels);
    bindUnit(gc, unit, o);
    return o != nullptr;
}

// One bit per used level, counted from the base level and not from level 0. With base 2 and used
// levels 3 to 5 the count is 3, giving 7 << 1 = 0xe.
uint32_t levelRange(const TextureObject* o)
{
    const uint32_t count = uint32_t(o->lastUsedLevel - o->firstUsedLevel + 1);
    return ((1u << count) - 1) << (o->firstUsedLevel - o->firstLevel);
}

void levelAddresses(uint32_t*& w, int unit, const TextureObject* o)
{
    *w++ = levelAddressHeader(unit, levelRange(o));
    for (int l = o->firstUsedLevel; l <= o->lastUsedLevel; ++l)
        *w++ = o->tmDescriptor.origins[l];
}

// Writes six words. The format and both placements stay in force after the load, so the loading
// functions on the context's queue put the identity placements back when they are done.
void loadFormatWords(uint32_t*& w, int dataFormat)
{
    const TexelLayoutWords& f = kTexelLayoutWords[dataFormat];
    putWords(w, {kLoadFormatHeader, f.format, kLoadPlacementHeader, f.placement, kLoadReadPlacementHeader,
                 f.readPlacement});
}

bool isYuvFormat(int dataFormat) { return dataFormat == 12 || dataFormat == 13; }

// A size equal to the threshold already takes the large method. A method left null in the
// configuration falls back to the plain user-queue load.
TransferMethod loadMethod(uint32_t bytes)
{
    const GlobalConfigurationRecord& c = GlobalConfiguration;
    TransferMethod m = bytes < uint32_t(c.texLoadThreshold) ? c.texLoadSmall : c.texLoadLarge;
    return m ? m : ZarnUQLoadTexture;
}

bool textureTargetEnabled(uint32_t nibble, int bit) { return (nibble & bit) != 0; }

// The tests run from 3D down to 1D, so the first hit wins when several targets are enabled. A unit
// with just its colour table enabled gets no object.
TextureObject* chosenObject(GLContext* gc, int unit)
{
    const uint32_t nibble = gc->enable.textureEnables >> (4 * unit) & 0xf;
    const TextureUnit& u = gc->texture.textureUnits[unit];
    if (textureTargetEnabled(nibble, kTexture3D))
        return u.boundTexture3D;
    if (textureTargetEnabled(nibble, kTexture2D))
        return u.boundTexture2D;
    if (textureTargetEnabled(nibble, kTexture1D))
        return u.boundTexture1D;
    return nullptr;
}

// The back end's own objects draw with one 1 x 1 level that is never loaded.
void prepareInternal(TextureObject* o)
{
    // Runs its setup once per object. Setting revalidate at the end makes the following usable()
    // call compute the level range from the 1 x 1 level, so this has to come before it.
    if (o->internal)
        return;
    o->internal = 1;
    TextureLevel& l = o->levels[0];
    l.width = l.height = l.depth = 1;
    l.hwClass = 8;
    l.dataFormat = 8;
    l.internalFormat = GL_RGBA;
    o->revalidate |= 0x02;
}

// A usable object for the draw, or none.
TextureObject* usable(GLContext* gc, TextureObject* o, int unit)
{
    if (!o)
        return nullptr;
    // The completeness flags tested next are stale until this has run.
    if (o->revalidate)
        ValidateMipmapLevels(gc, o, unit);
    // Filter codes above 1 use mipmaps. With code 0 or 1 an object whose smaller levels do not fit
    // the base is still usable, because just the base level is read.
    if (!o->complete || (!o->mipmapComplete && o->minFilter > 1))
        return nullptr;
    return o;
}

// Works in two passes: first both objects are given texture memory, then each unit is recorded and
// its changed levels are loaded. Loading waits because placing the second object can fail and
// unload everything. An entry of objects that cannot be placed is set to null, and the caller's
// register update then treats that unit as empty.
void LoadActiveTextures(GLContext* gc, TextureObject* objects[2])
{
    QueueMutexHold hold(gc);
    if (gc->bind.pipeInfo)
        gc->bind.pipeInfo->textureRestore = 1;
    markInUse(gc, objects, 1);
    bool retried = false;
    for (int u = 0; u < 2; ++u) {
        TextureObject* o = objects[u];
        if (!o || activate(gc, o))
            continue;
        // The first failure unloads all textures and starts over from unit 0, since the unload
        // also takes back what an earlier unit was given; u = -1 becomes 0 at the loop's
        // increment. The flag limits this to one retry, without which two objects too large
        // together would loop forever.
        if (!retried) {
            retried = true;
            GLuint answer = 0;
            ZarnManageTexture(gc, tmcmd::kUnloadAll, nullptr, &answer);
            markInUse(gc, objects, 1);
            u = -1;
            continue;
        }
        objects[u] = nullptr;
    }
    markInUse(gc, objects, 0);
    bool loaded = false, controlSent = false;
    for (int u = 0; u < 2; ++u) {
        TextureObject* o = objects[u];
        if (!recordUnit(gc, u, o))
            continue;
        uint32_t* w = kxReserveWords(gc, 4 + 1 + kTextureLevels);
        // A pending value of 2 becomes 0 here, so the sync pair goes out once. A value of 1
        // survives the mask, and the pair then precedes the level addresses of each unit on every
        // validation.
        if (gc->texBackEnd.textureSyncPending) {
            syncPair(w);
            gc->texBackEnd.textureSyncPending &= 1;
        }
        levelAddresses(w, u, o);
        gc->cmd.writePointer = w;
        if (!o->internal) {
            for (int l = o->firstUsedLevel; l <= o->lastUsedLevel; ++l) {
                if (!(o->tmDescriptor.loadLevels & (1u << l)))
                    continue;
                const TextureLevel& level = o->levels[l];
                // A data format beyond the table is replaced by the hardware class number. If that
                // is out of range too, or the level has no host copy, the level is passed over.
                const int f = level.dataFormat < kTexDataFormats ? level.dataFormat : level.hwClass;
                if (f >= kTexDataFormats || !level.image)
                    continue;
                const uint32_t B = TextureDataFormatSizes[f];
                // The box is read as six consecutive 16-bit values: x, y, z, width, height and
                // depth. The fields of the region type must keep that order and have no padding
                // between them.
                const uint16_t* region = &o->tmDescriptor.levelEntries[l].region.x;
                TexLoadRequest request{o->dimension, o->tmDescriptor.origins[l], int(B * 8), &level, region, region};
                // 4:2:2 levels go by the kernel's converting DMA when the
                // display driver offers it and they have no border: the
                // kernel writes the texels in the level's own layout, so no
                // load format is set.
                if (isYuvFormat(f) && yuvConvertingLoad(gc, level)) {
                    ZarnYUVLoadTexture(gc, &request);
                } else {
                    w = kxReserveWords(gc, 8);
                    loadFormatWords(w, f);
                    if (!controlSent)
                        putWords(w, {kTextureControlLoadHeader, 0});
                    controlSent = true;
                    // The load method writes into the same command buffer, so the pointer has to
                    // be stored before the call; otherwise it would overwrite the format words.
                    gc->cmd.writePointer = w;
                    // The size that picks the method is that of one whole image of the level, even
                    // when the changed box is smaller.
                    loadMethod(uint32_t(level.width) * level.height * B)(gc, &request);
                }
                if (l == o->firstUsedLevel) {
                    w = kxReserveWords(gc, 2);
                    putWords(w, {loadUnitHeader(u), 0});
                    gc->cmd.writePointer = w;
                }
                loaded = true;
            }
        }
        o->tmDescriptor.loadLevels = 0;
    }
    // The loads changed the placements and the control word. Both go back to their drawing values
    // here, the control word from the copy kept by the last register update.
    if (loaded) {
        uint32_t* w = kxReserveWords(gc, 6);
        putWords(w, {kLoadReadPlacementHeader, kP, kLoadPlacementHeader, kP, kTextureControlLoadHeader,
                     gc->texture.textureHwWords[2]});
        gc->cmd.writePointer = w;
    }
}

// The adapter holds one texture colour table: the lowest unit whose table
// is enabled gets it, when that unit changed or its table did.  A unit
// without a table loads the identity ramp.  The kernel keeps a copy of
// the last table in the context's page, to load it again for the context.
constexpr uint32_t kContextPageColorTable = 0x1ae4;

void loadColorTable(GLContext* gc)
{
    TextureBackEndState& be = gc->texBackEnd;
    int unit = 0;
    while (unit < 2 && !((gc->enable.textureEnables >> (4 * unit)) & kTextureColorTable))
        ++unit;
    // Unit 0 having the table, then unit 1, then unit 0 again loads it each time, because the
    // adapter's single table was overwritten in between. The dirty mark matters just while the
    // unit stays the same.
    if (unit == 2 || (unit == be.colorTableUnit && !be.colorTableDirty[unit]))
        return;
    be.colorTableUnit = unit;
    be.colorTableDirty[unit] = 0;
    const ColorTableRecord& table = gc->texture.textureColorTables[unit];
    const bool own = table.width > 0 && table.entries;
    uint32_t* w = kxReserveWords(gc, 1 + kColorTableEntries);
    *w++ = kTextureColorTableHeader;
    // w stays at the first entry, as the copy and the commit below both count from it. Identity
    // entry 5 is 0x05050505.
    for (uint32_t i = 0; i < kColorTableEntries; ++i)
        w[i] = own ? table.entries[i] : i * 0x01010101u;
    // The page copy is taken from the words just written, and just for a unit's own table; an
    // identity ramp leaves the page as it was.
    if (own && gc->bind.pipeInfo && gc->bind.pipeInfo->contextPage)
        std::memcpy(static_cast<uint8_t*>(gc->bind.pipeInfo->contextPage) + kContextPageColorTable, w,
                    kColorTableEntries * sizeof(uint32_t));
    kxCommitWords(gc, w + kColorTableEntries);
}

// Writes the registers of both units in one packet run, accumulating the control word and its
// write mask on the way so they are sent once at the end. It also records what each unit now
// holds, which the next validation compares against to find replaced or changed objects.
void EmitTextureUnitState(GLContext* gc, TextureObject* const objects[2])
{
    TextureBackEndState& be = gc->texBackEnd;
    // The longest run is 4 sync words, 14 for each of two units, 2 for the unit count and 4 for
    // enable and control, 38 in all. A new packet must keep the sum within this reservation.
    uint32_t* w = kxReserveWords(gc, 42);
    syncPair(w);
    uint32_t control = gc->texture.textureHwWords[2];
    uint32_t mask = 0x0c;
    int inUse = 0;
    for (int u = 0; u < 2; ++u) {
        TextureObject* o = objects[u];
        TextureUnit& unit = gc->texture.textureUnits[u];
        const bool colorTable = (gc->enable.textureEnables >> (4 * u)) & kTextureColorTable;
        if (!o) {
            putWords(w, {unitFormatHeader(u, false), 0});
            gc->texture.textureHwWords[u] = 0;
            // The clear mask covers the enable bit as well as the class bits, so this also
            // switches the unit off.
            control &= ~(kControlClear[u] | kControlColorTable[u]);
            mask |= kMaskAlways[u];
            be.activeTextureObjects[u] = nullptr;
            continue;
        }
        ++inUse;
        const TextureLevel& base = o->levels[o->firstLevel];
        const int K = base.hwClass < kTexClasses ? base.hwClass : kTexClassInvalid;
        putWords(w, {texStateHeader(texreg::BorderColor[u]), borderWord(o->borderColor, K)});
        putWords(w, {texStateHeader(texreg::Lod[u]), uint32_t(o->minLodFixed) << 16 | uint32_t(o->maxLodFixed)});
        const uint32_t minFilter = o->dimension == 3 && o->minFilter == 7 ? 5 : o->minFilter;
        putWords(w, {texStateHeader(texreg::FilterWrap[u]),
                     minFilter << 28 | uint32_t(o->magFilter) << 24 | o->wrapS << 8 | o->wrapT << 4 | o->wrapR});
        // The descriptor's logarithms have the base level added to them. A 64-texel wide base at
        // level 2 is stored as 2 + 6 = 8, and taking off firstLevel gives back 6.
        auto size = [&](uint8_t log2) { return log2 > o->firstLevel ? uint32_t(log2 - o->firstLevel) : 0u; };
        const TMDescriptor& t = o->tmDescriptor;
        const uint32_t format = kFormatCode[K] | (base.border[0] ? 0x1000 : 0) | size(t.log2Width) << 8 |
                                size(t.log2Height) << 4 | size(t.log2Depth) | uint32_t(o->dimension) << 28;
        putWords(w, {unitFormatHeader(u, true), format});
        gc->texture.textureHwWords[u] = format;
        control = (control & ~kControlClear[u]) | kControlEnable[u] | (kControlBits[K] >> (4 * u));
        control = colorTable ? control | kControlColorTable[u] : control & ~kControlColorTable[u];
        mask |= kMaskInUse[u] | kMaskAlways[u];
        // An object that changes after this point has a different count at the next validation and
        // is deactivated there before it is loaded again.
        be.unitChangeCounts[u] = o->changeCount;
        if (unit.envColorChanged) {
            putWords(w, {texStateHeader(texreg::EnvColor[u]), packColour(unit.envColor)});
            unit.envColorChanged = 0;
        }
        const bool dummy = o == gc->texture.placeholderTexture;
        if (unit.envModeChanged || dummy) {
            const uint32_t mode = dummy ? 1 : unit.envMode;
            uint32_t alpha, colour;
            if (mode < 5) {
                alpha = kEnvAlpha[mode][K];
                colour = kEnvColour[mode][size_t(K)];
            } else {
                // Follows the index rule of the combine tables with two operands for alpha. The
                // function must be 0 to 4, or it would run into the other unit's rows. Unit 1 with
                // function 4 and the highest sources and operands gives 2559, the last entry.
                const uint32_t a = ((((((unit.combineAlpha + 5u * u) * 4 + unit.sourceAlpha[0]) * 2 +
                                       unit.operandAlpha[0]) * 4 + unit.sourceAlpha[1]) * 2 + unit.operandAlpha[1]) *
                                        4 + unit.sourceAlpha[2]);
                const uint32_t c = ((((((unit.combineRgb + 5u * u) * 4 + unit.sourceRgb[0]) * 4 + unit.operandRgb[0]) *
                                       4 + unit.sourceRgb[1]) * 4 + unit.operandRgb[1]) * 4 + unit.sourceRgb[2]);
                alpha = texAlphaCombineCtl[a] | unit.alphaScale;
                colour = texColCombineCtl[c] | unit.rgbScale;
            }
            putWords(w, {texStateHeader(texreg::AlphaCombiner[u]), alpha, texStateHeader(texreg::ColorCombiner[u]),
                         colour});
            unit.envModeChanged = 0;
        }
        be.activeTextureObjects[u] = o;
    }
    // The packet has a value for two units and one shared by one unit and none. It is skipped when
    // the count has not changed, and the change is what arms the sync pair in LoadActiveTextures.
    if (uint32_t(inUse) != be.activeUnitCount) {
        be.activeUnitCount = uint32_t(inUse);
        putWords(w, {kUnitCountHeader, inUse == 2 ? 2u : 0u});
        be.textureSyncPending = inUse == 0 ? 2 : 1;
    }
    // Bit 24 of the control word is unit 1's enable bit, so the first packet carries 1 exactly
    // when unit 1 has an object.
    putWords(w, {kTextureEnableHeader, control >> 24 & 1, textureControlHeader(mask), control});
    // Kept for the loading functions, which zero the adapter's control word for a load and
    // afterwards restore it from here.
    gc->texture.textureHwWords[2] = control;
    kxCommitWords(gc, w);
    loadColorTable(gc);
}

}  // namespace

const std::array<uint32_t, 10240> texColCombineCtl = buildCombineTable<false>();
const std::array<uint32_t, 2560> texAlphaCombineCtl = buildCombineTable<true>();

// Derives from the base level whether the object and its mipmap chain are complete, which levels
// the filter and LOD limits use, and what the texture manager must be told. When the base level is
// unusable it returns early with revalidate still set, so the next use checks again.
void ValidateMipmapLevels(GLContext*, TextureObject* o, int)
{
    const int base = o->baseLevel;
    auto incomplete = [&] {
        o->complete = o->mipmapComplete = 0;
        o->consistentLevels = 0;
    };
    if (base < 0 || base > 12) {
        incomplete();
        return;
    }
    const TextureLevel& b = o->levels[base];
    const int dims = o->dimension >= 1 && o->dimension <= 3 ? o->dimension : 2;
    const int borderS = b.border[0], borderT = dims >= 2 ? b.border[0] : b.border[1];
    // Sizes without the border, which the chain is built on: a width of 66 with a border of 1 is
    // 64.
    const int inner[3] = {b.width - 2 * borderS, b.height - 2 * (dims >= 2 ? borderT : 0),
                          b.depth - 2 * (dims == 3 ? b.border[2] : 0)};
    for (int d = 0; d < dims; ++d)
        if (inner[d] <= 0) {
            incomplete();
            return;
        }
    o->complete = 1;
    o->mipmapComplete = 1;
    int count = 0;
    int log2[3] = {0, 0, 0};
    for (int d = dims - 1; d >= 0; --d) {
        // Rounds down, so 64 and 100 both give 6. The largest dimension decides how many levels
        // can follow the base.
        log2[d] = int(std::bit_width(uint32_t(inner[d]))) - 1;
        count = std::max(count, log2[d]);
    }
    const uint8_t logs[3] = {uint8_t(base + log2[0]), uint8_t(base + log2[1]), uint8_t(base + log2[2])};
    const TMDescriptor& t = o->tmDescriptor;
    // A different size needs a different placement, so the object is registered anew. The
    // comparison must come before the new logarithms are stored, since t refers to the same
    // descriptor.
    if (logs[0] != t.log2Width || logs[1] != t.log2Height || logs[2] != t.log2Depth)
        o->tmDirty |= tmcmd::kRegister;
    o->tmDescriptor.log2Width = logs[0];
    o->tmDescriptor.log2Height = logs[1];
    o->tmDescriptor.log2Depth = logs[2];
    // The chain ends at maxLevel or at the last level an object can have. A 64 x 16 base at level
    // 0 has six further levels, and four with maxLevel 4.
    count = std::min(count, std::max(0, o->maxLevel - base));
    count = std::min(count, kTextureLevels - 1 - base);
    uint32_t mask = 0;
    int size[3] = {inner[0], inner[1], inner[2]};
    for (int i = 1; i <= count; ++i) {
        // Each dimension halves down to 1 and stays there: 64 x 16 goes 32 x 8, 16 x 4, 8 x 2, 4 x
        // 1, 2 x 1, 1 x 1. A level must match this size plus the base's border, and its class, to
        // count.
        for (int& s : size)
            s = std::max(1, s / 2);
        const TextureLevel& l = o->levels[base + i];
        const bool same = l.hwClass == b.hwClass && l.border[0] == b.border[0] && l.width == size[0] + 2 * borderS &&
                          (dims < 2 || l.height == size[1] + 2 * borderT) &&
                          (dims < 3 || l.depth == size[2] + 2 * b.border[2]);
        if (same)
            mask |= 1u << (i - 1);
        else
            o->mipmapComplete = 0;
    }
    // The base level's own bit is added below the others. With base 1 and matching levels 2 and 3
    // the mask is 3, and ((3 << 1) | 1) << 1 = 0xe.
    o->consistentLevels = uint16_t(((mask << 1) | 1) << base);
    auto fixed = [&](float lod) {
        // LOD in 1/256 steps: 1.5 becomes 384. Clamping as a double comes first because a huge LOD
        // limit would not fit the conversion to int; a limit of -1000 becomes -1 and then 0.
        const double v = std::clamp(double(lod) * 256.0 + 0.5, -1.0, double(count * 256));
        return std::clamp(int(v), 0, count * 256);
    };
    o->minLodFixed = fixed(o->minLod);
    o->maxLodFixed = fixed(o->maxLod);
    const bool mipmapped = o->minFilter > 1;
    const int minFixed = mipmapped ? o->minLodFixed : 0, maxFixed = mipmapped ? o->maxLodFixed : 0;
    o->firstLevel = uint8_t(base);
    // The first level rounds down and the last rounds up, so both levels blended at a fractional
    // LOD are present. Limits 1.5 and 2.5 are 384 and 640, which use levels 1 to 3 above the base.
    // Without mipmapping both limits are 0 and just the base is used.
    o->firstUsedLevel = uint8_t(base + (minFixed >> 8));
    o->lastUsedLevel = uint8_t(base + ((maxFixed + 255) >> 8));
    o->tmDescriptor.dimensions = uint8_t(dims);
    o->tmDescriptor.texelSizeCode = b.hwClass < kTexClasses ? std::max<uint8_t>(TextureHWFormatSizes[b.hwClass], 1) : 1;
    o->tmDescriptor.border = b.border[0];
    // Priorities lie in [0, 1]; 1 keeps the largest key.
    const double scaled = std::clamp(double(o->priority) * 2147483648.0, 0.0, 2147483647.0);
    const uint32_t key = uint32_t(int32_t(scaled));
    // The manager hears of a new priority just when the key differs, so validating an object again
    // does not by itself cause a manager call.
    if (key != o->tmDescriptor.lruKey)
        o->tmDirty |= tmcmd::kCopyLruKey;
    o->tmDescriptor.lruKey = key;
    uint16_t needed = 0;
    for (int l = o->firstUsedLevel; l <= o->lastUsedLevel && l < kTextureLevels; ++l)
        needed |= uint16_t(1u << l);
    // Just a level that was not needed before asks for an activation: going from 0x06 to 0x0e
    // does, going from 0x0e to 0x06 does not.
    if (needed & ~o->tmDescriptor.neededLevels)
        o->tmDescriptor.needsActivation = 1;
    o->tmDescriptor.neededLevels = needed;
    o->revalidate = 0;
}

// Places one object outside a draw. Returns 0 for null and for success, and -1 when the manager
// could not place it.
int ZarnTMActivateTextureObject(GLContext* gc, TextureObject* object)
{
    if (!object)
        return 0;
    if (object->revalidate)
        ValidateMipmapLevels(gc, object, gc->texture.activeTexture);
    // The object is in use while it is placed, so its own placement cannot
    // evict it; the mark is cleared again after, as a draw's validation
    // does, or the object could never be evicted.
    TextureObject* pair[2] = {object, nullptr};
    markInUse(gc, pair, 1);
    const bool activated = activate(gc, object);
    markInUse(gc, pair, 0);
    if (!activated)
        return -1;
    // The activation counts the levels as loaded, but nothing loads them
    // here: they stay dirty so that the next validation's activation
    // loads them.
    object->tmDescriptor.dirtyLevels |= object->tmDescriptor.loadLevels;
    return 0;
}

// Takes an object off this context's units. An object without a registration has nothing to
// release and is left alone.
void RenDeactivateTextureObject(GLContext* gc, TextureObject* object)
{
    if (!object || !isRegistered(object))
        return;
    TextureBackEndState& be = gc->texBackEnd;
    if (uint32_t* b = unitBindings(gc)) {
        for (int u = 0; u < 2; ++u) {
            if (b[u] != object->tmDescriptor.sharedOffset)
                continue;
            // Commands already written may still draw with this texture, so they are submitted
            // before the manager is told to let go of it.
            if (gc->cmd.currentBuffer) {
                _glUQUpdateFlush(gc);
                _glUQPoll(gc);
            }
            GLuint answer = 0;
            ZarnManageTexture(gc, tmcmd::kDeactivate, &object->tmDescriptor, &answer);
            // The same object can be bound to both units. One deactivation covers both, so both
            // entries are cleared and the loop ends.
            for (int v = u; v < 2; ++v)
                if (b[v] == object->tmDescriptor.sharedOffset)
                    b[v] = 0;
            break;
        }
    }
    for (TextureObject*& active : be.activeTextureObjects)
        if (active == object)
            active = nullptr;
}

// Runs in a fixed order: submit pending commands, choose the objects, release what the units no
// longer hold unchanged, load, and write the registers last. Loading can still empty a unit, so
// registers written earlier could point at an object that was not placed.
void RenValidateTexture(GLContext* gc)
{
    TransformState& t = gc->transform;
    TextureObject* objects[2] = {nullptr, nullptr};
    if (!(gc->enable.textureEnables & kAnyUnitTexture)) {
        t.transformDirtyEnable &= ~0x1fe0u;
        EmitTextureUnitState(gc, objects);
        return;
    }
    TextureBackEndState& be = gc->texBackEnd;
    {
        QueueMutexHold hold(gc);
        TmInfo* tm = gc->bind.tmInfo;
        // The manager's own queue is set up at the first textured validation that finds it without
        // one; ZarnRestoreTextureObject does nothing until then.
        if (tm && tm->base && !tm->tmWritePointer && !tm->tmBoundQueue)
            TMInitUQueues(gc);
        if (gc->bind.pipeInfo)
            gc->bind.pipeInfo->textureRestore = 1;
        // A write pointer at the start of the buffer with no bookkeeping pending means there is
        // nothing to submit.
        if (gc->cmd.currentBuffer &&
            (gc->cmd.writePointer != gc->cmd.end - gc->cmd.bufferDwords || gc->cmd.queueBookkeeping)) {
            _glUQUpdateFlush(gc);
            _glUQPoll(gc);
        }
        for (int u = 1; u >= 0; --u)
            objects[u] = usable(gc, chosenObject(gc, u), u);
        // Unit 1 is not used alone: the placeholder fills unit 0, so the unit count sent later is
        // two.
        if (!objects[0] && objects[1] && gc->texture.placeholderTexture) {
            prepareInternal(gc->texture.placeholderTexture);
            objects[0] = usable(gc, gc->texture.placeholderTexture, 0);
        }
        for (int u = 0; u < 2; ++u) {
            TextureObject* active = be.activeTextureObjects[u];
            if (!active)
                continue;
            const bool same = active == objects[u];
            // An object that stays on its unit is still released when it changed since the
            // registers were written. Its entry is cleared here too, because the release returns
            // early for an unregistered object.
            if (!same || active->changeCount != be.unitChangeCounts[u]) {
                RenDeactivateTextureObject(gc, active);
                if (same)
                    be.activeTextureObjects[u] = nullptr;
            }
        }
        for (int u = 0; u < 2; ++u) {
            if (objects[u])
                t.transformDirtyEnable |= 0x20u << u;
            else
                t.transformDirtyEnable &= ~(0x20u << u);
        }
        LoadActiveTextures(gc, objects);
    }
    EmitTextureUnitState(gc, objects);
}

// The counterpart of LoadActiveTextures for the objects already on the units. It writes to the
// manager's queue and not to the context's, and it has no unload and retry when a placement fails.
void ZarnRestoreTextureObject(GLContext* gc)
{
    // Without its queue the manager cannot load here: the next validation
    // places and loads what is missing.
    TmInfo* tm = gc->bind.tmInfo;
    if (!tm || !tm->tmWritePointer)
        return;
    TextureObject* objects[2] = {gc->texBackEnd.activeTextureObjects[0], gc->texBackEnd.activeTextureObjects[1]};
    markInUse(gc, objects, 1);
    for (TextureObject* o : objects)
        if (o)
            activate(gc, o);  // a failure leaves the object for the next validation
    markInUse(gc, objects, 0);
    bool wrote = false;
    for (int u = 0; u < 2; ++u) {
        TextureObject* o = objects[u];
        if (!recordUnit(gc, u, o))
            continue;
        uint32_t* w = tm->tmWritePointer;
        // Flushes first when the sync pair and addresses would not fit before the slack at the
        // buffer's end. The flush returns the pointer to go on from, so the old one must not be
        // used.
        if (tm->tmEnd - w <= ptrdiff_t(kRestoreReserveWords + kBufferSlackBytes / 4))
            w = TMUQUpdateFlushPoll(gc, w);
        syncPair(w);
        levelAddresses(w, u, o);
        tm->tmWritePointer = w;
        wrote = true;
        if (o->internal) {
            o->tmDescriptor.loadLevels = 0;
            continue;
        }
        for (int l = o->firstUsedLevel; l <= o->lastUsedLevel; ++l) {
            const TextureLevel& level = o->levels[l];
            const int f = level.dataFormat;
            if (!(o->tmDescriptor.loadLevels & (1u << l)) || f >= kTexDataFormats || !level.image)
                continue;
            // Read again for each level, since the load of the previous level moved the pointer.
            // It is likewise stored before the next load is called.
            w = tm->tmWritePointer;
            if (tm->tmEnd - w <= ptrdiff_t(8 + kBufferSlackBytes / 4))
                w = TMUQUpdateFlushPoll(gc, w);
            loadFormatWords(w, f);
            putWords(w, {kTextureControlLoadHeader, 0});
            tm->tmWritePointer = w;
            const uint32_t B = TextureDataFormatSizes[f];
            const uint16_t* region = &o->tmDescriptor.levelEntries[l].region.x;
            TexLoadRequest request{o->dimension, o->tmDescriptor.origins[l], int(B * 8), &level, region, region};
            ZarnTMUQLoadTexture(gc, &request);
        }
        o->tmDescriptor.loadLevels = 0;
    }
    // The work of both units goes out in one last submission, which is left out when neither unit
    // had an object.
    if (wrote)
        tm->tmWritePointer = TMUQUpdateFlushPoll(gc, tm->tmWritePointer);
}

// Loads one box of a level straight away through the context's queue. The level's address comes
// from the descriptor, so the object must already have been placed.
void LoadTexSubImage(GLContext* gc, TextureObject* object, int level, uint32_t, int dataFormat,
                     const TextureLevel* record, const uint16_t region[6], const uint16_t levelRegion[6])
{
    if (dataFormat >= kTexDataFormats)
        return;
    uint32_t* w = kxReserveWords(gc, 12);
    loadFormatWords(w, dataFormat);
    putWords(w, {kTextureControlLoadHeader, 0});
    gc->cmd.writePointer = w;
    const uint32_t B = TextureDataFormatSizes[dataFormat];
    TexLoadRequest request{object->dimension, object->tmDescriptor.origins[level], int(B * 8), record, region,
                           levelRegion};
    // Here the box's width and height pick the method, not the level's: a 16 x 16 box of 2-byte
    // texels counts as 512 bytes, whatever its depth.
    loadMethod(uint32_t(region[3]) * region[4] * B)(gc, &request);
    // Puts back the drawing state the load replaced, as LoadActiveTextures does after its levels.
    w = kxReserveWords(gc, 6);
    putWords(w, {kLoadReadPlacementHeader, kP, kLoadPlacementHeader, kP, kTextureControlLoadHeader,
                 gc->texture.textureHwWords[2]});
    gc->cmd.writePointer = w;
}
