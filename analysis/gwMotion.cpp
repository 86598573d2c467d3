/*
 * Plays recorded jaw motions on the two arches and shows the distances between them for the pose
 * at rest. The container watches the current state: entering its state loads the page, leaving it
 * empties the page. A motion is picked from the tree, its keys give one matrix per jaw and frame,
 * and the slider or the animation chooses the frame. Both paths go through applyFrame, which
 * places the scene's models; distances are measured again only when the jaws are not playing. The
 * page works on its own copy of the motions, which reaches the case only through onNext.
 */
#include "analysis/gwMotion.h"

#include "framework_types/applicationInterface.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <cmath>
#include <string>

using NUX::COMMON::displaySG;
using matrix4f = NUX::MATH::matrix4<float>;

namespace {
constexpr int titleText = 858, unreadableText = 9779, frameText = 835, openTipText = 859, noMotionText = 860,
              pointerText = 11400;
constexpr const char* widgetPrefix = "gwMotion_";

// Null when there is no application, so callers test the result before reading or writing a flag.
applicationStateManagerInterface* stateManager()
{
    applicationInterface* app = winInterface::frameworkApplication();
    return app != nullptr ? app->stateManager : nullptr;
}
} // namespace

// ---- gwMotion

gwMotion::gwMotion(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, gwWizardContainerMotion& container)
    : gwDisplaySG(parent, trackball, "gwMotion", gwWizardContainerMotion::myStateNumber), container_(container)
{
    // The callback stays attached for the page's whole life, so it tests for itself that the page
    // is on screen.
    pointer_.moved = [this](float x, float y) {
        if (isShownOnScreen())
            distanceAt(x, y);
    };
}

// The slider's delegate holds this page's address, so it is dropped before the members are
// destroyed.
gwMotion::~gwMotion() { frameSlider_.valueChangeDelegate = {}; }

bool gwMotion::widgetsInit()
{
    if (!gwDisplaySG::widgetsInit())
        return false;
    NUX::GUI::guiController* gui = getGui();
    const std::string p = widgetPrefix;
    if (gui == nullptr || !loadDescriptor("gwMotion", p))
        return false;
    // The lookups from here on are checked together by reportMissing; cmd and host are
    // dereferenced further down without a test of their own, so that check has to stay ahead of
    // them.
    missing_.clear();
    findWidget<NUX::GUI::widget>(p + "gWg");
    auto* cmd = findWidget<NUX::GUI::widgetgroup>(p + "gWgCmd");
    open_ = findWidget<NUX::GUI::button>(p + "gItemOpen");
    tree_ = findWidget<NUX::GUI::treeview>(p + "gTree");
    auto* host = findWidget<NUX::GUI::widgetgroup>(p + "gPanelHost");
    if (!reportMissing("gwMotion"))
        return false;
    applicationInterface* app = frameworkApplication();
    if (!animation_.widgetInit(p + "Play", gui, app) || !frameSlider_.widgetInit(p + "gTimeLine", gui, app) ||
        !distance_.init(app, gui, p + "_gVolumeDistance", true))
        return false;
    if (animation_.container != nullptr)
        cmd->addWidget(animation_.container);
    animation_.addStartDelegate(gwWizardContainerMotion::myStateNumber,
                                panelDelegate(new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwMotion::onPlayDelegate>)));
    animation_.addStopDelegate(gwWizardContainerMotion::myStateNumber,
                               panelDelegate(new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwMotion::onStopDelegate>)));
    // The range is 0 to 0 until selectMotion knows how many frames there are. The handler is
    // attached after the first value is set, so setting up the slider moves no arch.
    frameSlider_.minimum = 0.0f;
    frameSlider_.maximum = 0.0f;
    frameSlider_.step = 1.0f;
    frameSlider_.decimals = 0;
    frameSlider_.showDefaultButton(false);
    frameSlider_.setValue(0.0f, false);
    frameSlider_.valueChangeDelegate =
        panelDelegate(new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwMotion::onSliderChanged>));
    if (frameSlider_.container != nullptr)
        host->addWidget(frameSlider_.container);
    distance_.addVisibleState(gwWizardContainerMotion::myStateNumber);
    distance_.setCheckboxTooltip(true);
    // The prefix already ends in an underscore, so the full name starts with
    // "gwMotion__gVolumeDistance", with two of them. It has to match the prefix given to
    // distance_.init above.
    if (NUX::GUI::widget* box = gui->getWidget(p + "_gVolumeDistance_gVolumeDistanceBox"))
        host->addWidget(box);
    bindClick<&gwMotion::onOpen>(open_, this);
    widgetLayout.setWidthSizeLayout(NUX::GUI::layout::SIZE_FILL, 0.0f, true);
    setGuiLanguage();
    return true;
}

