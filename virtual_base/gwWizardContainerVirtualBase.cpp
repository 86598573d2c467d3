/*
 * Runs the wizard step in which the bases under a case's arches are edited and exported. The
 * container owns the computation: a rule on the application's current state calls start() on entry
 * and stop() on leaving, and between them the scene, the 3D view and the panel all work on that
 * one object. The page holds no model data; its buttons call the computation through the
 * container, and refresh() copies the values back to the widgets. Edits made in the view reach the
 * panel through a change counter that update() compares at each call. The view and scene hold
 * pointers into the container, so stop() must detach them before the computation goes.
 */
#include "virtual_base/gwWizardContainerVirtualBase.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "framework_types/applicationInterface.h"
#include "platform/os/osText.h"
#include "virtual_base/occlusalFrame.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

using NUX::ORTHOENGINE::virtualBaseComputation;

namespace {

constexpr int titleText = 9850;
constexpr int infoText = 9856;     // "Height"
constexpr int widthText = 9857;    // "width"
constexpr int exportFailedText = 9859;
constexpr int exportTitleText = 9860;
constexpr int noArchText = 9861;

NUX::wstring mm(float value) { return NUX::SYSTEM::winBase::floatToWstring(value, 1) + u" mm"; }

} // namespace

// ---- the page

gwVirtualBase::gwVirtualBase(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name)
    : gwDisplaySG(parent, trackball, name, gwWizardContainerVirtualBase::myStateNumber), name_(name)
{
}

bool gwVirtualBase::init() { return gwDisplaySG::init(); }

bool gwVirtualBase::widgetsInit()
{
    const std::string p = name_ + "_";
    if (!loadDescriptor("gwVirtualBase", p))
        return false;
    // Emptied before the lookups so that reportMissing() judges only this run. The clicks are
    // bound after that check, when the widgets are known to exist.
    missing_.clear();
    findWidget<NUX::GUI::panel>(p + "gPanel");
    info = findWidget<NUX::GUI::label>(p + "gInfo");
    help = findWidget<NUX::GUI::label>(p + "gHelp");
    linked = findWidget<NUX::GUI::checkbox>(p + "gLinked");
    undo = findWidget<NUX::GUI::button>(p + "gUndo");
    redo = findWidget<NUX::GUI::button>(p + "gRedo");
    exportStl = findWidget<NUX::GUI::button>(p + "gExportSTL");
    exportObj = findWidget<NUX::GUI::button>(p + "gExportOBJ");
    if (!reportMissing("gwVirtualBase"))
        return false;
    bindClick<&gwVirtualBase::onUndo>(undo, this);
    bindClick<&gwVirtualBase::onRedo>(redo, this);
    bindClick<&gwVirtualBase::onLinked>(linked, this);
    bindClick<&gwVirtualBase::onExportStl>(exportStl, this);
    bindClick<&gwVirtualBase::onExportObj>(exportObj, this);
    // The page starts with its controls disabled; the container enables them through refresh()
    // once it has a computation.
    showComputation(nullptr);
    return gwDisplaySG::widgetsInit();
}

// Captions are built from translated texts, so showing the same computation again is what changes
// their language.
void gwVirtualBase::setGuiLanguage()
{
    if (container != nullptr)
        showComputation(container->computation());
}

// Null means nothing to edit: the buttons go off and the text says there is no arch. Each widget
// is tested because stop() also calls this on a page whose setup failed half way.
void gwVirtualBase::showComputation(virtualBaseComputation* c)
{
    const bool on = c != nullptr;
    for (NUX::GUI::widget* w : {static_cast<NUX::GUI::widget*>(linked), static_cast<NUX::GUI::widget*>(exportStl),
                                static_cast<NUX::GUI::widget*>(exportObj)})
        if (w != nullptr)
            w->setEnabled(on);
    // Undo needs more than one entry, redo just one: with undoSize 1 there is no earlier state to
    // go back to and the button stays off.
    if (undo != nullptr)
        undo->setEnabled(on && c->undoStack().undoSize.cV() > 1);
    if (redo != nullptr)
        redo->setEnabled(on && c->undoStack().redoSize.cV() > 0);
    if (linked != nullptr && on)
        linked->setChecked(c->linkedJaws.cV());
    if (info != nullptr)
        info->setCaption(on ? text(infoText) + u" " + mm(c->baseHeight.cV()) + u", " + text(widthText) + u" " +
                                  mm(c->upParameters.width.cV())
                            : text(noArchText),
                         true);
}

