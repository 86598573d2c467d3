#include "restoration/design/crownRuns.h"

#include "restoration/dentalengine/makeOffsetCrownComputation.h"
#include "restoration/job/toothTreatment.h"
#include "restoration/job/treatment.h"

#include "engine_types/mesh/algo/meshDistance.h"
#include "testing/exactMeshCheck.h"
#include "tests/restoration/restorationFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace NUX::PONTICA;
using NUX::ulong32;
using NUX::MESH::EDITING::editMeshNode;
using NUX::MESH::point3f;

namespace {

// Tooth 16 (upper position 2) prepared for a crown: its stump's interface
// and minimum-thickness shell, and the default library's crown placed on it.
struct preparedJob {
    restorationFixtures::stump stump =
        restorationFixtures::preparedStump(restorationFixtures::unit({0.2f, -1, 0.1f}), {5, 0, -2}, 3.2f, 4.5f);
    NUX::DENTALENGINE::offsetCrownDescriptor crown;
    point3f insertion;
    NUX::MATH::matrix4<float> placement;

    preparedJob()
    {
        using namespace NUX::DENTALENGINE;
        // The stages depend on each other: the insertion direction is computed from the trimmed
        // stump, and the interface, border and shell need both.
        makeFinalizeTrimComputation trim;
        editMeshNode input = stump.mesh;
        trim.Input = &input;
        trim.exec();
        makeInsertionDirectionComputation id;
        id.Input = &trim.Result;
        id.exec();
        insertion = id.Direction;
        auto& c = crown;
        c.Interface.PreparationMesh = trim.Result;
        c.Interface.InsertionDirection = insertion;
        c.Interface.CementGapThickness = 0.08f;
        c.Interface.CementGapStart = 1.0f;
        c.Border.HorizCrownBorder = 0.2f;
        c.Border.AngledCrownBorder = 0.3f;
        c.Border.AngleBorder = 60.0f;
        c.Border.InsertionDirection = insertion;
        c.Offset.Distance = 0.6f;
        makeOffsetCrownComputation computation;
        // The computation works through this pointer, so the interface, border and shell end up in
        // the crown member, from which fill copies them. The three calls below must keep their
        // order, since the shell is offset from and stitched to what the first two produce.
        computation.mOffsetCrown = &c;
        computation.execCrownBottomPreparation();
        computation.computeBorder();
        computation.computeOffsetAndStitch();
    }

    // Tooth (0, position) of `job` as a crown of `type` on this stump.
    void fill(treatment& job, std::uint64_t position, int type) const
    {
        // Loaded on the first fill of a treatment and reused for its other teeth.
        if (job.library.isNull()) job.library.loadLibrary(nullptr, u"default");
        NUX::CADENGINE::positionComputation place;
        // The placement takes pointers to meshes that can be changed, so it gets copies; the
        // shared crown and the library must keep their own state for the next tooth.
        editMeshNode inner = crown.Interface.InterfaceMesh;
        editMeshNode library = *job.library.getCrown(0, position);
        place.set({&inner}, {insertion}, {&library}, {1}, nullptr, nullptr, 0);
        place.exec();
        toothTreatment& t = *job.tooth(0, position);
        t.reconstructionType = type;
        t.insertionDirection = insertion;
        t.CrownInterface[0] = crown.Interface.InterfaceMesh;
        t.CrownBorder[0] = crown.Border.BorderMesh;
        t.CrownMinimumTickness[0] = crown.Offset.OffsetMesh;
        // Resetting first makes the placement the only transform in the state, even if the tooth
        // had one before.
        t.ToothManipulatorState.reset();
        t.ToothManipulatorState.transform(place.getAnatomyTransform()[0]);
        t.parameters.shrinking.value = 0.4f;
    }
};

// Built on the first call and shared by the tests after that, because the stages in the
// constructor need to run only once. It is const, so no test can alter the stump for another.
const preparedJob& prepared()
{
    static const preparedJob p;
    return p;
}

// The tests fill job first and clone it afterwards, so that working starts from the filled teeth.
// From then on job is the source and working receives the results.
void cloneJob(const treatment& job, treatment& working)
{
    std::vector<NUX::wstring> files;
    job.cloneTo(&working, files, true, true, true, true, true, true, true, true);
}

// A computation that ends only when told to.
struct heldComputation {
    void setComputationDoneEvent(void* e) { done = static_cast<NUX::OS::event*>(e); }
    // Returns without setting the event, so the run regards the computation as unfinished until
    // the test sets done itself.
    void exec() {}
    const editMeshNode& get() const { return result; }
    NUX::OS::event* done = nullptr;
    editMeshNode result;
};

} // namespace

