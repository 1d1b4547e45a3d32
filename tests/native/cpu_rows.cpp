// The processor-class rows of the x86-64 build: those of a class without
// MMX or SSE2, the shared rows themselves.  The i386 builds compile their
// own from unpack/rows_cpu.cpp, whose MMX forms are i386 code.
#include "unpack/component.h"

namespace kxunpack {

const CpuRows kCpuRows = {
    {kPlainRows<UShortTraits, false>[colourFormatSlot(PF_RGBA)], kPlainRows<UShortTraits, true>[colourFormatSlot(PF_RGBA)]},
    kPlainRows<FloatTraits, false>[colourFormatSlot(PF_RGBA)],
    kTableRowsOf<void>,
    kLumaChromaTableRowsOf<void>,
};

}  // namespace kxunpack