void gwMotion::setGuiLanguage()
{
    distance_.setGuiLanguage();
    animation_.setGuiLanguage();
    frameSlider_.setCaption(text(frameText));
    if (open_ != nullptr)
        open_->setToolTip(text(openTipText));
}

// Reloads one arch for the scene index in showIndex and refills arches_ and copies_. The models
// still need placing afterwards: callers follow up with applyFrame, directly or through
// refreshMotionTree.
void gwMotion::loadArch(unsigned int arch)
{
    arch &= 1u;
    // In the order placeArches follows.
    occlusion::loadArch(scene, arch, arches_[arch], copies_[arch],
                        [this, arch](occlusion::archModels& out) { container_.archModels(arch, showIndex[arch], out); });
}

// The arches are loaded before refreshMotionTree, because that call ends in showFrame(0), which
// places the loaded models and measures their distances.
void gwMotion::show()
{
    gwDisplaySG::show();
    container_.showBothArches();
    // A copy is taken, so opening another file on the page leaves the case's motions alone.
    // Without a stored descriptor the page keeps what it has.
    if (const NUX::COMMON::motionDescriptor* stored = container_.caseMotions())
        motions_ = *stored;
    scene.clear();
    for (unsigned int arch = 0; arch < 2; ++arch) {
        showIndex[arch] = container_.shownScene(arch);
        loadArch(arch);
    }
    // Called only while the distances are hidden, so that a visit starts with them shown.
    if (!distance_.shown.cV())
        distance_.onShowHide(nullptr);
    if (NUX::GUI::sceneView* view = getSceneView()) {
        NUX::MATH::axisAlignedBox3<float> box;
        if (scene.computedBoundingBoxRef(box, displaySG::noJaw) && !box.isNull())
            view->frame(box.getCenter(), box.getRadius());
    }
    refreshMotionTree();
}

// Swaps the models of one arch while keeping the selected motion and frame. The colours go first,
// while the old copies still exist, and applyFrame then moves the new models to the pose the other
// jaw already has.
void gwMotion::onShowIndexChange(unsigned int index, workSheet::CROWN_SET arch)
{
    clearDistanceColours();
    const unsigned int a = unsigned(arch) & 1u;
    showIndex[a] = index;
    loadArch(a);
    applyFrame(frame_);
    // The distance models point at the arch's copies: they are rebuilt
    // even while a motion plays, which then draws no colours.
    rebuildMotionDistanceModels();
    if (animation_.isStarted())
        clearDistanceColours();
    refresh();
}

// Empties the page in dependency order: playback ends while the arches are still there, and the
// models are released before the tree is refreshed.
void gwMotion::onNew()
{
    if (animation_.isStarted())
        animation_.stop();
    setPlaying(false);
    clearDistanceColours();
    gwDisplaySG::onNew();
    distance_.onNew();
    // One row per arch. The distance models point into copies_, so they are cleared before the
    // copies are.
    for (std::uint64_t row = 0; row < 2; ++row)
        distance_.distance.clear(row);
    for (auto& copies : copies_)
        copies.clear();
    // With empty records placeArches finds no model to place, which lets refreshMotionTree run
    // safely at the end of this method.
    arches_ = {};
    animation_.onNew();
    motions_.motions.clear();
    motionMatrices_ = {matrix4f(true), matrix4f(true)};
    selected_ = -1;
    frame_ = 0;
    refreshMotionTree();
}

