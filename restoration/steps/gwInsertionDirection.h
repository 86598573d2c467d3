// The insertion-direction step (state 502): the crown bottoms of the
// prepared teeth (work types 0, 1, 2) with their undercuts coloured for the
// current direction; the user takes the 3D view's direction as the
// insertion direction of the selected teeth, one tooth or several at a time
// (Ctrl adds or removes a tooth). Next and Prev walk the teeth; after the
// last the directions go into the job and the later results are dropped.
#pragma once

#include "restoration/steps/stepFrame.h"

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/scene/color.h"
#include "framework_types/gui/displaySG.h"
#include "framework_types/pages/gwDisplaySG.h"

#include <array>
#include <memory>
#include <vector>

namespace NUX::GUI {
class button;
class label;
}

namespace NUX::PONTICA {

class gwInsertionDirection : public gwStepWindow {
public:
    static constexpr int titleText = 9911, toolTipText = 761, legendLevels = 6;

    gwInsertionDirection(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job);
    ~gwInsertionDirection() override;

    void setGuiLanguage() override;
    void show() override;
    void onPrev(const SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    bool widgetsInit() override;
    // Every prepared tooth needs its margin line and a crown bottom with
    // faces; a tooth still without a direction starts with the jaw axis.
    bool itsPossibleToShow(bool report) override;

    // The selection: without Ctrl the tooth alone; with Ctrl a selected tooth
    // leaves (not the only one), another joins and takes the direction of the
    // first selected tooth. False for an index outside the step's teeth.
    bool selectTooth(std::size_t index, bool ctrl);
    // The direction (normalised) for every selected tooth, with their
    // undercuts coloured again.
    void setDirection(MATH::point3<float> direction);
    // The direction the 3D view looks in becomes the selected teeth's.
    void onViewClick(const SYSTEM::INPUT::inputEvent* event);
    // The view's viewing direction (from the eye to the centre).
    MATH::point3<float> viewDirection() const;

    const std::vector<int>& getSelection() const { return selection; }
    // Vertices of the selected teeth's shown crown bottoms coloured as undercut.
    std::size_t undercutVertices() const;

    std::vector<int> selection;
    std::vector<float> legendValues;
    std::vector<CORE::color> legendColours;

protected:
    bool findStepWidgets() override;
    void resetStep() override;

private:
    void showSelected();
    void frameSelected();
    void refreshLabels();

    COMMON::displaySG scene;
    COMMON::pageSceneGate gate_;
    std::vector<std::unique_ptr<MESH::EDITING::editMeshNode>> shown_;
    GUI::label* label_ = nullptr;
    GUI::button* setCurrent_ = nullptr;
    std::array<GUI::label*, 3> components_{};
    std::array<GUI::label*, legendLevels> legend_{};
};

class gwWizardContainerInsertionDirection : public gwStepContainer {
public:
    gwWizardContainerInsertionDirection(SYSTEM::winBase* parent, treatment* job, CAM::trackballNode* camera);
    gwInsertionDirection* getPage() const { return static_cast<gwInsertionDirection*>(window.get()); }

protected:
    std::unique_ptr<gwStepWindow> createWindow() override;
};

} // namespace NUX::PONTICA
