// Display-list state of a context: the list base (first stretch) and the
// shared name space, the list being compiled and the optimiser settings
// (second stretch).  Owned by the display-list code; what context creation
// and list sharing set is declared now, the rest lands with the lists.
#pragma once

#include <cstdint>

// The list name space shared by the contexts that share lists.
struct ListSharedState {
    uint32_t shareCount;
    uint32_t lockWord;
};

struct ListBaseState {};
struct ListState {
    ListSharedState* listSharedState;
};
