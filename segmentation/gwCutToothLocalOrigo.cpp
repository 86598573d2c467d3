/*
 * Runs the wizard page on which each segmented tooth of a jaw gets its local frame, its root and
 * its rotation centre. show copies the jaw record into the owner's working descriptor, the
 * handlers edit that copy through rebuildTooth and redraw, and onNext has a worker write it back
 * to the record. A root import leaves for the alignment page and, on return, runs a second
 * background job whose results onRootsImported takes over. Both jobs raise running_ and the
 * application's busy flag and finish on the GUI thread through guiQueue. Joining a worker has to
 * come before cancelling its queued calls.
 */
#include "segmentation/gwCutToothLocalOrigo.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/mesh/triMesh.h"
#include "engine_types/system/guiQueue.h"
#include "framework_types/pages/pageHelp.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/gui/frameworkDialogs.h"
#include "framework_types/gui/gToolboxTeeth.h"
#include "framework_types/pages/gw123Align.h"
#include "platform/os/osText.h"
#include "segmentation/facingRotation.h"
#include "segmentation/gwWizardContainerSeparation.h"
#include "segmentation/lineColour.h"
#include "segmentation/separationCase.h"
#include "segmentation/toothMeasuring.h"
#include "segmentation/toothRoots.h"
#include "segmentation/toothSegmentationDescriptor.h"
#include "segmentation/toothViews.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

using NUX::wstring;
using NUX::MATH::point3;
using matrix4f = NUX::MATH::matrix4<float>;
using NUX::MESH::EDITING::editMeshNode;
using engineBool = NUX::SYSTEM::engineBase<bool>;

namespace {
constexpr NUX::ulong32 pageState = gwWizardContainerSeparation::localOrigoState;
// State of the alignment page: importRootMeshes switches to it, and show recognises the way back
// by finding it in secondState.
constexpr NUX::ulong32 alignmentState = 1096;
constexpr int helpTitleText = 11401, helpText = 11403;

wstring number(unsigned int n) { return NUX::OS::fromUtf8(std::to_string(n)); }

// Replaces the content of out with the triangles of in. Indices are taken three at a time and an
// incomplete last group is dropped: 7 indices give the triangles at 0 and 3, as 6 + 2 is not below
// 7. Edges and normals are computed last because they need the finished faces.
void toEditMesh(const NUX::MESH::POSTPROCESSING::triMesh& in, editMeshNode& out)
{
    out.clear();
    auto& m = *out.getEditMesh();
    for (const auto& p : in.positions)
        m.addVertex(p);
    for (std::size_t i = 0; i + 2 < in.indices.size(); i += 3)
        m.addTriFace(in.indices[i], in.indices[i + 1], in.indices[i + 2]);
    m.computeEVEF();
    out.computeVertexFaceNormalizedNormals(true);
}
} // namespace

// Picks the reader by the file extension, in upper or lower case, and returns false for other
// extensions and for a mesh that was read but has no faces.
bool loadRootModelFile(const wstring& path, NUX::MESH::POSTPROCESSING::triMesh& mesh)
{
    const std::string p = NUX::OS::toUtf8(path);
    const std::size_t slash = p.find_last_of("/\\");
    const std::size_t dot = p.find_last_of('.');
    // A dot ahead of the last separator belongs to a folder: in "a.b/roots" the dot is at 1 and
    // the slash at 3, so the path counts as having no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = p.substr(dot);
    for (char& ch : ext)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    bool read = false;
    if (ext == ".STL")
        read = mesh.readStlFromFile(path, true, nullptr);
    else if (ext == ".PLY")
        read = mesh.readPlyFromFile(path, nullptr);
    else
        return false;
    return read && mesh.fn() > 0;
}

gwCutToothLocalOrigo::gwCutToothLocalOrigo(gwWizardContainerSeparation& owner, NUX::CAM::trackballNode* trackball)
    : gwDisplaySG(&owner, trackball, "gwCutToothLocalOrigo", pageState), owner_(owner)
{
    // Nodes come in pairs, 2 * t and 2 * t + 1 for tooth t, as drawFrames fills them: red for the
    // long axis, blue for the line across it. Tooth 3 owns nodes 6 and 7.
    for (std::size_t i = 0; i < axisNodes_.size(); ++i)
        setLineColour(axisNodes_[i], i % 2 == 0 ? NUX::CORE::color(255, 0, 0, 255) : NUX::CORE::color(0, 0, 255, 255));
}

gwCutToothLocalOrigo::~gwCutToothLocalOrigo()
{
    // The workers are joined first: their last act is a post under these keys.
    worker_.reset();
    roots_.reset();
    // Two keys are in use: this for onStored and &roots_ for onRootsImported. The queued calls
    // capture this, so neither may outlive the page.
    NUX::SYSTEM::guiQueue::cancel(this);
    NUX::SYSTEM::guiQueue::cancel(&roots_);
}

int gwCutToothLocalOrigo::message(const wstring& t, int style)
{
    applicationInterface* app = frameworkApplication();
    return NUX::SYSTEM::winBase::messageBox(app != nullptr ? wstring(app->getCaption()) : wstring(), t, style);
}

