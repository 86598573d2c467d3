// The aligner page's job dispatch: which jobs a computation makes, the
// lowest free slot and the slot limit, the progress, the report of failed
// jobs with their numbers, and nothing stored when a job fails.
#include "clear_aligner/alignerDispatch.h"

#include "engine_types/mesh/algo/meshDistance.h"
#include "engine_types/system/callBack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <mutex>

namespace {

using namespace NUX::CLEAR_ALIGNER;
using NUX::MESH::EDITING::editMeshNode;

struct progressLog : NUX::SYSTEM::callBack {
    std::mutex lock;
    std::vector<float> values;
    float current = 0;
    bool setValue(float v) override
    {
        std::lock_guard<std::mutex> hold(lock);
        values.push_back(current = v);
        return true;
    }
    bool incrementOf(float step) override
    {
        std::lock_guard<std::mutex> hold(lock);
        values.push_back(current += step);
        return true;
    }
};

editMeshNode triangle(float shift)
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    m.addVertex({shift, 0, 0});
    m.addVertex({shift + 1, 0, 0});
    m.addVertex({shift, 1, 0});
    m.addTriFace(0, 1, 2);
    m.computeEVEF();
    return n;
}

TEST(alignerDispatch, aTrimLineOfFewerThanEightPointsIsRefused)
{
    for (const auto& [points, accepted] : {std::pair{0u, false}, {7u, false}, {8u, true}, {40u, true}}) {
        clearAlignerDescriptor d;
        d.TrimLine.controlPoints.resize(points);
        EXPECT_EQ(trimLineComputable(d), accepted) << points;
    }
}

TEST(alignerDispatch, jobsOfTheShownModelOrOfEveryModelWithTheFirstTwoOptional)
{
    using plan = std::vector<alignerJobPlan>;
    struct row {
        std::size_t models, shown;
        bool all, first, second;
        plan expected;
    } rows[] = {
        {5, 3, false, false, false, {{3, false}}},
        {5, 7, false, false, false, {}},
        {4, 0, true, false, false, {{0, true}, {1, true}, {2, false}, {3, false}}},
        {4, 0, true, true, false, {{0, false}, {1, true}, {2, false}, {3, false}}},
        {3, 0, true, false, true, {{0, true}, {1, false}, {2, false}}},
        {1, 0, true, true, true, {{0, false}}},
    };
    for (const row& r : rows)
        EXPECT_EQ(planAlignerJobs(r.models, r.shown, r.all, r.first, r.second), r.expected)
            << r.models << " models, all " << r.all << ", first " << r.first << ", second " << r.second;
}

// Jobs without inputs end at once with nothing computed; a lone triangle
// with no insertion direction gives no shell (code 3).
void fillQuick(alignerConstructionType& job, NUX::SYSTEM::callBack*, const std::vector<std::int64_t>& failing)
{
    if (std::find(failing.begin(), failing.end(), job.modelIndex) == failing.end())
        return;
    auto* model = new editMeshNode(triangle(0));
    job.ownedMeshes.push_back(model);
    job.aligner.undercutMode = 0;
    job.aligner.assignInputs({model}, {1}, {}, 0, {{0, 0, 0}}, true, 0.5f, 0.03f, 0, 0, 0, nullptr);
}

TEST(alignerDispatch, everyJobRunsInTheLowestFreeSlotWithinTheSlotCount)
{
    alignerDispatch dispatch(2);
    ASSERT_TRUE(dispatch.start(planAlignerJobs(7, 0, true, true, true), 7,
                               [](alignerConstructionType& j, NUX::SYSTEM::callBack* p) { fillQuick(j, p, {}); },
                               nullptr));
    dispatch.wait();
    ASSERT_TRUE(dispatch.finished());
    EXPECT_EQ(dispatch.slotOfJob().front(), 0u);
    EXPECT_LE(dispatch.peakRunning(), 2u);
    for (unsigned slot : dispatch.slotOfJob())
        EXPECT_LT(slot, 2u);
    EXPECT_TRUE(dispatch.failures().empty());
}

