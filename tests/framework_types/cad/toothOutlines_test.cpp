// The shortest-path cut, the outlines of cycles and the outline network
// merge on a flat square grid, where the regions an outline encloses are
// known.
#include "framework_types/cad/cycleOutlines.h"
#include "framework_types/cad/outlineNetworkMerge.h"
#include "framework_types/cad/surfaceRegions.h"
#include "framework_types/cad/teethDijkstraSegmentation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using NUX::ulong32;
using NUX::CADENGINE::cadEngine;
using NUX::CADENGINE::outlineNetworkMerge;
using NUX::CADENGINE::outlineNetworkMergeResult;
using NUX::MESH::editMesh;
using NUX::MESH::EDITING::editMeshNode;
using polyline = NUX::MESH::EDITING::MODIFIER::polylineDescriptor;
using point3f = NUX::MATH::point3<float>;
namespace R = NUX::CADENGINE::REGIONS;

namespace {

// Square of side 20 centred on the origin in z = 0, 0.25 steps, counter-clockwise from +z.
editMeshNode grid()
{
    editMeshNode node;
    editMesh& m = *node.getEditMesh();
    const int n = 80;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) m.addVertex({-10.0f + 0.25f * float(i), -10.0f + 0.25f * float(j), 0.0f});
    auto v = [&](int i, int j) { return ulong32(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            m.addTriFace(v(i, j), v(i + 1, j), v(i + 1, j + 1));
            m.addTriFace(v(i, j), v(i + 1, j + 1), v(i, j + 1));
        }
    m.computeEVEF();
    return node;
}

polyline circle(float cx, float cy, float r, int points = 60)
{
    polyline p;
    for (int k = 0; k < points; ++k) {
        const float a = 2.0f * std::numbers::pi_v<float> * float(k) / float(points);
        p.controlPoints.emplace_back(point3f{cx + r * std::cos(a), cy + r * std::sin(a), 0.0f}, 0u, 0u);
    }
    return p;
}

double area(const editMeshNode& mesh)
{
    double a = 0;
    const auto& m = *mesh.getEditMesh();
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f)) a += R::faceArea(m, f);
    return a;
}

double maskArea(const editMeshNode& mesh, const std::vector<std::uint8_t>& mask)
{
    double a = 0;
    const auto& m = *mesh.getEditMesh();
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (mask[f]) a += R::faceArea(m, f);
    return a;
}

std::size_t loops(const editMeshNode& mesh)
{
    const auto& m = *mesh.getEditMesh();
    return R::regionBoundaries(m, std::vector<std::uint8_t>(m.fn(), 1)).size();
}

} // namespace

// A closed outline cuts the grid in two along its edges: the seed's side in
// `tooth`, the disc in `rest`, nothing lost; the disc's area is the
// circle's within the sampling.
TEST(teethDijkstraSegmentation, closedOutlineCutsTheSurfaceInTwo)
{
    editMeshNode mesh = grid();
    const polyline outline = circle(1.0f, -2.0f, 4.0f);
    cadEngine::teethDijkstraSegmentationParam p;
    editMeshNode tooth, rest;
    p.mesh = &mesh;
    p.borders = {&outline};
    p.closedBorders = {true};
    p.seedVertex = 0; // a corner, outside the circle
    p.tooth = &tooth;
    p.rest = &rest;
    ASSERT_TRUE(cadEngine::teethDijkstraSegmentation(p));
    EXPECT_EQ(tooth.getEditMesh()->fn() + rest.getEditMesh()->fn(), mesh.getEditMesh()->fn());
    EXPECT_NEAR(area(rest), std::numbers::pi * 16.0, 0.06 * std::numbers::pi * 16.0);
    EXPECT_EQ(loops(rest), 1u);
    EXPECT_EQ(loops(tooth), 2u);
    for (ulong32 v : p.cutLoop) EXPECT_NEAR(mesh.getEditMesh()->vPos(v).distance({1.0f, -2.0f, 0.0f}), 4.0f, 0.36f);

    // Seed inside: the outputs swap.
    editMeshNode tooth2, rest2;
    p.seedVertex = std::int32_t(40 * 81 + 44); // (1, 0)
    p.tooth = &tooth2;
    p.rest = &rest2;
    ASSERT_TRUE(cadEngine::teethDijkstraSegmentation(p));
    EXPECT_EQ(tooth2.getEditMesh()->fn(), rest.getEditMesh()->fn());
}

