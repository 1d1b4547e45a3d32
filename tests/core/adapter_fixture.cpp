#include "adapter_fixture.h"


namespace fakeadapter {
std::vector<uint32_t> fifo;

Adapter::Adapter()
{
    fifo.clear();
    reg(aperture::kStatus) = aperture::kStatusIdle;
    reg(aperture::kFifoFree) = 16 + 256;
    sarea(sarea::kClock) = 1;
    screen.sharedArea = sharedArea;
    screen.fbWidth = 1280;
    screen.fbHeight = 1024;
    buffer.windowId = 31;
    pipe.registers = aperture.data();
    pipe.hwLockWord = reinterpret_cast<volatile uint32_t*>(sharedArea);
    pipe.driScreen = &screen;
    pipe.buffer = &buffer;
    pipe.hwContext = 5;
    pipe.windowId = 31;
}

}  // namespace fakeadapter

// The port seam of the driver: in these tests the adapter is memory, and
// every FIFO word is recorded.
extern "C" void korvexSimPortWrite(volatile uint32_t*, uint32_t word)
{
    fakeadapter::fifo.push_back(word);
}
