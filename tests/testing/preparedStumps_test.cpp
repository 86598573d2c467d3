// The case of prepared stumps: every die is a closed, sound solid of its
// own, its margin is a ring of its vertices where the chamfer meets the
// plinth, and the treatment file names exactly the prepared teeth.
#include "testing/exactMeshCheck.h"
#include "testing/preparedStumps.h"

#include <gtest/gtest.h>

#include <set>

using namespace NUX::fixtures;

TEST(preparedStumps, everyDieIsSoundAndItsMarginIsARingOfItsVertices)
{
    preparedStumpsParams params;
    params.teeth = {{0, 0}, {0, 1}, {0, 7}, {0, 8}, {1, 3}, {1, 15}};
    const preparedStumpsCase c = buildPreparedStumps(params);
    ASSERT_EQ(c.stumps.size(), params.teeth.size());
    for (int jaw = 0; jaw < 2; ++jaw) {
        std::size_t dies = 0;
        for (const preparedStump& s : c.stumps)
            dies += s.jaw == jaw ? 1 : 0;
        const exactMeshReport r = exactCheck(c.jaws[jaw]);
        EXPECT_TRUE(r.sound()) << "jaw " << jaw << ": " << r;
        EXPECT_EQ(r.components, dies) << "neighbouring dies touch";
    }
    for (const preparedStump& s : c.stumps) {
        SCOPED_TRACE(std::to_string(s.jaw) + "," + std::to_string(s.position));
        ASSERT_GE(s.margin.size(), 60u);
        std::set<std::tuple<float, float, float>> vertices;
        for (const vec3f& v : c.jaws[s.jaw].vertices)
            vertices.insert({v.x, v.y, v.z});
        double lowest = 1e9, highest = -1e9;
        for (const vec3& p : s.margin) {
            const vec3f f(p);
            EXPECT_TRUE(vertices.count({f.x, f.y, f.z}) == 1) << "a margin point is no vertex";
            const double h = dot(p - s.centre, s.occlusal);
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
        }
        // Scalloped: higher between the teeth than on the facial side.
        EXPECT_NEAR(highest - lowest, params.scallop, 0.05);
    }
}

TEST(preparedStumps, theTreatmentFileNamesThePreparedTeeth)
{
    const preparedStumpsCase c = buildPreparedStumps();
    const std::string xml = preparedStumpsTreatmentXml(c);
    for (const char* tooth : {"Number=\"14\" IndexGroup=\"0\" Index=\"4\"", "Number=\"12\" IndexGroup=\"0\" Index=\"6\"",
                              "Number=\"34\" IndexGroup=\"1\" Index=\"11\""})
        EXPECT_NE(xml.find(tooth), std::string::npos) << tooth;
    EXPECT_EQ(xml.find("ReconstructionType=\"1\""), std::string::npos);
}

// A bridge's middle place: the ridge is a sound component of its own beside
// the dies, its top under the dies' margin level on its axis, and the
// treatment file gives it a reduced pontic.
TEST(preparedStumps, aRidgeUnderAPonticIsSoundAndLiesBeyondTheMargins)
{
    preparedStumpsParams params;
    params.teeth = {{0, 4}, {0, 6}, {1, 10}, {1, 12}};
    params.ridges = {{0, 5}, {1, 11}};
    const preparedStumpsCase c = buildPreparedStumps(params);
    ASSERT_EQ(c.ridges.size(), 2u);
    for (int jaw = 0; jaw < 2; ++jaw) {
        const exactMeshReport r = exactCheck(c.jaws[jaw]);
        EXPECT_TRUE(r.sound()) << "jaw " << jaw << ": " << r;
        EXPECT_EQ(r.components, 3u) << "the ridge touches a die";
    }
    for (const gumRidge& g : c.ridges) {
        SCOPED_TRACE(std::to_string(g.jaw) + "," + std::to_string(g.position));
        // The ridge's top is the jaw's most occlusal point over its axis.
        double top = -1e9;
        for (const vec3f& v : c.jaws[g.jaw].vertices) {
            const vec3 p = v.toDouble();
            const vec3 off = p - g.top - g.occlusal * dot(p - g.top, g.occlusal);
            if (std::sqrt(dot(off, off)) < 0.5)
                top = std::max(top, dot(p - g.top, g.occlusal));
        }
        EXPECT_NEAR(top, 0.0, 0.05);
        for (const preparedStump& s : c.stumps)
            if (s.jaw == g.jaw && std::abs(s.position - g.position) == 1) {
                EXPECT_NEAR(dot(s.centre - g.top, g.occlusal), 1.0, 1e-6) << "1 mm under the margins";
            }
    }
    const std::string xml = preparedStumpsTreatmentXml(c);
    EXPECT_NE(xml.find("Number=\"13\" IndexGroup=\"0\" Index=\"5\" ReconstructionType=\"3\""), std::string::npos);
    EXPECT_NE(xml.find("Number=\"34\" IndexGroup=\"1\" Index=\"11\" ReconstructionType=\"3\""), std::string::npos);
}
