#include "cadengine/boundingKeyComputation.h"
#include "cadengine/pullOutsideFunctor.h"
#include "boundingKeyMeshes.h"
#include "cadTestMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace boundingKeyMeshes;
using NUX::CADENGINE::boundingKeyComputation;
using NUX::MATH::quaternion;

namespace {

// Properties of a key along the unit direction d: no line along d crosses it
// twice, lines through the input's vertices cross it at or above them, and
// its vertices lie near the input swept along -d (the undercut-free hull).
struct keyReport {
    int linesCrossedTwice = 0;
    int verticesAbove = 0;       // input vertices above the key by more than the tolerance
    int verticesUncovered = 0;   // input vertices under no part of the key
    double worstBelow = 0;       // how far the key dips under an input vertex
    double farthestVertex = 0;   // largest distance of a key vertex from the swept input
};

keyReport examine(const editMesh& input, const editMesh& key, const point3f& d, float tolerance)
{
    keyReport r;
    // An orthonormal frame (u, d, w).
    point3f u = std::abs(d.x) < 0.9f ? point3f(1, 0, 0) : point3f(0, 1, 0);
    u = (u - d * u.dot(d)).normalized();
    const point3f w = d.cross(u);
    float below = std::numeric_limits<float>::max();
    for (ulong32 v = 0; v < input.vn(); ++v) below = std::min(below, input.vPos(v).dot(d));
    const float start = below - 10.0f;
    for (ulong32 v = 0; v < input.vn(); ++v) {
        if (input.isVertDeleted(v)) continue;
        const point3f p = input.vPos(v);
        // Nudged off the vertex so that the line does not run along edges.
        const point3f foot = p + u * 1.37e-3f + w * 0.91e-3f;
        const point3f origin = foot + d * (start - foot.dot(d));
        const auto ts = crossings(key, origin, d);
        if (ts.size() > 1) ++r.linesCrossedTwice;
        if (ts.empty()) {
            ++r.verticesUncovered;
            continue;
        }
        const double gap = p.dot(d) - (origin.dot(d) + ts.back());
        r.worstBelow = std::max(r.worstBelow, gap);
        if (gap > tolerance) ++r.verticesAbove;
    }
    // Distance of each key vertex to the vertical segments under the input's
    // vertices (an upper bound of its distance to the swept input).
    for (ulong32 k = 0; k < key.vn(); k += 3) {
        if (key.isVertDeleted(k)) continue;
        const point3f q = key.vPos(k);
        double best = std::numeric_limits<double>::max();
        for (ulong32 v = 0; v < input.vn(); ++v) {
            const point3f p = input.vPos(v);
            const point3f rel = q - p;
            const float along = std::min(0.0f, std::max(below - p.dot(d), rel.dot(d)));
            best = std::min(best, double((rel - d * along).lengthSquared()));
        }
        r.farthestVertex = std::max(r.farthestVertex, std::sqrt(best));
    }
    return r;
}

// The grid spacing of the key of `m` along Y-like direction d: the pipeline's
// relative step times the larger extent across d.
float gridSpacing(const editMesh& m, const point3f& d)
{
    point3f u = std::abs(d.x) < 0.9f ? point3f(1, 0, 0) : point3f(0, 1, 0);
    u = (u - d * u.dot(d)).normalized();
    const point3f w = d.cross(u);
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (ulong32 v = 0; v < m.vn(); ++v) {
        const float c[2] = {m.vPos(v).dot(u), m.vPos(v).dot(w)};
        for (int i = 0; i < 2; ++i) {
            lo[i] = std::min(lo[i], c[i]);
            hi[i] = std::max(hi[i], c[i]);
        }
    }
    return 0.02f * std::max(hi[0] - lo[0], hi[1] - lo[1]);
}

std::ostream& operator<<(std::ostream& o, const keyReport& r)
{
    return o << "crossedTwice " << r.linesCrossedTwice << " above " << r.verticesAbove << " uncovered "
             << r.verticesUncovered << " worstBelow " << r.worstBelow << " farthest " << r.farthestVertex;
}

} // namespace

