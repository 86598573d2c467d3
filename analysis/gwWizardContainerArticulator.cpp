/*
 * Lets the user move the two arches against each other, colours the distance between them and
 * plays the motion from their starting poses to their present ones. show() loads both meshes and
 * keeps their starting poses in start_, which the movement fields, the reset and the playback all
 * measure from. Field edits, resets and playback steps go through setPose() and then
 * updateDistances(). Two flags guard this flow: the program-wide busy flag holds back edits during
 * playback, and the toolbox's updating flag stops the handlers from reacting to values the code
 * itself fills in. Each arch's own opacity is saved before the sliders change it and put back when
 * the state is left.
 */
#include "analysis/gwWizardContainerArticulator.h"

#include "framework_types/applicationInterface.h"
#include "framework_types/gui/frameworkDialogs.h"
#include "framework_types/workSheet.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState;
using matrix4f = NUX::MATH::matrix4<float>;

namespace {

constexpr int positionTitleText = 407, archToolboxText = 9768, upperText = 145, lowerText = 146,
              resetTipText = 9769, articulatorText = 393, playTipText = 394, noArchText = 9770,
              storeQuestionText = 9771;
constexpr int noArchItemText = 9763, resetText = 9764, playText = 9765, stopText = 9766, transparencyText = 9767;
// The widget ids of the toolbox start with this prefix. setGuiLanguage() of the container looks up
// the toolbox title by it too, so both places must use the same one.
constexpr const char* toolboxPrefix = "gwWizardContainerArticulator_gwArchToolbox_";
constexpr float epsilon = 1.1920929e-7f;

// Caption and tool tip text number, limits and step of one movement field. The position in specs
// is the field index that onMovementChanged() switches on, so the two orders must agree.
struct fieldSpec {
    int text;
    float minimum, maximum, step;
};
// Rotations about the arch's own X, Y and Z axes (degrees), then translations along them (mm).
constexpr fieldSpec specs[gwArchToolbox::fieldCount] = {
    {9772, -359.99f, 359.99f, 1.0f}, {9773, -100.0f, 100.0f, 0.1f}, {9774, -100.0f, 100.0f, 0.1f},
    {9775, -100.0f, 100.0f, 0.1f},   {9776, -100.0f, 100.0f, 0.1f}, {9777, -100.0f, 100.0f, 0.1f},
};

// Turns rounding noise into a plain zero: 5e-8 becomes 0, while 0.01 stays as it is. A negative
// zero also becomes 0, so a field does not show a stray minus sign.
float clean(float v) { return std::fabs(v) < epsilon ? 0.0f : v; }

NUX::wstring text(int number) { return winInterface::text(std::size_t(number)); }

} // namespace

// ---- gwArchToolbox

