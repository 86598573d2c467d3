// Base of the edge-flip remeshing operations: the face-corner queries that
// flips need on triangle meshes.
#pragma once

#include "engine_types/mesh/editMesh.h"

namespace NUX::MESH::ALGO::REMESHING {

class edgeFlip {
public:
    edgeFlip() = default;
    edgeFlip(const edgeFlip&) = default;
    edgeFlip& operator=(const edgeFlip&) = default;
    virtual ~edgeFlip() = default;

protected:
    // The first corner of face f that is neither end of edge e; invalid when none.
    ulong32 getOppositeVertFromTriFace(const editMesh& mesh, ulong32 f, ulong32 e) const
    {
        if (f >= mesh.fn() || e >= mesh.en()) return editMesh::invalid;
        const ulong32 a = mesh.E2V(e, 0), b = mesh.E2V(e, 1);
        for (ulong32 i = 0; i < mesh.F2VNUM(f) && i < 3; ++i)
            if (mesh.F2V(f, i) != a && mesh.F2V(f, i) != b) return mesh.F2V(f, i);
        return editMesh::invalid;
    }
    // The corner slot (0 to 2) of face f holding vertex v; invalid when none.
    ulong32 getVFIdxFromTriFace(const editMesh& mesh, ulong32 f, ulong32 v) const
    {
        if (f >= mesh.fn()) return editMesh::invalid;
        for (ulong32 i = 0; i < mesh.F2VNUM(f) && i < 3; ++i)
            if (mesh.F2V(f, i) == v) return i;
        return editMesh::invalid;
    }
};

} // namespace NUX::MESH::ALGO::REMESHING