bool gwCutToothLocalOrigo::widgetsInit()
{
    const std::string p = prefix();
    if (!loadDescriptor("gwCutToothLocalOrigo", p))
        return false;
    missing_.clear();
    toolbox_ = findWidget(p + "gToolbox");
    for (const char* id : {"gPanelUpper", "gPicTeeth", "gSliderTeeth", "gPanelLower", "gPicGingiva",
                           "gSliderGingiva", "gSep1", "separator1", "gItemRCCrown", "gItemRCRoot",
                           "gPanelApplyToAll", "gPanelSegmentationRoots"})
        findWidget(p + id);
    teeth_ = findWidget<NUX::GUI::combobox>(p + "gComboboxTooth");
    rcType_ = findWidget<NUX::GUI::combobox>(p + "gComboboxRCType");
    applyToAll_ = findWidget(p + "gApplyToAll");
    computeDefault_ = findWidget(p + "gComputeDefault");
    importRoots_ = findWidget(p + "gItemImportRoots");
    deleteRoots_ = findWidget(p + "gItemDeleteRoots");
    viewOcclusal_ = findWidget(p + "gViewOcclusal");
    viewNegativeX_ = findWidget(p + "gViewNegativeX");
    viewPositiveX_ = findWidget(p + "gViewPositiveX");
    // teeth_ and rcType_ are dereferenced below without a null test, so this exit has to stay
    // ahead of the bindings.
    if (!reportMissing("gwCutToothLocalOrigo"))
        return false;
    bindClick<&gwCutToothLocalOrigo::viewToothOcclusal>(viewOcclusal_, this);
    bindClick<&gwCutToothLocalOrigo::viewToothFromNegativeX>(viewNegativeX_, this);
    bindClick<&gwCutToothLocalOrigo::viewToothFromPositiveX>(viewPositiveX_, this);
    applicationInterface* app = frameworkApplication();
    NUX::GUI::guiController* gui = getGui();
    if (!rootLength_.widgetInit(p + "gRootSetValue", gui, app) || !perc_.widgetInit(p + "gRCSetValue", gui, app)) {
        std::puts("gwCutToothLocalOrigo::widgetsInit the value inputs could not be built");
        return false;
    }
    NUX::COMMON::adoptWidget(findWidget(p + "gPanelRootLength"), rootLength_.container);
    NUX::COMMON::adoptWidget(findWidget(p + "gPanelRCPerc"), perc_.container);
    rootLength_.maximum = 30.0f;
    rootLength_.minimum = 1.0f;
    rootLength_.defaultValue = 5.0f;
    rootLength_.step = 1.0f;
    // The start values go in before the change delegates are attached further down, so setting
    // them here cannot run the page's handlers.
    rootLength_.setValue(5.0f, false);
    perc_.showSlider(false, true);
    perc_.maximum = 100.0f;
    perc_.minimum = 0.0f;
    perc_.defaultValue = 50.0f;
    perc_.step = 10.0f;
    perc_.setValue(50.0f, false);
    lengthHook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwCutToothLocalOrigo::onRootLengthChanged>));
    percHook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwCutToothLocalOrigo::onRotationCenterPercChanged>));
    rootLength_.valueChangeDelegate = lengthHook_;
    perc_.valueChangeDelegate = percHook_;
    {
        NUX::SYSTEM::INPUT::inputEventDelegate d(this, NUX::SYSTEM::stubOf<&gwCutToothLocalOrigo::onToothComboboxChanged>);
        teeth_->registerInputEventCallBack(NUX::SYSTEM::INPUT::SELECTION_CHANGE, d);
        NUX::SYSTEM::INPUT::inputEventDelegate r(this,
                                                 NUX::SYSTEM::stubOf<&gwCutToothLocalOrigo::onRotationCenterTypeChanged>);
        rcType_->registerInputEventCallBack(NUX::SYSTEM::INPUT::SELECTION_CHANGE, r);
    }
    bindClick<&gwCutToothLocalOrigo::applyRootSettingsToAll>(applyToAll_, this);
    bindClick<&gwCutToothLocalOrigo::onComputeDefault>(computeDefault_, this);
    bindClick<&gwCutToothLocalOrigo::importRootMeshes>(importRoots_, this);
    bindClick<&gwCutToothLocalOrigo::onDeleteRoots>(deleteRoots_, this);
    if (!gwDisplaySG::widgetsInit())
        return false;
    // The axis lines hang on linesPlacement_ and that on the scene root, so one parent places all
    // of the lines together.
    for (auto& node : axisNodes_)
        node.connect(&linesPlacement_, false);
    linesPlacement_.connect(&scene.root(), false);
    // The frame only turns: no arrows to move it, no box to scale it.
    manipulator_.enableXTranslation(false);
    manipulator_.enableYTranslation(false);
    manipulator_.enableZTranslation(false);
    manipulator_.displayXTranslation(false);
    manipulator_.displayYTranslation(false);
    manipulator_.displayZTranslation(false);
    manipulator_.enableFreeScaling(false);
    manipulator_.displayFreeScaling(false);
    manipulator_.setVisible(false);
    manipulatedHook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwCutToothLocalOrigo::onManipulatorChanged>));
    manipulator_.changeCallback = manipulatedHook_;
    manipulator_.connect(&scene.root(), false);
    if (app != nullptr) {
        using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
        // pageRule_ depends on the current state and the busy flag, and the inputs' enabled fields
        // are connected to it. Raising busy for a background job therefore locks the inputs
        // without each of them being switched by hand.
        pageRule_.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
        pageRule_.addEntry("BUSY", static_cast<link*>(&app->stateManager->busy));
        pageRule_.evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gwCutToothLocalOrigo::evaluatePage>, NUX::SYSTEM::toArgument(&pageRule_)));
        for (NUX::GUI::widget* w : {static_cast<NUX::GUI::widget*>(teeth_), static_cast<NUX::GUI::widget*>(rcType_),
                                    applyToAll_, computeDefault_, importRoots_, deleteRoots_})
            w->enabled.connect(&pageRule_, true);
        rootLength_.enabled.connect(&pageRule_, true);
        perc_.enabled.connect(&pageRule_, true);
        // Evaluated once here so that the inputs start with a value computed by evaluatePage.
        pageRule_.setDirty();
        pageRule_.evaluate();
    }
    // Built once and kept, because startRootsSegmentation hands the same delegate to the job at
    // each import.
    rootsDone_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate(
        this, NUX::SYSTEM::stubOf<&gwCutToothLocalOrigo::onRootsImported>));
    setGuiLanguage();
    return true;
}

// True while this page is the current state and nothing is busy; without an application the answer
// is false, which keeps the inputs disabled.
void gwCutToothLocalOrigo::evaluatePage(engineBool* rule)
{
    applicationInterface* app = frameworkApplication();
    rule->setValue(app != nullptr && app->stateManager->currentState.cV() == pageState &&
                   !app->stateManager->busy.cV());
}

void gwCutToothLocalOrigo::setGuiLanguage()
{
    rootLength_.setCaption(text(rootLengthText));
    rootLength_.setToolTip(text(rootLengthText));
    // Entry 1 measures the percentage along the root, anything else, including no selection, along
    // the crown. The caption of perc_ depends on it, which is why onRotationCenterTypeChanged
    // calls this method too.
    const int type = rcType_ != nullptr ? rcType_->getSelected() : -1;
    perc_.setCaption(type == 1 ? text(percText) + u" - " + text(rootLengthText)
                               : text(percText) + u" - " + text(crownText));
    if (rcType_ != nullptr && rcType_->getItemCount() >= 2) {
        rcType_->setWidgetCaption(0, text(percText) + u" - " + text(crownText));
        rcType_->setWidgetCaption(1, text(percText) + u" - " + text(rootLengthText));
    }
}