TEST(crownRuns, onlyTheMissingCrownIsAdaptedAndAnEmptyResultIsNamed)
{
    treatment job, working;
    prepared().fill(job, 2, TRT_ANATOMIC_CROWN); // 16
    prepared().fill(job, 3, TRT_COPING);         // 15, adapted and sculpted before
    prepared().fill(job, 4, TRT_ANATOMIC_CROWN); // 14, its shell lost
    job.tooth(0, 4)->CrownMinimumTickness[0].clear();
    job.tooth(0, 5)->reconstructionType = TRT_OFFSET_COPING; // 13: no candidate
    cloneJob(job, working);
    // One face is enough for tooth 15 to count as adapted already. The copy taken below shows at
    // the end whether the run left it alone.
    auto& kept = *working.tooth(0, 3)->CrownAdapted[0].getEditMesh();
    kept.addVertex({1, 2, 3});
    kept.addVertex({2, 2, 3});
    kept.addVertex({1, 3, 3});
    kept.addTriFace(0, 1, 2);
    const editMeshNode sculpted = working.tooth(0, 3)->CrownAdapted[0];

    // With true, candidates that already have an adapted crown are listed too; with false, 15
    // drops out and only 16 and 14 remain.
    EXPECT_EQ(crownsToAdapt(job, working, true), (std::vector<toothKey>{{0, 2}, {0, 3}, {0, 4}}));
    const auto teeth = crownsToAdapt(job, working, false);
    ASSERT_EQ(teeth, (std::vector<toothKey>{{0, 2}, {0, 4}}));

    adaptionRun run;
    prepareAdaptions(job, teeth, run);
    std::vector<std::string> names;
    run.startAll();
    // Has to happen between starting and collecting, while the run still holds its computations.
    // The names end in jaw and position.
    run.forEachRunning([&](const toothKey&, NUX::CADENGINE::adaptionComputation& a) { names.push_back(a.name); });
    const toothRunReport report = collectAdaptions(run, working);
    EXPECT_FALSE(run.computing);
    EXPECT_EQ(names, (std::vector<std::string>{"CROWN_ADAPTION_WORKER 0_2", "CROWN_ADAPTION_WORKER 0_4"}));
    EXPECT_EQ(report.done, (std::vector<toothKey>{{0, 2}}));
    // Tooth 14 was chosen by its type, but without its shell the adaption yields no faces. That is
    // reported as an empty result, under its tooth number rather than its position 4.
    EXPECT_EQ(report.emptyResult, (std::vector<toothKey>{{0, 4}}));
    EXPECT_FALSE(report.ok());
    EXPECT_EQ(report.describe(), "14: no result\n");

    // The adapted crown keeps the shell's margin and the minimum thickness.
    const editMeshNode& adapted = working.tooth(0, 2)->CrownAdapted[0];
    const auto solid = restorationFixtures::weld(
        {&prepared().crown.Interface.InterfaceMesh, &prepared().crown.Border.BorderMesh, &adapted});
    // The three parts close only if the edge of the adapted crown still matches the border's edge,
    // so this shows that adaption did not move the margin.
    EXPECT_TRUE(NUX::fixtures::meshAudit::of(solid).isClosed());
    const NUX::MESH::ALGO::DISTANCE::meshDistance toShell(*prepared().crown.Offset.OffsetMesh.getEditMesh());
    const auto& m = *adapted.getEditMesh();
    // Every seventh vertex is sampled. Negative distances are inside the shell, and 0.02 is
    // allowed as tolerance.
    for (ulong32 v = 0; v < m.vn(); v += 7) EXPECT_GT(toShell.signedDistance(m.vPos(v)), -0.02f) << v;
    // The library keeps its own pose; the failed and the kept crowns are untouched.
    EXPECT_EQ(job.library.getCrown(0, 2)->getTransformMatrix(), NUX::MATH::matrix4<float>::identity());
    EXPECT_EQ(working.tooth(0, 4)->CrownAdapted[0].getEditMesh()->liveFn(), 0u);
    EXPECT_TRUE(working.tooth(0, 3)->CrownAdapted[0].getEditMesh()->sameContent(*sculpted.getEditMesh()));
}

