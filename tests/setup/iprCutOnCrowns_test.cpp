// The IPR cut on generated crowns: two central incisors of a synthetic arch
// (open surfaces, bordered at the gum line) reduced where they meet.
#include "setup/iprCut.h"

#include "segmentation/toothSegmentationDescriptor.h"
#include "setup/vsLayerDescriptor.h"
#include "testing/archGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

using point3f = NUX::MATH::point3<float>;
using matrix4f = NUX::MATH::matrix4<float>;
using NUX::MESH::EDITING::editMeshNode;

namespace {

editMeshNode crownOf(const NUX::fixtures::fixtureMesh& mesh, int fdi)
{
    editMeshNode node;
    std::vector<NUX::ulong32> map(mesh.vertices.size(), 0xFFFFFFFFu);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (mesh.labels[f] != fdi)
            continue;
        NUX::ulong32 v[3];
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t p = mesh.faces[f][c];
            if (map[p] == 0xFFFFFFFFu) {
                const auto q = mesh.vertex(p);
                map[p] = node.addVertex(float(q.x), float(q.y), float(q.z));
            }
            v[c] = map[p];
        }
        node.addTriFace(v[0], v[1], v[2]);
    }
    return node;
}

point3f toFloat(const NUX::fixtures::vec3& v)
{
    return {float(v.x), float(v.y), float(v.z)};
}

} // namespace

TEST(iprCutOnCrowns, twoIncisorsAreReducedWhereTheyMeet)
{
    NUX::fixtures::archParams params;
    params.seed = 11;
    params.targetTriangles = 30000;
    const NUX::fixtures::archPair arches = NUX::fixtures::generateArches(params);
    const auto& upper = arches.upper;
    const auto* right = upper.tooth(11);
    const auto* left = upper.tooth(21);
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left, nullptr);

    toothSegmentationDescriptor segmentation;
    segmentation.teeth[7] = crownOf(upper.mesh, 11);
    segmentation.teeth[8] = crownOf(upper.mesh, 21);
    ASSERT_GT(segmentation.teeth[7].fn(), 100u);
    vsLayerDescriptor layer;
    std::vector<NUX::wstring> files;
    segmentation.teeth.cloneTo(&layer.teethModels, files);

    // The contact plane between the two mesial contacts, its normal from
    // tooth B (21) towards tooth A (11).
    const point3f a = toFloat(right->centre), b = toFloat(left->centre);
    const point3f contact = (toFloat(right->mesialContact) + toFloat(left->mesialContact)) * 0.5f;
    iprDescriptor::IprData entry;
    entry.ToothAbsIndex0 = 7;
    entry.ToothAbsIndex1 = 8;
    entry.Plane = NUX::MATH::plane3<float>::fromPointNormal(contact, (a - b).normalized());
    entry.Thickness = 0.3f;
    entry.Who = 2;
    const std::uint32_t facesBefore = layer.teethModels[7].fn();
    ASSERT_TRUE(computeIprCut(0, segmentation, layer, matrix4f(true), matrix4f(true), entry));

    // Nothing of either crown is left within 0.15 of the contact plane on its
    // side, and most of each crown is still there.
    auto nearest = [&](const editMeshNode& m, float sign) {
        float closest = FLT_MAX;
        for (NUX::ulong32 v = 0; v < m.vn(); ++v)
            closest = std::min(closest, sign * entry.Plane.signedDistance(m.vPos(v)));
        return closest;
    };
    EXPECT_GE(nearest(layer.teethModels[7], 1.0f), 0.15f - 1e-4f);
    EXPECT_GE(nearest(layer.teethModels[8], -1.0f), 0.15f - 1e-4f);
    EXPECT_NEAR(nearest(layer.teethModels[7], 1.0f), 0.15f, 1e-3f);
    EXPECT_GT(layer.teethModels[7].fn(), facesBefore / 2);
    ASSERT_EQ(layer.ipr.list.size(), 1u);
}
