// Undercut block-out of an arch model seen along the insertion direction:
// the blocked-out surface lies on or over the model, every line along the
// direction over the model meets it once, it follows the model's upper side
// closely and its steep walls down to the base, it never crosses itself, and
// bad input is refused with an empty result.
#include "clear_aligner/shellVolume.h"
#include "framework_types/cadEngine.h"
#include "testing/archGenerator.h"
#include "testing/exactMeshCheck.h"
#include "testing/shellCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

using NUX::CADENGINE::undercutRemovalComputation;
using NUX::MESH::point3f;
using NUX::MESH::EDITING::editMeshNode;

NUX::fixtures::fixtureMesh asTriangles(const editMeshNode& n)
{
    NUX::fixtures::fixtureMesh out;
    const auto& m = *n.getEditMesh();
    for (unsigned v = 0; v < m.vn(); ++v)
        out.vertices.push_back({m.vPos(v).x, m.vPos(v).y, m.vPos(v).z});
    for (unsigned f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            out.faces.push_back({m.F2V(f, 0), m.F2V(f, 1), m.F2V(f, 2)});
    return out;
}

// Points where the plane z = level cuts the edges of the mesh.
std::vector<point3f> ringAt(const editMeshNode& n, float level)
{
    const auto& m = *n.getEditMesh();
    std::vector<point3f> out;
    for (unsigned f = 0; f < m.fn(); ++f)
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned a = m.F2V(f, k), b = m.F2V(f, (k + 1) % 3);
            const float za = m.vPos(a).z - level, zb = m.vPos(b).z - level;
            if (a < b && (za < 0) != (zb < 0))
                out.push_back(m.vPos(a) + (m.vPos(b) - m.vPos(a)) * (za / (za - zb)));
        }
    return out;
}

