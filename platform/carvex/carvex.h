// Boolean difference of two closed meshes given as exchange meshes.
//
// diff(first, second, result): result = solid(first) − solid(second), closed,
// consistently oriented with outward normals, triangles only, every corner
// indexing result's own vertices. Operands may be polygon meshes (faces are
// triangulated) in any orientation (an inward-oriented closed operand is
// turned outward). Intersections are computed with exact constructions and
// rounded to float once, at the end, so results can be chained.
//
// Refusals: an operand that is not a closed 2-manifold, that intersects
// itself where the two operands meet, or whose difference would not be a
// 2-manifold makes diff return false, print one "Carvex_impl::diff" line with
// the reason, and leave result an exact copy of first (nothing half done).
// An empty second operand gives first unchanged; an empty first gives an
// empty result. Both count as done.
//
// Re-entrant: the template holds no data and each call works on its own
// copies, so several threads may call diff at once on different meshes.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace dataExchange {
class editMeshNode;
class triMesh;
} // namespace dataExchange

namespace NUX::MESH::EDITING::MODIFIER {

enum class carvexStatus {
    done,
    firstRefused,  // first operand not closed, not manifold or self-intersecting
    secondRefused, // second operand likewise
    failed,        // the difference is not representable as a closed 2-manifold
};

const char* carvexStatusText(carvexStatus s);

template <typename Mesh> class Carvex_impl {
public:
    bool diff(const Mesh& first, const Mesh& second, Mesh& result) const;
    // The same, with the reason of a refusal.
    bool diff(const Mesh& first, const Mesh& second, Mesh& result, carvexStatus& status) const;
    // result = first minus each of `seconds` in turn (a null entry or an
    // empty mesh cuts nothing). The exact result of one cut is the operand of
    // the next, so nothing is rounded between cuts; result is rounded to
    // float once, at the end. A refused cut stops the chain: diffChain
    // returns false with its reason in status and its index in refused, and
    // result is the first operand (nothing half done). refused is set to
    // seconds.size() when every cut is done.
    bool diffChain(const Mesh& first, const std::vector<const Mesh*>& seconds, Mesh& result,
                   carvexStatus& status, std::size_t& refused) const;
};

// The triangles of a mesh (float corners, as a file stores them) that cross
// another triangle beyond the corners they share, or have no area, judged
// with exact predicates; sorted, each once. Triangles are joined by their
// corner indices, so corners must not repeat positions. Only pairs among
// `among` are tested when it is given (triangle indices, sorted or not).
std::vector<unsigned> crossingTriangles(const std::vector<std::array<float, 3>>& points,
                                        const std::vector<std::array<unsigned, 3>>& triangles,
                                        const std::vector<unsigned>* among = nullptr);

extern template class Carvex_impl<dataExchange::editMeshNode>;
extern template class Carvex_impl<dataExchange::triMesh>;

} // namespace NUX::MESH::EDITING::MODIFIER