TEST(BoundingKeyComputation, KeysEncloseWithoutUndercutAndStayClose)
{
    struct row {
        const char* what;
        editMeshNode in;
        point3f dir;
    };
    std::vector<row> rows;
    rows.push_back({"mushroom crown along Y", mushroom(32), point3f(0, 1, 0)});
    rows.push_back({"mushroom crown turned, along its axis", mushroom(24), point3f(0, 0, 0)});
    {
        boundingKeyComputation k;
        const quaternion<float> r = quaternion<float>::align(point3f(0, 1, 0), point3f(0.3f, 0.5f, -0.8f));
        editMeshNode turned;
        k.applyRotationTransform(rows.back().in, r, turned);
        rows.back().in = turned;
        rows.back().dir = r.rotate(point3f(0, 1, 0)).normalized();
    }
    for (row& r : rows) {
        SCOPED_TRACE(r.what);
        editMeshNode key;
        const editMeshNode before(r.in);
        boundingKeyComputation k;
        ASSERT_TRUE(k.compute(r.in, r.dir, key));
        EXPECT_TRUE(r.in.getEditMesh()->sameContent(*before.getEditMesh())); // input untouched
        const float h = gridSpacing(*r.in.getEditMesh(), r.dir);
        const keyReport rep = examine(*r.in.getEditMesh(), *key.getEditMesh(), r.dir, 1e-3f);
        EXPECT_EQ(rep.linesCrossedTwice, 0) << rep;
        EXPECT_EQ(rep.verticesUncovered, 0) << rep;
        EXPECT_EQ(rep.verticesAbove, 0) << rep;
        // The skirt lies within two grid spacings outside the footprint; the
        // rest within one spacing of the swept input, plus the 0.01 offset.
        EXPECT_LT(rep.farthestVertex, 4.0 * h) << rep;
    }
}

TEST(BoundingKeyComputation, DirectionYIsTheInputFrame)
{
    // With Y the alignment is the identity; a mesh turned about X by 30
    // degrees with the direction turned alike gives the same key, turned.
    boundingKeyComputation k;
    quaternion<float> toY, fromY;
    EXPECT_TRUE(k.computeAlignToYTranform(point3f(0, 1, 0), toY, fromY));
    EXPECT_TRUE(toY.isIdentity());
    EXPECT_TRUE(fromY.isIdentity());

    // The key of the upright crown comes out over the crown, not turned.
    const editMeshNode in = mushroom(24);
    editMeshNode keyY;
    ASSERT_TRUE(k.compute(in, point3f(0, 1, 0), keyY));
    const auto box = keyY.getEditMesh()->computeBoundingBox();
    const float h = gridSpacing(*in.getEditMesh(), point3f(0, 1, 0));
    EXPECT_NEAR(box.min.y, 0.0f, 0.01f);
    EXPECT_NEAR(box.max.y, 6.0f, 0.05f);
    for (int a = 0; a < 3; a += 2) {
        EXPECT_NEAR(box.min[a], -4.2f, 2.5f * h);
        EXPECT_NEAR(box.max[a], 4.2f, 2.5f * h);
    }
}

TEST(BoundingKeyComputation, FailuresLeaveTheOutputAlone)
{
    boundingKeyComputation k;
    editMeshNode out = mushroom(8);
    const editMeshNode before(out);
    EXPECT_FALSE(k.compute(editMeshNode(), point3f(0, 1, 0), out));
    EXPECT_FALSE(k.compute(mushroom(8), point3f(0, 0, 0), out));
    EXPECT_FALSE(k.compute(mushroom(8), point3f(NAN, 1, 0), out));
    EXPECT_TRUE(out.getEditMesh()->sameContent(*before.getEditMesh()));
}

TEST(BoundingKeyComputation, ShortFormIsTheBallFormWithIdentityAndNoBalls)
{
    const editMeshNode in = mushroom(16);
    boundingKeyComputation k;
    editMeshNode a, b;
    ASSERT_TRUE(k.compute2(in, point3f(0, 1, 0), a));
    ASSERT_TRUE(k.compute2(in, NUX::MATH::matrix4<float>::identity(), NUX::MESH::EDITING::ballMesh(), point3f(0, 1, 0), b));
    EXPECT_TRUE(a.getEditMesh()->sameContent(*b.getEditMesh()));

    k.keyOffset = 0.75f;
    k.keyLabel = "3_7";
    k.keyFlag = false;
    const boundingKeyComputation copy(k);
    EXPECT_EQ(copy.keyOffset, 0.75f);
    EXPECT_EQ(copy.keyLabel, "3_7");
    EXPECT_FALSE(copy.keyFlag);
}
