// The aligner page's job dispatch: which jobs a computation makes, the
// lowest free slot and the slot limit, the progress, the report of failed
// jobs with their numbers, and nothing stored when a job fails.
#include "clear_aligner/alignerDispatch.h"

#include "engine_types/system/callBack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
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

    d.SeedLine.controlPoints.push_back({{0, 0, 0}, 17u, 0u});
    alignerConstructionType seeded;
    fillAlignerJob(seeded, model, d, 2, nullptr);
    EXPECT_EQ(seeded.aligner.seedFace, 17);
    EXPECT_EQ(seeded.aligner.alignerType, 2u);
}

TEST(alignerDispatch, resultCodesNameTheirMessages)
{
    for (const auto& [code, text] : {std::pair{0, 0}, {1, 330}, {2, 770}, {3, 771}, {4, 772}, {5, 0}})
        EXPECT_EQ(failureTextOf(code), text) << code;
}

} // namespace
