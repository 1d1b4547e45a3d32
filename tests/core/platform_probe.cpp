// A client of the driver on the whole simulated platform, run under
// korvex-run: it brings up screen 0 as a host would, has the driver create a
// context on a hardware context of the X server (binding record, device
// mutex and command queue as the driver makes them), and runs one scenario
// against the adapter, printing what the driver did.  The knobs of
// the kernel module, the adapter and the X server side come from the
// environment, as korvex-run passes them on.
//
//   platform_probe SCENARIO [STATUS]
//     (the probe ends with STATUS, 0 by default, when the scenario returns)
//     unknown-register  writes a register the adapter does not have, through
//                       the driver's FIFO port
//     (every scenario runs on the context's binding record, with what
//     make-current adds for a window without a hardware window id)
//     idle              waits for the idle adapter
//     claim             submits every buffer of the context's queue and claims
//                       one more
//     stereo            sets the stereo bit of window id 5
//     agp               submits one buffer of the context's queue, whose kind
//                       the shared area chose
//     reset             resets the adapter; prints the control register at exit
//     clock             prints the clock value that scales the waits
#include "core/chip_status.h"
#include "core/dri_host.h"
#include "core/screen.h"
#include "core/uqueue.h"
#include "core/window.h"
#include "core/xmesa.h"
#include "packets.h"
#include "probe_host.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A register number no adapter register answers to.
constexpr uint32_t kNoSuchRegister = 0x0FF;

// The context the driver made: its binding record and queue.
PipeInfo* pipe = nullptr;
UQueue* queue = nullptr;

// Submits one buffer of the queue holding a normal-bank packet; true once
// the adapter has consumed it.
bool submitOne()
{
    uint32_t* w = nullptr;
    UQBuffer* b = UQ_POLL(pipe, queue, &w, 1);
    *w++ = kNormalHeader;
    for (int i = 0; i < 3; ++i)
        *w++ = 0;
    b->writePointer = w;
    UQ_FLUSH(pipe, queue, &b, 1, 0, kUQForced);
    return *b->status != kUQStatusBusy;
}

// The control register keeps the last value the reset wrote until the
// adapter notices the reset at its next FIFO word.
bool registersMapped = true;
void printControl()
{
    if (registersMapped)
        std::printf("control=0x%08x\n", unsigned(readRegister(pipe, aperture::kControl)));
}

int run(const std::string& scenario)
{
    if (scenario == "unknown-register") {
        takeHardwareLock(pipe->fd, pipe->hwLockWord, pipe->hwContext);
        kxFifoPut(pipe, {header(StateRegisterPacket, kNoSuchRegister, 0xff), 0});
        releaseHardwareLock(pipe->fd, pipe->hwLockWord, pipe->hwContext);
        std::printf("written\n");
    } else if (scenario == "idle") {
        takeHardwareLock(pipe->fd, pipe->hwLockWord, pipe->hwContext);
        WaitForChipIdle(pipe);
        releaseHardwareLock(pipe->fd, pipe->hwLockWord, pipe->hwContext);
        std::printf("idle\n");
    } else if (scenario == "claim") {
        for (uint32_t i = 0; i < queue->bufferCount; ++i)
            submitOne();
        kxQueueSpinBudget = 1000;
        UQ_POLL(pipe, queue, nullptr, 1);
        std::printf("claimed\n");
    } else if (scenario == "stereo") {
        pipe->windowId = 5;
        SetStereo(pipe, true);
        std::printf("window word=0x%08x\n",
                    unsigned(readRegister(pipe, aperture::kWindowTable + aperture::kWindowEntryBytes *
                                                                              windowTableIndex(5) + 0xc)));
    } else if (scenario == "agp") {
        bool consumed = submitOne();
        std::printf("fifo flags=0x%05x consumed=%s\n", unsigned(queue->fifoFlags), consumed ? "yes" : "no");
    } else if (scenario == "reset") {
        std::atexit(printControl);
        takeHardwareLock(pipe->fd, pipe->hwLockWord, pipe->hwContext);
        ResetAdapter(pipe);
        releaseHardwareLock(pipe->fd, pipe->hwLockWord, pipe->hwContext);
        std::printf("reset\n");
        printControl();
        registersMapped = false;
    } else if (scenario == "clock") {
        std::printf("clock=%u\n", unsigned(kxClockValue(pipe)));
    } else {
        std::printf("unknown scenario %s\n", scenario.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::printf("usage: platform_probe SCENARIO [STATUS]\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::printf("no display\n");
        return 2;
    }
    std::vector<GlxVisualConfig> configs = hostConfigs(dpy);
    HostScreenRecord host{};
    DriScreen* screen = __driCreateScreen(dpy, 0, &host, int(configs.size()), configs.data());
    if (!screen) {
        std::printf("screen=none\n");
        return 2;
    }
    DriContext context{};
    context.display = dpy;
    context.driScreen = screen;
    if (!XF86DRICreateContext(dpy, 0, DefaultVisual(dpy, 0), &context.contextId, &context.hwContext) ||
        !XMesaCreateContext(dpy, screen->visuals[0].visual, &context)) {
        std::printf("no context\n");
        return 2;
    }
    pipe = &context.xmesaContext->pipe;
    queue = context.xmesaContext->queue;
    // What make-current adds for a window without a hardware window id.
    pipe->display = dpy;
    pipe->driScreen = screen;
    pipe->drawLockId = screen->drawLockId;
    int status = run(argv[1]);
    XMesaDestroyContext(&context);
    XF86DRIDestroyContext(dpy, 0, context.contextId);
    driMesaDestroyScreen(dpy, 0, screen);
    XCloseDisplay(dpy);
    return status == 0 && argc == 3 ? std::atoi(argv[2]) : status;
}
