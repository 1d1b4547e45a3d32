// korvex-snapshot: writes a colour buffer of the last window the simulated
// adapter drew into as a PNG, from the device file after the programs that
// used it have ended.
//
//   korvex-snapshot [--back] DEVICE FILE.png
//
// The window is where the adapter's window origin and size registers last
// placed it.  Its front buffer is the pair of colour planes the window
// table shows for the last window id the kernel handed out (the first pair
// for a drawable without one, which shows it always), its back buffer the
// other pair; the left eye of a stereo window.  The PNG holds the pixels'
// red, green and blue, the window's top row first.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/fragments.h"
#include "device/device.h"
#include "device/device_state.h"

namespace {

constexpr uint32_t kWindowOriginReg = 0x0BB, kWindowSizeReg = 0x0C0;
constexpr uint32_t kWindowEntryBytes = 16, kDisplayedWord = 8;

struct Window {
    int32_t left, top;
    uint32_t width, height;
    uint32_t plane;
};

Window lastWindow(kxsim::Device* dev, bool back)
{
    const kxsim::AdapterState* a = kxsim::adapterState(dev);
    const uint32_t origin = a->regsE[kWindowOriginReg], size = a->regsE[kWindowSizeReg];
    const uint32_t entry = kxsim::kernelState(dev)->lastWindowEntry;
    const uint32_t shown =
        *kxsim::apertureWord(dev, kxsim::aperture::kWindowTable + kWindowEntryBytes * entry + kDisplayedWord) & 1;
    const uint32_t height = size & 0xFFFF;
    return {int32_t(origin >> 16), int32_t(origin & 0xFFFF) - int32_t(height) + 1, size >> 16, height,
            back ? shown ^ 1 : shown};
}

bool writePng(const char* path, const Window& w, const std::vector<uint8_t>& rgb)
{
    FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::fprintf(stderr, "korvex-snapshot: %s: %s\n", path, std::strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        png_set_IHDR(png, info, w.width, w.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t r = 0; r < w.height; ++r)
            png_write_row(png, rgb.data() + size_t(r) * w.width * 3);
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (std::fclose(out) != 0)
        ok = false;
    if (!ok)
        std::fprintf(stderr, "korvex-snapshot: %s: the PNG could not be written\n", path);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    int at = 1;
    const bool back = argc > at && std::string(argv[at]) == "--back";
    at += back ? 1 : 0;
    if (argc != at + 2) {
        std::fprintf(stderr, "usage: korvex-snapshot [--back] DEVICE FILE.png\n");
        return 2;
    }
    kxsim::Device* dev = kxsim::attachDevice(argv[at]);
    if (!dev) {
        std::fprintf(stderr, "korvex-snapshot: %s: no device (%s)\n", argv[at], std::strerror(errno));
        return 1;
    }
    const Window w = lastWindow(dev, back);
    if (w.width == 0 || w.height == 0) {
        std::fprintf(stderr, "korvex-snapshot: no window was drawn into\n");
        kxsim::detachDevice(dev);
        return 1;
    }
    std::vector<uint8_t> rgb(size_t(w.width) * w.height * 3);
    for (uint32_t r = 0; r < w.height; ++r)
        for (uint32_t i = 0; i < w.width; ++i) {
            const uint32_t* p = kxsim::colorPlanePixel(dev, w.plane, w.left + int32_t(i), w.top + int32_t(r));
            const uint32_t c = p ? *p : 0;
            uint8_t* out = rgb.data() + (size_t(r) * w.width + i) * 3;
            out[0] = uint8_t(c >> 16);
            out[1] = uint8_t(c >> 8);
            out[2] = uint8_t(c);
        }
    const bool ok = writePng(argv[at + 1], w, rgb);
    kxsim::detachDevice(dev);
    return ok ? 0 : 1;
}
