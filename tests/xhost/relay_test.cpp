// korvex-xserver seen from its clients: the relay is invisible to plain X
// clients, and the display driver's two extensions answer byte for byte as
// the driver and the host library read them.
#include <gtest/gtest.h>

#include "device/device.h"
#include "platform_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using kxtest::half;
using kxtest::request;
using kxtest::word;
using Bytes = std::vector<unsigned char>;

// One server for the whole program; tests that change knobs start their own.
kxtest::SimDisplay* sim;

// Starts the shared server before the first test and deletes it after the last, which stops the
// process through SimDisplay's destructor. A fatal failure in SetUp keeps gtest from running the
// tests at all.
class Platform : public testing::Environment {
public:
    void SetUp() override
    {
        sim = new kxtest::SimDisplay;
        std::string error;
        ASSERT_TRUE(sim->start({}, &error)) << error;
    }
    void TearDown() override
    {
        delete sim;
        sim = nullptr;
    }
};
// Registered during static initialisation, because gtest must know the environment before the
// tests are run. gtest takes ownership of the object.
const auto* const platform = testing::AddGlobalTestEnvironment(new Platform);

// ---- Plain X clients see no difference -------------------------------------

// Errors an Xlib client was given, with serials relative to a mark.
struct ErrorLog {
    static inline std::vector<std::string>* lines = nullptr;
    static inline unsigned long base = 0;
    // Xlib's default handler ends the program on an error; this one records it and returns, so the
    // scenario goes on. Serials are written relative to base, because the two connections being
    // compared need not have sent the same number of requests before the mark. While lines is null
    // the error is dropped.
    static int handler(Display*, XErrorEvent* e)
    {
        if (lines)
            lines->push_back("error code " + std::to_string(e->error_code) + " request " +
                             std::to_string(e->request_code) + "." + std::to_string(e->minor_code) + " at +" +
                             std::to_string(e->serial - base));
        return 0;
    }
};

// Blocks until an event of the wanted type arrives and throws away other structure events on the
// way. The window must already have StructureNotifyMask selected, or the wait does not end.
XEvent waitFor(Display* d, Window w, int type)
{
    XEvent ev;
    XWindowEvent(d, w, StructureNotifyMask, &ev);
    while (ev.type != type) XWindowEvent(d, w, StructureNotifyMask, &ev);
    return ev;
}

using Transcript = std::vector<std::string>;
// run writes down what the client observed as text, and the texts of two connections are compared.
// Values that may differ between connections, such as window ids or absolute serials, must stay
// out of the transcript.
struct Scenario {
    const char* name;
    std::function<void(Display*, Transcript&)> run;
};

const Scenario scenarios[] = {
    {"WindowLifeCycle",
     [](Display* d, Transcript& t) {
         const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 20, 100, 50, 2, 0, 0);
         // Selected before the window is mapped; the MapNotify waited for below would otherwise
         // not be sent to this client.
         XSelectInput(d, w, StructureNotifyMask);
         XMapWindow(d, w);
         waitFor(d, w, MapNotify);
         XMoveResizeWindow(d, w, 30, 40, 200, 60);
         // The border comes from the window's creation and the rest from the move, so the line
         // reads "configure 30,40 200x60 b2" when nothing intervenes.
         const XEvent c = waitFor(d, w, ConfigureNotify);
         t.push_back("configure " + std::to_string(c.xconfigure.x) + "," + std::to_string(c.xconfigure.y) + " " +
                     std::to_string(c.xconfigure.width) + "x" + std::to_string(c.xconfigure.height) + " b" +
                     std::to_string(c.xconfigure.border_width));
         Window root = 0;
         int x = 0, y = 0;
         unsigned width = 0, height = 0, border = 0, depth = 0;
         XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth);
         t.push_back("geometry " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
                     std::to_string(height) + " depth " + std::to_string(depth));
         XDestroyWindow(d, w);
         waitFor(d, w, DestroyNotify);
         t.push_back("destroyed");
     }},
    {"ErrorsKeepTheirSerials",
     [](Display* d, Transcript& t) {
         ErrorLog::lines = &t;
         XSetErrorHandler(ErrorLog::handler);
         // The mark is the serial of the next request, so the first query is +0 and the XMapWindow
         // after it is +1. Its BadWindow is logged as "error code 3 request 8.0 at +1" on both
         // connections. A relay that answered the query without counting it would shift the later
         // serials. The query results are not logged, since only the relay has KORVEX23DRI.
         ErrorLog::base = NextRequest(d);
         int op = 0, ev = 0, err = 0;
         // Answered by the relay itself: the requests after it must keep
         // their serials.
         XQueryExtension(d, "KORVEX23DRI", &op, &ev, &err);
         XMapWindow(d, 0x1234567);
         XQueryExtension(d, "XFree86-DRI", &op, &ev, &err);
         XWindowAttributes wa;
         XGetWindowAttributes(d, 0x7654321, &wa);
         // The round trip brings in errors still under way while the logging handler is installed;
         // a late one would reach the default handler.
         XSync(d, False);
         XSetErrorHandler(nullptr);
         ErrorLog::lines = nullptr;
     }},
    {"LargeRequestsAndReplies",
     [](Display* d, Transcript& t) {
         // 300 KB is past the 256 KB a plain request can carry: Xlib sends it
         // as a BIG-REQUESTS request.
         const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
         std::vector<unsigned char> data(300 * 1024);
         // The i / 251 term breaks the 256-byte period that i * 7 alone would have: byte 0 is 0
         // but byte 256 is 1. A block that is lost or repeated therefore shows up in the
         // comparison.
         for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 251);
         const Atom prop = XInternAtom(d, "KORVEX_TEST_DATA", False);
         XChangeProperty(d, w, prop, XA_STRING, 8, PropModeReplace, data.data(), int(data.size()));
         Atom type = 0;
         int format = 0;
         unsigned long n = 0, after = 0;
         unsigned char* back = nullptr;
         // The length is given in 4-byte units, 76800 here, so the whole property comes back in a
         // single large reply.
         XGetWindowProperty(d, w, prop, 0, long(data.size() / 4), False, XA_STRING, &type, &format, &n, &after, &back);
         // The count is checked before the bytes are compared, so a short answer is not read past
         // its end. Success reads "read 307200 bytes, same 1".
         t.push_back("read " + std::to_string(n) + " bytes, same " +
                     std::to_string(back && n == data.size() && std::equal(data.begin(), data.end(), back)));
         if (back) XFree(back);
         XDestroyWindow(d, w);
         XSync(d, False);
     }},
};

