/*
 * Shows coloured copies of the case's two arches and reads out the distance under the pointer. The
 * container watches the program's current state; when its own state is entered, it has the program
 * show both arches and then calls the page's show. The page fetches each arch's models through the
 * container, copies them, hands the copies to the distance panel's measuring object and has both
 * arches measured. The distance models point at those copies, so an arch that is loaded again must
 * have its models rebuilt before the next measurement.
 */
#include "analysis/occlusionPage.h"

#include "framework_types/applicationInterface.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/readableText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

using NUX::COMMON::displaySG;

namespace {
constexpr int titleText = 338, leaveText = 784, pointerText = 11400;
constexpr const char* panelName = "gwocclusionInspection_gVolumeDistance";
} // namespace

// ---- gwOcclusionInspection

gwOcclusionInspection::gwOcclusionInspection(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball,
                                             gwWizardContainerOI& container)
    : gwDisplaySG(parent, trackball, "gwOcclusionInspection", gwWizardContainerOI::myStateNumber), container_(container)
{
    // The view may still hold this handler while the page is hidden, so moves count only while the
    // page is on screen. Positions are cut to whole pixels.
    pointer_.moved = [this](float x, float y) {
        if (isShownOnScreen())
            distanceAt(int(x), int(y));
    };
}

gwOcclusionInspection::~gwOcclusionInspection() = default;

bool gwOcclusionInspection::widgetsInit()
{
    if (!gwDisplaySG::widgetsInit())
        return false;
    NUX::GUI::guiController* gui = getGui();
    if (gui == nullptr || !loadDescriptor("occlusionLegend", ""))
        return false;
    missing_.clear();
    legend_ = findWidget<NUX::GUI::widget>("gOIwidgetgroup0");
    for (int i = 0; i < 6; ++i) {
        bands_[std::size_t(i)] = findWidget<NUX::GUI::panel>("gOIsupportPanel" + std::to_string(i));
        labels_[std::size_t(i)] = findWidget<NUX::GUI::label>("gOIlabel" + std::to_string(i));
    }
    auto* host = findWidget<NUX::GUI::widgetgroup>("gOIpanelHost");
    // host is used below without a check of its own, so this return has to stay ahead of
    // addWidget.
    if (!reportMissing("gwOcclusionInspection"))
        return false;
    // The distance panel (show and tool-tip switches, its own legend) sits in the page.
    if (!distance_.init(frameworkApplication(), gui, panelName, true))
        return false;
    distance_.addVisibleState(gwWizardContainerOI::myStateNumber);
    // The box is looked up under the panel's name plus a suffix. If it is not found, the page
    // still comes up, only without the box in its host.
    if (NUX::GUI::widget* box = gui->getWidget(std::string(panelName) + "_gVolumeDistanceBox"))
        host->addWidget(box);
    distance_.setCheckboxTooltip(true);
    widgetLayout.setWidthSizeLayout(NUX::GUI::layout::SIZE_FILL, 0.0f, true);
    mirrorLegend();
    return true;
}

void gwOcclusionInspection::setGuiLanguage()
{
    // The panel changes its language first, because the legend's captions are copied from it.
    distance_.setGuiLanguage();
    mirrorLegend();
}

// Colours and captions are copied, not shared, so this has to run again after anything that
// changes them in the panel. Bands and labels are null until widgetsInit has found them.
void gwOcclusionInspection::mirrorLegend()
{
    // Band 5 (top) shows the panel's entry 0, band 0 its entry 5.
    for (int band = 0; band < 6; ++band) {
        const int entry = 5 - band;
        const NUX::CORE::color c = distance_.getPanelColor(entry);
        if (bands_[std::size_t(band)] != nullptr)
            bands_[std::size_t(band)]->setColorNormal(c);
        if (labels_[std::size_t(band)] != nullptr) {
            labels_[std::size_t(band)]->setCaption(distance_.getLabel(entry), true);
            // The band's caption reads on its colour (the top band is white).
            labels_[std::size_t(band)]->setTextColorNormal(NUX::CORE::readableTextOn(c));
            labels_[std::size_t(band)]->setTextColorDisabled(NUX::CORE::readableTextOn(c));
        }
    }
}

