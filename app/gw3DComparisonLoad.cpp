/*
 * Two pages fill their own scenes, from a case stage or from a file, and the container copies what
 * they show into two mesh nodes it owns. The later steps get pointers to those copies, so the
 * container has to outlive their use, and merging has to come before either step starts. Choosing
 * an arch refills the stage list, choosing a stage rebuilds the scene, and fileModel remembers
 * where the scene came from, which decides the route onNext takes. On the alignment route,
 * onAlignDone rewrites the test copy's vertices before the comparison receives it.
 */
#include "app/gw3DComparisonLoad.h"

#include "app/application.h"
#include "app/gModelSet.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/pages/gw123Align.h"
#include "framework_types/pages/gw3DComparison.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <map>

namespace {
constexpr int referenceTitleText = 833, testTitleText = 834, upperText = 145, lowerText = 146,
              nothingShownText = 34, titleText = 832;
constexpr NUX::ulong32 loadState = 1900, comparisonState = 1901, alignmentState = 1096;
using NUX::COMMON::displaySG;
using NUX::MESH::EDITING::editMeshNode;

orthoModelSet* scannedModelSet()
{
    // Null when the framework's application is of another type, when no model set is open, or when
    // the original set is not an orthoModelSet; callers have to test for it.
    auto* app = dynamic_cast<application*>(gWinInterface::frameworkApplication());
    if (app == nullptr || app->getOrthoWorkSheet()->modelSets.empty())
        return nullptr;
    return dynamic_cast<orthoModelSet*>(app->getOrthoWorkSheet()->getOriginalModelSet());
}

workSheet::CROWN_SET jawSet(std::uint32_t jaw) { return jaw == 0 ? workSheet::UPPER_CROWN : workSheet::LOWER_CROWN; }

// One mesh holding every face of `parts` (deleted faces and unused vertices
// left out).
void mergeInto(const std::vector<editMeshNode*>& parts, editMeshNode& out)
{
    // Starting from an empty node keeps a second Next from adding to the faces of the first.
    out = editMeshNode();
    NUX::MESH::editMesh& target = *out.getEditMesh();
    for (const editMeshNode* part : parts) {
        const NUX::MESH::editMesh& m = *part->getEditMesh();
        // Maps a vertex index of this part to its index in the target. Faces (0,1,2) and (0,2,3)
        // of one part thus add four vertices, not six. The map is new for each part because
        // indices start at 0 again, and a shared map would join unrelated vertices.
        std::map<NUX::ulong32, NUX::ulong32> taken;
        for (NUX::ulong32 f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f))
                continue;
            std::vector<NUX::ulong32> corners;
            for (NUX::ulong32 k = 0; k < m.fVNum(f); ++k) {
                const NUX::ulong32 v = m.fV(f, k);
                auto it = taken.find(v);
                if (it == taken.end())
                    it = taken.emplace(v, target.addVertex(m.vPos(v))).first;
                corners.push_back(it->second);
            }
            target.addPolyFace(corners);
        }
    }
    // The topology covers the whole merged mesh, so it is computed once the last face has been
    // added.
    out.computeFaceFaceTopology();
}
} // namespace

// ---- gw3DComparisonLoad

gw3DComparisonLoad::gw3DComparisonLoad(NUX::SYSTEM::winBase* parent, const std::string& name_, int index,
                                       gModelSet* stages)
    : gwDisplaySG(parent, nullptr, name_, loadState), pageIndex(index), stageSource(stages)
{
}