class ProxyFidelity : public testing::TestWithParam<Scenario> {};

// Runs the same scenario first on the virtual X server directly and then through the relay, on a
// fresh connection each time, and compares the two transcripts line by line.
TEST_P(ProxyFidelity, ClientSeesWhatItSeesOnTheXServerItself)
{
    Transcript direct, relayed;
    {
        Display* d = kxtest::openDisplay(sim->backend);
        ASSERT_NE(d, nullptr);
        GetParam().run(d, direct);
        XCloseDisplay(d);
    }
    {
        Display* d = kxtest::openDisplay(sim->display);
        ASSERT_NE(d, nullptr);
        GetParam().run(d, relayed);
        XCloseDisplay(d);
    }
    // Two empty transcripts would be equal as well, so a scenario that recorded nothing has to
    // fail here.
    EXPECT_FALSE(direct.empty());
    EXPECT_EQ(relayed, direct);
}

INSTANTIATE_TEST_SUITE_P(Relay, ProxyFidelity, testing::ValuesIn(scenarios),
                         [](const testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

std::vector<std::string> extensionList(const std::string& display)
{
    Display* d = XOpenDisplay(display.c_str());
    int n = 0;
    char** names = XListExtensions(d, &n);
    // The names are copied before Xlib's list is freed, and the server's order is kept.
    std::vector<std::string> out(names, names + n);
    XFreeExtensionList(names);
    XCloseDisplay(d);
    return out;
}

TEST(Relay, ListsTheTwoExtensionsBesideTheXServersOwn)
{
    std::vector<std::string> direct = extensionList(sim->backend);
    const std::vector<std::string> relayed = extensionList(sim->display);
    // The comparison includes the order: the relay has to append its two extensions after the X
    // server's own, XFree86-DRI first.
    direct.push_back("XFree86-DRI");
    direct.push_back("KORVEX23DRI");
    EXPECT_EQ(relayed, direct);
}

// The X server offers one visual of each kind; through the relay a screen
// offers each one twice, the second under an id of its own that is a
// window's and a colormap's visual like the first.
std::vector<XVisualInfo> visualsOf(Display* d)
{
    XVisualInfo templ{};
    int n = 0;
    // The zeroed template with VisualScreenMask selects the visuals of screen 0.
    XVisualInfo* list = XGetVisualInfo(d, VisualScreenMask, &templ, &n);
    std::vector<XVisualInfo> out(list, list + n);
    XFree(list);
    return out;
}

TEST(Relay, OffersEachVisualTwiceAndMapsTheSecondBack)
{
    Display* d = kxtest::openDisplay(sim->display);
    Display* x = kxtest::openDisplay(sim->backend);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(x, nullptr);
    const std::vector<XVisualInfo> own = visualsOf(x), relayed = visualsOf(d);
    ASSERT_EQ(relayed.size(), 2 * own.size());
    for (size_t i = 0; i < own.size(); ++i) {
        // Pairs stand side by side: the X server's visual i appears at 2i and its twin at 2i + 1,
        // so the server's visual 3 is found at 6 and 7.
        const XVisualInfo &first = relayed[2 * i], &second = relayed[2 * i + 1];
        EXPECT_EQ(first.visualid, own[i].visualid);
        // Everything but the id has to match. The twin's id is checked below against all of the
        // server's ids, since a shared id would name two visuals.
        EXPECT_EQ(std::make_tuple(second.c_class, second.depth, second.red_mask, second.green_mask, second.blue_mask,
                                  second.colormap_size, second.bits_per_rgb),
                  std::make_tuple(own[i].c_class, own[i].depth, own[i].red_mask, own[i].green_mask, own[i].blue_mask,
                                  own[i].colormap_size, own[i].bits_per_rgb));
        for (const XVisualInfo& o : own) EXPECT_NE(second.visualid, o.visualid);
    }
    // A window of the 32-bit kind's second visual, and a child that takes
    // its parent's.
    const XVisualInfo& second = relayed.back();
    const Window root = DefaultRootWindow(d);
    XSetWindowAttributes wa{};
    // A window needs a colormap of its own visual. The border pixel, zero here, is passed as well,
    // because a border copied from a parent of another depth makes the creation fail with
    // BadMatch.
    wa.colormap = XCreateColormap(d, root, second.visual, AllocNone);
    const Window w = XCreateWindow(d, root, 0, 0, 16, 16, 0, second.depth, InputOutput, second.visual,
                                   CWColormap | CWBorderPixel, &wa);
    const Window child = XCreateWindow(d, w, 0, 0, 4, 4, 0, CopyFromParent, InputOutput, CopyFromParent, 0, nullptr);
    // The window must exist in the server before the other connection, x, asks about it below.
    XSync(d, False);
    XWindowAttributes seen{};
    ASSERT_TRUE(XGetWindowAttributes(d, w, &seen));
    EXPECT_EQ(seen.visual->visualid, second.visualid);
    ASSERT_TRUE(XGetWindowAttributes(d, child, &seen));
    EXPECT_EQ(seen.visual->visualid, second.visualid);
    // x goes past the relay to the X server, where the same window id must show the server's own
    // visual instead of the twin.
    ASSERT_TRUE(XGetWindowAttributes(x, w, &seen));
    EXPECT_EQ(seen.visual->visualid, own.back().visualid) << "the X server made it with its own visual";
    // A failed query of a window the relay knew: the error arrives, and the
    // replies the relay answers itself stay in step.
    XDestroyWindow(d, w);
    std::vector<std::string> errors;
    ErrorLog::lines = &errors;
    // Taken after the destroy request, so the query below has serial +0. The expected line is
    // BadWindow (3) for GetWindowAttributes (request 3).
    ErrorLog::base = NextRequest(d);
    XSetErrorHandler(ErrorLog::handler);
    EXPECT_FALSE(XGetWindowAttributes(d, w, &seen));
    int op = 0, ev = 0, err = 0;
    EXPECT_TRUE(XQueryExtension(d, "KORVEX23DRI", &op, &ev, &err));
    // Extensions get their major opcodes from 128 up; the numbers below belong to the core
    // protocol.
    EXPECT_GE(op, 128);
    XSetErrorHandler(nullptr);
    ErrorLog::lines = nullptr;
    EXPECT_EQ(errors, std::vector<std::string>{"error code 3 request 3.0 at +0"});
    XCloseDisplay(x);
    XCloseDisplay(d);
}

// Declared here because enableBigRequests() needs it ahead of its definition.
Bytes queryExtension(const std::string& name);

// Enables BIG-REQUESTS as Xlib does at connection set-up: the extension's
// opcode, then BigReqEnable.  The relay reads the client's zero length
// fields as the long form from then on.
bool enableBigRequests(kxtest::RawConnection& c)
{
    if (!c.send(queryExtension("BIG-REQUESTS"))) return false;
    const Bytes q = c.receive();
    // Byte 8 of the answer says whether the extension is present and byte 9 is its opcode. The
    // helper sends two requests, and a caller that counts sequence numbers has to add both.
    if (q.size() < 32 || q[0] != 1 || q[8] != 1 || !c.send(request(q[9], 0, {}))) return false;
    const Bytes r = c.receive();
    return r.size() >= 32 && r[0] == 1;
}

TEST(Relay, AClientClaimingAnEndlessRequestIsDroppedAlone)
{
    kxtest::RawConnection bad, good;
    ASSERT_TRUE(bad.open(sim->display));
    // Opened before the bad request is sent, so the test shows that a connection already in place
    // survives the other one being dropped.
    ASSERT_TRUE(good.open(sim->display));
    ASSERT_TRUE(enableBigRequests(bad));
    // A 16-bit length of 0 announces the 32-bit one behind it. 2^30 words are 2^32 bytes, a count
    // that would wrap to 0 in 32-bit arithmetic.
    ASSERT_TRUE(bad.send({72, 0, 0, 0, 0, 0, 0, 0x40}));  // 2^30 words
    EXPECT_TRUE(bad.receive().empty()) << "connection closed";
    ASSERT_TRUE(good.send(request(43, 0, {})));  // GetInputFocus
    const Bytes r = good.receive();
    ASSERT_EQ(r.size(), 32u);
    EXPECT_EQ(r[0], 1);
}

// ---- The extensions, byte for byte -----------------------------------------

Bytes queryExtension(const std::string& name)
{
    // One word for the name's length, then the name padded to whole words. "KORVEX23DRI" has 11
    // characters, which gives (11 + 3) / 4 + 1 = 4 words and, with the header, a request of 20
    // bytes.
    std::vector<unsigned> words((name.size() + 3) / 4 + 1, 0);
    words[0] = unsigned(name.size());
    std::memcpy(reinterpret_cast<char*>(words.data()) + 4, name.data(), name.size());
    return request(98, 0, words);
}

// Fixture for byte-level tests: a raw connection, the opcodes looked up on it, and the server's
// device file attached so that answers can be compared with the shared memory. The server numbers
// requests whether or not they have a reply, so seq must grow with each one. Requests go through
// call() or post(); a test that uses c directly has to correct seq itself.
struct Wire : testing::Test {
    kxtest::RawConnection c;
    unsigned seq = 0;
    unsigned char dri = 0, kx = 0;
    kxsim::Device* dev = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(c.open(sim->display));
        // The opcodes are assigned by the server, so they are asked for instead of written down.
        // These two queries are requests 1 and 2 of the connection; the setup exchange is not
        // counted.
        dri = opcode("XFree86-DRI");
        kx = opcode("KORVEX23DRI");
        ASSERT_NE(dri, 0);
        ASSERT_NE(kx, 0);
        dev = kxsim::attachDevice(sim->device.c_str());
        ASSERT_NE(dev, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion ended SetUp early, in which case dev is still null.
        if (dev) kxsim::detachDevice(dev);
    }
    unsigned char opcode(const std::string& name)
    {
        const Bytes r = call(queryExtension(name));
        EXPECT_EQ(r.size(), 32u);
        EXPECT_EQ(r[8], 1) << name << " present";
        EXPECT_EQ(r[10], 0) << "no events";
        EXPECT_EQ(r[11], 0) << "no errors";
        return r[9];
    }
    // Sends a request with a reply and returns it, checking the sequence.
    Bytes call(const Bytes& req)
    {
        EXPECT_TRUE(c.send(req));
        ++seq;
        Bytes r = c.receive();
        EXPECT_GE(r.size(), 32u);
        if (r.size() >= 4) {
            // The wire carries the low 16 bits of the sequence number, so request 65537 is
            // answered as 1.
            EXPECT_EQ(half(r, 2), seq & 0xffff);
        }
        return r;
    }
    // For requests that have no reply. If the server answers one with an error after all, the next
    // call() reads that error in place of its own reply and the sequence check fails.
    void post(const Bytes& req)
    {
        EXPECT_TRUE(c.send(req));
        ++seq;
    }
};

// A mapped top-level window of another client, at a known place.
struct TestWindow {
    Display* d;
    Window w;
    TestWindow(int x, int y, int width, int height)
    {
        d = XOpenDisplay(sim->display.c_str());
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, unsigned(width), unsigned(height), 0, 0, 0);
        XSetWindowAttributes a{};
        // Set before mapping, so that a window manager would neither move nor decorate the window
        // and it stays at the place the tests expect.
        a.override_redirect = True;
        XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
        XMapWindow(d, w);
        // The tests ask about the window on another connection; without this round trip their
        // request could be handled before the window is mapped.
        XSync(d, False);
    }
    ~TestWindow()
    {
        XDestroyWindow(d, w);
        XCloseDisplay(d);
    }
};

TEST_F(Wire, KorvexQueryVersionIs1_9_26)
{
    const Bytes r = call(request(kx, 0, {}));
    ASSERT_EQ(r.size(), 32u);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(word(r, 4), 0u);
    // Two 16-bit fields and one 32-bit field: 1 at offset 8, 9 at 10 and 26 at 12.
    EXPECT_EQ(half(r, 8), 1);
    EXPECT_EQ(half(r, 10), 9);
    EXPECT_EQ(word(r, 12), 26u);
}

TEST_F(Wire, KorvexDrawableInfoOfAVisibleWindow)
{
    TestWindow t(100, 200, 300, 150);
    const Bytes r = call(request(kx, 1, {0, unsigned(t.w)}));
    // The reply has one word past the 32-byte head and then two for each rectangle. One rectangle
    // gives 3 words, or 44 bytes.
    ASSERT_EQ(r.size(), 36u + 8u);
    EXPECT_EQ(word(r, 4), 3u) << "1 + 2n words";
    const unsigned index = word(r, 8), stamp = word(r, 12);
    EXPECT_LT(index, 256u);
    EXPECT_NE(stamp, 0u);
    EXPECT_EQ(static_cast<short>(half(r, 16)), 100);
    EXPECT_EQ(static_cast<short>(half(r, 18)), 200);
    EXPECT_EQ(static_cast<short>(half(r, 20)), 300);
    EXPECT_EQ(static_cast<short>(half(r, 22)), 150);
    EXPECT_EQ(word(r, 24), 1u);
    // A rectangle is stored as two corners, the far one exclusive: 100 + 300 = 400 and 200 + 150 =
    // 350.
    EXPECT_EQ(half(r, 36), 100);
    EXPECT_EQ(half(r, 38), 200);
    EXPECT_EQ(half(r, 40), 400);
    EXPECT_EQ(half(r, 42), 350);
    // The stamp table of the shared area carries the same stamp.
    EXPECT_EQ(*kxsim::sharedWord(dev, kxsim::sarea::kStampTable + 8 * index), stamp);
}

TEST_F(Wire, KorvexDrawableInfoOfAnUnknownDrawableIsAnError)
{
    const Bytes r = call(request(kx, 1, {0, 0x0fedcba}));
    ASSERT_EQ(r.size(), 32u);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 9) << "BadDrawable";
    // An error carries the offending id at offset 4, the minor opcode at 8 and the major opcode at
    // 10, which lets a client tell which request failed.
    EXPECT_EQ(word(r, 4), 0x0fedcbau);
    EXPECT_EQ(half(r, 8), 1) << "minor opcode";
    EXPECT_EQ(r[10], kx);
}