// Rebuilds the rows from motions_ and leaves no motion selected, so the jaws return to their
// unmoved pose. Call it after every change of motions_, since selected_ and the rows are indices
// into that list.
void gwMotion::refreshMotionTree()
{
    filling_ = true;
    if (tree_ != nullptr) {
        tree_->clear();
        for (std::size_t i = 0; i < motions_.motions.size(); ++i) {
            const auto& m = motions_.motions[i];
            // The row carries the motion's index, which onTreeClick reads back from userFlags. A
            // row that could not be made is skipped without shifting the indices of those after
            // it.
            NUX::GUI::item* row = tree_->attachItem(nullptr, m.name + u" - " + m.file, NUX::wstring(), int(i), false);
            if (row == nullptr)
                continue;
            NUX::SYSTEM::INPUT::inputEventDelegate d(this, NUX::SYSTEM::stubOf<&gwMotion::onTreeClick>);
            row->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
        }
    }
    filling_ = false;
    selectMotion(-1);
}

// Selects the clicked row's motion if the tree lists that row as selected. Without an event, the
// first selected row is taken.
void gwMotion::onTreeClick(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    const auto* row = event != nullptr ? reinterpret_cast<const NUX::GUI::widget*>(event->source) : nullptr;
    if (tree_ == nullptr)
        return;
    for (NUX::GUI::item* selectedRow : tree_->getSelectedItems())
        if (row == nullptr || static_cast<const NUX::GUI::widget*>(selectedRow) == row) {
            selectMotion(int(selectedRow->userFlags.getMask()));
            return;
        }
}

// Makes a motion current and shows its first frame. An index outside the list means none: with 3
// motions, 3 and -1 both give -1. Playback is stopped first, so update cannot go on stepping
// through the previous motion.
void gwMotion::selectMotion(int index)
{
    if (animation_.isStarted())
        animation_.stop();
    animation_.onNew();
    selected_ = index >= 0 && std::size_t(index) < motions_.motions.size() ? index : -1;
    const std::size_t frames = selected_ >= 0 ? motions_.motions[std::size_t(selected_)].keys.size() : 0;
    filling_ = true;
    // The slider counts frames from zero: 120 keys give 0 to 119, while one key or none gives 0 to
    // 0. filling_ keeps onSliderChanged quiet meanwhile, and showFrame(0) below does the work
    // once.
    frameSlider_.maximum = frames > 0 ? float(frames - 1) : 0.0f;
    frameSlider_.setValue(0.0f, false);
    filling_ = false;
    showFrame(0);
}

// Each transform is computed afresh from the model's own matrix, never from its last transform, so
// calling this for every frame adds up no error.
void gwMotion::placeArches()
{
    // Each model at its own matrix (a stage's tooth matrix), moved with its jaw.
    for (unsigned int arch = 0; arch < 2; ++arch) {
        const auto set = workSheet::CROWN_SET(arch);
        const occlusion::archModels& m = arches_[arch];
        // Running positions within each mesh type. With a base and two stage models, the base is
        // model 0 and the stages are 1 and 2, while teeth count separately from crown 0. A tooth
        // without a mesh takes no position, so skipping it must not advance the counter.
        std::size_t model = 0, crown = 0;
        auto place = [&](displaySG::meshType type, std::size_t& i, const matrix4f& own) {
            if (i < scene.getSize(type, set))
                scene.getModelData(type, set, i++)->transform = own * motionMatrices_[arch];
        };
        if (m.base != nullptr)
            place(displaySG::MESH_MODEL, model, matrix4f(true));
        for (const auto& stage : m.stageModels)
            place(displaySG::MESH_MODEL, model, stage.second);
        for (const auto& tooth : m.teeth)
            if (tooth.first != nullptr)
                place(displaySG::MESH_CROWN, crown, tooth.second);
    }
}

// Sets the jaw matrices and moves the drawn models, but measures nothing, which is why playback
// can call it for each update. With no motion, or one without keys, both jaws get the identity and
// the frame is 0.
void gwMotion::applyFrame(int index)
{
    if (selected_ < 0 || motions_.motions[std::size_t(selected_)].keys.empty()) {
        motionMatrices_ = {matrix4f(true), matrix4f(true)};
        frame_ = 0;
        placeArches();
        return;
    }
    const auto& keys = motions_.motions[std::size_t(selected_)].keys;
    // Frame numbers from the slider or the animation are held within the motion.
    frame_ = std::clamp(index, 0, int(keys.size()) - 1);
    motionMatrices_ = {keys[std::size_t(frame_)].upper, keys[std::size_t(frame_)].lower};
    placeArches();
}