// Gives the crown mesh held by the jaw record, not by the working copy. Null means no case, no
// record or an index above 15; a pointer can still lead to an empty mesh, so callers that need
// geometry test fn() as well.
editMeshNode* gwCutToothLocalOrigo::crown(unsigned int tooth)
{
    separationCase* c = owner_.caseData();
    toothSegmentationDescriptor* record = c != nullptr ? c->jawRecord(owner_.getJaw()) : nullptr;
    return record != nullptr && tooth < 16 ? &record->teeth[int(tooth)] : nullptr;
}

// Returns the page to its empty state. The workers are joined before their queued calls are
// cancelled, for a worker that is still running could post again after the cancel.
void gwCutToothLocalOrigo::onNew()
{
    worker_.reset();
    roots_.reset();
    NUX::SYSTEM::guiQueue::cancel(this);
    NUX::SYSTEM::guiQueue::cancel(&roots_);
    // The cancelled calls are the ones that would have lowered running_ and busy. Without this
    // step an interrupted job would leave the program locked; exchange makes sure busy is touched
    // only if this page had a job going.
    if (running_.exchange(false)) {
        if (applicationInterface* app = frameworkApplication())
            app->stateManager->busy = false;
    }
    importing_ = false;
    gwDisplaySG::onNew();
    if (teeth_ != nullptr)
        teeth_->clear();
    segmented_.clear();
    deselect();
    rootLength_.onNew();
    perc_.onNew();
    userFrame_.fill(false);
    drawFrames();
}

void gwCutToothLocalOrigo::show()
{
    gwDisplaySG::show();
    applicationInterface* app = frameworkApplication();
    separationCase* c = owner_.caseData();
    if (app == nullptr || c == nullptr)
        return;
    // Back from the alignment of a root import: the page stays as it was.
    if (app->stateManager->secondState.cV() == alignmentState) {
        // importing_ is raised just before the switch to the alignment and lowered by
        // startRootsSegmentation, so one import starts one segmentation however often the page is
        // shown.
        if (importing_)
            startRootsSegmentation();
        return;
    }
    const unsigned int jaw = owner_.getJaw();
    toothSegmentationDescriptor* record = c->jawRecord(jaw);
    if (record == nullptr)
        return;
    // The record has to be loaded before its roots are examined, or a jaw still on disk would look
    // as if it had none.
    if (record->needToLoad())
        record->load(app, int(jaw), 1.0f, nullptr);
    bool anyRoot = false;
    for (int t = 0; t < 16; ++t)
        anyRoot = anyRoot || record->toothRoots[t].fn() > 0;
    // Default roots are built only if none of the 16 slots has one. A jaw with a single stored
    // root is left as it is, so existing roots are not replaced.
    if (!anyRoot)
        buildDefaultRoots(*record, int(jaw));
    toothSegmentationDescriptor& w = owner_.working();
    // Both resets come before the copying and the filling of the list: onNew empties segmented_,
    // the combobox, the selection and the userFrame_ marks.
    w.onNew();
    onNew();
    std::vector<NUX::wstring> files;
    for (int t = 0; t < 16; ++t) {
        // From here on edits go to the working copy; the record gets them when storeLocalOrigins
        // runs.
        w.localOrigo[t] = record->localOrigo[t];
        record->rotationCenters[t].copyTo(w.rotationCenters[t]);
        w.toothRoots[t] = record->toothRoots[t];
        record->roots[t].cloneTo(&w.roots[t], files);
    }
    const point3<float> axis = jawAxis(int(jaw));
    // A tooth without a computed centre gets type 0 at 50 percent. The position itself needs the
    // crown's box, so it is worked out only where the crown has faces.
    for (int t = 0; t < 16; ++t)
        if (!w.rotationCenters[t].isComputed()) {
            w.rotationCenters[t].Type = 0;
            w.rotationCenters[t].Perc = 50.0f;
            if (record->teeth[t].fn() > 0)
                w.rotationCenters[t].RotationCenter =
                    computeRotationCenter(0, w.toothRoots[t].getEditMesh()->computeBoundingBox(),
                                          record->teeth[t].getEditMesh()->computeBoundingBox(), axis,
                                          w.localOrigo[t], 50.0f);
        }
    rootLength_.setValue(5.0f, false);
    perc_.setValue(50.0f, false);
    record->getSegmentedTeeth(segmented_);
    teeth_->clear();
    // The blank first entry stands for no tooth, which shifts the list by one against segmented_:
    // with segmented_ = {2, 5}, entry 1 is tooth index 2 and entry 2 is tooth index 5.
    teeth_->addItem(wstring());
    for (unsigned int t : segmented_)
        teeth_->addItem(number(c->crownNumber(jaw, t)));
    teeth_->select(0);
    rcType_->select(0);
    if (record->gingiva.size() > 0)
        gingivaView_ = record->gingiva[0];
    else
        gingivaView_.clear();
    // The scene is built from gingivaView_ and the working roots, so both have to be filled by
    // now.
    rebuildScene();
    showTeethChart(jaw);
    // From the front, where the long axes stand upright.
    setView(CAM_VIEW_TOP, false);
    if (NUX::GUI::slider* s = findSlider("gSliderTeeth"))
        s->setValue(200.0f);
    if (NUX::GUI::slider* s = findSlider("gSliderGingiva"))
        s->setValue(155.0f);
    setGuiLanguage();
}

// Returns null if the widget found under this id is not a slider; callers test for that.
NUX::GUI::slider* gwCutToothLocalOrigo::findSlider(const char* id)
{
    return dynamic_cast<NUX::GUI::slider*>(lookUp(prefix() + id));
}

