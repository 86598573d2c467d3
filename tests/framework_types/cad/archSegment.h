// One tooth's region of the synthetic arch as an edit mesh, for computations
// tested on a segment of a model rather than the whole arch.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <vector>

namespace NUX::testing {

// The region of the lower molar 36 and its gum on the synthetic arch.
template <class P>
bool inMolar36Region(const P& q)
{
    return q.x > 5 && (q.y < -23.5) && (q.y > -33);
}

// Copies into `node` the faces of `mesh` whose three corners pass `keep`,
// their vertices numbered anew, with the adjacency built.
template <class Mesh, class Keep>
void copyKeptFaces(const Mesh& mesh, Keep keep, MESH::EDITING::editMeshNode& node)
{
    auto& m = *node.getEditMesh();
    std::vector<unsigned> map(mesh.vertices.size(), ~0u);
    for (const auto& t : mesh.faces) {
        if (!keep(mesh.vertices[t[0]]) || !keep(mesh.vertices[t[1]]) || !keep(mesh.vertices[t[2]]))
            continue;
        unsigned v[3];
        for (int k = 0; k < 3; ++k) {
            if (map[t[k]] == ~0u) {
                const auto& q = mesh.vertices[t[k]];
                map[t[k]] = m.addVertex({float(q.x), float(q.y), float(q.z)});
            }
            v[k] = map[t[k]];
        }
        m.addTriFace(v[0], v[1], v[2]);
    }
    m.computeEVEF();
}

} // namespace NUX::testing
