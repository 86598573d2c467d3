// The frame every case reader shares: the main window disabled while it
// works, progress in percent to the state manager's sink, and the closing
// message box (language-table entry 60 on success; entry 3 on failure, with
// the reasons the reader and the layers below it noted while it ran),
// information icon, the application's caption. Window and message calls are
// handed to the GUI thread. A sheet that defers its messages keeps the
// closing message for its caller to show instead.
#pragma once

#include "platform/os/osFailure.h"
#include "platform/os/osTypes.h"

#include <string>
#include <vector>

class orthoWorkSheet;

class caseOpening {
public:
    static constexpr int successText = 60;
    static constexpr int failureText = 3;

    explicit caseOpening(orthoWorkSheet& sheet) : sheet_(sheet) {}

    void enableWindow(bool enabled) const;
    void progress(float percent) const;
    // Notes why the opening fails (besides the reader's diagnostic line).
    void reason(const std::string& why) const;
    // The closing message: shown, waiting for it to be dismissed, or kept
    // in the sheet when it defers its messages.
    void message(bool success) const;
    bool isPartnerMode() const;
    void setAlignerGroupChecked(bool checked) const;

    // The failure text with the reasons (one a line, paths shortened to
    // their file names, at most four).
    static NUX::wstring failureMessage(const NUX::wstring& text, const std::vector<std::string>& reasons);

private:
    orthoWorkSheet& sheet_;
    NUX::OS::failureNotes notes_;
};
