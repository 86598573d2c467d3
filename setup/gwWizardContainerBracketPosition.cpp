#include "setup/gwWizardContainerBracketPosition.h"

#include "engine_types/gui/widgetKinds.h"

gwWizardContainerBracketPosition::gwWizardContainerBracketPosition(NUX::SYSTEM::winBase* parent,
                                                                   NUX::CAM::trackballNode* trackball)
    : gwWizardContainerTeethPosition(parent, trackball, "gwWizardContainerBracketPosition", bracketPositionState)
{
    windowFlags.setFlag(NO_TOOTH_TOOLBOX | NO_IPR | NO_ATTACHMENTS | NO_LABELS | NO_TOOTH_MENU | NO_TEETH_MANIPULATION |
                        NO_PLANE_TOOLBOX | NO_VOLUME_DISTANCE);
    windowFlags.clearFlag(NO_BRACKETS);
}

bool gwWizardContainerBracketPosition::widgetsEngineInit()
{
    if (!gwWizardContainerObjPosition::widgetsEngineInit())
        return false;
    // No tooth moves here: undo and redo stay off whatever the history holds.
    if (undo_ != nullptr)
        undo_->setEnabled(false);
    if (redo_ != nullptr)
        redo_->setEnabled(false);
    return true;
}
