/*
 * Runs the setup tab: it creates the pages of the treatment steps, builds the tab from its
 * descriptor, and drives stage building, stage deletion and playback. init must come first,
 * because it makes the pages and finds the widgets that bindConditions then ties to enabling
 * rules. Those rules read the state manager's current state, busy and playing values, which the
 * click handlers and playback change in turn. Handlers work on the setups of the case's first
 * model set, jaw 0 upper and jaw 1 lower, and hand over to another page by setting the shown
 * arches and asking for that page's state. Stages and segmentation are not inputs of the rules, so
 * code that changes them calls reevaluateRules.
 */
#include "app/gSetup.h"

#include "app/separationContainer.h"

#include "app/application.h"
#include "app/gwWork.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "app/timeLineContainer.h"
#include "app/win1.h"
#include "setup/gwWizardContainerBracketPosition.h"
#include "setup/gwWizardContainerTeethPosition.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

using NUX::ulong32;
using NUX::SYSTEM::engineBase;
using NUX::SYSTEM::INPUT::inputEvent;

namespace {

// Numbers of the language table, looked up through getText, except tabText, which the group
// receives as a number.
constexpr int tabText = 345, buildTipText = 382, buildText = 8740, deleteText = 121, stagesText = 477,
              upperText = 145, lowerText = 146, noJawReadyText = 599, nothingToPlayText = 856,
              noTimeLineText = 8741, noStagesToPlayText = 8742, playText = 9280;
// Given to the descriptor loader and put before each widget name in later lookups, so gBuildModels
// is found as gSetup_gBuildModels. The addTab call in init spells the prefixed group name out as a
// literal and has to change together with this.
const std::string prefix = "gSetup_";
// Starting height of the tab control, and the lower limit fitTabToControls keeps.
constexpr float setupTabHeight = 88.0f;

int messageBox(application* app, int textNumber, unsigned flags)
{
    return NUX::SYSTEM::winBase::messageBox(NUX::wstring(app->getCaption()), app->getText(std::size_t(textNumber)),
                                            flags);
}

} // namespace

std::map<int, std::vector<gSetup::containerFactory>>& gSetup::factories()
{
    // A static inside the function is built on first use, so a registration made during the
    // start-up of another source file finds the map ready.
    static std::map<int, std::vector<containerFactory>> made;
    return made;
}

// A step outside 0 to 7 or an empty factory is ignored without notice. Factories of one step add
// up and run in the order registered. init is what runs them, so a registration after it has no
// effect on the pages already made.
void gSetup::registerContainer(int step, containerFactory factory)
{
    if (step >= 0 && step <= 7 && factory)
        factories()[step].push_back(std::move(factory));
}

// Affects later creation only: a page already made stays in containers_. Steps 0, 3, 4 and 7 fall
// back to their built-in page once their entry is gone.
void gSetup::clearContainerStep(int step) { factories().erase(step); }

gSetup::gSetup() = default;
gSetup::~gSetup() = default;

// Null when the step has no page. Callers may cast the result directly, as dynamic_cast of null
// gives null again.
gWinInterface* gSetup::getContainer(int step) const
{
    auto it = containers_.find(step);
    return it == containers_.end() ? nullptr : it->second;
}

// The setups of the case's scanned model set, per jaw (none without a case).
std::function<setupDescriptor*(std::uint32_t)> gSetup::scannedSetups() const
{
    // The lambda copies the application pointer instead of capturing this, and looks up the case
    // on every call. A page can therefore keep the function across a change of case and still
    // reach the setups of the one open now.
    application* app = app_;
    return [app](std::uint32_t jaw) -> setupDescriptor* {
        orthoWorkSheet* sheet = app != nullptr ? app->getOrthoWorkSheet() : nullptr;
        auto* set = sheet != nullptr && !sheet->modelSets.empty()
                        ? dynamic_cast<orthoModelSet*>(sheet->getOriginalModelSet())
                        : nullptr;
        // The mask keeps the index within the two jaws: 0 and 1 stay as they are, 2 would give 0.
        return set != nullptr ? &set->setups[jaw & 1u] : nullptr;
    };
}

