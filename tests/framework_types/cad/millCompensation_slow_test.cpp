// Mill compensation of an arch model's molar: a die of uneven triangles
// with open cut ends, refined and compensated for a tool narrower than its
// cusps and creases.
#include "framework_types/cad/millCompensation.h"

#include "testing/archGenerator.h"
#include "testing/sanitizerBuild.h"
#include "tests/framework_types/cad/archSegment.h"
#include "tests/framework_types/cad/ballFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace {

using NUX::MESH::point3f;
using NUX::MESH::EDITING::editMeshNode;

// The molar 36 of a synthetic lower arch with its gum.
editMeshNode molarSegment()
{
    NUX::fixtures::archParams p;
    p.targetTriangles = 20000;
    const auto arch = NUX::fixtures::generateArches(p).lower;
    editMeshNode die;
    NUX::testing::copyKeptFaces(arch.mesh, [](const auto& q) { return NUX::testing::inMolar36Region(q); }, die);
    return die;
}

// Where the tool ball could not touch the die, it touches the compensated
// one (up to a few vertices where parts of the widened die meet), away from
// the cut ends; the die only grows there and no vertex moves farther than
// the tool's diameter.
TEST(millCompensation, anArchMolarIsTouchedByTheToolAfterwards)
{
    const float tool = 0.4f, r = 0.5f * tool;
    const double tolerance = 0.02;
    editMeshNode die = molarSegment();
    const NUX::CADENGINE::millCompensation mill;
    ASSERT_GT(mill.refine(die, tool), 0u);
    auto& m = *die.getEditMesh();
    m.computeNormals(true);

    // The cut ends: the ball's place beyond them is open.
    std::map<std::pair<unsigned, unsigned>, int> edges;
    for (unsigned f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            for (unsigned k = 0; k < 3; ++k) {
                const unsigned a = m.F2V(f, k), b = m.F2V(f, (k + 1) % 3);
                ++edges[{std::min(a, b), std::max(a, b)}];
            }
    std::vector<point3f> border;
    for (const auto& [e, uses] : edges)
        if (uses == 1)
            border.push_back(m.vPos(e.first));
    ASSERT_FALSE(border.empty());
    auto awayFromBorder = [&](const point3f& q) {
        for (const point3f& b : border)
            if ((q - b).length() < 2 * r)
                return false;
        return true;
    };

    std::vector<point3f> positions;
    std::vector<std::uint8_t> flags;
    ASSERT_TRUE(mill.compensate(die, tool, positions, flags));
    ASSERT_EQ(positions.size(), m.vn());
    editMeshNode milled = die;
    float furthest = 0;
    int inward = 0;
    for (unsigned v = 0; v < m.vn(); ++v) {
        const point3f d = positions[v] - m.vPos(v);
        milled.getEditMesh()->vPos(v) = positions[v];
        furthest = std::max(furthest, d.length());
        inward += d.dot(m.vNor(v)) < -1e-5f; // float rounding of positions near 30 mm
        EXPECT_EQ(flags[v] != 0, d.length() > 0) << v;
    }
    EXPECT_EQ(inward, 0);
    EXPECT_LE(furthest, tool * 1.0001f);

    // Built with a sanitizer, the ball fit (test code, unoptimised there)
    // samples every fourth vertex only: the same checks on a quarter of the
    // samples, inside the test time limit.
    const unsigned every = NUX::fixtures::sanitizerBuild ? 4 : 1;
    const auto before = NUX::testing::ballFit(
        die, r, tolerance, -1, [&](unsigned v) { return v % every == 0 && awayFromBorder(m.vPos(v)); });
    const auto after = NUX::testing::ballFit(
        milled, r, tolerance, -1, [&](unsigned v) { return v % every == 0 && awayFromBorder(positions[v]); });
    std::printf("%d samples, tool misses %d before, %d after (worst cut %.4f, %.4f), furthest move %.3f\n",
                after.samples, before.misses, after.misses, before.worst, after.worst, furthest);
    EXPECT_GT(before.misses, 1000 / int(every));
    EXPECT_LT(after.misses, before.misses / 20);
    // Where two parts of the die face each other nearer than the tool (the
    // crowns at their contacts), both widen into the gap and the mesh
    // overlaps itself there; the union of both is the widened die. Away
    // from such gaps the tool touches all but a few samples.
    auto gapAhead = [&](unsigned v) {
        const point3f o = m.vPos(v) + m.vNor(v) * 1e-4f, d = m.vNor(v);
        for (unsigned f = 0; f < m.fn(); ++f) {
            const point3f a = m.vPos(m.F2V(f, 0)), e1 = m.vPos(m.F2V(f, 1)) - a, e2 = m.vPos(m.F2V(f, 2)) - a;
            const point3f h = d.cross(e2), s = o - a, q = s.cross(e1);
            const float det = e1.dot(h);
            if (std::fabs(det) < 1e-12f)
                continue;
            const float u = s.dot(h) / det, w = d.dot(q) / det, t = e2.dot(q) / det;
            if (u >= 0 && w >= 0 && u + w <= 1 && t > 0 && t < tool)
                return true;
        }
        return false;
    };
    int awayFromGaps = 0;
    for (unsigned v : after.missed)
        awayFromGaps += !gapAhead(v);
    std::printf("%d misses away from gaps narrower than the tool\n", awayFromGaps);
    EXPECT_LT(awayFromGaps, after.samples / 2000);
}

} // namespace
