// Compiling a list: NewList, EndList and the scan EndList starts its
// passes with.
#pragma once

#include "context.h"
#include "dlist/list_state.h"

// What the scan of a finished list found, and which EndList passes it
// allows.
struct ListScanSummary {
    uint32_t itemCount;
    uint32_t flags;  // passes allowed; none until the optimiser lands
};

// Counts the list's items and sets its size.
void _glScanList(GLContext* gc, DisplayList* list, ListScanSummary* summary);
