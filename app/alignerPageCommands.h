// The setup panel's aligner commands: before the aligner (state 1401),
// bracket-template (1501) and jig-template (1601) pages open, the case must
// have local axes and one arch must be chosen; the template pages also need
// stages with bracket keys and, for jigs, jigs (every page draws its trim
// and seed lines itself). checkAlignerPage is that table as a pure function;
// alignerPageCommands runs it, shows its messages and opens the page.
#pragma once

#include "platform/os/osTypes.h"

#include <cstdint>
#include <functional>
#include <vector>

class application;
class setupDescriptor;
namespace NUX::CLEAR_ALIGNER {
class clearAlignerDescriptor;
}

// The three pages, in the order of the aligner library's button group.
enum class alignerPage : int { aligner = 0, bracketTemplate = 1, jigTemplate = 2 };

// What a command does once the case has been looked at.
struct alignerPageDecision {
    // The case has no local axes: ask whether to set them (text 336), nothing else.
    bool askLocalAxes = false;
    // The shown arch the command stores before its checks (aligner page
    // with both arches shown).
    bool storeShownArch = false;
    NUX::ulong32 shownArch = 0;
    // The jaw the page works on (0 upper, 1 lower).
    unsigned jaw = 0;
    // A refusal: the information message, its texts joined by " - ".
    std::vector<int> message;
    // All checks passed: the page may open in `state`.
    bool open = false;
    NUX::ulong32 state = 0;
};

namespace alignerChecks {
// The layer the first stage's bracket-like objects come from: the stage's
// layer, or 1 when that is 0 and the kind's list holds two layers or more.
std::size_t firstStageObjectLayer(const setupDescriptor& setup, std::size_t layerCount);
// Whether that layer holds a bracket key / jig with a mesh on a tooth (0-15).
bool hasBracketKeyOnTooth(const setupDescriptor& setup);
bool hasJigOnTooth(const setupDescriptor& setup);
} // namespace alignerChecks

// The checks of one command. `setups` are the two jaws' setups of the
// scanned model set; `shownArch` the work sheet's shown arch (0 upper,
// 1 lower, 2 both); `localAxes` the current model set's local-origo flag.
alignerPageDecision checkAlignerPage(alignerPage page, bool localAxes, NUX::ulong32 shownArch,
                                     const setupDescriptor& upper, const setupDescriptor& lower);

class alignerPageCommands {
public:
    static constexpr int localAxesQuestionText = 336;
    static constexpr NUX::ulong32 pageStates[3] = {1401, 1501, 1601};

    explicit alignerPageCommands(application* app);

    // Selection change of the aligner button group: 0 aligner page,
    // 1 bracket template, 2 jig template; other indices do nothing.
    void onAlignerGroupChanged(int index);
    void onClearAligner() { run(alignerPage::aligner); }
    void onClearAlignerBracketTemplate() { run(alignerPage::bracketTemplate); }
    void onClearAlignerJigTemplate() { run(alignerPage::jigTemplate); }

    // Whether the page of `page` exists in this build (its command is
    // disabled otherwise).
    bool pageExists(alignerPage) const { return static_cast<bool>(preparePage); }

    // What the main window and the panels give the commands. Without
    // guessLocalAxes a Yes does nothing more; without the toggles the
    // settings' show values are switched on; without preparePage no page
    // exists and the state is not requested.
    std::function<void()> guessLocalAxes;
    std::function<void()> toggleAligners;
    std::function<void()> toggleTeethAndArch;
    // Sets the page container's states (2147483647, 0, 0, page state), its
    // onNew, fills its scene for `jaw` and points it at `record`.
    std::function<void(alignerPage page, unsigned jaw, NUX::CLEAR_ALIGNER::clearAlignerDescriptor& record)>
        preparePage;

private:
    void run(alignerPage page);
    application* app_;
};
