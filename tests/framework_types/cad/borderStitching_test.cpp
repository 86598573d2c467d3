#include "framework_types/cad/borderStitchingFunctor.h"
#include "framework_types/cad/refineBorderToStitch.h"
#include "framework_types/cad/relaxStitchedBorder.h"
#include "tests/cadengine/cadTestMeshes.h"

#include "engine_types/mesh/algo/holeFilling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using NUX::ulong32;
using NUX::CADENGINE::borderStitchingFunctor;
using NUX::MESH::editMesh;
using NUX::MESH::EDITING::editMeshNode;
using P = NUX::MATH::point3<float>;
namespace HF = NUX::MESH::ALGO::HOLEFILLING;

namespace {

std::vector<P> circle(float r, int n, float z = 0)
{
    std::vector<P> c;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265358979323846 * i / n;
        c.push_back({float(r * std::cos(a)), float(r * std::sin(a)), z});
    }
    return c;
}

std::vector<std::vector<ulong32>> loopsOf(editMeshNode& node)
{
    std::vector<std::vector<ulong32>> loops;
    HF::trivialHoleFilling(node, loops);
    return loops;
}

// The disc of radius 10 with its centre hole of radius 2 (14 border vertices).
struct holedDisc {
    editMeshNode mesh = cadTestMeshes::disc(14);
    std::vector<ulong32> hole;
    holedDisc()
    {
        cadTestMeshes::cutCentre(mesh, 14);
        for (auto& l : loopsOf(mesh))
            if (l.size() == 14) hole = l;
    }
};

const borderStitchingFunctor stitcher(borderStitchingFunctor::HOLE_FILLING_METHOD_POLYGON);

} // namespace

TEST(refineBorderToStitch, keepsThePointsAndSpacesTheClosedCurve)
{
    const std::vector<P> square = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    std::vector<P> out;
    NUX::CADENGINE::refineBorderToStitch(square, 0.3f, out);
    ASSERT_EQ(out.size(), 16u); // four corners, each side (the closing one too) in four parts
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float gap = out[i].distance(out[(i + 1) % out.size()]);
        EXPECT_GT(gap, 0.2f);
        EXPECT_LE(gap, 0.3f);
    }
    EXPECT_EQ(out[0], square[0]);
    EXPECT_EQ(out[4], square[1]);
    EXPECT_EQ(out[8], square[3]);

    NUX::CADENGINE::refineBorderToStitch(square, 0.0f, out);
    EXPECT_EQ(out.size(), 4u); // repeats dropped, nothing inserted
    NUX::CADENGINE::refineBorderToStitch({}, 0.2f, out);
    EXPECT_TRUE(out.empty());
}

// The hole's border is joined to an outline inside the hole: the border then
// runs through the outline's points, the cap closes it, and the mesh stays
// manifold and oriented, whichever way round the loop and curve are given.
TEST(borderStitchingFunctor, joinsTheHoleToTheOutlineAndCapsIt)
{
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        holedDisc d;
        ASSERT_EQ(d.hole.size(), 14u);
        std::vector<P> curve = circle(1.6f, 30);
        if (reversed) {
            std::reverse(d.hole.begin(), d.hole.end());
            std::reverse(curve.begin(), curve.end());
        }
        std::vector<std::uint32_t> border;
        std::uint32_t cap = 0;
        EXPECT_EQ(stitcher(d.mesh, d.hole, curve, std::vector<unsigned char>(curve.size(), 1), border, cap, 0.25f, 1,
                           1, 0, 0, 100, 0),
                  borderStitchingFunctor::BORDER_STITCHING_OK);
        const editMesh& m = *d.mesh.getEditMesh();
        ASSERT_EQ(border.size(), curve.size());
        for (std::uint32_t v : border)
            EXPECT_TRUE(std::any_of(curve.begin(), curve.end(), [&](const P& p) { return p == m.vPos(v); }));
        ASSERT_LT(cap, m.fn());
        EXPECT_EQ(m.F2VNUM(cap), curve.size());
        auto a = cadTestMeshes::audit(d.mesh);
        EXPECT_EQ(a.borderLoops, 1u); // only the rim: the cap closes the new border
        EXPECT_TRUE(a.isCleanManifold());

        d.mesh.getEditMesh()->deleteFace(cap);
        const auto loops = loopsOf(d.mesh);
        ASSERT_EQ(loops.size(), 2u);
        const auto& inner = loops[0].size() == border.size() ? loops[0] : loops[1];
        EXPECT_TRUE(std::is_permutation(inner.begin(), inner.end(), border.begin()));
    }
}

