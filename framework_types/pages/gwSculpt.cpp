/*
 * Sculpts one mesh with brush strokes from the 3D view and keeps count of those that can still be
 * undone. The view's drags reach the sculpt panel through forwarder_, and the panel reports back
 * through delegates: onStroke renews the mesh and the caption, delegateSave ends the undo history.
 * Panel and page share descriptor, whose history getStrokeCount reads. setModel brings in the
 * meshes, which the page does not own. The container below builds the page, gives it the scene
 * view before its widgets are set up, and adds up strokes at Next.
 */
#include "framework_types/pages/gwSculpt.h"

#include "framework_types/applicationInterface.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"

#include <cstdio>

using NUX::COMMON::displaySG;

namespace {
constexpr int titleText = 9297;
constexpr int noModelText = 9314;
constexpr int strokesText = 9315;
} // namespace

gwSculpt::gwSculpt(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name_,
                   NUX::ulong32 state)
    : gwAppWindowInterface(parent, trackball, CAM_MODE_TRACKBALL),
      scene(static_cast<displaySG::APPLICATION_STATE>(state)), name(name_), myState(state),
      gate_(static_cast<NUX::GUI::widget*>(this))
{
    NUX::GUI::window::setName(NUX::GUI::widen(name));
}

gwSculpt::~gwSculpt()
{
    // The view and the meshes are not owned by the page, so the links to them are cut here, before
    // the members they point at are destroyed.
    if (getSceneView() != nullptr) {
        getSceneView()->setManipulator(nullptr); // the view must not keep the forwarder
        getSceneView()->removePickable(model_);
    }
    sculpt.modifier.setNode(nullptr);
    scene.clear();
    scene.root().disconnect();
    gate_.disconnect();
}

bool gwSculpt::init() { return gwAppWindowInterface::init(); }

bool gwSculpt::widgetsInit()
{
    const std::string p = name + "_";
    if (!loadDescriptor("gwSculpt", p))
        return false;
    missing_.clear();
    auto* panel = findWidget<NUX::GUI::panel>(p + "gPanel");
    info_ = findWidget<NUX::GUI::label>(p + "gInfo");
    if (!reportMissing("gwSculpt"))
        return false;
    NUX::GUI::guiController* gui = getGui();
    if (!sculpt.init(gui)) {
        // This box is looked up by the panel's init and not by findWidget, so its id is entered by
        // hand for reportMissing to name.
        missing_.push_back("gSculpt_gSculptBox");
        return reportMissing("gwSculpt");
    }
    NUX::COMMON::adoptWidget(panel, gui->getWidget("gSculpt_gSculptBox"));
    if (!distance.init(frameworkApplication(), gui, p + "gDistance", true)) {
        missing_.push_back(p + "gDistance_gVolumeDistanceBox");
        return reportMissing("gwSculpt");
    }
    NUX::COMMON::adoptWidget(panel, gui->getWidget(p + "gDistance_gVolumeDistanceBox"));
    distance.addVisibleState(myState);
    widgetsEngineInit();
    if (getSceneView() != nullptr && scene.init(this, 0)) {
        // The scene root is taken from where init placed it and hung under gate_, so this page's
        // models reach the view's root only through the gate.
        scene.root().disconnect();
        scene.root().connect(&gate_, false);
        gate_.connect(&getSceneView()->root(), false);
    }
    showInfo();
    return gwAppWindowInterface::widgetsInit();
}

// Ties the panel to this page under the key myState. A partly finished stroke and a finished undo
// or redo both end in onStroke, as each changes the mesh and the count; finished work ends in
// delegateSave.
void gwSculpt::widgetsEngineInit()
{
    using NUX::SYSTEM::delegate;
    sculpt.setSculptDescriptor(myState, &descriptor);
    sculpt.setWorkPartialDoneDelegate(myState, panelDelegate(new delegate(this, NUX::SYSTEM::stubOf<&gwSculpt::onStroke>)));
    sculpt.setFinishUndoRedoDelegate(myState, panelDelegate(new delegate(this, NUX::SYSTEM::stubOf<&gwSculpt::onStroke>)));
    sculpt.setWorkDoneDelegate(myState, panelDelegate(new delegate(this, NUX::SYSTEM::stubOf<&gwSculpt::delegateSave>)));
}

