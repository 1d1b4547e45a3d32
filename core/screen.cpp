/*
 * Brings a direct-rendering screen up and takes it down again. __driCreateScreen collects the DRM
 * connection, the device file, the mapped frame buffer and shared area and the visuals, then calls
 * XMesaInitDriver through the screen's api table. That step checks the device block, takes a
 * mutex, maps the registers and texture area, starts the texture manager and links a ScreenPrivate
 * into screenList. Teardown runs in the opposite direction, either for one screen through
 * driMesaDestroyScreen and XMesaResetDriver, or for whatever is still listed when the process
 * exits.
 */
#include "core/screen.h"

#include "core/configuration.h"
#include "core/dri_host.h"
#include "core/kernel.h"
#include "core/korvex_ext.h"
#include "core/xmesa.h"

#include <xf86drm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Newest screen first. A screen is linked only once its initialisation has fully succeeded, so
// code walking the list can rely on its maps, mutex and texture manager.
ScreenPrivate* screenList = nullptr;

// Filled by position, so the order must follow the members of XMesaAPI. Each screen gets its own
// copy.
const XMesaAPI kXMesaAPI = {
    XMesaInitDriver,       XMesaResetDriver,      XMesaCreateVisual,       XMesaCreateContext,
    XMesaDestroyContext,   XMesaCreateWindowBuffer, XMesaCreatePixmapBuffer, XMesaSwapBuffers,
    XMesaMakeCurrent,      XMesaUnbindContext,    XMesaOpenFullScreen,     XMesaCloseFullScreen,
};

namespace {

struct ErrorName {
    int code;
    const char* name;
};
// Codes are stored positive. 1021 has no entry and so reads as "unknown".
constexpr ErrorName kErrorNames[] = {
    {0, "OK"},              {1000, "xf86_UNKNOWN"}, {1001, "xf86_EACCES"},      {1002, "xf86_EAGAIN"},
    {1003, "xf86_EBADF"},   {1004, "xf86_EEXIST"},  {1005, "xf86_EFAULT"},      {1006, "xf86_EINTR"},
    {1007, "xf86_EINVAL"},  {1008, "xf86_EISDIR"},  {1009, "xf86_ELOOP"},       {1010, "xf86_EMFILE"},
    {1011, "xf86_ENAMETOOLONG"}, {1012, "xf86_ENFILE"}, {1013, "xf86_ENOENT"},  {1014, "xf86_ENOMEM"},
    {1015, "xf86_ENOSPC"},  {1016, "xf86_ENOTDIR"}, {1017, "xf86_EPIPE"},       {1018, "xf86_EROFS"},
    {1019, "xf86_ETXTBSY"}, {1020, "xf86_ENOTTY"},  {1022, "xf86_EBUSY"},       {1023, "xf86_ENODEV"},
    {1024, "xf86_EIO"},
};

// count is the number of entries already filled, which lets a half-built table be released. The
// table itself goes too, so a caller must not free it again.
void releaseVisuals(DriScreen* s, int count)
{
    for (int i = count - 1; i >= 0; --i)
        std::free(s->visuals[i].visual);
    std::free(s->visuals);
    s->visuals = nullptr;
}

// Largest depth value for a bit count from 0 to 32, for example 24 gives 16777215. Zero bits give
// 1 rather than 0, and 32 is handled apart because shifting a 32-bit value by 32 is undefined.
uint32_t depthMaxFor(int bits)
{
    if (bits == 0)
        return 1;
    if (bits == 32)
        return 0xffffffffu;
    return (1u << bits) - 1;
}

float depthMaxFFor(int bits, uint32_t depthMax)
{
    // A float holds 24 significant bits, so 16777215 converts exactly while 4294967295 can only
    // become 4294967296, the value written out for 32 bits.
    if (bits == 0)
        return 1.0f;
    if (bits == 32)
        return 4294967296.0f;
    return float(depthMax);
}

// Tests and clears each pointer, so it also serves a screen whose initialisation stopped between
// the two maps.
void unmapScreenMaps(ScreenPrivate* priv)
{
    if (priv->registers) {
        drmUnmap(const_cast<uint32_t*>(priv->registers), priv->registersSize);
        priv->registers = nullptr;
    }
    if (priv->tmArea) {
        drmUnmap(priv->tmArea, priv->tmAreaSize);
        priv->tmArea = nullptr;
    }
}

// What a screen's initialisation took from the kernel besides the texture
// manager: the two maps and the device mutex.
void releaseScreenResources(ScreenPrivate* priv)
{
    unmapScreenMaps(priv);
    // Goes through the device file, so this must run before drmClose.
    korvex_FreeMutex(priv->tmBinding.fd, priv->mutexId);
}

}  // namespace