void gwCutToothLocalOrigo::draw()
{
    // The program's help box stands at the end of the page's tool box.
    if (isShownOnScreen())
        NUX::COMMON::showHelpIn(getGui(), toolbox_, text(helpTitleText), text(helpText));
    // Both background jobs set running_. Materials and visibility are left alone until the job has
    // ended.
    if (running_.load())
        return;
    // Reads a slider as an alpha value, or takes the start value if the slider is absent. The
    // fraction is cut off and the range limited: 199.7 becomes 199 and 300 becomes 255.
    const auto opacity = [this](const char* id, float start) {
        const NUX::GUI::slider* s = findSlider(id);
        return std::clamp(int(s != nullptr ? s->value.cV() : start), 0, 255);
    };
    const int roots = opacity("gSliderTeeth", 200.0f), gingiva = opacity("gSliderGingiva", 155.0f);
    // The lowest bit of the jaw number selects the crown set, so jaws 0 and 2 share set 0, and 1
    // and 3 share set 1.
    const auto set = workSheet::CROWN_SET(owner_.getJaw() & 1u);
    const auto apply = [this, set](NUX::COMMON::displaySG::meshType type, int a) {
        for (std::size_t i = 0; i < scene.getSize(type, set); ++i) {
            NUX::COMMON::displaySG::modelType* m = scene.getModelData(type, set, i);
            if (m == nullptr || m->mesh == nullptr)
                continue;
            NUX::CORE::color c = m->mesh->renderStates.material.diffuse.cV();
            // A root's own alpha is noted the first time the mesh is met, before it is changed.
            // With an alpha of 255 and the slider at 200, tinted_ keeps 255; on the next draw the
            // mesh already reads 200, and the search prevents that from replacing the 255.
            if (type == NUX::COMMON::displaySG::MESH_ROOT &&
                std::none_of(tinted_.begin(), tinted_.end(), [m](const auto& e) { return e.first == m->mesh; }))
                tinted_.emplace_back(m->mesh, c.a);
            // Material and visibility are written only on a difference, since this code runs at
            // every draw. An alpha of 0 hides the model altogether.
            if (c.a != std::uint8_t(a)) {
                c.a = std::uint8_t(a);
                m->mesh->renderStates.material.diffuse = c;
            }
            if (m->visible.cV() != (a > 0))
                scene.setModelVisible(m, a > 0);
        }
    };
    apply(NUX::COMMON::displaySG::MESH_ROOT, roots);
    apply(NUX::COMMON::displaySG::MESH_GINGIVA, gingiva);
}

// Gives the root meshes back the alpha they had before draw applied the slider. The entries are
// plain mesh pointers, so this has to run while those meshes still exist; clearing the list lets
// draw note the values afresh.
void gwCutToothLocalOrigo::restoreOpacities()
{
    for (auto& [mesh, a] : tinted_) {
        NUX::CORE::color c = mesh->renderStates.material.diffuse.cV();
        c.a = a;
        mesh->renderStates.material.diffuse = c;
    }
    tinted_.clear();
}

// Builds the scene anew from the gingiva and the working roots, and ends with drawFrames. Handlers
// that change a root mesh call this; those that move just the rotation centre can do with
// drawFrames alone. Without a record the scene stays empty.
void gwCutToothLocalOrigo::rebuildScene()
{
    separationCase* c = owner_.caseData();
    const unsigned int jaw = owner_.getJaw();
    toothSegmentationDescriptor* record = c != nullptr ? c->jawRecord(jaw) : nullptr;
    scene.clear();
    restoreOpacities();
    if (record == nullptr)
        return;
    const auto set = workSheet::CROWN_SET(jaw & 1u);
    if (gingivaView_.fn() > 0)
        scene.addModelFromMesh(NUX::COMMON::displaySG::MESH_GINGIVA, set, 0, &gingivaView_, 0, 0);
    toothSegmentationDescriptor& w = owner_.working();
    for (int t = 0; t < 16; ++t)
        if (w.toothRoots[t].fn() > 0)
            scene.addModelFromMesh(NUX::COMMON::displaySG::MESH_ROOT, set, std::size_t(t), &w.toothRoots[t],
                                   unsigned(t), 0);
    scene.changeRotationCenter(0, 0, this);
    drawFrames();
}

void gwCutToothLocalOrigo::showTeethChart(unsigned int jaw)
{
    separationCase* c = owner_.caseData();
    gToolboxTeeth* chart = c != nullptr ? c->teethChart() : nullptr;
    NUX::GUI::guiController* gui = getGui();
    if (chart == nullptr || chart->container == nullptr || toolbox_ == nullptr || gui == nullptr)
        return;
    // Two rows of eight a jaw fit the command column.
    chart->arrangeInHalves(36.0f, 24.0f);
    // The chart belongs to the case and may be sitting in another container. It is placed before
    // the help box if that is already in this tool box, so that the help stays last.
    if (chart->container->getParent() != toolbox_) {
        NUX::GUI::widget* help = gui->getWidget("gToolboxHelp_gHelpBox");
        if (help != nullptr && help->getParent() == toolbox_)
            chart->container->connectBefore(toolbox_, help, true);
        else
            chart->container->connect(toolbox_, true);
    }
    chart->addVisibleState(pageState);
    chart->followState(pageState);
    // show can run many times with the same chart; the flag keeps the click delegate from being
    // added again on each visit.
    if (!chartBound_) {
        chart->addOnClickDelegate(pageState, NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate(
                                                 this, NUX::SYSTEM::stubOf<&gwCutToothLocalOrigo::onChartClicked>)));
        chartBound_ = true;
    }
    chart->setGuiLanguage(text(cutTeethText));
    // Both jaws are set back to white with no tool tips first, so colours left from an earlier use
    // do not remain; then the segmented teeth of the current jaw are tinted.
    for (unsigned int a = 0; a < 2; ++a) {
        chart->setToothColor(workSheet::CROWN_SET(a), NUX::CORE::color(255, 255, 255, 255));
        chart->setToothToolTip(workSheet::CROWN_SET(a), wstring());
    }
    for (unsigned int t : segmented_)
        chart->setToothColor(workSheet::CROWN_SET(jaw & 1u), int(t), NUX::CORE::color(179, 209, 237, 255));
}

// Turns a click on the chart into a selection in the combobox. Clicks are dropped during a job, on
// the other jaw, and on teeth that are not segmented.
void gwCutToothLocalOrigo::onChartClicked()
{
    separationCase* c = owner_.caseData();
    const gToolboxTeeth* chart = c != nullptr ? c->teethChart() : nullptr;
    const applicationInterface* app = frameworkApplication();
    if (chart == nullptr || running_.load() || (app != nullptr && app->stateManager->busy.cV()) ||
        chart->getLastOnClickGroup() != (owner_.getJaw() & 1u))
        return;
    const auto at = std::find(segmented_.begin(), segmented_.end(), unsigned(chart->getLastOnClickIndex()));
    // The position in segmented_ plus one is the list entry: with {2, 5, 7}, a click on tooth
    // index 7 finds position 2 and selects entry 3.
    if (at != segmented_.end())
        selectTooth(int(at - segmented_.begin()) + 1);
}

