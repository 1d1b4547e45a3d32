// Lights, materials, the light model, the shade model and colour material:
// the power-table lookup the exponent setters share and the value counts
// display-list compilation records by (-1280, the negated GL_INVALID_ENUM,
// for a pname the call does not take).
#pragma once

#include "context.h"

// Fills table for exponent e from the process-wide cache, building (and
// caching, while the cache has room) a table no context has built yet.
void ExpTableLookup(GLContext* gc, ExpTable& table, float e);

int _icd_glLightfv_size(GLenum pname);
int _icd_glLightiv_size(GLenum pname);
int _icd_glLightModelfv_size(GLenum pname);
int _icd_glLightModeliv_size(GLenum pname);
int _icd_glMaterialfv_size(GLenum pname);
int _icd_glMaterialiv_size(GLenum pname);
