// What context creation and list sharing need of the texture state before
// it lands: the texture name space with its generation word.
#include "context.h"
#include "core/error.h"
#include "proc_functions.h"
#include "proc_registry.h"
#include "shared_records.h"
#include "stand_in.h"

// A context whose creation failed half-way is cleaned without a name
// space, so releasing one tolerates none.
KX_STAND_IN(state) TextureSharedState* _glCreateTextureSharedState(GLContext* gc)
{
    return kxCreateShared<TextureSharedState>(gc);
}

// A colour-index context keeps watching its own generation word.
KX_STAND_IN(state) TextureSharedState* _glShareTextureSharedState(GLContext* shareGc)
{
    TextureSharedState* shared = kxShare(shareGc->textureShared.textureSharedState);
    if (shareGc->visual.rgbaMode)
        shareGc->texture.textureGeneration = &shared->generation;
    return shared;
}

KX_STAND_IN(state) void _glFreeTextureSharedState(GLContext* gc)
{
    kxDropShare(gc, gc->textureShared.textureSharedState);
}

KX_STAND_IN(state) void _glFreeTexObjectMachine(GLContext* gc)
{
    _glFreeTextureSharedState(gc);
}