// Refills the two axis lines of all 16 teeth. With a tooth selected only its lines are drawn,
// otherwise those of every tooth that has a crown; the rest receive empty point lists, which
// removes lines from an earlier call.
void gwCutToothLocalOrigo::drawFrames()
{
    const std::vector<std::uint8_t> none;
    separationCase* c = owner_.caseData();
    toothSegmentationDescriptor* record = c != nullptr ? c->jawRecord(owner_.getJaw()) : nullptr;
    const toothSegmentationDescriptor& w = owner_.working();
    const point3<float> axis = jawAxis(int(owner_.getJaw()));
    for (unsigned int t = 0; t < 16; ++t) {
        std::vector<point3<float>> longAxis, mesioDistal;
        if (record != nullptr && record->teeth[int(t)].fn() > 0 &&
            (currentToothId.cV() == noTooth || currentToothId.cV() == t)) {
            const auto box = record->teeth[int(t)].getEditMesh()->computeBoundingBox();
            const point3<float> centre = (box.min + box.max) * 0.5f;
            const point3<float> a = w.localOrigo[t].transformVector(axis);
            const point3<float> x = w.localOrigo[t].transformVector(point3<float>(1.0f, 0.0f, 0.0f));
            const point3<float> rc = w.rotationCenters[t].RotationCenter;
            // The long line starts 8 units beyond the rotation centre along the axis and ends 8
            // units past the crown's centre on the opposite side. The short one reaches 4 units to
            // each side: with an identity frame and the rotation centre at the origin it runs from
            // (-4, 0, 0) to (4, 0, 0).
            longAxis = {rc + a * 8.0f, centre - a * 8.0f};
            mesioDistal = {rc - x * 4.0f, rc + x * 4.0f};
        }
        axisNodes_[2 * t].init(longAxis, none, none, false);
        axisNodes_[2 * t + 1].init(mesioDistal, none, none, false);
    }
    refresh();
}

// Drops the selection and the handle but leaves the combobox and the axis lines alone. Callers
// that stay on the page reset the list and redraw themselves.
void gwCutToothLocalOrigo::deselect()
{
    currentToothId = noTooth;
    placeManipulator();
}

// Gives the middle of the selected crown's box and half its diagonal, or false if no tooth is
// selected or the crown is empty. A box of 4 by 4 by 2 has a diagonal of 6 and so a radius of 3;
// the lower limit of 1 keeps the handle and the view usable on tiny crowns.
bool gwCutToothLocalOrigo::crownBox(point3<float>& centre, float& radius)
{
    const unsigned int t = currentToothId.cV();
    const editMeshNode* c = t != noTooth ? crown(t) : nullptr;
    if (c == nullptr || c->fn() == 0)
        return false;
    const auto box = c->getEditMesh()->computeBoundingBox();
    centre = (box.min + box.max) * 0.5f;
    radius = std::max((box.max - box.min).length() * 0.5f, 1.0f);
    return true;
}

void gwCutToothLocalOrigo::placeManipulator()
{
    point3<float> centre;
    float radius = 0;
    NUX::GUI::sceneView* view = getSceneView();
    manipulator_.reset();
    if (!crownBox(centre, radius)) {
        manipulator_.setVisible(false);
        // deselect also comes here from onNew, so the view's manipulator is cleared only while
        // this page is on screen.
        if (view != nullptr && isShownOnScreen())
            view->setManipulator(nullptr);
        return;
    }
    // The handle turns about the crown's centre; its pose is the tooth's
    // frame taken about that point, so its rotation part is the frame itself.
    matrix4f frame = owner_.working().localOrigo[currentToothId.cV()];
    // Row 3 holds the offset of the matrix. It is dropped so that only the turning part goes into
    // the pose.
    frame(3, 0) = frame(3, 1) = frame(3, 2) = 0.0f;
    manipulator_.setPivot(centre);
    manipulator_.size = radius * 1.4f;
    // Shift the centre to the origin, turn, shift back: the centre itself stays where it is. For a
    // centre at (10, 0, 0) and a quarter turn taking x to y, the point (11, 0, 0) goes to (1, 0,
    // 0), then (0, 1, 0), then (10, 1, 0).
    manipulator_.transform(matrix4f::translation(centre * -1.0f) * frame * matrix4f::translation(centre));
    manipulator_.setVisible(true);
    if (view != nullptr)
        view->setManipulator(&manipulator_);
}

// Reads the handle's pose back into the tooth's frame. Row 3 of the pose contains the shift that
// comes from turning about the crown's centre, which is no part of the frame, so the stored offset
// replaces it before the matrix is passed on.
void gwCutToothLocalOrigo::onManipulatorChanged()
{
    const unsigned int t = currentToothId.cV();
    if (t == noTooth)
        return;
    // The pose's rotation part is the new frame; the frame's own offset stays.
    matrix4f frame = manipulator_.getCurrentMatrix();
    const matrix4f& old = owner_.working().localOrigo[t];
    for (int c = 0; c < 3; ++c)
        frame(3, c) = old(3, c);
    onLocalOrigoManipulated(frame);
}

void gwCutToothLocalOrigo::viewToothOcclusal(const NUX::SYSTEM::INPUT::inputEvent*)
{
    point3<float> centre;
    float radius = 0;
    // The leading :: calls the free function; without it the name would resolve to this member.
    if (NUX::GUI::sceneView* view = getSceneView(); view != nullptr && crownBox(centre, radius))
        ::viewToothOcclusal(*view, owner_.getJaw(), centre, radius * 1.6f);
}

// Looks at the tooth along the x direction of its working frame, so the view follows a frame the
// user has turned. The factor 1.6 leaves room around the crown.
void gwCutToothLocalOrigo::viewToothFromNegativeX(const NUX::SYSTEM::INPUT::inputEvent*)
{
    point3<float> centre;
    float radius = 0;
    NUX::GUI::sceneView* view = getSceneView();
    if (view == nullptr || !crownBox(centre, radius))
        return;
    const point3<float> x = owner_.working().localOrigo[currentToothId.cV()].transformVector(point3<float>(1, 0, 0));
    viewToothFromSide(*view, centre, radius * 1.6f, x * -1.0f);
}

void gwCutToothLocalOrigo::viewToothFromPositiveX(const NUX::SYSTEM::INPUT::inputEvent*)
{
    point3<float> centre;
    float radius = 0;
    NUX::GUI::sceneView* view = getSceneView();
    if (view == nullptr || !crownBox(centre, radius))
        return;
    const point3<float> x = owner_.working().localOrigo[currentToothId.cV()].transformVector(point3<float>(1, 0, 0));
    viewToothFromSide(*view, centre, radius * 1.6f, x);
}

