// The compile entries by name: each is its form's entry function for its
// slot (dlist/compile_entries.def), so the compile table holds them and
// code and tests can name them.
#pragma once

#include "dlist/compile_forms.h"
#include "dlist/value_counts.h"

using compileform::FloatRule;

#define KX_COM(name, slot, ...) \
    inline constexpr auto name = CompileEntry<&ProcTable::slot, FastContext, compileform::__VA_ARGS__>::entry;
#define KX_COM_A(name, slot, ...)                                                                               \
    inline constexpr auto name = CompileEntry<&ProcTable::slot, FastContext, compileform::__VA_ARGS__>::entry; \
    inline constexpr auto name##_TS = CompileEntry<&ProcTable::slot, ThreadContext, compileform::__VA_ARGS__>::entry;
#include "dlist/compile_entries.def"

// The recording forms outside the compile table (dlist/compile_exports.cpp).
extern "C" void com_VisibilityThresholdIBM(GLContext* gc, GLint threshold);
extern "C" void com_PolygonOffsetEXT(GLContext* gc, GLfloat factor, GLfloat units);