bool gwArchToolbox::widgetsInit(applicationInterface* app, NUX::GUI::guiController* gui, NUX::GUI::widget* parent,
                                gwWizardContainerArticulator& owner)
{
    application = app;
    const std::string p = toolboxPrefix;
    if (gui == nullptr || parent == nullptr || !gui->openFromResource("gwArchToolbox", "nui", parent, p, true))
        return false;
    toolbox = gui->getWidget(p + "gArchToolbox");
    archCombobox = dynamic_cast<NUX::GUI::combobox*>(gui->getWidget(p + "gArchCombobox"));
    group = gui->getWidget(p + "gArchWidgetgroup");
    reset = dynamic_cast<NUX::GUI::button*>(gui->getWidget(p + "gReset"));
    auto* fieldsGroup = dynamic_cast<NUX::GUI::widgetgroup*>(gui->getWidget(p + "gFields"));
    // A dynamic_cast gives null for a widget of the wrong kind as well as for an absent one, so
    // this one test covers both.
    if (toolbox == nullptr || archCombobox == nullptr || group == nullptr || reset == nullptr || fieldsGroup == nullptr) {
        std::printf("gwArchToolbox::widgetsInit: gwArchToolbox.nui lacks a widget\n");
        return false;
    }
    // The order of the items is a rule: item 0 is no arch, and item n is arch n - 1. chosenArch(),
    // chooseArch() and setGuiLanguage() rely on it.
    archCombobox->addItem(text(noArchItemText), NUX::wstring(), 0, false);
    archCombobox->addItem(text(upperText), u"RES_ORTHO_UP", 1, false);
    archCombobox->addItem(text(lowerText), u"RES_ORTHO_DOWN", 2, false);
    archCombobox->select(0);
    NUX::SYSTEM::INPUT::inputEventDelegate chosen(&owner, NUX::SYSTEM::stubOf<&gwWizardContainerArticulator::onArchChanged>);
    archCombobox->registerInputEventCallBack(NUX::SYSTEM::INPUT::SELECTION_CHANGE, chosen);
    NUX::SYSTEM::INPUT::inputEventDelegate resetClick(&owner, NUX::SYSTEM::stubOf<&gwWizardContainerArticulator::onReset>);
    reset->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, resetClick);
    for (int i = 0; i < fieldCount; ++i) {
        gSetValue& f = fields[std::size_t(i)];
        if (!f.widgetInit(p + "gToothMovement_" + std::to_string(i) + "_", gui, app))
            return false;
        f.showSlider(false, false);
        f.showDefaultButton(false);
        f.maximum = specs[i].maximum;
        f.minimum = specs[i].minimum;
        f.defaultValue = 0.0f;
        f.step = specs[i].step;
        f.decimals = 2;
        // Each field's delegate carries its own index, so one handler, onMovementChanged(), serves
        // all of them.
        f.valueChangeDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            &owner, NUX::SYSTEM::stubOf<&gwWizardContainerArticulator::onMovementChanged>, NUX::SYSTEM::toArgument(i)));
        f.setValue(0.0f, false);
        if (f.container != nullptr)
            fieldsGroup->addWidget(f.container);
    }
    setGuiLanguage();
    return true;
}

// Does nothing until the combobox exists, so it may be called before widgetsInit().
void gwArchToolbox::setGuiLanguage()
{
    if (archCombobox == nullptr)
        return;
    archCombobox->setWidgetCaption(0, text(noArchItemText));
    archCombobox->setWidgetCaption(1, text(upperText));
    archCombobox->setWidgetCaption(2, text(lowerText));
    // Selecting the item that is already selected leaves the chosen arch unchanged while the
    // captions are replaced.
    archCombobox->select(archCombobox->getSelected());
    reset->setCaption(text(resetText), true);
    reset->setToolTip(text(resetTipText));
    for (int i = 0; i < fieldCount; ++i) {
        fields[std::size_t(i)].setCaption(text(specs[i].text));
        fields[std::size_t(i)].setToolTip(text(specs[i].text));
    }
}

void gwArchToolbox::onNew()
{
    // While this flag is set, onArchChanged(), onMovementChanged() and updateSelection() return
    // early, so clearing the fields moves no arch.
    updating = true;
    for (gSetValue& f : fields) {
        f.setValue(0.0f, false);
        f.setValue(0.0f, false); // the previous value too
    }
    if (archCombobox != nullptr)
        archCombobox->select(0);
    updating = false;
}

// Item index less one: 0 (no arch) gives -1, 1 gives arch 0 (upper), 2 gives arch 1 (lower).
// Without a combobox the answer is -1, so callers must test for a negative value before they index
// with it.
int gwArchToolbox::chosenArch() const { return archCombobox != nullptr ? archCombobox->getSelected() - 1 : -1; }

// The reverse of chosenArch(), held within the three items: -1 selects item 0, and 5 would select
// item 2.
void gwArchToolbox::chooseArch(int arch)
{
    if (archCombobox != nullptr)
        archCombobox->setItemSelect(std::clamp(arch + 1, 0, 2), true);
}

