// korvex-xserver: the X server side of the simulated platform.  It runs a
// virtual X server (or uses one it is given), listens as another display and
// relays every client to it, answering the display driver's two extensions
// itself on top of the simulated device.
//
//   korvex-xserver [--display :N] [--backend :M] [--device PATH]
//                  [--ready-file PATH] [--screen WxHxD] [--index-visual]
//                  [--devpriv-size N] [--ddx-version A.B.C]
//                  [--ext-version A.B.C|none|noreply] [--no-direct] [--settings W=V,...]
//
// Each knob option overrides its KORVEX_SIM_* environment variable.
//
// --index-visual gives the virtual X server's screen a depth of 8 bits, at
// which it offers a PseudoColor visual (with the other five classes), so
// that colour-index contexts can be made; the default depth of 24 offers
// TrueColor and DirectColor only.
#include "display_driver.h"
#include "relay.h"

#include "device/device.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Options {
    int display = -1;
    std::string backend;
    std::string device;
    std::string readyFile;
    std::string screen = "1280x1024x24";
};

// What has to be undone at exit.
struct Cleanup {
    pid_t xvfb = -1;
    std::string socketPath, lockPath, devicePath;
} cleanup;

void undo()
{
    if (!cleanup.socketPath.empty()) ::unlink(cleanup.socketPath.c_str());
    if (!cleanup.lockPath.empty()) ::unlink(cleanup.lockPath.c_str());
    if (!cleanup.devicePath.empty()) ::unlink(cleanup.devicePath.c_str());
    if (cleanup.xvfb > 0) {
        ::kill(cleanup.xvfb, SIGTERM);
        ::waitpid(cleanup.xvfb, nullptr, 0);
        cleanup.xvfb = -1;
    }
}

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "korvex-xserver: %s\n", what.c_str());
    std::exit(1);
}

void onSignal(int)
{
    kxserver::stopRelay();
}

// Starts a virtual X server on a display number of its own choosing and
// answers that number.  GLX stays off: the host library serves GLX itself.
int startXvfb(const std::string& screen)
{
    int pipefd[2];
    if (::pipe(pipefd) != 0) fail("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) fail("fork failed");
    if (pid == 0) {
        // The virtual X server goes with us, however we end.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(pipefd[0]);
        const std::string fd = std::to_string(pipefd[1]);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            if (!std::getenv("KORVEX_SIM_XVFB_VERBOSE")) ::dup2(devnull, 2);
        }
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 "-noreset", "-extension", "GLX", static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(pipefd[1]);
    cleanup.xvfb = pid;
    std::string text;
    char c;
    while (::read(pipefd[0], &c, 1) == 1 && c != '\n') text += c;
    ::close(pipefd[0]);
    if (text.empty()) fail("the virtual X server did not start (is Xvfb installed?)");
    return std::atoi(text.c_str());
}

int parseDisplay(const std::string& s)
{
    const size_t colon = s.find(':');
    if (colon == std::string::npos) return -1;
    return std::atoi(s.c_str() + colon + 1);
}

std::string socketPath(int n)
{
    return "/tmp/.X11-unix/X" + std::to_string(n);
}

// Claims display n the way X servers do, with a lock file, and listens on
// its socket.  -1 when the number is taken.
int claimDisplay(int n)
{
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const int lfd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
    if (lfd < 0) return -1;
    char pid[16];
    const int len = std::snprintf(pid, sizeof pid, "%10d\n", int(::getpid()));
    if (::write(lfd, pid, size_t(len)) != len) {
        ::close(lfd);
        ::unlink(lock.c_str());
        return -1;
    }
    ::close(lfd);
    ::mkdir("/tmp/.X11-unix", 01777);
    const std::string path = socketPath(n);
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        if (fd >= 0) ::close(fd);
        ::unlink(lock.c_str());
        return -1;
    }
    cleanup.lockPath = lock;
    cleanup.socketPath = path;
    return fd;
}

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

