/*
 * Drives a wizard step's page from the application's state. When the current state becomes the
 * page's own, evaluateVisible() calls show(), which fills the list of teeth; when it changes away,
 * leaveStep() follows. Next and Prev move current_ through that list and leave the step at its
 * ends. Changes are made in a working copy of the job, which finishStep() writes back before it
 * drops later results, empties the page and asks for the following state; going back past the
 * first tooth discards them. The container creates the page, lends it the 3D view and passes the
 * buttons on.
 */
#include "restoration/steps/stepFrame.h"

#include "restoration/steps/gwMySculpt.h"

#include "restoration/shell/pontica.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/winBase.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/gui/displaySG.h"
#include "framework_types/pages/gwDisplaySG.h"
#include "framework_types/gui/frameworkDialogs.h"
#include "framework_types/modelSet.h"
#include "framework_types/workSheet.h"

#include <algorithm>
#include <cstdio>

namespace NUX::PONTICA {

using link = SYSTEM::linkerBase<SYSTEM::dummyLinkerType>;

void invalidateLaterResults(treatment& job, NUX::ulong32 myState, std::vector<wstring>& files)
{
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw)
        job.invalidateAfter(myState, jaw, files);
}

// ---- step window

gwStepWindow::gwStepWindow(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job_,
                           std::string className, NUX::ulong32 stepState)
    : gwAppWindowInterface(parent, camera, CAM_MODE_TRACKBALL), job(job_),
      container(dynamic_cast<gwStepContainer*>(parent)), className_(std::move(className)),
      widgetPrefix_("pontica_" + className_ + "_"), stepState_(stepState)
{
    // A parent that is not a step container leaves container null. The methods below then use
    // stepState_ and the page's own onNew() instead.
    GUI::window::setName(GUI::widen(className_));
}

// The rules hang on the state manager's fields and call back into this page. The delegates are
// emptied before the links are cut, so that an evaluation on the way cannot reach a page being
// destroyed.
gwStepWindow::~gwStepWindow()
{
    visibleRule_.evaluationDelegate = {};
    visibleRule_.disconnect();
    for (command& c : commands_) {
        c.rule->evaluationDelegate = {};
        c.rule->disconnect();
    }
}

bool gwStepWindow::init() { return gwAppWindowInterface::init(); }

// The order matters: the descriptor creates the widgets, findStepWidgets() looks them up, and
// conditionsInit() comes after both because it may show the page at once. Its result is not
// tested, so without a state manager the page is built but does not follow the state.
bool gwStepWindow::widgetsInit()
{
    if (!loadDescriptor(className_, widgetPrefix_)) {
        std::printf("%s::widgetsInit the descriptor \"%s.nui\" does not open\n", className_.c_str(), className_.c_str());
        return false;
    }
    missing_.clear();
    if (!findStepWidgets() || !reportMissing(className_.c_str()))
        return false;
    if (!gwAppWindowInterface::widgetsInit())
        return false;
    conditionsInit();
    setGuiLanguage();
    return true;
}

applicationInterface* gwStepWindow::application() const { return frameworkApplication(); }

pontica* gwStepWindow::designer() const { return container != nullptr ? container->owner : nullptr; }

// Without an application or a state manager the answer is false, and setBusy() does nothing; a
// page that must not be left during its own work has to ask its worker too.
bool gwStepWindow::isBusy() const
{
    applicationInterface* app = application();
    return app != nullptr && app->stateManager != nullptr && app->stateManager->busy.cV();
}

void gwStepWindow::setBusy(bool busy)
{
    applicationInterface* app = application();
    if (app != nullptr && app->stateManager != nullptr)
        app->stateManager->busy = busy;
}

bool gwStepWindow::conditionsInit()
{
    applicationInterface* app = application();
    if (app == nullptr || app->stateManager == nullptr)
        return false;
    visibleRule_.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
    visibleRule_.evaluationDelegate = SYSTEM::sharedPointer<SYSTEM::delegate>(new SYSTEM::delegate1(
        this, SYSTEM::stubOf<&gwStepWindow::evaluateVisible>, SYSTEM::toArgument(&visibleRule_)));
    // Evaluated once by hand, because the state may already be this page's and then no change
    // would come to trigger the rule.
    visibleRule_.setDirty();
    visibleRule_.evaluate();
    return true;
}

