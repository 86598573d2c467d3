// Synthetic arch fixtures in the jaw frame of the segmentation (y up): crowns
// cut out by their labels, roots models, and a mesh audit of engine meshes.
#pragma once

#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/editMeshNode.h"
#include "testing/archGenerator.h"
#include "testing/meshAudit.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace segtest {

inline NUX::MATH::point3<float> yUp(const NUX::fixtures::vec3& v)
{
    return {float(v.x), float(v.z), float(-v.y)};
}

// Tooth position 0..15 of an FDI number (right third molar to left).
inline int positionOf(int fdi)
{
    const int quadrant = fdi / 10, n = fdi % 10;
    return quadrant == 1 || quadrant == 4 ? 8 - n : 7 + n;
}

// The faces of mesh whose label passes `keep`, in the jaw frame.
inline NUX::MESH::EDITING::editMeshNode labelled(const NUX::fixtures::fixtureMesh& mesh,
                                                 const std::function<bool(int)>& keep)
{
    NUX::MESH::EDITING::editMeshNode node;
    auto& m = *node.getEditMesh();
    std::vector<NUX::ulong32> map(mesh.vertices.size(), 0xFFFFFFFFu);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (!keep(mesh.labels.empty() ? 0 : mesh.labels[f]))
            continue;
        NUX::ulong32 v[3];
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t p = mesh.faces[f][c];
            if (map[p] == 0xFFFFFFFFu)
                map[p] = m.addVertex(yUp(mesh.vertex(p)));
            v[c] = map[p];
        }
        m.addTriFace(v[0], v[1], v[2]);
    }
    return node;
}

// Closes every hole smaller than the crown's margin loop, as the cut's mesh
// check leaves a crown: open only along its margin.
inline void closeSmallHoles(NUX::MESH::EDITING::editMeshNode& crown)
{
    std::vector<std::vector<NUX::ulong32>> loops;
    NUX::MESH::ALGO::HOLEFILLING::trivialHoleFilling(crown, loops);
    if (loops.size() < 2)
        return;
    std::size_t largest = 0;
    for (const auto& loop : loops)
        largest = std::max(largest, loop.size());
    NUX::MESH::ALGO::HOLEFILLING::computeHoleFillingParams params;
    params.maxHoleDiameter = 0;
    params.maxHoleEdges = std::int32_t(largest) - 1;
    NUX::MESH::ALGO::HOLEFILLING::computeTriangulateHole(crown, params);
    // A gap the filler leaves open because every patch would cross the
    // crown (a slit where the labels wind) is closed by one polygon: these
    // tests need a crown open only along its margin, not a clean cap.
    std::vector<std::vector<NUX::ulong32>> left;
    NUX::MESH::ALGO::HOLEFILLING::trivialHoleFilling(crown, left);
    std::erase_if(left, [&](const auto& loop) { return loop.size() >= largest; });
    if (!left.empty())
        NUX::MESH::ALGO::HOLEFILLING::addPolyFaces(crown, left);
    crown.getEditMesh()->compact();
    crown.getEditMesh()->computeEVEF();
}

inline NUX::fixtures::meshAudit audit(const NUX::MESH::EDITING::editMeshNode& node)
{
    NUX::fixtures::fixtureMesh f;
    const auto& m = *node.getEditMesh();
    for (NUX::ulong32 v = 0; v < m.vn(); ++v)
        f.vertices.push_back({m.vPos(v).x, m.vPos(v).y, m.vPos(v).z});
    for (NUX::ulong32 i = 0; i < m.fn(); ++i) {
        if (m.isFaceDeleted(i))
            continue;
        for (NUX::ulong32 k = 1; k + 1 < m.fVNum(i); ++k)
            f.faces.push_back({m.fV(i, 0), m.fV(i, k), m.fV(i, k + 1)});
    }
    f.removeUnusedVertices();
    return NUX::fixtures::meshAudit::of(f);
}

} // namespace segtest
