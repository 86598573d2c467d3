// Puts the points of a polyline into a mesh as vertices: each point is
// projected onto the nearest face (near the face given for it, when one is)
// and becomes a vertex there, splitting the face, or the edge it lies on,
// or reusing a corner it falls on. Used before trimming along a line.
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"

#include <vector>

namespace NUX::MESH::ALGO::PARTITIONING::TRIMMING {

class addPolylineVertsToMeshFunctor {
public:
    // `faces`: the face under each point (empty, or one per point; an
    // invalid or deleted entry means "search"). out[i] = the vertex of
    // point i. With `snap`, a point within 1% of its face's longest edge of
    // a corner reuses that corner. False (mesh unchanged, out empty) for a
    // null node, a mesh without live faces, a face list of another length or
    // a point that is not finite.
    bool operator()(EDITING::editMeshNode* node, const std::vector<point3f>& points, const std::vector<ulong32>& faces,
                    std::vector<ulong32>& out, bool snap) const
    {
        return addPolylineVertsToMesh(node, points, faces, out, snap);
    }
    // The control points and their faces.
    bool operator()(EDITING::editMeshNode* node, const EDITING::MODIFIER::polylineDescriptor& polyline,
                    std::vector<ulong32>& out, bool snap) const
    {
        return addPolylineVertsToMesh(node, polyline, out, snap);
    }

protected:
    bool addPolylineVertsToMesh(EDITING::editMeshNode* node, const std::vector<point3f>& points,
                                const std::vector<ulong32>& faces, std::vector<ulong32>& out, bool snap) const;
    bool addPolylineVertsToMesh(EDITING::editMeshNode* node, const EDITING::MODIFIER::polylineDescriptor& polyline,
                                std::vector<ulong32>& out, bool snap) const;
};

} // namespace NUX::MESH::ALGO::PARTITIONING::TRIMMING
