// The designer's first page (state 500): the work-type panel on a working
// copy of the job. Entering copies the job into the copy unless the copy
// already holds work (leaving with Prev and coming back keeps what was
// assigned); Next needs a reason to go on in some jaw (a prepared tooth or
// an antagonist, or a tooth whose separate gingiva or pre-operative scan is
// asked for), then writes the copy into the job, empties the copy and goes
// on to the next state.
#pragma once

#include "restoration/job/treatment.h"
#include "restoration/shell/gToothParam.h"

#include "engine_types/system/engineBase.h"
#include "framework_types/gui/gwWizardContainer.h"

namespace NUX::PONTICA {

class gwWizardContainerChooseWork : public gwWizardContainer {
public:
    static constexpr int titleText = 751, nothingToDoText = 10567;

    // `holder`: the main window's stumps holder (null: none).
    gwWizardContainerChooseWork(SYSTEM::winBase* parent, treatment* job, toothSettingsInterface* settings,
                                gStumpsHolder* holder);
    ~gwWizardContainerChooseWork() override;

    bool widgetsInit() override;
    void setGuiLanguage() override;
    void show() override;
    // The view and the working copy back to new; the job is not touched.
    void onNew() override;
    void onPrev(const SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;

    // Per jaw one reason each for: a tooth of work type 0, 1, 2 or 6; a
    // worked tooth asking for a separate gingiva scan; one asking for a
    // separate pre-operative scan. The sum over both jaws.
    static int reasonsToGoOn(const treatment& job);

    gToothParam& panel() { return toothParam_; }
    treatment& working() { return workingTreatment_; }

private:
    // Entering the page's state shows it.
    void evaluateEntered(SYSTEM::engineBase<bool>* rule);

    SYSTEM::engineBase<bool> enteredRule_;
    bool inState_ = false;
    gToothParam toothParam_;
    treatment* treatment_ = nullptr;
    treatment workingTreatment_;
};

} // namespace NUX::PONTICA