void gwVirtualBase::onUndo(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // refresh() follows even if nothing was undone, so the button states always match the stacks.
    // It also records the change count, which spares update() a second refresh.
    if (container != nullptr && container->computation() != nullptr)
        container->computation()->undo();
    if (container != nullptr)
        container->refresh();
}

void gwVirtualBase::onRedo(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (container != nullptr && container->computation() != nullptr)
        container->computation()->redo();
    if (container != nullptr)
        container->refresh();
}

void gwVirtualBase::onLinked(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // No refresh here: if the new setting alters the bases, the change counter brings the panel up
    // to date in update().
    if (container != nullptr && container->computation() != nullptr && linked != nullptr)
        container->computation()->linkedJaws = linked->isChecked();
}

void gwVirtualBase::onExportStl(const NUX::SYSTEM::INPUT::inputEvent*)
{
    NUX::wstring path;
    // A cancelled dialog or an empty path ends the click without a message. The last argument of
    // exportTo() picks the format, false for STL and true for OBJ.
    if (container != nullptr &&
        NUX::SYSTEM::winBase::saveDialog(path, u"STL File Format (*.stl)|*.stl", text(exportTitleText), u"base.stl") &&
        !path.empty())
        container->exportTo(path, false);
}

void gwVirtualBase::onExportObj(const NUX::SYSTEM::INPUT::inputEvent*)
{
    NUX::wstring path;
    if (container != nullptr &&
        NUX::SYSTEM::winBase::saveDialog(path, u"OBJ File Format (*.obj)|*.obj", text(exportTitleText), u"base.obj") &&
        !path.empty())
        container->exportTo(path, true);
}

// ---- the container

gwWizardContainerVirtualBase::gwWizardContainerVirtualBase(NUX::SYSTEM::winBase* parent,
                                                           NUX::CAM::trackballNode* trackball)
    : gwWizardContainer(parent, "virtualBase", trackball)
{
    setMyState(noState, 0, 0, myStateNumber);
}

gwWizardContainerVirtualBase::~gwWizardContainerVirtualBase()
{
    // The rule's delegate points at this object, so it goes first; a state change can then no
    // longer call start() during destruction. stop() afterwards takes the view's pointers to the
    // members back.
    stateRule_.evaluationDelegate = {};
    stop();
}

bool gwWizardContainerVirtualBase::widgetsInit()
{
    page_ = std::make_unique<gwVirtualBase>(static_cast<gwWizardContainer*>(this), getTrackball(), getName() + "Page");
    page_->owner = static_cast<gwWizardContainer*>(this);
    // Set before the page builds its widgets, since the page's handlers reach the computation only
    // through this pointer.
    page_->container = this;
    page_->setSceneView(getSceneView());
    if (!widgetsInitWithPage(*page_, titleText))
        return false;
    // Entering the state starts the editing; leaving it ends it.
    applicationInterface* app = frameworkApplication();
    // Without an application or state manager the setup still succeeds, but nothing starts the
    // editing by itself.
    if (app != nullptr && app->stateManager != nullptr) {
        using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
        stateRule_.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
        stateRule_.evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gwWizardContainerVirtualBase::onStateChanged>,
            NUX::SYSTEM::toArgument(&stateRule_)));
        // Evaluates once at setup, so that the rule also takes account of a state that is already
        // current and not just of later changes.
        stateRule_.setDirty();
        stateRule_.evaluate();
    }
    return true;
}

void gwWizardContainerVirtualBase::onStateChanged(NUX::SYSTEM::engineBase<bool>* rule)
{
    applicationInterface* app = frameworkApplication();
    const bool mine = app != nullptr && app->stateManager != nullptr &&
                      app->stateManager->currentState.cV() == getMyState();
    rule->setValue(mine);
    // active_ makes this react to entering and leaving only. An evaluation while the state stays
    // the same must not call start(), which would throw away the edits in progress.
    if (mine && !active_)
        start();
    else if (!mine && active_)
        stop();
}

