// The connection step (state 508): a connector proposed between every two
// neighbouring treated teeth of a jaw, built between their finished crowns.
// Each connector has its editor: a right drag in the 3D view takes the
// outline or contact point nearest the pointer's ray and moves it where the
// ray meets its crown (a contact point that would carry its outline off the
// crown is refused and the outline stays as it was). Next stitches each
// jaw's connectors to their crowns into bridges; a connector that cannot be
// built or stitched is named and the step stays. A click on a connector
// selects it (the shared selection: a green arrow over each selected one,
// Ctrl adds, Escape clears); the delete button and the Delete key take the
// selected connectors away.
#pragma once

#include "restoration/design/bridgeSteps.h"
#include "restoration/dentalengine/connectorCreation.h"
#include "restoration/dentalengine/connectorModifier.h"
#include "restoration/steps/gSelectionParametersManagerInterface.h"
#include "restoration/steps/stepFrame.h"

#include "framework_types/gui/displaySG.h"
#include "framework_types/pages/gwDisplaySG.h"

#include "engine_types/mesh/manipulator/manipulator.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace NUX::GUI {
class button;
class label;
class sceneView;
}

namespace NUX::PONTICA {

class gwConnection : public gwStepWindow, public gSelectionParametersManagerInterface {
public:
    static constexpr int titleText = 729, proposeText = 10534, failedText = 10535, stitchFailedText = 10536,
                         selectAllText = 10500, selectNoneText = 10501, deleteText = 10571;
    // The connector's cross-section: half width and half height (mm).
    static constexpr float halfWidth = 1.5f, halfHeight = 1.5f;

    gwConnection(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job);
    ~gwConnection() override;

    void setGuiLanguage() override;
    void show() override;
    void onPrev(const SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    bool widgetsInit() override;
    // No two neighbouring treated teeth, or a treated tooth without its
    // finished crown, refuses the step.
    bool itsPossibleToShow(bool report) override;

    // Builds a connector for every neighbour pair; false (the failed ones
    // named) when one could not be built.
    bool propose();
    // The propose button: the selection cleared, the neighbour pairs found
    // again (deleted connectors come back) and proposed.
    void onPropose(const SYSTEM::INPUT::inputEvent* event);
    // The (first, second) positions of the connectors of a jaw.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& getPairs(std::uint32_t jaw) const { return pairs_[jaw & 1u]; }
    // The connector built in slot (jaw, first position), null when none.
    const DENTALENGINE::connectorGeometryRequest* connector(std::uint32_t jaw, std::uint32_t slot) const
    {
        return requests_[jaw & 1u][slot & 15u].get();
    }
    const std::vector<unsigned>& failedTeeth() const { return failed_; }
    DENTALENGINE::connectorModifier* editor(std::uint32_t jaw, std::uint32_t slot) const
    {
        return editors_[jaw & 1u][slot & 15u].get();
    }

    // Pointer rays farther than this from every point grab nothing (mm).
    static constexpr float grabRadius = 0.6f;
    // A drag of a connector point: grab takes the outline or contact point
    // nearest the ray; dragTo moves it where the ray meets its crown (false
    // when nothing is held, the ray misses or the editor refuses the move).
    bool grab(const MESH::EDITING::ray3f& ray);
    bool dragTo(const MESH::EDITING::ray3f& ray);
    void release() { held_ = {}; }
    // What grab holds: the slot, the end and the outline point (-1: the
    // contact point); slot -1 when nothing.
    struct heldPoint {
        std::int32_t jaw = -1, slot = -1;
        unsigned end = 0;
        std::int32_t point = -1;
    };
    const heldPoint& held() const { return held_; }
    bool update() override;

    // Takes the selected connectors away; the selection ends empty.
    void deleteSelectedConnectors();
    void onDelete(const SYSTEM::INPUT::inputEvent* event);
    // A key released in the main window: Delete (46) deletes as the button
    // does, while the step shows and keys are not blocked.
    void onKeyDown(const SYSTEM::INPUT::inputEvent* event);
    // Keyboard commands are blocked while a text field holds the keyboard
    // (the key edits the text) or a modal window is shown (the key is the
    // window's).
    bool keysBlocked() const;

    // The selection's hooks: slot (jaw, position) is the connector from
    // that tooth to the next; a built connector may be chosen, its arrow
    // points at it from the jaw's biting side; no parameter is offered.
    bool isSelectable(std::uint32_t jaw, std::uint32_t position) const override;
    MESH::meshBox getToothBox(std::uint32_t jaw, std::uint32_t position) const override;
    MATH::point3<float> getToothDirection(std::uint32_t jaw, std::uint32_t position) const override;
    void filterParameters(parameterVisibility& parameters) const override;
    bool selectionShown() const override { return built_ && gate_.isPageShown(); }

protected:
    bool handlesTooth(const toothTreatment& tooth) const override { return tooth.needToComputeConnection(); }
    bool findStepWidgets() override;
    void writeBack(std::vector<wstring>& files) override;
    void resetStep() override;
    void leaveStep() override { unbindView(); }

private:
    // Hands the 3D view's right drags to the step while it shows.
    class connectorDrags : public MESH::EDITING::MANIPULATOR::manipulator {
    public:
        explicit connectorDrags(gwConnection& page) : page_(page) {}
        void onMouseDragEnter(int, int, MESH::EDITING::ray3f& ray) override { page_.grab(ray); }
        void onMouseDrag(int, int, MESH::EDITING::ray3f& ray) override { page_.dragTo(ray); }
        void onMouseDragLeave(int, int, MESH::EDITING::ray3f&) override { page_.release(); }

    private:
        gwConnection& page_;
    };
    void bindView();
    void unbindView();
    void makeEditors();

    void refreshScene();
    void refreshStatus();
    void frameTeeth();
    void onPick(GUI::sceneView* view);

    COMMON::displaySG scene;
    COMMON::pageSceneGate gate_;
    bool built_ = false;
    DENTALENGINE::circularConnectorShape shape_{4, 0.0f};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs_[2];
    std::array<std::array<std::unique_ptr<DENTALENGINE::connectorCreationDescriptor>, 16>, 2> creations_;
    std::array<std::array<std::unique_ptr<DENTALENGINE::connectorGeometryRequest>, 16>, 2> requests_;
    std::array<std::array<std::unique_ptr<DENTALENGINE::connectorModifier>, 16>, 2> editors_;
    heldPoint held_;
    connectorDrags drags_{*this};
    GUI::sceneView* boundView_ = nullptr;
    std::vector<unsigned> failed_;
    GUI::label* label_ = nullptr;
    GUI::label* status_ = nullptr;
    GUI::button* propose_ = nullptr;
    GUI::button* all_ = nullptr;
    GUI::button* none_ = nullptr;
    GUI::button* delete_ = nullptr;
    GUI::sceneView* pickView_ = nullptr;
    SYSTEM::sharedPointer<SYSTEM::delegate> pickHook_;
    SYSTEM::winBase* keysHost_ = nullptr;
};

class gwWizardContainerConnection : public gwStepContainer {
public:
    gwWizardContainerConnection(SYSTEM::winBase* parent, treatment* job, CAM::trackballNode* camera);
    gwConnection* getPage() const { return static_cast<gwConnection*>(window.get()); }

protected:
    std::unique_ptr<gwStepWindow> createWindow() override;
};

} // namespace NUX::PONTICA