TEST_F(Wire, RequestsWithoutRepliesKeepTheSequence)
{
    // DestroyPbuffer and CreatePbuffer send nothing back; the next reply
    // carries the sequence number the client counted.
    post(request(kx, 3, {0x500001}));
    post(request(kx, 2, {0, 0x21, 24, 0x500002, 64, 32, 0}));
    post(request(dri, 8, {0, 0x500003}));  // DestroyDrawable
    const Bytes r = call(request(kx, 1, {0, 0x500002}));
    ASSERT_EQ(r[0], 1);
    EXPECT_EQ(word(r, 24), 1u) << "the pbuffer is one rectangle";
    const unsigned short w = half(r, 20), h = half(r, 22);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    EXPECT_GE(static_cast<short>(half(r, 18)), 1024) << "pbuffers live below the visible screen";
    post(request(kx, 3, {0x500002}));
    // Asking again for the same id shows that the destroy request without a reply was carried out,
    // and before this one.
    const Bytes gone = call(request(kx, 1, {0, 0x500002}));
    EXPECT_EQ(gone[0], 0) << "destroyed pbuffer";
}

// The X server's answer to a request it cannot take is an error in the
// request's place of the stream: an unknown minor opcode is BadRequest, a
// request shorter than its minor opcode wants BadLength.
struct BadRequestCase {
    const char* name;
    bool korvex;  // KORVEX23DRI, else XFree86-DRI
    unsigned char minor;
    std::vector<unsigned> words;
    unsigned char error;
};

