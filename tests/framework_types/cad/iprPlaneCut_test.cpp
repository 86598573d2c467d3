#include "framework_types/cad/iprPlaneCut.h"

#include "tests/framework_types/cad/closedBox.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cuttest;
using NUX::MATH::plane3;

namespace {

plane3<float> planeThrough(const point3f& p, point3f n)
{
    n.normalize();
    return plane3<float>::fromPointNormal(p, n);
}

} // namespace

TEST(iprPlaneCut, aBoxCutByPlanesStaysClosedWithItsCapInThePlane)
{
    const editMeshNode box = closedBox({-2, -1, -3}, {2, 1, 3}, 5);
    ASSERT_EQ(openEdges(box), 0);
    ASSERT_NEAR(signedVolume(box), 4.0 * 2.0 * 6.0, 1e-3);
    struct cutCase {
        const char* name;
        point3f point;
        point3f normal;
        double volume;
    };
    // Planes along, across and through the grid of the box's vertices.
    const cutCase cases[] = {
        {"x = 1.25 off the grid", {1.25f, 0, 0}, {1, 0, 0}, 3.25 * 2.0 * 6.0},
        {"x = -0.4 on the grid", {-0.4f, 0, 0}, {1, 0, 0}, 1.6 * 2.0 * 6.0},
        {"z = 1 facing -z", {0, 0, 1}, {0, 0, -1}, 4.0 * 2.0 * 2.0},
        {"oblique", {0.3f, 0.1f, 0.2f}, {1, 0.5f, 0.25f}, -1.0},
    };
    for (const cutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const plane3<float> plane = planeThrough(c.point, c.normal);
        editMeshNode result;
        ASSERT_TRUE(NUX::CADENGINE::computeIPR(box, plane, result, u""));
        EXPECT_EQ(openEdges(result), 0);
        float farthest = -1e9f;
        int onCut = 0;
        for (NUX::ulong32 v = 0; v < result.vn(); ++v) {
            const float d = plane.signedDistance(result.vPos(v));
            farthest = std::max(farthest, d);
            onCut += std::fabs(d) < 1e-4f;
        }
        EXPECT_LE(farthest, 1e-4f);
        EXPECT_GE(onCut, 3);
        const double volume = signedVolume(result);
        EXPECT_GT(volume, 0.0);
        if (c.volume > 0.0) {
            EXPECT_NEAR(volume, c.volume, 1e-3);
        }
        EXPECT_LT(volume, signedVolume(box));
    }
}

TEST(iprPlaneCut, aPlaneThatKeepsNothingOrEverything)
{
    const editMeshNode box = closedBox({0, 0, 0}, {1, 1, 1}, 2);
    editMeshNode result;
    // Everything in front: nothing kept, a clear failure.
    EXPECT_FALSE(NUX::CADENGINE::computeIPR(box, planeThrough({-1, 0, 0}, {1, 0, 0}), result, u""));
    EXPECT_EQ(result.fn(), 0u);
    // A zero normal cuts nothing and is refused.
    EXPECT_FALSE(NUX::CADENGINE::computeIPR(box, plane3<float>({0, 0, 0}, 0.0f), result, u""));
    // Everything behind: the mesh's faces unchanged.
    ASSERT_TRUE(NUX::CADENGINE::computeIPR(box, planeThrough({2, 0, 0}, {1, 0, 0}), result, u""));
    EXPECT_EQ(result.fn(), box.fn());
    EXPECT_NEAR(signedVolume(result), 1.0, 1e-5);
    // A plane on the box's face keeps the box whole (the face lies on it).
    ASSERT_TRUE(NUX::CADENGINE::computeIPR(box, planeThrough({1, 0, 0}, {1, 0, 0}), result, u""));
    EXPECT_EQ(openEdges(result), 0);
    EXPECT_NEAR(signedVolume(result), 1.0, 1e-5);
}

TEST(iprPlaneCut, anOpenSurfaceIsCappedAcrossItsCut)
{
    // A box without its bottom (like a crown open at the gum line).
    editMeshNode box = closedBox({0, 0, 0}, {2, 2, 2}, 2);
    editMeshNode open;
    for (NUX::ulong32 v = 0; v < box.vn(); ++v)
        open.addVertex(box.vPos(v));
    for (NUX::ulong32 f = 0; f < box.fn(); ++f) {
        bool bottom = true;
        for (NUX::ulong32 i = 0; i < 3; ++i)
            bottom &= box.vPos(box.fV(f, i)).y == 0.0f;
        if (!bottom)
            open.addTriFace(box.fV(f, 0), box.fV(f, 1), box.fV(f, 2));
    }
    const int openBefore = openEdges(open);
    ASSERT_GT(openBefore, 0);
    editMeshNode result;
    ASSERT_TRUE(NUX::CADENGINE::computeIPR(open, planeThrough({1.5f, 0, 0}, {1, 0, 0}), result, u""));
    const auto [lo, hi] = extent(result);
    EXPECT_NEAR(hi.x, 1.5f, 1e-5f);
    // The cut face is capped: the opening at the cut is closed, the gum-line
    // border (now shorter, plus the cap's bottom chord) stays open.
    int capFaces = 0;
    for (NUX::ulong32 f = 0; f < result.fn(); ++f) {
        bool onPlane = true;
        for (NUX::ulong32 i = 0; i < 3; ++i)
            onPlane &= std::fabs(result.vPos(result.fV(f, i)).x - 1.5f) < 1e-5f;
        capFaces += onPlane;
    }
    EXPECT_GT(capFaces, 0);
    EXPECT_GT(openEdges(result), 0);
}