void gwArchToolbox::updateEnabled(bool free)
{
    if (archCombobox == nullptr)
        return;
    archCombobox->setEnabled(free);
    // Reset and the fields need an arch to act on, while the combobox needs only a free program,
    // since it is where the arch is chosen.
    const bool chosen = free && chosenArch() >= 0;
    reset->setEnabled(chosen);
    for (gSetValue& f : fields)
        f.enabled = chosen;
}

// ---- gwWizardContainerArticulator

gwWizardContainerArticulator::gwWizardContainerArticulator(NUX::SYSTEM::winBase* parent,
                                                           NUX::CAM::trackballNode* trackball)
    : gwWizardContainerObjPosition(myStateNumber, "gwWizardContainerArticulator", parent, trackball)
{
    setMyState(noState, 0, 0, myStateNumber);
}

// These delegates hold a plain pointer to this container. They are cleared first so that neither
// the state rule nor a field can call into it while its members are being destroyed.
gwWizardContainerArticulator::~gwWizardContainerArticulator()
{
    stateRule_.evaluationDelegate = {};
    for (gSetValue& f : archToolbox_.fields)
        f.valueChangeDelegate = {};
}

// The flag belongs to the program's state manager and not to this container, so it can be true
// without a playback here. Without an application or state manager the answer is false.
bool gwWizardContainerArticulator::busy() const
{
    const applicationInterface* app = frameworkApplication();
    return app != nullptr && app->stateManager != nullptr && app->stateManager->busy.cV();
}

// Writes the flag only when it differs, so the call that advancePlayback() makes at each step does
// not assign the same value again and again.
void gwWizardContainerArticulator::setBusy(bool on)
{
    applicationInterface* app = frameworkApplication();
    if (app != nullptr && app->stateManager != nullptr && app->stateManager->busy.cV() != on)
        app->stateManager->busy = on;
}

bool gwWizardContainerArticulator::widgetsInit()
{
    // The page gets the scene view before the base class sets up its widgets.
    getPage()->setSceneView(getSceneView());
    if (!gwWizardContainerObjPosition::widgetsInit())
        return false;
    NUX::GUI::guiController* gui = getGui();
    const std::string p = getName() + "_";
    if (gui == nullptr || !gui->openFromResource("gwArticulator", "nui", getCommand(), p, true))
        return false;
    missing_.clear();
    findWidget<NUX::GUI::widget>(p + "gToolbox");
    findWidget<NUX::GUI::widget>(p + "gWgCmd");
    play_ = findWidget<NUX::GUI::button>(p + "gPlay");
    findWidget<NUX::GUI::widget>(p + "gPanelTrasp");
    transparency_[0] = findWidget<NUX::GUI::slider>(p + "gSliderUpper");
    transparency_[1] = findWidget<NUX::GUI::slider>(p + "gSliderLower");
    if (!reportMissing("gwWizardContainerArticulator"))
        return false;
    bindClick<&gwWizardContainerArticulator::onPlayClick>(play_, this);
    // Escape reaches the container while it holds the input focus.
    registerAbsoluteInputEventCallBack(NUX::SYSTEM::INPUT::KEY_DOWN, keys_);
    if (!archToolbox_.widgetsInit(frameworkApplication(), gui, getCommand(), *this))
        return false;
    if (getPrev() != nullptr)
        getPrev()->setEnabled(false);
    applicationInterface* app = frameworkApplication();
    if (app != nullptr && app->stateManager != nullptr) {
        using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
        stateRule_.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
        stateRule_.evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gwWizardContainerArticulator::onStateChanged>, NUX::SYSTEM::toArgument(&stateRule_)));
        // The rule is marked dirty and evaluated at once, so the present state is handled without
        // waiting for a change. onStateChanged() may call show(), which uses the toolbox and the
        // sliders, so this must stay after their setup.
        stateRule_.setDirty();
        stateRule_.evaluate();
    }
    setGuiLanguage();
    return true;
}

