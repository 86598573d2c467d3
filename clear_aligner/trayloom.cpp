/*
 * Builds the tool bar and the three wizard containers of the aligner pages and ties both to the
 * application's current state. A click on a tool bar item ends in one open call, which hands a
 * page number to a registered opener or else asks the state manager to change state. Each
 * container watches that state through a rule of its own and shows its page when its state is
 * entered. Rules, click handlers and containers sit in one part shared by the copies of the tool
 * bar object. An event tells waiting callers that initialisation has ended.
 */
#include "clear_aligner/trayloom.h"

#include "clear_aligner/clearAlignerDescriptor.h"
#include "clear_aligner/gwClearAlignerDrawPolyline.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/mutex.h"
#include "framework_types/applicationInterface.h"
#include "platform/os/osEvent.h"

#include <cstdio>

namespace NUX::CLEAR_ALIGNER {

using SYSTEM::delegate;
using SYSTEM::engineBase;
using SYSTEM::sharedPointer;

// ---- containers

gwWizardContainerClearAligner::gwWizardContainerClearAligner(SYSTEM::winBase* parent, CAM::trackballNode* trackball,
                                                             const std::string& name, ulong32 state, int title)
    : gwWizardContainer(parent, name, trackball), titleText(title), kindName("ClearAlignerDescriptor")
{
    // No page before it; Next computes, then the work page follows.
    setMyState(noState, 0, 0, state);
}

// The rule's delegate holds a raw pointer to this container. It is dropped before the rule is
// disconnected, so a late evaluation cannot call into an object being destroyed.
gwWizardContainerClearAligner::~gwWizardContainerClearAligner()
{
    shownRule_.evaluationDelegate = {};
    shownRule_.disconnect();
}

// Sets up the page, the title and the rule that shows the page. False from the page's or the base
// class's set-up ends the call before the rule is connected.
bool gwWizardContainerClearAligner::widgetsInit()
{
    // Only the plain aligner container makes its page here. The template containers make theirs
    // before calling this method, so page is already set for them.
    if (page == nullptr && getMyState() == alignerState) {
        ownedPage_ = std::make_unique<gwClearAlignerDrawPolyline>(this, getTrackball(),
                                                                  getName() + "_GwClearAlignerDrawPolyline_", alignerState);
        page = ownedPage_.get();
    }
    if (page != nullptr) {
        page->container = this;
        page->setSceneView(getSceneView());
        setCommandWidthMinMax(360.0f, 400.0f);
        if (!widgetsInitWithPage(*page, titleText))
            return false;
    } else if (!gwWizardContainer::widgetsInit()) {
        return false;
    } else {
        setTitle(winInterface::text(std::size_t(titleText)));
    }
    // Back is never offered: the page has no page before it.
    if (getPrev() != nullptr)
        getPrev()->setVisible(false);
    applicationInterface* app = frameworkApplication();
    // The delegate doubles as the mark that the rule is connected, so a repeated call does not add
    // CURRENT_STATE twice. Without a state manager it stays empty, and a later call can still
    // connect the rule.
    if (page != nullptr && app != nullptr && app->stateManager != nullptr && !shownRule_.evaluationDelegate) {
        using link = SYSTEM::linkerBase<SYSTEM::dummyLinkerType>;
        shownRule_.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
        shownRule_.evaluationDelegate = sharedPointer<delegate>(new SYSTEM::delegate1(
            this, SYSTEM::stubOf<&gwWizardContainerClearAligner::evaluateShown>, SYSTEM::toArgument(&shownRule_)));
        // A first evaluation by hand gives the rule a value now, rather than at the next state
        // change. If this container's state is already the current one, its page is shown at once.
        shownRule_.setDirty();
        shownRule_.evaluate();
    }
    return true;
}

// Turns the current state into a visible flag and acts on the change from hidden to shown only.
// For the states 0, own, own, 0, own, page->show() runs twice: at the first own and at the last.
void gwWizardContainerClearAligner::evaluateShown(engineBase<bool>* rule)
{
    applicationInterface* app = frameworkApplication();
    const bool current = app != nullptr && app->stateManager != nullptr &&
                         app->stateManager->currentState.cV() == getMyState();
    rule->setValue(current);
    if (current && !wasShown_ && page != nullptr) {
        // Set before show() and refreshGui(), so that if either leads back into this rule, the
        // page is not shown a second time.
        wasShown_ = true;
        page->show();
        refreshGui();
    }
    // Leaving the state clears the mark, which arms the next entry.
    wasShown_ = current;
}

void gwWizardContainerClearAligner::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
    // The title is set after the base class has changed language, so the text of titleText is the
    // one that stays.
    setTitle(winInterface::text(std::size_t(titleText)));
}