// Registered factories take precedence; without any, steps 0, 3, 4 and 7 get their built-in page
// and the other steps stay empty. A page enters containers_ only after the window has adopted it,
// so getContainer never returns a refused one.
void gSetup::createContainer(int step)
{
    // The time-line page of the program, unless a test put its own there.
    if (step == 7 && window_ != nullptr && factories().count(7) == 0) {
        gWinInterface* page = makeTimeLineContainer(*window_);
        if (window_->adoptPage(page)) {
            containers_[step] = page;
            // Null if the page does not implement timeLinePage. The build and delete items then
            // stay disabled, since their rule tests this pointer.
            timeLine_ = dynamic_cast<timeLinePage*>(page);
        }
        return;
    }
    auto it = factories().find(step);
    // Step 0: the tooth-separation wizard (tests may register their own).
    if (step == 0 && it == factories().end() && window_ != nullptr) {
        gWinInterface* page = makeSeparationContainer(*window_);
        if (window_->adoptPage(page))
            containers_[step] = page;
        return;
    }
    // Step 3: the teeth-position window of state 110 on the case's scanned
    // model set (tests may register their own).
    if (step == 3 && it == factories().end() && window_ != nullptr) {
        auto* page = new gwWizardContainerTeethPosition(window_, nullptr, "gwWizardContainerTeethPosition",
                                                        gwWizardContainerTeethPosition::teethPositionState);
        page->setups = scannedSetups();
        // The toolboxes are members of the main window and are borrowed by address, so the page
        // may use them only while that window exists.
        page->helpToolbox = &window_->toolboxHelp;
        page->teethToolbox = &window_->toolboxTeeth;
        page->planeToolbox = &window_->toolboxPlane;
        if (window_->adoptPage(page))
            containers_[step] = page;
        return;
    }
    // Step 4: the bracket-position window of state 111 on the same setups.
    if (step == 4 && it == factories().end() && window_ != nullptr) {
        auto* page = new gwWizardContainerBracketPosition(window_, nullptr);
        page->setups = scannedSetups();
        page->helpToolbox = &window_->toolboxHelp;
        if (window_->adoptPage(page))
            containers_[step] = page;
        return;
    }
    if (it == factories().end() || window_ == nullptr)
        return;
    // With several factories each adopted page replaces the one before in containers_, so
    // getContainer returns the last. A null or refused page is skipped and the next factory still
    // runs.
    for (const containerFactory& make : it->second) {
        gWinInterface* page = make(*window_);
        if (page == nullptr || !window_->adoptPage(page))
            continue;
        containers_[step] = page;
        if (step == 7)
            timeLine_ = dynamic_cast<timeLinePage*>(page);
    }
}

// Derives the height from the lowest visible control. With a tab control of 88 and a group of 60,
// the heads take 28; a control ending at 90 then gives ceil(28 + 90 + 2) = 120. With controls
// ending at 40 the sum is 70, and the minimum of 88 applies.
void gSetup::fitTabToControls()
{
    // A hidden or not yet laid out group gives no usable height, and the subtraction below would
    // count the whole tab control as heads.
    if (group_ == nullptr || tabs_ == nullptr || !group_->isVisible() || group_->getHeight() <= 0)
        return;
    float bottom = 0;
    for (NUX::GUI::widget* child : group_->getChildren())
        if (child->isVisible())
            bottom = std::max(bottom, child->getPositionY() + child->getHeight());
    const float heads = tabs_->getHeight() - group_->getHeight();
    const float wanted = std::max(setupTabHeight, std::ceil(heads + bottom + 2.0f));
    // Runs once a frame, so the tolerance keeps rounding differences from setting the height again
    // each time.
    if (std::abs(tabs_->getHeight() - wanted) > 0.5f)
        tabs_->setHeight(wanted);
}

