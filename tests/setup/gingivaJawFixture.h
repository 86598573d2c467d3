// A segmented synthetic jaw for the gingiva tests and benchmark: the arch
// fixture cut by its face labels into the gingiva and one crown per tooth
// position, each tooth's cut outline on its margin.
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "setup/setupDescriptor.h"
#include "testing/archGenerator.h"

#include <cstdint>
#include <vector>

namespace gingivaJawFixture {

using NUX::MATH::point3;

// Tooth position 0..15 of an FDI number (patient's right to left).
inline int positionOf(int fdi)
{
    const int q = fdi / 10, d = fdi % 10;
    return (q == 1 || q == 4) ? 8 - d : 7 + d;
}

inline point3<float> toPoint(const NUX::fixtures::vec3& v) { return {float(v.x), float(v.y), float(v.z)}; }

// Copies the faces of `arch` with `label` into node.
inline void cutByLabel(const NUX::fixtures::archFixture& arch, int label, NUX::MESH::EDITING::editMeshNode& node)
{
    auto& m = *node.getEditMesh();
    std::vector<NUX::ulong32> map(arch.mesh.vertices.size(), 0xFFFFFFFFu);
    for (std::size_t f = 0; f < arch.mesh.faces.size(); ++f) {
        if (arch.mesh.labels[f] != label) continue;
        NUX::ulong32 v[3];
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t p = arch.mesh.faces[f][c];
            if (map[p] == 0xFFFFFFFFu) map[p] = m.addVertex(toPoint(arch.mesh.vertex(p)));
            v[c] = map[p];
        }
        m.addTriFace(v[0], v[1], v[2]);
    }
    m.computeEdges(false);
    m.computeVE(true);
}

// The jaw of `arch` as a segmented setup; fdiAt[position] receives the FDI
// number of each position (0 where no tooth).
inline void fillSetup(const NUX::fixtures::archFixture& arch, setupDescriptor& setup, std::vector<int>* fdiAt = nullptr)
{
    auto& seg = setup.segmentation;
    if (fdiAt != nullptr) fdiAt->assign(16, 0);
    for (const auto& t : arch.teeth) {
        const int i = positionOf(t.fdi);
        if (i < 0 || i >= 16) continue;
        if (fdiAt != nullptr) (*fdiAt)[static_cast<std::size_t>(i)] = t.fdi;
        cutByLabel(arch, t.fdi, seg.teeth[i]);
        seg.toothRoots[i] = seg.teeth[i];
        seg.extractionPlugs[i] = seg.teeth[i];
        for (const auto& p : t.margin) {
            seg.cutOutlines[static_cast<std::size_t>(i)].controlPoints.emplace_back(toPoint(p), 0u, 0u);
            seg.userOutlines[static_cast<std::size_t>(i)].controlPoints.emplace_back(toPoint(p), 0u, 0u);
        }
    }
    cutByLabel(arch, 0, seg.gingiva[0]);
}

inline NUX::fixtures::archFixture lowerArch(int targetTriangles, std::uint64_t seed = 5)
{
    NUX::fixtures::archParams params;
    params.seed = seed;
    params.kind = NUX::fixtures::archKind::scan;
    params.targetTriangles = targetTriangles;
    return NUX::fixtures::archGenerator(params).arch(NUX::fixtures::jaw::lower);
}

} // namespace gingivaJawFixture
