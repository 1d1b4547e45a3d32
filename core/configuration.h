// The process-wide settings: the display driver's six settings words and
// the _OGL_ environment, refilled at every screen initialisation and only
// read otherwise.
#pragma once

#include "pixel/transfer_methods.h"

#include <cstddef>
#include <cstdint>

// Six words of the device record, in the order the configuration keeps them.
struct DriverSettings {
    uint32_t settingsFlags;   // bit 26 GL 1.1, bit 16 overlay, bit 9 ortho, bits 23/29 list scanner
    uint32_t arrayFlags;
    uint32_t arrayOptions;
    int32_t NumUQB;
    int32_t NumTMUQs;
    int32_t driverVariant;
};
static_assert(sizeof(DriverSettings) == 24);

// settingsFlags bits that more than one module tests.
inline constexpr uint32_t orthoPixelAdjust = 0x200;          // glOrtho's half-pixel adjustment
inline constexpr uint32_t overlayFrontToBackCopy = 0x10000;  // overlay front-to-back copies (draw buffer, release)

struct GlobalConfigurationRecord {
    DriverSettings settings;
    const char* traceFilePrefix;   // points into the environment; none when unset
    uint32_t discardRasterStream;  // bit 0
    uint32_t aaLineControl[3];     // register 0x18 per line-smooth hint: DONT_CARE, FASTEST, NICEST
    uint32_t aaLineWidth[3];       // register 0x05 per hint
    int writeThreshold;
    TransferMethod writeSmall, writeLarge;
    int readThreshold;
    TransferMethod readSmall, readLarge;
    int texLoadThreshold;
    TransferMethod texLoadSmall, texLoadLarge;
    int texReadThreshold;
    TransferMethod texReadSmall, texReadLarge;
    int minAGPListSize;
    int maxAGPListSize;
    int polyClipMode;              // TP_POLYCLIP bits
    int dlStripify;
};
static_assert(offsetof(GlobalConfigurationRecord, traceFilePrefix) == 24);

extern "C" GlobalConfigurationRecord GlobalConfiguration;

inline constexpr uint32_t kAaLineControlDefault[3] = {0x1010, 0x1010, 0x110b};
inline constexpr uint32_t kAaLineWidthDefault[3] = {0x10002, 0x90002, 0x10003};
inline constexpr int kDefaultTransferThreshold = 200704;  // 0x31000
inline constexpr int kReadThreshold = 10000;
inline constexpr int kDefaultMinAGPListSize = 1024;
inline constexpr int kDefaultMaxAGPListSize = 0x7ffffffe;
inline constexpr int kDefaultPolyClipMode = 3;

void InitGlobalConfiguration(const DriverSettings* settings);
int QueryNumUQB();
int QueryNumTMUQs();
void QueryDriverSettings(DriverSettings* destination);

// The _OGL_AA_LINE_SETTINGS parse on its own: fills the two hint tables
// (which must hold their defaults on entry).
void kxParseAaLineSettings(const char* value, uint32_t control[3], uint32_t width[3]);