// gtest prints the parameter with this operator when a case fails.
std::ostream& operator<<(std::ostream& os, const BadRequestCase& c)
{
    return os << c.name;
}

constexpr unsigned char kBadRequest = 1, kBadLength = 16;

// Takes the parameter through WithParamInterface, because TestWithParam would bring in a second
// testing::Test base beside the one from Wire.
class BadRequests : public Wire, public testing::WithParamInterface<BadRequestCase> {};

TEST_P(BadRequests, AnswerWithAnErrorInSequence)
{
    // This c hides the fixture's connection of the same name; call() still uses the connection.
    const BadRequestCase& c = GetParam();
    const unsigned char major = c.korvex ? kx : dri;
    const Bytes e = call(request(major, c.minor, c.words));
    ASSERT_EQ(e.size(), 32u);
    EXPECT_EQ(e[0], 0) << "an error";
    EXPECT_EQ(e[1], c.error);
    EXPECT_EQ(half(e, 8), c.minor);
    EXPECT_EQ(e[10], major);
    // A good request straight after the bad one shows that the server consumed exactly the bad
    // request's bytes; call() checks its sequence number.
    const Bytes r = call(request(kx, 0, {}));
    EXPECT_EQ(r[0], 1) << "the next request is answered with its own sequence number";
}

