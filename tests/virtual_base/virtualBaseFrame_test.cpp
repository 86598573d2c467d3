// The bases stand under the arches along the case's vertical, whether the
// case keeps its scans' frame (z up, y anterior) or the jaw frame the
// separation aligns it to (y up, z posterior).
#include "virtual_base/occlusalFrame.h"
#include "virtual_base/virtualBaseComputation.h"

#include "testing/archGenerator.h"
#include "testing/editMeshFixture.h"
#include "testing/exactMeshCheck.h"
#include "virtual_base/baseMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace NUX::ORTHOENGINE;
using NUX::MESH::EDITING::editMeshNode;
using p3 = NUX::MATH::point3<float>;
using m4 = NUX::MATH::matrix4<float>;
using vbc = virtualBaseComputation;

namespace {

using turn = std::function<p3(const p3&)>;

// The scan frame as it stands, and the jaw frame the separation's alignment
// gives: (x, y, z) -> (x, z, -y).
const turn scanFrame = [](const p3& p) { return p; };
const turn jawFrame = [](const p3& p) { return p3(p.x, p.z, -p.y); };

editMeshNode toNode(const NUX::fixtures::fixtureMesh& f, const turn& t)
{
    std::vector<p3> points;
    for (const auto& v : f.vertices) points.push_back(t({v.x, v.y, v.z}));
    prismFaces faces;
    for (const auto& tr : f.faces) faces.push_back({tr[0], tr[1], tr[2]});
    editMeshNode node;
    loadMeshFromPointsAndPolygons(node, points, faces);
    return node;
}

struct turnedArches {
    editMeshNode upper, lower;
    explicit turnedArches(const turn& t)
    {
        NUX::fixtures::archParams params;
        params.kind = NUX::fixtures::archKind::scan;
        params.targetTriangles = 6000;
        NUX::fixtures::archGenerator gen(params);
        upper = toNode(gen.arch(NUX::fixtures::jaw::upper).mesh, t);
        lower = toNode(gen.arch(NUX::fixtures::jaw::lower).mesh, t);
    }
};

struct extent {
    float low = 1e30f, high = -1e30f;
    void add(float v) { low = std::min(low, v), high = std::max(high, v); }
};

extent along(const editMeshNode& n, const p3& axis, const m4& frame = m4(true))
{
    extent e;
    const auto& m = *n.getEditMesh();
    for (NUX::ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v)) e.add(frame.transformVector(m.vPos(v)).dot(axis));
    return e;
}

} // namespace

TEST(virtualBaseFrame, theCaseVerticalIsFoundInEitherFrameWithOneOrBothArches)
{
    struct row {
        const char* name;
        turn t;
        p3 vertical;
    };
    const row rows[] = {{"scan frame", scanFrame, {0, 0, 1}}, {"jaw frame", jawFrame, {0, 1, 0}}};
    for (const row& r : rows) {
        const turnedArches a(r.t);
        EXPECT_EQ(caseVertical(&a.upper, &a.lower), r.vertical) << r.name;
        EXPECT_EQ(caseVertical(&a.upper, nullptr), r.vertical) << r.name << ", upper arch alone";
        EXPECT_EQ(caseVertical(nullptr, &a.lower), r.vertical) << r.name << ", lower arch alone";
    }
    EXPECT_EQ(caseVertical(nullptr, nullptr), p3(0, 0, 1));
    // A case tilted by 10 degrees still stands on its frame's axis; one
    // tilted by 35 degrees keeps its own vertical.
    for (float degrees : {10.0f, 35.0f}) {
        const float a = degrees * 3.14159265f / 180.0f;
        const turnedArches tilted([a](const p3& p) {
            return p3(p.x, std::cos(a) * p.y - std::sin(a) * p.z, std::sin(a) * p.y + std::cos(a) * p.z);
        });
        const p3 v = caseVertical(&tilted.upper, &tilted.lower);
        if (degrees < 20.0f) {
            EXPECT_EQ(v, p3(0, 0, 1)) << degrees;
        } else {
            EXPECT_NEAR(std::acos(std::clamp(v.dot(p3(0, -std::sin(a), std::cos(a))), -1.0f, 1.0f)) * 180.0f / 3.14159265f,
                        0.0f, 8.0f) << degrees;
        }
    }
}

