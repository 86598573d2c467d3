/*
 * Carries engine meshes into the Boolean library's mesh type and back by copying positions and
 * corner indices. Both difference functions follow one path: copy the operands in, run the
 * library, turn its status into text, then replace out with whatever the result holds. Quad
 * triangulation stands apart and changes an engine mesh in place.
 */
#include "clear_aligner/booleanDifference.h"

#include "cadengine/retriangulation.h"
#include "engine_types/mesh/editMeshNode.h"
#include "platform/carvex/carvex.h"

#include <algorithm>
#include <array>

namespace NUX::ORTHOENGINE {

using MESH::EDITING::editMeshNode;

// Corner indices are written without an offset, so target has to start without vertices; the
// callers here pass fresh nodes.
dataExchange::editMesh& copyToExchangeMesh(const editMeshNode& source, dataExchange::editMesh& target)
{
    const MESH::editMesh& m = *source.getEditMesh();
    unsigned corners = 0;
    // Counts corners before the limit is applied, so the sum is an upper bound for what is added
    // below.
    for (ulong32 f = 0; f < m.fn(); ++f)
        corners += m.F2VNUM(f);
    target.allocateFaceArray(m.fn());
    target.allocateFVArray(corners);
    target.allocateVertexArray(m.vn());
    for (ulong32 v = 0; v < m.vn(); ++v) {
        const auto& p = m.vPos(v);
        target.addVertex(p.x, p.y, p.z);
    }
    std::array<unsigned, exchangeCornerLimit> scratch{};
    for (ulong32 f = 0; f < m.fn(); ++f) {
        // Keeps the copy inside scratch: a face with 600 corners is cut down to its first 512.
        const unsigned n = std::min<unsigned>(m.F2VNUM(f), exchangeCornerLimit);
        for (unsigned k = 0; k < n; ++k)
            scratch[k] = m.F2V(f, k);
        target.addFace(scratch.data(), n, false);
    }
    return target;
}

editMeshNode& copyFromExchangeMesh(dataExchange::editMesh& source, editMeshNode& target)
{
    MESH::editMesh& m = *target.getEditMesh();
    m.facesReserve(m.fn() + source.fn());
    m.vertexReserve(m.vn() + source.vn());
    // Must be read before any vertex is added, since it shifts the source's indices: with 100
    // vertices already in target, corner 5 becomes 105.
    const ulong32 base = m.vn();
    for (unsigned v = 0; v < source.vn(); ++v) {
        const auto& p = source.vPos(v);
        m.addVertex({p.x, p.y, p.z});
    }
    std::array<ulong32, exchangeCornerLimit> scratch{};
    for (unsigned f = 0; f < source.fn(); ++f) {
        const unsigned n = std::min<unsigned>(source.F2VNUM(f), exchangeCornerLimit);
        for (unsigned k = 0; k < n; ++k)
            scratch[k] = base + source.fV(f, k);
        m.addFace(scratch.data(), n);
    }
    return target;
}

bool booleanDifference(const editMeshNode& a, const editMeshNode& b, editMeshNode& out, const char** reason)
{
    dataExchange::editMeshNode first, second, result;
    copyToExchangeMesh(a, first.m);
    copyToExchangeMesh(b, second.m);
    MESH::EDITING::MODIFIER::carvexStatus status;
    const bool done = MESH::EDITING::MODIFIER::Carvex_impl<dataExchange::editMeshNode>().diff(first, second, result, status);
    if (reason)
        *reason = MESH::EDITING::MODIFIER::carvexStatusText(status);
    // The operands were copied beforehand, so out may be the same node as a or b. Clearing is
    // needed because the copy back only appends.
    out.clear();
    copyFromExchangeMesh(result.m, out);
    return done;
}

std::size_t booleanDifferenceChain(const editMeshNode& a, const std::vector<const editMeshNode*>& cutters,
                                   editMeshNode& out, const char** reason)
{
    dataExchange::editMeshNode first, result;
    copyToExchangeMesh(a, first.m);
    // Sized once up front, so the pointers kept in seconds stay valid while the copies are filled.
    std::vector<dataExchange::editMeshNode> copies(cutters.size());
    std::vector<const dataExchange::editMeshNode*> seconds(cutters.size(), nullptr);
    for (std::size_t i = 0; i < cutters.size(); ++i)
        if (cutters[i]) {
            copyToExchangeMesh(*cutters[i], copies[i].m);
            seconds[i] = &copies[i];
        }
    MESH::EDITING::MODIFIER::carvexStatus status;
    // Starts at the value that stands for no refusal; diffChain receives it by name and the
    // function returns it afterwards.
    std::size_t refused = cutters.size();
    MESH::EDITING::MODIFIER::Carvex_impl<dataExchange::editMeshNode>().diffChain(first, seconds, result, status,
                                                                                  refused);
    if (reason)
        *reason = MESH::EDITING::MODIFIER::carvexStatusText(status);
    out.clear();
    copyFromExchangeMesh(result.m, out);
    return refused;
}

void triangulateAllQuads(editMeshNode& mesh)
{
    MESH::editMesh& m = *mesh.getEditMesh();
    m.computeVE(true); // the cut looks for folds across current edges
    // The quads are gathered first, so the mesh does not change while its faces are being walked.
    std::vector<ulong32> quads;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && m.F2VNUM(f) == 4)
            quads.push_back(f);
    if (!quads.empty())
        CADENGINE::triangulateQuadFaces(mesh, quads);
}

} // namespace NUX::ORTHOENGINE
