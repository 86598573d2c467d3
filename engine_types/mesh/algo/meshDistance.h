// Distances to the engine's mesh: closest points, signed distances and the
// per-vertex distance colouring of one mesh against another (an AABB tree of
// the target's live triangles behind the object).
#pragma once

#include "engine_types/mesh/editMesh.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace NUX::MESH::ALGO::DISTANCE {

class meshDistance {
public:
    // Builds the tree over the live faces of `target` (polygons by their fan
    // triangles); its triangles are copied, later changes to it are not seen.
    explicit meshDistance(const editMesh& target);
    ~meshDistance();
    meshDistance(const meshDistance&) = delete;
    meshDistance& operator=(const meshDistance&) = delete;

    bool isEmpty() const;
    // Closest point on the surface and its face; false on an empty target.
    bool closestPoint(const point3f& query, point3f& closest, ulong32& face) const;
    // Unsigned distance; +inf on an empty target.
    float distance(const point3f& query) const;
    // Distance, negative inside. For a closed target inside is decided by ray
    // parity; for an open one by the side of the closest face's normal.
    float signedDistance(const point3f& query) const;
    // The distance where the surface lies within `reach` of `query`, negative
    // inside: for a closed, consistently oriented target the side comes from
    // the pseudo-normal of the closest feature (face, edge or vertex), so one
    // closest-point query answers; other targets decide as signedDistance.
    // Farther than `reach`: the unsigned distance when `far` is true, else
    // +inf without searching the tree (a coarse bound rules most far points
    // out at once). `seed`, when given, carries the triangle found from one
    // call to the next: queries near each other in turn (the vertices of a
    // mesh) then search little. Safe to call from several threads, each with
    // its own seed.
    float signedDistanceWithin(const point3f& query, float reach, bool far, std::uint32_t* seed = nullptr) const;
    // The same answer, and in `clear` a distance within which no triangle
    // lies around `query` (never more than the true distance): the distance
    // itself where a triangle lies within `reach` + `ahead`, else at least
    // what the coarse bound or that search proved. A point that moves by less
    // than `clear` - `reach` from `query` is still beyond the reach, so a
    // caller that keeps it can skip the next query. Without `far` only.
    float signedDistanceWithin(const point3f& query, float reach, float ahead, std::uint32_t& seed, float& clear) const;
    // The corners of the box around the target's triangles.
    bool bounds(point3f& lo, point3f& hi) const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// Signed distance of every live vertex of `mesh` to `target`, written into
// the vertex channel "distance" (one float), and the colour layer `layer` set
// from a blue (-range) / green (0) / red (+range) ramp. False when `target`
// has no live face or range is not positive (mesh unchanged).
bool colourByDistance(editMesh& mesh, const editMesh& target, float range, ulong32 layer = 0);

} // namespace NUX::MESH::ALGO::DISTANCE
