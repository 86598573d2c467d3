// Moving a guide point of a tooth re-detects its outline: on the last molar
// of a synthetic arch, the distal guide point moved 1 mm out onto the gum
// beyond the first outline pulls the outline out to take it in; moved 1 mm
// inward, toward the other guide point, it pulls the outline in.
#include "tests/segmentation/segmentationArches.h"

#include <gtest/gtest.h>

using namespace segarch;
namespace fx = NUX::fixtures;
namespace R = NUX::CADENGINE::REGIONS;

namespace {

std::vector<std::uint8_t> regionOf(const NUX::MESH::editMesh& m, const polyline& outline)
{
    const R::vertexLocator locator(m);
    std::vector<point3f> points;
    for (const auto& cp : outline.controlPoints) points.push_back(cp.position);
    return R::enclosedRegion(m, R::edgeLoopThrough(m, locator, points, true));
}

double area(const NUX::MESH::editMesh& m, const std::vector<std::uint8_t>& faces)
{
    double a = 0;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (faces[f]) a += R::faceArea(m, f);
    return a;
}

ulong32 nearestVertex(const NUX::MESH::editMesh& m, const point3f& p)
{
    ulong32 best = 0;
    for (ulong32 v = 1; v < m.vn(); ++v)
        if (m.vPos(v).distanceSquared(p) < m.vPos(best).distanceSquared(p)) best = v;
    return best;
}

// Whether every face around vertex v lies in the region.
bool inside(const NUX::MESH::editMesh& m, const std::vector<std::uint8_t>& region, ulong32 v)
{
    bool any = false;
    for (ulong32 f = 0; f < m.fn(); ++f)
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i)
            if (m.F2V(f, i) == v) {
                if (!region[f]) return false;
                any = true;
            }
    return any;
}

} // namespace

TEST(guidePointMoves, growAndShrinkTheOutline)
{
    fx::archParams p;
    p.seed = 11;
    p.kind = fx::archKind::scan;
    p.targetTriangles = 60000;
    const jawCase c = makeCase(fx::archGenerator(p).arch(fx::jaw::lower));
    editMeshNode mesh = c.mesh;
    std::array<polyline, 16> guides = c.measuring, outlines;
    marginLinePrecomputeData data;
    ASSERT_GT(computeInitialPolylines(mesh, unsigned(c.jaw), guides, data, outlines, nullptr), 0u);
    const auto& m = *mesh.getEditMesh();

    // The last molar on the right of the patient (highest position), its distal guide point.
    int pos = -1;
    for (const auto& t : c.arch.teeth) pos = std::max(pos, position(t.fdi));
    ASSERT_GE(pos, 0);
    const polyline guide = guides[std::size_t(pos)];
    ASSERT_EQ(guide.controlPoints.size(), 2u);
    const std::size_t distal = guide.controlPoints[0].position.z > guide.controlPoints[1].position.z ? 0 : 1;
    const point3f g = guide.controlPoints[distal].position, other = guide.controlPoints[1 - distal].position;
    const auto first = regionOf(m, outlines[std::size_t(pos)]);
    const double firstArea = area(m, first);
    ASSERT_GT(firstArea, 0.5 * c.crownArea[std::size_t(pos)]);

    // Outward: 1 mm beyond the first outline's point nearest to the guide
    // point, horizontally away from the outline's centre, onto the mesh.
    point3f centre(0, 0, 0), q = outlines[std::size_t(pos)].controlPoints.front().position;
    for (const auto& cp : outlines[std::size_t(pos)].controlPoints) {
        centre += cp.position;
        if (cp.position.distance(g) < q.distance(g)) q = cp.position;
    }
    centre = centre / float(outlines[std::size_t(pos)].controlPoints.size());
    point3f out = q - centre;
    out.y = 0;
    const ulong32 beyond = nearestVertex(m, q + out.normalized() * 1.0f);
    ASSERT_FALSE(inside(m, first, beyond));
    ASSERT_GT(m.vPos(beyond).distance(q), 0.7f);

    // The same guide points detected again: the reference for the moves.
    polyline again;
    ASSERT_TRUE(runSmartMarginLine(mesh, unsigned(c.jaw), unsigned(pos), guide, data, again));
    const double againArea = area(m, regionOf(m, again));
    EXPECT_FALSE(inside(m, regionOf(m, again), beyond));
    {
        polyline moved = guide, working;
        moved.controlPoints[distal].position = m.vPos(beyond);
        ASSERT_TRUE(runSmartMarginLine(mesh, unsigned(c.jaw), unsigned(pos), moved, data, working));
        const auto grown = regionOf(m, working);
        EXPECT_TRUE(inside(m, grown, beyond));
        double kept = 0;
        for (ulong32 f = 0; f < m.fn(); ++f)
            if (first[f] && grown[f]) kept += R::faceArea(m, f);
        EXPECT_GT(area(m, grown), againArea);
        EXPECT_GT(kept, 0.9 * firstArea);
        // Grown to the point, not over the gum or the neighbour.
        double gum = 0;
        for (ulong32 f = 0; f < m.fn(); ++f)
            if (grown[f] && c.faceLabel[f] != pos) gum += R::faceArea(m, f);
        EXPECT_LT(gum, 0.15 * c.crownArea[std::size_t(pos)]);
        EXPECT_EQ(data.outlines[std::size_t(pos)].controlPoints.size(), working.controlPoints.size());
    }
    {
        // Inward: 1 mm toward the other guide point, onto the mesh.
        polyline moved = guide, working;
        const ulong32 in = nearestVertex(m, g + (other - g).normalized() * 1.0f);
        moved.controlPoints[distal].position = m.vPos(in);
        ASSERT_TRUE(runSmartMarginLine(mesh, unsigned(c.jaw), unsigned(pos), moved, data, working));
        const auto shrunk = regionOf(m, working);
        EXPECT_LT(area(m, shrunk), againArea - 5.0);
        // The outline's end on that side withdrew with the point.
        const point3f md = (g - other).normalized();
        auto reach = [&](const polyline& l) {
            float r = -1e9f;
            for (const auto& cp : l.controlPoints) r = std::max(r, (cp.position - other).dot(md));
            return r;
        };
        EXPECT_LT(reach(working), reach(again) - 0.7f);
        EXPECT_GT(area(m, shrunk), 0.5 * firstArea);
    }
}