// Builds a new session from the case's arches. False means there is no arch with faces; the
// session still counts as active then.
bool gwWizardContainerVirtualBase::start()
{
    // Ends an earlier session first, while the view and scene still point into arches_, which is
    // overwritten below.
    stop();
    std::array<const NUX::MESH::EDITING::editMeshNode*, 2> arches{};
    for (unsigned jaw = 0; jaw < 2; ++jaw) {
        NUX::MESH::EDITING::editMeshNode* m = archMesh(jaw);
        // Cleared even when the jaw has no mesh now, so an arch from an earlier start cannot
        // linger.
        arches_[jaw] = NUX::MESH::EDITING::editMeshNode();
        if (m == nullptr || m->fn() == 0)
            continue;
        // The page draws its own copies: the case's meshes stay in the work view.
        arches_[jaw] = *m;
        arches[jaw] = &arches_[jaw];
    }
    // Set before the early return, so that a case without arches does not run start() again at
    // every evaluation of the rule.
    active_ = true;
    if (arches[0] == nullptr && arches[1] == nullptr) {
        refresh();
        return false;
    }
    // The bases stand along the case's vertical, in whichever frame its arches are.
    computation_ = std::make_unique<virtualBaseComputation>(arches[0], arches[1],
                                                            NUX::ORTHOENGINE::occlusalBaseFrame(arches[0], arches[1]));
    // Stored bases that do not fit are not an error: the message is printed and the session goes
    // on with the computation as it stands.
    if (const baseState* kept = storedBases(); kept != nullptr && !computation_->restore(*kept))
        std::printf("gwWizardContainerVirtualBase::start the case's bases do not fit its arches; fitted anew\n");
    using NUX::COMMON::displaySG;
    // Index 0 is the upper jaw and 1 the lower, the same order as in arches_ and baseMeshes.
    const workSheet::CROWN_SET sets[2] = {workSheet::UPPER_CROWN, workSheet::LOWER_CROWN};
    for (unsigned jaw = 0; jaw < 2; ++jaw) {
        if (arches[jaw] == nullptr)
            continue;
        page_->scene.addModelFromMesh(displaySG::MESH_MODEL, sets[jaw], 0, &arches_[jaw], 0, 0);
        page_->scene.addModelFromMesh(displaySG::MESH_BASE, sets[jaw], 0, computation_->baseMeshes[jaw], 0, 0);
        // The base meshes are kept in base coordinates.
        if (displaySG::modelType* base = page_->scene.getModelData(displaySG::MESH_BASE, sets[jaw], 0))
            base->transform = computation_->caseFrame();
    }
    computation_->connect(&page_->scene.root(), false);
    if (NUX::GUI::sceneView* view = getSceneView()) {
        // The view orbits about the case's vertical, so the arches stand over
        // their bases in either frame.
        view->vertical = computation_->caseFrame().transformVector({0.0f, 0.0f, 1.0f});
        // The view gets a bare pointer; computation_ keeps the ownership, so stop() has to
        // withdraw it before the reset.
        view->setManipulator(computation_.get());
        // Made once and kept across sessions, which lets stop() recognise its own callback in the
        // view and leave another one alone.
        if (!pickHook_)
            pickHook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
                new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwWizardContainerVirtualBase::onPicked>));
        view->pickCallback = pickHook_;
        for (unsigned jaw = 0; jaw < 2; ++jaw)
            if (arches[jaw] != nullptr) {
                view->addPickable(&arches_[jaw]);
                const displaySG::modelType* base = page_->scene.getModelData(displaySG::MESH_BASE, sets[jaw], 0);
                // A base mesh is in base coordinates, so picking needs its placement as well; the
                // arch is picked as it is. The placement belongs to the scene's model and is valid
                // only until the scene is cleared.
                view->addPickable(computation_->baseMeshes[jaw], base != nullptr ? &base->placement : nullptr);
            }
        // Negative means no earlier click, so the first pick of a session cannot complete a double
        // click.
        lastPickSeconds_ = -1.0;
    }
    refresh();
    return true;
}

// Can be called at any time, also before a start or twice in a row. The order matters: the view
// lets go of the manipulator and meshes, then the scene is cleared, and the computation is
// destroyed last. Edits are not stored here; endNext() does that, and it needs the computation
// still alive.
void gwWizardContainerVirtualBase::stop()
{
    active_ = false;
    if (NUX::GUI::sceneView* view = getSceneView(); view != nullptr && computation_ != nullptr) {
        view->setManipulator(nullptr);
        view->vertical = {0.0f, 0.0f, 1.0f};
        if (view->pickCallback == pickHook_)
            view->pickCallback = {};
        for (unsigned jaw = 0; jaw < 2; ++jaw) {
            view->removePickable(&arches_[jaw]);
            view->removePickable(computation_->baseMeshes[jaw]);
        }
    }
    if (page_ != nullptr)
        page_->scene.clear();
    if (computation_ != nullptr)
        computation_->disconnect();
    computation_.reset();
    // The same mark refresh() uses for no computation, so a count from the old session is not
    // taken for one of the next.
    shownChanges_ = ~0u;
    if (page_ != nullptr)
        page_->showComputation(nullptr);
}

