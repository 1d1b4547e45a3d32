// The two forms of a state setter.  The record form (feedback and select
// tables) stores and marks its attribute group, so that validation sends
// the group when the context returns to rendering; the render form stores
// and writes its words at once.  Both share one check-and-store and differ
// only in how they end.
#pragma once

#include "context.h"
#include "core/flush.h"
#include "state/state_common.h"

#include <bit>
#include <cstdint>

enum class SetterPath { Record, Render };

// The end of a setter that passed its checks: the record form marks group,
// the render form asks for room words and writes them with write.
template <SetterPath P, class Writer>
inline void settle(GLContext* gc, uint32_t group, uint32_t room, Writer write)
{
    if constexpr (P == SetterPath::Record)
        gc->attrib.attributeDirty |= group;
    else
        gc->cmd.writePointer = write(gc, kxReserveWords(gc, room));
}

// [0, 1] by the bit pattern: a pattern above that of 1.0 is 0.0 with the
// sign bit set (every negative value, -0.0 and negative NaNs included) and
// 1.0 without (positive NaNs included).
inline float clampUnitByBits(float v)
{
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    if (bits <= 0x3F800000)
        return v;
    return (bits & 0x80000000) ? 0.0f : 1.0f;
}

// The start of a setter: refused between Begin and End (answers false);
// the record form then marks group before the arguments are checked, so a
// failing call costs a re-emission at most.
template <SetterPath P>
inline bool enterSetter(GLContext* gc, uint32_t group)
{
    if (refusedInsideBeginEnd(gc))
        return false;
    if constexpr (P == SetterPath::Record)
        gc->attrib.attributeDirty |= group;
    return true;
}