void gwWizardContainerClearAligner::show() { gwWizardContainer::show(); }

bool gwWizardContainerClearAligner::update()
{
    const bool result = gwWizardContainer::update();
    // The page is polled on every update, whatever the base class returned; only the base class's
    // result goes back to the caller.
    if (page != nullptr)
        page->poll();
    return result;
}

void gwWizardContainerClearAligner::onNew()
{
    // The target is only a reference to let go of, while the working descriptor is emptied in
    // place and stays the same object for whoever holds it.
    targetDescriptor = nullptr;
    if (workingDescriptor)
        workingDescriptor->clear();
    gwWizardContainer::onNew();
}

void gwWizardContainerClearAligner::onNext(const SYSTEM::INPUT::inputEvent* event)
{
    // Next computes: the page's own action (nothing without a page).
    if (gwAppWindowInterface* child = getCurrentChild())
        child->onNext(event);
}

gwWizardContainerClearAlignerBracketTemplate::gwWizardContainerClearAlignerBracketTemplate(
    SYSTEM::winBase* parent, CAM::trackballNode* trackball)
    : gwWizardContainerClearAligner(parent, trackball, "gwWizardContainerClearAlignerBracketTemplate",
                                    bracketTemplateState, bracketTemplateTitle)
{
    // Replaces the name the base constructor has just set, so it has to be assigned in the body.
    kindName = "ClearAlignerBracketTemplateDescriptor";
}

bool gwWizardContainerClearAlignerBracketTemplate::widgetsInit()
{
    // The page must exist before the base method runs: for this state the base makes none and
    // would take its branch without a page, leaving the rule unconnected.
    if (page == nullptr) {
        ownedPage_ = std::make_unique<gwClearAlignerDrawPolylineBracketTemplate>(
            this, getTrackball(), getName() + "_gwWizardContainerClearAlignerBracketTemplate_", bracketTemplateState);
        page = ownedPage_.get();
    }
    return gwWizardContainerClearAligner::widgetsInit();
}

gwWizardContainerClearAlignerJigTemplate::gwWizardContainerClearAlignerJigTemplate(SYSTEM::winBase* parent,
                                                                                 CAM::trackballNode* trackball)
    : gwWizardContainerClearAligner(parent, trackball, "gwWizardContainerClearAlignerJigTemplate", jigTemplateState,
                                    jigTemplateTitle)
{
    // Overrides the base constructor's name, as in the bracket template container.
    kindName = "ClearAlignerJigTemplateDescriptor";
}

bool gwWizardContainerClearAlignerJigTemplate::widgetsInit()
{
    // Made first for the same reason as the bracket template's page; the null check keeps a
    // repeated call from replacing a page in use.
    if (page == nullptr) {
        ownedPage_ = std::make_unique<gwClearAlignerDrawPolylineJigTemplate>(
            this, getTrackball(), getName() + "_gwWizardContainerClearAlignerJigTemplate_", jigTemplateState);
        page = ownedPage_.get();
    }
    return gwWizardContainerClearAligner::widgetsInit();
}

// ---- trayloom

struct trayloom::shared {
    applicationInterface* application = nullptr;
    flagField* enablers[2] = {nullptr, nullptr};
    OS::event initDone{false, true};
    std::vector<std::unique_ptr<gwWizardContainerClearAligner>> containers;
    // The enabling rule of the items. The items' handlers and the rule are
    // bound to this shared part, which lives as long as any copy.
    engineBase<bool> itemsRule, checkRule;
    // When set, takes the place of the state change in open().
    std::function<void(int)> opener;
    void evaluateItems(engineBase<bool>* rule);
    void evaluateCheckItem(engineBase<bool>* rule);
    void open(ulong32 state);
    void onAligner(const SYSTEM::INPUT::inputEvent*) { open(gwWizardContainerClearAligner::alignerState); }
    void onBracketTemplate(const SYSTEM::INPUT::inputEvent*)
    {
        open(gwWizardContainerClearAligner::bracketTemplateState);
    }
    void onJigTemplate(const SYSTEM::INPUT::inputEvent*) { open(gwWizardContainerClearAligner::jigTemplateState); }
    ~shared()
    {
        // Both delegates point at this object, so they are released before the rules and
        // containers go.
        for (engineBase<bool>* rule : {&itemsRule, &checkRule}) {
            rule->evaluationDelegate = {};
            rule->disconnect();
        }
    }
};

// The event starts unset, so waitInitDone blocks until widgetsInit has run to its end.
trayloom::trayloom() : shared_(std::make_shared<shared>()) { shared_->initDone.reset(); }

trayloom::~trayloom() = default;

