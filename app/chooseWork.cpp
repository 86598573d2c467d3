/*
 * Lets the user pick the arches and extras of a new case and turns seven check boxes into one
 * evaluated choice. Each tick or untick updates which boxes are enabled, evaluates the choice and
 * stores the jaw count, on which the face box depends in turn. Going on requires an arch, records
 * the choice and puts the page back to its defaults. The boxes must have been found by the widget
 * set-up before the defaults or captions can be applied.
 */
#include "app/chooseWork.h"

#include "app/win1.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "framework_types/applicationInterface.h"

using NUX::SYSTEM::INPUT::inputEvent;

// Sub-options are masked by their arch: with UPPER off and UPPER_BONE on, upperBone comes out
// false. FACE needs either arch.
workTypeChoice workTypeChoice::evaluate(const bool (&chosen)[COUNT])
{
    workTypeChoice c;
    c.upper = chosen[UPPER];
    c.upperVolumeTeeth = c.upper && chosen[UPPER_VOLUME_TEETH];
    c.upperBone = c.upper && chosen[UPPER_BONE];
    c.lower = chosen[LOWER];
    c.lowerVolumeTeeth = c.lower && chosen[LOWER_VOLUME_TEETH];
    c.lowerBone = c.lower && chosen[LOWER_BONE];
    c.face = (c.upper || c.lower) && chosen[FACE];
    return c;
}

gwWizardContainerOrthoChooseWork::gwWizardContainerOrthoChooseWork(NUX::SYSTEM::winBase* parent)
    : gwWizardContainer(parent, "gwWizardContainerOrthoChooseWork", nullptr)
{
}

bool gwWizardContainerOrthoChooseWork::widgetsInit()
{
    if (!gwWizardContainer::widgetsInit())
        return false;
    NUX::GUI::guiController* gui = getGui();
    const std::string p = getName() + "_choice_";
    if (gui == nullptr || !gui->openFromResource("gwWizardContainerOrthoChooseWork", "nui", nullptr, p, true))
        return false;
    missing_.clear();
    NUX::GUI::widget* root = findWidget(p + "gChoice");
    // The order must follow the box enumeration, because the position in this list becomes the
    // index into boxes_.
    static const char* names[workTypeChoice::COUNT] = {"gUpper", "gUpperVolumeTeeth", "gUpperBone", "gLower",
                                                       "gLowerVolumeTeeth", "gLowerBone", "gFace"};
    for (int i = 0; i < workTypeChoice::COUNT; ++i)
        boxes_[i] = findWidget<NUX::GUI::checkbox>(p + names[i]);
    // Leaves before the boxes are dereferenced below.
    if (!reportMissing("gwWizardContainerOrthoChooseWork"))
        return false;
    getCommand()->addWidget(root);
    for (NUX::GUI::checkbox* b : boxes_) {
        NUX::SYSTEM::INPUT::inputEventDelegate d(
            this, NUX::SYSTEM::stubOf<&gwWizardContainerOrthoChooseWork::onCheck>);
        b->registerInputEventCallBack(NUX::SYSTEM::INPUT::CHECKED, d);
        b->registerInputEventCallBack(NUX::SYSTEM::INPUT::UNCHECKED, d);
    }
    setTitle(text(751));
    // Gives the boxes their starting state, which the loaded layout need not match.
    onNew();
    return true;
}

void gwWizardContainerOrthoChooseWork::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
    // The language can be set before the widgets exist; the first box stands for all of them here.
    if (boxes_[0] == nullptr)
        return;
    auto sub = [](int arch, int what) { return u"[" + text(arch) + u"] - " + text(what); };
    boxes_[workTypeChoice::UPPER_VOLUME_TEETH]->setCaption(sub(147, 806), true);
    boxes_[workTypeChoice::UPPER_BONE]->setCaption(sub(147, 813), true);
    boxes_[workTypeChoice::LOWER_VOLUME_TEETH]->setCaption(sub(148, 806), true);
    boxes_[workTypeChoice::LOWER_BONE]->setCaption(sub(148, 813), true);
    setTitle(text(751));
}

