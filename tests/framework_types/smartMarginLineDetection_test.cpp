#include "framework_types/smartMarginLineDetection.h"

#include <gtest/gtest.h>

using NUX::MATH::point3;

namespace {

// A detector whose detection step returns what the test asks for and
// records what it saw.
struct scriptedDetector : smartMarginLineDetection {
    int points = 0;
    std::vector<unsigned int> found;
    bool sawMesioDistal = true;
    std::string sawLabel;
    unsigned int sawIndex = 99;
    std::size_t sawInput = 0;

    void computeMarginLineDelegate() override
    {
        sawMesioDistal = inputPointsAreMesioDistal();
        sawLabel = getJawLabel();
        sawIndex = index;
        sawInput = inputLine.controlPoints.size();
        for (int i = 0; i < points; ++i)
            resultLine.controlPoints.emplace_back(point3<float>(float(i), 0, 0), 0u, 0u);
        resultIndices = found;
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
    struct row {
        unsigned int jaw;
        const char* label;
    } rows[] = {{0, "Upper Jaw"}, {1, "Lower Jaw"}, {7, "Lower Jaw"}};
    for (const row& r : rows) {
        scriptedDetector d;
        d.points = 3;
        d.found = {5, 6};
        d.setInputPointsAreMesioDistal(true);
        // Results of an earlier run are dropped before the step.
        d.resultIndices = {1, 2, 3};
        smartMarginLineDetection::polylineDescriptor out;
        smartMarginLineDetection::indexPairs pairs;
        std::vector<unsigned int> indices{9};
        EXPECT_TRUE(d.compute(mesh, data, input, r.jaw, 11, out, pairs, indices));
        EXPECT_EQ(d.sawLabel, r.label);
        EXPECT_FALSE(d.sawMesioDistal);
        EXPECT_EQ(d.sawIndex, 11u);
        EXPECT_EQ(d.sawInput, 2u);
        EXPECT_EQ(out.controlPoints.size(), 3u);
        EXPECT_EQ(indices, (std::vector<unsigned int>{5, 6}));
        EXPECT_EQ(pairs.size(), 2u);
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
    EXPECT_FALSE(noLine.compute(mesh, data, input, 0, 0, out, pairs, indices));
    EXPECT_EQ(indices.size(), 2u);

    scriptedDetector noIndices;
    noIndices.points = 4;
    EXPECT_FALSE(noIndices.compute(mesh, data, input, 0, 0, indices));

    scriptedDetector both;
    both.points = 1;
    both.found = {3};
    EXPECT_TRUE(both.compute(mesh, data, input, 1, 2, indices));
    EXPECT_EQ(indices, std::vector<unsigned int>{3});

    // The base step finds nothing without curvature fields.
    smartMarginLineDetection base;
    EXPECT_FALSE(base.compute(mesh, data, input, 0, 0, out, pairs, indices));
    EXPECT_TRUE(indices.empty());

    std::vector<std::uint8_t> mask{1};
    both.vertexMask = {0, 1, 1};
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
    EXPECT_EQ(data.jawVertexMask.capacity(), 0u);
    EXPECT_EQ(data.toothVertexMasks.capacity(), 0u);
    EXPECT_EQ(data.inputPolylines.capacity(), 0u);
    EXPECT_EQ(data.outlines.capacity(), 0u);
    EXPECT_EQ(data.indexPairs.capacity(), 0u);
    EXPECT_EQ(data.indices.capacity(), 0u);
    EXPECT_TRUE(data.firstVertices.empty());
    EXPECT_TRUE(data.name.empty());
}
