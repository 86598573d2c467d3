// Saving and exporting the open case from the main window's commands: on a
// worker thread, with "BUSY" set and the window disabled while it writes,
// the file or folder asked for first (a cancelled dialog changes nothing),
// progress in percent to the state manager's sink, and one closing message
// (saved / not saved, exported / not exported) that names the file. A
// failed write leaves any earlier file of that name whole.
#pragma once

#include "engine_types/system/thread.h"
#include "platform/os/osTypes.h"

#include <atomic>
#include <memory>

class orthoWorkSheet;

class caseSaveJob {
public:
    enum class KIND {
        SAVE,            // into the case's own packed file; asks for one when it has none
        SAVE_AS,         // asks for a packed file; the case lives there afterwards
        EXPORT_STL,      // asks for a folder; the arches as "upper.stl" and "lower.stl"
        EXPORT_ORTHO,    // asks for a packed file; a copy, the case keeps its own file
        EXPORT_ORTHOTAB  // asks for a binary models file
    };
    // Texts of the closing messages and questions.
    static constexpr int savedText = 8800, notSavedText = 8801, exportedText = 8802, notExportedText = 8803,
                         replaceFilesText = 8804, noModelsText = 8805, saveTitleText = 8806, exportTitleText = 8807;

    explicit caseSaveJob(orthoWorkSheet& sheet) : sheet_(sheet) {}
    // Joins a running job.
    ~caseSaveJob() = default;
    caseSaveJob(const caseSaveJob&) = delete;
    caseSaveJob& operator=(const caseSaveJob&) = delete;

    // Sets "BUSY", disables the window and starts the job; false (nothing
    // started) while a job still runs or the worker cannot start.
    bool start(KIND kind);
    bool isRunning() const { return thread_ && thread_->isStarted() && !thread_->isFinished(); }
    // Waits for the job; true when it wrote its files. Not on the GUI thread
    // while the job runs: it hands its dialogs and messages to that thread.
    bool wait();
    // The file or folder the last job wrote to (empty when it was cancelled).
    NUX::wstring target() const;

    // The packed-case name a save proposes: the case's own file, else the
    // patient's name (or "case") with ".ortho" in the case's folder.
    static NUX::wstring proposedName(const orthoWorkSheet& sheet, const NUX::wstring& extension);

private:
    void run();
    // The file or folder to write; false when the user cancelled.
    bool askTarget(NUX::wstring& target);
    bool write(const NUX::wstring& target);
    void finish(bool written, const NUX::wstring& target);

    orthoWorkSheet& sheet_;
    KIND kind_ = KIND::SAVE;
    NUX::wstring target_;
    std::atomic<bool> written_{false};
    std::unique_ptr<NUX::SYSTEM::thread> thread_;
};
