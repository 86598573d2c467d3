// Meshes for the cadengine tests: a fanned disc with a hole at its centre,
// arches with their teeth cut out along the labels, and the audit of an
// editable mesh.
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "tests/engine_types/mesh/algo/algoFixtures.h"
#include "testing/archGenerator.h"
#include "testing/meshAudit.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace cadTestMeshes {

using NUX::ulong32;
using NUX::MESH::editMesh;
using NUX::MESH::EDITING::editMeshNode;

// Disc of radius 10 in z = height(x, y), counter-clockwise seen from +z: a
// centre (vertex 0) fanned to an inner ring of `inner` vertices at radius 2
// (faces 0 .. inner-1), zipped to an outer ring of 40 vertices.
inline editMeshNode disc(ulong32 inner, const std::function<float(float, float)>& height = nullptr)
{
    constexpr double pi = 3.14159265358979323846;
    editMeshNode node;
    editMesh& m = *node.getEditMesh();
    const ulong32 outer = 40;
    auto add = [&](double x, double y) {
        m.addVertex({float(x), float(y), height ? height(float(x), float(y)) : 0.0f});
    };
    add(0, 0);
    for (ulong32 i = 0; i < inner; ++i) add(2 * std::cos(2 * pi * i / inner), 2 * std::sin(2 * pi * i / inner));
    for (ulong32 i = 0; i < outer; ++i) add(10 * std::cos(2 * pi * i / outer), 10 * std::sin(2 * pi * i / outer));
    for (ulong32 i = 0; i < inner; ++i) m.addTriFace(0, 1 + i, 1 + (i + 1) % inner);
    auto in = [&](ulong32 i) { return 1 + i % inner; };
    auto out = [&](ulong32 j) { return 1 + inner + j % outer; };
    ulong32 i = 0, j = 0;
    while (i < inner || j < outer) {
        const bool takeInner = j == outer || (i < inner && double(i + 1) / inner < double(j + 1) / outer);
        if (takeInner) {
            m.addTriFace(in(i), out(j), in(i + 1));
            ++i;
        } else {
            m.addTriFace(in(i), out(j), out(j + 1));
            ++j;
        }
    }
    m.computeEVEF();
    return node;
}

// Deletes the centre fan: a hole bounded by the inner ring.
inline void cutCentre(editMeshNode& node, ulong32 inner)
{
    for (ulong32 f = 0; f < inner; ++f) node.getEditMesh()->deleteFace(f);
    node.getEditMesh()->computeEVEF();
}

using algoFixtures::toFixture;

inline NUX::fixtures::meshAudit audit(const editMeshNode& node)
{
    return NUX::fixtures::meshAudit::of(toFixture(*node.getEditMesh()));
}

inline editMeshNode fromFixture(const NUX::fixtures::fixtureMesh& f)
{
    editMeshNode node;
    *node.getEditMesh() = algoFixtures::fromFixture(f);
    return node;
}

// The arch with the faces labelled with the given teeth deleted.
inline editMeshNode cutTeeth(const NUX::fixtures::archFixture& arch, const std::vector<int>& fdi)
{
    editMeshNode node = fromFixture(arch.mesh);
    for (std::size_t f = 0; f < arch.mesh.faces.size(); ++f)
        if (std::find(fdi.begin(), fdi.end(), arch.mesh.labels[f]) != fdi.end())
            node.getEditMesh()->deleteFace(ulong32(f));
    node.getEditMesh()->computeEVEF();
    return node;
}

} // namespace cadTestMeshes