TEST(alignerDispatch, progressStartsAtOneAddsItsShareForEveryJobAndEndsAtHundred)
{
    progressLog progress;
    alignerDispatch dispatch(1);
    // Four models, the first two skipped: skipped jobs advance it too.
    ASSERT_TRUE(dispatch.start(planAlignerJobs(4, 0, true, false, false), 4,
                               [](alignerConstructionType& j, NUX::SYSTEM::callBack* p) { fillQuick(j, p, {}); },
                               &progress));
    dispatch.wait();
    EXPECT_EQ(progress.values, (std::vector<float>{1.f, 23.5f, 46.f, 68.5f, 91.f, 100.f}));

    // A single job is given the sink itself and ends it at 100.
    progressLog single;
    NUX::SYSTEM::callBack* given = nullptr;
    ASSERT_TRUE(dispatch.start(planAlignerJobs(3, 2, false, false, false), 3,
                               [&](alignerConstructionType&, NUX::SYSTEM::callBack* p) { given = p; }, &single));
    dispatch.wait();
    EXPECT_EQ(given, &single);
    EXPECT_EQ(single.values.front(), 1.f);
    EXPECT_EQ(single.values.back(), 100.f);
}

TEST(alignerDispatch, aFailedJobIsListedWithItsNumberAndNothingIsStored)
{
    alignerDispatch dispatch(3);
    // Jobs 0 and 1 skipped; the job of model 3 fails.
    ASSERT_TRUE(dispatch.start(planAlignerJobs(5, 0, true, false, false), 5,
                               [](alignerConstructionType& j, NUX::SYSTEM::callBack* p) { fillQuick(j, p, {3}); },
                               nullptr));
    dispatch.wait();
    const auto failures = dispatch.failures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].job, 3u);
    EXPECT_EQ(failures[0].text, 771);
    EXPECT_EQ(alignerDispatch::report(failures, [](int n) { return n == 771 ? NUX::wstring(u"no shell") : u"?"; }),
              u"3 - no shell\n");

    clearAlignerDescriptor target;
    target.models.add(triangle(5), u"upperjaw_clearaligner_0.stl");
    std::vector<NUX::wstring> files;
    EXPECT_FALSE(dispatch.storeInto(target, files));
    ASSERT_EQ(target.models.size(), 1u);
    EXPECT_EQ(target.models.getFileName(0), u"upperjaw_clearaligner_0.stl");
    EXPECT_TRUE(files.empty());
}

TEST(alignerDispatch, aJobIsFilledFromTheDescriptorOnACopyOfItsModel)
{
    clearAlignerDescriptor d;
    d.Direction = {0, 0, -1};
    for (int i = 0; i < 8; ++i)
        d.TrimLine.controlPoints.push_back({{float(i), 0, 0}, unsigned(i), 0u});
    d.TrimLine.controlPoints[3].meshIndex = 4;
    d.Thickness = 0.7f;
    d.OffsetFromModel = 0.2f;
    d.Milling = 0.3f;
    d.Quality = 2;
    d.RemoveUndercuts = true;
    const editMeshNode model = triangle(1);
    alignerConstructionType job;
    fillAlignerJob(job, model, d, 0, nullptr);
    ASSERT_EQ(job.ownedMeshes.size(), 1u);
    ASSERT_EQ(job.aligner.inputMeshes, job.ownedMeshes);
    EXPECT_NE(job.ownedMeshes[0], &model);
    EXPECT_EQ(job.ownedMeshes[0]->fn(), 1u);
    EXPECT_EQ(job.aligner.inputTypes, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(job.aligner.seedFace, INT_MAX);
    ASSERT_EQ(job.aligner.trimLine.controlPoints.size(), 8u);
    for (const auto& c : job.aligner.trimLine.controlPoints)
        EXPECT_EQ(c.meshIndex, 0u);
    EXPECT_EQ(job.aligner.directions.front().z, -1.0f);
    EXPECT_FLOAT_EQ(job.aligner.thickness, 0.7f);
    EXPECT_FLOAT_EQ(job.aligner.offsetFromModel, 0.2f);
    EXPECT_FLOAT_EQ(job.aligner.milling, 0.3f);
    EXPECT_EQ(job.aligner.quality, 2);
    EXPECT_TRUE(job.aligner.removeUndercuts);

    // The seed's face is the one under it on the job's model (a face number
    // of the model it was drawn on means nothing here).
    d.SeedLine.controlPoints.push_back({{1.2f, 0.2f, 0}, 17u, 0u});
    alignerConstructionType seeded;
    fillAlignerJob(seeded, model, d, 2, nullptr);
    EXPECT_EQ(seeded.aligner.seedFace, 0);
    EXPECT_EQ(seeded.aligner.alignerType, 2u);
}

// A square of n x n cells at height z, two triangles a cell.
editMeshNode square(int n, float size, float z)
{
    editMeshNode node;
    auto& m = *node.getEditMesh();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            m.addVertex({size * float(i) / float(n), size * float(j) / float(n), z});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const unsigned a = unsigned(j * (n + 1) + i), b = a + 1, c = a + unsigned(n + 1), e = c + 1;
            m.addTriFace(a, b, e);
            m.addTriFace(a, e, c);
        }
    m.computeEVEF();
    return node;
}

