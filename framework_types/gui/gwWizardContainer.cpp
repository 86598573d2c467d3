/*
 * Runs one step of a wizard: it loads the container's widgets, hangs the pages under the command
 * area and ties visibility and the Prev, Next and Cancel items to the application's state manager.
 * widgetsInit comes first, because the widget pointers are null until then, and it ends by wiring
 * four rules that recompute a bool from the manager's state and busy fields. A click tells the
 * visible page, then asks the manager for the neighbour state; visibility then follows from the
 * rule on the current state. Without a state manager no rule is wired and state requests are
 * dropped.
 */
#include "framework_types/gui/gwWizardContainer.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/gui/frameworkDialogs.h"

#include <algorithm>
#include <cstdio>

using NUX::SYSTEM::engineBase;

gwWizardContainer::gwWizardContainer(NUX::SYSTEM::winBase* parent, const std::string& name,
                                     NUX::CAM::trackballNode* trackball)
    : gWinInterface(parent, trackball), name_(name)
{
    // The same name later becomes the prefix of the widget names in widgetsInit, so it has to
    // differ between containers that must not share widget names.
    NUX::GUI::window::setName(NUX::GUI::widen(name));
    showOnlyClientArea(true);
    widgetLayout.setWidthSizeLayout(NUX::GUI::layout::SIZE_FILL, 0.0f, false);
    widgetLayout.setHeightSizeLayout(NUX::GUI::layout::SIZE_FILL, 0.0f, false);
    widgetLayout.setPadding(0);
}

// The copy points at the same pages and widgets as the source and owns neither. The four rules and
// hover_ are left out, so the copy's own rules have no entries or delegates until its wireRules
// runs.
gwWizardContainer::gwWizardContainer(const gwWizardContainer& other)
    : gWinInterface(other), delegateHandle(other.delegateHandle), myState(other.myState),
      prevState(other.prevState), nextState(other.nextState), cancelState(other.cancelState),
      children_(other.children_), name_(other.name_), commandMinWidth_(other.commandMinWidth_),
      commandMaxWidth_(other.commandMaxWidth_), command_(other.command_), commandPanel_(other.commandPanel_),
      title_(other.title_), wizardPanel_(other.wizardPanel_), prev_(other.prev_), next_(other.next_),
      cancel_(other.cancel_), panelForm_(other.panelForm_)
{
}

gwWizardContainer& gwWizardContainer::operator=(const gwWizardContainer& other)
{
    if (this == &other)
        return *this;
    gWinInterface::operator=(other);
    delegateHandle = other.delegateHandle; // sharedPointer releases and shares only for another object
    myState = other.myState;
    prevState = other.prevState;
    nextState = other.nextState;
    cancelState = other.cancelState;
    name_ = other.name_;
    children_ = other.children_;
    commandMinWidth_ = other.commandMinWidth_, commandMaxWidth_ = other.commandMaxWidth_;
    command_ = other.command_, commandPanel_ = other.commandPanel_, title_ = other.title_;
    wizardPanel_ = other.wizardPanel_, prev_ = other.prev_, next_ = other.next_, cancel_ = other.cancel_;
    panelForm_ = other.panelForm_;
    return *this;
}

gwWizardContainer::~gwWizardContainer()
{
    // The rules point at this object and at the item widgets.
    for (engineBase<bool>* rule : {&visibleRule_, &prevRule_, &nextRule_, &cancelRule_}) {
        rule->evaluationDelegate = {};
        rule->disconnect();
    }
}

bool gwWizardContainer::init() { return gWinInterface::init(); }

bool gwWizardContainer::widgetsInit()
{
    if (!loadDescriptor("gwWizardContainer", name_ + "_"))
        return false;
    // Emptied before the lookups so that reportMissing judges this load alone.
    missing_.clear();
    const std::string p = name_ + "_";
    panelForm_ = findWidget<NUX::GUI::panel>(p + "gPanelForm");
    title_ = findWidget<NUX::GUI::label>(p + "gTitle");
    commandPanel_ = findWidget<NUX::GUI::panel>(p + "gCommandPanel");
    command_ = findWidget<NUX::GUI::widgetgroup>(p + "gCommand");
    wizardPanel_ = findWidget<NUX::GUI::menu>(p + "gWizardPanel");
    prev_ = findWidget<NUX::GUI::item>(p + "gPrev");
    next_ = findWidget<NUX::GUI::item>(p + "gNext");
    cancel_ = findWidget<NUX::GUI::item>(p + "gCancel");
    // Has to stop a failed load here: wireRules dereferences the three items without a null check.
    if (!reportMissing("gwWizardContainer"))
        return false;
    bindClick<&gwWizardContainer::onPrev>(prev_, this);
    bindClick<&gwWizardContainer::onNext>(next_, this);
    bindClick<&gwWizardContainer::onCancel>(cancel_, this);
    // Pages added before command_ was known could not be attached by addChild, as happens in
    // widgetsInitWithPage; they are attached now. A page that already has a parent keeps it.
    for (gwAppWindowInterface* page : children_)
        if (page != nullptr && page->NUX::GUI::widget::getParent() == nullptr)
            page->attachTo(command_);
    wireRules();
    return gWinInterface::widgetsInit();
}

