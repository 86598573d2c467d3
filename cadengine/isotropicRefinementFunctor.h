// Isotropic refinement front end: remeshes a mesh (or the faces around given
// vertices) toward a target edge length, optionally followed by edge-flip
// valence optimisation, with a manifoldness log per iteration.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace NUX::CADENGINE {

class isotropicRefinementFunctor {
public:
    isotropicRefinementFunctor() = default;
    isotropicRefinementFunctor(const isotropicRefinementFunctor&) = default;
    isotropicRefinementFunctor& operator=(const isotropicRefinementFunctor&) = default;
    virtual ~isotropicRefinementFunctor() = default;

    // The working overload with no attributes and no protected edges (the
    // short form with every switch off).
    void operator()(MESH::EDITING::editMeshNode& node, const std::vector<ulong32>& vertices, int iterations,
                    float minEdgeLength, float maxEdgeLength, ulong32 relaxationSteps) const;
    void operator()(MESH::EDITING::editMeshNode& node, const std::vector<ulong32>& vertices, int iterations,
                    float minEdgeLength, float maxEdgeLength, ulong32 relaxationSteps, bool protectBorders,
                    bool optimizeValence, bool logManifold) const;
    // Runs `iterations` rounds (none when not positive). Each remeshes the
    // faces that touch a listed vertex (every face when `vertices` is empty),
    // except faces along a protected edge (vertex pairs), toward the mean of
    // the two lengths with `relaxationSteps` tangential relaxations (border
    // edges kept exactly with `protectBorders`), then, with `optimizeValence`,
    // flips edges towards valences 5 to 7 (protected edges kept). Vertex
    // numbering changes: protected pairs follow their vertices, and
    // `attributes` with one record per vertex are carried to the new vertices
    // from the nearest old vertex (other lengths are left alone). A round
    // whose remeshing fails (for example a length that is not positive) ends
    // the call with the mesh as it was before that round. The face selection
    // is used for the region and cleared once anything was remeshed.
    void operator()(MESH::EDITING::editMeshNode& node, std::vector<std::array<float, 4>>& attributes,
                    const std::vector<ulong32>& vertices, const std::vector<std::pair<ulong32, ulong32>>& protectedEdges,
                    int iterations, float minEdgeLength, float maxEdgeLength, ulong32 relaxationSteps,
                    bool protectBorders, bool optimizeValence, bool logManifold) const;

    bool flag = false;

protected:
    // When enabled, one line: type name, " it ", iteration, label, " stage ",
    // stage, "isMeshManifold(", 0 or 1, ")".
    void logManifoldness(MESH::editMesh& mesh, bool enabled, ulong32 iteration, const std::string& label,
                         ulong32 stage) const;
    // Valence flips with limits 5, 5, 7, 7, 13 that reuse the current edge
    // table (no edge rebuild before the first vertex-edge rebuild).
    void optimizeVertexValence567(MESH::EDITING::editMeshNode& node,
                                  const std::vector<std::pair<ulong32, ulong32>>& protectedEdges) const;
};

} // namespace NUX::CADENGINE
