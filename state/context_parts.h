// The parts of GLContext that the state, vertex, array, list, pixel and
// software-geometry subsystems own, each declared in a header of its
// owner's folder.
#pragma once

#include "arrays/array_state.h"
#include "dlist/list_state.h"
#include "immediate/current_state.h"
#include "pixel/pixel_maps.h"
#include "state/attribute_state.h"
#include "state/enable_state.h"
#include "state/fog_state.h"
#include "state/light_state.h"
#include "state/pixel_state.h"
#include "state/raster_state.h"
#include "state/state_records.h"
#include "state/texture_state.h"
#include "state/transform_state.h"
#include "swgeom/swgeom_state.h"
