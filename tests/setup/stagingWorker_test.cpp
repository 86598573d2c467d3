// Staging a jaw: the confirmation's counts and texts, and the run that
// rebuilds the time line from the positions and writes the working copy
// back, on the segmented synthetic lower arch.
#include "tests/setup/gingivaJawFixture.h"
#include "tests/setup/setupFixtures.h"

#include "engine_types/system/callBack.h"
#include "framework_types/applicationInterface.h"
#include "setup/setupDescriptor.h"
#include "setup/stagingWorker.h"
#include "setup/virtualSetupModifier.h"

#include <gtest/gtest.h>

#include <algorithm>

using NUX::MATH::matrix4;
using NUX::MATH::point3;

namespace {

constexpr int movedTooth = 7;

struct plainSettings : applicationSettingsInterface {
    bool open(const NUX::wstring&) override { return false; }
    bool save(const NUX::wstring&) override { return false; }
};

// An application whose language table holds the staging texts.
struct textApplication : applicationInterface {
    // The constructor calls createSettings itself, so settings is set before a test hands the
    // application to the modifier. Inside the constructor the virtual call reaches this class's
    // own override.
    textApplication() : applicationInterface(u"caption", u"1.0")
    {
        createSettings();
        // The table is created with 9700, above the highest index filled below, 9603.
        auto& table = languageTables.emplace_back(9700);
        table[145] = u"Upper";
        table[146] = u"Lower";
        table[382] = u"Build";
        table[398] = u"stages";
        table[478] = u"Template";
        table[479] = u"Continue?";
        table[9601] = u"Aligners go.";
        table[9602] = u"Nothing fits:";
        table[9603] = u"limits";
    }
    void* getMainWindow() override { return nullptr; }
    void createSettings() override { settings = new plainSettings(); }
};

// Entries of the five per-position part lists of a time line.
std::vector<std::size_t> positionCounts(const timeLineDescriptor& t)
{
    // The order here is attachments, brackets, jigs, auxiliary jigs, keys. recordsAt returns its
    // counts in the same order, so an expected vector reads alike for both.
    return {t.layerAttachments.size(), t.layerBrackets.size(), t.layerBracketJigs.size(),
            t.layerBracketJigsAux.size(), t.layerBracketKeys.size()};
}
// Records of position p in those lists.
std::vector<std::size_t> recordsAt(const timeLineDescriptor& t, std::size_t p)
{
    // Position p is not checked against the lists, so a test asserts positionCounts first and
    // calls this afterwards.
    return {t.layerAttachments[p].size(), t.layerBrackets[p].size(), t.layerBracketJigs[p].size(),
            t.layerBracketJigsAux[p].size(), t.layerBracketKeys[p].size()};
}

// The arch is built once for the suite and shared, while GoogleTest makes a new fixture object for
// each test, so target, working and modifier start fresh every time.
struct stagingJaw : ::testing::Test {
    static void SetUpTestSuite()
    {
        arch = new NUX::fixtures::archFixture(gingivaJawFixture::lowerArch(12000));
    }
    static void TearDownTestSuite()
    {
        delete arch;
        arch = nullptr;
    }
    // Positions: the start, tooth 7 moved 0.5 mm along x ("P1"), then 1 mm
    // further ("P2", with a bracket on the tooth when `bracket`).
    void prepare(bool bracket = false)
    {
        // The order matters: the arch fills the setup, the two layers go on top, the finished
        // setup is copied to working, and only then does attach run init on that copy.
        gingivaJawFixture::fillSetup(*arch, target);
        for (int n = 1; n <= 2; ++n) {
            auto& layer = target.virtualSetup.layers.emplace_back();
            layer.Caption = n == 1 ? u"P1" : u"P2";
            for (auto& s : layer.toothStates)
                s.reset();
            // Each pose is measured from the start and not from the position before. The matrices
            // hold 0.5 and 1.5, which makes the step from P1 to P2 1 mm.
            layer.toothStates[movedTooth].transform(
                matrix4<float>::translation({n == 1 ? 0.5f : 1.5f, 0, 0}));
        }
        // The bracket goes on the last layer alone. P2 then has a part that P1 lacks, which is
        // what makes the second pair ask for a template model.
        if (bracket)
            target.virtualSetup.layers.back().brackets[movedTooth] = setuptest::bracketOn(1, movedTooth);
        std::vector<NUX::wstring> files;
        target.virtualSetup.copyTo(working, files);
        attach();
    }
    void attach()
    {
        // The three pointers must be set before init, which works on what they point to. The
        // modifier gets the working copy, so edits made through it leave target.virtualSetup alone
        // until stageJaw runs.
        modifier.owner = &application;
        modifier.setup = &target;
        modifier.virtualSetup = &working;
        ASSERT_TRUE(modifier.init());
        // Position 0 is the base layer and has no entry in the setup's layers, so its caption is
        // set here. The pair texts show it as "P0 - P1".
        modifier.baseLayer.Caption = u"P0";
    }
    static NUX::fixtures::archFixture* arch;
    textApplication application;
    setupDescriptor target;
    virtualSetupDescriptor working;
    // Declared last and so destroyed first, while the application and the two setups it points to
    // still exist.
    virtualSetupModifier modifier{1};
};
NUX::fixtures::archFixture* stagingJaw::arch = nullptr;

// A count is the smallest number of equal steps that stays within the limit. At 0.3 mm, the 0.5 mm
// move takes 2 and the 1 mm move 4; at 0.2 mm they take 3 and 5. The third row's 0.25 mm limit
// gives 4 for the second move.
TEST_F(stagingJaw, countsFillTheLimitsOfUnstagedPositionsAndMeetThem)
{
    prepare();
    const stagingLimits preset{{4, 4, 4}, {0.2f, 0.2f, 0.2f}};
    struct row {
        const char* name;
        const stagingLimits* preset;
        bool secondStaged;
        float translation1, translation2;
        std::uint64_t count1, count2;
    } rows[] = {
        {"defaults", nullptr, false, 0.3f, 0.3f, 2, 4},
        {"the chosen configuration", &preset, false, 0.2f, 0.2f, 3, 5},
        {"a position staged before keeps its limits", nullptr, true, 0.3f, 0.25f, 2, 4},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The rows share one modifier. A model count of 0 marks a position as unstaged, so
        // countStages fills its limits again instead of keeping those of the row before.
        for (std::uint64_t p = 1; p <= 2; ++p)
            modifier.setNumberModels(p, 0);
        if (r.secondStaged) {
            // The 9 only marks position 2 as staged before, which keeps its limits. The count
            // itself is worked out anew, and the row expects 4.
            modifier.setNumberModels(2, 9);
            // Indices 0 to 2 hold the first triple of limits and 3 to 5 the translation limits,
            // the same order as in stagingLimits.
            for (int k = 0; k < 6; ++k)
                modifier.setStageLimit(2, k, k < 3 ? 5.0f : 0.25f);
        }
        const auto counts = countStages(modifier, r.preset, 2);
        ASSERT_EQ(counts.size(), 2u);
        const float translations[2] = {r.translation1, r.translation2};
        const std::uint64_t expected[2] = {r.count1, r.count2};
        for (std::uint64_t i = 0; i < 2; ++i) {
            const std::uint64_t to = i + 1;
            EXPECT_EQ(counts[i].from, i);
            EXPECT_TRUE(counts[i].fits);
            EXPECT_FALSE(counts[i].extra);
            EXPECT_EQ(counts[i].count, expected[i]);
            EXPECT_EQ(modifier.numberModels(to), std::int32_t(expected[i]));
            EXPECT_FLOAT_EQ(modifier.layerAt(to)->MaxMovement, counts[i].maxMovement);
            EXPECT_GT(counts[i].maxMovement, 0.0f);
            // The tolerance is needed where the steps use up the limit exactly, as with 1 mm in 5
            // steps of 0.2 mm, where float rounding may land just above it.
            EXPECT_LE(counts[i].maxMovement, translations[i] + 1e-3f);
            EXPECT_FLOAT_EQ(modifier.stageLimit(to, 3), translations[i]);
            EXPECT_FLOAT_EQ(modifier.stageLimit(to, 0), r.preset != nullptr ? 4.0f : 5.0f);
        }
    }
    // Nothing of the case's own setup changes before the run.
    EXPECT_EQ(target.virtualSetup.layers.back().NumberModels, 0);
}

TEST_F(stagingJaw, questionListsEveryPairAndSaysTheAlignersGo)
{
    prepare(true);
    const auto counts = countStages(modifier, nullptr, 2);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_FALSE(counts[0].extra);
    EXPECT_TRUE(counts[1].extra);
    EXPECT_EQ(modifier.layerAt(2)->Template, 1);
    // The jaw's name runs straight into the first pair without a separator. The template is shown
    // as "+ 1" after the stage count and is not added to it.
    EXPECT_EQ(stagingQuestion(&application, 1, modifier, counts),
              u"Build\n\nLowerP0 - P1 stages 2\nP1 - P2 stages 4 + 1 Template\n\nAligners go.\nContinue?");
    EXPECT_EQ(unfitPairsText(&application, modifier, counts), u"");
}

TEST_F(stagingJaw, aPairThatNoCountFitsIsNamedWithItsLimits)
{
    prepare();
    // A count other than 0 keeps the limits set below. With 0 they would be replaced by the
    // defaults and the pair would fit.
    modifier.setNumberModels(2, 1);
    for (int k = 0; k < 6; ++k)
        modifier.setStageLimit(2, k, k < 3 ? 5.0f : 0.0f);
    const auto counts = countStages(modifier, nullptr, 2);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_TRUE(counts[0].fits);
    EXPECT_FALSE(counts[1].fits);
    // With a translation limit of 0 no number of steps can carry a 1 mm move, so the search ends
    // at 128 and reports that count with fits false.
    EXPECT_EQ(counts[1].count, 128u);
    EXPECT_EQ(unfitPairsText(&application, modifier, counts),
              u"Nothing fits:\nP1 - P2: limits 5, 5, 5 / 0, 0, 0");
}

TEST_F(stagingJaw, runRebuildsTheTimeLineAndWritesTheWorkingCopyBack)
{
    prepare(true);
    // Called for what it writes, not for its result: the counts, limits and template flag land in
    // the working copy, which the run then stages from.
    countStages(modifier, nullptr, 2);
    // A time line and aligner results of an earlier staging.
    target.timeLine.transitionModels.resize(5);
    target.aligner.models.add(target.segmentation.gingiva[0], u"lowerjaw_clear_aligner_0.stl");
    target.jigTemplate.models.add(target.segmentation.gingiva[0], u"lowerjaw_jig_template_0.stl");
    NUX::SYSTEM::callBack progress;
    const std::vector<NUX::wstring> files =
        stageJaw({&application, &target, &working, &modifier, nullptr, &progress, 2});

    // Start model, 2 stages, template, 4 stages; one model of type 0 per position.
    const auto& models = target.timeLine.transitionModels;
    ASSERT_EQ(models.size(), 8u);
    // The last stage of a pair is its type 0 model, so 2 stages give 2, 0. The second pair gives 1
    // for the template and then 2, 2, 2, 0.
    const int types[] = {0, 2, 0, 1, 2, 2, 2, 0};
    const std::uint64_t to[] = {0, 1, 1, 2, 2, 2, 2, 2};
    for (std::size_t i = 0; i < models.size(); ++i) {
        EXPECT_EQ(models[i].Type, types[i]) << i;
        EXPECT_EQ(models[i].LayerIndexTo, to[i]) << i;
        EXPECT_GT(models[i].model[0].fn(), 0u) << i;
    }
    // The parts of every position: no attachment, 16 of every bracket kind.
    ASSERT_EQ(positionCounts(target.timeLine), std::vector<std::size_t>(5, 3));
    // Every bracket list has 16 records at each position, although the setup holds a bracket on
    // one tooth of P2 only.
    for (std::size_t p = 0; p < 3; ++p)
        EXPECT_EQ(recordsAt(target.timeLine, p), (std::vector<std::size_t>{0, 16, 16, 16, 16})) << p;
    // The working copy with the confirmation's figures is the jaw's setup now.
    EXPECT_TRUE(target.virtualSetup.isEqual(working));
    EXPECT_EQ(target.virtualSetup.layers.back().NumberModels, 4);
    EXPECT_EQ(target.virtualSetup.layers.back().Template, 1);
    // The aligner results are gone and their files listed for deletion.
    EXPECT_FALSE(target.aligner.models.areSomeValidModels());
    EXPECT_FALSE(target.jigTemplate.models.areSomeValidModels());
    for (const char16_t* name : {u"lowerjaw_clear_aligner_0.stl", u"lowerjaw_jig_template_0.stl"})
        EXPECT_NE(std::find(files.begin(), files.end(), NUX::wstring(name)), files.end());
    EXPECT_FLOAT_EQ(progress.currentValue(), 99.0f);
}

TEST_F(stagingJaw, aJawWithoutSegmentationHasOnePositionAndNoStage)
{
    prepare();
    // The segmentation is taken away after prepare has already run init with it, so attach has to
    // run init again for the modifier to notice.
    target.segmentation = toothSegmentationDescriptor();
    attach();
    EXPECT_EQ(modifier.getPositionCount(), 1u);
    EXPECT_TRUE(countStages(modifier, nullptr, 2).empty());
    stageJaw({&application, &target, &working, &modifier, nullptr, nullptr, 2});
    // Not even a start model is made, yet the part lists below still get their entry for position
    // 0.
    EXPECT_TRUE(target.timeLine.transitionModels.empty());
    ASSERT_EQ(positionCounts(target.timeLine), std::vector<std::size_t>(5, 1));
    EXPECT_EQ(recordsAt(target.timeLine, 0), (std::vector<std::size_t>{0, 16, 16, 16, 16}));
}

} // namespace