// Minor 4 and minor 14 are one past the highest minors these tests use, 3 for KORVEX23DRI and 13
// for XFree86-DRI. The BadLength cases use known minors with words missing: GetDrawableInfo takes
// two words and gets one, CreatePbuffer takes seven and gets three.
INSTANTIATE_TEST_SUITE_P(
    Wire, BadRequests,
    testing::Values(BadRequestCase{"KorvexMinor4", true, 4, {}, kBadRequest},
                    BadRequestCase{"KorvexMinor255", true, 255, {0, 0}, kBadRequest},
                    BadRequestCase{"DriMinor14", false, 14, {0}, kBadRequest},
                    BadRequestCase{"GetDrawableInfoWithoutDrawable", true, 1, {0}, kBadLength},
                    BadRequestCase{"CreatePbufferCutShort", true, 2, {0, 0x21, 24}, kBadLength},
                    BadRequestCase{"DestroyPbufferWithoutId", true, 3, {}, kBadLength},
                    BadRequestCase{"DriDestroyContextWithoutContext", false, 6, {0}, kBadLength},
                    BadRequestCase{"DriDestroyDrawableWithoutScreen", false, 8, {}, kBadLength}),
    [](const testing::TestParamInfo<BadRequestCase>& i) { return std::string(i.param.name); });

// A length of 0 from a client that never enabled BIG-REQUESTS is a request
// of 4 bytes that the X server answers with BadLength; the request behind
// it is read from the next byte on.
struct ZeroLengthCase {
    const char* name;
    int target;  // 0 a core request (GetInputFocus), 1 KORVEX23DRI, 2 XFree86-DRI
};

std::ostream& operator<<(std::ostream& os, const ZeroLengthCase& c)
{
    return os << c.name;
}

class ZeroLength : public Wire, public testing::WithParamInterface<ZeroLengthCase> {};

TEST_P(ZeroLength, IsBadLengthFramedAsFourBytes)
{
    // target is the index: 0 picks GetInputFocus (43), 1 KORVEX23DRI and 2 XFree86-DRI.
    const unsigned char major = std::array<unsigned char, 3>{43, kx, dri}[size_t(GetParam().target)];
    // Both requests go out in one send, so the good one lies directly behind the zero length. A
    // server that took the zero for the long form would read the good request's header as a length
    // word.
    Bytes both = {major, 0, 0, 0};
    const Bytes next = request(kx, 0, {});
    both.insert(both.end(), next.begin(), next.end());
    ASSERT_TRUE(c.send(both));
    const Bytes e = c.receive();
    ASSERT_EQ(e.size(), 32u);
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[1], kBadLength);
    // The two requests did not pass through call(), so their numbers are worked out by hand here
    // and added to seq at the end.
    EXPECT_EQ(half(e, 2), (seq + 1) & 0xffff);
    EXPECT_EQ(e[10], major);
    const Bytes r = c.receive();
    ASSERT_EQ(r.size(), 32u);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(half(r, 2), (seq + 2) & 0xffff);
    EXPECT_EQ(word(r, 12), 26u) << "the request behind it, whole";
    seq += 2;
}

INSTANTIATE_TEST_SUITE_P(Wire, ZeroLength,
                         testing::Values(ZeroLengthCase{"CoreRequest", 0}, ZeroLengthCase{"Korvex", 1},
                                         ZeroLengthCase{"Dri", 2}),
                         [](const testing::TestParamInfo<ZeroLengthCase>& i) { return std::string(i.param.name); });

