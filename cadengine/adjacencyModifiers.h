// Functors that patch the adjacency tables of an editMesh in place, so mesh
// surgery (short-edge collapse, valence clean-up) keeps the mesh consistent
// without rebuilding its tables. Edges missing from a list and vertex pairs
// that form no edge are ignored.
#pragma once

#include "engine_types/mesh/editMesh.h"

#include <vector>

namespace NUX::MESH {

// The live edge joining a and b (searched in a's vertex-edge list), or
// editMesh::invalid.
ulong32 findSharedEdgeFromVertices(const editMesh& mesh, ulong32 a, ulong32 b);

// Removes the first occurrence of `edge` from the vertex's edge list; the last
// listed edge takes its place, so the order of the list changes.
struct removeEdgeFromVEFunctor {
    void operator()(editMesh& mesh, ulong32 vertex, ulong32 edge) const;
};

// Installs edges[0..count) as the vertex's edge list, appended to the shared
// array (the old entries stay there unreferenced). count 0 changes nothing;
// count must not exceed edges.size() (a larger count is clamped).
struct setVEFunctor {
    void operator()(editMesh& mesh, ulong32 vertex, const std::vector<ulong32>& edges, ulong32 count) const;
};

// setVEFunctor bound to one mesh, with its own edge buffer the caller fills.
class setVEModifier {
public:
    explicit setVEModifier(editMesh& mesh) : mesh_(&mesh) {}
    setVEModifier(const setVEModifier&) = default;
    setVEModifier& operator=(const setVEModifier&) = default;
    ~setVEModifier() = default;

    // Installs the first `count` buffer entries as the vertex's edge list.
    void operator()(ulong32 vertex, ulong32 count) const;

    std::vector<ulong32> buffer;

private:
    editMesh* mesh_;
};

// On the edge joining a and b, every face record naming oldFace is rewritten
// to newFace; the record's upper bits (the corner) are kept.
struct replaceFaceInEFFunctor {
    void operator()(editMesh& mesh, ulong32 a, ulong32 b, ulong32 oldFace, ulong32 newFace) const;
};

// Removes every face record naming `face` from edge e (the last record takes
// its place); an edge left with one face becomes a border edge, one left with
// none is deleted.
void removeFaceFromEdge(editMesh& mesh, ulong32 e, ulong32 face);

} // namespace NUX::MESH