// The full step for a jaw at rest: place the models, then measure again, since the old distances
// belong to the previous pose.
void gwMotion::showFrame(int index)
{
    applyFrame(index);
    rebuildMotionDistanceModels();
}

void gwMotion::onSliderChanged()
{
    if (!filling_)
        showFrame(int(frameSlider_.getValue()));
}

// Measures the distances for the pose in motionMatrices_. It multiplies in the same order as
// placeArches, so measured and drawn poses agree.
void gwMotion::rebuildMotionDistanceModels()
{
    for (unsigned int arch = 0; arch < 2; ++arch) {
        // Works on a copy: multiplying into arches_ itself would add the jaw's motion again at
        // each call.
        occlusion::archModels moved = arches_[arch];
        for (auto& tooth : moved.teeth)
            tooth.second = tooth.second * motionMatrices_[arch];
        for (auto& model : moved.stageModels)
            model.second = model.second * motionMatrices_[arch];
        occlusion::buildOcclusionDistanceModels(distance_.distance, arch, moved);
        // The base has no matrix of its own in the record, so its jaw matrix is set on the
        // distance model, after that model has been built.
        if (moved.base != nullptr)
            distance_.distance.updateTransform(arch, occlusion::basePlace, motionMatrices_[arch]);
    }
    // measureBoth stands first so that it runs even while the distances are hidden; coloured_ then
    // also needs them to be shown.
    coloured_ = occlusion::measureBoth(distance_.distance) && distance_.shown.cV();
}

void gwMotion::clearDistanceColours()
{
    for (auto& copies : copies_)
        for (auto& c : copies)
            occlusion::clearColours(c);
    coloured_ = false;
}

// Raises or lowers both flags together. While busy is set, onOpen refuses to open a file and
// distanceAt reads nothing out.
void gwMotion::setPlaying(bool on)
{
    if (applicationStateManagerInterface* m = stateManager()) {
        if (m->busy.cV() != on)
            m->busy = on;
        if (m->animationPlaying.cV() != on)
            m->animationPlaying = on;
    }
}