void gwStepWindow::addCommand(GUI::widget* w)
{
    applicationInterface* app = application();
    if (w == nullptr || app == nullptr || app->stateManager == nullptr)
        return;
    command c{w, std::make_unique<SYSTEM::engineBase<bool>>()};
    // The rule lives on the heap, so this pointer stays good when c is moved into the list below.
    SYSTEM::engineBase<bool>* rule = c.rule.get();
    rule->addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
    rule->addEntry("BUSY", static_cast<link*>(&app->stateManager->busy));
    rule->evaluationDelegate = SYSTEM::sharedPointer<SYSTEM::delegate>(
        new SYSTEM::delegate1(this, SYSTEM::stubOf<&gwStepWindow::evaluateCommand>, SYSTEM::toArgument(rule)));
    w->enabled.connect(rule, true);
    // Must come before the first evaluation: evaluateCommand() finds the widget through this list,
    // and without the entry it would enable the widget without asking enabledTest().
    commands_.push_back(std::move(c));
    rule->setDirty();
    rule->evaluate();
}

// enabledTest() may depend on things the rules are not linked to, such as a page's own data. No
// entry of the rule has changed then, so it has to be marked dirty to be computed again.
void gwStepWindow::refreshCommands()
{
    for (command& c : commands_) {
        c.rule->setDirty();
        c.rule->evaluate();
    }
}

void gwStepWindow::evaluateCommand(SYSTEM::engineBase<bool>* rule)
{
    applicationInterface* app = application();
    bool on = app != nullptr && app->stateManager != nullptr &&
              app->stateManager->currentState.cV() == stepState_ && !app->stateManager->busy.cV();
    // The page's own test is asked after state and BUSY have agreed, so it can add a refusal but
    // cannot enable a widget against them.
    for (const command& c : commands_)
        if (c.rule.get() == rule)
            on = on && enabledTest(c.widget);
    rule->setValue(on);
}

void gwStepWindow::evaluateVisible(SYSTEM::engineBase<bool>* rule)
{
    applicationInterface* app = application();
    const bool now = app != nullptr && app->stateManager != nullptr && app->stateManager->currentState.cV() == stepState_;
    rule->setValue(now);
    const bool entered = now && !visibleNow_, left = !now && visibleNow_;
    // Stored before show() is called, because show() may itself ask for another state. If that
    // brings a nested evaluation, it finds the page marked visible and sees a leaving, not a
    // second entering.
    visibleNow_ = now;
    if (entered)
        show();
    if (left)
        leaveStep();
    refreshCommands();
}

void gwStepWindow::requestState(NUX::ulong32 s)
{
    applicationInterface* app = application();
    if (s == gwWizardContainer::noState || app == nullptr || app->stateManager == nullptr)
        return;
    // The state manager ignores a request of the current state; the walk
    // from tooth to tooth needs the page shown again.
    if (app->stateManager->currentState.cV() == s && !app->stateManager->hasPendingState()) {
        // Another page's state that is already current needs nothing.
        if (s == stepState_)
            show();
        return;
    }
    // Also taken for the current state while another change is pending, so that the latest request
    // reaches the state manager.
    app->stateManager->changeTo(s);
}

void gwStepWindow::inform(int textNumber) const { informText(text(textNumber)); }

// No is the default button, so pressing Enter without reading does not agree to anything.
bool gwStepWindow::ask(const wstring& question) const
{
    applicationInterface* app = application();
    const wstring caption = app != nullptr ? wstring(app->getCaption()) : wstring();
    return SYSTEM::winBase::messageBox(caption, question,
                                       GUI::MB::YESNO | GUI::MB::ICONQUESTION | frameworkDialogs::defaultButton2) ==
           GUI::MB::IDYES;
}

