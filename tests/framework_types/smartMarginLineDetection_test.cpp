/*
 * Checks margin line detection from two sides. A scripted subclass replaces the detection step,
 * which shows what compute sets up before the step and how it turns the step's results into
 * outputs and a return value. The real step then runs on a generated lower arch whose true margins
 * and face labels are known, and its line and vertex mask are measured against them. That arch is
 * built once and shared, so tests copy its mesh and only read the rest.
 */
#include "framework_types/smartMarginLineDetection.h"

#include "testing/archGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using NUX::MATH::point3;

namespace {

// A detector whose detection step returns what the test asks for and
// records what it saw.
struct scriptedDetector : smartMarginLineDetection {
    // The script: how many control points and which indices the step will produce. Left at their
    // defaults, the step finds no line and no indices.
    int points = 0;
    std::vector<unsigned int> found;
    // The recorded values start as something compute should not hand over, true and 99, so a step
    // that was never called cannot pass the checks.
    bool sawMesioDistal = true;
    std::string sawLabel;
    unsigned int sawIndex = 99;
    std::size_t sawInput = 0;

    // Called by compute once the members are filled in, so what it reads here is exactly what a
    // real detection step would be given.
    void computeMarginLineDelegate() override
    {
        sawMesioDistal = inputPointsAreMesioDistal();
        sawLabel = getJawLabel();
        sawIndex = index;
        sawInput = inputLine.controlPoints.size();
        for (int i = 0; i < points; ++i)
            resultLine.controlPoints.emplace_back(point3<float>(float(i), 0, 0), 0u, 0u);
        resultIndices = found;
        // One pair for each index, so found = {5, 6} gives two pairs.
        resultPairs.assign(found.size(), {1u, 2u});
    }
};

} // namespace

TEST(smartMarginLineDetection, fullComputePreparesTheStepAndCollectsItsResults)
{
    NUX::MESH::EDITING::editMeshNode mesh;
    marginLinePrecomputeData data;
    smartMarginLineDetection::polylineDescriptor input;
    input.controlPoints.resize(2);
    // Jaw 0 is the upper one and other numbers count as the lower; 7 stands for a number outside
    // the usual two.
    struct row {
        unsigned int jaw;
        const char* label;
    } rows[] = {{0, "Upper Jaw"}, {1, "Lower Jaw"}, {7, "Lower Jaw"}};
    for (const row& r : rows) {
        scriptedDetector d;
        d.points = 3;
        d.found = {5, 6};
        // Set to true so that the false seen inside the step proves compute resets it.
        d.setInputPointsAreMesioDistal(true);
        // Results of an earlier run are dropped before the step.
        d.resultIndices = {1, 2, 3};
        smartMarginLineDetection::polylineDescriptor out;
        smartMarginLineDetection::indexPairs pairs;
        // Filled beforehand: the result must be {5, 6} and not {9, 5, 6}, so outputs are replaced
        // and not appended to.
        std::vector<unsigned int> indices{9};
        EXPECT_TRUE(d.compute(mesh, data, input, r.jaw, 11, out, pairs, indices));
        EXPECT_EQ(d.sawLabel, r.label);
        EXPECT_FALSE(d.sawMesioDistal);
        EXPECT_EQ(d.sawIndex, 11u);
        EXPECT_EQ(d.sawInput, 2u);
        EXPECT_EQ(out.controlPoints.size(), 3u);
        EXPECT_EQ(indices, (std::vector<unsigned int>{5, 6}));
        EXPECT_EQ(pairs.size(), 2u);
        // The detector keeps the addresses of the caller's mesh and data, not copies, so both must
        // outlive any use of it after compute.
        EXPECT_EQ(d.mesh_, &mesh);
        EXPECT_EQ(d.precompute, &data);
    }
}