// The common path for choosing a tooth, used by the combobox and the chart. Brings the list, the
// inputs, the handle and the lines into step with list entry item.
void gwCutToothLocalOrigo::selectTooth(int item)
{
    // onToothComboboxChanged calls back into this method with the entry already selected; the test
    // stops the two from triggering each other again.
    if (teeth_ != nullptr && teeth_->getSelected() != item)
        teeth_->select(item);
    // Entry 0, a negative index for no selection and anything past the list all mean that no tooth
    // is chosen.
    if (item <= 0 || std::size_t(item) > segmented_.size()) {
        deselect();
        drawFrames();
        return;
    }
    const unsigned int t = segmented_[std::size_t(item - 1)];
    toothSegmentationDescriptor& w = owner_.working();
    currentToothId = t;
    rootLength_.setValue(float(w.roots[t].Length), false);
    // The percentage is loaded before the type is selected: the type handler writes whatever perc_
    // shows into the current tooth, and in the other order that could be the previous tooth's
    // value.
    perc_.setValue(w.rotationCenters[t].Perc, false);
    if (rcType_ != nullptr)
        rcType_->select(w.rotationCenters[t].Type == 1 ? 1 : 0);
    placeManipulator();
    drawFrames();
}

void gwCutToothLocalOrigo::onToothComboboxChanged(const NUX::SYSTEM::INPUT::inputEvent*)
{
    selectTooth(teeth_ != nullptr ? teeth_->getSelected() : 0);
}

void gwCutToothLocalOrigo::onKeyUp(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    gwDisplaySG::onKeyUp(event);
    // The key with code 27 clears the selection, after the base class has handled the event.
    if (event != nullptr && event->keyCode == 27) {
        deselect();
        if (teeth_ != nullptr)
            teeth_->select(0);
        drawFrames();
    }
}

// Recomputes the derived geometry of one tooth from its working settings and the record's crown,
// without redrawing. The centre may lie on the root, so the root has to be built first; rootToo is
// false where just the centre's settings changed and the existing root can stay.
void gwCutToothLocalOrigo::rebuildTooth(unsigned int t, bool rootToo)
{
    editMeshNode* c = crown(t);
    if (c == nullptr)
        return;
    toothSegmentationDescriptor& w = owner_.working();
    const point3<float> axis = jawAxis(int(owner_.getJaw()));
    if (rootToo)
        buildToothRoot(int(t), w.roots[t].Type, axis, *c, w.roots[t].rootModel, w.localOrigo[t],
                       float(w.roots[t].Length), w.toothRoots[int(t)]);
    w.rotationCenters[t].RotationCenter =
        computeRotationCenter(w.rotationCenters[t].Type, w.toothRoots[int(t)].getEditMesh()->computeBoundingBox(),
                              c->getEditMesh()->computeBoundingBox(), axis, w.localOrigo[t],
                              w.rotationCenters[t].Perc);
}

void gwCutToothLocalOrigo::onRootLengthChanged()
{
    const unsigned int t = currentToothId.cV();
    if (t == noTooth)
        return;
    owner_.working().roots[t].Length = rootLength_.getValue();
    rebuildTooth(t, true);
    rebuildScene();
}

void gwCutToothLocalOrigo::onRotationCenterPercChanged()
{
    const unsigned int t = currentToothId.cV();
    if (t == noTooth)
        return;
    owner_.working().rotationCenters[t].Perc = perc_.getValue();
    rebuildTooth(t, false);
    // The root mesh did not change, so redrawing the lines is enough.
    drawFrames();
}

void gwCutToothLocalOrigo::onRotationCenterTypeChanged(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // The caption follows the type even with no tooth selected, hence before the early return.
    setGuiLanguage();
    const unsigned int t = currentToothId.cV();
    if (t == noTooth || rcType_ == nullptr)
        return;
    owner_.working().rotationCenters[t].Type = rcType_->getSelected() == 1 ? 1 : 0;
    // Recomputes the centre for the new type and redraws; it also stores the percentage currently
    // shown.
    onRotationCenterPercChanged();
}

void gwCutToothLocalOrigo::onLocalOrigoManipulated(const matrix4f& matrix)
{
    applicationInterface* app = frameworkApplication();
    const unsigned int t = currentToothId.cV();
    if (t == noTooth || (app != nullptr && app->stateManager->busy.cV()))
        return;
    toothSegmentationDescriptor& w = owner_.working();
    // An unchanged frame ends here, which saves the rebuild and keeps the tooth from being marked
    // as set by the user.
    if (w.localOrigo[t] == matrix)
        return;
    w.localOrigo[t] = matrix;
    // onRootsImported reads this mark: a marked tooth keeps its frame after an import, the others
    // get the default one.
    userFrame_[t] = true;
    rebuildTooth(t, true);
    rebuildScene();
}

// Copies the length, percentage and type shown in the inputs to every segmented tooth and rebuilds
// it. The frames and imported root models are not changed.
void gwCutToothLocalOrigo::applyRootSettingsToAll(const NUX::SYSTEM::INPUT::inputEvent*)
{
    deselect();
    toothSegmentationDescriptor& w = owner_.working();
    for (unsigned int t : segmented_) {
        w.roots[t].Length = rootLength_.getValue();
        w.rotationCenters[t].Perc = perc_.getValue();
        w.rotationCenters[t].Type = rcType_ != nullptr && rcType_->getSelected() == 1 ? 1 : 0;
        rebuildTooth(t, true);
    }
    if (teeth_ != nullptr)
        teeth_->select(0);
    rebuildScene();
}

// Derives the frame from the measured control points and the crown's shape, then resets the
// rotation centre to type 0 at 50 percent. The root's type and length are kept. A tooth with no
// crown faces is left unchanged.
void gwCutToothLocalOrigo::defaultFrame(unsigned int t)
{
    editMeshNode* c = crown(t);
    separationCase* sc = owner_.caseData();
    if (c == nullptr || sc == nullptr || c->fn() == 0)
        return;
    const separationCase::outlines measures = sc->measuring(owner_.getJaw());
    toothSegmentationDescriptor& w = owner_.working();
    matrix4f F = matrix4f::identity();
    // The facing rotation needs both end points of the measurement; with any other number of
    // points F stays the identity and only the normal fit decides the frame.
    if (measures[t].controlPoints.size() == 2) {
        point3<float> n;
        F = computeFacingRotation(measures[t].controlPoints[0].position, measures[t].controlPoints[1].position, n);
    }
    point3<float> n2;
    w.localOrigo[t] = F * computeNormalFitRotation(int(owner_.getJaw()), *c, n2);
    // This call builds the root in the new frame. The one below recomputes just the centre, from
    // the reset settings and the root that has now been built.
    rebuildTooth(t, true);
    w.rotationCenters[t].Type = 0;
    w.rotationCenters[t].Perc = 50.0f;
    rebuildTooth(t, false);
}

