// The base prism as an engine mesh: a jaw's outline extruded, translated by
// the descriptor's zOffset and placed in the base frame; its outline moved
// out or in by a distance; a base sized to a point cloud. These work with the
// few values of the base computation they need, passed as a settings record.
#pragma once

#include "virtual_base/baseDescriptor.h"

#include <array>
#include <cstdint>
#include <vector>

namespace NUX::MESH::EDITING {
class editMeshNode;
}

namespace NUX::ORTHOENGINE {

struct baseMeshSettings {
    // Arc points of the lower base's rounded front.
    std::uint32_t arcCount = 8;
    // Full base height; half of it is the zOffset of bases sized to points.
    float baseHeight = 35;
    // Column-major placement given to every base node.
    std::array<float, 16> baseFrame{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Replaces the node's mesh by the points and polygons, with its adjacency
// and normals computed.
void loadMeshFromPointsAndPolygons(MESH::EDITING::editMeshNode& node, const std::vector<MATH::point3<float>>& points,
                                   const prismFaces& faces);

// The upper base: the straight outline 200 units along -z, moved by zOffset;
// the lower base: the rounded outline 200 units along +z, moved by zOffset,
// its faces turned. Without a node only the descriptor's points (the seven
// straight outline points) are updated. Returns the outline's validity.
bool buildUpBaseMesh(baseDescriptor& descriptor, MESH::EDITING::editMeshNode* node, const baseMeshSettings& settings);
bool buildDownBaseMesh(baseDescriptor& descriptor, MESH::EDITING::editMeshNode* node, const baseMeshSettings& settings);
// The same on a copy of the descriptor whose zOffset is +height (upper) or
// -height (lower); the descriptor itself is not changed.
bool buildUpBaseMeshAt(const baseDescriptor& descriptor, MESH::EDITING::editMeshNode& node, float height,
                       const baseMeshSettings& settings);
bool buildDownBaseMeshAt(const baseDescriptor& descriptor, MESH::EDITING::editMeshNode& node, float height,
                         const baseMeshSettings& settings);

// Moves the descriptor's seven points `distance` along their outward corner
// bisectors (negative: inward), derives the lengths from them, and returns
// the outline rebuilt from those lengths and the unchanged angles: 7 points
// for the upper jaw, the 14 of the rounded outline (8 arc points) for the lower.
void offsetUpOutline(const baseDescriptor& descriptor, float distance, std::vector<MATH::point3<float>>& out);
void offsetDownOutline(const baseDescriptor& descriptor, float distance, std::vector<MATH::point3<float>>& out);

// One ray per point; hits and faces start at FLT_MAX and -1 and are written
// for the rays that hit. True when every ray hit.
bool projectPointsOnMesh(const std::vector<MATH::point3<float>>& points,
                         const std::vector<MATH::point3<float>>& directions, const MESH::EDITING::editMeshNode& mesh,
                         std::vector<MATH::point3<float>>& hits, std::vector<std::int32_t>& faces);

// A base sized to the points' XY box (zOffset -/+ half the base height), the
// points cast on it along their directions and carried to `target` (a mesh
// with the same faces). Points whose ray misses are returned unchanged.
// True when the outline was valid and every ray hit.
bool buildDownBase(const baseDescriptor& descriptor, const std::vector<MATH::point3<float>>& points,
                   const std::vector<MATH::point3<float>>& directions, const MESH::EDITING::editMeshNode& target,
                   std::vector<MATH::point3<float>>& outPoints, std::vector<std::int32_t>& outFaces,
                   const baseMeshSettings& settings);
bool buildUpBase(const baseDescriptor& descriptor, const std::vector<MATH::point3<float>>& points,
                 const std::vector<MATH::point3<float>>& directions, const MESH::EDITING::editMeshNode& target,
                 std::vector<MATH::point3<float>>& outPoints, std::vector<std::int32_t>& outFaces,
                 const baseMeshSettings& settings);

// Carries p from face `face` of `source` to the same face of `target`: its
// part along the face's second edge (vertex 0 to 3) as an absolute offset,
// its part along the first edge (vertex 0 to 1) in proportion to that edge.
// The face must have at least four corners in both meshes.
MATH::point3<float> carryPointBetweenFaces(const MESH::EDITING::editMeshNode& source,
                                           const MESH::EDITING::editMeshNode& target, std::uint32_t face,
                                           const MATH::point3<float>& p);

} // namespace NUX::ORTHOENGINE
