/*
 * Checks the mesh functors on boxes, where distances, volumes and counts follow from simple
 * arithmetic. The functors carry their settings as members, so a test changes a member on an
 * object and then calls that object. Offsetting and shelling are judged by the signed volume of
 * their output, the vertex clean-up and the refinement by whether the per-vertex data still
 * matches the mesh.
 */
#include "clear_aligner/meshFunctors.h"
#include "clear_aligner/shrinkWrapping.h"
#include "engine_types/mesh/editMeshNode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace NUX::CADENGINE;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

editMeshNode box(float lo, float hi, bool inward = false)
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    for (int i = 0; i < 8; ++i)
        m.addVertex({(i & 1) ? hi : lo, (i & 2) ? hi : lo, (i & 4) ? hi : lo});
    const unsigned q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                              {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : q) {
        if (inward)
            m.addTriFace(f[0], f[2], f[1]), m.addTriFace(f[0], f[3], f[2]);
        else
            m.addTriFace(f[0], f[1], f[2]), m.addTriFace(f[0], f[2], f[3]);
    }
    m.computeEVEF();
    return n;
}

// Adds up a . (b x c) / 6, the signed volume of the tetrahedron from the origin to each live
// triangle. Needs a closed mesh of triangles; outward faces give a positive sum, reversed ones a
// negative sum.
double volume(const editMeshNode& n)
{
    const auto& m = *n.getEditMesh();
    double v = 0;
    for (unsigned f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const auto &a = m.vPos(m.F2V(f, 0)), &b = m.vPos(m.F2V(f, 1)), &c = m.vPos(m.F2V(f, 2));
        v += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) /
             6.0;
    }
    return v;
}

TEST(meshFunctors, recordsResetOnlyTheirOwnMembers)
{
    offsettingFunctor o;
    o.params.paramCount1 = 7;
    o.offsetFactor = 9;
    o.debugFolder = u"x";
    o.init();
    EXPECT_EQ(o.offsetFactor, 1.0f);
    EXPECT_EQ(o.debugFolder, u"c:/temp/");
    EXPECT_EQ(o.params.paramCount1, 7);

    shellingComputationFunctor s;
    s.debugFolder = u"keep";
    s.progressTo = 3;
    s.init();
    EXPECT_EQ(s.progressTo, 100);
    EXPECT_EQ(s.debugFolder, u"keep");
    std::vector<point3<float>> none;
    point3<float> shift(1, 2, 3);
    s.translate(none, shift);
    EXPECT_TRUE(none.empty());

    shellingFunctor sh;
    EXPECT_EQ(sh.shellCount1, 10);
    EXPECT_EQ(sh.offsetCount, 3u);
}

TEST(meshFunctors, closestPointGrowsItsRadiusUpToTheDoublings)
{
    editMeshNode b = box(0, 1);
    getClosestPointFunctor near;
    float d = -1;
    point3<float> c(9, 9, 9);
    unsigned face = 77;
    ASSERT_TRUE(near(&b, {0.5f, 0.5f, 3.5f}, d, c, face)); // 2.5 away: radius 4
    EXPECT_NEAR(d, 2.5f, 1e-5f);
    EXPECT_NEAR(c.z, 1.0f, 1e-5f);
    EXPECT_LT(face, 12u);

    d = -1;
    face = 77;
    // The gap is 299, and on failure the distance and face passed in must stay as they were.
    EXPECT_FALSE(near(&b, {0.5f, 0.5f, 300.0f}, d, c, face)); // beyond 256
    EXPECT_EQ(d, -1);
    EXPECT_EQ(face, 77u);
    getClosestPointFunctor once;
    // Without doubling the radius stays at 1: the point 2.5 away is missed, the one 0.5 away is
    // found.
    once.maxDoublings = 0;
    EXPECT_FALSE(once(&b, {0.5f, 0.5f, 3.5f}, d, c, face));
    EXPECT_TRUE(once(&b, {0.5f, 0.5f, 1.5f}, d, c, face));
}

TEST(meshFunctors, unreferencedVerticesGoAndTheirFlagsWithThem)
{
    editMeshNode b = box(0, 1);
    auto& m = *b.getEditMesh();
    m.addVertex({5, 5, 5}); // 8: unused
    std::vector<unsigned char> flags(9, 0);
    flags[3] = 1;
    flags[8] = 1;
    removeUnrefVertAndUpdateMapFunctor()(b, flags);
    ASSERT_EQ(m.vn(), 8u);
    ASSERT_EQ(flags.size(), 8u);
    EXPECT_EQ(flags[3], 1);
    // A single flag left means that of vertex 8 went with it and did not land on a remaining
    // vertex.
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 1), 1);
}

TEST(meshFunctors, offsettingGrowsAClosedSurfaceAndShellingMakesACavity)
{
    editMeshNode b = box(-1, 1), grown;
    offsettingFunctor o;
    o.offsetFactor = 0.5f;
    struct counter : offsettingFunctor::userDefinedPostIterFunctor {
        // Mutable because the hook's operator is const. The count is seen only if the functor
        // calls this very object, not a copy.
        mutable int calls = 0;
        void operator()(editMeshNode&) const override { ++calls; }
    } hook;
    ASSERT_EQ(o(b, grown, hook), 0);
    EXPECT_EQ(hook.calls, 3);
    EXPECT_GT(volume(grown), volume(b));

    editMeshNode outer = box(-2, 2), inner = box(-1, 1), solid;
    ASSERT_EQ(shellingFunctor()(outer, inner, solid), 0);
    // 4^3 - 2^3 = 56 holds only if the inner surface ends up facing into the cavity; kept facing
    // outward, its 8 would be added, giving 72.
    EXPECT_NEAR(volume(solid), 64 - 8, 1e-4);
    editMeshNode empty;
    // solid still holds the last shell here, so finding it without faces shows that a failed call
    // clears its output.
    EXPECT_EQ(shellingFunctor()(outer, empty, solid), 1);
    EXPECT_EQ(solid.getEditMesh()->fn(), 0u);
}

} // namespace

namespace {

TEST(meshFunctors, subsetRefinementSplitsTheListedFacesAndCarriesVertexData)
{
    editMeshNode b = box(0, 2);
    auto& m = *b.getEditMesh();
    // Every vertex starts with the same values, so averaging them keeps w at 4, and a new vertex
    // left at zero would show.
    std::vector<dataExchange::xyzw_impl<float>> data(m.vn(), {1, 2, 3, 4});
    std::vector<unsigned> out;
    const unsigned before = m.liveFn();
    const unsigned n = isotropicRefinementSubsetFunctor()(b, data, {0, 1}, 0.4f, out);
    EXPECT_GT(m.liveFn(), before);
    EXPECT_EQ(n, out.size());
    EXPECT_GT(n, 2u);
    ASSERT_EQ(data.size(), m.vn());
    for (const auto& d : data)
        EXPECT_EQ(d.w, 4);
    std::vector<unsigned> none;
    EXPECT_EQ(isotropicRefinementSubsetFunctor()(b, data, {}, 0.4f, none), 0u);
}

} // namespace