int lostXServer(Display*)
{
    std::fprintf(stderr, "korvex-xserver: lost the connection to the X server\n");
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    Options opt;
    bool indexVisual = false;
    kxserver::Knobs knobs;
    std::string error;
    if (!kxserver::knobsFromEnvironment(&knobs, &error)) fail(error);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail("option " + a + " needs a value");
            return argv[++i];
        };
        if (a == "--display") {
            opt.display = parseDisplay(value());
        } else if (a == "--backend") {
            opt.backend = value();
        } else if (a == "--device") {
            opt.device = value();
        } else if (a == "--ready-file") {
            opt.readyFile = value();
        } else if (a == "--screen") {
            opt.screen = value();
        } else if (a == "--index-visual") {
            indexVisual = true;
        } else if (a == "--devpriv-size") {
            knobs.devicePrivateSize = uint32_t(std::atoi(value().c_str()));
        } else if (a == "--ddx-version") {
            if (!kxserver::parseVersion(value(), &knobs.ddxVersion)) fail("bad --ddx-version");
        } else if (a == "--ext-version") {
            if (!kxserver::parseExtensionVersion(value(), &knobs)) fail("bad --ext-version");
        } else if (a == "--no-direct") {
            knobs.noDirect = true;
        } else if (a == "--settings") {
            if (!kxserver::parseDeviceWords(value(), &knobs, &error)) fail(error);
        } else {
            fail("unknown option " + a);
        }
    }

    if (indexVisual)
        opt.screen = opt.screen.substr(0, opt.screen.rfind('x')) + "x8";

    std::atexit(undo);
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // The device first: clients find it through KORVEX_SIM_DEVICE.
    if (opt.device.empty()) {
        if (const char* env = std::getenv("KORVEX_SIM_DEVICE"); env && *env) {
            opt.device = env;
        } else {
            opt.device = "/tmp/korvex-sim-" + std::to_string(::getpid()) + ".dev";
            cleanup.devicePath = opt.device;
        }
    }
    kxsim::DeviceConfig config;
    if (const char* v = std::getenv("KORVEX_SIM_CLOCK"); v && *v) config.clock = uint32_t(std::strtoul(v, nullptr, 0));
    if (const char* v = std::getenv("KORVEX_SIM_STEREO_MODE"); v && *v)
        config.stereoMode = uint32_t(std::strtoul(v, nullptr, 0));
    if (const char* v = std::getenv("KORVEX_SIM_AGP"); v && *v) config.agpQueues = std::atoi(v) != 0;
    if (const char* v = std::getenv("KORVEX_SIM_RESET_OPTION"); v && *v)
        config.resetOption = uint32_t(std::strtoul(v, nullptr, 0));
    if (config.clock == 0) fail("the clock value must not be 0");
    kxsim::Device* dev = kxsim::createDevice(opt.device.c_str(), config);
    if (!dev) fail("cannot create the device file " + opt.device + ": " + std::strerror(errno));

    if (opt.backend.empty()) opt.backend = ":" + std::to_string(startXvfb(opt.screen));
    const int backendNumber = parseDisplay(opt.backend);
    if (backendNumber < 0) fail("bad --backend " + opt.backend);

    XSetErrorHandler(ignoreXError);
    XSetIOErrorHandler(lostXServer);
    Display* own = XOpenDisplay(opt.backend.c_str());
    if (!own) fail("cannot open the X server " + opt.backend);

    int listenFd = -1;
    if (opt.display >= 0) {
        listenFd = claimDisplay(opt.display);
        if (listenFd < 0) fail("display :" + std::to_string(opt.display) + " is taken");
    } else {
        for (int n = 100; n < 1000 && listenFd < 0; ++n)
            if ((listenFd = claimDisplay(n)) >= 0) opt.display = n;
        if (listenFd < 0) fail("no free display number");
    }

    kxserver::DisplayDriver* dd = kxserver::createDisplayDriver(own, dev, knobs);

    if (!opt.readyFile.empty()) {
        const std::string tmp = opt.readyFile + ".tmp";
        FILE* f = std::fopen(tmp.c_str(), "w");
        if (!f) fail("cannot write " + tmp);
        std::fprintf(f, ":%d\n%s\n%s\n", opt.display, opt.device.c_str(), opt.backend.c_str());
        std::fclose(f);
        std::rename(tmp.c_str(), opt.readyFile.c_str());
    }

    const int rc = kxserver::runRelay(listenFd, socketPath(backendNumber), dd, ConnectionNumber(own));
    kxserver::destroyDisplayDriver(dd);
    ::close(listenFd);
    XCloseDisplay(own);
    kxsim::detachDevice(dev);
    return rc;
}
