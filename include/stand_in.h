// Marks a function that stands in for one a subsystem not yet built will
// provide: same name and signature, minimal behaviour.  The marker expands
// to nothing; scripts/stand-ins.sh lists every marked function with the
// folder that owes the real one, so the list shrinks as subsystems land.
//
//   KX_STAND_IN(pixel) int ZarnUQWriteImage(GLContext* gc, void* request) { ... }
#pragma once

#define KX_STAND_IN(owner)