TEST_F(Wire, ExtensionsReadTheLongFormOnceBigRequestsIsEnabled)
{
    ASSERT_TRUE(enableBigRequests(c));
    // Enabling took two requests that call() did not count.
    seq += 2;
    // QueryVersion and GetDrawableInfo with the 32-bit length word: served
    // as the short form would be, fields at their places.
    Bytes r = call({kx, 0, 0, 0, 2, 0, 0, 0});
    ASSERT_EQ(r[0], 1);
    EXPECT_EQ(word(r, 12), 26u);
    // The 32-bit length counts the header and itself: 4 words, or 16 bytes. After it come a zero
    // word and the drawable 0x00fedcba in little-endian order. A server that ignored the shift of
    // 4 bytes would take the zero word for the drawable.
    r = call({kx, 1, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0xba, 0xdc, 0xfe, 0});
    ASSERT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 9) << "BadDrawable";
    EXPECT_EQ(word(r, 4), 0xfedcbau) << "the drawable id from its place after the length word";
}

TEST_F(Wire, DriVersionCapabilityAndDriverName)
{
    Bytes r = call(request(dri, 0, {}));
    EXPECT_EQ(half(r, 8), 4);
    EXPECT_EQ(half(r, 10), 1);
    r = call(request(dri, 1, {0}));
    EXPECT_EQ(r[8], 1) << "direct rendering capable";
    r = call(request(dri, 4, {0}));
    EXPECT_EQ(word(r, 8), 1u);
    EXPECT_EQ(word(r, 12), 9u);
    EXPECT_EQ(word(r, 16), 26u);
    // Checked before the name is read, so that the eight bytes at offset 32 are there. They also
    // make up the reply length of 2 words.
    ASSERT_EQ(word(r, 20), 8u);
    EXPECT_EQ(word(r, 4), 2u);
    EXPECT_EQ(std::string(r.begin() + 32, r.begin() + 40), "korvex23");
}

TEST_F(Wire, DriConnectionNamesTheSharedAreaAndBus)
{
    const Bytes r = call(request(dri, 2, {0}));
    EXPECT_EQ(word(r, 8), kxsim::region(dev, kxsim::Region::SharedArea).handle);
    EXPECT_EQ(word(r, 12), 0u);
    const unsigned len = word(r, 16);
    EXPECT_EQ(std::string(r.begin() + 32, r.begin() + 32 + len), kxsim::busId(dev));
    // The bus id is padded to whole words, and the length field counts the padding: 10 characters
    // would give 3 words.
    EXPECT_EQ(word(r, 4), (len + 3) / 4);
}

TEST_F(Wire, DriDeviceInfoCarriesTheDeviceRecord)
{
    const Bytes r = call(request(dri, 10, {0}));
    const kxsim::FrameBufferInfo fb = kxsim::frameBufferInfo(dev);
    EXPECT_EQ(word(r, 8), fb.handle);
    EXPECT_EQ(word(r, 16), fb.origin);
    EXPECT_EQ(word(r, 20), fb.size);
    EXPECT_EQ(word(r, 24), fb.stride);
    // 84 bytes are 21 words, numbered 0 to 20 by rec() below.
    ASSERT_EQ(word(r, 28), 84u);
    ASSERT_EQ(r.size(), 32u + 84u);
    // Reads word i of the device record, which starts right after the 32-byte head; word 3 is at
    // offset 44.
    auto rec = [&](int i) { return word(r, 32 + 4 * size_t(i)); };
    EXPECT_EQ(rec(0), 0u) << "the marker is the client's to write";
    EXPECT_EQ(rec(3), kxsim::region(dev, kxsim::Region::Aperture).handle);
    EXPECT_GE(rec(4), 0x10c8cu);
    EXPECT_EQ(rec(5), kxsim::region(dev, kxsim::Region::TextureArea).handle);
    EXPECT_EQ(rec(6), kxsim::region(dev, kxsim::Region::TextureArea).size);
    EXPECT_GE(rec(12), 2u) << "at least two queue buffers";
}

TEST_F(Wire, DriContextsGetDistinctHardwareIdsBelow2To30)
{
    // The last word is the id chosen by the client; the hardware id comes back at offset 8.
    const unsigned a = word(call(request(dri, 5, {0, 0x21, 0x600001})), 8);
    const unsigned b = word(call(request(dri, 5, {0, 0x21, 0x600002})), 8);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_LT(a, 1u << 30);
    EXPECT_LT(b, 1u << 30);
    // The shared area holds a dummy context id of its own, which the first client context must not
    // be given.
    EXPECT_NE(a, *kxsim::sharedWord(dev, kxsim::sarea::kDummyContext));
}

TEST_F(Wire, DriDrawablesAndFullScreen)
{
    TestWindow t(0, 0, 640, 480);
    const Bytes created = call(request(dri, 7, {0, unsigned(t.w)}));
    ASSERT_EQ(created[0], 1);
    EXPECT_NE(word(created, 8), 0u);
    const Bytes info = call(request(dri, 9, {0, unsigned(t.w)}));
    ASSERT_EQ(info[0], 1);
    EXPECT_EQ(word(info, 24), 1u);
    EXPECT_EQ(word(info, 32), 1u) << "back rectangles";
    // One word, then two words each for one front and one back rectangle: 5 in all.
    EXPECT_EQ(word(info, 4), 1u + 2u * 2u);
    EXPECT_EQ(call(request(dri, 12, {0, unsigned(t.w)}))[8], 1);
    // Read directly after the reply to minor 12, so the server has to write the shared area before
    // it answers. Minor 13 below clears the flag again under the same rule.
    EXPECT_EQ(*kxsim::sharedWord(dev, kxsim::sarea::kFullScreenFlag), 1u);
    EXPECT_EQ(*kxsim::sharedWord(dev, kxsim::sarea::kFullScreenW), 640u);
    EXPECT_EQ(call(request(dri, 13, {0, unsigned(t.w)}))[8], 1);
    EXPECT_EQ(*kxsim::sharedWord(dev, kxsim::sarea::kFullScreenFlag), 0u);
    post(request(dri, 8, {0, unsigned(t.w)}));
    const Bytes bogus = call(request(dri, 7, {0, 0x0badbad}));
    EXPECT_EQ(bogus[0], 0) << "no drawable for a window that does not exist";
}