// Several closed borders cut at once (a ring between two circles apart from
// the rest); pieces that do not close and inputs that are missing give no cut.
TEST(teethDijkstraSegmentation, severalLoopsAndRefusedInputs)
{
    editMeshNode mesh = grid();
    const polyline outer = circle(0, 0, 6.0f), inner = circle(0, 0, 3.0f, 40);
    editMeshNode tooth, rest;
    cadEngine::teethDijkstraSegmentationParam p;
    p.mesh = &mesh;
    p.borders = {&outer, &inner};
    p.closedBorders = {false, false}; // both close on themselves
    p.seedVertex = std::int32_t(40 * 81 + 58); // (4.5, 0), in the ring
    p.tooth = &tooth;
    p.rest = &rest;
    ASSERT_TRUE(cadEngine::teethDijkstraSegmentation(p));
    EXPECT_NEAR(area(tooth), std::numbers::pi * 27.0, 0.08 * std::numbers::pi * 27.0); // the ring alone
    EXPECT_EQ(loops(tooth), 2u);
    EXPECT_EQ(tooth.getEditMesh()->fn() + rest.getEditMesh()->fn(), mesh.getEditMesh()->fn());

    polyline segment;
    segment.controlPoints.emplace_back(point3f{-3, 0, 0}, 0u, 0u);
    segment.controlPoints.emplace_back(point3f{3, 0, 0}, 0u, 0u);
    p.borders = {&segment};
    p.closedBorders = {false};
    EXPECT_FALSE(cadEngine::teethDijkstraSegmentation(p));
    p.tooth = nullptr;
    p.borders = {&outer};
    EXPECT_FALSE(cadEngine::teethDijkstraSegmentation(p));
}

// The cut on the mesh itself: what the loops cut off the largest piece
// (whichever side that is), pieces taken one after the other by deleting
// them, deleted faces never counted again.
TEST(teethDijkstraSegmentation, cutOffInPlaceTakesAllButTheLargestPiece)
{
    editMeshNode mesh = grid();
    editMesh& m = *mesh.getEditMesh();
    const double whole = area(mesh);
    std::vector<std::uint8_t> mask;
    std::vector<std::uint32_t> loop;

    // A small disc, then a ring with the disc it encloses, then a circle
    // holding most of the grid, where the outside is what comes off.
    const polyline disc = circle(-6.0f, -6.0f, 2.5f), outer = circle(3.0f, 3.0f, 5.0f), inner = circle(3.0f, 3.0f, 2.0f, 40);
    const polyline big = circle(0.0f, 0.0f, 9.5f, 120);
    struct row {
        std::vector<const polyline*> borders;
        std::vector<bool> closed;
        double expected;
    };
    const double pi = std::numbers::pi;
    const std::vector<row> rows = {
        {{&disc}, {true}, pi * 6.25},
        {{&outer, &inner}, {false, false}, pi * 25.0},
        {{&big}, {true}, whole - pi * 90.25},
    };
    for (const auto& r : rows) {
        editMeshNode fresh = grid();
        ASSERT_TRUE(NUX::CADENGINE::teethDijkstraCutOff(*fresh.getEditMesh(), r.borders, r.closed, mask, loop));
        EXPECT_NEAR(maskArea(fresh, mask), r.expected, 0.08 * r.expected);
        EXPECT_FALSE(loop.empty());
    }

    // Piece after piece from one mesh: the second cut ignores the first's deleted faces.
    ASSERT_TRUE(NUX::CADENGINE::teethDijkstraCutOff(m, {&disc}, {true}, mask, loop));
    const double first = maskArea(mesh, mask);
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (mask[f]) m.deleteFace(f);
    ASSERT_TRUE(NUX::CADENGINE::teethDijkstraCutOff(m, {&outer, &inner}, {false, false}, mask, loop));
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (mask[f]) {
            EXPECT_FALSE(m.isFaceDeleted(f));
        }
    EXPECT_NEAR(maskArea(mesh, mask), pi * 25.0, 0.08 * pi * 25.0);
    EXPECT_NEAR(area(mesh), whole - first, 1e-6 * whole);

    // A piece that closes on nothing gives no cut; a loop that separates
    // nothing (around the whole grid along its border) takes no face.
    polyline segment;
    segment.controlPoints.emplace_back(point3f{-3, 0, 0}, 0u, 0u);
    segment.controlPoints.emplace_back(point3f{3, 0, 0}, 0u, 0u);
    EXPECT_FALSE(NUX::CADENGINE::teethDijkstraCutOff(m, {&segment}, {false}, mask, loop));
    polyline rim;
    for (const point3f q : {point3f{-10, -10, 0}, point3f{10, -10, 0}, point3f{10, 10, 0}, point3f{-10, 10, 0}})
        rim.controlPoints.emplace_back(q, 0u, 0u);
    editMeshNode fresh = grid();
    ASSERT_TRUE(NUX::CADENGINE::teethDijkstraCutOff(*fresh.getEditMesh(), {&rim}, {true}, mask, loop));
    EXPECT_EQ(maskArea(fresh, mask), 0.0);
}