// Either sign is accepted: -1013 and 1013 both give "xf86_ENOENT". The result is a string literal
// and must not be freed.
extern "C" const char* GetErrorName(int code)
{
    // -2^31 has no positive form; it is no known code either.
    int c = code < 0 ? (code == INT32_MIN ? -1 : -code) : code;
    for (const ErrorName& e : kErrorNames)
        if (e.code == c)
            return e.name;
    return "unknown";
}

extern "C" void __driMesaMessage(const char* text)
{
    if (std::getenv("LIBGL_DEBUG"))
        std::fprintf(stderr, "libGL error: %s\n", text);
}

extern "C" DriScreen* __driCreateScreen(Display* display, int scr, HostScreenRecord* hostScreen, int numConfigs,
                                        GlxVisualConfig* configs)
{
    Bool capable = False;
    // Nothing is held yet, so a plain return is enough here.
    if (!XF86DRIQueryDirectRenderingCapable(display, scr, &capable) || !capable)
        return nullptr;

    auto* s = static_cast<DriScreen*>(std::calloc(1, sizeof(DriScreen)));
    if (!s)
        return nullptr;
    s->display = display;
    s->screen = scr;

    drm_handle_t sareaHandle = 0;
    char* busId = nullptr;
    if (!XF86DRIOpenConnection(display, scr, &sareaHandle, &busId)) {
        std::free(s);
        return nullptr;
    }
    s->drawLockId = 1;

    // From here on every failure closes the connection; the labels release
    // in the reverse order of acquisition.
    drm_handle_t fbHandle = 0;
    // These are declared ahead of the first goto because C++ forbids jumping forward past an
    // initialised variable into its scope. The braced blocks further down confine their locals for
    // the same reason.
    XVisualInfo* xvis = nullptr;
    int nxvis = 0;
    int built = 0;
    XVisualInfo templ{};
    drm_magic_t magic = 0;
    drmVersionPtr version = nullptr;

    // A negative result carries the error number, hence the sign change for strerror. The bus id
    // is needed only for this call and is freed on both outcomes.
    s->fd = drmOpen(nullptr, busId);
    std::free(busId);
    if (s->fd < 0) {
        std::fprintf(stderr, "libGL error: failed to open DRM: %s\n", std::strerror(-s->fd));
        std::fprintf(stderr, "libGL error: reverting to (slow) indirect rendering\n");
        goto closeConnection;
    }
    if (drmGetMagic(s->fd, &magic) != 0)
        goto closeDevice;
    version = drmGetVersion(s->fd);
    if (version) {
        s->drmMajor = version->version_major;
        s->drmMinor = version->version_minor;
        s->drmPatch = version->version_patchlevel;
        drmFreeVersion(version);
    } else {
        // An unavailable version is not fatal; -1 in all three fields marks it as unknown.
        s->drmMajor = s->drmMinor = s->drmPatch = -1;
    }
    // The X server authenticates the open file that the magic number was drawn from, so the magic
    // must be fetched from this same descriptor first.
    if (!XF86DRIAuthConnection(display, scr, magic))
        goto closeDevice;
    {
        char* driverName = nullptr;
        // The driver name is not used, and stays the host's.
        if (!XF86DRIGetClientDriverName(display, scr, &s->ddxMajor, &s->ddxMinor, &s->ddxPatch, &driverName))
            goto closeDevice;
    }
    s->api = kXMesaAPI;
    {
        void* devPriv = nullptr;
        if (!XF86DRIGetDeviceInfo(display, scr, &fbHandle, &s->fbOrigin, &s->fbSize, &s->fbStride,
                                  &s->devicePrivateSize, &devPriv))
            goto closeDevice;
        // The screen now owns this block and releases it with free, so later failures must leave
        // through releaseDevicePrivate or a label above it.
        s->devicePrivate = static_cast<DevicePrivate*>(devPriv);
    }
    s->fbWidth = DisplayWidth(display, scr);
    s->fbHeight = DisplayHeight(display, scr);
    s->fbBitsPerPixel = 32;

    if (drmMap(s->fd, fbHandle, s->fbSize, &s->frameBuffer) != 0) {
        s->frameBuffer = nullptr;
        goto releaseDevicePrivate;
    }
    if (drmMap(s->fd, sareaHandle, sarea::kSize, &s->sharedArea) != 0) {
        s->sharedArea = nullptr;
        goto unmapFrameBuffer;
    }

    s->numVisuals = numConfigs;
    // At least one entry is requested because calloc may return null for zero elements, which
    // would look like a failed allocation.
    s->visuals = static_cast<VisualTableEntry*>(std::calloc(numConfigs > 0 ? numConfigs : 1, sizeof(VisualTableEntry)));
    if (!s->visuals)
        goto unmapSharedArea;
    templ.screen = scr;
    xvis = XGetVisualInfo(display, VisualScreenMask, &templ, &nxvis);
    // Visuals and configs are paired by index below, so differing counts would read past the
    // shorter array.
    if (nxvis != numConfigs) {
        if (xvis)
            XFree(xvis);
        goto releaseVisualTable;
    }
    for (built = 0; built < numConfigs; ++built) {
        s->visuals[built].visualId = uint32_t(xvis[built].visualid);
        s->visuals[built].visual = s->api.createVisual(display, s, &xvis[built], &configs[built]);
        if (!s->visuals[built].visual) {
            XFree(xvis);
            // Entries 0 to built - 1 hold visuals. releaseVisuals frees them and the table, so the
            // jump goes past releaseVisualTable.
            releaseVisuals(s, built);
            goto unmapSharedArea;
        }
    }
    XFree(xvis);

    // Runs last because it reads the device block, the driver version and the shared area gathered
    // above. On failure it has already undone its own work.
    if (s->api.initDriver && !s->api.initDriver(s)) {
        releaseVisuals(s, numConfigs);
        goto unmapSharedArea;
    }

    // The host record receives the entry points only after the last step that can fail.
    hostScreen->destroyScreen = reinterpret_cast<void*>(&driMesaDestroyScreen);
    hostScreen->createContext = reinterpret_cast<void*>(&driMesaCreateContext);
    hostScreen->createDrawable = reinterpret_cast<void*>(&driMesaCreateDrawable);
    hostScreen->getDrawable = reinterpret_cast<void*>(&driMesaGetDrawable);
    return s;

// Control falls from each label into the next, so entering at one also performs all the releases
// below it.
releaseVisualTable:
    std::free(s->visuals);
    s->visuals = nullptr;
unmapSharedArea:
    drmUnmap(s->sharedArea, sarea::kSize);
unmapFrameBuffer:
    drmUnmap(s->frameBuffer, s->fbSize);
releaseDevicePrivate:
    std::free(s->devicePrivate);
closeDevice:
    drmClose(s->fd);
closeConnection:
    XF86DRICloseConnection(display, scr);
    std::free(s);
    return nullptr;
}

