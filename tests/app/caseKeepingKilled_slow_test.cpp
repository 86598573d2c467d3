// Case saves killed for real: a child process saves the edited case (into
// its folder, or as a packed case over its archive) and is SIGKILLed at one
// of the save's steps or at a time spread over the save. After each kill
// the case is the old one or the new one, whole; what the kill left is
// cleared by the next open or start and trips up nothing; the next save
// succeeds and leaves nothing behind.
#include "tests/app/caseKeepingSupport.h"

#include "app/interruptedSaves.h"
#include "testing/sanitizerBuild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace caseFiles;
using namespace caseKeepingSupport;
using NUX::fixtures::sanitizerBuild;

namespace {

using steadyClock = std::chrono::steady_clock;

// Where a child's save is killed: at a step of the save (by the child
// itself, through the step hook, before the step runs), or by the parent
// after a delay counted from the start of the save or from a step.
// Neither: the save runs out (a delay counted from a step then measures the
// rest of the save).
struct killPoint {
    unsigned int step = 0;
    unsigned int from = 0;
    std::chrono::microseconds delay{-1};
    static killPoint atStep(unsigned int n) { return {n, 0, std::chrono::microseconds(-1)}; }
    static killPoint after(unsigned int from, std::chrono::microseconds delay) { return {0, from, delay}; }
    // No kill; the save's duration is counted from step `from` (0: the start).
    static killPoint none(unsigned int from = 0) { return {0, from, std::chrono::microseconds(-1)}; }
    std::string describe() const
    {
        if (step > 0)
            return "kill at step " + std::to_string(step);
        if (delay.count() < 0)
            return "no kill";
        return "kill " + std::to_string(delay.count()) + " us after " +
               (from > 0 ? "step " + std::to_string(from) : std::string("the start"));
    }
};

struct childEnd {
    bool killed = false;
    bool saved = false;  // ran out and the save reported success
    int status = 0;      // as waitpid gives it
    std::chrono::microseconds took{0};
};

// Runs save() in a child process and kills it at `at`. A child that neither
// ends nor is killed within a minute fails the test (a save that hangs).
childEnd saveInChild(const std::function<bool()>& save, const killPoint& at)
{
    childEnd end;
    int ready[2];
    if (::pipe(ready) != 0) {
        ADD_FAILURE() << "pipe";
        return end;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        const int tell = ready[1];
        bool told = false;
        auto signalParent = [tell, &told] {
            const char byte = 1;
            if (!told && ::write(tell, &byte, 1) != 1)
                ::_exit(3);
            told = true;
        };
        if (at.step > 0 || at.from > 0)
            caseSaveSession::setStepHook([at, &signalParent](unsigned int n, const std::string&) {
                if (n == at.from)
                    signalParent();
                if (n == at.step)
                    ::kill(::getpid(), SIGKILL);
                return caseSaveSession::stepAction::proceed;
            });
        if (at.from == 0)
            signalParent();
        const bool saved = save();
        std::fflush(nullptr);
        // No destructors, no leak check, no test teardown: the parent's.
        ::_exit(saved ? 0 : 1);
    }
    ::close(ready[1]);
    if (child < 0) {
        ::close(ready[0]);
        ADD_FAILURE() << "fork";
        return end;
    }
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    const auto start = steadyClock::now();
    if (started && at.delay.count() >= 0) {
        std::this_thread::sleep_for(at.delay);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && steadyClock::now() - start < std::chrono::minutes(1))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    end.took = std::chrono::duration_cast<std::chrono::microseconds>(steadyClock::now() - start);
    ::close(ready[0]);
    if (done != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << at.describe() << ": the save hung";
        return end;
    }
    end.status = status;
    end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    end.saved = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return end;
}

// The steps the step hook sees for one save.
unsigned int countSteps(const std::function<bool()>& save)
{
    unsigned int steps = 0;
    caseSaveSession::setStepHook([&](unsigned int step, const std::string&) {
        steps = std::max(steps, step);
        return caseSaveSession::stepAction::proceed;
    });
    const bool saved = save();
    caseSaveSession::setStepHook(nullptr);
    EXPECT_TRUE(saved);
    return steps;
}

// Every `stride`-th step and the last, then `timed` delays from step `from`
// spread over what took `took` from there and half as long again (a save
// may run slower than the one measured; a kill after its end is none).
std::vector<killPoint> killPoints(unsigned int steps, unsigned int stride, unsigned int from,
                                  std::chrono::microseconds took, unsigned int timed)
{
    std::vector<killPoint> points;
    for (unsigned int n = 1; n <= steps; n += stride)
        points.push_back(killPoint::atStep(n));
    if ((steps - 1) % stride != 0)
        points.push_back(killPoint::atStep(steps));
    for (unsigned int i = 0; i < timed; ++i)
        points.push_back(killPoint::after(from, took * i * 3 / (2 * timed)));
    return points;
}

// Entries of folder a killed save may leave: the staging folder, the
// journal and writer temporaries.
std::vector<std::string> saveLeftovers(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name == NUX::OS::toUtf8(NUX::CASEFILES::stagingFolderName) ||
            name == NUX::OS::toUtf8(NUX::CASEFILES::journalName) || name.find(".tmp") != std::string::npos)
            found.push_back(name);
    }
    return found;
}

} // namespace

