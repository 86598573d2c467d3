// The colour of a line the separation pages draw over the arch: the line's
// own colour and its material's (lit lines would otherwise take the
// material's dark default).
#pragma once

#include "engine_types/mesh/polylineNode.h"

inline void setLineColour(NUX::MESH::EDITING::polylineNode& node, const NUX::CORE::color& colour)
{
    node.lineColor = colour;
    node.material.emission = colour;
    node.material.ambient = colour;
    node.material.diffuse = colour;
}