// The fetch reads showIndex, so the index must be stored before this is called. The mask folds
// other numbers onto the two arches: 2 becomes 0 and 3 becomes 1.
void gwOcclusionInspection::loadArch(unsigned int arch)
{
    arch &= 1u;
    occlusion::loadArch(scene, arch, arches_[arch], copies_[arch],
                        [this, arch](occlusion::archModels& out) { container_.archModels(arch, showIndex[arch], out); });
}

void gwOcclusionInspection::show()
{
    gwDisplaySG::show();
    scene.clear();
    for (unsigned int arch = 0; arch < 2; ++arch) {
        showIndex[arch] = container_.shownScene(arch);
        loadArch(arch);
    }
    // A model that ends up unmeasured would otherwise keep the vertex colours it came with, and
    // they could be taken for distances.
    clearDistanceColours();
    // Both arches need their models in place before the one measurement below, since each is
    // measured against the other.
    buildOcclusionDistanceModels(0);
    buildOcclusionDistanceModels(1);
    // The inspection opens with the distances shown.
    if (!distance_.shown.cV())
        distance_.onShowHide(nullptr);
    occlusion::measureBoth(distance_.distance);
    mirrorLegend();
    if (NUX::GUI::sceneView* view = getSceneView()) {
        // The pointer's moves over the view read the distance out.
        view->setManipulator(&pointer_);
        // An empty scene gives no usable box, and the camera then stays where it is.
        NUX::MATH::axisAlignedBox3<float> box;
        if (scene.computedBoundingBoxRef(box, displaySG::noJaw) && !box.isNull())
            view->frame(box.getCenter(), box.getRadius());
    }
}

void gwOcclusionInspection::buildOcclusionDistanceModels(unsigned int arch)
{
    occlusion::buildOcclusionDistanceModels(distance_.distance, arch, arches_[arch & 1u]);
}

// Works through the scene's lists, so it reaches only the copies shown at the moment. It therefore
// has to run before an arch is reloaded or its copies are freed.
void gwOcclusionInspection::clearDistanceColours()
{
    for (unsigned int arch = 0; arch < 2; ++arch)
        for (std::uint32_t kind = 0; kind < displaySG::MESH_TYPE_COUNT; ++kind)
            for (NUX::MESH::EDITING::editMeshNode* node :
                 scene.getMesh(displaySG::meshType(kind), workSheet::CROWN_SET(arch))) {
                if (node != nullptr)
                    occlusion::clearColours(*node);
            }
}

void gwOcclusionInspection::onShowIndexChange(unsigned int index, workSheet::CROWN_SET arch)
{
    // Both arches lose their colours, because the distances of the unchanged arch were taken
    // against the models that are about to go.
    clearDistanceColours();
    const unsigned int a = unsigned(arch) & 1u;
    showIndex[a] = index;
    // The distance models point at the arch's copies: they go together.
    loadArch(a);
    // Only this arch has new copies, so the other one's distance models stay valid, but both are
    // measured again.
    buildOcclusionDistanceModels(a);
    occlusion::measureBoth(distance_.distance);
    refresh();
}

bool gwOcclusionInspection::distanceAt(int x, int y)
{
    // Reset first, so that each early return below leaves no tool tip and no distance from an
    // earlier pointer position.
    pointerDistance_ = std::numeric_limits<float>::quiet_NaN();
    distance_.showTooltip(false);
    const applicationInterface* app = frameworkApplication();
    if (app != nullptr && app->stateManager != nullptr && app->stateManager->busy.cV())
        return false;
    NUX::GUI::sceneView* view = getSceneView();
    if (view == nullptr)
        return false;
    pointerDistance_ = pointerReadout::readOut(distance_, scene, *view, float(x), float(y), text(pointerText));
    return !std::isnan(pointerDistance_);
}