bool gSetup::init(win1& window)
{
    window_ = &window;
    app_ = window.getApp();
    // The pages come before the widgets: the tool tip texts and the enabling rules depend on
    // whether timeLine_ is set, and the separation commands need the page of step 0.
    for (int step = 0; step <= 7; ++step) {
        const auto start = std::chrono::steady_clock::now();
        createContainer(step);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("win1::gSetup::init %d done in %.3f ms\n", step, ms);
    }

    NUX::GUI::guiController* gui = window.getGuiController();
    auto* tabs = gui != nullptr ? gui->getTab("gTab") : nullptr;
    if (tabs == nullptr || !gui->openFromResource("gSetup", "nui", nullptr, prefix, true)) {
        std::puts("gSetup::init the setup tab cannot be built");
        return true;
    }
    group_ = gui->getWidget(prefix + "gSetupGroup");
    build_ = gui->getItem(prefix + "gBuildModels");
    virtualSetup_ = gui->getItem(prefix + "gVirtualSetup");
    bracketPosition_ = gui->getItem(prefix + "gBracketPosition");
    buildMenu_ = gui->getMenu(prefix + "gBuildMenu");
    deleteItems_ = {gui->getItem(prefix + "gDeleteUpper"), gui->getItem(prefix + "gDeleteLower")};
    NUX::GUI::widget* animationPanel = gui->getWidget(prefix + "gAnimationPanel");
    // The virtual-setup and bracket-position items are left out of this test because they are
    // optional; each use of them checks for null.
    if (group_ == nullptr || build_ == nullptr || buildMenu_ == nullptr || deleteItems_[0] == nullptr ||
        deleteItems_[1] == nullptr || animationPanel == nullptr) {
        std::puts("gSetup::init the setup descriptor lacks a widget");
        return true;
    }
    group_->connect(tabs, true);
    tabs_ = tabs;
    // Two rows of controls under the tab heads (more where they wrap).
    tabs->setHeight(setupTabHeight);
    // The head follows the group's caption, a text of the language table.
    group_->setCaptionTextNumber(tabText);
    tabs->addTab(group_->getCaption(), NUX::wstring(u"gSetup_gSetupGroup"), NUX::wstring(), -1);
    // Relies on the new tab having been added as the last one.
    tabIndex_ = tabs->getTabCount() - 1;
    tabs->select(tabIndex_);

    // Receives null when step 0 has no page.
    bindSeparationCommands(getContainer(0));
    if (virtualSetup_ != nullptr) {
        NUX::SYSTEM::INPUT::inputEventDelegate d(this, NUX::SYSTEM::stubOf<&gSetup::onVirtualSetup>);
        virtualSetup_->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
    }
    if (bracketPosition_ != nullptr) {
        NUX::SYSTEM::INPUT::inputEventDelegate d(this, NUX::SYSTEM::stubOf<&gSetup::onBracketPosition>);
        bracketPosition_->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
    }
    NUX::SYSTEM::INPUT::inputEventDelegate buildClick(this, NUX::SYSTEM::stubOf<&gSetup::onBuildModels>);
    build_->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, buildClick);
    build_->setPopUpMenu(buildMenu_, false);
    // Both items share one handler, which tells the jaws apart by the event's source.
    for (NUX::GUI::item* i : deleteItems_) {
        NUX::SYSTEM::INPUT::inputEventDelegate d(this, NUX::SYSTEM::stubOf<&gSetup::onDeleteStages>);
        i->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
    }

    modelSet.init(app_, gui, prefix);
    showAttrib.init(app_, gui, prefix);

    if (animationControl.widgetInit(prefix + "sAni_Play", gui, app_)) {
        animationControl.container->connect(animationPanel, true);
        // The tab names it already: the player's own title is left out.
        if (NUX::GUI::widget* title = gui->getWidget(prefix + "sAni_Play_gTitle"))
            title->setVisible(false);
        // The same handlers serve the work page (0) and the teeth-position window (110); they find
        // out themselves which of the two is playing.
        for (ulong32 state : {ulong32(0), ulong32(110)}) {
            animationControl.addStartDelegate(state, NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
                                                         new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gSetup::onPlayAnimation>)));
            animationControl.addStopDelegate(state, NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
                                                        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gSetup::onAnimationStopped>)));
        }
    }
    // Comes after the lookups because it writes captions and tips into the widgets found above.
    setGuiLanguage();
    showAttrib.onNew();
    return true;
}

