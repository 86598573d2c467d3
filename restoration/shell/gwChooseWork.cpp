/*
 * Runs the work-type page on a working copy of the job, so nothing chosen in the panel reaches the
 * job before Next. A rule linked to the application's current state calls show() on entry, which
 * refills the copy from the job unless the copy holds work. Prev changes the state and leaves the
 * copy alone; Next checks the copy, clones it to the job, resets the page and then moves on.
 */
#include "restoration/shell/gwChooseWork.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/winBase.h"
#include "framework_types/applicationInterface.h"

namespace NUX::PONTICA {

gwWizardContainerChooseWork::gwWizardContainerChooseWork(SYSTEM::winBase* parent, treatment* job,
                                                         toothSettingsInterface* settings, gStumpsHolder* holder)
    : gwWizardContainer(parent, "gwWizardContainerChooseWork", nullptr), treatment_(job)
{
    toothParam_.settings = settings;
    toothParam_.holder = holder;
    toothParam_.job = &workingTreatment_;
}

gwWizardContainerChooseWork::~gwWizardContainerChooseWork()
{
    enteredRule_.evaluationDelegate = {};
    enteredRule_.disconnect();
}

void gwWizardContainerChooseWork::evaluateEntered(SYSTEM::engineBase<bool>* rule)
{
    applicationInterface* app = frameworkApplication();
    const bool now =
        app != nullptr && app->stateManager != nullptr && app->stateManager->currentState.cV() == getMyState();
    rule->setValue(now);
    const bool entered = now && !inState_;
    // Updated before show(), so an evaluation set off from inside show() finds the page already
    // entered and does not show it again.
    inState_ = now;
    if (entered)
        show();
}

bool gwWizardContainerChooseWork::widgetsInit()
{
    if (!gwWizardContainer::widgetsInit())
        return false;
    toothParam_.application = frameworkApplication();
    if (!toothParam_.widgetsInit(getGui(), this, getName() + "_"))
        return false;
    getCommand()->addWidget(toothParam_.getToolbox());
    toothParam_.addVisibleState(getMyState() != 0 ? getMyState() : 500);
    setTitle(text(titleText));
    setGuiLanguage();
    // Must come before the rule below is evaluated: if the page's state is already current, that
    // first evaluation calls show(), and a later reset would empty the copy it had just filled.
    onNew();
    if (applicationInterface* app = frameworkApplication(); app != nullptr && app->stateManager != nullptr) {
        using link = SYSTEM::linkerBase<SYSTEM::dummyLinkerType>;
        enteredRule_.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
        enteredRule_.evaluationDelegate = SYSTEM::sharedPointer<SYSTEM::delegate>(new SYSTEM::delegate1(
            this, SYSTEM::stubOf<&gwWizardContainerChooseWork::evaluateEntered>, SYSTEM::toArgument(&enteredRule_)));
        enteredRule_.setDirty();
        enteredRule_.evaluate();
    }
    return true;
}

void gwWizardContainerChooseWork::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
    toothParam_.setGuiLanguage();
    setTitle(text(titleText));
    refreshGui();
}

void gwWizardContainerChooseWork::show()
{
    // A working copy that holds work was edited here and not yet confirmed.
    bool work = false;
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint64_t p = 0; p < 16; ++p)
            work = work || workingTreatment_.tooth(jaw, p)->reconstructionType < TRT_NONE;
    if (!work && treatment_ != nullptr)
        treatment_->cloneTo(&workingTreatment_);
    gwWizardContainer::show();
    toothParam_.show();
    refreshGui();
    resizeUpdate();
}

void gwWizardContainerChooseWork::onNew()
{
    gwWizardContainer::onNew();
    workingTreatment_.onNew(true, true, true, true, true, true, true, true);
    workingTreatment_.Mode = 0;
    toothParam_.onNew();
}

void gwWizardContainerChooseWork::onPrev(const SYSTEM::INPUT::inputEvent*)
{
    applicationInterface* app = frameworkApplication();
    if (app != nullptr && app->stateManager != nullptr && getMyPrevState() != noState)
        app->stateManager->changeTo(getMyPrevState());
}

// The flags are kept per jaw, so the sum runs from 0 to 6 however many teeth are worked. Two
// copings in one jaw, one asking for a gingiva scan, give 1 + 1; an antagonist in the other jaw
// makes it 3.
int gwWizardContainerChooseWork::reasonsToGoOn(const treatment& job)
{
    int reasons = 0;
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw) {
        bool work = false, gingiva = false, preOp = false;
        for (std::uint64_t p = 0; p < 16; ++p) {
            const toothTreatment* t = job.tooth(jaw, p);
            const int type = t->reconstructionType;
            // Types 3 to 5 give no reason by themselves; they count only through the scans they
            // ask for.
            work = work || (type >= TRT_COPING && type <= TRT_OFFSET_COPING) || type == TRT_ANTAGONIST;
            if (type >= 0 && type < TRT_NONE) {
                gingiva = gingiva || t->parameters.separateGingivaScan.value.cV();
                preOp = preOp || t->parameters.separateScan.value.cV();
            }
        }
        reasons += int(work) + int(gingiva) + int(preOp);
    }
    return reasons;
}

void gwWizardContainerChooseWork::onNext(const SYSTEM::INPUT::inputEvent*)
{
    applicationInterface* app = frameworkApplication();
    if (app == nullptr || app->stateManager == nullptr)
        return;
    if (reasonsToGoOn(workingTreatment_) == 0) {
        SYSTEM::winBase::messageBox(wstring(app->getCaption()), text(nothingToDoText),
                                    GUI::MB::OK | GUI::MB::ICONINFORMATION);
        return;
    }
    // The job has to be written before onNew(), which empties the copy. The empty copy then makes
    // the next show() read the job afresh.
    if (treatment_ != nullptr)
        workingTreatment_.cloneTo(treatment_);
    onNew();
    if (getMyNextState() != noState)
        app->stateManager->changeTo(getMyNextState());
}

} // namespace NUX::PONTICA