void gwWizardContainer::wireRules()
{
    applicationInterface* app = frameworkApplication();
    applicationStateManagerInterface* manager = app != nullptr ? app->stateManager : nullptr;
    if (manager == nullptr) {
        std::printf("gwWizardContainer::widgetsInit %s: no state manager, the container stays as it is\n",
                    name_.c_str());
        return;
    }
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    // The entries tie the rule to the two fields, while evaluateVisible reads the fields
    // themselves and not the entries.
    visibleRule_.addEntry("CURRENT_STATE", static_cast<link*>(&manager->currentState));
    visibleRule_.addEntry("MY_STATE", static_cast<link*>(&myState));
    // The delegate holds a plain pointer to this container and passes the rule as its argument;
    // the destructor therefore has to clear it.
    visibleRule_.evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
        this, NUX::SYSTEM::stubOf<&gwWizardContainer::evaluateVisible>, NUX::SYSTEM::toArgument(&visibleRule_)));
    NUX::GUI::window::visible.connect(&visibleRule_, true);
    // Forces a first evaluation, so the window has the right visibility at once instead of after
    // the next state change.
    visibleRule_.setDirty();
    visibleRule_.evaluate();

    struct entry {
        engineBase<bool>* rule;
        NUX::SYSTEM::fieldBase<NUX::ulong32>* neighbour;
        NUX::GUI::item* item;
    };
    for (const entry& e : {entry{&prevRule_, &prevState, prev_}, entry{&nextRule_, &nextState, next_},
                           entry{&cancelRule_, &cancelState, cancel_}}) {
        // The three items share one evaluator, which tells them apart by the address of the rule
        // it receives.
        e.rule->addEntry("STATE", static_cast<link*>(e.neighbour));
        e.rule->addEntry("BUSY", static_cast<link*>(&manager->busy));
        e.rule->evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gwWizardContainer::evaluateItem>, NUX::SYSTEM::toArgument(e.rule)));
        e.item->enabled.connect(e.rule, true);
        e.rule->setDirty();
        e.rule->evaluate();
    }
}

void gwWizardContainer::evaluateVisible(engineBase<bool>* rule)
{
    applicationInterface* app = frameworkApplication();
    const bool current = app != nullptr && app->stateManager != nullptr &&
                         app->stateManager->currentState.cV() == myState.cV();
    // With current state 5, a container whose state is 5 gets true and one whose state is 6 gets
    // false; without a state manager the result is false.
    rule->setValue(current);
}

void gwWizardContainer::evaluateItem(engineBase<bool>* rule)
{
    applicationInterface* app = frameworkApplication();
    // A missing application or state manager counts as busy, which keeps the items disabled.
    const bool busy = app == nullptr || app->stateManager == nullptr || app->stateManager->busy.cV();
    const NUX::ulong32 neighbour = rule == &prevRule_   ? prevState.cV()
                                   : rule == &nextRule_ ? nextState.cV()
                                                        : cancelState.cV();
    // With nextState 7 and no work running Next is enabled; with 2147483647 it is disabled even
    // when idle. cancelState starts at 0, which passes this test, so Cancel is available unless it
    // is set to noState.
    rule->setValue(neighbour != noState && !busy);
}

void gwWizardContainer::setGuiLanguage()
{
    for (gwAppWindowInterface* page : children_)
        if (page != nullptr)
            page->setGuiLanguage();
}

void gwWizardContainer::resizeUpdate()
{
    gWinInterface::resizeUpdate();
    for (gwAppWindowInterface* page : children_)
        if (page != nullptr)
            page->resizeUpdate();
}

bool gwWizardContainer::update() { return gWinInterface::update(); }

void gwWizardContainer::show()
{
    // The state rule decides visibility; show makes the container the current state.
    applicationInterface* app = frameworkApplication();
    // Only the request is made here; the window appears when the manager's current state becomes
    // this one and visibleRule_ is evaluated. The direct show is for running without a manager.
    if (app != nullptr && app->stateManager != nullptr)
        app->stateManager->changeTo(getMyState());
    else
        gWinInterface::show();
}

void gwWizardContainer::onNew()
{
    for (gwAppWindowInterface* page : children_)
        if (page != nullptr)
            page->onNew();
}

void gwWizardContainer::setMagnify(CAM_MAGNIFY_MODE mode) { gWinInterface::setMagnify(mode); }
void gwWizardContainer::setMagnify(float factor) { gWinInterface::setMagnify(factor); }
void gwWizardContainer::setTrackBallReset() { gWinInterface::setTrackBallReset(); }
void gwWizardContainer::setView(CAM_VIEW_MODE mode) { winInterface::setView(mode, true); }