// The lines are drawn on the model shown; the job of another model of the
// jaw (a stage: another mesh, moved) gets them on that model's surface, each
// point with the face under it there. Carried over by face number, the
// stages' wraps were cut along a line that was not on them.
TEST(alignerDispatch, theLinesAreCarriedOntoTheJobsOwnModel)
{
    const editMeshNode shown = square(4, 10, 0), stage = square(7, 10, 0.4f);
    clearAlignerDescriptor d;
    d.Direction = {0, 0, -1};
    const NUX::MESH::point3f corners[] = {{2, 2, 0}, {8, 2, 0}, {8, 8, 0}, {2, 8, 0}, {3.3f, 6.1f, 0}};
    for (const auto& p : corners) {
        NUX::MESH::ALGO::DISTANCE::meshDistance on(*shown.getEditMesh());
        NUX::MESH::point3f at;
        NUX::ulong32 face = 0;
        ASSERT_TRUE(on.closestPoint(p, at, face));
        d.TrimLine.controlPoints.push_back({p, unsigned(face), 0u});
    }
    d.SeedLine.controlPoints.push_back({{5.1f, 4.9f, 0}, 3u, 0u});
    alignerConstructionType job;
    fillAlignerJob(job, stage, d, 0, nullptr);
    const auto& m = *job.ownedMeshes[0]->getEditMesh();
    auto under = [&m](const NUX::MESH::point3f& p, unsigned face) {
        // p lies in the face's triangle, seen from above.
        const auto a = m.vPos(m.F2V(face, 0)), b = m.vPos(m.F2V(face, 1)), c = m.vPos(m.F2V(face, 2));
        auto cross = [](const NUX::MESH::point3f& u, const NUX::MESH::point3f& v, const NUX::MESH::point3f& q) {
            return (v.x - u.x) * (q.y - u.y) - (v.y - u.y) * (q.x - u.x);
        };
        const float e = 1e-4f;
        return cross(a, b, p) >= -e && cross(b, c, p) >= -e && cross(c, a, p) >= -e;
    };
    const auto& line = job.aligner.trimLine.controlPoints;
    ASSERT_EQ(line.size(), std::size(corners));
    for (std::size_t i = 0; i < line.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(line[i].position.z, 0.4f, 1e-5f);
        EXPECT_NEAR(line[i].position.x, corners[i].x, 1e-5f);
        EXPECT_NEAR(line[i].position.y, corners[i].y, 1e-5f);
        ASSERT_LT(line[i].faceIndex, m.fn());
        EXPECT_TRUE(under(line[i].position, line[i].faceIndex));
        EXPECT_EQ(line[i].meshIndex, 0u);
    }
    ASSERT_GE(job.aligner.seedFace, 0);
    ASSERT_LT(unsigned(job.aligner.seedFace), m.fn());
    EXPECT_TRUE(under({5.1f, 4.9f, 0.4f}, unsigned(job.aligner.seedFace)));
}

TEST(alignerDispatch, resultCodesNameTheirMessages)
{
    for (const auto& [code, text] : {std::pair{0, 0}, {1, 330}, {2, 770}, {3, 771}, {4, 772}, {5, 0}})
        EXPECT_EQ(failureTextOf(code), text) << code;
}

} // namespace
