// A simulated display for tests: a korvex-xserver (with its own virtual X
// server and device file) started for the test and stopped after it.
// Nothing is shared with other test programs: display numbers are chosen
// by the servers themselves and every file lives in a private directory.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace kxtest {

struct SimDisplay {
    std::string display;  // the relay's display, ":N"
    std::string backend;  // the virtual X server behind it
    std::string device;   // the device file
    std::string dir;      // private directory of the run
    int pid = -1;         // korvex-xserver

    // Starts a server with extra command-line options (knobs); false with a
    // message when it does not come up.
    bool start(const std::vector<std::string>& options = {}, std::string* error = nullptr);
    void stop();
    ~SimDisplay() { stop(); }
};

// Opens a connection that fails the test (returning null) when it cannot.
Display* openDisplay(const std::string& name);

// A raw protocol connection: the connection setup done, then requests out
// and messages in, byte for byte.
struct RawConnection {
    int fd = -1;
    std::vector<unsigned char> setup;  // the server's setup reply
    std::vector<unsigned char> pending;

    bool open(const std::string& display);
    void close();
    bool send(const std::vector<unsigned char>& request);
    // The next reply, error or event (32 bytes or more).
    std::vector<unsigned char> receive();
    ~RawConnection() { close(); }
};

// Little-endian request building.
std::vector<unsigned char> request(unsigned char major, unsigned char minor, const std::vector<unsigned>& words);
unsigned word(const std::vector<unsigned char>& bytes, size_t offset);
unsigned short half(const std::vector<unsigned char>& bytes, size_t offset);

}  // namespace kxtest