XMesaVisual* XMesaCreateVisual(Display*, DriScreen*, XVisualInfo*, const GlxVisualConfig* c)
{
    DriverLockGuard lock;
    auto* v = static_cast<XMesaVisual*>(std::calloc(1, sizeof(XMesaVisual)));
    if (!v)
        return nullptr;
    v->rgbaMode = uint8_t(c->rgba);
    v->doubleBuffer = uint8_t(c->doubleBuffer);
    v->stereo = uint8_t(c->stereo);
    v->redBits = c->redSize;
    v->greenBits = c->greenSize;
    v->blueBits = c->blueSize;
    v->alphaBits = c->alphaSize;
    // Only a colour-index visual has index bits, and they span the whole buffer.
    v->indexBits = c->rgba ? 0 : c->bufferSize;
    v->accumRedBits = c->accumRedSize;
    v->accumGreenBits = c->accumGreenSize;
    v->accumBlueBits = c->accumBlueSize;
    v->accumAlphaBits = c->accumAlphaSize;
    v->depthBits = c->depthSize;
    v->stencilBits = c->stencilSize;
    // Both bounds are inclusive. This check must precede depthMaxFor, whose shift is defined only
    // for the range it lets through.
    auto outside = [](int value, int hi) { return value < 0 || value > hi; };
    if (outside(v->depthBits, 32) || outside(v->stencilBits, 4) || outside(v->accumRedBits, 16) ||
        outside(v->accumGreenBits, 16) || outside(v->accumBlueBits, 16) || outside(v->accumAlphaBits, 16)) {
        std::free(v);
        return nullptr;
    }
    v->depthMax = depthMaxFor(v->depthBits);
    v->depthMaxF = depthMaxFFor(v->depthBits, v->depthMax);
    return v;
}

