// What context creation, list sharing and binding need of the state code
// before it lands: the texture name space with its generation word, the
// default viewport, and the GL strings.
#include "context.h"
#include "core/error.h"
#include "proc_functions.h"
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

KX_STAND_IN(state) void rout_Scissor(GLContext*, GLint, GLint, GLsizei, GLsizei) {}

KX_STAND_IN(state) void rout_Viewport(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height)
{
    float* v = gc->transform.viewport;
    v[0] = float(x);
    v[1] = float(y);
    v[2] = float(width);
    v[3] = float(height);
}

KX_STAND_IN(state) const GLubyte* out_GetString(GLContext* gc, GLenum name)
{
    if (gc->beginEnd.beginMode >= 0) {
        _glSetError(gc, GL_INVALID_OPERATION);
        return nullptr;
    }
    const ContextStrings& s = gc->strings;
    const char* answer = nullptr;
    switch (name) {
    case GL_VENDOR: answer = s.vendorString; break;
    case GL_RENDERER: answer = s.rendererString; break;
    case GL_VERSION: answer = s.versionString; break;
    case GL_EXTENSIONS: answer = s.extensionsString; break;
    default: _glSetError(gc, GL_INVALID_ENUM); break;
    }
    return reinterpret_cast<const GLubyte*>(answer);
}
