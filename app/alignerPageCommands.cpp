/*
 * Opens the aligner, bracket template and jig template pages, or tells the user why a page cannot
 * open. checkAlignerPage only decides, from the values passed to it; run gathers those values from
 * the open case and carries the decision out. The checks run in a fixed order and the first that
 * fails ends them, so one run shows at most one question or message. When a page does open, its
 * record is prepared before the state changes.
 */
#include "app/alignerPageCommands.h"

#include "app/application.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/winBase.h"
#include "framework_types/gui/frameworkDialogs.h"
#include "setup/setupDescriptor.h"

#include <cstdio>

using NUX::ulong32;
using NUX::wstring;

namespace {

constexpr int bothArchesText = 485, noStagesText = 798, noBracketKeysText = 799, noJigsText = 800;
// A record of the first stage's layer with a mesh on a tooth.
template <typename Record>
bool anyOnTooth(const setupDescriptor& setup, const std::vector<std::vector<Record>>& layers)
{
    const std::size_t layer = alignerChecks::firstStageObjectLayer(setup, layers.size());
    if (layer >= layers.size())
        return false;
    // A record without a model, or whose first mesh has no faces, does not count. The size is
    // tested before the first model is read.
    for (const Record& r : layers[layer])
        if (r.ToothIndex < 16 && r.model.size() > 0 && r.model[0].fn() > 0)
            return true;
    return false;
}

} // namespace

namespace alignerChecks {

// A first stage with LayerIndexTo 3 gives 3. No stages, or the unset marker, give 0, which becomes
// 1 once there are two layers. The result can lie past the end, such as 3 with two layers or 0
// with none, so the caller must compare it with the layer count.
std::size_t firstStageObjectLayer(const setupDescriptor& setup, std::size_t layerCount)
{
    const auto& stages = setup.timeLine.transitionModels;
    std::size_t layer = stages.empty() ? 0 : static_cast<std::size_t>(stages.front().LayerIndexTo);
    // A stage without a layer of its own (the unset marker) counts as the start.
    if (!stages.empty() && stages.front().LayerIndexTo == ~std::uint64_t(0))
        layer = 0;
    if (layer == 0 && layerCount >= 2)
        layer = 1;
    return layer;
}

bool hasBracketKeyOnTooth(const setupDescriptor& setup) { return anyOnTooth(setup, setup.timeLine.layerBracketKeys); }
bool hasJigOnTooth(const setupDescriptor& setup) { return anyOnTooth(setup, setup.timeLine.layerBracketJigs); }

} // namespace alignerChecks

alignerPageDecision checkAlignerPage(alignerPage page, bool localAxes, ulong32 shownArch, const setupDescriptor& upper,
                                     const setupDescriptor& lower)
{
    alignerPageDecision d;
    if (!localAxes) {
        d.askLocalAxes = true;
        return d;
    }
    const setupDescriptor* setups[2] = {&upper, &lower};
    if (page == alignerPage::aligner) {
        if (shownArch == 2) {
            d.storeShownArch = true;
            // When 2 is shown, the lower arch is taken if only the upper one has a valid aligner,
            // otherwise the upper. The choice is also handed back, so that the sheet shows the
            // same arch as the page.
            d.shownArch = upper.aligner.isValid() && !lower.aligner.isValid() ? 1 : 0;
            shownArch = d.shownArch;
        }
        d.jaw = shownArch == 1 ? 1 : 0;
        // The trim line is drawn on the page itself (a first one is
        // proposed there); Next refuses a line that is too short.
        d.open = true;
        d.state = alignerPageCommands::pageStates[0];
        return d;
    }

    // The templates are made for one arch at a time.
    if (shownArch > 1) {
        d.message = {bothArchesText};
        return d;
    }
    d.jaw = shownArch;
    // Values above 1 were turned away before, so the index stays within the two setups.
    const setupDescriptor& setup = *setups[d.jaw];
    const bool jig = page == alignerPage::jigTemplate;
    // Their lines are drawn on the pages themselves, as the aligner's.
    if (setup.timeLine.transitionModels.empty()) {
        d.message = {noStagesText};
        return d;
    }
    // Both templates need bracket keys, and only the jig template needs jigs as well. If both are
    // missing, the message names the keys.
    if (!alignerChecks::hasBracketKeyOnTooth(setup)) {
        d.message = {noBracketKeysText};
        return d;
    }
    if (jig && !alignerChecks::hasJigOnTooth(setup)) {
        d.message = {noJigsText};
        return d;
    }
    d.open = true;
    d.state = alignerPageCommands::pageStates[jig ? 2 : 1];
    return d;
}

