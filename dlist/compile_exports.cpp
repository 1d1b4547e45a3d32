// Recording forms that the compile table does not hold, for callers outside
// the driver: the threshold of the visibility test takes effect at once
// while a list is compiled, and the EXT name of polygon offset reaches the
// compile table through the core slot.  Each records the item its command
// stores in a list.
#include "dlist/compile_entries.h"

extern "C" void com_VisibilityThresholdIBM(GLContext* gc, GLint threshold)
{
    CompileEntry<&ProcTable::VisibilityThresholdIBM, FastContext,
                 compileform::Plain<kOpVisibilityThresholdIBM>>::entry(gc, threshold);
}

extern "C" void com_PolygonOffsetEXT(GLContext* gc, GLfloat factor, GLfloat units)
{
    com_PolygonOffset(gc, factor, units);
}
