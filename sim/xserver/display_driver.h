// The adapter's display driver as the X server side plays it: the device
// file, the device record, hardware contexts and drawables, the drawable
// stamp table and the two extensions' requests.
#pragma once

#include "geometry.h"
#include "wire.h"

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kxsim {
struct Device;
}

namespace kxserver {

struct Version {
    int major, minor, patch;
};

// What the display driver answers, set from options and environment so
// that bring-up failures can be provoked.
struct Knobs {
    uint32_t devicePrivateSize = kxwire::kDevicePrivateSize;    // KORVEX_SIM_DEVPRIV_SIZE
    Version ddxVersion{1, 9, 26};                               // KORVEX_SIM_DDX_VERSION
    std::optional<Version> extensionVersion = Version{1, 9, 26};  // KORVEX_SIM_EXT_VERSION, "none" = absent
    bool versionRefused = false;  // KORVEX_SIM_EXT_VERSION=noreply: QueryVersion gets a BadAlloc error
    bool noDirect = false;                                      // KORVEX_SIM_NO_DIRECT
    // KORVEX_SIM_SETTINGS: "word=value,..." overriding words of the device
    // record by index (the settings words are 9 to 13 and 18).
    std::array<std::optional<uint32_t>, kxwire::kDevicePrivateWords> deviceWords{};
};

// Parses one knob; false (with a message in *error) for a malformed value.
bool parseVersion(std::string_view text, Version* out);
// A.B.C, "none" (the extension is absent) or "noreply" (present, but its
// version query is answered with an error).
bool parseExtensionVersion(std::string_view text, Knobs* knobs);
bool parseDeviceWords(std::string_view text, Knobs* knobs, std::string* error);
bool knobsFromEnvironment(Knobs* knobs, std::string* error);

struct DisplayDriver;

DisplayDriver* createDisplayDriver(Display* own, kxsim::Device* dev, const Knobs& knobs);
void destroyDisplayDriver(DisplayDriver* dd);

// Whether QueryExtension should find the extension, and its major opcode.
bool extensionPresent(const DisplayDriver* dd, std::string_view name, uint8_t* majorOpcode);
// The extension a major opcode belongs to: 0 XFree86-DRI, 1 KORVEX23DRI, -1 none.
int extensionOfOpcode(const DisplayDriver* dd, uint8_t opcode);
// Whether a request of the extension has a reply.
bool requestHasReply(int extension, uint8_t minor);

// The X server's BIG-REQUESTS major opcode (0 when it has none).
uint8_t bigRequestsOpcode(const DisplayDriver* dd);

// The BadLength error of a request of either extension that is too short.
std::vector<uint8_t> lengthError(int extension, uint8_t minor);

// Serves one request of either extension.  Returns the reply or error (32
// bytes or more, sequence number left 0), empty for a request without
// either.  An unknown minor opcode is BadRequest, a request shorter than
// its minor opcode wants BadLength.  Requests with replies are answered
// when the X server has caught up with the client's earlier requests, so
// window geometry is current.
std::vector<uint8_t> serveRequest(DisplayDriver* dd, int extension, const uint8_t* req, size_t len);

// Re-reads the geometry of every drawable a client renders to and gives a
// new stamp to each whose position, size or clip list changed.
void refreshDrawables(DisplayDriver* dd);
// The display driver's own connection wants to watch windows: called when
// events arrived on it.
void drainEvents(DisplayDriver* dd);

// Device record as GetDeviceInfo sends it (size from the knob).
std::vector<uint8_t> devicePrivateBytes(const DisplayDriver* dd);

}  // namespace kxserver
