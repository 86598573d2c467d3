// The IPR cut on generated crowns: neighbouring crowns of a synthetic
// patient (open surfaces, bordered at the gum line) reduced where they meet.
// 27 cuts through the exact kernel: a slow test.
#include "setup/iprCut.h"

#include "engine_types/math/kdTree.h"
#include "segmentation/toothSegmentationDescriptor.h"
#include "setup/vsLayerDescriptor.h"
#include "testing/archGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

using point3f = NUX::MATH::point3<float>;
using matrix4f = NUX::MATH::matrix4<float>;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// The faces of `mesh` labelled `fdi` (all of them for an unlabelled mesh).
editMeshNode crownOf(const NUX::fixtures::fixtureMesh& mesh, int fdi)
{
    editMeshNode node;
    std::vector<NUX::ulong32> map(mesh.vertices.size(), 0xFFFFFFFFu);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (!mesh.labels.empty() && mesh.labels[f] != fdi)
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

} // namespace

// Every reduction between neighbouring crowns of both arches, for each Who:
// the plane is fitted at the real contact (each crown within half the
// contact gap of it) and each side loses what the entry's text line shows,
// measured along the plane's normal.
TEST(iprCutOnCrowns, eachSideLosesWhatTheEntryShows)
{
    NUX::fixtures::archParams params;
    params.seed = 11;
    const NUX::fixtures::archGenerator generator(params);
    using NUX::fixtures::jaw;
    struct pair {
        jaw which;
        int a, b;
    };
    const pair pairs[] = {{jaw::upper, 11, 21}, {jaw::upper, 12, 11}, {jaw::upper, 22, 21},
                          {jaw::upper, 14, 13}, {jaw::upper, 26, 27},
                          {jaw::lower, 31, 41}, {jaw::lower, 32, 31}, {jaw::lower, 42, 43}, {jaw::lower, 45, 46}};
    const float thickness = 0.3f;
    float worstSide = 0.0f, worstPlane = 0.0f;
    for (const pair& p : pairs) {
        // The crowns as they stand in the arch, each a whole surface up to
        // its margin.
        toothSegmentationDescriptor segmentation;
        segmentation.teeth[0] = crownOf(generator.crown(p.which, p.a, 0.25).mesh, 0);
        segmentation.teeth[1] = crownOf(generator.crown(p.which, p.b, 0.25).mesh, 0);
        ASSERT_GT(segmentation.teeth[0].fn(), 100u) << p.a;
        ASSERT_GT(segmentation.teeth[1].fn(), 100u) << p.b;
        for (int who = 0; who <= 2; ++who) {
            SCOPED_TRACE(::testing::Message() << p.a << "-" << p.b << ", Who " << who);
            vsLayerDescriptor layer;
            std::vector<NUX::wstring> files;
            segmentation.teeth.cloneTo(&layer.teethModels, files);
            iprDescriptor::IprData entry;
            entry.ToothAbsIndex0 = 0;
            entry.ToothAbsIndex1 = 1;
            entry.Thickness = thickness;
            entry.Who = who;
            ASSERT_TRUE(computeIprCut(0, segmentation, layer, matrix4f(true), matrix4f(true), entry));
            ASSERT_EQ(layer.ipr.list.size(), 1u);
            const auto plane = layer.ipr.list[0].Plane;
            ASSERT_NEAR(plane.normal.length(), 1.0f, 1e-4f);
            // Reach of a crown towards its neighbour at the contact (over its
            // vertices within `radius` of the neighbour as it was): how far
            // past the plane it comes (the normal points from B to A).
            auto reach = [&](const editMeshNode& m, const editMeshNode& other, float sign, float radius) {
                std::vector<float> xyz;
                for (NUX::ulong32 w = 0; w < other.vn(); ++w)
                    xyz.insert(xyz.end(), {other.vPos(w).x, other.vPos(w).y, other.vPos(w).z});
                const NUX::MATH::SPATIAL::kdTree<float> tree(xyz.data(), other.vn());
                float r = -FLT_MAX;
                for (NUX::ulong32 v = 0; v < m.vn(); ++v) {
                    std::uint32_t index = 0;
                    float d2 = 0;
                    if (tree.getClosestPoint(m.vPos(v), index, d2) && d2 < radius * radius)
                        r = std::max(r, -sign * plane.signedDistance(m.vPos(v)));
                }
                return r;
            };
            const auto &crownA = segmentation.teeth[0], &crownB = segmentation.teeth[1];
            // Right at the contact both crowns come within 0.2 mm of the
            // plane, on either side (a plane inside a crown would stand
            // a millimetre or so off).
            const float offA = std::fabs(reach(crownA, crownB, 1.0f, 0.5f)), offB = std::fabs(reach(crownB, crownA, -1.0f, 0.5f));
            EXPECT_LT(offA, 0.2f) << "the plane lies at the contact";
            EXPECT_LT(offB, 0.2f) << "the plane lies at the contact";
            worstPlane = std::max({worstPlane, offA, offB});
            const float beforeA = reach(crownA, crownB, 1.0f, 1.5f), beforeB = reach(crownB, crownA, -1.0f, 1.5f);
            const float removedA = beforeA - reach(layer.teethModels[0], crownB, 1.0f, 1.5f + thickness);
            const float removedB = beforeB - reach(layer.teethModels[1], crownA, -1.0f, 1.5f + thickness);
            const float wantA = who == 0 ? thickness : who == 2 ? thickness / 2 : 0.0f;
            const float wantB = who == 1 ? thickness : who == 2 ? thickness / 2 : 0.0f;
            EXPECT_NEAR(removedA, wantA, 0.02f);
            EXPECT_NEAR(removedB, wantB, 0.02f);
            worstSide = std::max({worstSide, std::fabs(removedA - wantA), std::fabs(removedB - wantB)});
            // Most of each crown is still there.
            EXPECT_GT(layer.teethModels[0].fn(), segmentation.teeth[0].fn() / 2);
            EXPECT_GT(layer.teethModels[1].fn(), segmentation.teeth[1].fn() / 2);
        }
    }
    std::printf("IPR on crowns: each side within %.4f mm of its amount, the plane within %.4f mm of both crowns\n",
                worstSide, worstPlane);
}

