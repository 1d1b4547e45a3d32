// The X protocol relay: every client connection is passed to the X server
// unchanged, except the requests the display driver answers itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kxserver {

struct DisplayDriver;

// Messages are buffered whole before they are passed on; anything longer
// than this is no X message (X servers take far less) and ends the
// connection instead of being waited for.
inline constexpr uint64_t kMaxMessage = 64u << 20;
inline constexpr size_t kTooLong = ~size_t(0);

// Length in bytes of the complete request at the front of a client's byte
// stream, 0 while it is incomplete, kTooLong past kMaxMessage.  A length
// field of 0 introduces the BIG-REQUESTS form (a 32-bit length follows)
// once the client has enabled that extension; before, it is a request of
// 4 bytes, which the X server answers with BadLength.
size_t requestLength(const uint8_t* p, size_t have, bool bigRequests);
// Length of the complete server message at the front of the stream (reply,
// error, event or generic event), 0 while it is incomplete, kTooLong past
// kMaxMessage.
size_t serverMessageLength(const uint8_t* p, size_t have);
// Appends extension names to a ListExtensions reply.
std::vector<uint8_t> withExtensionNames(const uint8_t* reply, size_t len, const std::vector<std::string>& names);

// The screens' second visual of every kind.  An X server that serves GLX
// offers a visual for each GLX configuration of its display driver; the
// virtual X server offers one visual of each kind, so the relay follows each
// visual of the connection-setup reply with a second one of the same kind
// under an id of its own (the setup's largest visual id + 1, + 2, ... in
// reply order), and maps those ids back in the requests that name a visual.
// The host library makes the first visual of each kind double-buffered and
// the second single-buffered.  Answers the rewritten reply (the same reply
// when it is no successful setup or does not parse) and the second visuals'
// ids, each to the X server's visual it stands for.
std::vector<uint8_t> withSecondVisuals(const uint8_t* setup, size_t len, std::map<uint32_t, uint32_t>* seconds);

// Serves clients on listenFd until stop() or a signal; backendSocket is the
// X server's socket path.
int runRelay(int listenFd, const std::string& backendSocket, DisplayDriver* dd, int ownFd);
void stopRelay();

}  // namespace kxserver
