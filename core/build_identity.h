// What distinguishes the five builds at run time: the processor class each
// was built for, the renderer string that names it, and the bits a new
// context ORs into the x87 control word.
#pragma once

#include "cpu_target.h"

extern const CpuTarget kBuildCpuTarget;
extern const char* const kRendererString;

// Exception masks (bits 0 to 5) every build sets; all but the oldest also
// set bit 15, which the processors of their class ignore.
extern const unsigned short kX87ControlBits;