TEST(crownRuns, shrinkingTakesTheValueAndTheShellOnlyForCrownsOnPreparedTeeth)
{
    treatment job, working;
    prepared().fill(job, 2, TRT_COPING);         // 16
    prepared().fill(job, 3, TRT_REDUCED_PONTIC); // 15
    prepared().fill(job, 4, TRT_ANATOMIC_CROWN); // 14: not shrunk
    cloneJob(job, working);
    adaptionRun adaption;
    prepareAdaptions(job, crownsToAdapt(job, working, true), adaption);
    adaption.startAll();
    ASSERT_TRUE(collectAdaptions(adaption, working).ok());
    // The pontic's shrunk crown may go where it likes; the crown stays out of the shell.
    working.tooth(0, 3)->CrownAdapted[0] = working.tooth(0, 2)->CrownAdapted[0];

    // The anatomic crown at position 4 was adapted as well but is not listed, since only the
    // coping and the reduced pontic are shrunk.
    const auto teeth = crownsToShrink(job);
    ASSERT_EQ(teeth, (std::vector<toothKey>{{0, 2}, {0, 3}}));
    reductionRun run;
    prepareReductions(job, working, teeth, run);
    run.startAll();
    const toothRunReport report = collectReductions(run, working);
    ASSERT_TRUE(report.ok()) << report.describe();
    const NUX::MESH::ALGO::DISTANCE::meshDistance toShell(*prepared().crown.Offset.OffsetMesh.getEditMesh());
    const editMeshNode& adapted = working.tooth(0, 2)->CrownAdapted[0];
    const NUX::MESH::ALGO::DISTANCE::meshDistance toAdapted(*adapted.getEditMesh());
    // The first two hold the smallest signed distance to the shell and start high so that the
    // first vertex replaces them. The third holds the greatest depth below the adapted crown and
    // starts at 0.
    float crownWorst = 1e30f, ponticWorst = 1e30f, ponticDeepest = 0;
    for (std::uint64_t p : {2, 3}) {
        const auto& m = *working.tooth(0, p)->CrownShrink[0].getEditMesh();
        // Shrinking moves vertices without adding or removing them. Tooth 16's adapted crown
        // serves for both teeth because the pontic was given the same one.
        ASSERT_EQ(m.vn(), adapted.getEditMesh()->vn());
        for (ulong32 v = 0; v < m.vn(); ++v) {
            const float d = toShell.signedDistance(m.vPos(v));
            (p == 2 ? crownWorst : ponticWorst) = std::min(p == 2 ? crownWorst : ponticWorst, d);
            if (p == 3) ponticDeepest = std::max(ponticDeepest, -toAdapted.signedDistance(m.vPos(v)));
        }
    }
    EXPECT_GT(crownWorst, -0.02f);
    // The coping is held outside the shell, but the pontic has no prepared tooth beneath it and
    // may pass through.
    EXPECT_LT(ponticWorst, -0.1f) << "without the shell the 0.4 shrink reaches inside it";
    // The pontic takes the whole value of 0.4 set in fill, so its deepest vertex must lie between
    // 0.32 and 0.48 below the adapted crown.
    EXPECT_NEAR(ponticDeepest, 0.4f, 0.08f);
    EXPECT_EQ(working.tooth(0, 4)->CrownShrink[0].getEditMesh()->liveFn(), 0u);
}