// The outline of a cycle: its pieces chained end to end whichever way each
// was drawn, indices out of range skipped, and of several closed loops the
// longest.
TEST(computePolylineFromCycle, chainsPiecesAndKeepsTheLongestLoop)
{
    const editMeshNode mesh = grid();
    polyline a, b, c;
    for (int i = 0; i <= 10; ++i) a.controlPoints.emplace_back(point3f{float(i) * 0.5f - 2.5f, -2.5f, 0}, 0u, 0u);
    for (int i = 10; i >= 0; --i) b.controlPoints.emplace_back(point3f{float(i) * 0.5f - 2.5f, 2.5f, 0}, 0u, 0u);
    c.controlPoints.emplace_back(point3f{2.5f, -2.5f, 0}, 0u, 0u);
    c.controlPoints.emplace_back(point3f{2.5f, 2.5f, 0}, 0u, 0u);
    const polyline big = circle(0, 0, 5.0f), small = circle(6, 6, 1.0f, 20);
    const std::vector<const polyline*> polylines = {&a, &b, &big, &small};
    const std::vector<const polyline*> edges = {&c};
    std::vector<NUX::CADENGINE::mergeMultiplePolylineDescriptor::cycle> cycles = {
        {{0, 1, 9}, {0}}, // a, b and the edge c, joined end to end (9: no such polyline)
        {{3, 2}, {}},     // two closed loops: the big one is the outline
        {{}, {}},         // nothing
    };
    std::vector<polyline> out;
    EXPECT_FALSE(NUX::CADENGINE::computePolylineFromCycle(mesh, cycles, polylines, edges, out, 0.018));
    ASSERT_EQ(out.size(), 3u);
    // a (11 points), c's far end (its near end is a's last), then b without
    // its first point (c's far end again).
    ASSERT_EQ(out[0].controlPoints.size(), 22u);
    EXPECT_EQ(out[0].controlPoints[10].position, (point3f{2.5f, -2.5f, 0}));
    EXPECT_EQ(out[0].controlPoints[11].position, (point3f{2.5f, 2.5f, 0}));
    EXPECT_EQ(out[0].controlPoints.back().position, (point3f{-2.5f, 2.5f, 0}));
    for (const auto& cp : out[0].controlPoints) EXPECT_LT(cp.faceIndex, mesh.getEditMesh()->fn());
    EXPECT_EQ(out[1].controlPoints.size(), big.controlPoints.size());
    EXPECT_TRUE(out[2].controlPoints.empty());
}

