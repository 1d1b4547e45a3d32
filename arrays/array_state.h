// Client vertex arrays of a context: the nine array records, the enable
// mask, the format-key words, the stream format and the compiled range.
// Owned by the vertex-array code; an empty record until it lands.
#pragma once

struct VertexArrayState {};
