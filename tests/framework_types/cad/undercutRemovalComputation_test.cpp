// Undercut block-out of an arch model seen along the insertion direction:
// the crowns' surfaces below their widest contour come out to it, the mesh
// keeps its numbering, and bad input is refused with an empty result.
#include "framework_types/cadEngine.h"
#include "testing/archGenerator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using NUX::CADENGINE::undercutRemovalComputation;
using NUX::MESH::point3f;
using NUX::MESH::EDITING::editMeshNode;

// Vertices facing down and outwards that have surface straight above them.
int shadowedVertices(const editMeshNode& n)
{
    editMeshNode copy = n;
    auto& m = *copy.getEditMesh();
    m.computeNormals(true);
    int count = 0;
    for (unsigned v = 0; v < m.vn(); v += 3) {
        const point3f nor = m.vNor(v), p = m.vPos(v);
        if (nor.z > -0.2f || std::hypot(nor.x, nor.y) < 0.3f)
            continue;
        bool covered = false;
        for (unsigned f = 0; f < m.fn() && !covered; ++f) {
            const point3f a = m.vPos(m.F2V(f, 0)), b = m.vPos(m.F2V(f, 1)), c = m.vPos(m.F2V(f, 2));
            if (m.F2V(f, 0) == v || m.F2V(f, 1) == v || m.F2V(f, 2) == v)
                continue;
            const double det = double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y);
            if (std::fabs(det) < 1e-12)
                continue;
            const double s = ((p.x - a.x) * double(c.y - a.y) - double(c.x - a.x) * (p.y - a.y)) / det;
            const double r = (double(b.x - a.x) * (p.y - a.y) - (p.x - a.x) * double(b.y - a.y)) / det;
            if (s < 0 || r < 0 || s + r > 1)
                continue;
            covered = a.z + s * (b.z - a.z) + r * (c.z - a.z) > p.z + 0.05;
        }
        count += covered;
    }
    return count;
}

TEST(undercutRemovalComputation, crownsBelowTheirWidestContourComeOutToIt)
{
    NUX::fixtures::archParams p;
    p.targetTriangles = 12000;
    const auto arch = NUX::fixtures::generateArches(p).lower;
    editMeshNode model;
    auto& m = *model.getEditMesh();
    for (const auto& v : arch.mesh.vertices)
        m.addVertex({float(v.x), float(v.y), float(v.z)});
    for (const auto& t : arch.mesh.faces)
        m.addTriFace(t[0], t[1], t[2]);
    m.computeEVEF();

    undercutRemovalComputation removal;
    removal.set(&model, {0, 0, -2}, nullptr); // insertion towards the base, any length
    ASSERT_EQ(removal.exec(), 0);
    EXPECT_EQ(removal.getResult(), undercutRemovalComputation::UNDERCUT_REMOVAL_OK);
    const auto& r = *removal.getResultMesh().getEditMesh();
    ASSERT_EQ(r.vn(), m.vn());
    ASSERT_EQ(r.fn(), m.fn());
    for (unsigned f = 0; f < m.fn(); f += 97)
        EXPECT_EQ(r.F2V(f, 0), m.F2V(f, 0));
    // Nothing moves along the direction.
    for (unsigned v = 0; v < m.vn(); ++v)
        ASSERT_EQ(r.vPos(v).z, m.vPos(v).z);
    const int before = shadowedVertices(model), after = shadowedVertices(removal.getResultMesh());
    EXPECT_GT(before, 50);
    EXPECT_LT(after, before / 4) << before << " -> " << after;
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
