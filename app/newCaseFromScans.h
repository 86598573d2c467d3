// A new case made from scans (state 1098, after the work-type choice): the
// user picks a scan file (STL or PLY) for each chosen arch, the scans are
// read on a worker into a fresh case with a new case id, and that case
// replaces the open one only once every scan was read. A cancelled dialog
// or an unreadable scan goes back to where New was clicked, with the open
// case as it was; an unreadable scan is named in a message.
#pragma once

#include "app/chooseWork.h"
#include "engine_types/system/thread.h"
#include "platform/os/osTypes.h"

#include <functional>
#include <memory>

class application;
class caseWindow;

class newCaseFromScans {
public:
    static constexpr int upperTitleText = 12000, lowerTitleText = 12001, unreadableText = 12002,
                         emptyText = 12003, madeText = 12004;

    // `made` runs on the GUI thread with the status line's text once the new
    // case replaced the open one.
    newCaseFromScans(application& app, caseWindow* window, std::function<void(const NUX::wstring&)> made);
    // Joins the worker.
    ~newCaseFromScans();
    newCaseFromScans(const newCaseFromScans&) = delete;
    newCaseFromScans& operator=(const newCaseFromScans&) = delete;

    // Asks for the chosen arches' scans; `back` is the state a cancel or a
    // failure returns to. False (nothing started) while one runs or when no
    // arch is chosen.
    bool start(const workTypeChoice& choice, NUX::ulong32 back);
    bool isRunning() const { return thread_ && thread_->isStarted() && !thread_->isFinished(); }
    // Waits for the worker (not on the GUI thread while it runs: it hands
    // its window calls there).
    void wait();

private:
    void run();

    application& app_;
    caseWindow* window_;
    std::function<void(const NUX::wstring&)> made_;
    workTypeChoice choice_;
    NUX::ulong32 back_ = 0;
    std::unique_ptr<NUX::SYSTEM::thread> thread_;
};