void gwStepWindow::informText(const wstring& message) const
{
    applicationInterface* app = application();
    SYSTEM::winBase::messageBox(app != nullptr ? wstring(app->getCaption()) : wstring(), message,
                                GUI::MB::OK | GUI::MB::ICONINFORMATION);
}

// Looks at the first mesh of the list and counts live faces, so a mesh that exists but has no live
// face is treated like a missing one.
bool gwStepWindow::hasFaces(const modelDataBase& list)
{
    return !list.meshes.empty() && list.meshes[0].getEditMesh()->liveFn() > 0;
}

bool gwStepWindow::hasFaces(const MESH::EDITING::editMeshNode* mesh)
{
    return mesh != nullptr && mesh->getEditMesh()->liveFn() > 0;
}

void gwStepWindow::attachScene(COMMON::displaySG& scene, COMMON::pageSceneGate& gate)
{
    // The gate ends up between the view's root and the page's scene. Both are detached first, from
    // whatever they hung on before. Without a 3D view nothing is attached.
    if (getSceneView() != nullptr && scene.init(this, 0)) {
        scene.root().disconnect();
        gate.disconnect();
        scene.root().connect(&gate, false);
        gate.connect(&getSceneView()->root(), false);
    }
}

void gwStepWindow::nextFromLastTooth(const SYSTEM::INPUT::inputEvent* event)
{
    if (isBusy() || teeth_.empty())
        return;
    current_ = teeth_.size() - 1;
    // Named with its class on purpose: a page calls this from its own onNext(), and a virtual call
    // would come back there without end.
    gwStepWindow::onNext(event);
}

void gwStepWindow::prevFromFirstTooth(const SYSTEM::INPUT::inputEvent* event)
{
    if (isBusy() || teeth_.empty())
        return;
    // At index 0 the base class has no earlier tooth to go to and leaves the step. With three
    // teeth and current_ at 2, a plain Prev would go to tooth 1 instead.
    current_ = 0;
    gwStepWindow::onPrev(event);
}

// Grows box until it holds b as well: 0 to 4 and 3 to 9 along x give 0 to 9.
void gwStepWindow::addBox(MESH::meshBox& box, const MESH::meshBox& b)
{
    using MATH::point3;
    box.min = point3<float>(std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y), std::min(box.min.z, b.min.z));
    box.max = point3<float>(std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y), std::max(box.max.z, b.max.z));
}

// Aims at the middle of the box with a size taken from its diagonal, but at least 5, so that a
// small crown does not fill the view. With a spread of 0.8 a diagonal of 20 gives 16, while one of
// 4 would give 3.2 and is raised to 5.
void gwStepWindow::frameBox(const MESH::meshBox& box, float spread)
{
    if (GUI::sceneView* view = getSceneView())
        view->frame((box.min + box.max) * 0.5f, std::max((box.max - box.min).length() * spread, 5.0f));
}

void gwStepWindow::showBuiltOnce(bool& built, const std::function<void()>& build)
{
    gwAppWindowInterface::show();
    if (!built) {
        if (!itsPossibleToShow(true))
            return;
        // Set after itsPossibleToShow(), which resets the step and with it may clear this same
        // flag. A refused step leaves it false, so the next show tries again.
        built = true;
        build();
    }
    setGuiLanguage();
    if (container != nullptr)
        container->refreshGui();
    refreshCommands();
}

// Lists the teeth in the order of teeth_, for example "14, 15", with no comma before the first.
wstring gwStepWindow::crownNumbers() const
{
    wstring crowns;
    for (const toothRef& t : teeth_) {
        const unsigned n = workSheet::getCrownNumber(static_cast<workSheet::CROWN_SET>(t.jaw),
                                                     applicationSettingsInterface::CROWN_NUMERATION_FDI, t.position);
        crowns += (crowns.empty() ? u"" : u", ") + GUI::widen(std::to_string(n));
    }
    return crowns;
}