bool gw3DComparisonLoad::widgetsInit()
{
    const std::string p = prefix();
    if (!loadDescriptor("gw3DComparisonLoad", p))
        return false;
    missing_.clear();
    findWidget<NUX::GUI::panel>(p + "gPanel");
    title = findWidget<NUX::GUI::label>(p + "gTitle");
    archCombobox = findWidget<NUX::GUI::combobox>(p + "gArch");
    stageCombobox = findWidget<NUX::GUI::combobox>(p + "gStage");
    openItem = findWidget<NUX::GUI::button>(p + "gOpen");
    // The code below uses the widget pointers without testing them, so this return has to stay
    // ahead of it.
    if (!reportMissing("gw3DComparisonLoad"))
        return false;
    // The entries go in as upper, then lower, so the selected position doubles as the jaw number 0
    // or 1 that fillStageCombobox and showCaseModel use.
    archCombobox->addItem(text(upperText), u"RES_ORTHO_UP", 0, false);
    archCombobox->addItem(text(lowerText), u"RES_ORTHO_DOWN", 1, false);
    using NUX::SYSTEM::INPUT::inputEventDelegate;
    inputEventDelegate archChosen(this, NUX::SYSTEM::stubOf<&gw3DComparisonLoad::fillStageCombobox>);
    archCombobox->registerInputEventCallBack(NUX::SYSTEM::INPUT::SELECTION_CHANGE, archChosen);
    inputEventDelegate stageChosen(this, NUX::SYSTEM::stubOf<&gw3DComparisonLoad::showCaseModel>);
    stageCombobox->registerInputEventCallBack(NUX::SYSTEM::INPUT::SELECTION_CHANGE, stageChosen);
    bindClick<&gw3DComparisonLoad::openModelFile>(openItem, this);
    widgetLayout.setWidthSizeLayout(NUX::GUI::layout::SIZE_FILL, 0.0f, true);
    const bool ok = gwDisplaySG::widgetsInit();
    setGuiLanguage();
    return ok;
}

void gw3DComparisonLoad::setGuiLanguage()
{
    // A language change can come before widgetsInit has found the widgets; the title stands for
    // all of them here.
    if (title == nullptr)
        return;
    title->setCaption(text(pageIndex == 0 ? referenceTitleText : testTitleText), true);
    archCombobox->setWidgetCaption(0, text(upperText));
    archCombobox->setWidgetCaption(1, text(lowerText));
    // The list shows its chosen entry's caption again.
    archCombobox->select(archCombobox->getSelected());
}

void gw3DComparisonLoad::show()
{
    fileModel = false;
    gwDisplaySG::show();
    fillStageCombobox(nullptr);
}

void gw3DComparisonLoad::onNew()
{
    // The scene persists across visits; a new choice rebuilds it.
    fileModel = false;
}

void gw3DComparisonLoad::fillStageCombobox(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (stageCombobox == nullptr)
        return;
    // The old list and its selection go first, so an arch without a source list leaves nothing to
    // choose from.
    stageCombobox->clear();
    stageCombobox->select(-1);
    const int arch = archCombobox->getSelected();
    // Without a chosen arch the selection is negative, and the cast to unsigned would turn it into
    // a huge index.
    NUX::GUI::combobox* source = stageSource != nullptr && arch >= 0 ? stageSource->combo(std::uint32_t(arch)) : nullptr;
    if (source == nullptr)
        return;
    for (int i = 0; i < source->getItemCount(); ++i)
        if (const NUX::GUI::item* entry = source->getItemAtIndex(std::size_t(i)))
            stageCombobox->addItem(entry->getCaption(), NUX::wstring(), int(entry->userFlags.getMask()), false);
    stageCombobox->refresh();
}

void gw3DComparisonLoad::showCaseModel(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // Cleared before the tests, so an incomplete choice leaves an empty scene rather than the
    // previous model.
    scene.clear();
    const int arch = archCombobox != nullptr ? archCombobox->getSelected() : -1;
    const int stage = stageCombobox != nullptr ? stageCombobox->getSelected() : -1;
    orthoModelSet* set = scannedModelSet();
    if (arch < 0 || stage < 0 || set == nullptr)
        return;
    const NUX::GUI::item* entry = stageCombobox->getItemAtIndex(std::size_t(stage));
    // An entry that cannot be fetched falls back to the arch's base model.
    const int k = entry != nullptr ? int(entry->userFlags.getMask()) : gModelSet::scannedTag;
    const std::uint32_t jaw = std::uint32_t(arch);
    if (k == gModelSet::scannedTag) {
        scene.addStoneFromMesh(jawSet(jaw), &set->getMesh(jaw), 0, 0);
    } else {
        // The stage's gingiva with its teeth, in one mesh the page owns.
        auto mesh = std::make_unique<editMeshNode>();
        // The scene takes the mesh over only when adding it succeeds, so release follows both
        // calls; if building or adding fails, the unique_ptr still frees it.
        if (gModelSet::buildCombinedStageMesh(set->setups[jaw], std::size_t(k), NUX::CORE::color(230, 150, 150),
                                              NUX::CORE::color(240, 236, 225), *mesh) &&
            scene.addModelFromMesh(displaySG::MESH_MODEL, jawSet(jaw), 0, mesh.get(), 0, 0, true))
            mesh.release();
    }
    fileModel = false;
}

