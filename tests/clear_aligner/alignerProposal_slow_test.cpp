// A jaw with no lines yet, as the aligner page meets it: the proposed
// insertion direction, trim line and seed on the synthetic arches, and the
// aligners of every model of the jaw computed through the dispatch, each
// stored shell one sound solid as written to STL.
#include "clear_aligner/alignerDispatch.h"
#include "clear_aligner/alignerProposal.h"
#include "tests/clear_aligner/printedPartChecks.h"

#include "testing/archGenerator.h"
#include "testing/exactMeshCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

using namespace NUX::CLEAR_ALIGNER;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

struct jaw {
    editMeshNode model;
    std::vector<std::vector<point3<float>>> margins;
    float up = 1; // the crowns point along +z on the lower arch
};

jaw jawOf(bool upper, int triangles)
{
    NUX::fixtures::archParams p;
    p.targetTriangles = triangles;
    const auto pair = NUX::fixtures::generateArches(p);
    const auto& arch = upper ? pair.upper : pair.lower;
    jaw j;
    j.up = upper ? -1.0f : 1.0f;
    auto& m = *j.model.getEditMesh();
    for (const auto& v : arch.mesh.vertices)
        m.addVertex({float(v.x), float(v.y), float(v.z)});
    for (const auto& t : arch.mesh.faces)
        m.addTriFace(t[0], t[1], t[2]);
    m.computeEVEF();
    for (const auto& t : arch.teeth) {
        j.margins.emplace_back();
        for (const auto& q : t.margin)
            j.margins.back().push_back({float(q.x), float(q.y), float(q.z)});
    }
    return j;
}

TEST(alignerProposal, directionTrimLineAndSeedOfAnArchWithoutLines)
{
    for (bool upper : {false, true}) {
        SCOPED_TRACE(upper ? "upper" : "lower");
        const jaw j = jawOf(upper, 12000);
        const point3<float> d = insertionDirectionOf(j.model, j.margins, {0, 1, 0});
        // Onto the crowns: against the occlusal side.
        EXPECT_LT(d.z * j.up, -0.9f) << d.x << " " << d.y << " " << d.z;

        const auto line = proposeTrimLine(j.model, d, j.margins, 0.7f, 1.5f);
        ASSERT_GE(line.controlPoints.size(), minimumTrimLinePoints);
        float deepest = -1e30f;
        for (const auto& loop : j.margins)
            for (const auto& q : loop)
                deepest = std::max(deepest, q.dot(d));
        const auto& m = *j.model.getEditMesh();
        for (const auto& c : line.controlPoints) {
            // On the gum, 0.7 mm past the deepest margin, on the face it names.
            EXPECT_NEAR(c.position.dot(d), deepest + 0.7f, 1e-3f);
            ASSERT_LT(c.faceIndex, m.fn());
            const point3<float> a = m.vPos(m.F2V(c.faceIndex, 0)), b = m.vPos(m.F2V(c.faceIndex, 1)),
                                e = m.vPos(m.F2V(c.faceIndex, 2));
            const float reach = std::max({a.distance(b), b.distance(e), e.distance(a)});
            EXPECT_LE(std::min({c.position.distance(a), c.position.distance(b), c.position.distance(e)}), reach);
        }
        // Spaced about as asked: no gap wider than a few spacings.
        for (std::size_t i = 1; i < line.controlPoints.size(); ++i)
            EXPECT_LT(line.controlPoints[i].position.distance(line.controlPoints[i - 1].position), 4.0f);

        const unsigned seed = seedFaceOf(j.model, d);
        ASSERT_LT(seed, m.fn());
        // The seed lies on the crowns, above every margin.
        EXPECT_LT(m.vPos(m.F2V(seed, 0)).dot(d), deepest - 2.0f);
    }
}

TEST(alignerProposal, everyModelOfAJawGetsOneSoundShellFromTheProposedLines)
{
    const jaw j = jawOf(false, 8000);
    const point3<float> d = insertionDirectionOf(j.model, j.margins, {0, -1, 0});
    const auto trim = proposeTrimLine(j.model, d, j.margins);
    const unsigned seed = seedFaceOf(j.model, d);
    // The jaw's model and a stage (a shifted copy).
    std::vector<editMeshNode> models(2, j.model);
    for (std::size_t s = 1; s < models.size(); ++s) {
        auto& m = *models[s].getEditMesh();
        for (unsigned v = 0; v < m.vn(); ++v)
            m.vPos(v) += point3<float>(0.2f * float(s), 0, 0);
    }
    auto fill = [&](alignerConstructionType& job, NUX::SYSTEM::callBack* progress) {
        auto* model = new editMeshNode(models[std::size_t(job.modelIndex)]);
        job.ownedMeshes.push_back(model);
        auto line = trim;
        for (auto& c : line.controlPoints)
            c.position += point3<float>(0.2f * float(job.modelIndex), 0, 0);
        job.aligner.undercutMode = 0;
        job.aligner.assignInputs({model}, {1}, line, std::int32_t(seed), {d}, true, 0.5f, 0.03f, 0, 0.1f, 0,
                                 progress);
    };
    alignerDispatch dispatch(2);
    ASSERT_TRUE(dispatch.start(planAlignerJobs(2, 0, true, true, true), 2, fill, nullptr));
    dispatch.wait();
    ASSERT_TRUE(dispatch.failures().empty()) << dispatch.failures().front().reason;

    // The store runs on the GUI thread: the shells are handed over, their
    // arrays not copied (a copy of every stage's shell froze the window).
    std::vector<const NUX::MESH::point3f*> computed;
    for (std::size_t s = 0; s < 2; ++s) {
        ASSERT_GT(dispatch.results().meshes[s].fn(), 0u);
        computed.push_back(&dispatch.results().meshes[s].getEditMesh()->vPos(0));
    }
    clearAlignerDescriptor target;
    std::vector<NUX::wstring> files;
    ASSERT_TRUE(dispatch.storeInto(target, files));
    ASSERT_EQ(target.models.size(), 2u);
    for (std::size_t s = 0; s < 2; ++s)
        EXPECT_EQ(&std::as_const(target.models[int(s)]).getEditMesh()->vPos(0), computed[s]) << "shell " << s << " copied";
    for (std::size_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const auto report = NUX::fixtures::exactCheck(NUX::testing::asStl(target.models[int(s)]));
        EXPECT_TRUE(report.sound()) << report;
        EXPECT_EQ(report.components, 1u) << report;
    }
}

} // namespace