TEST(undercutRemovalComputation, theBlockOutCoversTheModelOnceAlongTheDirection)
{
    NUX::fixtures::archParams p;
    p.targetTriangles = 12000;
    const auto arches = NUX::fixtures::generateArches(p);
    for (bool upper : {false, true}) {
        SCOPED_TRACE(upper ? "upper arch" : "lower arch");
        const auto& arch = upper ? arches.upper : arches.lower;
        editMeshNode model;
        auto& m = *model.getEditMesh();
        for (const auto& v : arch.mesh.vertices)
            m.addVertex({float(v.x), float(v.y), float(v.z)});
        for (const auto& t : arch.mesh.faces)
            m.addTriFace(t[0], t[1], t[2]);
        m.computeEVEF();
        const float up = upper ? -1.0f : 1.0f;

        // The model has undercuts to remove.
        const auto before = NUX::fixtures::checkShell(m, m, {0, 0, up}, 1e-4f);
        EXPECT_GT(before.linesCrossedTwice, 100u);

        undercutRemovalComputation removal;
        removal.set(&model, {0, 0, -2 * up}, nullptr); // insertion towards the base, any length
        ASSERT_EQ(removal.exec(), 0);
        EXPECT_EQ(removal.getResult(), undercutRemovalComputation::UNDERCUT_REMOVAL_OK);
        const auto& r = *removal.getResultMesh().getEditMesh();
        const auto report = NUX::fixtures::checkShell(m, r, {0, 0, up}, 1e-4f);
        EXPECT_EQ(report.linesCrossedTwice, 0u) << report;
        EXPECT_EQ(report.verticesUncovered, 0u) << report;
        EXPECT_EQ(report.verticesAbove, 0u) << report;
        // Up-facing parts lie on the model but for the grid's reach (a cell
        // of 0.1 mm across a slope).
        EXPECT_LT(report.medianGap, 0.1) << report;
        EXPECT_LT(report.p95Gap, 0.3) << report;
        EXPECT_EQ(NUX::fixtures::crossingFacePairs(asTriangles(removal.getResultMesh())), 0u);

        // A sheet whose only border lies below the model's lowest point: the
        // block-out's side goes all the way down, so a trim line anywhere on
        // the model's walls lies on it.
        const auto sheet = NUX::fixtures::exactCheck(asTriangles(removal.getResultMesh()), false);
        EXPECT_TRUE(sheet.manifold()) << sheet;
        EXPECT_EQ(sheet.misorientedEdges, 0u) << sheet;
        EXPECT_EQ(sheet.zeroAreaFaces, 0u) << sheet;
        double lowest = 1e30;
        for (unsigned v = 0; v < m.vn(); ++v)
            lowest = std::min(lowest, double(up * m.vPos(v).z));
        std::size_t borderAbove = 0;
        for (const auto& loop : NUX::fixtures::borderLoopPositions(asTriangles(removal.getResultMesh())))
            for (const auto& q : loop)
                borderAbove += up * q.z >= lowest;
        EXPECT_EQ(borderAbove, 0u);

        // Rings round the gum walls, from just below the lowest crown margin
        // down to near the base, lie on the block-out's side within the
        // grid's reach (a cell and a half across, a few points on the
        // rounded tops farther): nowhere does it end at a wall's top.
        double lowestMargin = 1e30;
        for (const auto& t : arch.teeth)
            for (const auto& q : t.margin)
                lowestMargin = std::min(lowestMargin, double(up * q.z));
        using NUX::CLEAR_ALIGNER::VOLUME::vec3;
        // The block-out's triangles in columns of 0.5 mm across.
        std::vector<std::array<vec3, 3>> blocked;
        std::map<std::pair<long, long>, std::vector<std::size_t>> columns;
        auto columnOf = [](double x, double y) { return std::pair<long, long>(long(std::floor(x / 0.5)), long(std::floor(y / 0.5))); };
        for (unsigned f = 0; f < r.fn(); ++f)
            if (!r.isFaceDeleted(f)) {
                auto at = [&](unsigned k) {
                    const auto& q = r.vPos(r.F2V(f, k));
                    return vec3{q.x, q.y, q.z};
                };
                blocked.push_back({at(0), at(1), at(2)});
                const auto& t = blocked.back();
                const auto lo = columnOf(std::min({t[0].x, t[1].x, t[2].x}), std::min({t[0].y, t[1].y, t[2].y}));
                const auto hi = columnOf(std::max({t[0].x, t[1].x, t[2].x}), std::max({t[0].y, t[1].y, t[2].y}));
                for (long i = lo.first; i <= hi.first; ++i)
                    for (long j = lo.second; j <= hi.second; ++j)
                        columns[{i, j}].push_back(blocked.size() - 1);
            }
        for (const double depth : {0.7, 2.0, 4.0}) {
            const double level = lowestMargin - depth;
            ASSERT_GT(level, lowest + 1);
            std::size_t points = 0, off = 0;
            double worst = 0;
            for (const auto& q : ringAt(model, float(up * level))) {
                const vec3 p{q.x, q.y, q.z};
                double best = 1e30;
                const auto c = columnOf(p.x, p.y);
                for (long i = c.first - 1; i <= c.first + 1; ++i)
                    for (long j = c.second - 1; j <= c.second + 1; ++j) {
                        const auto it = columns.find({i, j});
                        if (it == columns.end())
                            continue;
                        for (const std::size_t k : it->second) {
                            const auto& t = blocked[k];
                            vec3 w;
                            best = std::min(
                                best, (NUX::CLEAR_ALIGNER::VOLUME::closestOnTriangle(p, t[0], t[1], t[2], w) - p).norm());
                        }
                    }
                ++points;
                off += best > 0.15;
                worst = std::max(worst, best);
            }
            EXPECT_GT(points, 100u) << "depth " << depth;
            EXPECT_LT(off * 50, points) << "depth " << depth << ": " << off << " of " << points;
            EXPECT_LT(worst, 0.35) << "depth " << depth;
        }
    }
}

TEST(undercutRemovalComputation, badInputIsRefusedWithAnEmptyResult)
{
    editMeshNode empty, model;
    auto& m = *model.getEditMesh();
    m.addVertex({0, 0, 0});
    m.addVertex({1, 0, 0});
    m.addVertex({0, 1, 0});
    m.addTriFace(0, 1, 2);
    struct caseRow {
        const editMeshNode* mesh;
        point3f direction;
    } rows[] = {{nullptr, {0, 0, -1}}, {&empty, {0, 0, -1}}, {&model, {0, 0, 0}}};
    for (const auto& row : rows) {
        undercutRemovalComputation removal;
        removal.set(row.mesh, row.direction, nullptr);
        EXPECT_EQ(removal.exec(), 1);
        EXPECT_EQ(removal.getResult(), undercutRemovalComputation::UNDERCUT_REMOVAL_INVALID_INPUT);
        EXPECT_EQ(removal.getResultMesh().getEditMesh()->vn(), 0u);
    }
}

} // namespace