TEST(smartMarginLineDetection, resultsDecideBothForms)
{
    NUX::MESH::EDITING::editMeshNode mesh;
    marginLinePrecomputeData data;
    const smartMarginLineDetection::polylineDescriptor input;
    std::vector<unsigned int> indices;
    smartMarginLineDetection::polylineDescriptor out;
    smartMarginLineDetection::indexPairs pairs;

    scriptedDetector noLine;
    noLine.found = {1, 2};
    // Indices without a line count as failure, yet they are still copied out: the caller must go
    // by the return value and not by whether the output is empty.
    EXPECT_FALSE(noLine.compute(mesh, data, input, 0, 0, out, pairs, indices));
    EXPECT_EQ(indices.size(), 2u);

    scriptedDetector noIndices;
    noIndices.points = 4;
    // The short form returns no line, but its answer has the same two conditions: four points
    // without an index still fail.
    EXPECT_FALSE(noIndices.compute(mesh, data, input, 0, 0, indices));

    scriptedDetector both;
    both.points = 1;
    both.found = {3};
    EXPECT_TRUE(both.compute(mesh, data, input, 1, 2, indices));
    EXPECT_EQ(indices, std::vector<unsigned int>{3});

    // The base step finds nothing without precomputed curvature.
    smartMarginLineDetection base;
    // indices still holds {3} from the call above, so finding it empty afterwards shows that a
    // failed run clears old output.
    EXPECT_FALSE(base.compute(mesh, data, input, 0, 0, out, pairs, indices));
    EXPECT_TRUE(indices.empty());

    std::vector<std::uint8_t> mask{1};
    both.vertexMask = {0, 1, 1};
    // The caller's mask is replaced whole, size included: one entry becomes three.
    both.getVMask(mask);
    EXPECT_EQ(mask.size(), 3u);
}

TEST(smartMarginLineDetection, precomputeClearReleasesEverything)
{
    marginLinePrecomputeData data;
    data.jawVertexMask.assign(100, 1);
    data.toothVertexMasks.resize(16);
    data.inputPolylines.resize(16);
    data.outlines.resize(16);
    data.indexPairs.resize(16);
    data.indices.resize(16);
    data.firstVertices.assign(10, 2);
    data.name = u"jaw";
    data.clear();
    // Capacity is checked, and not just size, because clearing a vector normally keeps its memory;
    // here the memory has to be given back.
    EXPECT_EQ(data.jawVertexMask.capacity(), 0u);
    EXPECT_EQ(data.toothVertexMasks.capacity(), 0u);
    EXPECT_EQ(data.inputPolylines.capacity(), 0u);
    EXPECT_EQ(data.outlines.capacity(), 0u);
    EXPECT_EQ(data.indexPairs.capacity(), 0u);
    EXPECT_EQ(data.indices.capacity(), 0u);
    EXPECT_TRUE(data.firstVertices.empty());
    EXPECT_TRUE(data.name.empty());
}