// Runs when the program's state is evaluated. Entering the articulator's state loads the arches
// once; leaving it hides them, gives back their opacity and clears loaded_, so that the next entry
// loads them afresh.
void gwWizardContainerArticulator::onStateChanged(NUX::SYSTEM::engineBase<bool>* rule)
{
    const applicationInterface* app = frameworkApplication();
    const bool mine = app != nullptr && app->stateManager != nullptr &&
                      app->stateManager->currentState.cV() == getMyState();
    rule->setValue(mine);
    // The arches are drawn only in the articulator's own state.
    scene.root().flag = mine;
    if (!mine)
        restoreOpacity();
    // show() sets loaded_ itself, so a show() that came before this evaluation is not repeated
    // here.
    if (mine && !loaded_)
        show();
    else if (!mine)
        loaded_ = false;
}

void gwWizardContainerArticulator::setGuiLanguage()
{
    gwWizardContainerObjPosition::setGuiLanguage();
    setTitle(text(positionTitleText));
    archToolbox_.setGuiLanguage();
    if (play_ != nullptr) {
        // The caption depends on whether a motion is playing, which is why onPlay() and
        // advancePlayback() call this method whenever playback starts or ends.
        play_->setCaption(text(isPlaying() ? stopText : playText), true);
        play_->setToolTip(text(playTipText));
    }
    if (NUX::GUI::guiController* gui = getGui()) {
        if (NUX::GUI::widget* t = gui->getWidget(getName() + "_gArticulatorTitle"))
            t->setCaption(text(articulatorText), true);
        if (NUX::GUI::widget* t = gui->getWidget(getName() + "_gTraspTitle"))
            t->setCaption(text(transparencyText), true);
        if (NUX::GUI::widget* t = gui->getWidget(std::string(toolboxPrefix) + "gTitle"))
            t->setCaption(text(archToolboxText), true);
    }
}

// Loads the case's two arches afresh. onNew() has to come before clearModels(), because it
// restores the opacity through the old stones_ pointers and then drops them.
void gwWizardContainerArticulator::show()
{
    loaded_ = true;
    onNew();
    showBothArches();
    for (NUX::GUI::slider* s : transparency_)
        if (s != nullptr) {
            // The slider range is that of an 8-bit alpha value, so applyTransparency() can use the
            // value directly; 255 is fully opaque.
            s->valueMin = 0.0f;
            s->valueMax = 255.0f;
            s->value = 255.0f;
        }
    clearModels();
    volumeDistance.distance.clear(0);
    volumeDistance.distance.clear(1);
    // Each arch is registered both as measured and as obstacle, since updateDistances() measures
    // each one against the other.
    NUX::SYSTEM::flags<int> both;
    both.setFlag(NUX::MESH::ALGO::MEASUREMENT::volumeDistance::MODEL_MEASURED);
    both.setFlag(NUX::MESH::ALGO::MEASUREMENT::volumeDistance::MODEL_OBSTACLE);
    for (unsigned int arch = 0; arch < 2; ++arch) {
        NUX::MESH::EDITING::editMeshNode* mesh = stoneMesh(arch);
        stones_[arch] = nullptr;
        // An arch without a mesh, or with one that has no faces, keeps a null entry in stones_.
        // The other methods take null to mean that this arch is not there.
        if (mesh == nullptr || mesh->getEditMesh()->fn() == 0)
            continue;
        stones_[arch] = addModel(mesh, NUX::COMMON::displaySG::MESH_MODEL, workSheet::CROWN_SET(arch), std::int32_t(arch));
        if (stones_[arch] != nullptr) {
            // The pose at loading is the zero point for the fields, the target of a reset and the
            // first pose of the playback.
            start_[arch] = stones_[arch]->position;
            volumeDistance.distance.addModel(arch, mesh, both, 512);
        }
    }
    gwWizardContainerObjPosition::show();
    if (NUX::GUI::sceneView* view = getSceneView()) {
        NUX::MATH::axisAlignedBox3<float> box;
        // The view is framed only when the scene yields a box that is not null; with no arch
        // loaded the camera stays where it was.
        if (scene.computedBoundingBoxRef(box, NUX::COMMON::displaySG::noJaw) && !box.isNull())
            view->frame(box.getCenter(), box.getRadius());
    }
    updateDistances();
    refreshGui();
    setGuiLanguage();
    updateCommands();
    lastFrame_ = std::chrono::steady_clock::now();
}

