// The rotation that makes a tooth face the inside of its arch, from its two
// mesio-distal points: +X turned onto the horizontal normal of the segment
// between them that points towards the origin of the jaw's frame.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"

// p1 and p2 are projected onto the plane y = 0; of the two unit normals of the
// projected segment in that plane, normal receives the one nearer to the
// direction from the segment's midpoint to the origin (n = c × (0,1,0) with
// c = normalize(p1' − p2') on a tie).
// Returns the rotation (row-vector convention) turning (1,0,0) onto normal.
// When both points project onto the same spot the segment gives no normal:
// normal is then the direction from that spot to the origin, or (1,0,0) at
// the origin itself.
NUX::MATH::matrix4<float> computeFacingRotation(const NUX::MATH::point3<float>& p1,
                                                const NUX::MATH::point3<float>& p2,
                                                NUX::MATH::point3<float>& normal);
