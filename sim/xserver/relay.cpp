#include "relay.h"

#include "display_driver.h"
#include "wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>

namespace kxserver {

namespace {

volatile sig_atomic_t stopping = 0;

uint16_t read16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void write16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void write32(uint8_t* p, uint32_t v)
{
    write16(p, uint16_t(v));
    write16(p + 2, uint16_t(v >> 16));
}

// Core requests that name a visual, and where (bytes into the request in
// its plain form), and the one whose reply does.
constexpr uint8_t kCreateWindow = 1, kGetWindowAttributes = 3, kCreateColormap = 78;
constexpr size_t kCreateWindowParent = 8, kCreateWindowVisual = 24, kCreateColormapVisual = 12;
constexpr size_t kWindowAttributesVisual = 8;

bool writeAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

// What to do with the reply the X server sends for one request.
struct Pending {
    uint64_t sequence;
    // Builds the bytes the client gets instead of the X server's reply.
    std::function<std::vector<uint8_t>(const uint8_t* reply, size_t len)> replace;
};

struct Client {
    int cfd = -1, sfd = -1;
    std::vector<uint8_t> fromClient, fromServer;
    bool setupSent = false, setupAnswered = false;
    bool passThrough = false;  // a byte order the relay does not read
    bool bigRequests = false;  // the client enabled BIG-REQUESTS
    uint64_t sequence = 0;     // requests the client has sent
    std::deque<Pending> pending;
    bool windowsChanged = false;  // sent a request that may move or clip a window
};

// Requests that can change a window's geometry or another window's clip list.
bool changesWindows(uint8_t opcode)
{
    switch (opcode) {
    case 1:   // CreateWindow
    case 4:   // DestroyWindow
    case 5:   // DestroySubwindows
    case 7:   // ReparentWindow
    case 8:   // MapWindow
    case 9:   // MapSubwindows
    case 10:  // UnmapWindow
    case 11:  // UnmapSubwindows
    case 12:  // ConfigureWindow
    case 13:  // CirculateWindow
    case 113: // KillClient
        return true;
    default:
        return false;
    }
}

std::vector<uint8_t> coreRequest(uint8_t opcode)
{
    std::vector<uint8_t> r(4, 0);
    r[0] = opcode;
    write16(&r[2], 1);
    return r;
}

class Relay {
public:
    Relay(int listenFd, std::string backend, DisplayDriver* dd, int ownFd)
        : listenFd_(listenFd), backend_(std::move(backend)), dd_(dd), ownFd_(ownFd) {}

    int run()
    {
        while (!stopping) {
            std::vector<pollfd> fds;
            fds.push_back({listenFd_, POLLIN, 0});
            fds.push_back({ownFd_, POLLIN, 0});
            for (auto& c : clients_) {
                fds.push_back({c->cfd, POLLIN, 0});
                fds.push_back({c->sfd, POLLIN, 0});
            }
            const int n = ::poll(fds.data(), fds.size(), 200);
            if (n < 0 && errno != EINTR) return 1;
            if (n <= 0) {
                drainEvents(dd_);
                continue;
            }
            if (fds[1].revents & POLLIN) drainEvents(dd_);
            size_t i = 2;
            for (auto it = clients_.begin(); it != clients_.end(); i += 2) {
                Client& c = **it;
                bool alive = true;
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) alive = fromClient(c);
                if (alive && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) alive = fromServer(c);
                if (!alive) {
                    ::close(c.cfd);
                    ::close(c.sfd);
                    it = clients_.erase(it);
                    // The X server destroys the client's windows: others'
                    // clip lists change.
                    drainEvents(dd_);
                } else {
                    ++it;
                }
            }
            // Only now: the loop above walks the clients the poll set was
            // built for.
            if (fds[0].revents & POLLIN) accept();
        }
        return 0;
    }

private:
    void accept()
    {
        const int cfd = ::accept(listenFd_, nullptr, nullptr);
        if (cfd < 0) return;
        const int sfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", backend_.c_str());
        if (sfd < 0 || ::connect(sfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            std::fprintf(stderr, "korvex-xserver: cannot reach the X server at %s: %s\n", backend_.c_str(),
                         std::strerror(errno));
            if (sfd >= 0) ::close(sfd);
            ::close(cfd);
            return;
        }
        auto c = std::make_unique<Client>();
        c->cfd = cfd;
        c->sfd = sfd;
        clients_.push_back(std::move(c));
    }

    static bool readSome(int fd, std::vector<uint8_t>& into)
    {
        uint8_t buf[65536];
        for (;;) {
            const ssize_t k = ::recv(fd, buf, sizeof buf, 0);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) return false;
            into.insert(into.end(), buf, buf + k);
            return true;
        }
    }