void gSetup::onNew()
{
    modelSet.onNew();
    showAttrib.onNew();
    animation.reset();
}

void gSetup::setGuiLanguage()
{
    if (app_ == nullptr)
        return;
    if (build_ != nullptr) {
        // Without the time-line page the item stays off: its tip says why.
        build_->setToolTip(timeLine_ != nullptr ? app_->getText(buildTipText)
                                                : app_->getText(buildTipText) + u"\n" + app_->getText(noTimeLineText));
        build_->setCaption(app_->getText(buildText), true);
    }
    explainPlay();
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        if (NUX::GUI::item* i = deleteItems_[jaw])
            i->setCaption(app_->getText(jaw == 0 ? upperText : lowerText) + u" - " + app_->getText(deleteText) +
                              u" " + app_->getText(stagesText),
                          true);
    modelSet.setGuiLanguage();
    showAttrib.setGuiLanguage();
    animationControl.setGuiLanguage();
}

// Builds one enabling rule and connects it to the widget. With withPlaying the rule also depends
// on the playing value and is evaluated by isSetupItemEnabled, otherwise by evaluateBuild. Needs
// app_ and its state manager, which bindConditions has checked.
engineBase<bool>* gSetup::newRule(NUX::GUI::widget* w, bool withPlaying)
{
    applicationStateManagerInterface* manager = app_->stateManager;
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    // Held by unique_ptr so that the rule keeps its address when the vector grows: the delegate's
    // argument and the widget's connection both refer to it.
    rules_.push_back(std::make_unique<engineBase<bool>>());
    engineBase<bool>* rule = rules_.back().get();
    rule->addEntry("CURRENT_STATE", static_cast<link*>(&manager->currentState));
    rule->addEntry("BUSY", static_cast<link*>(&manager->busy));
    if (withPlaying) {
        rule->addEntry("PLAY_ANIMATION_STARTED", static_cast<link*>(&manager->animationPlaying));
        rule->evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gSetup::isSetupItemEnabled>, NUX::SYSTEM::toArgument(rule)));
    } else {
        rule->evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gSetup::evaluateBuild>, NUX::SYSTEM::toArgument(rule)));
    }
    w->enabled.connect(rule, true);
    // Gives the widget its proper value at once instead of leaving it until an input changes.
    rule->setDirty();
    rule->evaluate();
    return rule;
}

// Needs init to have found the build item, and does nothing otherwise. Each call appends a fresh
// set of rules, so it is meant to run once.
void gSetup::bindConditions()
{
    if (app_ == nullptr || app_->stateManager == nullptr || build_ == nullptr)
        return;
    build_->setVisible(true);
    newRule(build_, false);
    if (virtualSetup_ != nullptr) {
        using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
        // Wired like newRule, but with an evaluator of its own, because this item also depends on
        // its page and on a separated jaw.
        rules_.push_back(std::make_unique<engineBase<bool>>());
        engineBase<bool>* rule = rules_.back().get();
        rule->addEntry("CURRENT_STATE", static_cast<link*>(&app_->stateManager->currentState));
        rule->addEntry("BUSY", static_cast<link*>(&app_->stateManager->busy));
        rule->evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gSetup::evaluateVirtualSetup>, NUX::SYSTEM::toArgument(rule)));
        virtualSetup_->enabled.connect(rule, true);
        rule->setDirty();
        rule->evaluate();
    }
    if (bracketPosition_ != nullptr) {
        using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
        rules_.push_back(std::make_unique<engineBase<bool>>());
        engineBase<bool>* rule = rules_.back().get();
        rule->addEntry("CURRENT_STATE", static_cast<link*>(&app_->stateManager->currentState));
        rule->addEntry("BUSY", static_cast<link*>(&app_->stateManager->busy));
        rule->evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gSetup::evaluateBracketPosition>, NUX::SYSTEM::toArgument(rule)));
        bracketPosition_->enabled.connect(rule, true);
        rule->setDirty();
        rule->evaluate();
    }
    // The delete items share evaluateBuild with the build item, so they too need the time-line
    // page, state 0 and nothing running.
    for (NUX::GUI::item* i : deleteItems_)
        newRule(i, false);
    showAttrib.bindConditions();
    if (animationControl.container != nullptr)
        newRule(animationControl.container, true);
}