void gwMotion::onPlay()
{
    if (selected_ < 0) {
        // Nothing to play: the loop ends, the window stays free.
        animation_.stopLoop();
        if (animation_.isStarted())
            animation_.stop();
        const applicationInterface* app = frameworkApplication();
        NUX::SYSTEM::winBase::messageBox(app != nullptr ? NUX::wstring(app->getCaption()) : NUX::wstring(),
                                         text(noMotionText), NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
        return;
    }
    setPlaying(true);
    // While the jaws move no distances are drawn.
    clearDistanceColours();
}

// motionMatrices_ still holds the last frame played, so the distances come back for the pose in
// which the jaws stopped.
void gwMotion::onStop()
{
    setPlaying(false);
    if (selected_ >= 0)
        rebuildMotionDistanceModels();
}

// Gives the distance under the pointer and keeps it in pointerDistance_. The result is NaN, with
// the tooltip hidden, when there is no view, no colours are drawn, a motion plays or the program
// is busy.
float gwMotion::distanceAt(float x, float y)
{
    pointerDistance_ = std::numeric_limits<float>::quiet_NaN();
    const applicationInterface* app = frameworkApplication();
    NUX::GUI::sceneView* view = getSceneView();
    // A playing motion draws no colours: nothing to read out.
    if (view == nullptr || !coloured_ || animation_.isStarted() ||
        (app != nullptr && app->stateManager != nullptr && app->stateManager->busy.cV())) {
        distance_.showTooltip(false);
        return pointerDistance_;
    }
    pointerDistance_ = pointerReadout::readOut(distance_, scene, *view, x, y, text(pointerText));
    return pointerDistance_;
}

bool gwMotion::update()
{
    if (isShownOnScreen())
        if (NUX::GUI::sceneView* view = getSceneView())
            view->setManipulator(&pointer_);
    if (isShownOnScreen() && animation_.isStarted() && selected_ >= 0) {
        animation_.render();
        const auto& keys = motions_.motions[std::size_t(selected_)].keys;
        if (!keys.empty()) {
            const float t = animation_.getT();
            // Turns the animation's position into a key index: with 50 keys, t = 0.5 gives 25. At
            // t = 1 the product is 50, one past the end, so it is held at 49.
            applyFrame(std::min(int(std::floor(float(keys.size()) * t)), int(keys.size()) - 1));
        }
    }
    return gwDisplaySG::update();
}

// Replaces the page's motions with those of the file. If reading fails, the list is emptied, so
// neither the earlier motions nor a partly read set remains, and the user is told.
bool gwMotion::openMotions(const NUX::wstring& path)
{
    if (motions_.openFromXML(path)) {
        refreshMotionTree();
        return true;
    }
    motions_.motions.clear();
    refreshMotionTree();
    const applicationInterface* app = frameworkApplication();
    NUX::SYSTEM::winBase::messageBox(app != nullptr ? NUX::wstring(app->getCaption()) : NUX::wstring(),
                                     text(unreadableText), NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
    return false;
}

void gwMotion::onOpen(const NUX::SYSTEM::INPUT::inputEvent*)
{
    const applicationStateManagerInterface* m = stateManager();
    if (m != nullptr && m->busy.cV())
        return;
    NUX::wstring path;
    // A cancelled dialog or an empty path leaves the present motions as they are.
    if (!NUX::SYSTEM::winBase::openDialog(path, u"Xml file (*.xml)|*.xml", NUX::wstring(), NUX::wstring()) ||
        path.empty())
        return;
    openMotions(path);
}

// The motions are stored before onNew, which clears them. Without a case there is nowhere to store
// them and the page is just emptied.
void gwMotion::onNext(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (NUX::COMMON::motionDescriptor* stored = container_.caseMotions())
        *stored = motions_;
    onNew();
}

// ---- gwWizardContainerMotion

gwWizardContainerMotion::gwWizardContainerMotion(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball)
    : gwWizardContainer(parent, "gwWizardContainerMotion", trackball)
{
    setMyState(noState, 0, 0, myStateNumber);
}

// The rule's delegate points at this container, so it is released before the members go.
gwWizardContainerMotion::~gwWizardContainerMotion() { stateRule_.evaluationDelegate = {}; }

bool gwWizardContainerMotion::widgetsInit()
{
    page_ = std::make_unique<gwMotion>(static_cast<gwWizardContainer*>(this), getTrackball(), *this);
    // The page gets its owner, container and scene view before widgetsInitWithPage is handed the
    // page.
    page_->owner = static_cast<gwWizardContainer*>(this);
    page_->container = this;
    page_->setSceneView(getSceneView());
    if (!widgetsInitWithPage(*page_, titleText))
        return false;
    setCommandWidthMinMax(360.0f, 400.0f);
    applicationInterface* app = frameworkApplication();
    if (app != nullptr && app->stateManager != nullptr) {
        using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
        stateRule_.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
        stateRule_.evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gwWizardContainerMotion::onStateChanged>, NUX::SYSTEM::toArgument(&stateRule_)));
        // Evaluated once right away, so a container built while its state is already current does
        // not have to wait for the next change.
        stateRule_.setDirty();
        stateRule_.evaluate();
    }
    return true;
}

// Acts only on entering and leaving: loaded_ remembers which side the container is on, so a change
// between two other states does nothing, and a repeated evaluation within its own state does not
// reload the page.
void gwWizardContainerMotion::onStateChanged(NUX::SYSTEM::engineBase<bool>* rule)
{
    const applicationInterface* app = frameworkApplication();
    const bool mine = app != nullptr && app->stateManager != nullptr &&
                      app->stateManager->currentState.cV() == getMyState();
    rule->setValue(mine);
    if (mine && !loaded_) {
        show();
    } else if (!mine && loaded_) {
        loaded_ = false;
        if (page_ != nullptr)
            page_->onNew();
    }
}

// Ignored while the page is not loaded, because show reads the shown scenes itself on the next
// visit.
void gwWizardContainerMotion::onShownScenesChanged()
{
    if (loaded_ && page_ != nullptr)
        occlusion::followShownScenes(*page_, [this](unsigned int arch) { return shownScene(arch); });
}

void gwWizardContainerMotion::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
    refreshGui();
}

void gwWizardContainerMotion::show()
{
    // Set here rather than in onStateChanged, so a direct call of show also counts as loaded and
    // the page is emptied when the state is left.
    loaded_ = true;
    gwWizardContainer::show();
    if (page_ != nullptr)
        page_->show();
    refreshGui();
}