    bool fromClient(Client& c)
    {
        if (!readSome(c.cfd, c.fromClient)) return false;
        std::vector<uint8_t> out;
        size_t pos = 0;
        const uint8_t* p = c.fromClient.data();
        const size_t have = c.fromClient.size();
        if (c.passThrough) {
            pos = have;
            out.assign(p, p + have);
        }
        if (!c.setupSent && !c.passThrough) {
            if (have < 12) return true;
            if (p[0] != 'l') {
                // Only little-endian clients are read; others are relayed
                // byte for byte.
                c.passThrough = true;
                out.assign(p, p + have);
                pos = have;
            } else {
                const size_t len = 12 + ((read16(p + 6) + 3u) & ~3u) + ((read16(p + 8) + 3u) & ~3u);
                if (have < len) return true;
                out.insert(out.end(), p, p + len);
                pos = len;
                c.setupSent = true;
            }
        }
        while (c.setupSent && !c.passThrough) {
            const size_t len = requestLength(p + pos, have - pos, c.bigRequests);
            if (len == kTooLong) return false;  // no X server takes it: drop the client
            if (len == 0) break;
            request(c, p + pos, len, out);
            pos += len;
        }
        c.fromClient.erase(c.fromClient.begin(), c.fromClient.begin() + pos);
        return out.empty() || writeAll(c.sfd, out.data(), out.size());
    }

    void request(Client& c, const uint8_t* req, size_t len, std::vector<uint8_t>& out)
    {
        const uint64_t seq = ++c.sequence;
        const uint8_t opcode = req[0];
        if (opcode == kxwire::kQueryExtension && len >= 8) {
            const std::string name(reinterpret_cast<const char*>(req + 8), std::min<size_t>(read16(req + 4), len - 8));
            uint8_t major = 0;
            if (extensionPresent(dd_, name, &major)) {
                kxwire::QueryExtensionReply r{};
                r.hdr.type = 1;
                r.present = 1;
                r.majorOpcode = major;
                substitute(c, seq, out, [r](const uint8_t*, size_t) {
                    std::vector<uint8_t> v(sizeof r);
                    std::memcpy(v.data(), &r, sizeof r);
                    return v;
                });
                return;
            }
        } else if (opcode == kxwire::kListExtensions) {
            out.insert(out.end(), req, req + len);
            c.pending.push_back({seq, [this](const uint8_t* reply, size_t n) {
                                     std::vector<std::string> names;
                                     uint8_t major;
                                     for (const char* name : {kxwire::kDriName, kxwire::kKorvexName})
                                         if (extensionPresent(dd_, name, &major)) names.push_back(name);
                                     return withExtensionNames(reply, n, names);
                                 }});
            return;
        } else if (const int ext = extensionOfOpcode(dd_, opcode); ext >= 0) {
            extensionRequest(c, seq, ext, req, len, out);
            return;
        }
        if (changesWindows(opcode)) c.windowsChanged = true;
        // From the request after BigReqEnable on, the X server reads this
        // client's zero length fields as the BIG-REQUESTS form.
        if (opcode == bigRequestsOpcode(dd_) && req[1] == 0) c.bigRequests = true;
        const size_t start = out.size();
        out.insert(out.end(), req, req + len);
        secondVisualsOf(c, seq, out.data() + start, len);
    }

    // The second visuals in a request the relay passes on (at req, rewritten
    // in place): the X server's own visual goes to the X server, and a
    // window's second visual is remembered for GetWindowAttributes.
    void secondVisualsOf(Client& c, uint64_t seq, uint8_t* req, size_t len)
    {
        const uint8_t opcode = req[0];
        if (opcode != kCreateWindow && opcode != kCreateColormap && opcode != kGetWindowAttributes) return;
        // The BIG-REQUESTS form carries its length in a word of its own.
        const size_t at = read16(req + 2) == 0 && c.bigRequests ? 4 : 0;
        auto field = [&](size_t offset) { return offset + 4 <= len - at ? req + at + offset : nullptr; };
        const uint8_t* id = field(4);
        if (!id) return;
        const uint32_t xid = read32(id);
        if (opcode == kGetWindowAttributes) {
            auto known = windowVisuals_.find(xid);
            if (known == windowVisuals_.end()) return;
            c.pending.push_back({seq, [second = known->second](const uint8_t* reply, size_t n) {
                                     std::vector<uint8_t> v(reply, reply + n);
                                     if (n >= kWindowAttributesVisual + 4) write32(&v[kWindowAttributesVisual], second);
                                     return v;
                                 }});
            return;
        }
        uint8_t* visual = field(opcode == kCreateWindow ? kCreateWindowVisual : kCreateColormapVisual);
        if (!visual) return;
        const auto second = secondVisuals_.find(read32(visual));
        if (second != secondVisuals_.end()) write32(visual, second->second);
        if (opcode != kCreateWindow) return;
        if (second != secondVisuals_.end()) {
            windowVisuals_[xid] = second->first;
        } else if (auto parent = windowVisuals_.find(read32(field(kCreateWindowParent)));
                   read32(visual) == 0 && parent != windowVisuals_.end()) {
            windowVisuals_[xid] = parent->second;  // CopyFromParent
        } else {
            windowVisuals_.erase(xid);
        }
    }