// Loads the tool bar, makes the containers and connects items and rules. Returns true only when
// this call did all of it: without a panel, with an item missing, or when the containers exist
// already, the result is false. The passed pointers are stored in each case.
bool trayloom::widgetsInit(applicationInterface* application, SYSTEM::winBase* parent, GUI::panel* panel,
                           std::vector<gWinInterface*>& containers, CAM::trackballNode* trackball,
                           flagField* firstEnabler, flagField* secondEnabler)
{
    application_ = application;
    firstEnabler_ = firstEnabler;
    secondEnabler_ = secondEnabler;
    shared_->application = application;
    shared_->enablers[0] = firstEnabler;
    shared_->enablers[1] = secondEnabler;
    bool done = false;
    GUI::guiController* gui = panel != nullptr ? panel->getGuiController() : nullptr;
    if (gui == nullptr) {
        std::printf("trayloom::widgetsInit no panel for the tool bar\n");
    } else if (shared_->containers.empty()) {
        SYSTEM::mutex& lock = gui->getGuiMutexHandle();
        // Held from loading the resource until the captions are set. No path returns in between,
        // so the one release below matches it.
        lock.wait();
        if (gui->openFromResource("trayloom", "nui", panel, "trayloom_", true)) {
            designItem_ = gui->getItem("trayloom_gAlignerDesign");
            checkItem_ = gui->getItem("trayloom_gAlignerShow");
            buttonGroup_ = gui->getButtongroup("trayloom_gAlignerPages");
            pageItems_[0] = gui->getItem("trayloom_gAligner");
            pageItems_[1] = gui->getItem("trayloom_gBracketTemplate");
            pageItems_[2] = gui->getItem("trayloom_gJigTemplate");
            // All six lookups must succeed before anything is built, which is why the code below
            // uses the items without null checks.
            done = designItem_ != nullptr && checkItem_ != nullptr && buttonGroup_ != nullptr && pageItems_[0] != nullptr &&
                   pageItems_[1] != nullptr && pageItems_[2] != nullptr;
        }
        if (done) {
            shared_->containers.push_back(std::make_unique<gwWizardContainerClearAligner>(parent, trackball));
            shared_->containers.push_back(std::make_unique<gwWizardContainerClearAlignerBracketTemplate>(parent, trackball));
            shared_->containers.push_back(std::make_unique<gwWizardContainerClearAlignerJigTemplate>(parent, trackball));
            aligner_ = shared_->containers[0].get();
            bracketTemplate_ = shared_->containers[1].get();
            jigTemplate_ = shared_->containers[2].get();
            // The caller's list gets plain pointers. The shared part keeps ownership, so they are
            // valid only while a copy of this object lives.
            for (auto& c : shared_->containers)
                containers.push_back(c.get());
            auto bind = [](GUI::item* item, SYSTEM::INPUT::inputEventDelegate d) {
                item->registerInputEventCallBack(SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
            };
            // Handlers and delegates get the shared part's address rather than this, so they stay
            // valid when this tool bar object is copied and the original goes.
            shared* s = shared_.get();
            bind(designItem_, SYSTEM::INPUT::inputEventDelegate(s, SYSTEM::stubOf<&shared::onAligner>));
            bind(pageItems_[0], SYSTEM::INPUT::inputEventDelegate(s, SYSTEM::stubOf<&shared::onAligner>));
            bind(pageItems_[1], SYSTEM::INPUT::inputEventDelegate(s, SYSTEM::stubOf<&shared::onBracketTemplate>));
            bind(pageItems_[2], SYSTEM::INPUT::inputEventDelegate(s, SYSTEM::stubOf<&shared::onJigTemplate>));

            using link = SYSTEM::linkerBase<SYSTEM::dummyLinkerType>;
            engineBase<bool>& rule = shared_->itemsRule;
            // The entries are what makes the rule run again on a change. Without a state manager
            // none are added here, and evaluateItems yields false.
            if (application != nullptr && application->stateManager != nullptr) {
                rule.addEntry("CURRENT_STATE", static_cast<link*>(&application->stateManager->currentState));
                rule.addEntry("BUSY", static_cast<link*>(&application->stateManager->busy));
            }
            for (flagField* f : {firstEnabler, secondEnabler})
                if (f != nullptr)
                    rule.addEntry(f == firstEnabler ? "ENABLER_1" : "ENABLER_2", static_cast<link*>(f));
            rule.evaluationDelegate = sharedPointer<delegate>(new SYSTEM::delegate1(
                s, SYSTEM::stubOf<&shared::evaluateItems>, SYSTEM::toArgument(&rule)));
            // The four items take their enabled state from the one rule, so they switch together.
            for (GUI::item* item : {designItem_, pageItems_[0], pageItems_[1], pageItems_[2]})
                item->enabled.connect(&rule, true);
            rule.setDirty();
            rule.evaluate();
            // The check item needs its own rule because it also depends on the animation. The
            // enablers are no entries here, though evaluateItems reads them for this rule too.
            engineBase<bool>& checkRule = shared_->checkRule;
            if (application != nullptr && application->stateManager != nullptr) {
                checkRule.addEntry("CURRENT_STATE", static_cast<link*>(&application->stateManager->currentState));
                checkRule.addEntry("BUSY", static_cast<link*>(&application->stateManager->busy));
                checkRule.addEntry("PLAY_ANIMATION_STARTED",
                                   static_cast<link*>(&application->stateManager->animationPlaying));
            }
            checkRule.evaluationDelegate = sharedPointer<delegate>(new SYSTEM::delegate1(
                s, SYSTEM::stubOf<&shared::evaluateCheckItem>, SYSTEM::toArgument(&checkRule)));
            checkItem_->enabled.connect(&checkRule, true);
            checkRule.setDirty();
            checkRule.evaluate();
            checkItem_->setCaption(winInterface::text(std::size_t(showText)) + u" " +
                                       winInterface::text(std::size_t(alignerText)),
                                   true);
        } else {
            std::printf("trayloom::widgetsInit the tool bar trayloom.nui cannot be loaded\n");
        }
        lock.release();
    }
    // Last: whoever waits goes on, whether the initialisation worked or not.
    shared_->initDone.set();
    return done;
}

// Writes true only with a state manager present, not busy, in state 0, and with both enablers on.
// State 0, idle, first enabler on and second null gives true; the same while busy gives false.
void trayloom::shared::evaluateItems(engineBase<bool>* rule)
{
    bool on = application != nullptr && application->stateManager != nullptr && !application->stateManager->busy.cV();
    if (on) {
        // From the work page only.
        on = application->stateManager->currentState.cV() == 0;
    }
    // A null enabler counts as on, so a caller can leave either out.
    for (flagField* f : enablers)
        on = on && (f == nullptr || f->cV());
    rule->setValue(on);
}

void trayloom::shared::evaluateCheckItem(engineBase<bool>* rule)
{
    // Writes the common result into the rule passed in, here the check rule, and the lines below
    // can only lower it. A true value also proves that application and stateManager are not null,
    // so they are used unchecked.
    evaluateItems(rule);
    if (rule->cV() && application->stateManager->animationPlaying.cV())
        rule->setValue(false);
}

// Common end of the click handlers. A registered opener gets the page number (0 aligner, 1 bracket
// template, 2 for any other state) and takes over entirely: neither the busy flag is read nor the
// state changed here.
void trayloom::shared::open(ulong32 state)
{
    if (opener) {
        opener(state == gwWizardContainerClearAligner::alignerState
                   ? 0
                   : (state == gwWizardContainerClearAligner::bracketTemplateState ? 1 : 2));
        return;
    }
    // The busy flag is read again at the click itself, so the request is dropped if work is under
    // way, whatever the items showed.
    if (application != nullptr && application->stateManager != nullptr && !application->stateManager->busy.cV())
        application->stateManager->changeTo(state);
}

void trayloom::onNew()
{
    for (auto& c : shared_->containers)
        c->onNew();
}

// Kept in the shared part, where the bound handlers look it up at each click, so it may be set
// before or after widgetsInit. An empty function brings the direct state change back.
void trayloom::setPageOpener(std::function<void(int page)> opener) { shared_->opener = std::move(opener); }

void trayloom::setGuiLanguage()
{
    for (auto& c : shared_->containers)
        c->setGuiLanguage();
    // The caption is put together from two texts, so it has to be rebuilt here. The item is null
    // until widgetsInit has found it.
    if (checkItem_ != nullptr)
        checkItem_->setCaption(winInterface::text(std::size_t(showText)) + u" " +
                                   winInterface::text(std::size_t(alignerText)),
                               true);
}

// True means that initialisation has ended, not that it succeeded; widgetsInit's result tells
// that. The calling thread blocks, so a call from the thread that is still to run widgetsInit
// would use up the whole timeout.
bool trayloom::waitInitDone(std::chrono::milliseconds timeout)
{
    if (shared_->initDone.waitOne(timeout))
        return true;
    std::printf("trayloom::waitInitDone the aligner library was not initialised within %lld ms\n",
                static_cast<long long>(timeout.count()));
    return false;
}

// Asks without waiting, and like waitInitDone says nothing about success.
bool trayloom::isInitDone() const { return shared_->initDone.isSet(); }

} // namespace NUX::CLEAR_ALIGNER