// ---- the commands

alignerPageCommands::alignerPageCommands(application* app) : app_(app) {}

void alignerPageCommands::onAlignerGroupChanged(int index)
{
    switch (index) {
    case 0: onClearAligner(); break;
    case 1: onClearAlignerBracketTemplate(); break;
    case 2: onClearAlignerJigTemplate(); break;
    default: break;
    }
}

void alignerPageCommands::run(alignerPage page)
{
    if (app_ == nullptr)
        return;
    orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
    modelSet* current = sheet != nullptr ? sheet->getCurrentModelSet() : nullptr;
    // The cast gives null for a model set of another type, which then ends the run like a case
    // that is not open.
    auto* original = sheet != nullptr && !sheet->modelSets.empty()
                         ? dynamic_cast<orthoModelSet*>(sheet->getOriginalModelSet())
                         : nullptr;
    if (current == nullptr || original == nullptr) {
        std::puts("alignerPageCommands::run no case is open");
        return;
    }
    const alignerPageDecision d = checkAlignerPage(page, current->isLocalOrigoFlag(), sheet->shownArches.cV(),
                                                   original->setups[0], original->setups[1]);
    const wstring caption(app_->getCaption());
    if (d.askLocalAxes) {
        const int answer = NUX::SYSTEM::winBase::messageBox(
            caption, app_->getText(localAxesQuestionText),
            NUX::GUI::MB::YESNO | NUX::GUI::MB::ICONQUESTION | frameworkDialogs::defaultButton2);
        // The run ends here whatever the answer is; guessing the axes does not lead on to the page
        // within this run.
        if (answer == NUX::GUI::MB::IDYES && guessLocalAxes)
            guessLocalAxes();
        return;
    }
    if (d.storeShownArch)
        sheet->shownArches = d.shownArch;
    if (!d.message.empty()) {
        wstring text;
        for (std::size_t i = 0; i < d.message.size(); ++i)
            text += (i > 0 ? wstring(u" - ") : wstring()) + app_->getText(static_cast<std::size_t>(d.message[i]));
        NUX::SYSTEM::winBase::messageBox(caption, text, NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
        return;
    }
    if (!d.open)
        return;
    if (toggleAligners)
        toggleAligners();
    else
        app_->settings->showAligners() = true;
    if (toggleTeethAndArch)
        toggleTeethAndArch();
    else
        app_->settings->showTeethAndArch() = true;
    // Without this hook the program stays in its present state, though the display switches above
    // have already been made.
    if (!preparePage) {
        std::printf("alignerPageCommands::run the page of state %u is not part of this build\n", d.state);
        return;
    }
    setupDescriptor& setup = original->setups[d.jaw];
    // Refers to the setup's own record, not a copy, so whatever preparePage writes through it
    // lands in the case. The casts bring the two template types to the common base that
    // preparePage is given.
    NUX::CLEAR_ALIGNER::clearAlignerDescriptor& record =
        page == alignerPage::aligner
            ? setup.aligner
            : (page == alignerPage::bracketTemplate
                   ? static_cast<NUX::CLEAR_ALIGNER::clearAlignerDescriptor&>(setup.bracketTemplate)
                   : static_cast<NUX::CLEAR_ALIGNER::clearAlignerDescriptor&>(setup.jigTemplate));
    preparePage(page, d.jaw, record);
    app_->stateManager->changeTo(d.state);
}
