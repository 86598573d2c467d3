// Orientation functors: whether a face runs along an edge in the edge's
// direction, whether a mesh is consistently oriented, the reversal of one
// face's corners; and the parameter record of the mesh stitching.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <string>

namespace NUX::CADENGINE {

class sameOrientFunctor {
public:
    // True when some corner i of the face is the edge's first end and corner
    // i + 1 (cyclically) its second; false for an edge that is not live.
    bool operator()(const MESH::editMesh& mesh, ulong32 edge, ulong32 face) const;
    bool operator()(const MESH::editMesh& mesh, ulong32 edge, const MATH::point3<int>& triangle) const;
    bool operator()(const MESH::EDITING::editMeshNode& node, ulong32 edge, ulong32 face) const;
    bool operator()(const MESH::EDITING::editMeshNode& node, ulong32 edge, const MATH::point3<int>& triangle) const;
};

class isSurfaceOrientableFunctor {
public:
    // Rebuilds the adjacency, then false (with one line " some faces with
    // wrong orientation" after the class name) when two live faces run the
    // same way along a shared edge; border, non-manifold edges and edges next
    // to deleted faces are skipped. The second argument is not read.
    bool operator()(MESH::editMesh& mesh, ulong32 unused = 0) const;
    bool operator()(MESH::EDITING::editMeshNode& node, ulong32 unused = 0) const;
};

class reverseFaceOrderFunctor {
public:
    // Reverses the corner order of the face (corner i takes corner n - 1 - i)
    // and marks the adjacency for a rebuild; false, with nothing changed,
    // when the face does not exist or has fewer than two corners.
    bool operator()(MESH::editMesh& mesh, ulong32 face) const;
};

// Parameters of the mesh-stitching computation.
class meshStitchingFunctor {
public:
    meshStitchingFunctor() = default;
    meshStitchingFunctor(const meshStitchingFunctor&) = default;
    meshStitchingFunctor& operator=(const meshStitchingFunctor&) = default;
    virtual ~meshStitchingFunctor() = default;

    bool firstFlag = false;
    bool secondFlag = false;
    wstring debugFolder;
};

} // namespace NUX::CADENGINE
