// No-op and invalid-operation stubs: one pair per distinct parameter list of
// the slot list, generated from include/stub_signatures.def.  A no-op stub
// reads nothing and answers 0, GL_FALSE or a null pointer; an
// invalid-operation stub records GL_INVALID_OPERATION under the error rule.
#pragma once

#include "proc_table.h"

#define KX_STUB_DECL_A(sig, ret, types)          \
    ret Nop##sig##_APIENTRY types;               \
    ret InvalidOp##sig##_APIENTRY types;
#define KX_STUB_DECL_C(sig, ret, types)          \
    ret Nop##sig KX_WITH_GC_PARAMS types;        \
    ret InvalidOp##sig KX_WITH_GC_PARAMS types;
#define KX_STUB(sig, kind, ret, types) KX_STUB_DECL_##kind(sig, ret, types)
#include "stub_signatures.def"

// Stubs named by attribute pattern rather than by type; they take the
// context and one vertex pointer.
#define KX_ATTRIBUTE_STUBS(X) X(c3f_3fv) X(c4f_3fv) X(n3f_3fv) X(c3f_n3f_3fv) X(c4f_n3f_3fv)
#define KX_ATTRIBUTE_STUB_DECL(code)                      \
    void Noop_##code(GLContext* gc, const GLfloat* v);    \
    void InvalidOp_##code(GLContext* gc, const GLfloat* v);
KX_ATTRIBUTE_STUBS(KX_ATTRIBUTE_STUB_DECL)

// A no-op stub of its slot's parameter list in every slot.  Published as a
// thread's proc table while its context is being released.
extern const ProcTable _noopProcTable;
