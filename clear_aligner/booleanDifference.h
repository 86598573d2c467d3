// Meshes to and from the Boolean library's exchange form, the difference of
// two engine meshes through it, and quad triangulation of a whole mesh.
#pragma once

#include "platform/carvex/dataExchange.h"

#include <cstddef>
#include <vector>

namespace NUX::MESH::EDITING {
class editMeshNode;
}

namespace NUX::ORTHOENGINE {

// Faces have at most this many corners in the copies.
constexpr unsigned exchangeCornerLimit = 512;

// Appends every vertex and face of source (deleted ones included, indices
// unchanged) to target; returns target.
dataExchange::editMesh& copyToExchangeMesh(const MESH::EDITING::editMeshNode& source,
                                           dataExchange::editMesh& target);
// Appends every vertex and face of source to target (not emptied first).
MESH::EDITING::editMeshNode& copyFromExchangeMesh(dataExchange::editMesh& source,
                                                  MESH::EDITING::editMeshNode& target);

// out = a minus b. Whatever the Boolean library leaves in its result becomes
// out: a copy of a when it refuses an operand. Returns true when the
// difference was done; false when refused, with the reason in `reason` when
// given.
bool booleanDifference(const MESH::EDITING::editMeshNode& a, const MESH::EDITING::editMeshNode& b,
                       MESH::EDITING::editMeshNode& out, const char** reason = nullptr);

// out = a minus each of cutters in turn, exact between the cuts (rounded to
// float once, at the end). Returns cutters.size() when every cut was done;
// otherwise the index of the refused cutter, with out a copy of a and the
// reason in `reason` when given.
std::size_t booleanDifferenceChain(const MESH::EDITING::editMeshNode& a,
                                   const std::vector<const MESH::EDITING::editMeshNode*>& cutters,
                                   MESH::EDITING::editMeshNode& out, const char** reason = nullptr);

// Every live four-corner face becomes two triangles.
void triangulateAllQuads(MESH::EDITING::editMeshNode& mesh);

} // namespace NUX::ORTHOENGINE
