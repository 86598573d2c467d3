// Opening a case file named at start-up (the program's argument), the way
// the start page does: on its own thread, with "BUSY" set while it loads and
// state 0 requested after a successful open. The interactive open (dialog,
// then reader) is orthoWorkSheet::startOpenCaseThread.
#pragma once

#include "engine_types/system/thread.h"
#include "platform/os/osTypes.h"

#include <atomic>
#include <memory>

class orthoWorkSheet;

// The case-file extension of a path, with its dot and upper-cased
// (".ORTHO"); empty when the name has none.
NUX::wstring caseFileExtension(const NUX::wstring& path);
// True for the extensions the open flow has a reader for.
bool isCaseFile(const NUX::wstring& path);

class startupCaseOpener {
public:
    explicit startupCaseOpener(orthoWorkSheet& sheet) : sheet_(sheet) {}
    // Joins the opening thread.
    ~startupCaseOpener() = default;
    startupCaseOpener(const startupCaseOpener&) = delete;
    startupCaseOpener& operator=(const startupCaseOpener&) = delete;

    // Sets "BUSY" and starts opening path; false (nothing started) for an
    // empty path or while an opening runs.
    bool start(const NUX::wstring& path);
    // Waits for the opening; true when the file was opened. The reader hands
    // its window and message calls to the GUI thread: do not wait on the GUI
    // thread while it runs.
    bool wait();
    bool isRunning() const { return thread_ && thread_->isStarted() && !thread_->isFinished(); }

private:
    void run();

    orthoWorkSheet& sheet_;
    NUX::wstring path_;
    std::atomic<bool> opened_{false};
    std::unique_ptr<NUX::SYSTEM::thread> thread_;
};
