// The simulated adapter: executes the FIFO words a client writes, fetches
// and parses its command buffers, and keeps registers, memories and logs in
// the device file.
#pragma once

#include <cstdint>
#include <functional>

#include "device/device.h"
#include "device/device_state.h"

namespace kxsim {

// One FIFO word from the calling process, checked against the hardware
// lock the kernel granted it (port.cpp).
void adapterPortWrite(Device* dev, uint32_t word);
// One FIFO word from a writer that holds the hardware lock for hwContext
// (0: it holds no lock; only the reset words may then follow a reset).
void adapterFifoWord(Device* dev, uint32_t word, uint32_t hwContext);
// A read of the FIFO free count (the register's value: free entries + 16).
// The writer's next stores count against it.
uint32_t adapterFifoFree(Device* dev);
// The kernel released the hardware lock: a packet left open before it may
// not be continued after it.
void adapterLockReleased(Device* dev);
// Forgets this process's decoding state and free count (a new device).
void adapterResetProcess();
// Hold mode: consumes up to count held fetches (and the FIFO words queued
// behind them); returns how many were consumed.
uint32_t adapterRelease(Device* dev, uint32_t count);
// Ends the stream: a fetched packet still open is reported as truncated.
void adapterFinishStream(Device* dev);
// Recomputes STATUS, FIFO free and the other words the driver reads.
void adapterUpdateStatus(Device* dev);
// Clears registers, logs, counters and errors (knobs stay).
void adapterClear(Device* dev);
// DMA buffers going back to the kernel: a fetch still in flight from them is
// an error.
void adapterForgetBuffers(Device* dev, uint32_t handle, uint32_t bytes);
// The DMA frames of the image paths (rectangle packets of registers 0x020
// and 0x010).
inline constexpr uint32_t kImageWriteFrame = 0xA02000D0, kImageReadFrame = 0xA01000B0;

// Performs a client DMA transfer for the kernel's ClientDma request: 0 or a
// negated errno.
int adapterClientDma(Device* dev, const uint32_t* record, uint32_t hostBytes);
// The converting 4:2:2 texture DMA: the kernel turns the host's 4:2:2
// pairs (Y0 Cb Y1 Cr, or Cb Y0 Cr Y1 with direction bit 30) into RGBA
// texels of four bytes and writes them at the box of the level.
int adapterConvertingDma(Device* dev, const uint32_t* record, uint32_t hostBytes);
// Moves the rows of a client DMA between host memory and the level its
// frame names (texel loads and reads); the engine lock is the caller's.
void adapterDmaFrame(Device* dev, const uint32_t* record);
// Where this process's client hwContext wants its occlusion results.
void adapterSetOcclusionWord(uint32_t hwContext, volatile uint32_t* word);
// Records a protocol error.
void adapterError(Device* dev, ProtocolError code, uint32_t word, uint32_t where, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Texture memory as the texture units address it: bank << 28 | byte offset
// (bit 31, the driver's mark of an unpadded level, is not part of it).  The
// memory region holds bank 0 in its first half and bank 1 in its second.
// The bytes at address, or none when [address, address + bytes) lies
// outside its bank.
uint8_t* textureMemoryAt(Device* dev, uint32_t address, uint32_t bytes);

// Pixel images: the three fixed words of an image write or read (the
// pitch is taken from the write's first word) and the host rows, row r
// from the image's first row on; a write stops at the first row it is not
// given.
void imageWrite(Device* dev, const uint32_t* fixed, const std::function<const uint8_t*(uint32_t row)>& hostRow);
void imageRead(Device* dev, const uint32_t* fixed, const std::function<uint8_t*(uint32_t row)>& hostRow);

// Per-process set-up when the kernel module attaches a device: knobs from
// KORVEX_SIM_* variables.
void adapterProcessAttach(Device* dev);
void adapterProcessDetach(Device* dev);

// The owner of a hardware context as the kernel recorded it (0 = unknown).
uint32_t contextOwnerPid(Device* dev, uint32_t hwContext);
const char* kernelRequestName(uint32_t nr);

}  // namespace kxsim
