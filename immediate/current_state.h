// The current vertex attributes of a context (colour and its tag, normal,
// texture coordinates of both units, pending flags of deferred attributes,
// secondary colour, index, fog coordinate, edge flag).  Owned by immediate
// mode; an empty record until its setters land.
#pragma once

struct CurrentState {};
