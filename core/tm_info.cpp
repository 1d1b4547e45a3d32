// The texture manager keeps its per-process record of a screen inside the
// screen's record; contexts find it from their screen.
#include "core/screen.h"
#include "pixel/texmem/tm_services.h"

extern "C" TmInfo* tm_GetTMInfo(ScreenPrivate* priv)
{
    return priv ? &priv->tmInfo : nullptr;
}

TmInfo* tmInfoOfPipe(const PipeInfo* pipe)
{
    if (!pipe || !pipe->driScreen || !pipe->driScreen->screenPrivate)
        return nullptr;
    return &pipe->driScreen->screenPrivate->tmInfo;
}
