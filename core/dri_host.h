// The DRI client calls of the host library that loaded the driver.  They
// resolve at load time from the host, which is already in the process.
#pragma once

#include <X11/Xlib.h>
#include <xf86drm.h>

extern "C" {
// The return value reports whether the query itself went through; the answer is in isCapable, so a
// caller has to test both.
Bool XF86DRIQueryDirectRenderingCapable(Display* dpy, int screen, Bool* isCapable);
Bool XF86DRIOpenConnection(Display* dpy, int screen, drm_handle_t* sareaHandle, char** busId);
// The magic comes from drmGetMagic on the client's own DRM descriptor. The X server has to
// authenticate it before the kernel accepts restricted requests, such as taking the hardware lock,
// on that descriptor.
Bool XF86DRIAuthConnection(Display* dpy, int screen, drm_magic_t magic);
Bool XF86DRICloseConnection(Display* dpy, int screen);
Bool XF86DRIGetClientDriverName(Display* dpy, int screen, int* major, int* minor, int* patch, char** name);
Bool XF86DRICreateContext(Display* dpy, int screen, Visual* visual, XID* context, drm_context_t* hwContext);
Bool XF86DRIDestroyContext(Display* dpy, int screen, XID context);
Bool XF86DRICreateDrawable(Display* dpy, int screen, Drawable drawable, drm_drawable_t* hwDrawable);
Bool XF86DRIDestroyDrawable(Display* dpy, int screen, Drawable drawable);
// Returns two clip lists, each with its own count: one placed by x and y, the other by backX and
// backY. The index selects the drawable's entry in the shared SAREA table; once the stamp there
// differs from the one returned, these rectangles are stale.
Bool XF86DRIGetDrawableInfo(Display* dpy, int screen, Drawable drawable, unsigned int* index, unsigned int* stamp,
                            int* x, int* y, int* w, int* h, int* numClipRects, drm_clip_rect_t** clipRects,
                            int* backX, int* backY, int* numBackClipRects, drm_clip_rect_t** backClipRects);
Bool XF86DRIGetDeviceInfo(Display* dpy, int screen, drm_handle_t* fbHandle, int* fbOrigin, int* fbSize,
                          int* fbStride, int* devPrivateSize, void** devPrivate);
Bool XF86DRIOpenFullScreen(Display* dpy, int screen, Drawable drawable);
Bool XF86DRICloseFullScreen(Display* dpy, int screen, Drawable drawable);
void* __glXFindDRIScreen(Display* dpy, int screen);
}
