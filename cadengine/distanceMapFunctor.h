// Nearest-point maps between point lists and the choice of the border loop of
// a mesh that best matches a curve (a tooth outline against the border loops
// of an arch). Stateless; brute force, for the short lists of one arch.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <vector>

namespace NUX::CADENGINE {

// Maps every point of `from` to its nearest point of `to` strictly closer than
// the squared distance `threshold` (the first of equally near points wins).
// indices[i] = the match, or to.size() when none; distances[i] = its squared
// distance, or `threshold` when none. Returns the number of matched points.
// Both outputs are cleared first (an empty `from` leaves them empty).
class distanceMapFunctor {
public:
    std::uint32_t operator()(const std::vector<MATH::point3<float>>& from, const std::vector<MATH::point3<float>>& to,
                             float threshold, std::vector<std::uint32_t>& indices,
                             std::vector<float>& distances) const;
    // to = the positions of the listed vertices of the mesh, in list order.
    std::uint32_t operator()(const std::vector<MATH::point3<float>>& from, const MESH::EDITING::editMeshNode& mesh,
                             const std::vector<std::uint32_t>& vertices, float threshold,
                             std::vector<std::uint32_t>& indices, std::vector<float>& distances) const;
    // from = the positions of the listed vertices of the mesh.
    std::uint32_t operator()(const MESH::EDITING::editMeshNode& mesh, const std::vector<std::uint32_t>& vertices,
                             const std::vector<MATH::point3<float>>& to, float threshold,
                             std::vector<std::uint32_t>& indices, std::vector<float>& distances) const;
};

// Picks among the border loops of a mesh (vertex index lists) the loop that
// best matches a curve: the one with most curve points near it. A nonzero
// mask byte excludes its loop. Returns the chosen loop's index, or
// loops.size() when none was chosen.
class getNearestLoopFunctor {
public:
    // Squared threshold. The first loop not excluded is the initial choice; a
    // later one replaces it only with strictly more curve points near it.
    // matched = the number of the chosen loop's vertices near the curve (left
    // unchanged without a choice).
    std::uint32_t operator()(const std::vector<MATH::point3<float>>& curve, const MESH::EDITING::editMeshNode& mesh,
                             const std::vector<std::vector<std::uint32_t>>& loops,
                             const std::vector<unsigned char>& mask, float threshold, std::uint32_t& matched) const;
    // Plain distance. A loop is only chosen when at least one of its vertices
    // lies within `distance` of the curve; then as the short form. matched = 0
    // without a choice. With a choice, indices/distances = the map of the
    // curve onto the chosen loop with plain (not squared) distances; without
    // one they are left as they were.
    std::uint32_t operator()(const std::vector<MATH::point3<float>>& curve, const MESH::EDITING::editMeshNode& mesh,
                             const std::vector<std::vector<std::uint32_t>>& loops,
                             const std::vector<unsigned char>& mask, float distance, std::uint32_t& matched,
                             std::vector<std::uint32_t>& indices, std::vector<float>& distances) const;
};

} // namespace NUX::CADENGINE
