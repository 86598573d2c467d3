// The 3D comparison's load step (state 1900): two load pages, the reference
// and the compared model, each showing an arch and stage of the open case or
// a model file (STL or PLY). Next merges what each page shows into one mesh
// and hands both to the comparison (1901), through the three-point alignment
// (1096) first when a page holds a file model.
#pragma once

#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/pages/gwDisplaySG.h"

#include "engine_types/mesh/editMeshNode.h"

#include <memory>
#include <string>
#include <vector>

namespace NUX::GUI {
class button;
class combobox;
class item;
class label;
}
class gModelSet;
class gwWizardContainer3DComparisonLoad;
class gwWizardContainer123Align;
namespace NUX::COMMON {
class gwWizardContainer3DComparison;
}

class gw3DComparisonLoad : public NUX::COMMON::gwDisplaySG {
public:
    // `stages`: the main window's stage lists (index 0 upper, 1 lower arch).
    gw3DComparisonLoad(NUX::SYSTEM::winBase* parent, const std::string& name, int pageIndex, gModelSet* stages);

    void setGuiLanguage() override;
    void draw() override {}
    // The two pages flow one below the other in the command column: a page
    // keeps no position of its own.
    void resizeUpdate() override {}
    // Starts anew (no file model) and lists the chosen arch's stages.
    void show() override;
    // The scene is kept; no file model.
    void onNew() override;
    // Loads gw3DComparisonLoad.nui (ids gPanel, gTitle, gArch, gStage, gOpen).
    bool widgetsInit() override;
    void onLastMileRender() override {}

    // The stage list: the main window's entries of the chosen arch (caption
    // and value: the stage index, -1 for the arch's base model).
    void fillStageCombobox(const NUX::SYSTEM::INPUT::inputEvent* event);
    // Shows the chosen arch at the chosen stage: the base model, or the
    // stage's model; nothing when either choice is missing.
    void showCaseModel(const NUX::SYSTEM::INPUT::inputEvent* event);
    // A model file from the file dialog (".STL" or ".PLY", compared upper
    // case and whole; another extension leaves the page empty).
    void openModelFile(const NUX::SYSTEM::INPUT::inputEvent* event);
    // Shows the file at `path` as openModelFile does after its dialog.
    void showModelFile(const NUX::wstring& path);
    // The meshes the page shows (upper arch first), as drawn.
    std::vector<NUX::MESH::EDITING::editMeshNode*> shownMeshes() const;

    int pageIndex = 0;
    gModelSet* stageSource = nullptr;
    bool fileModel = false;
    NUX::GUI::label* title = nullptr;
    NUX::GUI::button* openItem = nullptr;
    NUX::GUI::combobox* archCombobox = nullptr;
    NUX::GUI::combobox* stageCombobox = nullptr;
    gwWizardContainer3DComparisonLoad* loadContainer = nullptr;
};

class gwWizardContainer3DComparisonLoad : public gwWizardContainer {
public:
    // `comparison` and `alignment`: the main window's comparison (1901) and
    // three-point alignment (1096) containers.
    gwWizardContainer3DComparisonLoad(NUX::SYSTEM::winBase* parent, gModelSet* stages,
                                      NUX::COMMON::gwWizardContainer3DComparison* comparison,
                                      gwWizardContainer123Align* alignment);
    ~gwWizardContainer3DComparisonLoad() override;

    void setGuiLanguage() override;
    void show() override;
    // Both pages anew (their scenes kept) and both merged meshes empty.
    void onNew() override;
    // Merges each page's meshes; a page that shows nothing is said and
    // nothing more happens. Then the alignment when a page holds a file
    // model, else the comparison.
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;

    // The containers it hands over to, once they exist.
    void setTargets(NUX::COMMON::gwWizardContainer3DComparison* comparison, gwWizardContainer123Align* alignment)
    {
        comparison_ = comparison;
        alignment_ = alignment;
    }
    void startComparison();
    void startAlignment();
    // The alignment ended: the compared mesh takes its placement, then the comparison.
    void onAlignDone();

    gw3DComparisonLoad* getReferencePage() const { return reference_.get(); }
    gw3DComparisonLoad* getTestPage() const { return test_.get(); }

    NUX::MESH::EDITING::editMeshNode referenceMesh;
    NUX::MESH::EDITING::editMeshNode testMesh;

protected:
    bool widgetsInit() override;

private:
    gModelSet* stages_;
    NUX::COMMON::gwWizardContainer3DComparison* comparison_;
    gwWizardContainer123Align* alignment_;
    std::unique_ptr<gw3DComparisonLoad> reference_;
    std::unique_ptr<gw3DComparisonLoad> test_;
};