bool XMesaInitDriver(DriScreen* s)
{
    DriverLockGuard lock;
    s->drawLockId = uint32_t(getpid());
    // The size is compared before any field is touched, since a block of another size cannot be
    // read through this layout.
    if (s->devicePrivateSize != kDevicePrivateSize) {
        std::fprintf(stderr, "ERROR: DDX driver parameter mismatch: got %i bytes, but expected %i bytes.\n",
                     s->devicePrivateSize, kDevicePrivateSize);
        return false;
    }
    DevicePrivate* dp = s->devicePrivate;
    dp->marker = kDevicePrivateMarker;
    // Both stay zero until initialisation has succeeded; the real entry points are stored at the
    // end.
    dp->createPbuffer = 0;
    dp->destroyPbuffer = 0;
    // Major and minor must match exactly; the patch level is only reported.
    if (s->ddxMajor != kDdxMajor || s->ddxMinor != kDdxMinor) {
        std::fprintf(stderr,
                     "ERROR: DDX driver version mismatch: [%d.%d.%d] incompatible with client library [%d.%d.%d].\n",
                     s->ddxMajor, s->ddxMinor, s->ddxPatch, kDdxMajor, kDdxMinor, kDdxPatch);
        return false;
    }
    if (!KORVEXDRICheckExtension(s)) {
        std::fprintf(stderr, "ERROR: Extension \"KORVEX23DRI\" not found or incompatible.\n");
        return false;
    }
    auto* priv = static_cast<ScreenPrivate*>(std::calloc(1, sizeof(ScreenPrivate)));
    if (!priv)
        return false;
    priv->driScreen = s;
    if (korvex_AllocMutex(s->fd, &priv->mutexId) != 0) {
        std::fprintf(stderr, "korvex_AllocMutex() failed.\n");
        std::free(priv);
        return false;
    }
    drmAddress registers = nullptr;
    int r = drmMap(s->fd, dp->registersHandle, dp->registersSize, &registers);
    if (r < 0) {
        std::fprintf(stderr, "drmMap() for domain failed. (error %d=%s)\n", r, GetErrorName(r));
        korvex_FreeMutex(s->fd, priv->mutexId);
        std::free(priv);
        return false;
    }
    priv->registers = static_cast<volatile uint32_t*>(registers);
    priv->registersSize = dp->registersSize;
    r = drmMap(s->fd, dp->tmAreaHandle, dp->tmAreaSize, &priv->tmArea);
    if (r < 0) {
        std::fprintf(stderr, "drmMap() for texture manager failed. (error %d=%s)\n", r, GetErrorName(r));
        // Cleared so that unmapScreenMaps skips this map and releases only the registers.
        priv->tmArea = nullptr;
        unmapScreenMaps(priv);
        korvex_FreeMutex(s->fd, priv->mutexId);
        std::free(priv);
        return false;
    }
    priv->tmAreaSize = dp->tmAreaSize;
    s->screenPrivate = priv;
    // The binding must be complete before InitRasterizer hands it to the texture manager.
    // releaseScreenResources later takes the descriptor from it as well.
    priv->tmBinding.fd = s->fd;
    priv->tmBinding.mutexId = priv->mutexId;
    priv->tmBinding.mutexWord = sareaWord(s->sharedArea, sarea::kGlobalMutex);
    if (!InitRasterizer(priv)) {
        std::fprintf(stderr, "InitRasterizer() failed.\n");
        // Cleared before priv is freed, so a later XMesaResetDriver returns early instead of using
        // freed memory.
        s->screenPrivate = nullptr;
        unmapScreenMaps(priv);
        korvex_FreeMutex(s->fd, priv->mutexId);
        std::free(priv);
        return false;
    }
    // Registered once per initialised screen. The first run empties the list, so the repeats find
    // nothing to do.
    std::atexit(XMesaExitHandler);
    DriverSettings settings = {dp->settingsFlags,      dp->arrayFlags,       dp->arrayOptions,
                               int32_t(dp->numUQB),    int32_t(dp->numTMUQs), int32_t(dp->driverVariant)};
    InitGlobalConfiguration(&settings);
    dp->marker = kDevicePrivateMarker;
    dp->createPbuffer = uint32_t(reinterpret_cast<uintptr_t>(&XMesaCreatePbuffer));
    dp->destroyPbuffer = uint32_t(reinterpret_cast<uintptr_t>(&XMesaDestroyPbuffer));
    priv->next = screenList;
    screenList = priv;
    return true;
}

