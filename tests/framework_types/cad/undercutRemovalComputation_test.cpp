// Undercut block-out of an arch model seen along the insertion direction:
// the blocked-out surface lies on or over the model, every line along the
// direction over the model meets it once, it follows the model's upper side
// closely, it never crosses itself, and bad input is refused with an empty
// result.
#include "framework_types/cadEngine.h"
#include "testing/archGenerator.h"
#include "testing/exactMeshCheck.h"
#include "testing/shellCheck.h"

#include <gtest/gtest.h>

#include <cmath>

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