void gwSculpt::setGuiLanguage()
{
    sculpt.setGuiLanguage();
    distance.setGuiLanguage();
    showInfo();
}

void gwSculpt::draw() {}
void gwSculpt::onLastMileRender() {}

void gwSculpt::show()
{
    gwAppWindowInterface::show();
    if (getSceneView() != nullptr)
        getSceneView()->setManipulator(&forwarder_);
}

// The forwarder is set again on each call while the page is shown, so the brush gets the drags
// back even if another manipulator was put in the view after show().
bool gwSculpt::update()
{
    if (getSceneView() != nullptr && gate_.isPageShown())
        getSceneView()->setManipulator(&forwarder_);
    return gwAppWindowInterface::update();
}

void gwSculpt::onNew()
{
    setModel(nullptr, nullptr);
    descriptor.clear();
    sculpt.onNew();
    distance.onNew();
    strokes.clear();
    showInfo();
}

void gwSculpt::setModel(NUX::MESH::EDITING::editMeshNode* model, NUX::MESH::EDITING::editMeshNode* antagonist)
{
    // The old mesh must leave the view's pickables while model_ still points at it.
    if (getSceneView() != nullptr && model_ != nullptr)
        getSceneView()->removePickable(model_);
    scene.clear();
    distance.onNew();
    // The history holds strokes of the former mesh, and undoing them on the new one would be
    // wrong.
    descriptor.clear();
    model_ = model;
    antagonist_ = antagonist;
    if (model_ != nullptr) {
        scene.addModelFromMesh(displaySG::MESH_MODEL, workSheet::UPPER_CROWN, 0, model_, 0, 0);
        // Only the sculpted mesh becomes pickable; the antagonist is shown and measured against
        // but takes no strokes.
        if (getSceneView() != nullptr)
            getSceneView()->addPickable(model_);
    }
    if (antagonist_ != nullptr) {
        scene.addModelFromMesh(displaySG::MESH_ANTAGONIST, workSheet::LOWER_CROWN, 0, antagonist_, 0, 0);
        using vd = NUX::MESH::ALGO::MEASUREMENT::volumeDistance;
        NUX::SYSTEM::flags<int> measured, obstacle;
        measured.setFlag(vd::MODEL_MEASURED);
        obstacle.setFlag(vd::MODEL_OBSTACLE);
        // Index 0 is the mesh whose distances are measured, index 1 the one they are measured to.
        distance.distance.addModel(0, model_, measured, 0);
        distance.distance.addModel(1, antagonist_, obstacle, 0);
        distance.updateMesh(model_);
    }
    // Also called with null, so that the panel lets go of a mesh the page no longer shows.
    sculpt.setActiveState(myState, model_);
    showInfo();
}

NUX::GUI::toolbox* gwSculpt::getToolbox() const
{
    NUX::GUI::guiController* gui = getGui();
    return gui != nullptr ? dynamic_cast<NUX::GUI::toolbox*>(gui->getWidget("gSculpt_gSculptBox")) : nullptr;
}

std::size_t gwSculpt::getStrokeCount() const
{
    // The history's first record is the model before the first stroke.
    const std::size_t records = descriptor.history.getUndoStack().size();
    // Four records mean three strokes. The test for an empty history matters because the type is
    // unsigned: 0 - 1 would wrap to a huge count.
    return records > 0 ? records - 1 : 0;
}

void gwSculpt::onStroke()
{
    meshesChanged();
    showInfo();
}

