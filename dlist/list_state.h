// Display-list state of a context: the list base (first stretch) and the
// shared name space, the list being compiled and the optimiser settings
// (second stretch).  Owned by the display-list code; empty until it lands.
#pragma once

struct ListBaseState {};
struct ListState {};