// One separated jaw is enough. Without a case, or when the first model set is not an
// orthoModelSet, segmented stays false and the item is off.
void gSetup::evaluateVirtualSetup(engineBase<bool>* rule)
{
    // The teeth-position window needs a separated jaw of the open case.
    const applicationStateManagerInterface* m = app_->stateManager;
    bool segmented = false;
    const orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
    if (sheet != nullptr && !sheet->modelSets.empty())
        if (const auto* set = dynamic_cast<const orthoModelSet*>(sheet->modelSets[0]))
            segmented = set->setups[0].segmentation.isValid() || set->setups[1].segmentation.isValid();
    rule->setValue(getContainer(3) != nullptr && segmented && m->currentState.cV() == 0 && !m->busy.cV());
}

void gSetup::evaluateBracketPosition(engineBase<bool>* rule)
{
    // As the virtual setup: a separated jaw, the work page, nothing running.
    const bool container = getContainer(4) != nullptr;
    // Takes over the whole virtual-setup result, including its need for the step 3 page, and then
    // only narrows it by the step 4 page.
    evaluateVirtualSetup(rule);
    if (!container)
        rule->setValue(false);
}

void gSetup::onBracketPosition(const inputEvent*)
{
    auto* page = dynamic_cast<gwWizardContainerBracketPosition*>(getContainer(4));
    // Repeats the busy test of the rule, since this public handler can also be called without the
    // item.
    if (page == nullptr || app_->stateManager->busy.cV())
        return;
    // 2 stands for both arches, as in onBuildModels. It is set before the state change, and the
    // case is loaded into the page last.
    app_->getOrthoWorkSheet()->shownArches = 2u;
    app_->stateManager->changeTo(page->getMyState());
    page->openFromCase();
}

void gSetup::onVirtualSetup(const inputEvent*)
{
    auto* page = dynamic_cast<gwWizardContainerTeethPosition*>(getContainer(3));
    if (page == nullptr || app_->stateManager->busy.cV())
        return;
    app_->getOrthoWorkSheet()->shownArches = 2u;
    app_->stateManager->changeTo(page->getMyState());
    page->openFromCase();
}

void gSetup::evaluateBuild(engineBase<bool>* rule)
{
    // Building stages needs the time-line page; without it the item stays off.
    const applicationStateManagerInterface* m = app_->stateManager;
    rule->setValue(timeLine_ != nullptr && m->currentState.cV() == 0 && !m->busy.cV());
}

// Playback sets busy itself, so a plain busy test would disable the player during its own run.
// State 0, busy and playing gives true; state 0, busy but not playing gives false; state 112 gives
// false in every case.
bool gSetup::setupItemEnabled(ulong32 state, bool busy, bool playing)
{
    return (state == 0 || state == 110) && (!busy || playing);
}

bool gSetup::hasStagesToPlay() const
{
    const orthoWorkSheet* sheet = app_ != nullptr ? app_->getOrthoWorkSheet() : nullptr;
    if (sheet == nullptr || sheet->modelSets.empty())
        return false;
    // The static_cast requires entry 0 to be an orthoModelSet. One jaw with a valid time line
    // suffices.
    for (const setupDescriptor& s : static_cast<const orthoModelSet*>(sheet->modelSets[0])->setups)
        if (s.timeLine.isValid())
            return true;
    return false;
}

