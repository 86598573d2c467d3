#include "tests/engine_types/mesh/algo/algoFixtures.h"

#include "engine_types/mesh/algo/meshPostprocessing.h"

#include <gtest/gtest.h>

using NUX::MESH::editMesh;
using NUX::MESH::EDITING::editMeshNode;
namespace POST = NUX::MESH::ALGO::POSTPROCESSING;
using matrix4f = NUX::MATH::matrix4<float>;
using NUX::MESH::point3f;

namespace {

editMeshNode node(const editMesh& m)
{
    editMeshNode n;
    *n.getEditMesh() = m;
    return n;
}

editMeshNode sphere(float radius, const point3f& at, int levels = 3)
{
    editMeshNode n = node(algoFixtures::icosphere(levels, radius));
    auto& m = *n.getEditMesh();
    for (NUX::ulong32 v = 0; v < m.vn(); ++v)
        m.vPos(v) = m.vPos(v) + at;
    return n;
}

// The faces of a sphere of the given radius whose centroid lies above y = cut.
editMeshNode cap(float radius, float cut, int levels = 4)
{
    const editMesh s = algoFixtures::icosphere(levels, radius);
    std::vector<NUX::ulong32> faces;
    for (NUX::ulong32 f = 0; f < s.fn(); ++f) {
        float y = 0;
        for (int i = 0; i < 3; ++i)
            y += s.vPos(s.F2V(f, i)).y / 3.0f;
        if (y > cut)
            faces.push_back(f);
    }
    editMeshNode n;
    s.subset(*n.getEditMesh(), faces);
    return n;
}

editMeshNode gather(const std::vector<const editMeshNode*>& parts)
{
    editMeshNode out;
    POST::buildFrom(parts, {}, out);
    return out;
}

} // namespace

TEST(meshPostprocessing, buildFromAndClusterizeKeepMeshesApart)
{
    const editMeshNode a = sphere(1.0f, {0, 0, 0}, 1), b = sphere(2.0f, {0, 0, 0}, 2);
    const matrix4f move = matrix4f::translation({10, 0, 0});
    editMeshNode out = sphere(5.0f, {0, 0, 0}); // replaced whole
    POST::buildFrom({&a, nullptr, &b}, {matrix4f::identity(), matrix4f::identity(), move}, out);
    const auto& m = *out.getEditMesh();
    ASSERT_EQ(m.fn(), a.fn() + b.fn());
    EXPECT_EQ(m.vn(), a.vn() + b.vn()); // even coincident vertices stay apart
    for (NUX::ulong32 f = 0; f < b.fn(); ++f)
        for (NUX::ulong32 i = 0; i < 3; ++i)
            EXPECT_EQ(m.vPos(m.F2V(a.fn() + f, i)), b.vPos(b.getEditMesh()->F2V(f, i)) + point3f(10, 0, 0));

    std::vector<editMeshNode> parts;
    POST::clusterize(out, parts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].fn(), a.fn());
    EXPECT_EQ(parts[1].fn(), b.fn());
    EXPECT_TRUE(algoFixtures::audit(*parts[1].getEditMesh()).isClosed());
    POST::clusterize(editMeshNode(), parts);
    EXPECT_TRUE(parts.empty());
}

// An open crown-like cap b: what lies inside it goes (it counts as closed
// over its border), what hugs its surface away from the border goes, what
// continues below its border and what lies apart stays.
TEST(meshPostprocessing, differenceRemovesWhatLiesInOrOnB)
{
    const editMeshNode b = cap(5.0f, 0.0f);
    const editMeshNode inner = sphere(1.5f, {0, 2.5f, 0});
    const editMeshNode hug = cap(5.3f, 3.0f); // 0.3 over b, far from its border
    const editMeshNode below = sphere(1.0f, {0, -3, 0});
    const editMeshNode apart = sphere(1.0f, {20, 0, 0});
    const editMeshNode a = gather({&inner, &hug, &below, &apart});
    editMeshNode rest;
    POST::editing::difference(a, b, 0.5f, 1.5f, rest);
    std::vector<editMeshNode> parts;
    POST::clusterize(rest, parts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].fn(), below.fn());
    EXPECT_EQ(parts[1].fn(), apart.fn());

    // Without the near test the hugging cap stays; without b everything does.
    POST::editing::difference(a, b, 0.0f, 1.5f, rest);
    EXPECT_EQ(rest.fn(), hug.fn() + below.fn() + apart.fn());
    POST::editing::difference(a, editMeshNode(), 0.5f, 1.5f, rest);
    EXPECT_EQ(rest.fn(), a.fn());
}