void gwCutToothLocalOrigo::onComputeDefault(const NUX::SYSTEM::INPUT::inputEvent*)
{
    deselect();
    for (unsigned int t : segmented_) {
        defaultFrame(t);
        // With the mark removed, a later root import may replace this frame by the default again.
        userFrame_[t] = false;
    }
    if (teeth_ != nullptr)
        teeth_->select(0);
    rebuildScene();
}

// Discards imported models for all 16 slots and builds type 0 roots from the crowns, with the
// present frames and lengths. Slots without a crown end up with an empty root.
void gwCutToothLocalOrigo::onDeleteRoots(const NUX::SYSTEM::INPUT::inputEvent*)
{
    toothSegmentationDescriptor& w = owner_.working();
    const point3<float> axis = jawAxis(int(owner_.getJaw()));
    for (unsigned int t = 0; t < 16; ++t) {
        w.roots[t].Type = 0;
        w.roots[t].rootModel.clear();
        w.toothRoots[int(t)].clear();
        editMeshNode* c = crown(t);
        if (c != nullptr && c->fn() > 0) {
            buildToothRoot(int(t), 0, axis, *c, w.roots[t].rootModel, w.localOrigo[t], float(w.roots[t].Length),
                           w.toothRoots[int(t)]);
            // A centre on the root moves with the root it was put on.
            rebuildTooth(t, false);
        }
    }
    rebuildScene();
}

// Collects the two meshes for the alignment, the roots as the moving one and the crowns as the
// fixed one, and switches to that page. The work goes on in startRootsSegmentation once show is
// reached again.
void gwCutToothLocalOrigo::importRootMeshes(const NUX::SYSTEM::INPUT::inputEvent*)
{
    separationCase* c = owner_.caseData();
    applicationInterface* app = frameworkApplication();
    gwWizardContainer123Align* align = c != nullptr ? c->alignment() : nullptr;
    if (align == nullptr || app == nullptr || app->stateManager->busy.cV())
        return;
    const unsigned int jaw = owner_.getJaw();
    align->onNew();
    bool haveMoving = false;
    editMeshNode* aux = c->auxRootMesh(jaw);
    // The question is asked only if the case holds a root mesh for this jaw. Answering no, or a
    // failed setMoving, leads on to the file dialog.
    if (aux != nullptr && aux->fn() > 0 &&
        message(text(rootModelQuestionText), NUX::GUI::MB::YESNO | NUX::GUI::MB::ICONQUESTION) == NUX::GUI::MB::IDYES)
        haveMoving = align->setMoving(aux, u"roots");
    if (!haveMoving) {
        wstring path;
        if (!NUX::SYSTEM::winBase::openDialog(path, u"All Formats (*.stl;*.ply)|*.stl;*.ply", text(importRootsText),
                                              wstring()) ||
            path.empty())
            return;
        if (!loadRootModelFile(path, align->moving)) {
            message(text(unreadableText), NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
            align->onNew();
            return;
        }
        // Faces go first, because removing them can leave vertices that no face refers to; the
        // next step takes those out.
        align->moving.removeDegenerateFace();
        align->moving.removeUnReferenceVertex();
        align->moving.removeDuplicateVertices();
        align->movingName = u"roots";
    }
    toothSegmentationDescriptor* record = c->jawRecord(jaw);
    std::vector<NUX::MESH::meshInterface*> crowns;
    for (int t = 0; t < 16; ++t)
        if (record != nullptr && record->teeth[t].fn() > 0)
            crowns.push_back(&record->teeth[t]);
    align->fixed.buildFrom(crowns, nullptr);
    align->fixedName = u"crowns";
    align->setMyState(pageState, pageState, pageState, alignmentState);
    // Set before the state changes, since show tests it on the way back.
    importing_ = true;
    app->stateManager->changeTo(alignmentState);
}

// Turns the aligned root mesh into one root per crown on a worker. The result arrives through
// onRootsImported.
void gwCutToothLocalOrigo::startRootsSegmentation()
{
    separationCase* c = owner_.caseData();
    applicationInterface* app = frameworkApplication();
    gwWizardContainer123Align* align = c != nullptr ? c->alignment() : nullptr;
    // Lowered ahead of the early returns, so a failed attempt is not repeated at the next show.
    importing_ = false;
    if (align == nullptr || app == nullptr)
        return;
    toothSegmentationDescriptor* record = c->jawRecord(owner_.getJaw());
    if (record == nullptr)
        return;
    roots_.reset();
    toEditMesh(align->moving, roots_.rootsMesh);
    rootsFrame_ = align->getMovMat();
    // The alignment is applied to the vertices themselves, which puts the roots in the crowns'
    // coordinates. The matrix is kept in rootsFrame_ because onRootsImported needs it after the
    // alignment has been reset.
    auto& m = *roots_.rootsMesh.getEditMesh();
    for (NUX::ulong32 v = 0; v < m.vn(); ++v)
        m.vPos(v) = rootsFrame_.transformPoint(m.vPos(v));
    roots_.frame = rootsFrame_;
    for (int t = 0; t < 16; ++t) {
        // The job works on pointers to the record's crowns and to importedRoots_, so neither may
        // be moved or freed while it runs. The outputs are emptied first: one that is still empty
        // afterwards means the tooth got no imported root.
        roots_.crowns[t] = &record->teeth[t];
        importedRoots_[std::size_t(t)] = editMeshNode();
        roots_.roots[t] = &importedRoots_[std::size_t(t)];
    }
    // The alignment can be cleared only now that its mesh and matrix have been taken over.
    align->onNew();
    align->setMyState(0, 0, 0, alignmentState);
    roots_.progress = &app->stateManager->progress;
    // The segmentation reports from its worker: the rest runs on the GUI thread.
    roots_.onDone = rootsDone_;
    // Both flags are up before the worker can run, and a failed start lowers them again, since no
    // onRootsImported would follow to do it.
    running_ = true;
    app->stateManager->busy = true;
    if (!roots_.start()) {
        running_ = false;
        app->stateManager->busy = false;
        message(text(startFailedText), NUX::GUI::MB::OK | NUX::GUI::MB::ICONERROR);
    }
}

// Runs twice for each import: first on the worker, where it only queues itself, then on the GUI
// thread, where the results are taken into the working copy.
void gwCutToothLocalOrigo::onRootsImported()
{
    // Called on the segmentation's worker: hand over to the GUI thread.
    if (!NUX::SYSTEM::guiQueue::isGuiThread()) {
        NUX::SYSTEM::guiQueue::post(&roots_, [this] { onRootsImported(); });
        return;
    }
    applicationInterface* app = frameworkApplication();
    separationCase* c = owner_.caseData();
    // The queued call can arrive while the worker is still finishing, so its end is awaited before
    // the results are read.
    if (roots_.worker != nullptr)
        roots_.worker->wait();
    const unsigned int jaw = owner_.getJaw();
    c->transformAuxModels(jaw, rootsFrame_);
    toothSegmentationDescriptor& w = owner_.working();
    for (int t = 0; t < 16; ++t) {
        editMeshNode& imported = importedRoots_[std::size_t(t)];
        const bool has = imported.fn() > 0;
        // The record keeps its fixed slot: the imported model goes into it.
        w.roots[t].rootModel.clear();
        if (has && w.roots[t].rootModel.size() > 0)
            w.roots[t].rootModel[0] = imported;
        else if (has)
            w.roots[t].rootModel.add(imported, wstring());
        imported = editMeshNode();
        // Type 1 means the root comes from an imported model, 0 that it is built without one. It
        // has to be set before the loop below, because rebuildTooth passes it to buildToothRoot.
        w.roots[t].Type = has ? 1 : 0;
    }
    // Frames the user set are kept, the others take their defaults; every
    // root is built again from its model.
    deselect();
    // defaultFrame rebuilds the root itself, so only teeth with a kept frame need the separate
    // rebuildTooth call.
    for (unsigned int t : segmented_) {
        if (!userFrame_[t])
            defaultFrame(t);
        else
            rebuildTooth(t, true);
    }
    running_ = false;
    app->stateManager->progress.setValue(100.0f);
    app->stateManager->busy = false;
    if (teeth_ != nullptr)
        teeth_->select(0);
    rebuildScene();
}

// Starts storing the page's work on a worker; onStored ends it and leaves the page. Does nothing
// while a job is running or the program is busy.
void gwCutToothLocalOrigo::onNext(const NUX::SYSTEM::INPUT::inputEvent*)
{
    applicationInterface* app = frameworkApplication();
    separationCase* c = owner_.caseData();
    if (app == nullptr || c == nullptr || running_.load() || app->stateManager->busy.cV())
        return;
    deselect();
    // The scenes let go of the meshes before the worker changes them: the
    // work page's, and this page's own (the working roots are emptied).
    c->releaseScene();
    scene.clear();
    // Done before the worker clones the working roots, so that the slider's alpha is no longer on
    // the meshes it reads.
    restoreOpacities();
    for (auto& node : axisNodes_)
        node.init({}, {}, {}, false);
    // The thread does its work after resume, which leaves time to raise the flags first.
    worker_ = std::make_unique<NUX::SYSTEM::thread>(
        NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
            new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwCutToothLocalOrigo::storeLocalOrigins>)),
        true);
    running_ = true;
    app->stateManager->busy = true;
    app->stateManager->progress.setValue(1.0f);
    if (!worker_->resume()) {
        running_ = false;
        app->stateManager->busy = false;
        std::puts("gwCutToothLocalOrigo::onNext the worker could not be started");
        // Nothing was stored: the page shows its teeth again.
        rebuildScene();
        message(text(startFailedText), NUX::GUI::MB::OK | NUX::GUI::MB::ICONERROR);
    }
}

