// The merging step (state 509): per jaw every finished single crown or
// pontic, and every stitched bridge with the interfaces and borders of its
// teeth, joined into one merged restoration. Entering the step merges when a
// jaw has nothing merged yet; "Merge" merges both jaws again. A merge that
// gives nothing is named and the step stays, so no restoration is left out
// unnoticed. Next writes the merged restorations into the job.
#pragma once

#include "restoration/steps/stepFrame.h"

#include "framework_types/gui/displaySG.h"
#include "framework_types/pages/gwDisplaySG.h"

#include <cstdint>
#include <vector>

namespace NUX::GUI {
class button;
class label;
}

namespace NUX::PONTICA {

class gwMerging : public gwStepWindow {
public:
    static constexpr int titleText = 783, failedText = 10522;

    gwMerging(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job);
    ~gwMerging() override;

    void setGuiLanguage() override;
    void show() override;
    void onPrev(const SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    bool widgetsInit() override;
    // No tooth to merge, a bridge without its stitched mesh or a tooth
    // without its finished restoration refuses the step.
    bool itsPossibleToShow(bool report) override;

    // Merges both jaws; false (and the failed teeth named) when a merge gave
    // nothing.
    bool merge();
    void onMerge(const SYSTEM::INPUT::inputEvent* event);
    // FDI numbers of the slots whose merge failed in the last merge.
    const std::vector<unsigned>& failedSlots() const { return failed_; }

protected:
    bool handlesTooth(const toothTreatment& tooth) const override { return tooth.needToComputeMerging(); }
    bool findStepWidgets() override;
    void writeBack(std::vector<wstring>& files) override;
    void resetStep() override;
    // The sculpt page follows.
    NUX::ulong32 handOver(NUX::ulong32 my, NUX::ulong32 next) override { return handToSculpt(my, next, false); }

private:
    void refreshScene();
    void frameMerged();

    COMMON::displaySG scene;
    COMMON::pageSceneGate gate_;
    bool built_ = false;
    std::vector<unsigned> failed_;
    GUI::label* label_ = nullptr;
    GUI::label* status_ = nullptr;
    GUI::button* merge_ = nullptr;
};

class gwWizardContainerMerging : public gwStepContainer {
public:
    gwWizardContainerMerging(SYSTEM::winBase* parent, treatment* job, CAM::trackballNode* camera);
    gwMerging* getPage() const { return static_cast<gwMerging*>(window.get()); }

protected:
    std::unique_ptr<gwStepWindow> createWindow() override;
};

} // namespace NUX::PONTICA