    // A request of one of the display driver's extensions, in the form the
    // X server would hand it on: without the BIG-REQUESTS length word.
    void extensionRequest(Client& c, uint64_t seq, int ext, const uint8_t* req, size_t len,
                          std::vector<uint8_t>& out)
    {
        std::vector<uint8_t> plain(req, req + len);
        if (read16(req + 2) == 0 && len >= 8) plain.erase(plain.begin() + 4, plain.begin() + 8);
        if (read16(req + 2) == 0 && !c.bigRequests) {
            // A length of 0 without BIG-REQUESTS: what the X server answers.
            const std::vector<uint8_t> error = lengthError(ext, req[1]);
            substitute(c, seq, out, [error](const uint8_t*, size_t) { return error; });
        } else if (requestHasReply(ext, req[1])) {
            // Answered once the X server has reached this point of the
            // client's stream, so window geometry is as the client left it.
            substitute(c, seq, out, [this, ext, plain](const uint8_t*, size_t) {
                return serveRequest(dd_, ext, plain.data(), plain.size());
            });
        } else if (std::vector<uint8_t> error = serveRequest(dd_, ext, plain.data(), plain.size());
                   !error.empty()) {
            // No reply, but an error (an unknown minor opcode, a request too
            // short): it takes the place of the X server's answer to a
            // stand-in request, so it arrives in sequence.
            substitute(c, seq, out, [error](const uint8_t*, size_t) { return error; });
        } else {
            const std::vector<uint8_t> nop = coreRequest(kxwire::kNoOperation);
            out.insert(out.end(), nop.begin(), nop.end());
        }
    }

    void substitute(Client& c, uint64_t seq, std::vector<uint8_t>& out,
                    std::function<std::vector<uint8_t>(const uint8_t*, size_t)> replace)
    {
        const std::vector<uint8_t> stand = coreRequest(kxwire::kGetInputFocus);
        out.insert(out.end(), stand.begin(), stand.end());
        c.pending.push_back({seq, std::move(replace)});
    }

    bool fromServer(Client& c)
    {
        if (!readSome(c.sfd, c.fromServer)) return false;
        std::vector<uint8_t> out;
        size_t pos = 0;
        const uint8_t* p = c.fromServer.data();
        const size_t have = c.fromServer.size();
        if (c.passThrough) {
            out.assign(p, p + have);
            pos = have;
        } else {
            if (!c.setupAnswered) {
                if (have < 8) return true;
                const size_t len = 8 + 4 * size_t(read16(p + 6));
                if (have < len) return true;
                const std::vector<uint8_t> setup = withSecondVisuals(p, len, &secondVisuals_);
                out.insert(out.end(), setup.begin(), setup.end());
                pos = len;
                c.setupAnswered = true;
            }
            while (pos < have) {
                const size_t len = serverMessageLength(p + pos, have - pos);
                if (len == kTooLong) return false;
                if (len == 0) break;
                message(c, p + pos, len, out);
                pos += len;
            }
        }
        c.fromServer.erase(c.fromServer.begin(), c.fromServer.begin() + pos);
        return out.empty() || writeAll(c.cfd, out.data(), out.size());
    }

    void message(Client& c, const uint8_t* m, size_t len, std::vector<uint8_t>& out)
    {
        const uint8_t type = m[0] & 0x7f;
        if (type == 0 || type == 1) {
            // The X server has processed every earlier request of this
            // client: window changes it made are visible now.
            if (c.windowsChanged) {
                c.windowsChanged = false;
                refreshDrawables(dd_);
            }
            const uint16_t seq = read16(m + 2);
            if (!c.pending.empty() && uint16_t(c.pending.front().sequence) == seq) {
                if (type == 0) {
                    // The request failed: the client gets the error.
                    c.pending.pop_front();
                    out.insert(out.end(), m, m + len);
                    return;
                }
                std::vector<uint8_t> reply = c.pending.front().replace(m, len);
                c.pending.pop_front();
                if (!reply.empty()) {
                    write16(&reply[2], seq);
                    out.insert(out.end(), reply.begin(), reply.end());
                }
                return;
            }
        }
        out.insert(out.end(), m, m + len);
    }

    int listenFd_;
    std::string backend_;
    DisplayDriver* dd_;
    int ownFd_;
    std::list<std::unique_ptr<Client>> clients_;
    std::map<uint32_t, uint32_t> secondVisuals_;  // second visual -> the X server's visual
    std::map<uint32_t, uint32_t> windowVisuals_;  // window -> its second visual
};

}  // namespace