void XMesaResetDriver(DriScreen* s)
{
    DriverLockGuard lock;
    ScreenPrivate* priv = s->screenPrivate;
    if (!priv)
        return;
    // The texture manager is shut down while its mapped area and mutex still exist; releasing them
    // first would leave it working on unmapped memory.
    RasterCleanup(priv, false);
    releaseScreenResources(priv);
    // Walking the links rather than the nodes lets the head be removed like any other entry.
    for (ScreenPrivate** link = &screenList; *link; link = &(*link)->next) {
        if (*link == priv) {
            *link = priv->next;
            break;
        }
    }
    std::free(priv);
    s->screenPrivate = nullptr;
}

extern "C" void driMesaDestroyScreen(Display*, int, DriScreen* s)
{
    if (!s)
        return;
    // The driver's part goes first because it still needs the device file, which is closed only
    // after the maps are gone.
    if (s->api.resetDriver)
        s->api.resetDriver(s);
    releaseVisuals(s, s->numVisuals);
    drmUnmap(s->sharedArea, sarea::kSize);
    drmUnmap(s->frameBuffer, s->fbSize);
    std::free(s->devicePrivate);
    drmClose(s->fd);
    std::free(s);
}

void XMesaExitHandler()
{
    while (screenList) {
        ScreenPrivate* head = screenList;
        // Only the final screen passes true: with three listed, the calls get false, false, true.
        RasterCleanup(head, head->next == nullptr);
        releaseScreenResources(head);
        screenList = head->next;
        std::free(head);
    }
}

// Hands the texture manager the mapped area and the texture memory bounds from the device block. A
// zero result from tm_Init means failure.
bool InitRasterizer(ScreenPrivate* priv)
{
    const DevicePrivate* dp = priv->driScreen->devicePrivate;
    return tm_Init(&priv->tmInfo, &priv->tmBinding, priv->tmArea, priv->tmAreaSize, dp->texMemStart,
                   dp->texMemEnd) != 0;
}

void RasterCleanup(ScreenPrivate* priv, bool last)
{
    tm_ExitCleanup(&priv->tmInfo, &priv->tmBinding, last);
}