void gSetup::isSetupItemEnabled(engineBase<bool>* rule)
{
    // Play needs stages: those of the case, or ones the time-line page can
    // build (without it, a case without stages has nothing to play).
    const applicationStateManagerInterface* m = app_->stateManager;
    // A running playback counts as playable, so its control stays usable even when the other two
    // conditions do not hold.
    const bool playable = timeLine_ != nullptr || hasStagesToPlay() || m->animationPlaying.cV();
    rule->setValue(playable && setupItemEnabled(m->currentState.cV(), m->busy.cV(), m->animationPlaying.cV()));
    explainPlay();
}

// Can be called before the player exists, in which case the lookup finds nothing and it returns.
// It runs with each evaluation of the play rule, so the tip is written only when its text differs.
void gSetup::explainPlay()
{
    if (app_ == nullptr || window_ == nullptr || window_->getGuiController() == nullptr)
        return;
    NUX::GUI::widget* play = window_->getGuiController()->getWidget(prefix + "sAni_Play_gPlay");
    if (play == nullptr)
        return;
    const NUX::wstring tip = timeLine_ != nullptr || hasStagesToPlay()
                                 ? app_->getText(playText)
                                 : app_->getText(playText) + u"\n" + app_->getText(noStagesToPlayText);
    if (play->getToolTip() != tip)
        play->setToolTip(tip);
}

// Covers the rules held in rules_; those of showAttrib are bound separately and are not touched.
void gSetup::reevaluateRules()
{
    for (auto& rule : rules_) {
        rule->setDirty();
        rule->evaluate();
    }
}

// Chooses the jaw to stage, then opens the time-line page on it. With both arches shown, the
// readiness of the two jaws decides; with one shown, that jaw is taken and must be ready.
void gSetup::onBuildModels(const inputEvent*)
{
    if (timeLine_ == nullptr || app_ == nullptr)
        return;
    orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
    if (sheet->modelSets.empty())
        return;
    const ulong32 shown = sheet->shownArches.cV();
    std::uint32_t jaw = 0;
    if (shown == 2) {
        bool ready[2] = {false, false};
        for (std::uint32_t j = 0; j < 2; ++j) {
            // checkSetupReady answers for the current jaw, so the jaw is set first. The check is
            // quiet because one ready jaw is enough; the message below appears only when both
            // fail.
            timeLine_->setCurrentJaw(j);
            ready[j] = timeLine_->checkSetupReady(true);
            if (!ready[j])
                app_->stateManager->changeTo(0u);
        }
        if (ready[0] && ready[1]) {
            const orthoModelSet* scanned = sheet->orthoSet(0);
            // With both jaws ready, the lower is chosen only if the upper already has stages and
            // the lower has none. If neither has stages, or both do, the upper is taken.
            jaw = !scanned->setups[0].timeLine.transitionModels.empty() &&
                          scanned->setups[1].timeLine.transitionModels.empty()
                      ? 1
                      : 0;
        } else if (ready[0] || ready[1]) {
            jaw = ready[0] ? 0 : 1;
        } else {
            messageBox(app_, noJawReadyText, NUX::GUI::MB::OK | NUX::GUI::MB::ICONQUESTION);
            app_->stateManager->changeTo(0u);
            return;
        }
    } else {
        jaw = shown == 1 ? 1 : 0;
        timeLine_->setCurrentJaw(jaw);
        // Not quiet here: the page itself gives the reason and asks for state 0, so returning is
        // all that remains.
        if (!timeLine_->checkSetupReady(false))
            return;
    }
    // The loop over both jaws leaves the lower one current, so the chosen jaw has to be set again.
    timeLine_->setCurrentJaw(jaw);
    sheet->setCurrentModelSet(0);
    sheet->shownArches = 2u;
    app_->stateManager->changeTo(timeLineState);
}

