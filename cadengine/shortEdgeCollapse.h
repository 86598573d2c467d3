// Iterated collapse of short edges in place. Each pass picks an independent
// set of collapsible edges (no two share a vertex or a neighbourhood being
// removed), performs them with local adjacency repairs and relabels the
// touched faces once; passes repeat until one finds nothing or 50 have run.
//
// Removed vertices stay as deleted slots without edges, deleted faces stay
// flagged; vertex-edge lists, edge ends, edge-face records and border flags
// stay current. The per-corner edge index of a face (F2E) is not patched:
// rebuild the edges before reading it.
#pragma once

#include "cadengine/edgeCollapseFunctor.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace NUX::CADENGINE {

// The first corner of face f that is neither end of edge e; invalid when none.
ulong32 getOppositeVertFromTriFace(const MESH::editMesh& mesh, ulong32 f, ulong32 e);

// collapseShortEdgesImpl without protected edges and attributes.
int collapseShortEdges(MESH::ALGO::CLEANING::edgeCollapseFunctor& predicate, MESH::editMesh& mesh,
                       const std::vector<std::uint8_t>& vertexMask, float threshold, bool allowBorder,
                       bool edgesBuilt = false);

// Collapses edges strictly shorter than `threshold` with at least one end set
// in `vertexMask` (one byte per vertex; missing entries count as 0), that the
// predicate accepts and `protectedEdges` (vertex pairs) does not list. With
// allowBorder false, border edges and faces touching the border stay. Edges
// whose ends both lie on the initial border never collapse; a kept vertex on
// the initial border does not move, others go to the edge midpoint.
// `attributes` (four floats per vertex) are averaged along when there is one
// per vertex slot, ignored otherwise. edgesBuilt says that the mesh's edge
// tables were just built from its faces (computeEdges): they are not built
// again. Returns the number of faces deleted.
int collapseShortEdgesImpl(MESH::ALGO::CLEANING::edgeCollapseFunctor& predicate, MESH::editMesh& mesh,
                           const std::vector<std::pair<ulong32, ulong32>>& protectedEdges,
                           const std::vector<std::uint8_t>& vertexMask,
                           std::vector<std::array<float, 4>>& attributes, float threshold, bool allowBorder,
                           bool edgesBuilt = false);

} // namespace NUX::CADENGINE
