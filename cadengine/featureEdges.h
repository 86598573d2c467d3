// Feature-edge marking: flags the edges that join given vertex pairs. The
// finder and 2D voxelation functors of the same family carry no operation.
#pragma once

#include "engine_types/mesh/editMesh.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace NUX::CADENGINE {

struct markFeatureEdgesFunctor {
    // With `reset`, flags becomes one 0 per edge of the mesh; then the edge of
    // every pair that forms an edge gets flag 1. Without reset, earlier marks
    // stay (flags shorter than the edge count is first extended with 0).
    void operator()(MESH::editMesh& mesh, const std::vector<std::pair<ulong32, ulong32>>& pairs,
                    std::vector<std::uint8_t>& flags, bool reset) const;
};

class findFeatureEdgesFunctor {
public:
    findFeatureEdgesFunctor() = default;
    findFeatureEdgesFunctor(const findFeatureEdgesFunctor&) = default;
    findFeatureEdgesFunctor& operator=(const findFeatureEdgesFunctor&) = default;
    virtual ~findFeatureEdgesFunctor() = default;
};

class meshVoxelation2DFunctor {
public:
    meshVoxelation2DFunctor() = default;
    meshVoxelation2DFunctor(const meshVoxelation2DFunctor&) = default;
    meshVoxelation2DFunctor& operator=(const meshVoxelation2DFunctor&) = default;
    virtual ~meshVoxelation2DFunctor() = default;
};

} // namespace NUX::CADENGINE
