// The connection step (state 508): a connector proposed between every two
// neighbouring treated teeth of a jaw, built between their finished crowns.
// Next stitches each jaw's connectors to their crowns into bridges; a
// connector that cannot be built or stitched is named and the step stays.
#pragma once

#include "restoration/design/bridgeSteps.h"
#include "restoration/dentalengine/connectorCreation.h"
#include "restoration/steps/stepFrame.h"

#include "framework_types/gui/displaySG.h"
#include "framework_types/pages/gwDisplaySG.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace NUX::GUI {
class button;
class label;
}

namespace NUX::PONTICA {

class gwConnection : public gwStepWindow {
public:
    static constexpr int titleText = 729, proposeText = 10534, failedText = 10535, stitchFailedText = 10536;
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
    void onPropose(const SYSTEM::INPUT::inputEvent* event);
    // The (first, second) positions of the connectors of a jaw.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& getPairs(std::uint32_t jaw) const { return pairs_[jaw & 1u]; }
    // The connector built in slot (jaw, first position), null when none.
    const DENTALENGINE::connectorGeometryRequest* connector(std::uint32_t jaw, std::uint32_t slot) const
    {
        return requests_[jaw & 1u][slot & 15u].get();
    }
    const std::vector<unsigned>& failedTeeth() const { return failed_; }

protected:
    bool handlesTooth(const toothTreatment& tooth) const override { return tooth.needToComputeConnection(); }
    bool findStepWidgets() override;
    void writeBack(std::vector<wstring>& files) override;
    void resetStep() override;

private:
    void refreshScene();
    void refreshStatus();
    void frameTeeth();

    COMMON::displaySG scene;
    COMMON::pageSceneGate gate_;
    bool built_ = false;
    DENTALENGINE::circularConnectorShape shape_{4, 0.0f};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs_[2];
    std::array<std::array<std::unique_ptr<DENTALENGINE::connectorCreationDescriptor>, 16>, 2> creations_;
    std::array<std::array<std::unique_ptr<DENTALENGINE::connectorGeometryRequest>, 16>, 2> requests_;
    std::vector<unsigned> failed_;
    GUI::label* label_ = nullptr;
    GUI::label* status_ = nullptr;
    GUI::button* propose_ = nullptr;
};

class gwWizardContainerConnection : public gwStepContainer {
public:
    gwWizardContainerConnection(SYSTEM::winBase* parent, treatment* job, CAM::trackballNode* camera);
    gwConnection* getPage() const { return static_cast<gwConnection*>(window.get()); }

protected:
    std::unique_ptr<gwStepWindow> createWindow() override;
};

} // namespace NUX::PONTICA