// Needs a job and an emptied list: it appends to teeth_ and does not clear it. When a tooth is not
// ready it stops at once and leaves the teeth before it in the list; acceptListedTeeth() clears
// them.
bool gwStepWindow::listReadyTeeth(
    const std::function<bool(std::uint32_t jaw, std::uint32_t position, toothTreatment& tooth)>& ready)
{
    job->cloneTo(&workingTreatment);
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p) {
            toothTreatment* t = job->tooth(jaw, p);
            if (!handlesTooth(*t))
                continue;
            if (ready && !ready(jaw, p, *t))
                return false;
            teeth_.push_back({jaw, p});
        }
    return true;
}

bool gwStepWindow::acceptListedTeeth(bool ok, bool report)
{
    if (ok && !teeth_.empty()) {
        current_ = 0;
        return true;
    }
    // Removes a list broken off halfway and the copy of the job, so that current_ says noTooth and
    // the next show() starts afresh.
    onNew();
    if (report) {
        inform(nothingToDoText);
        if (container != nullptr)
            requestState(container->getMyCancelState());
    }
    refresh();
    return false;
}

toothTreatment* gwStepWindow::workingTooth(std::size_t i) const
{
    return i < teeth_.size() ? workingTreatment.tooth(teeth_[i].jaw, teeth_[i].position) : nullptr;
}

toothTreatment* gwStepWindow::jobTooth(std::size_t i) const
{
    return i < teeth_.size() && job != nullptr ? job->tooth(teeth_[i].jaw, teeth_[i].position) : nullptr;
}

bool gwStepWindow::itsPossibleToShow(bool report)
{
    onNew();
    if (job == nullptr)
        return false;
    // onNew() normally has emptied the working copy, and the job is then copied. Without an
    // application onNew() does nothing, and a copy that already holds a tooth is kept.
    bool empty = true;
    for (std::uint64_t jaw = 0; jaw < 2 && empty; ++jaw)
        for (std::uint64_t p = 0; p < 16 && empty; ++p)
            empty = workingTreatment.tooth(jaw, p)->isNull();
    if (empty)
        job->cloneTo(&workingTreatment);
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p)
            if (handlesTooth(*job->tooth(jaw, p)))
                teeth_.push_back({jaw, p});
    if (!teeth_.empty()) {
        current_ = 0;
        return true;
    }
    onNew();
    if (report) {
        inform(nothingToDoText);
        if (container != nullptr)
            requestState(container->getMyCancelState());
        refresh();
    }
    return false;
}

// Serves both the entry into the step and each move from tooth to tooth, since requestState()
// calls it again for the current state. current_ tells the two apart.
void gwStepWindow::show()
{
    gwAppWindowInterface::show();
    // Moving between the teeth keeps the list; entering the step builds it.
    if (current_ == noTooth && !itsPossibleToShow(true))
        return;
    ++shown_;
    setGuiLanguage();
    showStep();
    if (container != nullptr)
        container->refreshGui();
    refreshCommands();
}

void gwStepWindow::onNew()
{
    if (application() == nullptr)
        return;
    teeth_.clear();
    current_ = noTooth;
    // Before the working copy is emptied, because a page's scene and pick list may point at meshes
    // in it. teeth_ is already empty here, so a page must not count on it in resetStep().
    resetStep();
    workingTreatment.onNew(true, true, true, true, true, true, true, true);
}

void gwStepWindow::onNext(const SYSTEM::INPUT::inputEvent*)
{
    if (current_ == noTooth || isBusy())
        return;
    // A page can refuse here, and the user then stays on the same tooth.
    if (!finishTooth(current_))
        return;
    if (current_ + 1 < teeth_.size()) {
        ++current_;
        // The state stays the same, so this shows the page again for the new tooth.
        requestState(stepState_);
        return;
    }
    finishStep();
}

