// The X protocol relay: every client connection is passed to the X server
// unchanged, except the requests the display driver answers itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kxserver {

struct DisplayDriver;

// Length in bytes of the complete request at the front of a client's byte
// stream (BIG-REQUESTS form included), or 0 while it is incomplete.
size_t requestLength(const uint8_t* p, size_t have);
// Length of the complete server message at the front of the stream (reply,
// error, event or generic event), or 0 while it is incomplete.
size_t serverMessageLength(const uint8_t* p, size_t have);
// Appends extension names to a ListExtensions reply.
std::vector<uint8_t> withExtensionNames(const uint8_t* reply, size_t len, const std::vector<std::string>& names);

// Serves clients on listenFd until stop() or a signal; backendSocket is the
// X server's socket path.
int runRelay(int listenFd, const std::string& backendSocket, DisplayDriver* dd, int ownFd);
void stopRelay();

}  // namespace kxserver
