/*
 * Ties the framework's measures editor to one program state through a rule that watches the
 * current state. Entering the state resets the editor, hands it the arch meshes the user has
 * chosen to see and then fills in the stored measures. While the page is loaded, update() compares
 * the work sheet's arch choice with the one last drawn and swaps the models when they differ. Next
 * copies the edits out before it resets the editor and changes state.
 */
#include "analysis/gwGWizardContainerMeasures.h"

#include "framework_types/applicationInterface.h"
#include "framework_types/workSheet.h"

#include "engine_types/gui/widgetKinds.h"

using NUX::MESH::EDITING::editMeshNode;

gwGWizardContainerMeasures::gwGWizardContainerMeasures(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball)
    : gwWizardContainerMeasures(parent, trackball)
{
    setMyState(noState, 0, 0, myStateNumber);
}

// The delegate calls back into this object, so it is dropped before the members are destroyed.
gwGWizardContainerMeasures::~gwGWizardContainerMeasures() { stateRule_.evaluationDelegate = {}; }

bool gwGWizardContainerMeasures::widgetsInit()
{
    if (!gwWizardContainerMeasures::widgetsInit())
        return false;
    // Entering the state loads the case's measures; leaving it forgets that
    // they were loaded, so the next entry reloads them.
    applicationInterface* app = frameworkApplication();
    if (app != nullptr && app->stateManager != nullptr) {
        using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
        stateRule_.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
        stateRule_.evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gwGWizardContainerMeasures::onStateChanged>, NUX::SYSTEM::toArgument(&stateRule_)));
        // Evaluating once here covers a state that is already current when the widgets are
        // created; otherwise the page would wait for the next state change.
        stateRule_.setDirty();
        stateRule_.evaluate();
    }
    return true;
}

void gwGWizardContainerMeasures::onStateChanged(NUX::SYSTEM::engineBase<bool>* rule)
{
    applicationInterface* app = frameworkApplication();
    const bool mine = app != nullptr && app->stateManager != nullptr &&
                      app->stateManager->currentState.cV() == getMyState();
    rule->setValue(mine);
    // A repeated evaluation inside the state finds loaded_ true and leaves the user's edits alone.
    if (mine && !loaded_)
        show();
    else if (!mine)
        loaded_ = false;
}

void gwGWizardContainerMeasures::show()
{
    // Set before the load, so an evaluation that arrives meanwhile does not start show() again.
    loaded_ = true;
    gwWizardContainerMeasures::show();
    onNew();
    loadArches();
    if (measuresDescription* stored = storedMeasures())
        setMeasuresDescription(*stored);
    // (Prev stays off and Next on through the container's rules: it has no
    // previous state.)
    onChangeTab(nullptr);
    refreshGui();
}

void gwGWizardContainerMeasures::onNew() { gwWizardContainerMeasures::onNew(); }

void gwGWizardContainerMeasures::onNext(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (measuresDescription* stored = storedMeasures())
        getMeasuresDescription(*stored);
    // The edits must be copied out above first, because this resets the editor that holds them.
    onNew();
    if (applicationInterface* app = frameworkApplication(); app != nullptr && app->stateManager != nullptr)
        app->stateManager->changeTo(getMyNextState());
}

bool gwGWizardContainerMeasures::update()
{
    // The arches follow the user's upper / lower / both choice.
    if (loaded_) {
        const applicationInterface* app = frameworkApplication();
        workSheet* sheet = app != nullptr ? const_cast<applicationInterface*>(app)->getWorkSheet() : nullptr;
        if (sheet != nullptr && sheet->shownArches.cV() != drawn_)
            loadArches();
    }
    return gwWizardContainerMeasures::update();
}

void gwGWizardContainerMeasures::loadArches()
{
    applicationInterface* app = frameworkApplication();
    workSheet* sheet = app != nullptr ? app->getWorkSheet() : nullptr;
    drawn_ = sheet != nullptr && sheet->shownArches.cV() <= 2u ? sheet->shownArches.cV() : 2u;
    std::vector<editMeshNode*> models;
    for (unsigned int arch = 0; arch < 2; ++arch) {
        editMeshNode* mesh = archMesh(arch);
        // Missing and empty meshes are left out. With drawn_ 1 only mesh 1 passes; with 2 both do.
        if (mesh != nullptr && mesh->fn() > 0 && (drawn_ == 2u || drawn_ == arch))
            models.push_back(mesh);
    }
    setModels(models);
}
