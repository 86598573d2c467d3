// The frame every case reader shares: the main window disabled while it
// works, progress in percent to the state manager's sink, and the closing
// message box (language-table entry 60 on success, 3 on failure, information
// icon, the application's caption). Window and message calls are handed to
// the GUI thread.
#pragma once

#include "platform/os/osTypes.h"

class orthoWorkSheet;

class caseOpening {
public:
    static constexpr int successText = 60;
    static constexpr int failureText = 3;

    explicit caseOpening(orthoWorkSheet& sheet) : sheet_(sheet) {}

    void enableWindow(bool enabled) const;
    void progress(float percent) const;
    // Shows the closing message and waits for it to be dismissed.
    void message(bool success) const;
    bool isPartnerMode() const;
    void setAlignerGroupChecked(bool checked) const;

private:
    orthoWorkSheet& sheet_;
};
