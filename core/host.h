// What the driver calls in the host library that loaded it: its dispatch
// interface.  The host library is already in the process when the driver is
// loaded, so these resolve at load time.
#pragma once

#include "gl.h"

extern "C" {
GLuint _glapi_get_dispatch_table_size(void);
void _glapi_set_dispatch(void* dispatch);
void _glapi_check_multithread(void);
GLboolean _glapi_add_entrypoint(const char* funcName, GLuint offset);
}
