/*
 * Smooths vertex normals by repeated neighbour averaging. The mesh's edge lists are flattened once
 * into an offset table and a neighbour list, then the passes run over two plain arrays, and the
 * mesh's normals are written only after the last one.
 */
#include "cadengine/smoothVertexNormalsFunctor.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace NUX::CADENGINE {

void smoothVertexNormalsFunctor::operator()(MESH::EDITING::editMeshNode& node, unsigned passes) const
{
    const auto start = std::chrono::steady_clock::now();
    MESH::editMesh& m = *node.getEditMesh();
    const ulong32 n = m.vn();
    if (passes > 0 && n > 0) {
        m.computeVE(true);
        // Vertex-vertex adjacency: offsets into one neighbour list.
        std::vector<ulong32> offset(n + 1, 0), neighbours;
        neighbours.reserve(m.getVE().size());
        for (ulong32 v = 0; v < n; ++v) {
            // Vertex v owns the range offset[v] to offset[v + 1], so counts of 3, 0 and 2 give
            // offsets 0, 3, 3, 5. A deleted vertex gets an empty range and so keeps its normal.
            offset[v] = ulong32(neighbours.size());
            if (!m.isVertDeleted(v))
                for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
                    const ulong32 e = m.V2E(v, i);
                    if (e < m.en() && !m.isEdgeDeleted(e)) neighbours.push_back(m.getOppositeVertexFromEdge(v, e));
                }
        }
        offset[n] = ulong32(neighbours.size());
        std::vector<MESH::point3f> a(n), b(n);
        for (ulong32 v = 0; v < n; ++v) a[v] = m.vNor(v);
        b = a;
        for (unsigned p = 0; p < passes; ++p) {
            for (ulong32 v = 0; v < n; ++v) {
                const ulong32 count = offset[v + 1] - offset[v];
                if (count == 0) {
                    b[v] = a[v];
                    continue;
                }
                MESH::point3f s(0, 0, 0);
                for (ulong32 k = offset[v]; k < offset[v + 1]; ++k) s += a[neighbours[k]];
                b[v] = s * (1.0f / float(count));
            }
            // Reading from a and writing to b keeps the result independent of vertex order; after
            // the swap a holds the newest normals.
            a.swap(b);
        }
        for (ulong32 v = 0; v < n; ++v) m.vNor(v) = a[v];
    }
    if (verbose) {
        const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("  smoothVertexNormalsFunctor took %g msecs\n", ms);
    }
}

} // namespace NUX::CADENGINE