void gwOcclusionInspection::onNew()
{
    // The colours are taken off while the scene and its copies are still there.
    clearDistanceColours();
    gwDisplaySG::onNew();
    distance_.onNew();
    for (std::uint64_t row = 0; row < 2; ++row)
        distance_.distance.clear(row);
    // Freed after the rows are emptied, since the distance models point at these copies.
    for (auto& copies : copies_)
        copies.clear();
}

bool gwOcclusionInspection::update()
{
    if (isShownOnScreen()) {
        // Repeated on each pass, so that changes in the panel reach the legend, and a handler set
        // on the view by something else is replaced by the page's own.
        mirrorLegend();
        if (NUX::GUI::sceneView* view = getSceneView())
            view->setManipulator(&pointer_);
    }
    return gwDisplaySG::update();
}

// ---- gwWizardContainerOI

gwWizardContainerOI::gwWizardContainerOI(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball)
    : gwWizardContainer(parent, "gwWizardContainerOI", trackball)
{
    // Read-only: no previous or next state, only Cancel back to the work page.
    setMyState(noState, noState, 0, myStateNumber);
}

// The delegate carries this object's address; it is dropped first, so that the rule cannot call
// into a container that is being destroyed.
gwWizardContainerOI::~gwWizardContainerOI() { stateRule_.evaluationDelegate = {}; }

bool gwWizardContainerOI::widgetsInit()
{
    page_ = std::make_unique<gwOcclusionInspection>(static_cast<gwWizardContainer*>(this), getTrackball(), *this);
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
            this, NUX::SYSTEM::stubOf<&gwWizardContainerOI::onStateChanged>, NUX::SYSTEM::toArgument(&stateRule_)));
        // Evaluated once right away, so that the rule has a value from the start and the page also
        // opens if the program is already in state 6.
        stateRule_.setDirty();
        stateRule_.evaluate();
    }
    return true;
}

// loaded_ limits show to one call per visit: entering state 6 loads the arches, further
// evaluations in state 6 do nothing, and leaving clears the flag so that the next entry loads them
// afresh.
void gwWizardContainerOI::onStateChanged(NUX::SYSTEM::engineBase<bool>* rule)
{
    const applicationInterface* app = frameworkApplication();
    const bool mine = app != nullptr && app->stateManager != nullptr &&
                      app->stateManager->currentState.cV() == getMyState();
    rule->setValue(mine);
    if (mine && !loaded_)
        show();
    else if (!mine)
        loaded_ = false;
}

void gwWizardContainerOI::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
    if (getCancel() != nullptr)
        getCancel()->setCaption(text(leaveText), true);
    refreshGui();
}

void gwWizardContainerOI::show()
{
    // Set before the rest, so that a state evaluation arriving during loading does not start a
    // second show.
    loaded_ = true;
    showBothArches();
    gwWizardContainer::show();
    if (page_ != nullptr)
        page_->show();
    // A read-only page: no way back or on but Cancel, which stays enabled.
    if (getCancel() != nullptr)
        getCancel()->setCaption(text(leaveText), true);
    refreshGui();
}

void gwWizardContainerOI::onNew() { gwWizardContainer::onNew(); }

void gwWizardContainerOI::onShownScenesChanged()
{
    // Changes before loading need no forwarding, as the page's show asks for the shown scenes
    // itself.
    if (loaded_ && page_ != nullptr)
        occlusion::followShownScenes(*page_, [this](unsigned int arch) { return shownScene(arch); });
}

void gwWizardContainerOI::onCancel(const NUX::SYSTEM::INPUT::inputEvent*)
{
    onNew();
    closeMouth();
    // The state changes last; the rule linked to it then clears loaded_.
    if (applicationInterface* app = frameworkApplication(); app != nullptr && app->stateManager != nullptr)
        app->stateManager->changeTo(getMyCancelState());
}
