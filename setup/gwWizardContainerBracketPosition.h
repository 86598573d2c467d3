// The bracket-position window (state 111): the teeth-position window with
// the brackets switched on and everything else off. Teeth are not moved
// here, so there is no undo; positions are chosen but neither added nor
// deleted; a project is saved only when a jaw with several positions has
// brackets.
#pragma once

#include "setup/gwWizardContainerTeethPosition.h"

class gwWizardContainerBracketPosition : public gwWizardContainerTeethPosition {
public:
    static constexpr NUX::ulong32 bracketPositionState = 111;

    gwWizardContainerBracketPosition(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball);
    ~gwWizardContainerBracketPosition() override = default;

protected:
    bool widgetsEngineInit() override;
};