namespace {

using NUX::MESH::EDITING::editMeshNode;
using point3f = point3<float>;

point3f toPoint(const NUX::fixtures::vec3& v)
{
    return {float(v.x), float(v.y), float(v.z)};
}

// Projects p on the line through a and b and clamps the position t to the segment. For a =
// (0,0,0), b = (2,0,0), p = (3,0,0), t is 6 / 4 = 1.5, clamped to 1, and the distance is 1. A
// segment of zero length takes t = 0, which avoids dividing by zero and gives the distance to a.
float segmentDistance(const point3f& p, const point3f& a, const point3f& b)
{
    const point3f ab = b - a;
    const float l2 = ab.lengthSquared();
    const float t = l2 > 0.0f ? std::clamp((p - a).dot(ab) / l2, 0.0f, 1.0f) : 0.0f;
    return p.distance(a + ab * t);
}

// Distance from p to the closed polyline.
float loopDistance(const point3f& p, const std::vector<point3f>& loop)
{
    float best = std::numeric_limits<float>::max();
    // The remainder joins the last point to the first: with four points the last segment runs from
    // 3 to 0. An empty loop leaves the largest float, which fails any upper limit.
    for (std::size_t i = 0; i < loop.size(); ++i)
        best = std::min(best, segmentDistance(p, loop[i], loop[(i + 1) % loop.size()]));
    return best;
}

// Keeps the generated truth beside the mesh made from it. Vertices and faces have the same
// numbering in both, which lets a vertex mask be compared with the face labels.
struct jawFixture {
    NUX::fixtures::archFixture arch;
    editMeshNode mesh;
    marginLinePrecomputeData data;
};

// The lower arch of a synthetic patient as one mesh, with its curvature
// precomputed as the segmentation pages do it.
const jawFixture& lowerJaw()
{
    // Built on the first call and kept for the whole run, since generating the arch and its
    // curvature is the costly part. It is const, so no test can disturb another.
    static const jawFixture fixture = [] {
        using namespace NUX::fixtures;
        archParams params;
        params.seed = 5;
        params.targetTriangles = 120000;
        jawFixture j;
        j.arch = archGenerator(params).arch(jaw::lower);
        // Vertices go in first and in the arch's own order, so the face indices can be used
        // unchanged.
        auto& m = *j.mesh.getEditMesh();
        for (const auto& v : j.arch.mesh.vertices)
            m.addVertex(toPoint(v.toDouble()));
        for (const auto& f : j.arch.mesh.faces)
            m.addTriFace(f[0], f[1], f[2]);
        j.data.precomputeCurvature(j.mesh);
        j.data.precomputeNCurvature(j.mesh);
        j.data.precomputeRidges(j.mesh, 0.1);
        j.data.precomputeCurvC(0.6);
        j.data.precomputeNRidges(j.mesh, 0.1);
        j.data.precomputeNCurvC(0.6);
        return j;
    }();
    return fixture;
}

} // namespace

// From the two mesio-distal points of a crown (arch sampled at about 0.73 mm),
// the detected line runs along the true margin, for an incisor, a canine, a
// premolar and a molar: every margin point lies within 1 mm of the line, at
// least 65% of the line within 0.8 mm of the margin, and all of it within
// 4 mm (where neighbours touch, the sampled surface joins the two crowns
// and the line crosses the contact instead of passing under it). The
// crown's vertex mask holds at most 8% faces of the gum or a neighbour.
TEST(smartMarginLineDetection, fixtureCrownsFollowTheirMargins)
{
    const jawFixture& j = lowerJaw();
    for (int fdi : {31, 33, 44, 36}) {
        SCOPED_TRACE(fdi);
        const NUX::fixtures::toothTruth* t = j.arch.tooth(fdi);
        ASSERT_NE(t, nullptr);
        std::vector<point3f> margin;
        for (const auto& p : t->margin)
            margin.push_back(toPoint(p));

        smartMarginLineDetection::polylineDescriptor input;
        input.controlPoints.emplace_back(toPoint(t->mesialContact), 0u, 0u);
        input.controlPoints.emplace_back(toPoint(t->distalContact), 0u, 0u);
        smartMarginLineDetection d;
        d.setNeedFilterBySphere(true);
        editMeshNode mesh = j.mesh;
        smartMarginLineDetection::polylineDescriptor out;
        smartMarginLineDetection::indexPairs pairs;
        std::vector<unsigned int> indices;
        // A tooth without a line is reported and skipped, so the remaining teeth are still
        // measured.
        if (!d.compute(mesh, j.data, input, 1, 3, out, pairs, indices)) {
            ADD_FAILURE() << "no line";
            continue;
        }
        ASSERT_EQ(indices.size(), out.controlPoints.size());
        ASSERT_EQ(pairs.size(), indices.size());
        // The last pair leads back to the first index: the line is a closed loop.
        EXPECT_EQ(pairs.back().second, indices.front());

        // Distances are measured both ways. From the line to the margin catches a line that
        // strays; from the margin to the line catches one that follows only part of the margin and
        // would look perfect the first way.
        float worstOut = 0.0f;
        std::size_t near = 0;
        std::vector<point3f> line;
        for (const auto& cp : out.controlPoints) {
            line.push_back(cp.position);
            const float dist = loopDistance(cp.position, margin);
            worstOut = std::max(worstOut, dist);
            near += dist < 0.8f ? 1 : 0;
        }
        float worstIn = 0.0f;
        for (const point3f& p : margin)
            worstIn = std::max(worstIn, loopDistance(p, line));
        EXPECT_LT(worstIn, 1.0f);
        EXPECT_LT(worstOut, 4.0f);
        // For a line of 200 points, at least 130 must lie closer than 0.8 mm.
        EXPECT_GE(double(near), 0.65 * double(line.size()));

        // The vertex mask marks the crown: its faces carry the tooth's label.
        std::vector<std::uint8_t> mask;
        d.getVMask(mask);
        ASSERT_EQ(mask.size(), j.mesh.vn());
        std::size_t inside = 0, wrong = 0;
        for (std::size_t f = 0; f < j.arch.mesh.faces.size(); ++f) {
            const auto& c = j.arch.mesh.faces[f];
            // A face belongs to the crown only when all three corners are marked, so faces cut by
            // the mask's edge are not judged.
            if (mask[c[0]] && mask[c[1]] && mask[c[2]]) {
                ++inside;
                wrong += j.arch.mesh.labels[f] != fdi ? 1 : 0;
            }
        }
        // Asks for a crown of some size, so that a tiny patch of right faces cannot pass on its
        // ratio. With 500 faces inside, fewer than 40 may be wrong.
        EXPECT_GT(inside, 100u);
        EXPECT_LT(double(wrong), 0.08 * double(inside));
    }
}

