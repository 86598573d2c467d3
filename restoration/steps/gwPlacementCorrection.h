// The placement-correction step (state 504): the library crowns of the
// teeth with an anatomic restoration (work types 0, 1, 3, 4) placed on
// their interfaces. A tooth still without a placement is placed
// automatically when the step opens, alone: teeth the user placed before
// keep their placement. "Place again" places every crown of both jaws anew.
// Next writes the placements into the job and drops the later results.
#pragma once

#include "restoration/steps/stepFrame.h"

#include "engine_types/math/matrix.h"
#include "engine_types/mesh/editMeshNode.h"
#include "framework_types/gui/displaySG.h"
#include "framework_types/pages/gwDisplaySG.h"

#include <memory>
#include <set>
#include <vector>

namespace NUX::GUI {
class button;
class label;
}

namespace NUX::PONTICA {

class gwPlacementCorrection : public gwStepWindow {
public:
    static constexpr int titleText = 779, placeAgainText = 10513, placementFailedText = 10514;

    gwPlacementCorrection(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job);
    ~gwPlacementCorrection() override;

    void setGuiLanguage() override;
    void show() override;
    void onPrev(const SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    bool widgetsInit() override;
    // No candidate, or a crown (types 0, 1) without its interface, border
    // and minimum-thickness shell, refuses the step.
    bool itsPossibleToShow(bool report) override;

    // The automatic placement of the jaw's candidates; with `onlyUnplaced`
    // only those whose placement is still the identity. False when the
    // computation failed (nothing changes then).
    bool placeJaw(std::uint32_t jaw, bool onlyUnplaced);
    void onPlaceAgain(const SYSTEM::INPUT::inputEvent* event);

    // The library crown of step tooth i as it is shown (placed).
    const MESH::EDITING::editMeshNode* shownCrown(std::size_t i) const
    {
        return i < shown_.size() ? shown_[i].get() : nullptr;
    }

protected:
    bool handlesTooth(const toothTreatment& tooth) const override
    {
        return tooth.needToComputePlacementCorrection();
    }
    bool findStepWidgets() override;
    void writeBack(std::vector<wstring>& files) override;
    void resetStep() override;

private:
    void refreshScene();
    void frameTeeth();

    COMMON::displaySG scene;
    COMMON::pageSceneGate gate_;
    std::vector<std::unique_ptr<MESH::EDITING::editMeshNode>> shown_;
    bool built_ = false;
    GUI::label* label_ = nullptr;
    GUI::button* placeAgain_ = nullptr;
};

class gwWizardContainerPlacementCorrection : public gwStepContainer {
public:
    gwWizardContainerPlacementCorrection(SYSTEM::winBase* parent, treatment* job, CAM::trackballNode* camera);
    gwPlacementCorrection* getPage() const { return static_cast<gwPlacementCorrection*>(window.get()); }

protected:
    std::unique_ptr<gwStepWindow> createWindow() override;
};

} // namespace NUX::PONTICA