void gwWizardContainer::refreshGui() { NUX::GUI::window::refresh(); }

void gwWizardContainer::setCommandHide()
{
    if (commandPanel_ != nullptr)
        commandPanel_->setVisible(false);
}

void gwWizardContainer::setCommandWidthMinMax(float minWidth, float maxWidth)
{
    // Accepts the limits in either order, so (600, 240) gives 240 to 600. std::clamp in
    // setCommandWidth needs the lower limit not to exceed the upper one. The present width is not
    // adjusted.
    commandMinWidth_ = std::min(minWidth, maxWidth);
    commandMaxWidth_ = std::max(minWidth, maxWidth);
}

void gwWizardContainer::setCommandWidth(float width)
{
    // With the default limits 100 becomes 240 and 900 becomes 600. The layout changes from fill to
    // fixed, and both it and the window receive the clamped value.
    width = std::clamp(width, commandMinWidth_, commandMaxWidth_);
    widgetLayout.setWidthSizeLayout(NUX::GUI::layout::SIZE_FIXED, width, true);
    NUX::GUI::window::setWidth(width);
}

float gwWizardContainer::getCommandWidth() { return NUX::GUI::window::getWidth(); }

void gwWizardContainer::showWizardPanel(bool show)
{
    if (wizardPanel_ != nullptr)
        wizardPanel_->setVisible(show);
}

void gwWizardContainer::requestState(state s)
{
    applicationInterface* app = frameworkApplication();
    // Callers may pass a neighbour that does not exist; the request is then ignored and the
    // container stays in its state.
    if (s == noState || app == nullptr || app->stateManager == nullptr)
        return;
    app->stateManager->changeTo(s);
}

void gwWizardContainer::onPrev(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // The page is told before the state is requested, while it is still the visible one. It
    // receives a null event, so its handler must not dereference it.
    if (gwAppWindowInterface* page = getCurrentChild())
        page->onPrev(nullptr);
    requestState(getMyPrevState());
}

void gwWizardContainer::onNext(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (gwAppWindowInterface* page = getCurrentChild())
        page->onNext(nullptr);
    // endNext runs after the page's own handler and before the request, so a derived container can
    // finish work on what the page has just stored.
    endNext();
    requestState(getMyNextState());
}

void gwWizardContainer::onCancel(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // Without a cancel state there is nowhere to go, so the user is not asked and nothing is
    // reset.
    if (getMyCancelState() == noState)
        return;
    const applicationInterface* app = frameworkApplication();
    const NUX::wstring caption = app != nullptr ? NUX::wstring(app->getCaption()) : NUX::wstring();
    const int answer = NUX::SYSTEM::winBase::messageBox(
        caption, text(cancelQuestionText), NUX::GUI::MB::YESNO | NUX::GUI::MB::ICONQUESTION | frameworkDialogs::defaultButton2);
    // Any answer but Yes leaves the pages, their data and the state untouched.
    if (answer != NUX::GUI::MB::IDYES)
        return;
    // The page's onCancel comes before onNew, so it still sees its data. onNew is virtual, so a
    // derived container's reset runs as well, before the state is requested.
    if (gwAppWindowInterface* page = getCurrentChild())
        page->onCancel(nullptr);
    onNew();
    requestState(getMyCancelState());
}

void gwWizardContainer::onCommandGuiRefresh(const NUX::SYSTEM::INPUT::inputEvent*) { refreshGui(); }
void gwWizardContainer::onMouseMove(const NUX::SYSTEM::INPUT::inputEvent*) { hover_ = true; }
void gwWizardContainer::onMouseMoveLeave(const NUX::SYSTEM::INPUT::inputEvent*) { hover_ = false; }

gwAppWindowInterface* gwWizardContainer::getCurrentChild() const
{
    // When several pages are visible, the one added first wins, so the order of addChild calls
    // matters.
    for (gwAppWindowInterface* page : children_)
        if (page != nullptr && page->NUX::GUI::widget::isVisible())
            return page;
    return nullptr;
}

void gwWizardContainer::addChild(gwAppWindowInterface* page)
{
    // Null and repeated pages are ignored; a duplicate would receive onNew, resizeUpdate and
    // setGuiLanguage twice.
    if (page == nullptr || std::find(children_.begin(), children_.end(), page) != children_.end())
        return;
    page->owner = this;
    children_.push_back(page);
    if (command_ != nullptr)
        page->attachTo(command_);
}

void gwWizardContainer::setTitle(const NUX::wstring& caption)
{
    // A title set before widgetsInit is dropped, not remembered, so callers set it after the
    // widgets are loaded.
    if (title_ != nullptr)
        title_->setCaption(caption, true);
}
