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
