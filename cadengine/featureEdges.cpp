#include "cadengine/featureEdges.h"

#include "cadengine/adjacencyModifiers.h"

namespace NUX::CADENGINE {

void markFeatureEdgesFunctor::operator()(MESH::editMesh& mesh, const std::vector<std::pair<ulong32, ulong32>>& pairs,
                                         std::vector<std::uint8_t>& flags, bool reset) const
{
    if (reset) flags.assign(mesh.en(), 0);
    // A short caller list would be written past its end; extend it instead.
    else if (flags.size() < mesh.en()) flags.resize(mesh.en(), 0);
    for (const auto& [a, b] : pairs) {
        const ulong32 e = MESH::findSharedEdgeFromVertices(mesh, a, b);
        if (e != MESH::editMesh::invalid) flags[e] = 1;
    }
}

} // namespace NUX::CADENGINE