void gwWizardContainerArticulator::onNew()
{
    // Must come first: it reaches the materials through stones_, which is emptied at the end of
    // this method.
    restoreOpacity();
    gwWizardContainerObjPosition::onNew();
    // The busy flag is shared, so it is cleared only when a playback here is running. The test
    // must come before animationTime is set to idle.
    if (isPlaying())
        setBusy(false);
    animationTime = idle;
    archToolbox_.onNew();
    stones_ = {};
}

// The present matrix of an arch, or the identity when the arch is not loaded. The mask keeps the
// index at 0 or 1.
NUX::MATH::matrix4<float> gwWizardContainerArticulator::archMatrix(unsigned int arch) const
{
    const positionData* m = stones_[arch & 1u];
    return m != nullptr ? m->position.getCurrentMatrix() : matrix4f(true);
}

// Keeps the two forms of a pose in step: the manipulator state that later edits start from and the
// matrix derived from it. Writing only one would let them disagree. An arch that is not loaded is
// skipped, so callers need not test for it.
void gwWizardContainerArticulator::setPose(unsigned int arch, const globalManipulatorState& pose)
{
    positionData* m = stones_[arch & 1u];
    if (m == nullptr)
        return;
    m->position = pose;
    m->transform = pose.getCurrentMatrix();
}

void gwWizardContainerArticulator::updateDistances()
{
    auto& d = volumeDistance.distance;
    // Both transforms are updated before anything is measured. In a single loop, arch 0 would be
    // measured against the old position of arch 1.
    for (unsigned int arch = 0; arch < 2; ++arch)
        if (stones_[arch] != nullptr)
            d.updateTransform(arch, 0, archMatrix(arch));
    // Distances need both arches; arch ^ 1u is the opposite one (0 gives 1, 1 gives 0). With only
    // one loaded, nothing is measured or coloured.
    for (unsigned int arch = 0; arch < 2; ++arch)
        if (stones_[arch] != nullptr && stones_[arch ^ 1u] != nullptr) {
            d.updateTest(arch, 0);
            d.updateColor(arch, 0);
            // The colours have changed on the mesh, so its render data must be built again for
            // them to show.
            stones_[arch]->mesh->invalidateRenderData();
        }
}

void gwWizardContainerArticulator::finishMovement()
{
    // The manipulator or the history moved the arches: fields and distances follow.
    onArchChanged();
    updateDistances();
}

// Carries a selection made in the 3D view over to the combobox. The updating test keeps it from
// choosing an arch again while onArchChanged() is reconnecting the manipulator.
void gwWizardContainerArticulator::updateSelection()
{
    gwWizardContainerObjPosition::updateSelection();
    if (archToolbox_.updating || archToolbox_.archCombobox == nullptr)
        return;
    std::set<positionData*> selected;
    getSelectedModels(selected);
    // Only the first selected model decides, and anything other than the lower arch counts as the
    // upper. An empty selection gives -1 but leaves the combobox as it is, because of the test
    // below.
    const int arch = selected.empty() ? -1 : (*selected.begin() == stones_[1] ? 1 : 0);
    if (arch != archToolbox_.chosenArch() && !selected.empty())
        archToolbox_.chooseArch(arch);
    updateCommands();
}

