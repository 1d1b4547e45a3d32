// The forms of the normal, texture-coordinate, fog-coordinate and
// secondary-colour setters.
#pragma once

enum class AttributeForm {
    Record,  // stores and marks the current attributes for validation (feedback, select)
    Render,  // stores and sends the attribute's packet at once
    Defer,   // stores and raises the pending flag; the next vertex carries it
};