void gwWizardContainerVirtualBase::refresh()
{
    if (page_ != nullptr)
        page_->showComputation(computation_.get());
    shownChanges_ = computation_ != nullptr ? computation_->changes.cV() : ~0u;
}

bool gwWizardContainerVirtualBase::update()
{
    // Edits made in the 3D view show in the panel at the next frame.
    if (computation_ != nullptr && computation_->changes.cV() != shownChanges_)
        refresh();
    return gwWizardContainer::update();
}

void gwWizardContainerVirtualBase::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
    refresh();
}

void gwWizardContainerVirtualBase::onNew()
{
    gwWizardContainer::onNew();
    // Also clears active_, so the next evaluation of the rule in this state starts afresh with the
    // new case.
    stop();
}

// Hands the edited state to keepBases(); start() asks storedBases() for such a state when the step
// is entered again.
void gwWizardContainerVirtualBase::endNext()
{
    if (computation_ != nullptr)
        keepBases(computation_->currentState());
}

// Without a computation this returns false silently; a failed export shows its reason in a message
// box.
bool gwWizardContainerVirtualBase::exportTo(const NUX::wstring& path, bool obj)
{
    if (computation_ == nullptr)
        return false;
    const std::filesystem::path p(NUX::OS::toUtf8(path));
    std::string why;
    // exportModels() takes a folder and a stem, so the extension typed by the user is dropped and
    // obj alone decides the format. "out/base.stl" becomes "out" and "base"; a bare file name
    // gives the folder ".".
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
    if (computation_->exportModels(folder, p.stem().string(), obj, &why))
        return true;
    NUX::SYSTEM::winBase::messageBox(text(titleText), text(exportFailedText) + u" " + NUX::OS::fromUtf8(why),
                                     NUX::GUI::MB::OK | NUX::GUI::MB::ICONERROR);
    return false;
}

// Makes double clicks out of single picks and passes them on to the computation as a ray.
void gwWizardContainerVirtualBase::onPicked()
{
    NUX::GUI::sceneView* view = getSceneView();
    if (view == nullptr || computation_ == nullptr || !active_)
        return;
    // A steady clock, so that adjusting the system time cannot fake or hide a double click.
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const bool twice = lastPickSeconds_ >= 0.0 && now - lastPickSeconds_ <= 0.4 &&
                       (view->pickedPoint - lastPick_).length() < 1.5f;
    // A completed pair resets the time. With clicks at 10.0, 10.3 and 10.5 seconds on one spot,
    // the second completes a double click and the third only begins a new pair.
    lastPickSeconds_ = twice ? -1.0 : now;
    lastPick_ = view->pickedPoint;
    if (!twice)
        return;
    // Only on a base, or on a border point where base and arch meet.
    bool onBase = view->pickedMesh == computation_->baseMeshes[0] || view->pickedMesh == computation_->baseMeshes[1];
    const NUX::MATH::matrix4<float>& frame = computation_->caseFrame();
    // Control points are in base coordinates and the pick is in the case's, so each is taken
    // through the frame before measuring. A pick on the arch thus counts if it is within 1.5 units
    // of one.
    for (const auto* b : computation_->borderModifiers)
        if (b != nullptr && b->get() != nullptr)
            for (const auto& cp : b->get()->controlPoints)
                onBase = onBase || (frame.transformVector(cp.position) - view->pickedPoint).length() < 1.5f;
    if (!onBase)
        return;
    // The ray from the eye's side through the point clicked.
    const NUX::MATH::point3<float> sight = view->eyeDirection() * -1.0f;
    // Starts the ray 50 units on the eye's side of the point. With the point at the origin and
    // eyeDirection (0,0,1), it starts at (0,0,50) and runs along (0,0,-1).
    const NUX::MATH::point3<float> from = view->pickedPoint - sight * 50.0f;
    NUX::MESH::EDITING::ray3f r;
    r.origin[0] = from.x, r.origin[1] = from.y, r.origin[2] = from.z;
    r.direction[0] = sight.x, r.direction[1] = sight.y, r.direction[2] = sight.z;
    // The two zeros fill the screen position; the place clicked is carried by the ray.
    computation_->onMouseDoubleClick(0, 0, r);
    refresh();
}
