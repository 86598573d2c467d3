// The tooth-separation wizard: one container for the states 103 (outline
// drawing), 104 (accept and cut) and 106 (local axes and roots), with a
// working segmentation record the pages edit before they commit to the
// case. It is visible in the three states and shows the page of the current
// one; Prev and Next go to that page, Cancel asks and, on Yes, resets the
// wizard and returns to state 0.
//
// Enabling: Next while not busy (in 103, 104, 106); Prev in 103 only, while
// not busy and the drawing page's current tooth is not the jaw's first
// measured tooth; Cancel while not busy.
#pragma once

#include "framework_types/gui/gwWizardContainer.h"
#include "segmentation/toothSegmentationDescriptor.h"

#include "engine_types/system/engineBase.h"

#include <memory>

class separationCase;
class gwCutToothDrawPolyline;
class gwCutToothAcceptPolylinePage;
class gwCutToothLocalOrigo;

class gwWizardContainerSeparation : public gwWizardContainer {
public:
    static constexpr NUX::ulong32 drawState = 103, acceptState = 104, localOrigoState = 106;
    static constexpr int titleText = 9530;
    // The Cancel question: leaving the separation, what is lost, and 479.
    static constexpr int cancelTexts[3] = {9548, 9549, 479};

    // `caseData` is the program's view of the open case (not owned; it
    // outlives the container).
    gwWizardContainerSeparation(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball,
                                separationCase* caseData);
    ~gwWizardContainerSeparation() override;

    void setGuiLanguage() override;
    void show() override;
    // The working record reset, every page back to new.
    void onNew() override;
    void onPrev(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // Asks (entries 8, 494, 479; No the default); Yes resets and asks for state 0.
    void onCancel(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    virtual void initConditions();

    // The jaw separated (0 upper, 1 lower); set by the command before it
    // asks for state 103. A change of jaw resets the wizard.
    void setJaw(unsigned int jaw);
    unsigned int getJaw() const { return jaw_; }
    // Starts the separation of a jaw: the jaw chosen, state 103 asked for.
    // False (nothing asked) when the case has no faces for that jaw.
    bool startSeparation(unsigned int jaw);

    // The case's record of the current jaw has a user outline with a point;
    // otherwise asks for state 0 and returns false.
    bool hasDrawnOutlines();

    toothSegmentationDescriptor& working() { return working_; }
    separationCase* caseData() const { return case_; }
    gwCutToothDrawPolyline* getDrawPage() const { return draw_.get(); }
    gwCutToothAcceptPolylinePage* getAcceptPage() const { return accept_.get(); }
    gwCutToothLocalOrigo* getLocalOrigoPage() const { return localOrigo_.get(); }
    // The page of the current state, null outside the three states.
    gwAppWindowInterface* pageOfState(NUX::ulong32 state) const;

    // The previous separation of the jaw kept while a new one is cut: the
    // case's user outlines before the drawing page committed new ones.
    void keepPreviousOutlines(const toothSegmentationDescriptor& jawRecord);
    // A failed cut: the case's record gets its previous outlines back.
    void restorePreviousOutlines(toothSegmentationDescriptor& jawRecord);
    // The new separation was cut: nothing to give back any more.
    void clearPreviousOutlines() { hasPrevious_ = false; }
    bool hasPreviousOutlines() const { return hasPrevious_; }

protected:
    bool widgetsInit() override;

private:
    void onStateChanged();
    void updateNeighbours();

    separationCase* case_ = nullptr;
    unsigned int jaw_ = 0;
    toothSegmentationDescriptor working_;
    std::unique_ptr<gwCutToothDrawPolyline> draw_;
    std::unique_ptr<gwCutToothAcceptPolylinePage> accept_;
    std::unique_ptr<gwCutToothLocalOrigo> localOrigo_;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> stateHook_, toothHook_;
    std::array<NUX::SEGMENTATION::outlinePolyline, 16> previousOutlines_;
    bool hasPrevious_ = false;
    NUX::ulong32 shownState_ = 0;
};
