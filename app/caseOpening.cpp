/*
 * Connects a case reader with the window, the progress sink and the closing message through the
 * pointers in its sheet; a null window or application skips the call or leaves the text empty.
 * Reasons noted while the reader runs are gathered in the notes member and go into the closing
 * message on failure, after paths are shortened and repeats dropped. The message call therefore
 * belongs at the end of the reader's work.
 */
#include "app/caseOpening.h"

#include "app/caseWindow.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/winBase.h"
#include "framework_types/applicationInterface.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <sstream>

namespace {

// A diagnostic names files by their full path, often inside the folder the
// case was unpacked into: the user knows them by their names.
std::string shortenPaths(const std::string& reason)
{
    std::istringstream words(reason);
    std::string word, out;
    while (words >> word) {
        // A lone "/" stays as it is. "cannot read /tmp/x/upper.stl: bad" becomes "cannot read
        // upper.stl: bad".
        if (word.size() > 1 && word.front() == '/') {
            std::string tail;
            // Trailing punctuation is taken off before the cut and put back after it in its old
            // order.
            while (!word.empty() && (word.back() == ':' || word.back() == ',' || word.back() == '.'))
                tail.insert(tail.begin(), word.back()), word.pop_back();
            const std::size_t slash = word.find_last_of('/');
            word = word.substr(slash + 1) + tail;
        }
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

} // namespace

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

void caseOpening::reason(const std::string& why) const { NUX::OS::noteFailure(why); }

NUX::wstring caseOpening::failureMessage(const NUX::wstring& text, const std::vector<std::string>& reasons)
{
    std::vector<std::string> lines;
    for (const std::string& r : reasons) {
        const std::string line = shortenPaths(r);
        // Compared after shortening, so equal reasons about one file name in two folders give one
        // line, and the limit of four below counts distinct lines.
        if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    }
    NUX::wstring message = text;
    for (std::size_t i = 0; i < lines.size() && i < 4; ++i)
        message += u"\n" + NUX::OS::fromUtf8(lines[i]);
    return message;
}

void caseOpening::message(bool success) const
{
    const applicationInterface* app = sheet_.application;
    const NUX::wstring caption = app != nullptr ? NUX::wstring(app->getCaption()) : NUX::wstring();
    NUX::wstring text = app != nullptr ? app->getText(success ? successText : failureText) : NUX::wstring();
    if (!success)
        text = failureMessage(text, notes_.reasons());
    // Stored before the deferral test, so the sheet holds the text whether or not a box is shown.
    sheet_.openingMessage = text;
    if (sheet_.deferOpeningMessage)
        return;
    // winBase shows the message box on the GUI thread itself.
    NUX::SYSTEM::winBase::messageBox(caption, text, NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
}

bool caseOpening::isPartnerMode() const
{
    caseWindow* window = sheet_.window;
    // False also when no window is set or the GUI queue drops the call.
    return window != nullptr && callOnGuiThread<bool>([window] { return window->isPartnerMode(); }, false);
}

void caseOpening::setAlignerGroupChecked(bool checked) const
{
    if (caseWindow* window = sheet_.window)
        callOnGuiThread([window, checked] { window->setAlignerGroupChecked(checked); });
}
