// Window geometry and clip lists as the display driver hands them to direct
// rendering clients, computed from the X server's window tree.
#pragma once

#include "wire.h"

#include <X11/Xlib.h>

#include <vector>

namespace kxserver {

// A rectangle with exclusive right and bottom edges, in screen coordinates.
struct Rect {
    int x1, y1, x2, y2;
    bool empty() const { return x1 >= x2 || y1 >= y2; }
    bool operator==(const Rect&) const = default;
};

// A clip region as a list of disjoint rectangles.
using Region = std::vector<Rect>;

// Removes r from every rectangle of the region.
void subtract(Region& region, const Rect& r);
// Keeps only what lies inside r.
void intersect(Region& region, const Rect& r);
// Disjoint rectangles ordered top to bottom, then left to right.
void normalise(Region& region);

// What a client needs to know of one drawable.
struct DrawableGeometry {
    bool exists = false;
    int x = 0, y = 0, w = 0, h = 0;  // interior, screen coordinates
    Region clips;                     // visible part of the interior
    bool operator==(const DrawableGeometry&) const = default;
};

// Asks the X server (through the display driver's own connection) where a
// window is and which parts of it are visible: the interior clipped by the
// screen, by every ancestor, by mapped siblings stacked above it or above an
// ancestor, and by its own mapped children.  A window that is not viewable
// has no visible part.
DrawableGeometry queryWindow(Display* dpy, Window w);

}  // namespace kxserver