void gw3DComparisonLoad::openModelFile(const NUX::SYSTEM::INPUT::inputEvent*)
{
    NUX::wstring path;
    // Cancelling the dialog or returning an empty path leaves the shown scene and the lists as
    // they were.
    if (!NUX::SYSTEM::winBase::openDialog(path, u"All Formats (*.stl;*.ply)|*.stl;*.ply", NUX::wstring(),
                                          NUX::wstring()) ||
        path.empty())
        return;
    showModelFile(path);
}

void gw3DComparisonLoad::showModelFile(const NUX::wstring& path)
{
    // The extension keeps its dot, so "scan.Stl" gives ".STL". The lambda takes unsigned char
    // because toupper is undefined for negative char values.
    std::string extension = NUX::OS::toFsPath(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    if (stageCombobox != nullptr) {
        // Emptied so that no case stage appears chosen beside a file model; choosing an arch fills
        // the list again.
        stageCombobox->clear();
        stageCombobox->select(-1);
    }
    scene.clear();
    // A file goes into the upper slot whatever arch is selected; shownMeshes looks through both
    // jaws and so finds it.
    if (extension == ".STL")
        scene.addModelFromFn(displaySG::MESH_MODEL, workSheet::UPPER_CROWN, 0, path, displaySG::modelType::FILE_STL, 0, 0);
    else if (extension == ".PLY")
        scene.addModelFromFn(displaySG::MESH_MODEL, workSheet::UPPER_CROWN, 0, path, displaySG::modelType::FILE_PLY, 0, 0);
    // Set for an unsupported extension too. The scene is empty then, and onNext stops on that
    // before it reads the flag.
    fileModel = true;
}

std::vector<editMeshNode*> gw3DComparisonLoad::shownMeshes() const
{
    // The pointers still belong to the scene and are good only until it is cleared. Null and
    // faceless meshes are dropped, so an empty result means there is nothing to compare.
    std::vector<editMeshNode*> out;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (displaySG::meshType type : {displaySG::MESH_MODEL, displaySG::MESH_CROWN, displaySG::MESH_STONE})
            for (editMeshNode* m : scene.getMesh(type, jawSet(jaw)))
                if (m != nullptr && m->getEditMesh()->fn() > 0)
                    out.push_back(m);
    return out;
}

// ---- gwWizardContainer3DComparisonLoad

gwWizardContainer3DComparisonLoad::gwWizardContainer3DComparisonLoad(
    NUX::SYSTEM::winBase* parent, gModelSet* stages, NUX::COMMON::gwWizardContainer3DComparison* comparison,
    gwWizardContainer123Align* alignment)
    : gwWizardContainer(parent, "gwWizardContainer3DComparisonLoad", nullptr), stages_(stages),
      comparison_(comparison), alignment_(alignment)
{
    // No previous step: Prev stays off.
    setMyState(noState, 0, 0, loadState);
}

gwWizardContainer3DComparisonLoad::~gwWizardContainer3DComparisonLoad() = default;

bool gwWizardContainer3DComparisonLoad::widgetsInit()
{
    const std::string base = getName() + "__Gw3DComparisonLoad";
    reference_ = std::make_unique<gw3DComparisonLoad>(this, base + "[0]", 0, stages_);
    test_ = std::make_unique<gw3DComparisonLoad>(this, base + "[1]", 1, stages_);
    // Both pages get their container, scene view and parent before the base class sets up its
    // widgets and before their own init runs.
    for (gw3DComparisonLoad* page : {reference_.get(), test_.get()}) {
        page->loadContainer = this;
        page->container = this;
        page->setSceneView(getSceneView());
        addChild(page);
    }
    if (!gwWizardContainer::widgetsInit())
        return false;
    setTitle(text(titleText));
    bool ok = true;
    for (gw3DComparisonLoad* page : {reference_.get(), test_.get()}) {
        page->markInitialised();
        // init stands left of the && so that the second page is initialised even when the first
        // one failed.
        ok = page->init() && ok;
        // The qualified call runs widget's own clearPosition, whatever a derived class overrides.
        page->NUX::GUI::widget::clearPosition();
    }
    return ok;
}

void gwWizardContainer3DComparisonLoad::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
    setTitle(text(titleText));
}

