// The value counts of the vector texture setters, for the list compiler:
// how many values a pname takes, or -GL_INVALID_ENUM for one the command
// does not take.
#pragma once

#include "gl.h"

int _icd_glTexGendv_size(GLenum pname);
int _icd_glTexGenfv_size(GLenum pname);
int _icd_glTexGeniv_size(GLenum pname);
int _icd_glTexParameterfv_size(GLenum pname);
int _icd_glTexParameteriv_size(GLenum pname);
int _icd_glTexEnvfv_size(GLenum pname);
int _icd_glTexEnviv_size(GLenum pname);