void gwSculpt::meshesChanged()
{
    if (model_ != nullptr) {
        // Moved vertices make the old normals wrong, so they are computed before the render data
        // is marked stale. Distances are renewed only with an antagonist, since setModel registers
        // the models for measuring only then.
        model_->computeVertexFaceNormalizedNormals(true);
        model_->invalidateRenderData();
        if (antagonist_ != nullptr)
            distance.updateMesh(model_);
    }
}

void gwSculpt::showInfo()
{
    // The label is null until widgetsInit has found it, and calls before that do nothing.
    if (info_ == nullptr)
        return;
    if (model_ == nullptr)
        info_->setCaption(text(noModelText), true);
    else
        info_->setCaption(text(strokesText) + u" " + NUX::GUI::widen(std::to_string(getStrokeCount())), true);
}

void gwSculpt::onUndo(const NUX::SYSTEM::INPUT::inputEvent* event) { sculpt.onUndo(event); }
void gwSculpt::onRedo(const NUX::SYSTEM::INPUT::inputEvent* event) { sculpt.onRedo(event); }

// Steps back until only the record from before the first stroke is left. A failing undo also ends
// the loop, which would otherwise spin on an unchanged count. onStroke then renews normals,
// distances and caption once for all the steps.
void gwSculpt::onPrev(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // Back leaves the model as it came.
    while (getStrokeCount() > 0 && sculpt.modifier.undo()) {
    }
    onStroke();
}

void gwSculpt::onNext(const NUX::SYSTEM::INPUT::inputEvent*) { delegateSave(); }

void gwSculpt::delegateSave()
{
    // The count is taken before clear() empties the history. Keeping 3 strokes and later 2 more
    // makes the entry 5; a missing entry starts at 0. The mesh itself is not touched, but undo no
    // longer reaches these strokes.
    strokes[myState] += getStrokeCount();
    descriptor.clear();
    showInfo();
}

// Puts the panel's enabled value into the rule, whose answer comes from evaluateNextEngineParams:
// false during a drag, so Next cannot cut a stroke in half.
void gwSculpt::addNextEngineParams(NUX::SYSTEM::engineBase<bool>* rule)
{
    if (rule != nullptr)
        rule->addEntry("SCULPT_ENABLED",
                       static_cast<NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>*>(&sculpt.enabled));
}

bool gwSculpt::evaluateNextEngineParams(NUX::SYSTEM::engineBase<bool>*) { return !sculpt.isDrag(); }

// ---- gwWizardContainerSculpt

gwWizardContainerSculpt::gwWizardContainerSculpt(NUX::SYSTEM::winBase* parent, const std::string& name,
                                                 NUX::CAM::trackballNode* trackball)
    : gwWizardContainer(parent, name, trackball)
{
}

gwWizardContainerSculpt::~gwWizardContainerSculpt() = default;

std::unique_ptr<gwSculpt> gwWizardContainerSculpt::createPage()
{
    return std::make_unique<gwSculpt>(this, getTrackball(), getName() + "Page", getMyState());
}

bool gwWizardContainerSculpt::widgetsInit()
{
    page_ = createPage();
    page_->owner = this;
    // The view has to be set first: gwSculpt::widgetsInit connects its scene only when it finds
    // one.
    page_->setSceneView(getSceneView());
    return widgetsInitWithPage(*page_, titleText);
}

void gwWizardContainerSculpt::setGuiLanguage() { gwWizardContainer::setGuiLanguage(); }
void gwWizardContainerSculpt::show() { gwWizardContainer::show(); }

void gwWizardContainerSculpt::onNew()
{
    gwWizardContainer::onNew();
    saved_ = 0;
}

void gwWizardContainerSculpt::onPrev(const NUX::SYSTEM::INPUT::inputEvent* event) { gwWizardContainer::onPrev(event); }

void gwWizardContainerSculpt::onNext(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    if (page_ != nullptr)
        saved_ += page_->getStrokeCount();
    gwWizardContainer::onNext(event);
}