void gwStepWindow::finishStep()
{
    std::vector<wstring> files;
    // Written back before the later results are dropped; both add to the same list of files.
    writeBack(files);
    invalidateLaterResults(*job, container != nullptr ? container->getMyState() : stepState_, files);
    applicationInterface* app = application();
    // The files are not deleted now: the job as last saved may still need them until it is saved
    // again.
    if (!files.empty() && app != nullptr && app->getWorkSheet() != nullptr)
        if (modelSet* set = app->getWorkSheet()->getOriginalModelSet())
            set->addFilenameToDeleteAfterSave(files);
    // Read before onNew(), so the hand-over does not depend on what that leaves in the container.
    const NUX::ulong32 my = container != nullptr ? container->getMyState() : stepState_;
    if (container != nullptr)
        container->onNew();
    else
        onNew();
    pontica* owner = designer();
    requestState(handOver(my, owner != nullptr ? owner->getNextState(my) : 0));
}

// Gives the state to go to after this step: the sculpt page's if it can be shown, otherwise the
// cancel state. Where the designer has no sculpt container at index 1, or that has no page yet,
// sculpting is left out and next is returned unchanged.
NUX::ulong32 gwStepWindow::handToSculpt(NUX::ulong32 my, NUX::ulong32 next, bool afterShrinking)
{
    pontica* owner = designer();
    auto* sculpt = owner != nullptr ? dynamic_cast<gwWizardContainerMySculpt*>(owner->getContainer(1)) : nullptr;
    if (sculpt == nullptr || sculpt->getWindow() == nullptr)
        return next;
    sculpt->onNew();
    // The sculpt page is emptied first, then told where it stands in the walk, then given its
    // slots. Whether it can be shown is asked last, as that depends on all of these.
    sculpt->setMyState(my, next, container != nullptr ? container->getMyCancelState() : 0, gwMySculpt::sculptState);
    if (afterShrinking)
        sculpt->getWindow()->slotsAfterShrinking();
    else
        sculpt->getWindow()->slotsForMergedJobs();
    if (sculpt->getWindow()->itsPossibleToshow())
        return gwMySculpt::sculptState;
    return container != nullptr ? container->getMyCancelState() : 0;
}

void gwStepWindow::onPrev(const SYSTEM::INPUT::inputEvent*)
{
    if (current_ == noTooth || isBusy())
        return;
    if (current_ > 0) {
        --current_;
        requestState(stepState_);
        return;
    }
    const NUX::ulong32 my = container != nullptr ? container->getMyState() : stepState_;
    // Unlike Next, this calls no writeBack(), so what was changed in the working copy is lost.
    if (container != nullptr)
        container->onNew();
    else
        onNew();
    pontica* owner = designer();
    requestState(owner != nullptr ? owner->getPrevState(my) : 0);
}

// ---- step container

gwStepContainer::gwStepContainer(SYSTEM::winBase* parent, treatment* job_, CAM::trackballNode* camera,
                                 const std::string& className, int titleText)
    : gwWizardContainer(parent, className, camera), job(job_), titleText_(titleText)
{
}

gwStepContainer::~gwStepContainer() = default;

bool gwStepContainer::widgetsInit()
{
    // Called here and not in the constructor, where a virtual call would not yet reach the derived
    // container.
    window = createWindow();
    if (window == nullptr)
        return false;
    window->container = this;
    window->owner = this;
    // The page draws in the main window's 3D view, as the container does.
    window->setSceneView(getSceneView());
    if (!widgetsInitWithPage(*window, titleText_))
        return false;
    setGuiLanguage();
    return true;
}

void gwStepContainer::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
    setTitle(text(titleText_));
    refreshGui();
}

void gwStepContainer::show()
{
    gwWizardContainer::show();
    resizeUpdate();
}

// There is no page until widgetsInit() has run, and the button does nothing before that.
void gwStepContainer::onPrev(const SYSTEM::INPUT::inputEvent* event)
{
    if (window != nullptr)
        window->onPrev(event);
}

void gwStepContainer::onNext(const SYSTEM::INPUT::inputEvent* event)
{
    if (window != nullptr)
        window->onNext(event);
}

} // namespace NUX::PONTICA
