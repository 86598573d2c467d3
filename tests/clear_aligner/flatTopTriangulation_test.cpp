#include "clear_aligner/flatTopTriangulation.h"

#include "engine_types/mesh/editMeshNode.h"
#include "platform/carvex/carvex.h"
#include "tests/clear_aligner/printedPartChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using NUX::MESH::point3f;
using NUX::MESH::EDITING::editMeshNode;

constexpr float top = 3.0f;

// A mushroom-like sheet over a disc of radius 10 (rings of radius rho, the
// rim ring last): a cap at y = 3 out to 5, a stem going back in to radius 4
// while it drops to y = 2, then a skirt out to the rim at radius 10, y = 0.
// The cap's centre sits `shift` off the axis, the skirt bringing it back by
// the rim. Every vertex off the rim is then laid onto y = 3, as the jig's
// top is: the stem folds the cap's edge and the skirt over one another.
editMeshNode flattenedMushroom(int rings, int segments, float shift, std::vector<std::uint8_t>& rim)
{
    editMeshNode node;
    auto& m = *node.getEditMesh();
    auto profile = [&](float rho) {
        // radius, height, offset in x
        if (rho <= 5)
            return point3f(rho, 3, shift);
        if (rho <= 6)
            return point3f(5 - (rho - 5), 3 - (rho - 5), shift);
        return point3f(4 + (rho - 6) * 1.5f, 2 - (rho - 6) * 0.5f, shift * (10 - rho) / 4);
    };
    m.addVertex(point3f(shift, top, 0));
    for (int i = 1; i <= rings; ++i) {
        const point3f p = profile(10.0f * float(i) / float(rings));
        for (int j = 0; j < segments; ++j) {
            const float a = 2 * 3.14159265f * float(j) / float(segments);
            m.addVertex(point3f(p.x * std::cos(a) + p.z, i == rings ? p.y : top, p.x * std::sin(a)));
        }
    }
    auto at = [&](int i, int j) { return unsigned(1 + (i - 1) * segments + (j % segments)); };
    // Counter-clockwise seen from +Y: the cap faces up.
    for (int j = 0; j < segments; ++j)
        m.addTriFace(0, at(1, j + 1), at(1, j));
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            m.addTriFace(at(i, j), at(i, j + 1), at(i + 1, j + 1));
            m.addTriFace(at(i, j), at(i + 1, j + 1), at(i + 1, j));
        }
    m.computeEVEF();
    rim.assign(m.vn(), 0);
    for (int j = 0; j < segments; ++j)
        rim[at(rings, j)] = 1;
    return node;
}

std::size_t crossingFaces(const editMeshNode& node)
{
    const auto stl = NUX::testing::asStl(node);
    std::vector<std::array<float, 3>> points;
    for (const auto& v : stl.vertices)
        points.push_back({float(v.x), float(v.y), float(v.z)});
    std::vector<std::array<unsigned, 3>> tris;
    for (const auto& f : stl.faces)
        tris.push_back({f[0], f[1], f[2]});
    return NUX::MESH::EDITING::MODIFIER::crossingTriangles(points, tris).size();
}

// The fold is cut out and the plane covered once: the sheet stays one
// sound, consistently oriented piece with its rim where it was, and every
// face of the plane still faces up.
TEST(flatTopTriangulation, aTopLaidOverAnOverhangIsCoveredOnceWithItsRimKept)
{
    struct shape {
        int rings, segments;
        float shift;
    };
    for (const shape s : {shape{20, 32, 0.0f}, shape{40, 64, 0.0f}, shape{40, 64, 1.5f}}) {
        SCOPED_TRACE(std::to_string(s.rings) + " rings, " + std::to_string(s.segments) + " segments, shift " +
                     std::to_string(s.shift));
        std::vector<std::uint8_t> rim;
        editMeshNode node = flattenedMushroom(s.rings, s.segments, s.shift, rim);
        auto& m = *node.getEditMesh();
        ASSERT_GT(crossingFaces(node), 0u); // the fixture shows the tangle
        std::vector<point3f> rimBefore;
        for (unsigned v = 0; v < m.vn(); ++v)
            if (rim[v])
                rimBefore.push_back(m.vPos(v));

        EXPECT_EQ(NUX::ORTHOENGINE::retriangulateFlatTangles(m, top, rim), 0u);
        m.computeEVEF();

        EXPECT_EQ(crossingFaces(node), 0u);
        const auto report = NUX::fixtures::exactCheck(NUX::testing::asStl(node));
        EXPECT_TRUE(report.soundSheet()) << report;
        EXPECT_EQ(report.components, 1u) << report;
        EXPECT_EQ(report.borderLoops, 1u) << report;
        EXPECT_EQ(report.borderEdges, std::size_t(s.segments)) << report;
        std::size_t r = 0;
        for (unsigned v = 0; v < m.vn(); ++v)
            if (rim[v]) {
                ASSERT_FALSE(m.isVertDeleted(v));
                EXPECT_EQ(m.vPos(v).x, rimBefore[r].x);
                EXPECT_EQ(m.vPos(v).y, rimBefore[r].y);
                EXPECT_EQ(m.vPos(v).z, rimBefore[r].z);
                ++r;
            }
        for (unsigned f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f))
                continue;
            const point3f a = m.vPos(m.F2V(f, 0)), b = m.vPos(m.F2V(f, 1)), c = m.vPos(m.F2V(f, 2));
            if (a.y == top && b.y == top && c.y == top) {
                EXPECT_GT((b - a).cross(c - a).y, 0) << "face " << f;
            }
        }
    }
}

} // namespace
