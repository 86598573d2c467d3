// A case save interrupted at every one of its steps, by a failure and by a
// kill, leaves the old case or the new one, whole.
#include "tests/app/caseKeepingSupport.h"

using namespace caseFiles;
using namespace caseKeepingSupport;

// A save that fails or is killed at any step leaves the old case or the new
// one, whole; a failure before the commit reports false and leaves the old.
// One test per way of interruption, so that each stays well inside the test
// time limit.
class caseKeepingInterrupted : public caseKeeping,
                               public ::testing::WithParamInterface<caseSaveSession::stepAction> {};

TEST_P(caseKeepingInterrupted, aSaveInterruptedAtAnyStepLeavesTheOldCaseOrTheNewOne)
{
    // The new case: another id and every mesh moved.
    auto edit = [&](const fs::path& at) {
        sheet().onNew();
        openFolder(at, true);
        sheet().caseId = 77;
        sheet().transform(NUX::MATH::matrix4<float>::translation({0.0f, 0.0f, 2.5f}));
        sheet().motions.motions.clear();
    };
    edit(original);
    const fs::path reference = folder.path / "reference";
    ASSERT_TRUE(saveTo(reference));
    sheet().onNew();
    auto newCase = openFolderCase(reference, true);
    ASSERT_NE(newCase, expected);

    unsigned int steps = 0;
    caseSaveSession::setStepHook([&](unsigned int step, const std::string&) {
        steps = std::max(steps, step);
        return caseSaveSession::stepAction::proceed;
    });
    {
        const fs::path counted = folder.path / "counted";
        fs::copy(original, counted, fs::copy_options::recursive);
        edit(counted);
        ASSERT_TRUE(saveTo(counted));
    }
    ASSERT_GT(steps, 40u);

    for (const auto action : {GetParam()}) {
        unsigned int endedOld = 0, endedNew = 0;
        for (unsigned int n = 1; n <= steps; ++n) {
            const std::string what = (action == caseSaveSession::stepAction::fail ? "fail at " : "kill at ") +
                                     std::to_string(n);
            const fs::path at = folder.path / ("run" + std::to_string(n) + (action == caseSaveSession::stepAction::fail ? "f" : "k"));
            fs::copy(original, at, fs::copy_options::recursive);
            edit(at);
            caseSaveSession::setStepHook([&](unsigned int step, const std::string&) {
                return step == n ? action : caseSaveSession::stepAction::proceed;
            });
            const bool saved = saveTo(at);
            caseSaveSession::setStepHook(nullptr);

            sheet().onNew();
            const auto after = openFolderCase(at, true);
            EXPECT_FALSE(fs::exists(at / ".kestrel_save")) << what;
            EXPECT_FALSE(fs::exists(at / "case.journal")) << what;
            const bool isOld = after == expected;
            const bool isNew = after == newCase;
            EXPECT_TRUE(isOld || isNew) << what;
            if (!isOld && !isNew) {
                expectSameCase(after, expected, what + " vs old");
                break;
            }
            if (action == caseSaveSession::stepAction::fail) {
                EXPECT_EQ(saved, isNew) << what;
            }
            (isOld ? endedOld : endedNew) += 1;
            fs::remove_all(at);
        }
        // Both sides of the commit were reached.
        EXPECT_GT(endedOld, 10u);
        EXPECT_GT(endedNew, 10u);
    }
}

INSTANTIATE_TEST_SUITE_P(actions, caseKeepingInterrupted,
                         ::testing::Values(caseSaveSession::stepAction::fail, caseSaveSession::stepAction::abandon),
                         [](const ::testing::TestParamInfo<caseSaveSession::stepAction>& i) {
                             return i.param == caseSaveSession::stepAction::fail ? "failed" : "killed";
                         });
