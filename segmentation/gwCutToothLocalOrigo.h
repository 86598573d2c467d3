// The local-axes page (state 106), the last step of tooth separation: each
// segmented tooth's frame (local-origo matrix), rotation centre (on the
// crown or the root, at a percentage) and root, edited on the working
// record; apply-to-all and compute-default; roots imported from an STL or
// PLY file or the case's root model (aligned in the three-point alignment,
// state 1096, then split per tooth on a worker) or removed again. Next
// stores everything into the case's record of the jaw on a worker, measures
// the teeth, names those whose measuring failed, and returns to state 0.
#pragma once

#include "framework_types/gui/gSetValue.h"
#include "framework_types/pages/gwDisplaySG.h"
#include "segmentation/rootsSegmentation.h"

#include "engine_types/math/matrix.h"
#include "engine_types/mesh/manipulator/manipulator.h"
#include "engine_types/mesh/polylineNode.h"
#include "engine_types/scene/transformState.h"
#include "engine_types/system/engineBase.h"
#include "engine_types/system/thread.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace NUX::MESH::POSTPROCESSING {
class triMesh;
}
namespace NUX::GUI {
class combobox;
class slider;
}
class gwWizardContainerSeparation;

class gwCutToothLocalOrigo : public NUX::COMMON::gwDisplaySG {
public:
    static constexpr unsigned int noTooth = 0xFFFFFFFFu;
    static constexpr int rootLengthText = 547, percText = 675, crownText = 762, applyToAllText = 457,
                         computeDefaultText = 671, importRootsText = 791, deleteRootsText = 792,
                         rootModelQuestionText = 814, unreadableText = 3, measuringFailedText = 9534,
                         startFailedText = 9535, cutTeethText = 9536;

    gwCutToothLocalOrigo(gwWizardContainerSeparation& owner, NUX::CAM::trackballNode* trackball);
    ~gwCutToothLocalOrigo() override;

    bool widgetsInit() override;
    void setGuiLanguage() override;
    // Loads the jaw's record into the working one; nothing when coming back
    // from the alignment of a root import.
    void show() override;
    void onNew() override;
    void onPrev(const NUX::SYSTEM::INPUT::inputEvent*) override {}
    // Stores on a worker, then state 0.
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onKeyUp(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // Roots and gingiva take the opacities of their sliders; at 0 they are hidden.
    void draw() override;

    void onToothComboboxChanged(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onRotationCenterTypeChanged(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onRootLengthChanged();
    void onRotationCenterPercChanged();
    void applyRootSettingsToAll(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onComputeDefault(const NUX::SYSTEM::INPUT::inputEvent* event);
    void importRootMeshes(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onDeleteRoots(const NUX::SYSTEM::INPUT::inputEvent* event);
    // The frame manipulator's result for the selected tooth: its working
    // matrix, root and rotation centre follow.
    void onLocalOrigoManipulated(const NUX::MATH::matrix4<float>& matrix);

    // The tooth-view buttons: the selected tooth from its occlusal side and
    // from either end of its mesio-distal axis (nothing without a tooth).
    void viewToothOcclusal(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void viewToothFromNegativeX(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void viewToothFromPositiveX(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    // The handle about the selected crown's centre whose rings turn the
    // tooth's frame; the 3D view hands it its right drags while a tooth is
    // selected. Hidden without one.
    NUX::MESH::EDITING::MANIPULATOR::globalManipulator& frameManipulator() { return manipulator_; }

    // Selects the k-th segmented tooth (0: none) as the tooth list does.
    void selectTooth(int item);
    unsigned int currentTooth() const { return currentToothId.cV(); }
    const std::vector<unsigned int>& segmentedTeeth() const { return segmented_; }
    gSetValue& rootLength() { return rootLength_; }
    gSetValue& rotationCenterPerc() { return perc_; }
    bool isWorking() const { return running_.load(); }
    // Teeth of the last store whose measuring failed.
    const std::vector<unsigned int>& unmeasuredTeeth() const { return unmeasured_; }

    NUX::SYSTEM::fieldBase<unsigned int> currentToothId{noTooth};

private:
    void deselect();
    void placeManipulator();
    void onManipulatorChanged();
    bool crownBox(NUX::MATH::point3<float>& centre, float& radius);
    void rebuildTooth(unsigned int tooth, bool rootToo);
    void defaultFrame(unsigned int tooth);
    void storeLocalOrigins();
    void onStored();
    void startRootsSegmentation();
    void onRootsImported();
    void drawFrames();
    void rebuildScene();
    // The main window's teeth chart in the page's column: the teeth the cut
    // made light blue, the other places white.
    void showTeethChart(unsigned int jaw);
    // A crown of the chart clicked: that cut tooth is chosen, as in the list.
    void onChartClicked();
    void evaluatePage(NUX::SYSTEM::engineBase<bool>* rule);
    int message(const NUX::wstring& text, int style);
    NUX::MESH::EDITING::editMeshNode* crown(unsigned int tooth);
    NUX::GUI::slider* findSlider(const char* id);
    // Gives the tinted roots their own opacities back.
    void restoreOpacities();

    gwWizardContainerSeparation& owner_;
    std::vector<unsigned int> segmented_, unmeasured_;
    std::vector<NUX::wstring> storedFiles_;
    gSetValue rootLength_, perc_;
    NUX::ORTHOENGINE::rootsSegmentation roots_;
    // The root segmentation's output per tooth; the working root records take
    // it only when the segmentation has ended, so a start that fails leaves
    // them as they were.
    std::array<NUX::MESH::EDITING::editMeshNode, 16> importedRoots_;
    NUX::MATH::matrix4<float> rootsFrame_{true};
    std::array<bool, 16> userFrame_{};
    bool importing_ = false;
    bool chartBound_ = false;
    std::unique_ptr<NUX::SYSTEM::thread> worker_;
    std::atomic<bool> running_{false};
    // The lines hang under a placement of their own, as the models do.
    NUX::RENDERING::transformState linesPlacement_;
    std::array<NUX::MESH::EDITING::polylineNode, 32> axisNodes_;
    // The page draws the case's gingiva from a copy, so that its opacity stays
    // the page's; the working roots are tinted in place and given back their
    // opacity before they are stored.
    NUX::MESH::EDITING::editMeshNode gingivaView_;
    std::vector<std::pair<NUX::MESH::EDITING::editMeshNode*, std::uint8_t>> tinted_;
    NUX::MESH::EDITING::MANIPULATOR::globalManipulator manipulator_;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> manipulatedHook_;
    NUX::GUI::combobox* teeth_ = nullptr;
    NUX::GUI::widget* viewOcclusal_ = nullptr;
    NUX::GUI::widget* viewNegativeX_ = nullptr;
    NUX::GUI::widget* viewPositiveX_ = nullptr;
    NUX::GUI::combobox* rcType_ = nullptr;
    NUX::GUI::widget* toolbox_ = nullptr;
    NUX::GUI::widget* applyToAll_ = nullptr;
    NUX::GUI::widget* computeDefault_ = nullptr;
    NUX::GUI::widget* importRoots_ = nullptr;
    NUX::GUI::widget* deleteRoots_ = nullptr;
    NUX::SYSTEM::engineBase<bool> pageRule_;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> lengthHook_, percHook_, rootsDone_;
};

// Reads a root model: ".STL" (any case) or ".PLY" by the file's extension,
// anything else refused. True when the read succeeded and gave a face.
bool loadRootModelFile(const NUX::wstring& path, NUX::MESH::POSTPROCESSING::triMesh& mesh);
