#include "app/caseOpening.h"

#include "app/caseWindow.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/winBase.h"
#include "framework_types/applicationInterface.h"

void caseOpening::enableWindow(bool enabled) const
{
    if (caseWindow* window = sheet_.window)
        callOnGuiThread([window, enabled] { window->enableWindow(enabled); });
}

void caseOpening::progress(float percent) const
{
    if (sheet_.application != nullptr && sheet_.application->stateManager != nullptr)
        sheet_.application->stateManager->progress.setValue(percent);
}

void caseOpening::message(bool success) const
{
    const applicationInterface* app = sheet_.application;
    const NUX::wstring caption = app != nullptr ? NUX::wstring(app->getCaption()) : NUX::wstring();
    const NUX::wstring text = app != nullptr ? app->getText(success ? successText : failureText) : NUX::wstring();
    // winBase shows the message box on the GUI thread itself.
    NUX::SYSTEM::winBase::messageBox(caption, text, NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
}

bool caseOpening::isPartnerMode() const
{
    caseWindow* window = sheet_.window;
    return window != nullptr && callOnGuiThread<bool>([window] { return window->isPartnerMode(); }, false);
}

void caseOpening::setAlignerGroupChecked(bool checked) const
{
    if (caseWindow* window = sheet_.window)
        callOnGuiThread([window, checked] { window->setAlignerGroupChecked(checked); });
}
