// How near the automatic margin line comes to the known margin of the
// synthetic prepared stumps: each die split from its jaw model, prepared as
// the margin-line step prepares it, detected from one guide point on the
// stump's top. Samples along the detected line (and along the known margin,
// so a line that covers only part of the margin fails too) are measured
// against the other line. Goal: 95 % within 0.1 mm.
#include "restoration/dentalengine/preprocessMarginLineDataFunctor.h"
#include "restoration/steps/gwMarginline.h"
#include "testing/preparedStumps.h"
#include "tests/restoration/restorationFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace NUX::fixtures;
using NUX::MESH::EDITING::editMeshNode;
using polyline = NUX::MESH::EDITING::MODIFIER::polylineDescriptor;

namespace {

vec3 toVec(const NUX::MESH::point3f& p) { return {p.x, p.y, p.z}; }

// The die holding the stump's top and its top vertex.
int dieUnderTop(const std::vector<std::unique_ptr<editMeshNode>>& dies, const preparedStump& s, NUX::MESH::point3f& top)
{
    int best = -1;
    double bestDistance = 1e30;
    for (std::size_t k = 0; k < dies.size(); ++k) {
        const auto& m = *dies[k]->getEditMesh();
        for (NUX::ulong32 v = 0; v < m.vn(); ++v) {
            const double d = distance(toVec(m.vPos(v)), s.centre + s.occlusal * 5.2);
            if (d < bestDistance) {
                bestDistance = d;
                best = int(k);
                top = m.vPos(v);
            }
        }
    }
    return bestDistance < 0.3 ? best : -1;
}

} // namespace

TEST(marginlineAccuracy, detectedLinesFollowTheKnownMarginOfEveryStump)
{
    preparedStumpsParams params;
    params.teeth = {{0, 1}, {0, 4}, {0, 6}, {0, 7}, {1, 8}, {1, 11}, {1, 14}};
    const preparedStumpsCase c = buildPreparedStumps(params);
    std::size_t samples = 0, within = 0;
    double worst = 0;
    for (int jaw = 0; jaw < 2; ++jaw) {
        const editMeshNode model = restorationFixtures::fromFixture(c.jaws[jaw]);
        const auto dies = NUX::PONTICA::splitIntoDies(model);
        std::vector<marginLinePrecomputeData> data(dies.size());
        for (std::size_t k = 0; k < dies.size(); ++k)
            NUX::DENTALENGINE::preprocessMarginLineDataFunctor(1.5f, 0.1f)(*dies[k], unsigned(jaw), data[k], nullptr);
        for (const preparedStump& s : c.stumps) {
            if (s.jaw != jaw)
                continue;
            NUX::MESH::point3f top;
            const int k = dieUnderTop(dies, s, top);
            ASSERT_GE(k, 0) << "stump " << s.position << " has no die";
            polyline guide, line;
            guide.controlPoints.emplace_back(top, 0u, 0u);
            ASSERT_TRUE(NUX::PONTICA::detectMarginLine(*dies[std::size_t(k)], data[std::size_t(k)], guide,
                                                       std::uint32_t(jaw), std::uint32_t(s.position), line))
                << "no line on stump " << jaw << "," << s.position;
            polyline dense;
            ASSERT_TRUE(line.exportToSpline(dense, 0.05f, true, false));
            std::vector<vec3> detected;
            for (const auto& cp : dense.controlPoints)
                detected.push_back(toVec(cp.position));
            std::size_t toothWithin = 0, toothSamples = 0;
            auto measure = [&](const std::vector<vec3>& from, const std::vector<vec3>& to) {
                for (const vec3& p : from) {
                    const double d = distanceToClosedPolyline(p, to);
                    worst = std::max(worst, d);
                    ++toothSamples;
                    toothWithin += d <= 0.1 ? 1 : 0;
                }
            };
            measure(detected, s.margin);
            measure(s.margin, detected);
            std::printf("marginlineAccuracy: tooth %d,%d: %.1f %% of %zu samples within 0.1 mm\n", jaw, s.position,
                        100.0 * double(toothWithin) / double(toothSamples), toothSamples);
            samples += toothSamples;
            within += toothWithin;
        }
    }
    const double share = double(within) / double(samples);
    std::printf("marginlineAccuracy: %.1f %% of %zu samples within 0.1 mm of the known margin, worst %.3f mm\n",
                100.0 * share, samples, worst);
    EXPECT_GE(share, 0.95);
}