TEST_F(caseKeeping, aKilledFolderSaveLeavesTheOldCaseOrTheNewOneAndTheNextSaveSucceeds)
{
    // The new case: another id and every mesh moved.
    auto change = [&] {
        sheet().caseId = 77;
        sheet().transform(NUX::MATH::matrix4<float>::translation({0.0f, 0.0f, 2.5f}));
        sheet().motions.motions.clear();
    };
    auto edit = [&](const fs::path& at) {
        sheet().onNew();
        openFolder(at, true);
        change();
    };
    const fs::path reference = folder.path / "reference";
    fs::copy(original, reference, fs::copy_options::recursive);
    edit(reference);
    const unsigned int steps = countSteps([&] { return saveTo(reference); });
    ASSERT_GT(steps, 40u);
    sheet().onNew();
    const auto newCase = openFolderCase(reference, true);
    ASSERT_NE(newCase, expected);
    // The case the save after a kill writes when the killed one got through.
    edit(reference);
    ASSERT_TRUE(saveTo(reference));
    sheet().onNew();
    const auto newerCase = openFolderCase(reference, true);

    // A whole save in a child, for its duration.
    const fs::path timing = folder.path / "timing";
    fs::copy(original, timing, fs::copy_options::recursive);
    edit(timing);
    const childEnd whole = saveInChild([&] { return saveTo(timing); }, killPoint::none());
    ASSERT_TRUE(whole.saved) << "status " << whole.status;
    sheet().onNew();
    ASSERT_EQ(openFolderCase(timing, true), newCase);

    unsigned int endedOld = 0, endedNew = 0;
    for (const killPoint& point : killPoints(steps, sanitizerBuild ? 16 : 6, 0, whole.took, sanitizerBuild ? 4 : 8)) {
        const std::string what = point.describe();
        const fs::path at = folder.path / "killed";
        fs::remove_all(at);
        fs::copy(original, at, fs::copy_options::recursive);
        edit(at);
        const childEnd end = saveInChild([&] { return saveTo(at); }, point);
        if (!end.killed) {
            EXPECT_TRUE(point.delay.count() >= 0 && end.saved) << what << ": the save failed unkilled";
        }

        sheet().onNew();
        const auto after = openFolderCase(at, true);
        const bool isOld = after == expected, isNew = after == newCase;
        EXPECT_TRUE(isOld || isNew) << what;
        if (!isOld && !isNew) {
            expectSameCase(after, expected, what + " vs old");
            break;
        }
        (isOld ? endedOld : endedNew) += 1;
        EXPECT_EQ(saveLeftovers(at), std::vector<std::string>{}) << what << ": left after the open";

        // The next save over what the kill left.
        change();
        EXPECT_TRUE(saveTo(at)) << what;
        sheet().onNew();
        EXPECT_TRUE(openFolderCase(at, true) == (isOld ? newCase : newerCase)) << what << ": the save after the kill";
        EXPECT_EQ(saveLeftovers(at), std::vector<std::string>{}) << what;
    }
    // Both sides of the commit were reached.
    EXPECT_GT(endedOld, 0u);
    EXPECT_GT(endedNew, 0u);
}

