// The tooth-separation wizard as the program builds it: the container over
// the open case of the main window (its as-scanned model set and its
// stages, the auxiliary models, the main window's alignment and tooth
// chart), created by the setup panel's container step 0, and the setup tab's two commands
// that start it for the upper or the lower arch (enabled in state 0 while
// nothing is busy and the case has that arch).
#pragma once

#include "segmentation/gwWizardContainerSeparation.h"
#include "segmentation/separationCase.h"

#include "engine_types/system/engineBase.h"

#include <array>

class win1;
namespace NUX::GUI {
class widget;
}

class separationContainer : public separationCase, public gwWizardContainerSeparation {
public:
    explicit separationContainer(win1& window);
    ~separationContainer() override;

    // Binds the setup tab's commands ("gSetup_gSeparateUpper" and
    // "gSetup_gSeparateLower"); false when the tab lacks them.
    bool bindCommands();
    void onSeparateUpper(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onSeparateLower(const NUX::SYSTEM::INPUT::inputEvent* event);

    // separationCase
    applicationInterface* application() override;
    toothSegmentationDescriptor* jawRecord(unsigned int jaw) override;
    NUX::MESH::EDITING::editMeshNode* archMesh(unsigned int jaw) override;
    outlines measuring(unsigned int jaw) override;
    void transformArches(const NUX::MATH::matrix4<float>& m) override;
    unsigned int crownNumber(unsigned int jaw, unsigned int tooth) override;
    bool hasStagedWork(unsigned int jaw) override;
    void discardStagedWork(unsigned int jaw, std::vector<NUX::wstring>& files) override;
    void deleteAfterSave(const std::vector<NUX::wstring>& files) override;
    NUX::MESH::EDITING::editMeshNode* auxRootMesh(unsigned int jaw) override;
    void transformAuxModels(unsigned int jaw, const NUX::MATH::matrix4<float>& m) override;
    gwWizardContainer123Align* alignment() override;
    gToolboxTeeth* teethChart() override;
    void releaseScene() override;

private:
    void evaluateCommand(NUX::SYSTEM::engineBase<bool>* rule);

    win1& window_;
    std::array<NUX::GUI::widget*, 2> commands_{};
    std::array<NUX::SYSTEM::engineBase<bool>, 2> commandRules_;
};

// The setup panel's container of step 0 (owned by the main window once adopted).
gWinInterface* makeSeparationContainer(win1& window);
// Binds the setup tab's separation commands to the container (a container
// of another kind, or none, binds nothing).
void bindSeparationCommands(gWinInterface* container);