// Without precomputed curvature, or without input points, nothing is found;
// a vertex mask that excludes the seed keeps the line empty.
TEST(smartMarginLineDetection, detectionNeedsCurvatureInputAndAllowedVertices)
{
    const jawFixture& j = lowerJaw();
    const NUX::fixtures::toothTruth* t = j.arch.tooth(33);
    ASSERT_NE(t, nullptr);
    smartMarginLineDetection::polylineDescriptor input;
    input.controlPoints.emplace_back(toPoint(t->mesialContact), 0u, 0u);
    input.controlPoints.emplace_back(toPoint(t->distalContact), 0u, 0u);
    editMeshNode mesh = j.mesh;
    std::vector<unsigned int> indices;

    smartMarginLineDetection bare;
    const marginLinePrecomputeData none;
    EXPECT_FALSE(bare.compute(mesh, none, input, 1, 0, indices));
    EXPECT_EQ(bare.initPrecompute(), 2);

    smartMarginLineDetection noInput;
    EXPECT_FALSE(noInput.compute(mesh, j.data, smartMarginLineDetection::polylineDescriptor(), 1, 0, indices));

    smartMarginLineDetection masked;
    masked.setCanUseVMask(true);
    // With the mask in use, 0 forbids a vertex; here that is every vertex, the seed among them.
    masked.vertexMask.assign(j.mesh.vn(), 0);
    EXPECT_FALSE(masked.compute(mesh, j.data, input, 1, 0, indices));
    EXPECT_TRUE(indices.empty());

    std::vector<float> values;
    std::vector<std::uint8_t> keep;
    smartMarginLineDetection::polylineDescriptor probe;
    probe.controlPoints.emplace_back(toPoint(t->margin.front()), 0u, 0u);
    // The second probe point sits high on the crown, 0.45 of size.z from the centre: 3.6 for a
    // size of 8. It is well away from the margin, where the first point lies.
    probe.controlPoints.emplace_back(toPoint(t->centre + t->occlusal * (0.45 * t->size.z)), 0u, 0u);
    struct probeDetector : smartMarginLineDetection {
        using smartMarginLineDetection::filterByInverseCurvature;
    } p;
    // compute is not called here, so the data it would normally set has to be given by hand before
    // the filter runs.
    p.precompute = &j.data;
    ASSERT_TRUE(p.filterByInverseCurvature(j.mesh, probe, false, u"", values, keep));
    // One flag for each probe point, in order: the point on the margin is kept and the one on the
    // crown is dropped.
    EXPECT_EQ(keep, (std::vector<std::uint8_t>{1, 0}));
}
