/*
 * Ties the tooth-separation wizard to the open case. The wizard asks for arches, records and
 * stages through the separationCase methods, which look them up anew in the work sheet, mostly in
 * model set 0. A null result or an empty answer stands for no open case. makeSeparationContainer
 * creates the object, and bindSeparationCommands later finds the two buttons by name, so the setup
 * tab's widgets must exist by then. Each button is then enabled by a rule that follows the state
 * manager.
 */
#include "app/separationContainer.h"

#include "app/application.h"
#include "app/gSetup.h"
#include "app/gwWork.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "app/win1.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/widget.h"

#include <cstdio>

using NUX::MESH::EDITING::editMeshNode;

namespace {

// Moves the vertices in place. The bounding box, the normals and the render data derive from the
// positions, so they are renewed afterwards; otherwise they would still describe the old place.
void moveMesh(editMeshNode& mesh, const NUX::MATH::matrix4<float>& m)
{
    auto& e = *mesh.getEditMesh();
    for (NUX::ulong32 v = 0; v < e.vn(); ++v)
        e.vPos(v) = m.transformPoint(e.vPos(v));
    mesh.computedBoundingBoxRef(true);
    mesh.computeVertexFaceNormalizedNormals(true);
    mesh.invalidateRenderData();
}

// The as-scanned model set, whose setups are the jaws' setups (the set the
// work page shown after a stage was chosen would otherwise be another).
orthoModelSet* currentSet(win1& w)
{
    application* app = w.getApp();
    if (app == nullptr)
        return nullptr;
    orthoWorkSheet* sheet = app->getOrthoWorkSheet();
    // The list is tested first, so orthoSet(0) is asked for an existing entry. Callers take null
    // as no open case.
    return sheet->modelSets.empty() ? nullptr : sheet->orthoSet(0);
}

} // namespace

// window_ is set after both bases are built, so the wizard's constructor may store the pointer
// passed to it but must not call the case methods through it.
separationContainer::separationContainer(win1& window)
    : gwWizardContainerSeparation(&window, nullptr, this), window_(window)
{
}

separationContainer::~separationContainer()
{
    // The delegates hold this object and the rules follow values of the state manager, so both
    // ties are cut before the members are destroyed.
    for (auto& rule : commandRules_) {
        rule.evaluationDelegate = {};
        rule.disconnect();
    }
}

bool separationContainer::bindCommands()
{
    NUX::GUI::guiController* gui = window_.getGuiController();
    ::application* app = window_.getApp();
    if (gui == nullptr || app == nullptr)
        return false;
    // The index is the jaw number: 0 upper, 1 lower. commandRules_ uses the same order.
    commands_ = {gui->getWidget(std::string("gSetup_gSeparateUpper")),
                 gui->getWidget(std::string("gSetup_gSeparateLower"))};
    // Both buttons must be found before either is bound, so a failure leaves no half-bound pair.
    if (commands_[0] == nullptr || commands_[1] == nullptr) {
        std::puts("separationContainer::bindCommands the setup tab has no separation commands");
        return false;
    }
    bindClick<&separationContainer::onSeparateUpper>(commands_[0], this);
    bindClick<&separationContainer::onSeparateLower>(commands_[1], this);
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    for (std::size_t j = 0; j < 2; ++j) {
        NUX::SYSTEM::engineBase<bool>& rule = commandRules_[j];
        rule.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
        rule.addEntry("BUSY", static_cast<link*>(&app->stateManager->busy));
        rule.evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&separationContainer::evaluateCommand>, NUX::SYSTEM::toArgument(&rule)));
        commands_[j]->enabled.connect(&rule, true);
        // Works out a first value now, so the button is right before the state or the busy flag
        // changes.
        rule.setDirty();
        rule.evaluate();
    }
    return true;
}

void separationContainer::evaluateCommand(NUX::SYSTEM::engineBase<bool>* rule)
{
    ::application* app = window_.getApp();
    // The rule's address tells the jaw: the second array element gives 1, the other 0.
    const unsigned int jaw = rule == &commandRules_[1] ? 1u : 0u;
    const editMeshNode* mesh = archMesh(jaw);
    // The null test on app must come first because the state manager is read through it. An arch
    // without faces counts as absent.
    rule->setValue(app != nullptr && app->stateManager->currentState.cV() == 0 && !app->stateManager->busy.cV() &&
                   mesh != nullptr && mesh->fn() > 0);
}

void separationContainer::onSeparateUpper(const NUX::SYSTEM::INPUT::inputEvent*) { startSeparation(0); }
void separationContainer::onSeparateLower(const NUX::SYSTEM::INPUT::inputEvent*) { startSeparation(1); }

applicationInterface* separationContainer::application() { return window_.getApp(); }

toothSegmentationDescriptor* separationContainer::jawRecord(unsigned int jaw)
{
    orthoModelSet* set = currentSet(window_);
    // The mask keeps the index in range: 0 and 1 stay, 3 becomes 1.
    return set != nullptr ? &set->setups[jaw & 1u].segmentation : nullptr;
}

editMeshNode* separationContainer::archMesh(unsigned int jaw)
{
    orthoModelSet* set = currentSet(window_);
    return set != nullptr ? &set->getMesh(jaw & 1u) : nullptr;
}

separationCase::outlines separationContainer::measuring(unsigned int jaw)
{
    // Without a case the outlines go back as they were constructed.
    outlines out;
    if (orthoModelSet* set = currentSet(window_))
        for (std::size_t t = 0; t < out.size(); ++t)
            out[t] = set->teethMeasurements[jaw & 1u].teeth[t];
    return out;
}

