#include "engine_types/mesh/algo/loopTriangulation.h"

#include "testing/editMeshFixture.h"
#include "testing/exactMeshCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>

using NUX::ulong32;
using NUX::MESH::editMesh;
using NUX::MESH::point3f;
namespace HF = NUX::MESH::ALGO::HOLEFILLING;

namespace {

constexpr float pi = 3.14159265f;

// A saddle: a circle of radius 5 bent up and down twice by 1.5 mm.
std::vector<point3f> saddle()
{
    std::vector<point3f> loop;
    for (int i = 0; i < 60; ++i) {
        const float a = 2 * pi * float(i) / 60;
        loop.emplace_back(5 * std::cos(a), 5 * std::sin(a), 1.5f * std::cos(2 * a));
    }
    return loop;
}

// The border of a band 3 mm wide wrapped 290 degrees round a cylinder of
// radius 4 (a hole under a tilted crown): seen along no direction is it a
// simple polygon.
std::vector<point3f> wrappedBand()
{
    std::vector<point3f> loop;
    const int along = 48;
    const float sweep = 290.0f * pi / 180.0f;
    auto at = [](float a, float z) { return point3f(4 * std::cos(a), 4 * std::sin(a), z); };
    for (int i = 0; i <= along; ++i) loop.push_back(at(sweep * float(i) / along, 0));
    for (int k = 1; k < 6; ++k) loop.push_back(at(sweep, 3.0f * float(k) / 6));
    for (int i = along; i >= 0; --i) loop.push_back(at(sweep * float(i) / along, 3));
    for (int k = 5; k > 0; --k) loop.push_back(at(0, 3.0f * float(k) / 6));
    return loop;
}

// A long, narrow hole (a gap between two crowns): 20 by 1.2 mm, its long
// sides gently waved.
std::vector<point3f> narrowGap()
{
    std::vector<point3f> loop;
    for (int i = 0; i < 80; ++i) {
        const float a = 2 * pi * float(i) / 80;
        loop.emplace_back(10 * std::cos(a), 0.6f * std::sin(a), 0.8f * std::sin(3 * a));
    }
    return loop;
}

} // namespace

// Every way of spanning a loop gives one oriented disc that crosses nothing,
// has no face without area, keeps the loop's points as they are and walks
// them forward; refined, its triangles are no longer than the loop's edges
// allow, remeshed also no shorter than a third of them.
TEST(loopTriangulation, spansAwkwardLoopsWithOneSoundDiscOnTheLoopItself)
{
    const std::vector<std::pair<std::string, std::vector<point3f>>> loops{
        {"saddle", saddle()}, {"wrapped band", wrappedBand()}, {"narrow gap", narrowGap()}};
    const std::vector<HF::loopSurfaceParams> attempts{
        {true, true, true}, {true, true, false}, {true, false, false}, {false, false, false}};
    for (const auto& [name, loop] : loops)
        for (const auto& a : attempts) {
            SCOPED_TRACE(name + (a.refine ? " refined" : "") + (a.fair ? " faired" : "") + (a.remesh ? " remeshed" : ""));
            const std::size_t n = loop.size();
            editMesh m;
            ASSERT_TRUE(HF::loopSurface(loop, a, m));
            const auto report = NUX::fixtures::exactCheck(NUX::fixtures::asWritten(m));
            EXPECT_TRUE(report.soundSheet()) << report;
            EXPECT_EQ(report.borderLoops, 1u);
            EXPECT_EQ(report.borderEdges, n);
            EXPECT_EQ(report.components, 1u);
            ASSERT_GE(m.vn(), n);
            for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(m.vPos(ulong32(i)), loop[i]) << i;
            std::set<std::pair<ulong32, ulong32>> halfEdges;
            double longest = 0, shortest = 1e9, loopMean = 0, loopLongest = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double l = loop[i].distance(loop[(i + 1) % n]);
                loopMean += l / double(n);
                loopLongest = std::max(loopLongest, l);
            }
            for (ulong32 f = 0; f < m.fn(); ++f)
                for (ulong32 i = 0; i < 3; ++i) {
                    const ulong32 p = m.F2V(f, i), q = m.F2V(f, (i + 1) % 3);
                    halfEdges.insert({p, q});
                    const double l = m.vPos(p).distance(m.vPos(q));
                    longest = std::max(longest, l);
                    shortest = std::min(shortest, l);
                }
            for (ulong32 i = 0; i < n; ++i) EXPECT_TRUE(halfEdges.count({i, ulong32((i + 1) % n)})) << "edge " << i;
            if (!a.refine) {
                EXPECT_EQ(m.vn(), n);
                EXPECT_EQ(m.fn(), n - 2);
                continue;
            }
            EXPECT_GT(m.vn(), n);
            if (a.remesh) {
                EXPECT_LE(longest, 1.5 * loopLongest);
                EXPECT_GE(shortest, loopMean / 3);
            }
        }
}

TEST(loopTriangulation, tooShortALoopIsRefused)
{
    editMesh m;
    EXPECT_FALSE(HF::loopSurface({{0, 0, 0}, {1, 0, 0}}, {}, m));
    EXPECT_EQ(m.fn(), 0u);
}
