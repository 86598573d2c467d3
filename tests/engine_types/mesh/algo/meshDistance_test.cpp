#include "engine_types/mesh/algo/meshDistance.h"

#include "algoFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace NUX::MESH::ALGO::DISTANCE;
using namespace algoFixtures;

namespace {
// Closest point on triangle abc to p (regions of the triangle, double precision).
double bruteDistance(const editMesh& m, const point3f& pf)
{
    using P = NUX::MATH::point3<double>;
    auto d = [](const point3f& q) { return P(q.x, q.y, q.z); };
    const P p = d(pf);
    double best = 1e300;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        const P a = d(m.vPos(m.F2V(f, 0))), b = d(m.vPos(m.F2V(f, 1))), c = d(m.vPos(m.F2V(f, 2)));
        const P ab = b - a, ac = c - a, ap = p - a;
        const double d1 = ab.dot(ap), d2 = ac.dot(ap);
        P q;
        const P bp = p - b, cp = p - c;
        const double d3 = ab.dot(bp), d4 = ac.dot(bp), d5 = ab.dot(cp), d6 = ac.dot(cp);
        const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
        if (d1 <= 0 && d2 <= 0) q = a;
        else if (d3 >= 0 && d4 <= d3) q = b;
        else if (d6 >= 0 && d5 <= d6) q = c;
        else if (vc <= 0 && d1 >= 0 && d3 <= 0) q = a + ab * (d1 / (d1 - d3));
        else if (vb <= 0 && d2 >= 0 && d6 <= 0) q = a + ac * (d2 / (d2 - d6));
        else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) q = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
        else {
            const double den = 1.0 / (va + vb + vc);
            q = a + ab * (vb * den) + ac * (vc * den);
        }
        best = std::min(best, (p - q).length());
    }
    return best;
}
} // namespace

TEST(meshDistance, agreesWithBruteForceAndSignsInside)
{
    const editMesh arch = archWithHoles(0, 3000);
    const NUX::MESH::meshBox box = arch.computeBoundingBox();
    const meshDistance dist(arch);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0, 1);
    for (int i = 0; i < 60; ++i) {
        const point3f q(box.min.x + (box.max.x - box.min.x) * u(rng), box.min.y + (box.max.y - box.min.y) * u(rng),
                        box.min.z + (box.max.z - box.min.z) * u(rng));
        const double ref = bruteDistance(arch, q);
        EXPECT_NEAR(dist.distance(q), ref, 1e-4 + 1e-5 * ref);
        EXPECT_NEAR(std::fabs(dist.signedDistance(q)), ref, 1e-4 + 1e-5 * ref);
        point3f c;
        ulong32 f = 0;
        ASSERT_TRUE(dist.closestPoint(q, c, f));
        EXPECT_NEAR((c - q).length(), ref, 1e-4 + 1e-5 * ref);
    }
    const editMesh sphere = icosphere(3);
    const meshDistance sd(sphere);
    EXPECT_NEAR(sd.signedDistance({0.1f, 0.2f, 0.1f}), -0.755f, 0.01f);
    EXPECT_GT(sd.signedDistance({2, 0, 0}), 0.9f);
    const meshDistance open(grid(4)); // open: side of the face normal (+z)
    EXPECT_NEAR(open.signedDistance({2, 2, 1}), 1.0f, 1e-6);
    EXPECT_NEAR(open.signedDistance({2, 2, -1}), -1.0f, 1e-6);
}

TEST(meshDistance, colouringBetweenTwoSpheres)
{
    editMesh inner = icosphere(2, 0.9f);
    const editMesh outer = icosphere(4, 1.0f);
    ASSERT_TRUE(colourByDistance(inner, outer, 0.2f));
    const auto* ch = inner.findVertexChannel("distance");
    ASSERT_NE(ch, nullptr);
    for (ulong32 v = 0; v < inner.vn(); ++v) {
        EXPECT_NEAR(ch->values[v], -0.1f, 0.01f);
        EXPECT_GT(inner.vCol(v, 0).b, 100);
    }
    editMesh empty;
    EXPECT_FALSE(colourByDistance(inner, empty, 0.2f));
    EXPECT_FALSE(colourByDistance(inner, outer, 0.0f));
    EXPECT_TRUE(meshDistance(empty).isEmpty());
}

