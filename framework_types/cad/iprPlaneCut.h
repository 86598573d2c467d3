// The plane cut of an interproximal reduction: a tooth mesh clipped by a
// plane and closed again with a flat cap in that plane.
#pragma once

#include "engine_types/math/plane3.h"
#include "engine_types/mesh/editMeshNode.h"
#include "platform/os/osTypes.h"

namespace NUX::CADENGINE {

// result = the part of mesh on or behind the plane (signed distance <= 0;
// what lies on the side the normal points to is removed). Faces crossing the
// plane are split where their edges cross it, the split points shared
// between neighbouring faces. Every opening the cut leaves is closed by a
// cap triangulated in the plane, facing along the normal (outwards, for a
// mesh whose faces face outwards); an opening that does not close on itself
// (the cut of an open surface) is capped as if closed by a straight segment
// between its ends. A closed, consistently oriented mesh stays closed and
// consistently oriented. Vertices within 1e-5 of the plane count as lying on
// it and are kept unmoved. Polygon faces are taken as convex; the result
// holds triangles.
//
// False with an empty result when nothing is kept (the plane has a zero
// normal, or the whole mesh lies in front of it); a plane that removes
// nothing gives a copy of the mesh's faces. With a debug path the result is
// also written there as PLY. The mesh is not changed.
bool computeIPR(const MESH::EDITING::editMeshNode& mesh, const MATH::plane3<float>& plane,
                MESH::EDITING::editMeshNode& result, const wstring& debugPath);

} // namespace NUX::CADENGINE