// Connects the manipulator to the chosen arch and fills the fields with its motion since loading.
// With no arch chosen, or one that is not loaded, the manipulator stays disconnected and the
// fields show 0. An arch moved 2 mm along its own starting X axis, and not turned, shows 2 in
// field 3.
void gwWizardContainerArticulator::onArchChanged()
{
    if (busy() || archToolbox_.updating)
        return;
    archToolbox_.updating = true;
    const int arch = archToolbox_.chosenArch();
    float v[gwArchToolbox::fieldCount] = {0, 0, 0, 0, 0, 0};
    manipulator.disconnectFromAll();
    if (arch >= 0 && stones_[unsigned(arch)] != nullptr) {
        // The motion from the starting pose, in the arch's own starting axes.
        globalManipulatorState s = stones_[unsigned(arch)]->position;
        s.setNewLocalOrigoState(start_[unsigned(arch)]);
        s.getCurrentEulerTransform(NUX::MESH::EDITING::MANIPULATOR::EULER_XYZ, v[0], v[1], v[2], v[3], v[4], v[5],
                                   true, true);
        connectToManipulator(true, stones_[unsigned(arch)]);
    }
    for (int i = 0; i < gwArchToolbox::fieldCount; ++i) {
        gSetValue& f = archToolbox_.fields[std::size_t(i)];
        f.setValue(clean(v[i]), false);
        f.setValue(clean(v[i]), false); // the previous value too: the next change moves by its difference
    }
    archToolbox_.updating = false;
    updateCommands();
}

// Applies one field edit to the chosen arch as a relative step, on top of whatever pose the arch
// has now.
void gwWizardContainerArticulator::onMovementChanged(int index)
{
    if (busy() || archToolbox_.updating || index < 0 || index >= gwArchToolbox::fieldCount)
        return;
    const gSetValue& f = archToolbox_.fields[std::size_t(index)];
    const int arch = archToolbox_.chosenArch();
    if (!f.enabled.cV() || arch < 0 || stones_[unsigned(arch)] == nullptr)
        return;
    // The step is the difference from the previous value: changing field 3 from 1.5 to 1.75 moves
    // the arch by 0.25 and not by 1.75. This holds only while the previous value matches the pose,
    // hence the double setValue() in onArchChanged().
    const float delta = clean(f.getValue()) - clean(f.getPrevValue());
    if (delta == 0.0f)
        return;
    positionData* m = stones_[unsigned(arch)];
    globalManipulatorState s = m->position;
    // The step is taken in the axes of the starting pose, the same ones onArchChanged() reads the
    // fields in. With other axes the fields and the pose would drift apart.
    s.setNewLocalOrigoState(start_[unsigned(arch)]);
    switch (index) {
    case 0: s.rotateAboutXLocalAxis(delta, true); break;
    case 1: s.rotateAboutYLocalAxis(delta, true); break;
    case 2: s.rotateAboutZLocalAxis(delta, true); break;
    case 3: s.translateWrtXLocalAxis(delta); break;
    case 4: s.translateWrtYLocalAxis(delta); break;
    default: s.translateWrtZLocalAxis(delta); break;
    }
    // The pose is written before the undo, manipulator and distance calls that follow, so that
    // they work from the moved arch.
    setPose(unsigned(arch), s);
    fillUndoRedoCurrentManip();
    manipulator.updateManipulatorMatrixFromObj();
    updateDistances();
}

void gwWizardContainerArticulator::resetArch(unsigned int arch)
{
    if (stones_[arch] == nullptr)
        return;
    setPose(arch, start_[arch]);
    fillUndoRedoCurrentManip();
    manipulator.updateManipulatorMatrixFromObj();
    // Reads the fields again from the pose just set; as it equals start_, they return to 0.
    onArchChanged();
    updateDistances();
}

void gwWizardContainerArticulator::resetUpperArch() { resetArch(0); }
void gwWizardContainerArticulator::resetLowerArch() { resetArch(1); }