TEST_F(caseKeeping, aKilledPackedSaveLeavesTheArchiveWholeAndNothingOnceStarted)
{
    const fs::path archive = packed();
    auto change = [&] {
        sheet().caseId = 77;
        sheet().transform(NUX::MATH::matrix4<float>::translation({0.0f, 0.0f, 2.5f}));
    };
    auto edit = [&](const fs::path& from) {
        sheet().onNew();
        ASSERT_TRUE(sheet().openPackedCase(wide(from)));
        change();
    };
    // The old archive's and the new one's contents, as opened.
    ASSERT_TRUE(sheet().openPackedCase(wide(archive)));
    const auto oldCase = snapshot(sheet(), original);
    const fs::path reference = folder.path / "reference.ortho";
    fs::copy_file(archive, reference);
    edit(reference);
    const unsigned int steps = countSteps([&] { return sheet().savePackedCase(wide(reference), true, nullptr); });
    ASSERT_GT(steps, 10u);
    sheet().onNew();
    ASSERT_TRUE(sheet().openPackedCase(wide(reference)));
    const auto newCase = snapshot(sheet(), original);
    ASSERT_NE(newCase, oldCase);
    edit(reference);
    ASSERT_TRUE(sheet().savePackedCase(wide(reference), true, nullptr));
    sheet().onNew();
    ASSERT_TRUE(sheet().openPackedCase(wide(reference)));
    const auto newerCase = snapshot(sheet(), original);
    fs::remove(reference);

    const fs::path pristine = folder.path / "pristine.ortho";
    fs::copy_file(archive, pristine);
    edit(archive);
    // The rest of a whole save after its last step: packing the archive and
    // putting it in place, where the timed kills go.
    const childEnd whole =
        saveInChild([&] { return sheet().savePackedCase(wide(archive), true, nullptr); }, killPoint::none(steps));
    ASSERT_TRUE(whole.saved) << "status " << whole.status;

    // Everything else in the folder of the archive is the fixture's.
    std::vector<std::string> fixtureEntries;
    for (const auto& e : fs::directory_iterator(folder.path))
        fixtureEntries.push_back(e.path().filename().string());
    std::sort(fixtureEntries.begin(), fixtureEntries.end());
    auto strays = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder.path)) {
            const std::string name = e.path().filename().string();
            if (!std::binary_search(fixtureEntries.begin(), fixtureEntries.end(), name))
                found.push_back(name);
        }
        return found;
    };

    unsigned int endedOld = 0, endedNew = 0;
    std::vector<killPoint> points = killPoints(steps, sanitizerBuild ? 72 : 36, steps, whole.took, sanitizerBuild ? 5 : 8);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const killPoint point = points[i];
        const std::string what = point.describe();
        fs::copy_file(pristine, archive, fs::copy_options::overwrite_existing);
        edit(archive);
        const childEnd end = saveInChild([&] { return sheet().savePackedCase(wide(archive), true, nullptr); }, point);
        if (!end.killed) {
            EXPECT_TRUE(point.delay.count() >= 0 && end.saved) << what << ": the save failed unkilled";
        }

        // The next start clears what the dead save left, and names the
        // archive only when the save did not replace it.
        const std::vector<NUX::wstring> interrupted = clearInterruptedSaves(wide(temp));
        EXPECT_TRUE(temporaryLeftovers().empty()) << what;
        EXPECT_EQ(strays(), std::vector<std::string>{}) << what;
        sheet().onNew();
        ASSERT_TRUE(sheet().openPackedCase(wide(archive))) << what;
        const auto after = snapshot(sheet(), original);
        const bool isOld = after == oldCase, isNew = after == newCase;
        EXPECT_TRUE(isOld || isNew) << what;
        if (!isOld && !isNew) {
            expectSameCase(after, oldCase, what + " vs old");
            break;
        }
        (isOld ? endedOld : endedNew) += 1;
        if (!interrupted.empty()) {
            EXPECT_EQ(interrupted, std::vector<NUX::wstring>{wide(archive)}) << what;
            EXPECT_TRUE(isOld) << what << ": a save that replaced the archive is called interrupted";
        }
        EXPECT_TRUE(end.killed || interrupted.empty()) << what << ": a save that ran out is called interrupted";

        // The next save over what the kill left.
        change();
        EXPECT_TRUE(sheet().savePackedCase(wide(archive), true, nullptr)) << what;
        sheet().onNew();
        ASSERT_TRUE(sheet().openPackedCase(wide(archive))) << what;
        EXPECT_TRUE(snapshot(sheet(), original) == (isOld ? newCase : newerCase)) << what << ": the save after the kill";
        EXPECT_TRUE(temporaryLeftovers().empty()) << what;
        EXPECT_EQ(strays(), std::vector<std::string>{}) << what;

        // Saves slower than the one measured (a loaded machine): later kills
        // until one falls after the archive was replaced, or the save ends.
        if (i + 1 == points.size() && endedNew == 0 && points.size() < 40)
            points.push_back(killPoint::after(steps, std::max(point.delay, whole.took) * 3 / 2));
    }
    // Both sides of the archive's replacement were reached.
    EXPECT_GT(endedOld, 0u);
    EXPECT_GT(endedNew, 0u);
}