void gwWizardContainerOrthoChooseWork::onNew()
{
    gwWizardContainer::onNew();
    if (boxes_[0] == nullptr)
        return;
    // In enumeration order: only UPPER and LOWER start ticked.
    static const bool defaults[workTypeChoice::COUNT] = {true, false, false, true, false, false, false};
    for (int i = 0; i < workTypeChoice::COUNT; ++i)
        boxes_[i]->setChecked(defaults[i]);
    // Set before the enabling step, which reads it for the face box.
    jawCount = 2u;
    updateEnabling();
}

void gwWizardContainerOrthoChooseWork::show()
{
    onNew();
    gwWizardContainer::show();
    // Evaluates the page once it is shown; the handler ignores its event, so null will do.
    onCheck(nullptr);
}

// Only enables or disables; a sub-option keeps its tick while its arch is off and shows it again
// when the arch returns.
void gwWizardContainerOrthoChooseWork::updateEnabling()
{
    const bool upper = boxes_[workTypeChoice::UPPER]->isChecked();
    const bool lower = boxes_[workTypeChoice::LOWER]->isChecked();
    boxes_[workTypeChoice::UPPER_VOLUME_TEETH]->setEnabled(upper);
    boxes_[workTypeChoice::UPPER_BONE]->setEnabled(upper);
    boxes_[workTypeChoice::LOWER_VOLUME_TEETH]->setEnabled(lower);
    boxes_[workTypeChoice::LOWER_BONE]->setEnabled(lower);
    boxes_[workTypeChoice::FACE]->setEnabled(jawCount.cV() > 0);
}

workTypeChoice gwWizardContainerOrthoChooseWork::evaluate() const
{
    bool chosen[workTypeChoice::COUNT] = {};
    // A disabled box may still be ticked, so both conditions are needed.
    for (int i = 0; i < workTypeChoice::COUNT; ++i)
        chosen[i] = boxes_[i] != nullptr && boxes_[i]->isEnabled() && boxes_[i]->isChecked();
    return workTypeChoice::evaluate(chosen);
}

void gwWizardContainerOrthoChooseWork::onCheck(const inputEvent*)
{
    applicationInterface* app = frameworkApplication();
    if (app == nullptr || app->stateManager == nullptr || boxes_[0] == nullptr)
        return;
    // Enabling comes first because evaluation counts enabled boxes only. It runs again after the
    // jaw count changes: unticking the last arch takes the count from 1 to 0, and only the second
    // pass then disables the face box.
    updateEnabling();
    // In other states the jaw count stays as it was.
    if (app->stateManager->currentState.cV() != appState::chooseWork)
        return;
    // The arch boxes alone decide the jaw count (a box counts while enabled).
    jawCount = evaluate().jawCount();
    updateEnabling();
}

void gwWizardContainerOrthoChooseWork::onPrev(const inputEvent*)
{
    if (applicationInterface* app = frameworkApplication();
        app != nullptr && app->stateManager != nullptr && getMyPrevState() != noState)
        app->stateManager->changeTo(getMyPrevState());
}

void gwWizardContainerOrthoChooseWork::onNext(const inputEvent*)
{
    applicationInterface* app = frameworkApplication();
    if (app == nullptr || app->stateManager == nullptr)
        return;
    const workTypeChoice choice = evaluate();
    if (!choice.any()) {
        NUX::SYSTEM::winBase::messageBox(NUX::wstring(app->getCaption()), text(noArchText),
                                         NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
        return;
    }
    // Kept before the reset below, which would otherwise wipe the choice.
    lastChoice_ = choice;
    onNew();
    // No next state: there is no page to go on to.
    if (getMyNextState() != noState)
        app->stateManager->changeTo(getMyNextState());
}