void gwWizardContainerArticulator::onReset(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (busy())
        return;
    const int arch = archToolbox_.chosenArch();
    if (arch < 0) {
        const applicationInterface* app = frameworkApplication();
        NUX::SYSTEM::winBase::messageBox(app != nullptr ? NUX::wstring(app->getCaption()) : NUX::wstring(),
                                         text(noArchText), NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
        return;
    }
    arch == 0 ? resetUpperArch() : resetLowerArch();
}

// One button starts and stops the playback. Stopping jumps to the end poses instead of leaving the
// arches halfway, so the user's positioning is not lost.
void gwWizardContainerArticulator::onPlay(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (isPlaying()) {
        // Stopped: the arches stand at their end poses.
        for (unsigned int arch = 0; arch < 2; ++arch)
            setPose(arch, animationEnd[arch]);
        animationTime = playbackMilliseconds;
        setBusy(false);
        updateDistances();
    } else {
        // The poses held when play is pressed become the end of the motion, so playback shows how
        // the arches got from start_ to where the user put them.
        for (unsigned int arch = 0; arch < 2; ++arch)
            if (stones_[arch] != nullptr)
                animationEnd[arch] = stones_[arch]->position;
        animationTime = 0;
        manipulator.disconnectFromAll();
        setBusy(true);
    }
    // Restarts the clock, so the first drawn frame counts only the time since this click and not
    // since some earlier frame.
    lastFrame_ = std::chrono::steady_clock::now();
    setGuiLanguage();
    updateCommands();
}

// Moves the playback on by a time step. Returns true while there is more to play, and false when
// nothing is playing or this step reached the end.
bool gwWizardContainerArticulator::advancePlayback(int milliseconds)
{
    if (!isPlaying())
        return false;
    setBusy(true);
    // A negative step counts as 0, so the motion cannot run backwards.
    animationTime += std::max(0, milliseconds);
    // The share of the motion played so far, held at 1 when a long frame overshoots the end. Half
    // the playback time gives 0.5, a pose midway between start_ and animationEnd.
    const float t = std::min(1.0f, float(animationTime) / float(playbackMilliseconds));
    for (unsigned int arch = 0; arch < 2; ++arch) {
        if (stones_[arch] == nullptr)
            continue;
        // The last step sets the stored end pose itself instead of an interpolated one, so no
        // rounding is left in the user's positioning.
        if (animationTime >= playbackMilliseconds) {
            setPose(arch, animationEnd[arch]);
        } else {
            globalManipulatorState s = stones_[arch]->position;
            s.lerp(start_[arch], animationEnd[arch], t);
            setPose(arch, s);
        }
    }
    updateDistances();
    // For whole milliseconds this is the same condition as the one in the loop, so the end poses
    // are already set when the busy flag is cleared.
    if (animationTime > playbackMilliseconds - 1) {
        animationTime = playbackMilliseconds;
        setBusy(false);
        setGuiLanguage();
        updateCommands();
        return false;
    }
    return true;
}

// Playback and transparency are brought up to date before the base class draws, so the frame shows
// the present poses and opacity.
void gwWizardContainerArticulator::draw()
{
    if (isPlaying()) {
        int ms = 0;
        // When frameMilliseconds is set, it supplies the time step in place of the steady clock.
        if (frameMilliseconds) {
            ms = frameMilliseconds();
        } else {
            const auto now = std::chrono::steady_clock::now();
            ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now - lastFrame_).count());
            lastFrame_ = now;
        }
        advancePlayback(ms);
    }
    applyTransparency();
    gwWizardContainerObjPosition::draw();
}

