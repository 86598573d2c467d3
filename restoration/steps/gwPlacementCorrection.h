// The placement-correction step (state 504): the library crowns of the
// teeth with an anatomic restoration (work types 0, 1, 3, 4) placed on
// their interfaces. A tooth still without a placement is placed
// automatically when the step opens, alone: teeth the user placed before
// keep their placement. A click on a crown hands it to the manipulator (with
// Ctrl it is added to or taken from the crowns held); a drag of the
// manipulator moves the crowns held, and every move, like "Place again",
// is one step of undo and redo. Next writes the placements into the job and
// drops the later results.
#pragma once

#include "restoration/steps/stepFrame.h"

#include "engine_types/math/matrix.h"
#include "engine_types/mesh/editMeshNode.h"
#include "framework_types/gui/displaySG.h"
#include "framework_types/gui/objManipulator.h"
#include "framework_types/pages/gwDisplaySG.h"

#include <memory>
#include <set>
#include <vector>

namespace NUX::GUI {
class button;
class label;
class sceneView;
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
    // computation failed (nothing changes then) or a candidate has no crown
    // in the library (the others are placed).
    bool placeJaw(std::uint32_t jaw, bool onlyUnplaced);
    void onPlaceAgain(const SYSTEM::INPUT::inputEvent* event);

    // Step tooth i's crown into the manipulator: alone, or with Ctrl
    // (GUI::MOD_CONTROL in `keys`) added to the crowns held or taken from
    // them. False for a tooth without a shown crown, while BUSY or before
    // the page is built.
    bool pickCrown(std::size_t i, std::int32_t keys);
    // Lets go of every crown.
    void releaseCrowns();
    // The placements before the last move or "Place again", and after it.
    bool undoMove();
    bool redoMove();
    void onUndo(const SYSTEM::INPUT::inputEvent* event) override;
    void onRedo(const SYSTEM::INPUT::inputEvent* event) override;
    bool update() override;

    // Moves the crowns the user picks (right drags of the 3D view).
    objManipulator manipulator;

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
    void leaveStep() override { unbindView(); }
    bool enabledTest(const GUI::widget* w) const override;

private:
    using placements = std::vector<MATH::matrix4<float>>;
    void refreshScene();
    void frameTeeth();
    // The crown of step tooth i drawn where its working placement puts it.
    void placeShownCrown(std::size_t i);
    placements currentPlacements() const;
    void applyPlacements(const placements& p);
    // Before a change of the placements: one undo step, no redo left.
    void recordUndo();
    void bindView();
    void unbindView();
    void onPick(GUI::sceneView* view);
    void onManipulatorChanged();
    void onManipulatorEnd();

    COMMON::displaySG scene;
    COMMON::pageSceneGate gate_;
    std::vector<std::unique_ptr<MESH::EDITING::editMeshNode>> shown_;
    bool built_ = false;
    GUI::label* label_ = nullptr;
    GUI::button* placeAgain_ = nullptr;
    GUI::button* undo_ = nullptr;
    GUI::button* redo_ = nullptr;
    // Per step tooth: its crown's pose under the manipulator.
    std::vector<std::unique_ptr<objManipulatorPositionData>> handles_;
    std::vector<placements> undoStack_, redoStack_;
    // The placements when the current drag began.
    placements dragStart_;
    GUI::sceneView* boundView_ = nullptr;
    SYSTEM::sharedPointer<SYSTEM::delegate> pickHook_, changeHook_, endHook_;
};

class gwWizardContainerPlacementCorrection : public gwStepContainer {
public:
    gwWizardContainerPlacementCorrection(SYSTEM::winBase* parent, treatment* job, CAM::trackballNode* camera);
    gwPlacementCorrection* getPage() const { return static_cast<gwPlacementCorrection*>(window.get()); }

protected:
    std::unique_ptr<gwStepWindow> createWindow() override;
};

} // namespace NUX::PONTICA