// Worker part of onNext: writes the working copy into the record, measures the teeth and empties
// the working copy. Messages and state changes are left to onStored on the GUI thread, which reads
// unmeasured_ and storedFiles_ once this has finished.
void gwCutToothLocalOrigo::storeLocalOrigins()
{
    applicationInterface* app = frameworkApplication();
    separationCase* c = owner_.caseData();
    const unsigned int jaw = owner_.getJaw();
    toothSegmentationDescriptor* record = c != nullptr ? c->jawRecord(jaw) : nullptr;
    unmeasured_.clear();
    if (record != nullptr) {
        toothSegmentationDescriptor& w = owner_.working();
        std::vector<NUX::wstring>& files = storedFiles_;
        files.clear();
        std::vector<unsigned int> teeth;
        record->getSegmentedTeeth(teeth);
        int k = 1;
        for (unsigned int t : teeth) {
            // Rises by 4 for each tooth, so a full jaw of 16 reaches 64 and stays below the fixed
            // 80 that follows.
            app->stateManager->progress.setValue(float(4 * k++));
            record->localOrigo[t] = w.localOrigo[t];
            w.rotationCenters[t].copyTo(record->rotationCenters[t]);
            w.roots[t].cloneTo(&record->roots[t], files);
        }
        // Measures the record, so the new frames have to be stored in it already.
        computeJawDimensions(*record, int(jaw));
        // Only teeth that have a crown but no valid dimensions are reported; an empty crown is not
        // counted as a failed measurement.
        for (unsigned int t : teeth)
            if (record->teeth[int(t)].fn() > 0 && !record->dimensions[t].isValid())
                unmeasured_.push_back(t);
        app->stateManager->progress.setValue(80.0f);
        w.toothRoots.cloneTo(&record->toothRoots, files);
        app->stateManager->progress.setValue(99.0f);
        // Comes last, as everything above still reads the working copy.
        w.onNew();
    }
    // Queued even if there was no record, since onStored is what lowers the flags and changes the
    // state.
    NUX::SYSTEM::guiQueue::post(this, [this] { onStored(); });
}

void gwCutToothLocalOrigo::onStored()
{
    applicationInterface* app = frameworkApplication();
    separationCase* c = owner_.caseData();
    // The worker may still be returning from its post. Waiting for it makes the lists it filled
    // complete before they are used.
    if (worker_)
        worker_->wait();
    worker_.reset();
    running_ = false;
    if (c != nullptr) {
        c->discardStagedWork(owner_.getJaw(), storedFiles_);
        c->deleteAfterSave(storedFiles_);
    }
    // Emptied after both calls above have had the list, so the next run does not hand over the
    // same files again.
    storedFiles_.clear();
    if (!unmeasured_.empty() && c != nullptr) {
        wstring numbers;
        // The separator is added only once there is text, so two teeth numbered 14 and 15 read
        // "14, 15".
        for (unsigned int t : unmeasured_)
            numbers += (numbers.empty() ? u"" : u", ") + number(c->crownNumber(owner_.getJaw(), t));
        // busy is still up while this box is open, so the page's inputs stay locked on the emptied
        // working copy until the state changes.
        message(text(measuringFailedText) + u"\n" + numbers, NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
    }
    app->stateManager->progress.setValue(100.0f);
    app->stateManager->busy = false;
    app->stateManager->changeTo(0u);
}