size_t requestLength(const uint8_t* p, size_t have, bool bigRequests)
{
    if (have < 4) return 0;
    uint64_t len = uint64_t(read16(p + 2)) * 4;
    if (len == 0 && !bigRequests) return 4;
    if (len == 0) {  // BIG-REQUESTS: the length follows as 32 bits
        if (have < 8) return 0;
        len = uint64_t(read32(p + 4)) * 4;
        if (len < 8) len = 8;
    }
    if (len > kMaxMessage) return kTooLong;
    return have >= len ? size_t(len) : 0;
}

size_t serverMessageLength(const uint8_t* p, size_t have)
{
    if (have < 32) return 0;
    const uint8_t type = p[0] & 0x7f;
    uint64_t len = 32;
    if (type == 1 || type == 35) len += uint64_t(read32(p + 4)) * 4;  // reply, generic event
    if (len > kMaxMessage) return kTooLong;
    return have >= len ? size_t(len) : 0;
}

std::vector<uint8_t> withExtensionNames(const uint8_t* reply, size_t len, const std::vector<std::string>& names)
{
    // The names are counted strings packed after the 32-byte header, padded
    // to 4 bytes as a whole.
    const uint8_t count = reply[1];
    size_t used = 0;
    const uint8_t* data = reply + 32;
    const size_t dataLen = len - 32;
    for (int i = 0; i < count && used < dataLen; ++i) used += 1 + data[used];
    std::vector<uint8_t> body(data, data + std::min(used, dataLen));
    for (const std::string& n : names) {
        body.push_back(uint8_t(n.size()));
        body.insert(body.end(), n.begin(), n.end());
    }
    while (body.size() % 4) body.push_back(0);
    std::vector<uint8_t> out(reply, reply + 32);
    out[1] = uint8_t(count + names.size());
    const uint32_t words = uint32_t(body.size() / 4);
    std::memcpy(&out[4], &words, 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> withSecondVisuals(const uint8_t* setup, size_t len, std::map<uint32_t, uint32_t>* seconds)
{
    // The fixed part, the vendor string and the pixmap formats; then each
    // screen's 40 bytes and its depths, each depth's 8 bytes followed by
    // its 24-byte visuals.
    constexpr size_t kFixed = 40, kScreen = 40, kDepth = 8, kVisual = 24;
    const std::vector<uint8_t> same(setup, setup + len);
    if (len < kFixed || setup[0] != 1) return same;
    size_t at = kFixed + ((read16(setup + 24) + 3u) & ~3u) + 8 * size_t(setup[29]);
    const size_t screens = setup[28];
    struct Copy {
        size_t from, to;
    };
    std::vector<Copy> visuals;  // byte ranges of each depth's visual list
    std::vector<size_t> counts;  // offsets of the depths' visual counts
    uint32_t largest = 0;
    for (size_t s = 0; s < screens; ++s) {
        if (at + kScreen > len) return same;
        const size_t depths = setup[at + 39];
        at += kScreen;
        for (size_t d = 0; d < depths; ++d) {
            if (at + kDepth > len) return same;
            const size_t n = read16(setup + at + 2);
            counts.push_back(at + 2);
            at += kDepth;
            if (at + n * kVisual > len) return same;
            for (size_t v = 0; v < n; ++v) largest = std::max(largest, read32(setup + at + v * kVisual));
            visuals.push_back({at, at + n * kVisual});
            at += n * kVisual;
        }
    }
    std::vector<uint8_t> out;
    out.reserve(len + (len - kFixed));
    size_t copied = 0;
    uint32_t next = largest;
    for (const Copy& list : visuals) {
        out.insert(out.end(), setup + copied, setup + list.from);
        for (size_t v = list.from; v < list.to; v += kVisual) {
            out.insert(out.end(), setup + v, setup + v + kVisual);
            out.insert(out.end(), setup + v, setup + v + kVisual);
            write32(&out[out.size() - kVisual], ++next);
            (*seconds)[next] = read32(setup + v);
        }
        copied = list.to;
    }
    out.insert(out.end(), setup + copied, setup + len);
    // The counts lie before the lists that grew: each one moves by the
    // visuals added ahead of it.
    size_t added = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        const size_t n = read16(setup + counts[i]);
        write16(&out[counts[i] + added], uint16_t(2 * n));
        added += n * kVisual;
    }
    write16(&out[6], uint16_t((out.size() - 8) / 4));
    return out;
}

int runRelay(int listenFd, const std::string& backendSocket, DisplayDriver* dd, int ownFd)
{
    Relay relay(listenFd, backendSocket, dd, ownFd);
    return relay.run();
}

void stopRelay()
{
    stopping = 1;
}

}  // namespace kxserver
