// Joining the base prism to the border line drawn on it: the prism's open
// rim is cut through the border points (each lying on a side face) and the
// prism is replaced by a wall from that rim straight to the base plane and a
// flat cap on the plane. Also the way back: the rim flattened to one height,
// and points carried between two meshes with the same faces.
// Coordinates are the base mesh's own (z is the extrusion axis).
#pragma once

#include "engine_types/math/point.h"

#include <cstdint>
#include <vector>

namespace NUX::MESH::EDITING {
class editMeshNode;
}

namespace NUX::ORTHOENGINE {

// `node` holds a base prism (side quads 0..F-2 in outline order, the closed
// bottom F-1). Border point i lies on side face faces[i]; direction is
// (0, 0, 1) for the lower jaw and (0, 0, -1) for the upper.
//
// The rim edge of every side face gets that face's points as new vertices
// (in edge order), each at its point kept at least 5 units from the base
// plane (|z| <= |zBase| - 5); the rim corners move onto the lines between
// neighbouring border points. The mesh then becomes the wall from the rim to
// the base plane and the cap on it, oriented like the prism, the cap last;
// the rim stays open. Vertex indices of the cut prism stay valid (vertices
// no face uses any more are marked deleted).
//
// Outputs: rimPoints / rimFaces, the rim loop's positions and for each the
// side face its first border edge belonged to; rimLoop, the cap's vertices in
// loop order; vertexOfPoint[i], the vertex made for border point i (-1 for
// none). Points on the bottom or on a face that does not exist are skipped.
// With fewer than two side faces carrying points nothing changes but
// vertexOfPoint, all -1.
void joinBaseToBorder(MESH::EDITING::editMeshNode& node, const std::vector<MATH::point3<float>>& borderPoints,
                      const std::vector<std::uint32_t>& faces, const MATH::point3<float>& direction,
                      std::vector<MATH::point3<float>>& rimPoints, std::vector<std::uint32_t>& rimFaces,
                      std::vector<std::uint32_t>& rimLoop, std::vector<std::int32_t>& vertexOfPoint);
void joinDownBaseToBorder(MESH::EDITING::editMeshNode& node, const std::vector<MATH::point3<float>>& borderPoints,
                          const std::vector<std::uint32_t>& faces, std::vector<MATH::point3<float>>& rimPoints,
                          std::vector<std::uint32_t>& rimFaces, std::vector<std::uint32_t>& rimLoop,
                          std::vector<std::int32_t>& vertexOfPoint);
void joinUpBaseToBorder(MESH::EDITING::editMeshNode& node, const std::vector<MATH::point3<float>>& borderPoints,
                        const std::vector<std::uint32_t>& faces, std::vector<MATH::point3<float>>& rimPoints,
                        std::vector<std::uint32_t>& rimFaces, std::vector<std::uint32_t>& rimLoop,
                        std::vector<std::int32_t>& vertexOfPoint);

// The mesh's boundary loop (the first one, starting at the first vertex of
// the lowest-indexed border edge, walked the way its faces walk it); the
// adjacency must be current.
std::vector<std::uint32_t> boundaryVertexLoop(const MESH::EDITING::editMeshNode& node);

// Puts every boundary vertex at z = height; points gets the loop's vertices
// at that height, faces (appended) the face of each vertex's first edge.
void flattenBaseRim(MESH::EDITING::editMeshNode& node, float height, std::vector<MATH::point3<float>>& points,
                    std::vector<std::uint32_t>& faces);

// Carries points[i] from face faces[i] of source to the same face of target
// (carryPointBetweenFaces); faces must name quads of both meshes, other
// points are returned unchanged.
void mapPointsBetweenMeshes(const MESH::EDITING::editMeshNode& source, const MESH::EDITING::editMeshNode& target,
                            const std::vector<MATH::point3<float>>& points, const std::vector<std::uint32_t>& faces,
                            std::vector<MATH::point3<float>>& out);

} // namespace NUX::ORTHOENGINE