void gwWizardContainerArticulator::applyTransparency()
{
    const applicationInterface* app = frameworkApplication();
    // Outside the articulator's state the materials must keep the opacity that restoreOpacity()
    // gave back, so nothing is written then.
    if (app == nullptr || app->stateManager == nullptr || app->stateManager->currentState.cV() != getMyState())
        return;
    for (unsigned int arch = 0; arch < 2; ++arch) {
        positionData* m = stones_[arch];
        if (m == nullptr || m->mesh == nullptr)
            continue;
        const NUX::GUI::slider* s = transparency_[arch];
        // The slider value is cut to a whole number and held within 0 to 255: 127.9 gives 127.
        // Without a slider the arch is opaque.
        const int a = std::clamp(int(s != nullptr ? s->value.cV() : 255.0f), 0, 255);
        NUX::CORE::color c = m->mesh->getMeshMaterial()->material.diffuse.cV();
        // A negative entry means that nothing is saved yet. The material's own alpha is taken
        // once, before the first write; later on, the material holds the slider's value instead.
        if (ownAlpha_[arch] < 0)
            ownAlpha_[arch] = c.a;
        // Without a change there is nothing to write, which also spares moving the arch in the
        // drawing order at every frame.
        if (c.a == std::uint8_t(a))
            continue;
        c.a = std::uint8_t(a);
        m->mesh->getMeshMaterial()->material.diffuse = c;
        // Blending needs what lies behind drawn first: the translucent arch
        // goes to the end of the scene's drawing order.
        if (a < 255) {
            m->placement.disconnect();
            m->placement.connect(&scene.root(), false);
        }
    }
}

// Gives each material back the alpha it had before the sliders. The saved value is then set to -1,
// so a second call changes nothing and the next applyTransparency() saves afresh.
void gwWizardContainerArticulator::restoreOpacity()
{
    for (unsigned int arch = 0; arch < 2; ++arch) {
        positionData* m = stones_[arch];
        if (ownAlpha_[arch] >= 0 && m != nullptr && m->mesh != nullptr) {
            NUX::CORE::color c = m->mesh->getMeshMaterial()->material.diffuse.cV();
            c.a = std::uint8_t(ownAlpha_[arch]);
            m->mesh->getMeshMaterial()->material.diffuse = c;
        }
        ownAlpha_[arch] = -1;
    }
}

void gwWizardContainerArticulator::onKeyEscape(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    // Key code 27 is Escape. It is ignored during playback and while the container is hidden, and
    // the state test below ignores it outside the articulator's state.
    if (event == nullptr || event->keyCode != 27 || busy() || !isVisible())
        return;
    const applicationInterface* app = frameworkApplication();
    if (app == nullptr || app->stateManager == nullptr || app->stateManager->currentState.cV() != getMyState())
        return;
    manipulator.disconnectFromAll();
    updateSelection();
}

void gwWizardContainerArticulator::updateCommands()
{
    const applicationInterface* app = frameworkApplication();
    const bool mine = app != nullptr && app->stateManager != nullptr &&
                      app->stateManager->currentState.cV() == getMyState();
    const bool free = mine && !busy();
    archToolbox_.updateEnabled(free);
    // Play depends on the state and not on the busy flag, because the same button must stay usable
    // to stop a running motion. It needs both arches.
    if (play_ != nullptr)
        play_->setEnabled(mine && stones_[0] != nullptr && stones_[1] != nullptr);
}

// Asks whether to store the positioning, then leaves the page whichever answer is given. While the
// program is busy the click does nothing.
void gwWizardContainerArticulator::onNext(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    if (busy())
        return;
    const applicationInterface* app = frameworkApplication();
    // The second button, No, is the default, so pressing Enter straight away stores nothing.
    const int answer = NUX::SYSTEM::winBase::messageBox(
        app != nullptr ? NUX::wstring(app->getCaption()) : NUX::wstring(), text(storeQuestionText),
        NUX::GUI::MB::YESNO | NUX::GUI::MB::ICONQUESTION | frameworkDialogs::defaultButton2);
    // The matrices must be read before onNew(), which empties stones_; after that archMatrix()
    // would return the identity for both arches.
    if (answer == NUX::GUI::MB::IDYES && stones_[0] != nullptr && stones_[1] != nullptr)
        storeTransforms(archMatrix(0), archMatrix(1));
    onNew();
    gwWizardContainerObjPosition::onNext(event);
}
