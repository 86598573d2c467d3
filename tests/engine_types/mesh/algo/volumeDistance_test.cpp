#include "engine_types/mesh/algo/intersectionComputation.h"
#include "engine_types/mesh/algo/meshDistance.h"
#include "engine_types/mesh/algo/volumeDescriptor.h"
#include "engine_types/mesh/algo/volumeDistance.h"

#include "algoFixtures.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <deque>
#include <string>

using namespace NUX::MESH::ALGO;
using namespace algoFixtures;
using NUX::MESH::EDITING::editMeshNode;

namespace {

struct grid4 : REMESHING::volumeDescriptor {
    grid4()
    {
        h = 0.5;
        scale = 2.0;
        nx = ny = nz = 4;
    }
    using volumeDescriptor::clamp;
    using volumeDescriptor::cvt;
    using volumeDescriptor::getVoxel;
};

editMeshNode nodeOf(const editMesh& m)
{
    editMeshNode n;
    *n.getEditMesh() = m;
    return n;
}

} // namespace

TEST(volumeDescriptor, centresIndicesAndValidity)
{
    grid4 g;
    point3f out(9, 9, 9);
    ASSERT_TRUE(g.getVoxelCenter(2, 1, 3, out));
    EXPECT_EQ(out, point3f(1.0f, 0.5f, 1.5f));
    out = point3f(9, 9, 9);
    EXPECT_FALSE(g.getVoxelCenter(4, 0, 0, out));
    EXPECT_EQ(out, point3f(9, 9, 9));

    struct pointCase {
        point3f p;
        bool inside;
        point3f out;
    };
    const pointCase cases[] = {
        {{0.7f, 0.2f, 0.1f}, true, {0.5f, 0, 0}},
        {{-0.1f, 0.2f, 0.1f}, true, {0, 0, 0}},      // voxel coordinate -0.2: still voxel 0
        {{-0.6f, 0.2f, 0.1f}, false, {-1.2f, 0.4f, 0.2f}}, // voxel -1: outside, not voxel 0
        {{-0.8f, 0, 0}, false, {-1.6f, 0, 0}},
        {{1.74f, 1.74f, 1.74f}, true, {1.5f, 1.5f, 1.5f}},
        {{1.76f, 0, 0}, false, {3.52f, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g.getVoxelCenter(c.p, out), c.inside) << c.p.x;
        EXPECT_NEAR(out.x, c.out.x, 1e-5f);
        EXPECT_NEAR(out.y, c.out.y, 1e-5f);
        EXPECT_NEAR(out.z, c.out.z, 1e-5f);
    }
    std::uint64_t i, j, k;
    g.clamp(point3f(-3.0f, std::nanf(""), 2.4f), i, j, k);
    EXPECT_EQ(i, ~std::uint64_t(0));
    EXPECT_EQ(j, ~std::uint64_t(0));
    EXPECT_EQ(k, 2u);

    EXPECT_TRUE(g.isEmpty());
    EXPECT_FALSE(g.isValid());
    g.voxels.assign(63, 0);
    EXPECT_FALSE(g.isValid());
    g.voxels.push_back(7);
    EXPECT_TRUE(g.isValid());
    EXPECT_EQ(g.getVoxel(3, 3, 3), 7);
    grid4 copy = g;
    EXPECT_EQ(copy.voxels, g.voxels);
    g.clear();
    EXPECT_TRUE(g.isEmpty());
    EXPECT_EQ(g.voxels.capacity(), 0u);
    EXPECT_EQ(g.nx, 4u);

    REMESHING::volumeDescriptor none;
    EXPECT_FALSE(none.isValid()); // 0 voxels of a 0 x 0 x 0 grid
}

TEST(intersectionComputation, closestPointTransformAgreesWithBruteForce)
{
    const editMeshNode sphere = nodeOf(icosphere(2, 1.0f));
    REMESHING::volumeDescriptor vol;
    vol.h = 0.25;
    vol.scale = 4;
    vol.origin[0] = vol.origin[1] = vol.origin[2] = -1.5;
    vol.nx = vol.ny = vol.nz = 13;
    MEASUREMENT::intersectionDescriptor out;
    MEASUREMENT::VOXEL::intersectionComputation().computeClosestPointTransform(sphere, vol, 0.2f, out);
    ASSERT_FALSE(out.voxels.empty());
    ASSERT_EQ(out.closestPoints.size(), out.voxels.size());
    ASSERT_EQ(out.closestFaces.size(), out.voxels.size());
    // Brute force over every voxel and every face: the same voxels, points on the surface.
    const editMesh& m = *sphere.getEditMesh();
    std::size_t listed = 0;
    for (std::uint64_t v = 0; v < 13 * 13 * 13; ++v) {
        point3f c;
        vol.getVoxelCenter(v % 13, (v / 13) % 13, v / 169, c);
        float best = FLT_MAX;
        for (ulong32 f = 0; f < m.fn(); ++f) {
            // Distance to a triangle through dense sampling is enough at this tolerance.
            const point3f a = m.vPos(m.F2V(f, 0)), b = m.vPos(m.F2V(f, 1)), d = m.vPos(m.F2V(f, 2));
            for (int s = 0; s <= 10; ++s)
                for (int t = 0; s + t <= 10; ++t)
                    best = std::min(best, c.distance(a + (b - a) * (s / 10.0f) + (d - a) * (t / 10.0f)));
        }
        const auto it = std::find(out.voxels.begin(), out.voxels.end(), ulong32(v));
        if (best < 0.19f) {
            EXPECT_NE(it, out.voxels.end()) << v;
        }
        if (best > 0.22f) {
            EXPECT_EQ(it, out.voxels.end()) << v;
        }
        if (it != out.voxels.end()) {
            ++listed;
            const std::size_t k = std::size_t(it - out.voxels.begin());
            EXPECT_NEAR(c.distance(out.closestPoints[k]), best, 0.02f);
            EXPECT_LT(out.closestFaces[k], int(m.fn()));
        }
    }
    EXPECT_EQ(listed, out.voxels.size());
    EXPECT_TRUE(std::is_sorted(out.voxels.begin(), out.voxels.end()));

    vol.nx = 0;
    MEASUREMENT::VOXEL::intersectionComputation().computeClosestPointTransform(sphere, vol, 0.2f, out);
    EXPECT_TRUE(out.voxels.empty() && out.closestPoints.empty() && out.closestFaces.empty());
}

TEST(volumeDistance, measuresAcrossRowsAtTheirTransforms)
{
    editMeshNode a = nodeOf(icosphere(3, 1.0f)), b = nodeOf(icosphere(3, 1.0f)), c = nodeOf(icosphere(2, 1.0f));
    MEASUREMENT::volumeDistance vd(2, 0.5f);
    using F = NUX::SYSTEM::flags<int>;
    ASSERT_TRUE(vd.addModel(0, &a, F(3), 128));
    ASSERT_TRUE(vd.addModel(1, &b, F(3), 128));
    ASSERT_TRUE(vd.addModel(1, &c, F(2), 64));
    EXPECT_FALSE(vd.addModel(2, &c, F(2), 64));
    NUX::MATH::matrix4<float> m(true);
    m.setTranslation({1.8f, 0, 0}); // b overlaps a by 0.2
    ASSERT_TRUE(vd.updateTransform(1, 0, m));
    m.setTranslation({0, 50, 0}); // c far away
    ASSERT_TRUE(vd.updateTransform(1, 1, m));

    ASSERT_TRUE(vd.updateTest(0, 0));
    EXPECT_TRUE(vd.getIsTestValid());
    EXPECT_TRUE(vd.getEvtTestDone()->isSet());
    const auto* d = vd.getModelData(0, 0);
    EXPECT_LT(d->distance, -0.05f);
    EXPECT_GT(d->distance, -0.25f);
    std::uint64_t row = 9, col = 9;
    ASSERT_TRUE(vd.getIndexFromUniqueId(d->nearestId, row, col));
    EXPECT_EQ(row, 1u);
    EXPECT_EQ(col, 0u);
    ASSERT_TRUE(vd.updateColor(0, 0));
    const editMesh& am = *a.getEditMesh();
    bool red = false;
    for (ulong32 v = 0; v < am.vn(); ++v) red = red || (am.vPos(v).x > 0.95f && am.vCol(v, 0).g == 0);
    EXPECT_TRUE(red);
    EXPECT_FALSE(vd.updateColor(1, 1)); // an obstacle only

    // Skipped pairs are not measured; a copy shares the records.
    vd.addSkipTest(0, 0, 1, 0);
    MEASUREMENT::volumeDistance copy = vd;
    ASSERT_TRUE(copy.updateTest(0, 0));
    EXPECT_EQ(copy.getModelData(0, 0), vd.getModelData(0, 0));
    EXPECT_EQ(vd.getModelData(0, 0)->distance, FLT_MAX);
    EXPECT_EQ(copy.getSkipTestCount(), 1u);
    copy.clearSkipTest();
    EXPECT_EQ(copy.getSkipTestCount(), 0u);
    EXPECT_EQ(vd.getSkipTestCount(), 1u);

    // Rows are cleared and refilled without running out of ids.
    for (int round = 0; round < 300; ++round) {
        vd.clear(1);
        ASSERT_TRUE(vd.addModel(1, &b, F(3), 0));
    }
    EXPECT_EQ(vd.getSkipTestCount(), 0u);
    EXPECT_FALSE(vd.updateTest(1, 5));
}

// Two fixture arches in their bite, the lower one moved by a table of frames:
// every vertex's distance, the smallest distance and the nearest model agree
// with the full answer (the closest point, then the sign by ray parity within
// the range) whether or not far vertices are measured, on one thread or
// several. Vertices beyond the range keep FLT_MAX when they are not measured.
TEST(volumeDistance, archesInTheirBiteMeasureAsTheFullAnswer)
{
    NUX::fixtures::archParams p;
    p.seed = 3;
    p.targetTriangles = 8000;
    const NUX::fixtures::archPair pair = NUX::fixtures::generateArches(p);
    editMeshNode upper = nodeOf(fromFixture(pair.upper.mesh)), lower = nodeOf(fromFixture(pair.lower.mesh));
    const DISTANCE::meshDistance toUpper(*upper.getEditMesh()), toLower(*lower.getEditMesh());
    const float range = 1.5f;

    struct moveCase {
        const char* name;
        point3f by;
        float degrees;
    };
    const moveCase moves[] = {
        {"in the bite", {0, 0, 0}, 0},
        {"0.4 mm into the upper", {0, 0, 0.4f}, 0},
        {"1 mm apart", {0, 0, -1.0f}, 0},
        {"0.6 mm aside, turned 2 degrees", {0.6f, 0.2f, 0.1f}, 2},
    };
    using F = NUX::SYSTEM::flags<int>;
    for (const auto& mv : moves) {
        NUX::MATH::matrix4<float> frame(true);
        frame.setRotateDeg(mv.degrees, point3f(0, 0, 1));
        NUX::MATH::matrix4<float> shift(true);
        shift.setTranslation(mv.by);
        frame = frame * shift;
        NUX::MATH::matrix4<float> inverse = frame;
        ASSERT_TRUE(inverse.invert());

        // The full answer, per arch: its vertices in the other arch's frame.
        std::vector<float> expected[2];
        float smallest[2] = {FLT_MAX, FLT_MAX};
        for (int arch = 0; arch < 2; ++arch) {
            const editMesh& m = *(arch == 0 ? upper : lower).getEditMesh();
            const DISTANCE::meshDistance& other = arch == 0 ? toLower : toUpper;
            for (ulong32 v = 0; v < m.vn(); ++v) {
                const point3f q = arch == 0 ? inverse.transformPoint(m.vPos(v)) : frame.transformPoint(m.vPos(v));
                float d = other.distance(q);
                if (d <= range) d = other.signedDistance(q);
                expected[arch].push_back(d);
                if (d <= range) smallest[arch] = std::min(smallest[arch], d);
            }
        }
        for (const bool beyond : {true, false})
            for (const unsigned threads : {1u, 4u}) {
                MEASUREMENT::volumeDistance vd(2, range);
                vd.measureBeyondRange = beyond;
                vd.threads = threads;
                ASSERT_TRUE(vd.addModel(0, &upper, F(3), 0));
                ASSERT_TRUE(vd.addModel(1, &lower, F(3), 0));
                ASSERT_TRUE(vd.updateTransform(1, 0, frame));
                for (std::uint64_t arch = 0; arch < 2; ++arch) {
                    ASSERT_TRUE(vd.updateTest(arch, 0));
                    const auto* d = vd.getModelData(arch, 0);
                    ASSERT_EQ(d->vertexDistance.size(), expected[arch].size());
                    int differing = 0;
                    for (std::size_t v = 0; v < expected[arch].size(); ++v) {
                        const float want = expected[arch][v], got = d->vertexDistance[v];
                        const bool ok = want > range && !beyond ? got == FLT_MAX
                                                                : std::fabs(got - want) <= 1e-5f + 1e-6f * std::fabs(want);
                        differing += !ok;
                    }
                    EXPECT_EQ(differing, 0) << mv.name << ", arch " << arch << ", beyond " << beyond << ", threads "
                                            << threads;
                    EXPECT_NEAR(d->distance, smallest[arch], 1e-5f) << mv.name << ", arch " << arch;
                    EXPECT_EQ(d->nearestId, smallest[arch] < FLT_MAX ? vd.getModelData(1 - arch, 0)->uniqueId : 0xFF)
                        << mv.name;
                }
            }
        EXPECT_LT(std::min(smallest[0], smallest[1]), range) << mv.name << ": parts of the arches are in range";
    }
}

namespace {

// The closest point of p on triangle abc, by the triangle's regions.
point3f closestOnTriangle(const point3f& p, const point3f& a, const point3f& b, const point3f& c)
{
    const point3f ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const point3f bp = p - b;
    const float d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const point3f cp = p - c;
    const float d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float den = 1.0f / (va + vb + vc);
    return a + ab * (vb * den) + ac * (vc * den);
}

// Whether the ray from p along dir crosses triangle abc.
bool rayCrosses(const point3f& p, const point3f& dir, const point3f& a, const point3f& b, const point3f& c)
{
    const point3f e1 = b - a, e2 = c - a, h = dir.cross(e2);
    const double det = e1.dot(h);
    if (std::fabs(det) < 1e-12) return false;
    const point3f s = p - a;
    const double u = s.dot(h) / det;
    if (u < 0 || u > 1) return false;
    const point3f q = s.cross(e1);
    const double v = dir.dot(q) / det;
    if (v < 0 || u + v > 1) return false;
    return e2.dot(q) / det > 0;
}

// Signed distance from p to the closed mesh m by visiting every face: the
// nearest face, inside by the parity of crossings along three skewed rays.
float bruteSignedDistance(const editMesh& m, const point3f& p, float range)
{
    float best = FLT_MAX;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        const point3f q = closestOnTriangle(p, m.vPos(m.F2V(f, 0)), m.vPos(m.F2V(f, 1)), m.vPos(m.F2V(f, 2)));
        best = std::min(best, (q - p).length());
    }
    if (best > range) return best;
    const point3f dirs[3] = {{0.5773f, 0.5774f, 0.5775f}, {-0.7071f, 0.1f, 0.7f}, {0.3f, -0.9f, 0.31f}};
    int votes = 0;
    for (const point3f& d : dirs) {
        int crossings = 0;
        for (ulong32 f = 0; f < m.fn(); ++f)
            crossings += rayCrosses(p, d, m.vPos(m.F2V(f, 0)), m.vPos(m.F2V(f, 1)), m.vPos(m.F2V(f, 2)));
        votes += crossings % 2;
    }
    return votes >= 2 ? -best : best;
}

} // namespace

