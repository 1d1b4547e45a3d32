// A window's drawable as the pipe of a bound context sees it: a buffer
// whose stamp is current, so revalidation only takes and gives back the
// drawable lock, and the window's size.
#pragma once

#include "core/screen.h"
#include "core/shared_area.h"

#include <cstdint>

struct WindowDrawable {
    uint32_t stamp = 5;
    uint32_t drawLock = 0;
    XMesaBuffer buffer{};
    PipeInfo pipe{};

    WindowDrawable(int width, int height)
    {
        buffer.stamp = stamp;
        buffer.stampPointer = &stamp;
        pipe.buffer = &buffer;
        pipe.drawLockWord = &drawLock;
        pipe.drawLockId = 9;
        pipe.width = width;
        pipe.height = height;
    }
    WindowDrawable(const WindowDrawable&) = delete;
    WindowDrawable& operator=(const WindowDrawable&) = delete;
};