TEST(virtualBaseFrame, theBaseFrameTurnsZOntoTheVerticalExactly)
{
    // The jaw frame: base z (up) onto y, base y (anterior) onto -z, x stays.
    const m4 f = baseFrameAlong({0, 1, 0});
    EXPECT_EQ(f.transformVector({1, 0, 0}), p3(1, 0, 0));
    EXPECT_EQ(f.transformVector({0, 1, 0}), p3(0, 0, -1));
    EXPECT_EQ(f.transformVector({0, 0, 1}), p3(0, 1, 0));
    EXPECT_EQ(baseFrameAlong({0, 0, 1}), m4(true));
    EXPECT_EQ(baseFrameAlong({0, 0, -1}).transformVector({0, 0, 1}), p3(0, 0, -1));
    // Any vertical: a rotation taking z onto it.
    const p3 v = p3(0.3f, -0.4f, 0.8f).normalized();
    const m4 g = baseFrameAlong(v);
    EXPECT_LT((g.transformVector({0, 0, 1}) - v).length(), 1e-6f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(g.getAxis(i).dot(g.getAxis(j)), i == j ? 1.0f : 0.0f, 1e-6f) << i << j;
}

// Each base lies beyond its arch's gum along the case's vertical, under the
// arch's footprint (not across it), and the arch with its base is one sound
// solid; in the jaw frame it is exactly the scan frame's model turned.
TEST(virtualBaseFrame, basesStandUnderTheArchesInEitherFrame)
{
    const turnedArches scan(scanFrame), jaw(jawFrame);
    vbc inScan(&scan.upper, &scan.lower, occlusalBaseFrame(&scan.upper, &scan.lower));
    vbc inJaw(&jaw.upper, &jaw.lower, occlusalBaseFrame(&jaw.upper, &jaw.lower));
    struct row {
        const char* name;
        const vbc& c;
        const turnedArches& a;
        p3 up, across, front;
    };
    const row rows[] = {{"scan frame", inScan, scan, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                        {"jaw frame", inJaw, jaw, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}}};
    for (const row& r : rows) {
        for (unsigned j : {0u, 1u}) {
            const editMeshNode& arch = j == 0 ? r.a.upper : r.a.lower;
            const editMeshNode& base = *r.c.baseMeshes[j];
            // Upwards for the upper jaw, downwards for the lower: away from the crowns.
            const p3 away = j == 0 ? r.up : -r.up;
            const extent archAway = along(arch, away), baseAway = along(base, away, r.c.caseFrame());
            EXPECT_GT(baseAway.high, archAway.high + 1.0f) << r.name << " jaw " << j << ": the base plane is not beyond the gum";
            EXPECT_GT(baseAway.low, archAway.low) << r.name << " jaw " << j << ": the base reaches over the crowns";
            for (const p3& side : {r.across, r.front}) {
                const extent archSide = along(arch, side), baseSide = along(base, side, r.c.caseFrame());
                EXPECT_GT(baseSide.low, archSide.low - 40.0f) << r.name << " jaw " << j;
                EXPECT_LT(baseSide.high, archSide.high + 40.0f) << r.name << " jaw " << j;
            }
            editMeshNode model;
            std::string why;
            ASSERT_TRUE(r.c.buildClosedModel(j, model, &why)) << r.name << " jaw " << j << ": " << why;
            const auto report = NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*model.getEditMesh()));
            EXPECT_TRUE(report.sound()) << r.name << " jaw " << j << ": " << report;
        }
    }
    for (unsigned j : {0u, 1u}) {
        editMeshNode a, b;
        ASSERT_TRUE(inScan.buildClosedModel(j, a));
        ASSERT_TRUE(inJaw.buildClosedModel(j, b));
        ASSERT_EQ(a.vn(), b.vn()) << j;
        ASSERT_EQ(a.fn(), b.fn()) << j;
        std::size_t moved = 0;
        for (NUX::ulong32 v = 0; v < a.vn(); ++v)
            moved += jawFrame(a.getEditMesh()->vPos(v)) == b.getEditMesh()->vPos(v) ? 0 : 1;
        EXPECT_EQ(moved, 0u) << j;
    }
}

// The pointer's rays come in the case's frame: the same drag, seen in the
// jaw frame, widens the bases as it does in the scan frame.
TEST(virtualBaseFrame, draggedOutlineCornersFollowThePointerInTheJawFrame)
{
    using NUX::MESH::EDITING::ray3f;
    auto drag = [](vbc& c, const turn& t, float dx) {
        auto ray = [&](const p3& target) {
            const p3 from = target + p3(0.3f, 0.2f, 1.0f) * 100.0f;
            const p3 o = t(from), d = (t(target) - t(from)).normalized();
            ray3f r;
            r.origin[0] = o.x, r.origin[1] = o.y, r.origin[2] = o.z;
            r.direction[0] = d.x, r.direction[1] = d.y, r.direction[2] = d.z;
            return r;
        };
        // The corner as the editor holds it (base coordinates), reached by a
        // ray of the case's frame.
        const p3 corner = c.shapeModifiers[0]->controlPointPosition(3);
        ray3f r = ray(corner);
        c.onMouseDragEnter(0, 0, r);
        EXPECT_TRUE(c.dragging.cV());
        r = ray(corner + p3(dx, 0, 0));
        c.onMouseDrag(0, 0, r);
        c.onMouseDragLeave(0, 0, r);
        return c.upParameters.width.cV();
    };
    const turnedArches scan(scanFrame), jaw(jawFrame);
    vbc inScan(&scan.upper, &scan.lower, occlusalBaseFrame(&scan.upper, &scan.lower));
    vbc inJaw(&jaw.upper, &jaw.lower, occlusalBaseFrame(&jaw.upper, &jaw.lower));
    const float fitted = inJaw.upParameters.width.cV();
    EXPECT_EQ(fitted, inScan.upParameters.width.cV());
    const float widened = drag(inJaw, jawFrame, 3.0f);
    EXPECT_NEAR(widened, fitted + 6.0f, 1e-3f);
    EXPECT_EQ(widened, drag(inScan, scanFrame, 3.0f));
    EXPECT_EQ(inJaw.downParameters.width.cV(), widened);
}
