// The size test of texture images before the back end has its own: the
// whole chain at four bytes a texel against the screen's texture memory.
#include "pixel/texture_object.h"

#include "context.h"
#include "core/error.h"
#include "pixel/texmem/tm_services.h"
#include "stand_in.h"

#include <cstdlib>

KX_STAND_IN(pixel) bool RenProxyTexture(GLContext* gc, int, GLsizei width, GLsizei height, GLsizei depth,
                                        GLint border, GLint level, int dimensions)
{
    const GLsizei given[3] = {width, height, depth};
    uint64_t size[3] = {1, 1, 1};
    bool withinLimit = true;
    for (int d = 0; d < dimensions; ++d) {
        const int64_t s = (int64_t(given[d]) - 2 * int64_t(border)) << level;
        if (s < 0 || s > 4096)
            return false;
        size[d] = uint64_t(s);
        const int limit = dimensions == 3 ? gc->texture.max3DTextureSize : gc->texture.maxTextureSize;
        withinLimit = withinLimit && s <= limit;
    }
    if (withinLimit)
        return true;
    const TmInfo* tm = gc->bind.tmInfo;
    if (!tm || tm->texMemEnd <= tm->texMemStart)
        return true;
    // The whole mipmap chain at four bytes a texel.
    uint64_t bytes = 0;
    for (;;) {
        bytes += 4 * size[0] * size[1] * size[2];
        if (size[0] == 1 && size[1] == 1 && size[2] == 1)
            break;
        for (uint64_t& s : size)
            s = s > 1 ? s / 2 : 1;
    }
    return bytes <= tm->texMemEnd - tm->texMemStart;
}
