/*
 * Replaces the host's DRI entry points with scripted ones, so driver code linked into the test
 * runs without a display server. Nearly every entry point passes its name to answer(), which logs
 * it in calls and looks up the result in answers. That state is global and outlives a test, so
 * reset() has to run between tests that must not see each other's script or log.
 */
#include "fake_dri_host.h"

#include "core/dri_host.h"

namespace fakehost {
std::vector<std::string> calls;
std::map<std::string, bool> answers;
bool directCapable = false;

void reset()
{
    calls.clear();
    answers.clear();
    directCapable = false;
}

// Logs before the lookup, so refused calls are recorded too. find() leaves the script unchanged
// when a name is missing.
static Bool answer(const char* name)
{
    calls.emplace_back(name);
    auto it = answers.find(name);
    return it != answers.end() && it->second ? True : False;
}
}  // namespace fakehost

using fakehost::answer;

extern "C" {
// The capability and the call's success are scripted separately, so a call can succeed and still
// report False.
Bool XF86DRIQueryDirectRenderingCapable(Display*, int, Bool* capable)
{
    *capable = fakehost::directCapable ? True : False;
    return answer("QueryDirectRenderingCapable");
}
// Output parameters here and in the calls below stay unwritten, even when the answer is True.
Bool XF86DRIOpenConnection(Display*, int, drm_handle_t*, char**) { return answer("OpenConnection"); }
Bool XF86DRIAuthConnection(Display*, int, drm_magic_t) { return answer("AuthConnection"); }
Bool XF86DRICloseConnection(Display*, int) { return answer("CloseConnection"); }
Bool XF86DRIGetClientDriverName(Display*, int, int*, int*, int*, char**) { return answer("GetClientDriverName"); }
Bool XF86DRICreateContext(Display*, int, Visual*, XID*, drm_context_t*) { return answer("CreateContext"); }
Bool XF86DRIDestroyContext(Display*, int, XID) { return answer("DestroyContext"); }
Bool XF86DRICreateDrawable(Display*, int, Drawable, drm_drawable_t*) { return answer("CreateDrawable"); }
Bool XF86DRIDestroyDrawable(Display*, int, Drawable) { return answer("DestroyDrawable"); }
Bool XF86DRIGetDrawableInfo(Display*, int, Drawable, unsigned int*, unsigned int*, int*, int*, int*, int*, int*,
                            drm_clip_rect_t**, int*, int*, int*, drm_clip_rect_t**)
{
    return answer("GetDrawableInfo");
}
Bool XF86DRIGetDeviceInfo(Display*, int, drm_handle_t*, int*, int*, int*, int*, void**)
{
    return answer("GetDeviceInfo");
}
Bool XF86DRIOpenFullScreen(Display*, int, Drawable) { return answer("OpenFullScreen"); }
Bool XF86DRICloseFullScreen(Display*, int, Drawable) { return answer("CloseFullScreen"); }
// Ignores the script: the result is null whatever answers holds.
void* __glXFindDRIScreen(Display*, int)
{
    fakehost::calls.emplace_back("FindDRIScreen");
    return nullptr;
}
}