// Every shrinking the editor allows gives copings that are sound solids
// with their interface and border: thin walls and round cusps are shrunk
// only as far as they can be without turning over, nothing goes inside the
// minimum-thickness shell, and a thin shrinking is taken in full.
TEST(crownRuns, everyAllowedShrinkingGivesSoundCopings)
{
    treatment job, working;
    const std::vector<std::uint64_t> positions = {2, 4, 5, 6}; // 16, 14, 13, 12
    for (std::uint64_t p : positions) prepared().fill(job, p, TRT_COPING);
    cloneJob(job, working);
    adaptionRun adaption;
    prepareAdaptions(job, crownsToAdapt(job, working, true), adaption);
    adaption.startAll();
    ASSERT_TRUE(collectAdaptions(adaption, working).ok());
    const NUX::MESH::ALGO::DISTANCE::meshDistance toShell(*prepared().crown.Offset.OffsetMesh.getEditMesh());
    for (const float amount : {0.2f, 1.2f, 2.0f, 3.0f}) {
        // The amount is set in working only, while job still holds 0.4, so the reduction has to
        // read it from working. Adaption is not repeated: each round starts again from the same
        // adapted crowns, and the amounts do not add up.
        for (std::uint64_t p : positions) working.tooth(0, p)->parameters.shrinking.value = amount;
        reductionRun run;
        prepareReductions(job, working, crownsToShrink(job), run);
        run.startAll();
        const toothRunReport report = collectReductions(run, working);
        ASSERT_TRUE(report.ok()) << amount << ": " << report.describe();
        for (std::uint64_t p : positions) {
            SCOPED_TRACE(std::to_string(fdiNumber({0, p})) + " shrunk by " + std::to_string(amount));
            const editMeshNode& shrunk = working.tooth(0, p)->CrownShrink[0];
            // A coping is no solid by itself; it is welded to the interface and border before the
            // exact check, which would also reveal walls that cross each other.
            const auto r = NUX::fixtures::exactCheck(restorationFixtures::weld(
                {&prepared().crown.Interface.InterfaceMesh, &prepared().crown.Border.BorderMesh, &shrunk}));
            EXPECT_TRUE(r.sound()) << r;
            const NUX::MESH::ALGO::DISTANCE::meshDistance toAdapted(
                *working.tooth(0, p)->CrownAdapted[0].getEditMesh());
            const auto& m = *shrunk.getEditMesh();
            float inside = 1e30f, deepest = 0;
            for (ulong32 v = 0; v < m.vn(); ++v) {
                inside = std::min(inside, toShell.signedDistance(m.vPos(v)));
                deepest = std::max(deepest, -toAdapted.signedDistance(m.vPos(v)));
            }
            EXPECT_GT(inside, -0.02f);
            // No vertex may go deeper than the amount asked for, plus a tolerance of 0.08.
            EXPECT_LT(deepest, amount + 0.08f);
            // A thin shrinking is taken in full; a deep one is bounded by the walls.
            if (amount < 0.5f) {
                // For 0.2 the depth must thus lie between 0.15 and 0.28. For 3.0 anything above
                // 0.3 will do, as the shell and thin walls may stop the shrinking early.
                EXPECT_GT(deepest, amount - 0.05f);
            } else {
                EXPECT_GT(deepest, 0.3f);
            }
        }
    }
}

TEST(toothComputationRun, theWaitIsBoundedAndNamesTheToothThatDidNotFinish)
{
    toothComputationRun<heldComputation> run;
    auto& ended = run.add({1, 13}); // 36
    auto& held = run.add({0, 8});   // 21
    // The finished computation needs a face, or its tooth would count as an empty result instead
    // of a done one.
    auto& a = *ended.computation->result.getEditMesh();
    a.addVertex({0, 0, 0});
    a.addVertex({1, 0, 0});
    a.addVertex({0, 1, 0});
    a.addTriFace(0, 1, 2);
    // Fetched now because collecting empties the run, after which the entry behind held can no
    // longer be relied on.
    heldComputation* stuck = held.computation.get();
    run.startAll();
    EXPECT_TRUE(run.computing);
    // Set before collecting, so only the held computation can use up the waiting time.
    ended.computation->done->set();
    std::vector<toothKey> taken;
    // The wait ends after 50 ms although one event is never set in that time. The callback
    // receives the finished tooth alone, and the other is reported as unfinished.
    const toothRunReport report =
        run.collect(std::chrono::milliseconds(50), [&](const toothKey& t, const editMeshNode&) { taken.push_back(t); });
    EXPECT_FALSE(run.computing);
    EXPECT_EQ(taken, (std::vector<toothKey>{{1, 13}}));
    EXPECT_EQ(report.unfinished, (std::vector<toothKey>{{0, 8}}));
    EXPECT_EQ(report.describe(), "21: did not finish\n");
    // The run lets go of the unfinished computation too, so it could be filled and started afresh.
    EXPECT_EQ(run.size(), 0u);
    // The abandoned computation ends later on its own.
    stuck->done->set();

    // A run without computations ends at once.
    toothComputationRun<heldComputation> empty;
    // There is no event to wait for, so even a limit of 0 ms gives a report without failures.
    empty.startAll();
    EXPECT_TRUE(empty.collect(std::chrono::milliseconds(0), [](const toothKey&, const editMeshNode&) {}).ok());
}
