/*
 * Checks that open meshes whose border loops lie on the same positions are welded into closed
 * solids, while meshes that do not touch remain separate components. The inputs are cut spheres, a
 * library crown with a fan for its bottom, and a stitched bridge next to a single crown. The
 * functor test runs the two boundary steps on their own: processBoundariesFunctor must fill the
 * descriptor first, because joinDuplicateBoundariesFunctor works from the loops and vertex pairs
 * in it. Results are judged by audits of closedness, orientation, component count and signed
 * volume, not by comparing vertices.
 */
#include "restoration/dentalengine/mergeComputation.h"

#include "tests/restoration/dentalengine/bridgeFixture.h"
#include "tests/restoration/restorationFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace NUX::DENTALENGINE;
using NUX::ulong32;
using NUX::CADENGINE::joinDuplicateBoundariesFunctor;
using NUX::CADENGINE::processBoundariesFunctor;
using NUX::MESH::editMesh;
using NUX::MESH::EDITING::editMeshNode;
using NUX::MESH::point3f;
using restorationFixtures::audit;

namespace {

// Outward icosphere of radius r around c, `levels` subdivisions.
editMeshNode icosphere(point3f c, float r, int levels)
{
    // The golden ratio, about 1.618. The twelve points built from 0, 1 and t are the corners of a
    // regular icosahedron, each about 1.902 from the origin until they are normalised.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<point3f> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<ulong32, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (auto& p : v) p = p.normalized();
    for (int l = 0; l < levels; ++l) {
        // Keyed by the sorted vertex pair, so the two triangles sharing an edge get the same
        // midpoint vertex. Without it each triangle would add its own copy and the sphere would
        // fall apart along its edges. A new map is used per level because the edges of the level
        // before no longer exist.
        std::map<std::pair<ulong32, ulong32>, ulong32> mid;
        auto middle = [&](ulong32 a, ulong32 b) {
            const auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            v.push_back(((v[a] + v[b]) * 0.5f).normalized());
            return mid[key] = ulong32(v.size() - 1);
        };
        std::vector<std::array<ulong32, 3>> next;
        for (const auto& tri : f) {
            const ulong32 a = middle(tri[0], tri[1]), b = middle(tri[1], tri[2]), d = middle(tri[2], tri[0]);
            // Three corner triangles and the middle one, all wound like their parent, so the
            // sphere stays outward. Each level multiplies the faces by four: 20 become 1280 after
            // three levels.
            next.push_back({tri[0], a, d});
            next.push_back({tri[1], b, a});
            next.push_back({tri[2], d, b});
            next.push_back({a, b, d});
        }
        f.swap(next);
    }
    editMeshNode node;
    auto& m = *node.getEditMesh();
    // Centre and radius are applied only here; the subdivision above works on the unit sphere,
    // where normalising a midpoint puts it back on the surface.
    for (const auto& p : v) m.addVertex(c + p * r);
    for (const auto& tri : f) m.addTriFace(tri[0], tri[1], tri[2]);
    m.computeEVEF();
    return node;
}

// The faces of `whole` whose centroid lies above (or below) z = 0, as a mesh
// of their own: two open halves with one border loop at the same positions.
editMeshNode half(const editMeshNode& whole, bool upper)
{
    const auto& w = *whole.getEditMesh();
    std::vector<ulong32> faces;
    for (ulong32 f = 0; f < w.fn(); ++f) {
        // Deciding by centroid puts each face in exactly one half, with z = 0 counted as lower.
        // The border therefore follows existing edges in a zigzag instead of a flat cut, and both
        // halves have the same vertices along it.
        const float z = (w.vPos(w.F2V(f, 0)).z + w.vPos(w.F2V(f, 1)).z + w.vPos(w.F2V(f, 2)).z) / 3.0f;
        if ((z > 0) == upper) faces.push_back(f);
    }
    editMeshNode out;
    w.subset(*out.getEditMesh(), faces);
    out.getEditMesh()->computeEVEF();
    return out;
}

TEST(mergeComputation, halvesSharingABorderWeldIntoOneClosedMesh)
{
    // With its centre at z = 3 and radius 4 the sphere reaches from about -1 to 7, so the cut at z
    // = 0 leaves a small cap and a large remainder, not equal halves.
    const editMeshNode sphere = icosphere({1, 2, 3}, 4.0f, 3);
    editMeshNode top = half(sphere, true), bottom = half(sphere, false);

    mergeComputation merge;
    merge.Inputs = {&top, &bottom};
    merge.exec();
    ASSERT_EQ(merge.MergeState, 1);
    const auto a = audit(merge.MergedMesh);
    EXPECT_TRUE(a.isClosed());
    EXPECT_TRUE(a.isCleanManifold());
    EXPECT_EQ(a.components, 1u);
    EXPECT_GT(a.signedVolume, 0.0);
    const auto s = audit(sphere);
    // Within a thousandth of the uncut sphere, so welding may neither lose faces nor move the
    // surface noticeably.
    EXPECT_NEAR(a.signedVolume, s.signedVolume, 1e-3 * s.signedVolume);
}

TEST(boundaryFunctors, pairAndWeldIdenticalLoopsOnly)
{
    const editMeshNode sphere = icosphere({0, 0, 0}, 3.0f, 2);
    const editMeshNode top = half(sphere, true), bottom = half(sphere, false);
    // Appends the bottom's vertices behind the top's, so every border position exists twice and
    // the mesh has two open loops. A shift other than 0 moves one border vertex away from its
    // twin.
    auto combine = [&](float shiftOneVertex) {
        editMeshNode n = top;
        auto& m = *n.getEditMesh();
        const auto& b = *bottom.getEditMesh();
        const ulong32 base = m.vn();
        for (ulong32 v = 0; v < b.vn(); ++v) m.addVertex(b.vPos(v));
        for (ulong32 f = 0; f < b.fn(); ++f) m.addTriFace(base + b.F2V(f, 0), base + b.F2V(f, 1), base + b.F2V(f, 2));
        m.computeEVEF();
        if (shiftOneVertex != 0) {
            std::vector<std::uint32_t> border;
            NUX::CADENGINE::collectBorderVertices(n, border);
            m.vPos(border.back()).z += shiftOneVertex;
        }
        return n;
    };

    editMeshNode n = combine(0);
    processBoundariesFunctor::processBoundariesDescriptor d;
    processBoundariesFunctor()(n, d);
    ASSERT_EQ(d.Loops.size(), 2u);
    // The two loops name each other as partners, and every vertex of the loop has found its match.
    EXPECT_EQ(d.LoopMap[0], 1u);
    EXPECT_EQ(d.LoopMap[1], 0u);
    EXPECT_EQ(d.MatchCounts[0], d.Loops[0].size());
    EXPECT_EQ(d.VertexPairs[0].size(), d.Loops[0].size());
    // The vertex pairs are listed under the first loop only, so each pair occurs once.
    EXPECT_TRUE(d.VertexPairs[1].empty());
    // The result counts welded pairs of loops, hence 1 for two loops.
    EXPECT_EQ(joinDuplicateBoundariesFunctor()(n, d), 1u);
    n.getEditMesh()->removeUnReferenceVertex();
    const auto a = audit(n);
    EXPECT_TRUE(a.isClosed());
    EXPECT_TRUE(a.isCleanManifold());

    // A loop matched only in part stays open.
    editMeshNode partly = combine(0.01f);
    processBoundariesFunctor()(partly, d);
    EXPECT_EQ(joinDuplicateBoundariesFunctor()(partly, d), 0u);
    EXPECT_EQ(audit(partly).borderLoops, 2u);

    // A closed mesh has no loops and nothing to weld.
    editMeshNode closed = icosphere({0, 0, 0}, 1.0f, 1);
    // The descriptor still holds the two loops of the previous mesh, so this also requires the
    // functor to replace old contents.
    processBoundariesFunctor()(closed, d);
    EXPECT_TRUE(d.Loops.empty());
    EXPECT_EQ(joinDuplicateBoundariesFunctor()(closed, d), 0u);
}

TEST(mergeComputation, separateAndEmptyInputs)
{
    // Centres 10 apart with radius 2 leave a gap of 6 between the spheres, and neither has a
    // border to weld.
    editMeshNode a = icosphere({0, 0, 0}, 2.0f, 2), b = icosphere({10, 0, 0}, 2.0f, 2);
    mergeComputation merge;
    merge.Inputs = {&a, &b};
    merge.exec();
    ASSERT_EQ(merge.MergeState, 1);
    const auto r = audit(merge.MergedMesh);
    EXPECT_TRUE(r.isClosed());
    EXPECT_TRUE(r.isCleanManifold());
    EXPECT_EQ(r.components, 2u);
    EXPECT_GT(r.signedVolume, 0.0);

    merge.clear();
    EXPECT_EQ(merge.MergeState, 2);
    EXPECT_TRUE(merge.Inputs.empty());
    // Running without inputs is no failure: the state goes from 2 to 1 and the merged mesh has no
    // faces. State 1 alone therefore does not mean that there is geometry.
    merge.exec();
    EXPECT_EQ(merge.MergeState, 1);
    EXPECT_EQ(merge.MergedMesh.getEditMesh()->fn(), 0u);
}

TEST(mergeComputation, crownsTouchingAtTheirMarginsMerge)
{
    // Two library crowns closed with a shared bottom: each crown's margin
    // loop and a copy of it on the other part lie on top of each other.
    editMeshNode crown = restorationFixtures::libraryCrown(11, 0);
    processBoundariesFunctor::processBoundariesDescriptor d;
    processBoundariesFunctor()(crown, d);
    ASSERT_EQ(d.Loops.size(), 1u);
    // The bottom: a fan over the margin loop, reversed to face downwards.
    editMeshNode bottom;
    auto& b = *bottom.getEditMesh();
    const auto& c = *crown.getEditMesh();
    point3f centre(0, 0, 0);
    for (std::uint32_t v : d.Loops[0]) centre += c.vPos(v);
    centre = centre / float(d.Loops[0].size());
    for (std::uint32_t v : d.Loops[0]) b.addVertex(c.vPos(v));
    const ulong32 apex = b.addVertex(centre + point3f(0, 0, -0.5f));
    const ulong32 n = ulong32(d.Loops[0].size());
    // The loop vertices were added first, as 0 to n - 1, so k is both loop position and vertex
    // index. The modulo closes the fan: with n = 4 the last triangle is 3, 0, 4. This needs the
    // loop to be listed in order along the margin.
    for (ulong32 k = 0; k < n; ++k) b.addTriFace(k, (k + 1) % n, apex);
    b.computeEVEF();
    mergeComputation merge;
    merge.Inputs = {&crown, &bottom};
    merge.exec();
    // The fan's winding is chosen to match the crown's margin.
    auto r = audit(merge.MergedMesh);
    // The loop's direction is not known beforehand. If the first merge shows misoriented edges,
    // every fan face is turned and the merge repeated; Inputs points at the same bottom mesh, so
    // the second run sees the turned faces.
    if (r.misorientedEdges != 0) {
        for (ulong32 f = 0; f < b.fn(); ++f) editMesh::reverseFaceOrder(b, f);
        b.computeEVEF();
        merge.exec();
        r = audit(merge.MergedMesh);
    }
    EXPECT_TRUE(r.isClosed());
    EXPECT_TRUE(r.isCleanManifold());
    EXPECT_GT(r.signedVolume, 0.0);
}

} // namespace