TEST_F(Wire, DriAuthenticationNeedsAMagicAClientHolds)
{
    // No client was given this magic, and the answer must hold 0 at offset 8.
    EXPECT_EQ(word(call(request(dri, 11, {0, 0x7777777})), 8), 0u);
}

// ---- Stamps and clip rectangles follow the windows -------------------------

struct Info {
    unsigned stamp = 0, index = 0;
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<std::vector<int>> rects;
};

// Asks for a drawable over the test's own connection, so the sequence count stays right. An error
// answer gives an Info with zero fields and no rectangles.
Info drawableInfo(Wire& t, Window w)
{
    const Bytes r = t.call(request(t.kx, 1, {0, unsigned(w)}));
    Info i;
    if (r[0] != 1) return i;
    i.index = word(r, 8);
    i.stamp = word(r, 12);
    i.x = static_cast<short>(half(r, 16));
    i.y = static_cast<short>(half(r, 18));
    i.w = static_cast<short>(half(r, 20));
    i.h = static_cast<short>(half(r, 22));
    // Offset 24 holds the number of rectangles. Each takes 8 bytes from offset 36 on, so the
    // second one starts at 44.
    for (unsigned k = 0; k < word(r, 24); ++k)
        i.rects.push_back({half(r, 36 + 8 * k), half(r, 38 + 8 * k), half(r, 40 + 8 * k), half(r, 42 + 8 * k)});
    return i;
}

struct ClipCase {
    const char* name;
    std::function<void(Display*, Window w, Window other)> change;  // other: a sibling, unmapped at first
    std::vector<std::vector<int>> rects;                             // of w at (100,100) 200x150
};

class Clipping : public Wire, public testing::WithParamInterface<ClipCase> {};

// Queries the window before and after the change and expects new rectangles and a new stamp in the
// same table entry.
TEST_P(Clipping, RectanglesAndStampFollowTheChange)
{
    TestWindow t(100, 100, 200, 150);
    // Created before the first query and left unmapped, so that it covers nothing until a case
    // maps it.
    const Window other = XCreateSimpleWindow(t.d, DefaultRootWindow(t.d), 250, 50, 100, 100, 0, 0, 0);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(t.d, other, CWOverrideRedirect, &a);
    XSync(t.d, False);
    const Info before = drawableInfo(*this, t.w);
    EXPECT_EQ(before.rects, (std::vector<std::vector<int>>{{100, 100, 300, 250}}));
    EXPECT_EQ(drawableInfo(*this, t.w).stamp, before.stamp) << "nothing changed, same stamp";

    GetParam().change(t.d, t.w, other);
    // The change travels on t.d and the query on another connection; without the round trip the
    // query could be answered first.
    XSync(t.d, False);
    const Info after = drawableInfo(*this, t.w);
    EXPECT_EQ(after.rects, GetParam().rects);
    EXPECT_NE(after.stamp, before.stamp);
    // A client that remembered the index must be able to go on watching the same word, so a change
    // may move the stamp but not the index.
    EXPECT_EQ(after.index, before.index);
    EXPECT_EQ(*kxsim::sharedWord(dev, kxsim::sarea::kStampTable + 8 * after.index), after.stamp);
    XDestroyWindow(t.d, other);
}

// Rectangles come in bands from top to bottom, and from left to right within a band. The sibling
// spans x 250 to 350 and y 50 to 150, so the band from y 100 to 150 ends at x 250 and the one
// below keeps the full width to 300. The window moved to 1200,1000 would reach 1400,1150 and is
// cut at the screen's edge, 1280,1024. An unmapped window has no rectangles.
const ClipCase clipCases[] = {
    {"SiblingAboveCoversTheRightSide", [](Display* d, Window, Window o) { XMapRaised(d, o); },
     {{100, 100, 250, 150}, {100, 150, 300, 250}}},
    {"Moved", [](Display* d, Window w, Window) { XMoveWindow(d, w, 400, 300); }, {{400, 300, 600, 450}}},
    {"Resized", [](Display* d, Window w, Window) { XResizeWindow(d, w, 50, 60); }, {{100, 100, 150, 160}}},
    {"PartlyOffScreen", [](Display* d, Window w, Window) { XMoveWindow(d, w, 1200, 1000); },
     {{1200, 1000, 1280, 1024}}},
    {"Unmapped", [](Display* d, Window w, Window) { XUnmapWindow(d, w); }, {}},
    {"ChildCutsAHole",
     [](Display* d, Window w, Window) {
         // Child coordinates are relative to w, so the hole is at 150,150 to 170,170 on the
         // screen. That leaves one band above it, two pieces beside it and one band below.
         const Window c = XCreateSimpleWindow(d, w, 50, 50, 20, 20, 0, 0, 0);
         XMapWindow(d, c);
     },
     {{100, 100, 300, 150}, {100, 150, 150, 170}, {170, 150, 300, 170}, {100, 170, 300, 250}}},
};

