/*
 * Runs a korvex-xserver as a child process for tests and talks to it through Xlib or as raw bytes
 * over its Unix socket. start() launches the server and polls its ready file for the display and
 * device names; stop() ends the process, then clears its directory. A raw connection makes the X11
 * setup exchange first. After that, receive() cuts the incoming stream into messages and keeps
 * surplus bytes in pending for its next call.
 */
#include <gtest/gtest.h>

#include "platform_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace kxtest {

bool SimDisplay::start(const std::vector<std::string>& options, std::string* error)
{
    char tmpl[] = "/tmp/korvex-xhost-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    dir = tmpl;
    device = dir + "/device";
    const std::string ready = dir + "/ready";
    std::vector<std::string> args = {KORVEX_XSERVER_PATH, "--device", device, "--ready-file", ready};
    args.insert(args.end(), options.begin(), options.end());
    const pid_t child = fork();
    if (child == 0) {
        // A test that dies takes its server with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    pid = child;
    // Under an emulator start-up takes a while; give it up to a minute.
    for (int i = 0; i < 1200; ++i) {
        std::ifstream f(ready);
        // Three lines in this order. With fewer the server counts as not ready, and the file is
        // read again from the top on the next round.
        if (f && std::getline(f, display) && std::getline(f, device) && std::getline(f, backend)) return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // The child has been reaped here, so stop() must not signal or wait for this pid
            // again. A failed execv shows up as status 127.
            pid = -1;
            if (error) *error = "korvex-xserver exited with status " + std::to_string(WEXITSTATUS(status));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (error) *error = "korvex-xserver did not become ready";
    stop();
    return false;
}

void SimDisplay::stop()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        // Clearing pid, and dir below, makes a second stop() do nothing; the destructor calls it
        // again after an explicit one.
        pid = -1;
    }
    if (!dir.empty()) {
        std::remove((dir + "/ready").c_str());
        std::remove(device.c_str());
        rmdir(dir.c_str());
        dir.clear();
    }
}

Display* openDisplay(const std::string& name)
{
    Display* d = XOpenDisplay(name.c_str());
    EXPECT_NE(d, nullptr) << "cannot open " << name;
    return d;
}

bool RawConnection::open(const std::string& display)
{
    // Both ":5" and ":5.0" give 5, since atoi stops at the dot.
    const int n = std::atoi(display.c_str() + display.find(':') + 1);
    fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "/tmp/.X11-unix/X%d", n);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    // An answer that never comes fails the test instead of hanging it.
    const timeval wait{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // Little-endian byte order, protocol 11.0, and no authorization name or data.
    const std::vector<unsigned char> hello = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (!send(hello)) return false;
    unsigned char head[8];
    size_t got = 0;
    while (got < 8) {
        const ssize_t k = recv(fd, head + got, 8 - got, 0);
        if (k <= 0) return false;
        got += size_t(k);
    }
    setup.assign(head, head + 8);
    // Bytes 6 and 7 count what follows the 8-byte head in units of 4 bytes.
    size_t rest = size_t(head[6] | head[7] << 8) * 4;
    while (rest > 0) {
        unsigned char buf[4096];
        const ssize_t k = recv(fd, buf, std::min(rest, sizeof buf), 0);
        if (k <= 0) return false;
        setup.insert(setup.end(), buf, buf + k);
        rest -= size_t(k);
    }
    return head[0] == 1;
}

void RawConnection::close()
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool RawConnection::send(const std::vector<unsigned char>& bytes)
{
    size_t off = 0;
    while (off < bytes.size()) {
        // The socket may take part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer
        // a failed call instead of a SIGPIPE that ends the test program.
        const ssize_t k = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (k <= 0) return false;
        off += size_t(k);
    }
    return true;
}

std::vector<unsigned char> RawConnection::receive()
{
    auto fill = [&](size_t n) {
        while (pending.size() < n) {
            unsigned char buf[4096];
            const ssize_t k = recv(fd, buf, sizeof buf, 0);
            if (k <= 0) return false;
            pending.insert(pending.end(), buf, buf + k);
        }
        return true;
    };
    if (!fill(32)) return {};
    size_t len = 32;
    // Replies (1) and generic events (35, with the sent-event bit masked off) carry an extra
    // length in words: 3 there makes a message of 32 + 12 = 44 bytes. Errors and other events stay
    // at 32.
    if (pending[0] == 1 || (pending[0] & 0x7f) == 35) len += size_t(word(pending, 4)) * 4;
    if (!fill(len)) return {};
    std::vector<unsigned char> m(pending.begin(), pending.begin() + long(len));
    pending.erase(pending.begin(), pending.begin() + long(len));
    return m;
}

std::vector<unsigned char> request(unsigned char major, unsigned char minor, const std::vector<unsigned>& words)
{
    // The length field counts the header word too, so no words give a length of 1. The words are
    // copied in host order, which is right on a little-endian host.
    std::vector<unsigned char> r(4 + 4 * words.size(), 0);
    r[0] = major;
    r[1] = minor;
    const unsigned len = unsigned(r.size() / 4);
    r[2] = static_cast<unsigned char>(len);
    r[3] = static_cast<unsigned char>(len >> 8);
    if (!words.empty()) std::memcpy(r.data() + 4, words.data(), 4 * words.size());
    return r;
}

unsigned word(const std::vector<unsigned char>& b, size_t o)
{
    return unsigned(b[o]) | unsigned(b[o + 1]) << 8 | unsigned(b[o + 2]) << 16 | unsigned(b[o + 3]) << 24;
}

unsigned short half(const std::vector<unsigned char>& b, size_t o)
{
    return static_cast<unsigned short>(b[o] | b[o + 1] << 8);
}

}  // namespace kxtest