// The merge tables: apart, overlapping, enclosing nothing and empty outlines.
TEST(outlineNetworkMerge, mergeTables)
{
    const editMeshNode mesh = grid();
    struct row {
        const char* name;
        std::vector<polyline> outlines;
        std::size_t cycles;
        std::vector<std::uint32_t> nothing;
    };
    polyline degenerate;
    for (int i = 0; i < 4; ++i) degenerate.controlPoints.emplace_back(point3f{5.01f, 5.01f, 0}, 0u, 0u);
    const std::vector<row> table = {
        {"apart", {circle(-5, 0, 3), circle(5, 0, 3)}, 2, {}},
        {"overlapping", {circle(-2, 0, 3.5f), circle(2, 0, 3.5f)}, 2, {}},
        {"touching", {circle(-3, 0, 3), circle(3, 0, 3)}, 2, {}},
        {"enclosing nothing", {circle(-5, 0, 3), degenerate}, 2, {1}},
        {"empty skipped", {polyline(), circle(0, 0, 3), polyline()}, 1, {}},
    };
    for (const auto& r : table) {
        SCOPED_TRACE(r.name);
        outlineNetworkMergeResult res;
        ASSERT_TRUE(outlineNetworkMerge()(mesh, r.outlines, res));
        EXPECT_EQ(res.cycles.size(), r.cycles);
        EXPECT_EQ(res.enclosingNothing, r.nothing);
        ASSERT_EQ(res.regions.size(), r.outlines.size());
        const auto& m = *mesh.getEditMesh();
        // Regions: one piece each, around their outline's centre, sharing no vertex.
        std::vector<int> owner(m.vn(), -1);
        for (std::size_t t = 0; t < r.outlines.size(); ++t) {
            const bool nothing = std::find(r.nothing.begin(), r.nothing.end(), t) != r.nothing.end();
            if (r.outlines[t].controlPoints.empty() || nothing) {
                EXPECT_EQ(maskArea(mesh, res.regions[t].empty() ? std::vector<std::uint8_t>(m.fn(), 0) : res.regions[t]), 0.0);
                continue;
            }
            std::vector<double> areas;
            R::regionPieces(m, res.regions[t], areas);
            EXPECT_EQ(areas.size(), 1u);
            for (ulong32 f = 0; f < m.fn(); ++f) {
                if (!res.regions[t][f]) continue;
                for (ulong32 i = 0; i < 3; ++i) {
                    int& o = owner[m.F2V(f, i)];
                    EXPECT_TRUE(o == -1 || o == int(t));
                    o = int(t);
                }
            }
            const double a = maskArea(mesh, res.regions[t]);
            EXPECT_GT(a, 0.6 * std::numbers::pi * 9.0);
            EXPECT_LT(a, 1.1 * std::numbers::pi * 3.5 * 3.5);
        }
        // Every cycle's polyline is its region's border along mesh vertices.
        for (std::size_t c = 0; c < res.cycles.size(); ++c) {
            ASSERT_FALSE(res.cycles[c].polylines.empty());
            EXPECT_GE(res.polylines[res.cycles[c].polylines.front()].controlPoints.size(), 3u);
        }
        // A mesh whose adjacency is stale gets the same merge (and keeps it stale).
        editMeshNode stale = mesh;
        stale.getEditMesh()->setNeedUpdateEVEF(true);
        outlineNetworkMergeResult again;
        ASSERT_TRUE(outlineNetworkMerge()(stale, r.outlines, again));
        EXPECT_EQ(again.regions, res.regions);
        EXPECT_EQ(again.polylineVertices, res.polylineVertices);
        EXPECT_TRUE(stale.getEditMesh()->getNeedUpdateEVEF());
    }
    editMeshNode empty;
    outlineNetworkMergeResult res;
    EXPECT_FALSE(outlineNetworkMerge()(empty, {circle(0, 0, 1)}, res));
}

// Where two regions touch, the one-sided band releases the faces round each
// shared vertex on one side only: the regions still share no vertex, each
// holds all it held with the band on both sides, and less is released.
TEST(outlineNetworkMerge, oneSidedBandKeepsOneSideOfATouch)
{
    const editMeshNode mesh = grid();
    const auto& m = *mesh.getEditMesh();
    for (const auto& outlines : {std::vector<polyline>{circle(-3, 0, 3), circle(3, 0, 3)},
                                 std::vector<polyline>{circle(-2, 0, 3.5f), circle(2, 0, 3.5f)}}) {
        outlineNetworkMergeResult both, one;
        outlineNetworkMerge merge;
        ASSERT_TRUE(merge(mesh, outlines, both));
        merge.oneSidedBand = true;
        ASSERT_TRUE(merge(mesh, outlines, one));
        ASSERT_EQ(one.regions.size(), 2u);
        std::vector<int> owner(m.vn(), -1);
        for (std::size_t t = 0; t < 2; ++t) {
            std::vector<double> areas;
            R::regionPieces(m, one.regions[t], areas);
            EXPECT_EQ(areas.size(), 1u);
            for (ulong32 f = 0; f < m.fn(); ++f) {
                EXPECT_TRUE(!both.regions[t][f] || one.regions[t][f]) << t << " " << f;
                if (!one.regions[t][f]) continue;
                for (ulong32 i = 0; i < 3; ++i) {
                    int& o = owner[m.F2V(f, i)];
                    EXPECT_TRUE(o == -1 || o == int(t));
                    o = int(t);
                }
            }
        }
        EXPECT_GT(maskArea(mesh, one.regions[0]) + maskArea(mesh, one.regions[1]),
                  maskArea(mesh, both.regions[0]) + maskArea(mesh, both.regions[1]) + 0.1);
    }
}

