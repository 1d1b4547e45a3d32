// What distinguishes the five builds at run time: the processor class each
// was built for and the renderer string that names it.
#pragma once

#include "cpu_target.h"

extern const CpuTarget kBuildCpuTarget;
extern const char* const kRendererString;