// The one-query signed distance within a reach against the full answer (the
// closest point, then the ray parity or the face side): on a closed arch and
// sphere (pseudo-normals), an open grid (face side) and a sphere with one face
// turned (closed but not oriented: the parity decides), at points scattered
// about the surface. Within the reach both agree; beyond it the result is
// +inf, or the unsigned distance when asked for.
TEST(meshDistance, withinReachAgreesWithTheFullAnswer)
{
    editMesh turned;
    {
        const editMesh s = icosphere(3);
        for (ulong32 v = 0; v < s.vn(); ++v) turned.addVertex(s.vPos(v));
        for (ulong32 f = 0; f < s.fn(); ++f)
            if (f == 17) turned.addTriFace(s.F2V(f, 0), s.F2V(f, 2), s.F2V(f, 1));
            else turned.addTriFace(s.F2V(f, 0), s.F2V(f, 1), s.F2V(f, 2));
    }
    struct targetCase {
        const char* name;
        editMesh mesh;
        float reach, spread;
    };
    const targetCase cases[] = {
        {"arch", archWithHoles(0, 6000), 1.0f, 1.0f},
        {"sphere", icosphere(3), 0.3f, 0.3f},
        {"open grid", grid(16), 0.5f, 0.6f},
        {"turned face", std::move(turned), 0.3f, 0.3f},
    };
    for (const auto& c : cases) {
        const meshDistance dist(c.mesh);
        std::mt19937 rng(11);
        std::normal_distribution<float> jitter(0.0f, c.spread);
        int near = 0, far = 0, insideNear = 0;
        for (ulong32 v = 0; v < c.mesh.vn(); v += 3) {
            const point3f p = c.mesh.vPos(v);
            const point3f q(p.x + jitter(rng), p.y + jitter(rng), p.z + jitter(rng));
            const float unsignedDistance = dist.distance(q);
            if (std::fabs(unsignedDistance) < 1e-4f || std::fabs(unsignedDistance - c.reach) < 1e-4f) continue;
            const float within = dist.signedDistanceWithin(q, c.reach, false);
            if (unsignedDistance <= c.reach) {
                ++near;
                insideNear += within < 0;
                EXPECT_NEAR(within, dist.signedDistance(q), 1e-5f) << c.name << " at " << v;
            } else {
                ++far;
                EXPECT_EQ(within, std::numeric_limits<float>::infinity()) << c.name << " at " << v;
                EXPECT_NEAR(dist.signedDistanceWithin(q, c.reach, true), unsignedDistance, 1e-5f) << c.name;
            }
        }
        EXPECT_GT(near, 20) << c.name;
        EXPECT_GT(far, 20) << c.name;
        EXPECT_GT(insideNear, 5) << c.name;
    }
}

// Whether a target is closed decides how the side is found (closed: ray
// parity; open: the closest face's side), so a point inside beside a face
// turned the wrong way tells the two apart. Closed targets made of quads
// (each quad's diagonal is no edge of the mesh) and with a face without area
// are closed; the same quad box with one face missing is open.
TEST(meshDistance, closednessCountsPolygonEdgesAndFacesWithoutArea)
{
    // A unit box of quads, the face at z = 1 turned inward.
    auto box = [](bool withBottom) {
        editMesh m;
        for (int i = 0; i < 8; ++i) m.addVertex(point3f(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
        if (withBottom) m.addQuadFace(0, 2, 3, 1); // outward
        m.addQuadFace(4, 6, 7, 5);                   // the top, turned inward
        m.addQuadFace(0, 1, 5, 4);
        m.addQuadFace(1, 3, 7, 5);
        m.addQuadFace(3, 2, 6, 7);
        m.addQuadFace(2, 0, 4, 6);
        return m;
    };
    // A sphere with one face turned, one of its corners doubled: a second
    // vertex at the same place, joined to the first by two faces without area.
    editMesh split;
    point3f nearSplit;
    {
        const editMesh s = icosphere(3);
        for (ulong32 v = 0; v < s.vn(); ++v) split.addVertex(s.vPos(v));
        const ulong32 a = s.F2V(17, 0), b = s.F2V(17, 1), c = s.F2V(17, 2);
        const ulong32 m = split.addVertex(s.vPos(a));
        for (ulong32 f = 0; f < s.fn(); ++f)
            if (f != 17) split.addTriFace(s.F2V(f, 0), s.F2V(f, 1), s.F2V(f, 2));
        split.addTriFace(m, c, b); // face 17, turned
        split.addTriFace(a, c, m); // no area
        split.addTriFace(a, m, b); // no area
        nearSplit = (s.vPos(a) + s.vPos(b) + s.vPos(c)) * (0.9f / 3.0f);
    }
    struct closedCase {
        const char* name;
        editMesh mesh;
        point3f query; // inside, nearest the turned face
        bool inside;   // as the ray parity of a closed target says; the face side says the opposite
    } cases[] = {
        {"closed quad box", box(true), {0.5f, 0.5f, 0.9f}, true},
        {"open quad box", box(false), {0.5f, 0.5f, 0.9f}, false},
        {"sphere with a face without area", std::move(split), nearSplit, true},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(c.mesh.getNeedUpdateEVEF()) << c.name; // counted from the faces, not read from adjacency
        const meshDistance dist(c.mesh);
        EXPECT_EQ(dist.signedDistance(c.query) < 0, c.inside) << c.name;
    }
}
