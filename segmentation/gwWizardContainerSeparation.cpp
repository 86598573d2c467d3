/*
 * Keeps three pages in step with the application's current state and hands button presses to the
 * page that belongs to it. A state change reaches onStateChanged, which recomputes the neighbour
 * states, swaps visibility and calls the page's show(). Prev and Next go the other way: they are
 * passed on unless the state manager is busy, and the neighbours are recomputed afterwards. The
 * pages share the working record, which onNew resets, while outlines already written to the case's
 * record are backed up separately and put back on Cancel. widgetsInit has to create the pages
 * before initConditions hooks onto the drawing page.
 */
#include "segmentation/gwWizardContainerSeparation.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/gui/widgetKinds.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/gui/frameworkDialogs.h"
#include "segmentation/gwCutToothAcceptPolylinePage.h"
#include "segmentation/gwCutToothDrawPolyline.h"
#include "segmentation/gwCutToothLocalOrigo.h"
#include "segmentation/separationCase.h"

#include "engine_types/mesh/editMeshNode.h"

#include <algorithm>

namespace {
bool isSeparationState(NUX::ulong32 s)
{
    return s == gwWizardContainerSeparation::drawState || s == gwWizardContainerSeparation::acceptState ||
           s == gwWizardContainerSeparation::localOrigoState;
}
} // namespace

gwWizardContainerSeparation::gwWizardContainerSeparation(NUX::SYSTEM::winBase* parent,
                                                         NUX::CAM::trackballNode* trackball,
                                                         separationCase* caseData)
    : gwWizardContainer(parent, "gwWizardContainerSeparation", trackball), case_(caseData)
{
    setMyState(noState, noState, 0, drawState);
}

gwWizardContainerSeparation::~gwWizardContainerSeparation()
{
    // The hooks come off before the pages go, because toothHook_ sits on a field of draw_ and both
    // delegates point at this container.
    applicationInterface* app = frameworkApplication();
    if (app != nullptr && app->stateManager != nullptr)
        app->stateManager->currentState.removeEventOnChangeValue(stateHook_);
    if (draw_)
        draw_->currentToothId.removeEventOnChangeValue(toothHook_);
    // The pages go first: their workers use the working record.
    localOrigo_.reset();
    accept_.reset();
    draw_.reset();
}

bool gwWizardContainerSeparation::widgetsInit()
{
    draw_ = std::make_unique<gwCutToothDrawPolyline>(*this, getTrackball());
    accept_ = std::make_unique<gwCutToothAcceptPolylinePage>(*this, getTrackball());
    localOrigo_ = std::make_unique<gwCutToothLocalOrigo>(*this, getTrackball());
    gwAppWindowInterface* pages[] = {draw_.get(), accept_.get(), localOrigo_.get()};
    for (gwAppWindowInterface* page : pages)
        addChild(page);
    if (!gwWizardContainer::widgetsInit())
        return false;
    setTitle(text(titleText));
    for (gwAppWindowInterface* page : pages) {
        page->setSceneView(getSceneView());
        page->markInitialised();
        if (!page->init())
            return false;
        page->setVisible(false);
    }
    setCommandWidthMinMax(360.0f, 400.0f);
    showWizardPanel(true);
    initConditions();
    setGuiLanguage();
    onNew();
    return true;
}

void gwWizardContainerSeparation::initConditions()
{
    applicationInterface* app = frameworkApplication();
    if (app == nullptr || app->stateManager == nullptr)
        return;
    stateHook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwWizardContainerSeparation::onStateChanged>));
    app->stateManager->currentState.registerEventOnChangeValue(stateHook_);
    toothHook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwWizardContainerSeparation::updateNeighbours>));
    draw_->currentToothId.registerEventOnChangeValue(toothHook_);
    updateNeighbours();
}

// Runs after a state change, after a change of the drawing page's tooth and after a forwarded Prev
// or Next, because the answer in 103 depends on both state and tooth. Outside the three states it
// leaves prevState and nextState as they were.
void gwWizardContainerSeparation::updateNeighbours()
{
    applicationInterface* app = frameworkApplication();
    const NUX::ulong32 s = app != nullptr ? app->stateManager->currentState.cV() : 0;
    // The base container enables Prev and Next while their neighbour state
    // exists and nothing is busy; the pages decide where they lead.
    if (s == drawState) {
        // In 103 the neighbour is 103 itself: its mere existence enables the button, and noState
        // on the first measured tooth disables Prev.
        prevState = draw_ && draw_->isNotFirstMeasuredTooth() ? drawState : noState;
        nextState = drawState;
    } else if (s == acceptState) {
        prevState = noState;
        nextState = localOrigoState;
    } else if (s == localOrigoState) {
        prevState = noState;
        nextState = 0u;
    }
    cancelState = 0u;
}