// The enclosed region of a loop is its smaller side by area, whichever side
// has more faces and whichever way the loop runs; a loop along the border
// encloses nothing.
TEST(surfaceRegions, enclosedRegionIsTheSmallerSideByArea)
{
    // A grid fine inside the rectangle [-2, 0] x [-2, 2] (0.05 steps) and
    // coarse around it (2 mm steps) up to [-4, 20] x [-4, 4]: the rectangle
    // holds more faces than the rest but an eighth of its area.
    std::vector<float> xs{-4.0f}, ys{-4.0f};
    for (int i = 0; i <= 40; ++i) xs.push_back(-2.0f + 0.05f * float(i));
    for (int i = 1; i <= 10; ++i) xs.push_back(2.0f * float(i));
    for (int i = 0; i <= 80; ++i) ys.push_back(-2.0f + 0.05f * float(i));
    ys.push_back(4.0f);
    editMesh m;
    const ulong32 nx = ulong32(xs.size()), ny = ulong32(ys.size());
    for (ulong32 j = 0; j < ny; ++j)
        for (ulong32 i = 0; i < nx; ++i) m.addVertex({xs[i], ys[j], 0.0f});
    auto v = [&](ulong32 i, ulong32 j) { return j * nx + i; };
    for (ulong32 j = 0; j + 1 < ny; ++j)
        for (ulong32 i = 0; i + 1 < nx; ++i) {
            m.addTriFace(v(i, j), v(i + 1, j), v(i + 1, j + 1));
            m.addTriFace(v(i, j), v(i + 1, j + 1), v(i, j + 1));
        }
    m.computeEVEF();
    auto rectangle = [&](ulong32 i0, ulong32 j0, ulong32 i1, ulong32 j1) {
        std::vector<ulong32> loop;
        for (ulong32 i = i0; i < i1; ++i) loop.push_back(v(i, j0));
        for (ulong32 j = j0; j < j1; ++j) loop.push_back(v(i1, j));
        for (ulong32 i = i1; i > i0; --i) loop.push_back(v(i, j1));
        for (ulong32 j = j1; j > j0; --j) loop.push_back(v(i0, j));
        return loop;
    };
    auto inside = [&](ulong32 f) {
        point3f c(0, 0, 0);
        for (ulong32 k = 0; k < 3; ++k) c += m.vPos(m.F2V(f, k));
        c = c / 3.0f;
        return c.x > -2.0f && c.x < 0.0f && c.y > -2.0f && c.y < 2.0f;
    };
    std::vector<ulong32> fine = rectangle(1, 1, 41, 81), backwards(fine.rbegin(), fine.rend());
    std::size_t fineFaces = 0;
    for (ulong32 f = 0; f < m.fn(); ++f) fineFaces += inside(f) ? 1 : 0;
    ASSERT_GT(2 * fineFaces, std::size_t(m.fn())) << "the small side has more faces";
    for (const auto* loop : {&fine, &backwards}) {
        const std::vector<std::uint8_t> mask = R::enclosedRegion(m, *loop);
        double a = 0;
        std::size_t wrong = 0;
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (mask[f]) a += R::faceArea(m, f);
            wrong += (mask[f] != 0) != inside(f) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_NEAR(a, 8.0, 1e-3);
    }
    // A loop over fine and coarse cells alike: [-2, 18] x [-2, 2] inside,
    // 80 of the grid's 192 mm2.
    const std::vector<std::uint8_t> wide = R::enclosedRegion(m, rectangle(1, 1, nx - 2, ny - 2));
    double wideArea = 0;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (wide[f]) wideArea += R::faceArea(m, f);
    EXPECT_NEAR(wideArea, 80.0, 1e-2);
    const std::vector<std::uint8_t> border = R::enclosedRegion(m, rectangle(0, 0, nx - 1, ny - 1));
    EXPECT_EQ(std::count(border.begin(), border.end(), std::uint8_t(1)), 0);
}