void gwWizardContainer3DComparisonLoad::show()
{
    if (auto* app = dynamic_cast<application*>(frameworkApplication()))
        app->getOrthoWorkSheet()->mouthOpen = false;
    // The pages are null until widgetsInit has created them.
    for (gw3DComparisonLoad* page : {reference_.get(), test_.get()})
        if (page != nullptr)
            page->show();
    gwWizardContainer::show();
}

void gwWizardContainer3DComparisonLoad::onNew()
{
    gwWizardContainer::onNew();
    referenceMesh = editMeshNode();
    testMesh = editMeshNode();
}

void gwWizardContainer3DComparisonLoad::onNext(const NUX::SYSTEM::INPUT::inputEvent*)
{
    const std::vector<editMeshNode*> reference = reference_->shownMeshes();
    const std::vector<editMeshNode*> test = test_->shownMeshes();
    // Tested before merging, so a refused Next leaves the earlier merged meshes untouched.
    if (reference.empty() || test.empty()) {
        const applicationInterface* app = frameworkApplication();
        NUX::SYSTEM::winBase::messageBox(app != nullptr ? NUX::wstring(app->getCaption()) : NUX::wstring(),
                                         text(nothingShownText), NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
        return;
    }
    // Merged anew on each Next: onAlignDone moves the vertices of testMesh in place, and a kept
    // copy would take a second placement on top of the first. The meshes in the pages' scenes stay
    // unmoved.
    mergeInto(reference, referenceMesh);
    mergeInto(test, testMesh);
    if (reference_->fileModel || test_->fileModel)
        startAlignment();
    else
        startComparison();
}

void gwWizardContainer3DComparisonLoad::startComparison()
{
    applicationInterface* app = frameworkApplication();
    if (comparison_ == nullptr || app == nullptr || app->stateManager == nullptr)
        return;
    // The first argument is the previous step, so Prev in the comparison leads back to this page.
    comparison_->setMyState(loadState, noState, 0, comparisonState);
    // The reset has to come before addReferenceTest, or it could discard the pair just handed
    // over. The state changes last, when the page already has its meshes.
    comparison_->onNew();
    if (NUX::COMMON::gw3DComparison* page = comparison_->getPage())
        page->addReferenceTest(&referenceMesh, &testMesh);
    app->stateManager->changeTo(comparisonState);
}

void gwWizardContainer3DComparisonLoad::startAlignment()
{
    applicationInterface* app = frameworkApplication();
    // Without an alignment container the comparison starts with the meshes as they lie;
    // startComparison repeats the application tests, so a missing application ends there.
    if (alignment_ == nullptr || app == nullptr || app->stateManager == nullptr) {
        startComparison();
        return;
    }
    // Reset first, then filled. The test mesh moves and the reference stays fixed, which is why
    // onAlignDone transforms testMesh alone.
    alignment_->onNew();
    alignment_->setMoving(&testMesh, u"test");
    alignment_->setFixed(&referenceMesh, u"reference");
    // Cancel there comes back here; its end hands the placement back.
    alignment_->cancelState = loadState;
    alignment_->delegateHandle = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwWizardContainer3DComparisonLoad::onAlignDone>));
    app->stateManager->changeTo(alignmentState);
}

void gwWizardContainer3DComparisonLoad::onAlignDone()
{
    if (alignment_ == nullptr)
        return;
    // Read before the alignment is reset below, since the placement belongs to the run that has
    // just ended.
    const NUX::MATH::matrix4<float> placement = alignment_->getMovMat();
    NUX::MESH::editMesh& m = *testMesh.getEditMesh();
    // Only positions change, so the face topology computed in mergeInto still holds.
    for (NUX::ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v))
            m.vPos(v) = placement.transformPoint(m.vPos(v));
    // Dropping the delegate keeps a later run of this shared container, started from elsewhere,
    // from calling back here.
    alignment_->delegateHandle = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>();
    alignment_->onNew();
    startComparison();
}