TEST(mergeComputation, stitchedBridgeAndASingleCrownMergeSound)
{
    // The bridge over positions 3 to 5 of the upper jaw and the crown at
    // position 10: the merged restoration is what an STL file of it holds,
    // two closed, oriented parts without self-intersection.
    const std::vector<int> teeth{15, 14, 13, 12, 11, 21, 22, 23};
    // The pairs are indices into teeth: 0 and 1 join 15 to 14, 1 and 2 join 14 to 13.
    bridgeFixtures::bridgeFixture f(teeth, {{0, 1}, {1, 2}}, 1.5f, true, 3.5f, true);
    makeConnectorStitchingComputation stitching;
    f.feed(stitching);
    testing::internal::CaptureStdout();
    stitching.exec();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(stitching.results.size(), 1u);

    mergeComputation merge;
    // The one stitching result holds the whole bridge, and the last crown is tooth 23, which no
    // connector touches; hence the two components expected below.
    merge.Inputs = {stitching.results[0], f.crowns.back().get()};
    merge.exec();
    EXPECT_EQ(merge.MergeState, 1);
    const auto report = NUX::fixtures::exactCheck(restorationFixtures::toFixture(merge.MergedMesh));
    EXPECT_TRUE(report.sound()) << report;
    EXPECT_EQ(report.components, 2u) << report;
}