void separationContainer::transformArches(const NUX::MATH::matrix4<float>& m)
{
    orthoModelSet* set = currentSet(window_);
    if (set == nullptr)
        return;
    // Mesh, measurements, arch lines and segmentation share one coordinate system, so they take
    // the same matrix. Both jaws move together, which keeps the bite.
    for (unsigned int jaw = 0; jaw < 2; ++jaw) {
        moveMesh(set->getMesh(jaw), m);
        set->teethMeasurements[jaw].transform(m);
        set->archMeasureLines[jaw].transform(m);
        // A separation made before moves with its arch.
        toothSegmentationDescriptor& record = set->setups[jaw].segmentation;
        if (record.countSegmentedTeeth() > 0)
            record.transform(int(jaw), m);
    }
}

unsigned int separationContainer::crownNumber(unsigned int jaw, unsigned int tooth)
{
    ::application* app = window_.getApp();
    const auto numeration = app != nullptr && app->settings != nullptr
                                ? applicationSettingsInterface::CROWN_NUMERATION(app->settings->crownNumeration.cV())
                                : applicationSettingsInterface::CROWN_NUMERATION_FDI;
    return workSheet::getCrownNumber(workSheet::CROWN_SET(jaw & 1u), numeration, tooth);
}

bool separationContainer::hasStagedWork(unsigned int jaw)
{
    ::application* app = window_.getApp();
    if (app == nullptr || app->getOrthoWorkSheet()->modelSets.empty())
        return false;
    // The first transition model is the scan itself, so a size of 1 means nothing has been staged
    // and 2 or more means stages exist.
    const setupDescriptor& s = app->getOrthoWorkSheet()->orthoSet(0)->setups[jaw & 1u];
    if (s.timeLine.transitionModels.size() > 1)
        return true;
    // A model counts when it has faces or just a file name, so an entry without geometry is still
    // found.
    for (const modelDataBase* models : {&s.aligner.models, &s.bracketTemplate.models, &s.jigTemplate.models})
        for (std::size_t i = 0; i < models->size(); ++i)
            if ((*models)[int(i)].fn() > 0 || !models->getFileName(i).empty())
                return true;
    return false;
}

void separationContainer::discardStagedWork(unsigned int jaw, std::vector<NUX::wstring>& files)
{
    ::application* app = window_.getApp();
    if (app == nullptr || app->getOrthoWorkSheet()->modelSets.empty())
        return;
    // The work page must let go of its scene first, as it may show meshes that the clears below
    // remove.
    releaseScene();
    setupDescriptor& s = app->getOrthoWorkSheet()->orthoSet(0)->setups[jaw & 1u];
    s.timeLine.clear(files);
    s.aligner.models.clear(files);
    s.bracketTemplate.models.clear(files);
    s.jigTemplate.models.clear(files);
    if (gSetup* setup = window_.getSetup()) {
        // The lists name what the time lines hold now (this jaw: its scan
        // alone); emptied, they would stand blank above the wizard until the
        // work page is back.
        if (setup->modelSet.isInitialised())
            setup->modelSet.buildComboList();
        setup->reevaluateRules();
    }
}

void separationContainer::deleteAfterSave(const std::vector<NUX::wstring>& files)
{
    // The names go to model set 0; without a case they are dropped.
    if (orthoModelSet* set = currentSet(window_))
        set->addFilenameToDeleteAfterSave(files);
}

editMeshNode* separationContainer::auxRootMesh(unsigned int jaw)
{
    ::application* app = window_.getApp();
    if (app == nullptr || app->getOrthoWorkSheet()->auxModelSets[modelSet::AUX_ROOT].empty())
        return nullptr;
    return &app->getOrthoWorkSheet()->getAuxMesh(modelSet::AUX_ROOT, workSheet::CROWN_SET(jaw & 1u));
}

void separationContainer::transformAuxModels(unsigned int jaw, const NUX::MATH::matrix4<float>& m)
{
    ::application* app = window_.getApp();
    if (app == nullptr)
        return;
    // Unlike transformArches, this moves one jaw. Kinds without a model set and meshes without
    // faces are passed over.
    for (modelSet::AUX_MODEL_TYPE kind : {modelSet::AUX_ROOT, modelSet::AUX_BONE}) {
        if (app->getOrthoWorkSheet()->auxModelSets[kind].empty())
            continue;
        editMeshNode& mesh = app->getOrthoWorkSheet()->getAuxMesh(kind, workSheet::CROWN_SET(jaw & 1u));
        if (mesh.fn() > 0)
            moveMesh(mesh, m);
    }
}

gwWizardContainer123Align* separationContainer::alignment() { return window_.getAlignment(); }

gToolboxTeeth* separationContainer::teethChart() { return &window_.toolboxTeeth; }

void separationContainer::releaseScene()
{
    if (gwWork* work = window_.getWorkPage())
        work->onNew();
}

gWinInterface* makeSeparationContainer(win1& window)
{
    // The cast chooses the wizard base, through which the object is a gWinInterface.
    return static_cast<gwWizardContainerSeparation*>(new separationContainer(window));
}

void bindSeparationCommands(gWinInterface* container)
{
    // The cast gives null for a null pointer or another kind of container. bindCommands prints its
    // own message when buttons are absent.
    if (auto* c = dynamic_cast<separationContainer*>(container))
        c->bindCommands();
}
