#include "state/services.h"

#include "stand_in.h"