void gwWizardContainerSeparation::onStateChanged()
{
    applicationInterface* app = frameworkApplication();
    const NUX::ulong32 s = app->stateManager->currentState.cV();
    if (!isSeparationState(s)) {
        // Remembering the outside state makes a return count as a new entry: going 106, 1096, 106
        // stores 1096 in between, so the local-axes page gets show() again, whereas a repeated
        // notice of 106 stops at the comparison below.
        shownState_ = s;
        return;
    }
    updateNeighbours();
    myState = s;
    if (shownState_ == s)
        return;
    // Set before show(), so that a state change made from within show() is compared with this
    // page's state and not the previous one's.
    shownState_ = s;
    gwAppWindowInterface* page = pageOfState(s);
    for (gwAppWindowInterface* p : {static_cast<gwAppWindowInterface*>(draw_.get()),
                                    static_cast<gwAppWindowInterface*>(accept_.get()),
                                    static_cast<gwAppWindowInterface*>(localOrigo_.get())})
        if (p != nullptr)
            p->setVisible(p == page);
    if (page != nullptr)
        page->show();
    refreshGui();
}

gwAppWindowInterface* gwWizardContainerSeparation::pageOfState(NUX::ulong32 s) const
{
    if (s == drawState)
        return draw_.get();
    if (s == acceptState)
        return accept_.get();
    if (s == localOrigoState)
        return localOrigo_.get();
    return nullptr;
}

void gwWizardContainerSeparation::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
    setTitle(text(titleText));
    refreshGui();
}

void gwWizardContainerSeparation::show() { refreshGui(); }

void gwWizardContainerSeparation::onNew()
{
    gwWizardContainer::onNew();
    working_.onNew();
}

void gwWizardContainerSeparation::setJaw(unsigned int jaw)
{
    // The lowest bit alone counts, so 2 means jaw 0 and 3 means jaw 1. The same jaw again returns
    // without a reset, which is why startSeparation calls onNew itself.
    jaw &= 1u;
    if (jaw == jaw_)
        return;
    jaw_ = jaw;
    onNew();
}

bool gwWizardContainerSeparation::startSeparation(unsigned int jaw)
{
    applicationInterface* app = frameworkApplication();
    // Checked before anything is touched, so a refusal leaves jaw, working record and state as
    // they were.
    const NUX::MESH::EDITING::editMeshNode* mesh = case_ != nullptr ? case_->archMesh(jaw & 1u) : nullptr;
    if (app == nullptr || mesh == nullptr || mesh->fn() == 0)
        return false;
    setJaw(jaw);
    // Every start proposes anew from the case as it is now.
    onNew();
    // Forgets the page last shown, so the notice of 103 leads to show() even when 103 was the last
    // state seen.
    shownState_ = 0;
    app->stateManager->changeTo(drawState);
    return true;
}

void gwWizardContainerSeparation::onPrev(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    applicationInterface* app = frameworkApplication();
    if (app == nullptr || app->stateManager->busy.cV())
        return;
    if (gwAppWindowInterface* page = pageOfState(app->stateManager->currentState.cV()))
        page->onPrev(event);
    updateNeighbours();
}

void gwWizardContainerSeparation::onNext(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    applicationInterface* app = frameworkApplication();
    if (app == nullptr || app->stateManager->busy.cV())
        return;
    if (gwAppWindowInterface* page = pageOfState(app->stateManager->currentState.cV()))
        page->onNext(event);
    updateNeighbours();
}

void gwWizardContainerSeparation::onCancel(const NUX::SYSTEM::INPUT::inputEvent*)
{
    applicationInterface* app = frameworkApplication();
    if (app == nullptr || app->stateManager->busy.cV())
        return;
    const NUX::wstring question = text(cancelTexts[0]) + u"\n" + text(cancelTexts[1]) + u"\n" + text(cancelTexts[2]);
    const int answer = NUX::SYSTEM::winBase::messageBox(
        NUX::wstring(app->getCaption()), question,
        NUX::GUI::MB::YESNO | NUX::GUI::MB::ICONQUESTION | frameworkDialogs::defaultButton2);
    if (answer != NUX::GUI::MB::IDYES)
        return;
    // Outlines committed for a cut that never ran go back out of the case.
    if (hasPrevious_ && case_ != nullptr)
        if (toothSegmentationDescriptor* record = case_->jawRecord(jaw_))
            restorePreviousOutlines(*record);
    // onNew touches the working record and not the case's, hence the separate step above for
    // outlines already committed.
    onNew();
    shownState_ = 0;
    app->stateManager->changeTo(0u);
}

// More than a query: without a segmented tooth in the case's record, or without a record, it sends
// the application to state 0 before returning false.
bool gwWizardContainerSeparation::hasDrawnOutlines()
{
    applicationInterface* app = frameworkApplication();
    const toothSegmentationDescriptor* record = case_ != nullptr ? case_->jawRecord(jaw_) : nullptr;
    const bool any = record != nullptr && record->countSegmentedTeeth() > 0;
    if (!any && app != nullptr)
        app->stateManager->changeTo(0u);
    return any;
}

void gwWizardContainerSeparation::keepPreviousOutlines(const toothSegmentationDescriptor& jawRecord)
{
    // The first copy wins. If outlines are committed twice before a cut, A to B and then B to C,
    // the second call must not replace the saved A with B, or a restore would bring back B.
    if (hasPrevious_)
        return;
    previousOutlines_ = jawRecord.userOutlines;
    hasPrevious_ = true;
}

void gwWizardContainerSeparation::restorePreviousOutlines(toothSegmentationDescriptor& jawRecord)
{
    if (!hasPrevious_)
        return;
    jawRecord.userOutlines = previousOutlines_;
    // The backup is used up here, so a second restore leaves the record alone until
    // keepPreviousOutlines has saved again.
    hasPrevious_ = false;
}