// The occlusion colours of two small fixture arches through a played motion
// (the lower arch moved frame by frame, the trees kept from the first frame),
// on one thread and several: every vertex is red inside the other arch, white
// beyond the range, and in between its colour gives its distance within one
// colour step, against the distance found by visiting every face. What one
// frame learns may only spare work in a later one: the frames creep by
// hundredths of a millimetre, close in steps smaller than the range, jump
// far and back, turn, return to a pose seen before, and at the end the lower
// arch is replaced by another mesh.
TEST(volumeDistance, occlusionColoursThroughAMotionMatchEveryFaceVisited)
{
    NUX::fixtures::archParams p;
    p.seed = 5;
    p.targetTriangles = 3000;
    const NUX::fixtures::archPair pair = NUX::fixtures::generateArches(p);
    const float range = 1.0f;
    struct frameCase {
        point3f by;
        float degrees;
    };
    const frameCase frames[] = {
        // In the bite, pressed in, opening step by step while sliding and turning, then a jump back.
        {{0, 0, 0}, 0}, {{0, 0, 0.3f}, 0}, {{0, 0.02f, 0.2f}, 0.2f}, {{0, 0.04f, 0.1f}, 0.4f},
        {{0.01f, 0.06f, -0.1f}, 0.6f}, {{0, 0, -0.4f}, 1.0f}, {{0, 0, 0.25f}, 0},
        // Creeping by hundredths of a millimetre and of a degree.
        {{0, 0.01f, 0.27f}, 0.02f}, {{0.01f, 0.02f, 0.24f}, 0.04f}, {{0.02f, 0.02f, 0.2f}, 0.05f},
        {{0.02f, 0.03f, 0.17f}, 0.08f},
        // Apart, then closing in steps smaller than the range.
        {{0, 0, -1.6f}, 0}, {{0, 0, -1.4f}, 0}, {{0, 0, -1.2f}, 0}, {{0, 0, -1.0f}, 0}, {{0, 0, -0.8f}, 0},
        // Far away, back into the bite aside, turned by 3 degrees, a pose seen before.
        {{0, 0, -4.0f}, 0}, {{0.3f, 0, 0.2f}, 0}, {{0, 0, 0}, 3.0f}, {{0, 0, 0.3f}, 0}};
    using F = NUX::SYSTEM::flags<int>;
    // One thread and several, each with its own copies (the colours go into the meshes).
    struct run {
        unsigned threads;
        editMeshNode upper, lower, replacement;
        MEASUREMENT::volumeDistance vd{2, 1.0f};
    };
    // The replacement: the lower arch raised by 0.35 mm, a mesh of the same size.
    editMesh raised = fromFixture(pair.lower.mesh);
    for (ulong32 v = 0; v < raised.vn(); ++v) raised.vPos(v) = raised.vPos(v) + point3f(0, 0, 0.35f);
    std::deque<run> runs;
    for (const unsigned threads : {1u, 4u}) {
        run& r = runs.emplace_back(
            run{threads, nodeOf(fromFixture(pair.upper.mesh)), nodeOf(fromFixture(pair.lower.mesh)), nodeOf(raised)});
        r.vd.range = range;
        r.vd.measureBeyondRange = false;
        r.vd.threads = threads;
        ASSERT_TRUE(r.vd.addModel(0, &r.upper, F(3), 0));
        ASSERT_TRUE(r.vd.addModel(1, &r.lower, F(3), 0));
    }
    int inside = 0, between = 0, beyond = 0;
    // Measures both arches at `frame` and checks every vertex's colour in every run.
    auto check = [&](const NUX::MATH::matrix4<float>& frame, bool replaced, const char* what) {
        NUX::MATH::matrix4<float> inverse = frame;
        ASSERT_TRUE(inverse.invert());
        for (run& r : runs) {
            ASSERT_TRUE(r.vd.updateTransform(1, 0, frame));
            for (std::uint64_t arch = 0; arch < 2; ++arch) {
                ASSERT_TRUE(r.vd.updateTest(arch, 0));
                ASSERT_TRUE(r.vd.updateColor(arch, 0));
            }
        }
        auto lowerOf = [&](const run& r) -> const editMeshNode& { return replaced ? r.replacement : r.lower; };
        for (std::uint64_t arch = 0; arch < 2; ++arch) {
            const editMesh& m = *(arch == 0 ? runs[0].upper : lowerOf(runs[0])).getEditMesh();
            const editMesh& other = *(arch == 0 ? lowerOf(runs[0]) : runs[0].upper).getEditMesh();
            int wrong = 0;
            for (ulong32 v = 0; v < m.vn(); ++v) {
                const point3f q = arch == 0 ? inverse.transformPoint(m.vPos(v)) : frame.transformPoint(m.vPos(v));
                const float want = bruteSignedDistance(other, q, range);
                // Touching and at the range the colour may fall either way.
                if (std::fabs(want) < 1e-4f || std::fabs(want - range) < 1e-4f) continue;
                inside += want < 0;
                between += want >= 0 && want <= range;
                beyond += want > range;
                for (const run& r : runs) {
                    const editMesh& coloured = *(arch == 0 ? r.upper : lowerOf(r)).getEditMesh();
                    const auto c = coloured.vCol(v, coloured.getVertexColorLayer());
                    bool ok = false;
                    if (want < 0)
                        ok = c.r == 255 && c.g == 0 && c.b == 0;
                    else if (want > range)
                        ok = c.r == 255 && c.g == 255 && c.b == 255;
                    else
                        ok = c.g == 255 && c.b == 0 &&
                             std::fabs(range * (1.0f - float(c.r) / 255.0f) - want) <= range / 255.0f + 1e-5f;
                    if (!ok && wrong++ < 5)
                        ADD_FAILURE() << what << ", arch " << arch << " vertex " << v << ": distance " << want
                                      << ", colour " << int(c.r) << " " << int(c.g) << " " << int(c.b) << ", threads "
                                      << r.threads;
                }
            }
            EXPECT_EQ(wrong, 0) << what << ", arch " << arch;
        }
    };
    NUX::MATH::matrix4<float> frame(true);
    for (const frameCase& fc : frames) {
        NUX::MATH::matrix4<float> turn(true), shift(true);
        turn.setRotateDeg(fc.degrees, point3f(1, 0, 0));
        shift.setTranslation(fc.by);
        frame = turn * shift;
        const std::string what = "frame by " + std::to_string(fc.by.z) + ", " + std::to_string(fc.degrees) + " deg";
        check(frame, false, what.c_str());
    }
    // The lower arch replaced at the same transform: nothing learnt about the old one may be used.
    for (run& r : runs) {
        r.vd.clear(1);
        ASSERT_TRUE(r.vd.addModel(1, &r.replacement, F(3), 0));
    }
    check(frame, true, "lower arch replaced");
    // The motion shows every kind of colour.
    EXPECT_GT(inside, 20);
    EXPECT_GT(between, 200);
    EXPECT_GT(beyond, 1000);
}