INSTANTIATE_TEST_SUITE_P(Stamps, Clipping, testing::ValuesIn(clipCases),
                         [](const testing::TestParamInfo<ClipCase>& i) { return std::string(i.param.name); });

TEST_F(Wire, StampChangesWithoutAskingOnceTheMoverSynchronises)
{
    // Drivers compare the shared stamp word before they ask for the
    // drawable again, so it must move on its own.
    TestWindow t(10, 10, 100, 100);
    const Info before = drawableInfo(*this, t.w);
    // Volatile, because another process changes the word and the compiler must not reuse the value
    // read before the move.
    volatile uint32_t* stamp = kxsim::sharedWord(dev, kxsim::sarea::kStampTable + 8 * before.index);
    ASSERT_EQ(*stamp, before.stamp);
    XMoveWindow(t.d, t.w, 20, 20);
    XSync(t.d, False);
    // No query is sent between the move and this read, since a query could itself be what renews
    // the stamp.
    EXPECT_NE(*stamp, before.stamp);
}

// ---- Knobs -----------------------------------------------------------------

struct KnobCase {
    const char* name;
    std::vector<std::string> options;
    // Gets a bare connection to a server started with the options. The opcodes are looked up in
    // the check, as they belong to that server.
    std::function<void(kxtest::RawConnection&)> check;
};

Bytes rawCall(kxtest::RawConnection& c, const Bytes& req)
{
    EXPECT_TRUE(c.send(req));
    return c.receive();
}

unsigned char rawOpcode(kxtest::RawConnection& c, const std::string& name)
{
    const Bytes r = rawCall(c, queryExtension(name));
    // An absent extension gives 0, which no extension has as its opcode.
    return r[8] ? r[9] : 0;
}

const KnobCase knobCases[] = {
    {"ExtensionAbsent", {"--ext-version", "none"},
     [](kxtest::RawConnection& c) {
         EXPECT_EQ(rawOpcode(c, "KORVEX23DRI"), 0);
         EXPECT_NE(rawOpcode(c, "XFree86-DRI"), 0);
     }},
    {"ExtensionVersion", {"--ext-version", "1.9.25"},
     [](kxtest::RawConnection& c) {
         const Bytes r = rawCall(c, request(rawOpcode(c, "KORVEX23DRI"), 0, {}));
         EXPECT_EQ(half(r, 8), 1);
         EXPECT_EQ(half(r, 10), 9);
         EXPECT_EQ(word(r, 12), 25u);
     }},
    {"DeviceRecordSize", {"--devpriv-size", "80"},
     [](kxtest::RawConnection& c) {
         const Bytes r = rawCall(c, request(rawOpcode(c, "XFree86-DRI"), 10, {0}));
         EXPECT_EQ(word(r, 28), 80u);
         // 80 bytes are 20 words, against 21 for the default record of 84 bytes.
         EXPECT_EQ(word(r, 4), 20u);
     }},
    {"DisplayDriverVersion", {"--ddx-version", "1.8.26"},
     [](kxtest::RawConnection& c) {
         const Bytes r = rawCall(c, request(rawOpcode(c, "XFree86-DRI"), 4, {0}));
         EXPECT_EQ(word(r, 8), 1u);
         EXPECT_EQ(word(r, 12), 8u);
         EXPECT_EQ(word(r, 16), 26u);
     }},
    {"NoDirectRendering", {"--no-direct"},
     [](kxtest::RawConnection& c) { EXPECT_EQ(rawCall(c, request(rawOpcode(c, "XFree86-DRI"), 1, {0}))[8], 0); }},
    {"SettingsWords", {"--settings", "9=0x3,12=8,18=2"},
     [](kxtest::RawConnection& c) {
         const Bytes r = rawCall(c, request(rawOpcode(c, "XFree86-DRI"), 10, {0}));
         // Word n of the record is at 32 + 4n, so words 9, 12 and 18 are at 36, 48 and 72 past the
         // head. Word 13, at 52, was not named in the option.
         EXPECT_EQ(word(r, 32 + 36), 3u);
         EXPECT_EQ(word(r, 32 + 48), 8u);
         EXPECT_EQ(word(r, 32 + 72), 2u);
         EXPECT_EQ(word(r, 32 + 52), 4u) << "words not named keep their values";
     }},
};

class Knobs : public testing::TestWithParam<KnobCase> {};

TEST_P(Knobs, DisplayDriverAnswersAsTold)
{
    kxtest::SimDisplay own;
    std::string error;
    ASSERT_TRUE(own.start(GetParam().options, &error)) << error;
    // Declared after the server, so it is destroyed first and the connection is closed before the
    // server is stopped.
    kxtest::RawConnection c;
    ASSERT_TRUE(c.open(own.display));
    GetParam().check(c);
}

INSTANTIATE_TEST_SUITE_P(Server, Knobs, testing::ValuesIn(knobCases),
                         [](const testing::TestParamInfo<KnobCase>& i) { return std::string(i.param.name); });

TEST(Server, RefusesAMalformedKnob)
{
    kxtest::SimDisplay own;
    std::string error;
    // The record's words run from 0 to 20, so 21 is the first index past the end. The server is
    // expected to exit over it, which start() notices on its next round instead of waiting out the
    // minute.
    EXPECT_FALSE(own.start({"--settings", "21=1"}, &error));
    EXPECT_NE(error.find("status 1"), std::string::npos) << error;
}

}  // namespace
