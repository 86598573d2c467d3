/*
 * Colours one mesh by its distance to another and shows a legend, a range slider, summary figures
 * and the distance under the pointer. addReferenceTest copies both meshes into the page, registers
 * them with the legend's distance measurement and calls updateComparison, which measures,
 * refreshes the colours and gathers the figures. Moving the slider repeats only that last step.
 * The loaded_ flag holds back measuring and the pointer read-out until a pair is in place, and
 * onNew clears it. The container creates the page and gives it the scene view before the widgets
 * are built.
 */
#include "framework_types/pages/gw3DComparison.h"

#include "framework_types/applicationInterface.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"

#include <cfloat>
#include <cmath>

#include <limits>

namespace NUX::COMMON {

namespace {
constexpr int titleText = 9316;
constexpr int largestText = 9317;
constexpr int meanText = 9318;
constexpr int insideText = 9319;
constexpr int noModelsText = 9320;
constexpr int rangeText = 9321;
constexpr int pointerText = 11400;
using vd = MESH::ALGO::MEASUREMENT::volumeDistance;
} // namespace

gw3DComparison::gw3DComparison(SYSTEM::winBase* parent, CAM::trackballNode* trackball, const std::string& name_,
                               ulong32 state)
    : gwDisplaySG(parent, trackball, name_, state)
{
    // The pointer's moves over the view read the distance out.
    pointer_.moved = [this](float x, float y) {
        if (isShownOnScreen())
            distanceAt(x, y);
    };
}

float gw3DComparison::distanceAt(float x, float y)
{
    // NaN stands for no distance. It is stored first so that an early return does not leave the
    // previous reading in place.
    pointerDistance_ = std::numeric_limits<float>::quiet_NaN();
    const applicationInterface* app = frameworkApplication();
    GUI::sceneView* view = getSceneView();
    // Nothing is read out while the state manager is busy. A missing application or state manager
    // does not block the read-out.
    if (view == nullptr || !loaded_ || (app != nullptr && app->stateManager != nullptr && app->stateManager->busy.cV()))
        return pointerDistance_;
    pointerDistance_ = pointerReadout::readOut(legend_, scene, *view, x, y, text(pointerText));
    return pointerDistance_;
}

gw3DComparison::~gw3DComparison()
{
    // The scene was given the address of the member test, so it is emptied before the members are
    // destroyed.
    scene.clear();
}

bool gw3DComparison::widgetsInit()
{
    if (!loadDescriptor("gw3DComparison", prefix()))
        return false;
    missing_.clear();
    auto* panel = findWidget<GUI::panel>(prefix() + "gPanel");
    info_ = findWidget<GUI::label>(prefix() + "gInfo");
    if (!reportMissing("gw3DComparison"))
        return false;
    GUI::guiController* gui = getGui();
    // The slider's container exists only after this call succeeds, so adopting it into the panel
    // and setting its limits come later.
    if (!range_.widgetInit(prefix() + "gRange", gui, frameworkApplication())) {
        missing_.push_back(prefix() + "gRange");
        return reportMissing("gw3DComparison");
    }
    adoptWidget(panel, range_.container);
    range_.showSlider(true, true);
    range_.minimum = 0.1f, range_.maximum = 5.0f, range_.step = 0.1f, range_.defaultValue = 1.0f;
    range_.setValue(1.0f, false);
    // Attached after the start value is set, so that value cannot set off a comparison while the
    // legend is not yet initialised.
    range_.valueChangeDelegate = SYSTEM::sharedPointer<SYSTEM::delegate>(
        new SYSTEM::delegate(this, SYSTEM::stubOf<&gw3DComparison::onRangeChange>));
    if (!legend_.init(frameworkApplication(), gui, prefix() + "gDistance", true)) {
        missing_.push_back(prefix() + "gDistance_gVolumeDistanceBox");
        return reportMissing("gw3DComparison");
    }
    adoptWidget(panel, gui->getWidget(prefix() + "gDistance_gVolumeDistanceBox"));
    legend_.addVisibleState(myState);
    // The result is held back so that the captions are set even when the base class reports a
    // failure.
    const bool ok = gwDisplaySG::widgetsInit();
    setGuiLanguage();
    return ok;
}

void gw3DComparison::setGuiLanguage()
{
    range_.setCaption(text(rangeText));
    legend_.setGuiLanguage();
    showInfo();
}

void gw3DComparison::draw()
{
    // The manipulator is set again at each draw while the page is visible, which gives the pointer
    // back to this page if the view was handed another one.
    if (isShownOnScreen())
        if (GUI::sceneView* view = getSceneView())
            view->setManipulator(&pointer_);
}
void gw3DComparison::onLastMileRender() {}
void gw3DComparison::show()
{
    gwDisplaySG::show();
    if (GUI::sceneView* view = getSceneView())
        view->setManipulator(&pointer_);
}

void gw3DComparison::onNew()
{
    gwDisplaySG::onNew();
    // The legend is reset before the two meshes are emptied, because its measurement was given
    // pointers to both nodes.
    legend_.onNew();
    reference.getEditMesh()->clear();
    test.getEditMesh()->clear();
    stats_ = {};
    loaded_ = false;
    range_.onNew();
    // Comes last, when loaded_ and the figures are already reset, so the label changes to the text
    // for no models.
    showInfo();
}

bool gw3DComparison::addReferenceTest(MESH::EDITING::editMeshNode* ref, MESH::EDITING::editMeshNode* compared)
{
    // Counting live faces also refuses a mesh whose faces are all marked deleted. The test
    // precedes any change, so a refused pair leaves the comparison on show as it was.
    if (ref == nullptr || compared == nullptr || ref->getEditMesh()->liveFn() == 0 ||
        compared->getEditMesh()->liveFn() == 0)
        return false;
    // Scene and legend let go of the old pair before the meshes behind them are overwritten.
    scene.clear();
    legend_.onNew();
    *reference.getEditMesh() = *ref->getEditMesh();
    *test.getEditMesh() = *compared->getEditMesh();
    // The distance colours replace the surface colour of the compared model.
    test.getMeshMaterial()->colorMaterial.set(RENDERING::RENDERSTATE::COLOR_MATERIAL_AMBIENT_AND_DIFFUSE,
                                              RENDERING::RENDERSTATE::FACE_FRONT_AND_BACK);
    // Both nodes are prepared, although only test is drawn, since reference still takes part in
    // the measurement.
    for (MESH::EDITING::editMeshNode* node : {&reference, &test}) {
        node->getEditMesh()->computeEVEF();
        node->computeVertexFaceNormalizedNormals(true);
        node->invalidateRenderData();
    }
    // Only the compared model is drawn: it carries the colours, and the
    // reference would hide them where the two surfaces meet.
    scene.addModelFromMesh(displaySG::MESH_MODEL, workSheet::UPPER_CROWN, 0, &test, 0, 0);
    SYSTEM::flags<int> measured, obstacle;
    measured.setFlag(vd::MODEL_MEASURED);
    obstacle.setFlag(vd::MODEL_OBSTACLE);
    // The compared mesh has to stay model 0, because updateComparison fetches its distances with
    // getModelData(0, 0).
    legend_.distance.addModel(0, &test, measured, 0);
    legend_.distance.addModel(1, &reference, obstacle, 0);
    loaded_ = true;
    ++comparisons;
    return updateComparison();
}

bool gw3DComparison::updateComparison()
{
    stats_ = {};
    if (!loaded_) {
        showInfo();
        return false;
    }
    // The range must be in place before updateMesh, or the colours would follow the previous
    // slider position.
    legend_.distance.range = range_.getValue();
    legend_.setGuiLanguage();
    const bool measured = legend_.updateMesh(&test);
    // Marks the colours as changed and drops the render data, without which the view could go on
    // drawing the old colours.
    test.getEditMesh()->setVertexColorsAreUpdatedFlag(true);
    test.invalidateRenderData();
    if (const vd::modelData* d = legend_.distance.getModelData(0, 0); measured && d != nullptr) {
        double sum = 0.0;
        stats_.smallest = FLT_MAX;
        stats_.largest = -FLT_MAX;
        for (float value : d->vertexDistance) {
            // FLT_MAX is treated like a non-finite value, as a vertex without a distance. Such
            // vertices enter neither the extremes nor the mean.
            if (!std::isfinite(value) || value == FLT_MAX)
                continue;
            stats_.smallest = std::min(stats_.smallest, value);
            stats_.largest = std::max(stats_.largest, value);
            // Signs are dropped for the mean only: distances of -0.2, 0.1 and 0.6 give a smallest
            // of -0.2, a largest of 0.6 and a mean of 0.3.
            sum += std::abs(value);
            ++stats_.vertices;
        }
        // Without a usable vertex the figures are reset, so the FLT_MAX start values never reach
        // the label.
        if (stats_.vertices > 0)
            stats_.meanAbsolute = float(sum / double(stats_.vertices));
        else
            stats_ = {};
    }
    showInfo();
    return measured;
}

void gw3DComparison::onRangeChange() { updateComparison(); }

void gw3DComparison::showInfo()
{
    if (info_ == nullptr)
        return;
    // The vertex count also covers a loaded pair whose measurement failed, since updateComparison
    // clears the figures first.
    if (!loaded_ || stats_.vertices == 0) {
        info_->setCaption(text(noModelsText), true);
        return;
    }
    // Clamping at zero keeps each line to its own side of the surface: with distances from 0.1 to
    // 0.6, the inside line shows 0 and not 0.1.
    info_->setCaption(text(largestText) + u" " + millimetreText(std::max(stats_.largest, 0.0f)) + u"\n" +
                          text(insideText) + u" " + millimetreText(std::min(stats_.smallest, 0.0f)) + u"\n" +
                          text(meanText) + u" " + millimetreText(stats_.meanAbsolute),
                      true);
}

// ---- gwWizardContainer3DComparison

gwWizardContainer3DComparison::gwWizardContainer3DComparison(SYSTEM::winBase* parent, const std::string& name,
                                                             CAM::trackballNode* trackball)
    : gwWizardContainer(parent, name, trackball)
{
}

gwWizardContainer3DComparison::~gwWizardContainer3DComparison() = default;

bool gwWizardContainer3DComparison::widgetsInit()
{
    page_ = std::make_unique<gw3DComparison>(this, getTrackball(), getName() + "Page", getMyState());
    page_->container = this;
    // The page needs the view before its widgets are built and shown, as its draw, show and
    // distanceAt all ask for it.
    page_->setSceneView(getSceneView());
    return widgetsInitWithPage(*page_, titleText);
}

void gwWizardContainer3DComparison::setGuiLanguage() { gwWizardContainer::setGuiLanguage(); }

void gwWizardContainer3DComparison::show()
{
    gwWizardContainer::show();
    ++shown_;
}

void gwWizardContainer3DComparison::onNew() { gwWizardContainer::onNew(); }
void gwWizardContainer3DComparison::onPrev(const SYSTEM::INPUT::inputEvent* e) { gwWizardContainer::onPrev(e); }
void gwWizardContainer3DComparison::onNext(const SYSTEM::INPUT::inputEvent* e) { gwWizardContainer::onNext(e); }
void gwWizardContainer3DComparison::onCancel(const SYSTEM::INPUT::inputEvent* e) { gwWizardContainer::onCancel(e); }

} // namespace NUX::COMMON
