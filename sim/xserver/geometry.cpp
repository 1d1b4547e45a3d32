/*
 * Works out where a window lies and which parts of it can be seen, by walking the X server's
 * window tree. queryWindow starts from the window's interior, cuts it to the screen, removes its
 * children and then climbs the ancestors, using subtract for what covers the window and intersect
 * for what bounds it. An ErrorTrap is active during the walk, so a window that disappears midway
 * leads to an empty result.
 */
#include "geometry.h"

#include <algorithm>

namespace kxserver {

// Replaces each overlapped rectangle by what remains around r. Taking {40,40,60,60} from
// {0,0,100,100} leaves {0,0,100,40}, {0,40,40,60}, {60,40,100,60} and {0,60,100,100}. The pieces
// do not overlap, so a disjoint region stays disjoint.
void subtract(Region& region, const Rect& r)
{
    Region out;
    out.reserve(region.size() + 4);
    for (const Rect& a : region) {
        // Edges are exclusive, so rectangles that merely touch do not overlap and pass unchanged.
        if (r.x1 >= a.x2 || r.x2 <= a.x1 || r.y1 >= a.y2 || r.y2 <= a.y1) {
            out.push_back(a);
            continue;
        }
        // Up to four pieces: the band above r, the parts left and right of r
        // within its rows, and the band below.
        const int top = std::max(a.y1, r.y1), bottom = std::min(a.y2, r.y2);
        if (a.y1 < top) out.push_back({a.x1, a.y1, a.x2, top});
        if (a.x1 < r.x1) out.push_back({a.x1, top, r.x1, bottom});
        if (r.x2 < a.x2) out.push_back({r.x2, top, a.x2, bottom});
        if (bottom < a.y2) out.push_back({a.x1, bottom, a.x2, a.y2});
    }
    region.swap(out);
}

void intersect(Region& region, const Rect& r)
{
    Region out;
    for (const Rect& a : region) {
        Rect c{std::max(a.x1, r.x1), std::max(a.y1, r.y1), std::min(a.x2, r.x2), std::min(a.y2, r.y2)};
        if (!c.empty()) out.push_back(c);
    }
    region.swap(out);
}

// A fixed order matters because geometries are compared rectangle by rectangle: the same
// rectangles in another order would count as a change. Neighbours that touch are not merged.
void normalise(Region& region)
{
    std::erase_if(region, [](const Rect& r) { return r.empty(); });
    std::sort(region.begin(), region.end(),
              [](const Rect& a, const Rect& b) { return a.y1 != b.y1 ? a.y1 < b.y1 : a.x1 < b.x1; });
}

namespace {

// Errors on the display driver's own connection are expected (windows
// vanish between two requests); they are counted, never fatal.
int errorsSeen = 0;
int countError(Display*, XErrorEvent*)
{
    ++errorsSeen;
    return 0;
}

// Installs the counting handler for its lifetime and then restores the previous one. Xlib has a
// single handler for the whole process, so traps must be nested, not interleaved.
struct ErrorTrap {
    XErrorHandler previous;
    int before;
    Display* dpy;
    explicit ErrorTrap(Display* d) : previous(XSetErrorHandler(countError)), before(errorsSeen), dpy(d) {}
    bool failed()
    {
        // Errors arrive asynchronously; the round trip makes sure that those of earlier requests
        // have been counted before the comparison.
        XSync(dpy, False);
        return errorsSeen != before;
    }
    ~ErrorTrap() { XSetErrorHandler(previous); }
};

// The outer rectangle (border included) of a child, in screen coordinates,
// given its parent's interior origin.
Rect outerRect(const XWindowAttributes& a, int parentX, int parentY)
{
    // The attributes give the outer corner relative to the parent's interior, and a width without
    // borders. With parentX 100, x 10, width 50 and border 2 the result spans 110 to 164.
    const int x = parentX + a.x, y = parentY + a.y;
    return {x, y, x + a.width + 2 * a.border_width, y + a.height + 2 * a.border_width};
}

// Unmapped windows cover nothing, and InputOnly windows have no pixels.
bool obscures(const XWindowAttributes& a)
{
    return a.map_state == IsViewable && a.c_class == InputOutput;
}

}  // namespace

DrawableGeometry queryWindow(Display* dpy, Window w)
{
    DrawableGeometry g;
    ErrorTrap trap(dpy);
    XWindowAttributes wa{};
    Window child = 0;
    int ax = 0, ay = 0;
    if (!XGetWindowAttributes(dpy, w, &wa) || trap.failed()) return g;
    if (!XTranslateCoordinates(dpy, w, wa.root, 0, 0, &ax, &ay, &child) || trap.failed()) return g;
    g.exists = true;
    g.x = ax;
    g.y = ay;
    g.w = wa.width;
    g.h = wa.height;
    // The position and size are still reported; only the clip list stays empty.
    if (wa.map_state != IsViewable) return g;

    g.clips.push_back({ax, ay, ax + wa.width, ay + wa.height});
    intersect(g.clips, {0, 0, WidthOfScreen(wa.screen), HeightOfScreen(wa.screen)});

    // Children of the window itself clip it.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes ca{};
            if (XGetWindowAttributes(dpy, children[i], &ca) && obscures(ca)) subtract(g.clips, outerRect(ca, ax, ay));
        }
        if (children) XFree(children);
    }

    // Then each ancestor level: siblings stacked above, and the parent's
    // interior.
    Window cur = w;
    // Ends above the root, whose parent is 0, or as soon as nothing visible is left to cut.
    while (parent != 0 && !g.clips.empty()) {
        Window grand = 0;
        children = nullptr;
        n = 0;
        if (!XQueryTree(dpy, parent, &root, &grand, &children, &n)) break;
        int px = 0, py = 0;
        XWindowAttributes pa{};
        const bool ok = XGetWindowAttributes(dpy, parent, &pa) &&
                        XTranslateCoordinates(dpy, parent, root, 0, 0, &px, &py, &child);
        if (ok) {
            bool above = false;
            for (unsigned i = 0; i < n; ++i) {  // bottom of the stack first
                // The window on the current path marks the turning point: siblings before it lie
                // below and cannot cover it, those after it can.
                if (children[i] == cur) {
                    above = true;
                    continue;
                }
                XWindowAttributes sa{};
                if (above && XGetWindowAttributes(dpy, children[i], &sa) && obscures(sa))
                    subtract(g.clips, outerRect(sa, px, py));
            }
            intersect(g.clips, {px, py, px + pa.width, py + pa.height});
        }
        if (children) XFree(children);
        if (!ok) break;
        cur = parent;
        parent = grand;
    }
    // An error anywhere in the walk, even on a child or sibling, discards everything, so a partly
    // clipped list is never returned as valid.
    if (trap.failed()) {
        g = DrawableGeometry{};
        return g;
    }
    normalise(g.clips);
    return g;
}

}  // namespace kxserver
