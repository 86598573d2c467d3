#pragma once

// Free-function spellings of the point operations, for the geometric
// formulas of the aligner code that read better as dot(a, b) than a.dot(b).

#include "engine_types/mesh/meshTypes.h"

namespace NUX::ORTHOENGINE::pointOps {

inline float dot(const MESH::point3f& a, const MESH::point3f& b) { return a.dot(b); }
inline MESH::point3f cross(const MESH::point3f& a, const MESH::point3f& b) { return a.cross(b); }
inline MESH::point3f scaled(const MESH::point3f& a, float s) { return a * s; }
// Unit length; a zero vector stays zero.
inline MESH::point3f normalised(const MESH::point3f& p) { return p.normalized(); }

} // namespace NUX::ORTHOENGINE::pointOps
