// The list name space as context creation and list sharing need it before
// the display-list code lands: a share-counted record per group of
// contexts.
#include "context.h"
#include "core/error.h"
#include "proc_functions.h"
#include "shared_records.h"
#include "stand_in.h"

KX_STAND_IN(dlist) ListSharedState* _glCreateListSharedState(GLContext* gc)
{
    return kxCreateShared<ListSharedState>(gc);
}

KX_STAND_IN(dlist) ListSharedState* _glShareListSharedState(GLContext* shareGc)
{
    return kxShare(shareGc->list.listSharedState);
}

// A context whose creation failed half-way has no name space.
KX_STAND_IN(dlist) void _glFreeListState(GLContext* gc)
{
    kxDropShare(gc, gc->list.listSharedState);
}