void gSetup::onDeleteStages(const inputEvent* event)
{
    if (app_ == nullptr || app_->getOrthoWorkSheet()->modelSets.empty())
        return;
    const auto* source = event != nullptr ? reinterpret_cast<const NUX::GUI::widget*>(event->source) : nullptr;
    // The source is only compared by address. A missing event or any source other than the lower
    // item means the upper jaw.
    const std::uint32_t jaw = source != nullptr && source == deleteItems_[1] ? 1 : 0;
    orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
    // The scene shows meshes of the stages about to go: it lets them go first.
    if (workPage != nullptr)
        workPage->onNew();
    orthoModelSet* scanned = sheet->orthoSet(0);
    setupDescriptor& setup = scanned->setups[jaw];
    // One list passes through all four clear calls and then goes to the model set, to be dealt
    // with after saving. Another kind of stage model would have to be cleared before that
    // hand-over.
    std::vector<NUX::wstring> files;
    setup.timeLine.clear(files);
    setup.aligner.models.clear(files);
    setup.bracketTemplate.models.clear(files);
    setup.jigTemplate.models.clear(files);
    scanned->addFilenameToDeleteAfterSave(files);
    modelSet.onNew();
    // The stages are gone: Play follows at once, whatever the state.
    reevaluateRules();
    sheet->setCurrentModelSet(0);
    // In state 0 the work page was emptied above and is shown again directly; from any other state
    // the change to 0 is requested instead.
    if (app_->stateManager->currentState.cV() == 0 && workPage != nullptr)
        workPage->show();
    else
        app_->stateManager->changeTo(0u);
}

void gSetup::onPlayAnimation()
{
    if (app_ == nullptr)
        return;
    // In the teeth-position window the player shows its working setup.
    if (app_->stateManager->currentState.cV() == gwWizardContainerTeethPosition::teethPositionState) {
        auto* window = dynamic_cast<gwWizardContainerTeethPosition*>(getContainer(3));
        // When the window is missing or declines, the loop and the player are stopped, so the
        // control does not run on without anything to show.
        if (window == nullptr || !window->onAnimationStart(&animationControl)) {
            animationControl.stopLoop();
            animationControl.stop();
        }
        return;
    }
    // Selects the last entry of each stage list, index 4 of 5, before the frames are loaded.
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        if (NUX::GUI::combobox* c = modelSet.combo(jaw))
            c->setItemSelect(c->getItemCount() - 1, true);
    orthoWorkSheet* sheet = app_->getOrthoWorkSheet();
    // Counts the jaws with a valid time line, 0 to 2. One is enough to play, and both setups are
    // then loaded.
    int staged = 0;
    if (!sheet->modelSets.empty())
        for (const setupDescriptor& s : sheet->orthoSet(0)->setups)
            staged += s.timeLine.isValid() ? 1 : 0;
    if (staged == 0) {
        messageBox(app_, nothingToPlayText, NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
        animationControl.stopLoop();
        animationControl.stop();
        return;
    }
    animation.loadJaw(sheet->orthoSet(0)->setups[0], 0);
    animation.loadJaw(sheet->orthoSet(0)->setups[1], 1);
    // The two flags belong together: busy turns off building and deleting, while animationPlaying
    // exempts the playback control from that.
    app_->stateManager->busy = true;
    app_->stateManager->animationPlaying = true;
    if (workPage != nullptr)
        workPage->scene.tree.onNew(true);
}

void gSetup::onAnimationStopped()
{
    if (app_ == nullptr)
        return;
    // Asks the window whether it is playing instead of looking at the state, so a playback it
    // started also ends there. That path leaves the busy and playing flags alone, as
    // onPlayAnimation did not set them for it.
    if (auto* window = dynamic_cast<gwWizardContainerTeethPosition*>(getContainer(3)); window != nullptr &&
        window->isPlaying()) {
        window->onAnimationStop();
        return;
    }
    animation.reset();
    app_->stateManager->busy = false;
    app_->stateManager->animationPlaying = false;
    modelSet.reapplySelection();
    // The value stays the same, but the assignment goes through the setting object and not a plain
    // number, so these two lines are more than a no-op in form.
    app_->settings->upperStageSelection() = app_->settings->upperStageSelection().cV();
    app_->settings->lowerStageSelection() = app_->settings->lowerStageSelection().cV();
    // The next draw then rebuilds both rows at their selected stages in place of the last
    // animation frame.
    if (workPage != nullptr)
        workPage->scene.markForRebuild();
}