// An outline that runs along the hole's own edges (the hole was cut along
// it) is joined by taking the hole's border as it is: no vertex is added and
// no face without area appears; the cap closes the hole.
TEST(borderStitchingFunctor, outlineOnTheHoleIsTheHoleItself)
{
    holedDisc d;
    ASSERT_EQ(d.hole.size(), 14u);
    const editMesh& m = *d.mesh.getEditMesh();
    std::vector<P> loopPoints;
    for (ulong32 v : d.hole) loopPoints.push_back(m.vPos(v));
    std::vector<P> curve;
    NUX::CADENGINE::refineBorderToStitch(loopPoints, 0.2f, curve);
    ASSERT_GT(curve.size(), 2 * d.hole.size());
    const ulong32 vn = m.vn(), fn = m.fn();
    std::vector<std::uint32_t> border;
    std::uint32_t cap = 0;
    ASSERT_EQ(stitcher(d.mesh, d.hole, curve, {}, border, cap, 0.25f, 1, 1, 0, 0, 100, 0),
              borderStitchingFunctor::BORDER_STITCHING_OK);
    EXPECT_EQ(m.vn(), vn);
    EXPECT_EQ(m.fn(), fn + 1); // the cap alone
    EXPECT_TRUE(std::is_permutation(border.begin(), border.end(), d.hole.begin(), d.hole.end()));
    const auto a = cadTestMeshes::audit(d.mesh);
    EXPECT_TRUE(a.isCleanManifold());
    EXPECT_EQ(a.borderLoops, 1u);

    // Moved off the edges by more than the tolerance of the test, the same
    // outline is stitched with a strip of its own points.
    holedDisc e;
    std::vector<P> shifted = curve;
    for (P& p : shifted) p = p * 0.9f;
    ASSERT_EQ(stitcher(e.mesh, e.hole, shifted, {}, border, cap, 0.25f, 1, 1, 0, 0, 100, 0),
              borderStitchingFunctor::BORDER_STITCHING_OK);
    EXPECT_EQ(border.size(), shifted.size());
}

TEST(borderStitchingFunctor, refusesWhatItCannotJoinAndLeavesTheMesh)
{
    holedDisc d;
    const ulong32 fn = d.mesh.getEditMesh()->fn(), vn = d.mesh.getEditMesh()->vn();
    const std::vector<P> curve = circle(1.6f, 30);
    std::vector<unsigned char> mask(curve.size(), 1);
    struct row {
        const char* what;
        std::vector<std::uint32_t> loop;
        std::vector<P> curve;
        std::vector<unsigned char> mask;
        borderStitchingFunctor::border_stitching_ret_t expect;
    };
    std::vector<P> far = curve;
    for (P& p : far) p.x += 20;
    std::vector<unsigned char> twoKept(curve.size(), 0);
    twoKept[0] = twoKept[5] = 1;
    const std::vector<row> rows = {
        {"open chain", {1, 2, 3}, curve, mask, borderStitchingFunctor::BORDER_STITCHING_BAD_LOOP},
        {"two-vertex loop", {d.hole[0], d.hole[1]}, curve, mask, borderStitchingFunctor::BORDER_STITCHING_BAD_LOOP},
        {"two-point curve", d.hole, {curve[0], curve[1]}, {1, 1}, borderStitchingFunctor::BORDER_STITCHING_BAD_CURVE},
        {"masked curve", d.hole, curve, twoKept, borderStitchingFunctor::BORDER_STITCHING_BAD_CURVE},
        {"far curve", d.hole, far, mask, borderStitchingFunctor::BORDER_STITCHING_FAR_LOOP},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<std::uint32_t> border = {7};
        std::uint32_t cap = 0;
        EXPECT_EQ(stitcher(d.mesh, r.loop, r.curve, r.mask, border, cap, 0.25f, 1, 1, 0, 0, 100, 0), r.expect);
        EXPECT_TRUE(border.empty());
        EXPECT_EQ(cap, editMesh::invalid);
        EXPECT_EQ(d.mesh.getEditMesh()->fn(), fn);
        EXPECT_EQ(d.mesh.getEditMesh()->vn(), vn);
    }

    // Without the cap switch the new border is left open.
    std::vector<std::uint32_t> border;
    std::uint32_t cap = 0;
    EXPECT_EQ(stitcher(d.mesh, d.hole, curve, mask, border, cap, 0.25f, 0, 1, 0, 0, 100, 0),
              borderStitchingFunctor::BORDER_STITCHING_OK);
    EXPECT_EQ(cap, editMesh::invalid);
    EXPECT_EQ(cadTestMeshes::audit(d.mesh).borderLoops, 2u);
}

TEST(relaxStitchedBorder, settlesNearVerticesOntoTheReference)
{
    editMeshNode reference = cadTestMeshes::disc(12); // z = 0, radius 10
    editMeshNode mesh = cadTestMeshes::disc(12);
    editMesh& m = *mesh.getEditMesh();
    m.vPos(3).z = 0.5f;
    m.vPos(4).z = 3.0f; // beyond reach: drawn away from the arch
    std::vector<std::uint32_t> border = {3, 4, 5, 99999};
    EXPECT_EQ(NUX::CADENGINE::relaxStitchedBorder(reference, border, mesh), 1u);
    EXPECT_NEAR(m.vPos(3).z, 0.0f, 1e-5f);
    EXPECT_EQ(m.vPos(4).z, 3.0f);

    editMeshNode empty;
    m.vPos(3).z = 0.5f;
    EXPECT_EQ(NUX::CADENGINE::relaxStitchedBorder(empty, border, mesh), 0u);
    EXPECT_EQ(m.vPos(3).z, 0.5f);

    // A reference face whose corners all lie far beyond reach still takes a
    // vertex that lies near its inside.
    editMeshNode big;
    {
        editMesh& b = *big.getEditMesh();
        b.addVertex({-40, -40, 0});
        b.addVertex({40, -40, 0});
        b.addVertex({0, 40, 0});
        b.addTriFace(0, 1, 2);
        b.computeEVEF();
    }
    m.vPos(3) = {1.0f, 2.0f, 0.75f};
    std::vector<std::uint32_t> one = {3};
    EXPECT_EQ(NUX::CADENGINE::relaxStitchedBorder(big, one, mesh), 1u);
    EXPECT_NEAR(m.vPos(3).z, 0.0f, 1e-5f);
    EXPECT_NEAR(m.vPos(3).x, 1.0f, 1e-5f);
}
