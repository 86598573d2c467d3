/*
 * Hands out the process-wide dialog service and implements the scripted one used when none is
 * installed. Answers are queued ahead of time; a request is recorded first, then takes the answer
 * at the front, so the script must be filled in the order the dialogs will open. One mutex guards
 * both the queue and the record.
 */
#include "engine_types/gui/dialogService.h"

#include "engine_types/gui/guiText.h"

#include <atomic>
#include <cstdio>

namespace NUX::GUI {

namespace {
scriptedDialogs& fallback()
{
    // Built on the first call, which C++ makes thread-safe, and kept until exit.
    static scriptedDialogs service;
    return service;
}
std::atomic<dialogService*> installed{nullptr};
} // namespace

dialogService& dialogService::current()
{
    dialogService* service = installed.load();
    return service != nullptr ? *service : fallback();
}

void dialogService::install(dialogService* service) { installed.store(service); }

void scriptedDialogs::answerMessageBox(int result)
{
    std::lock_guard lock(mutex_);
    answers_.push_back({false, result, false, {}});
}

void scriptedDialogs::answerFile(const wstring& path)
{
    std::lock_guard lock(mutex_);
    answers_.push_back({true, 0, false, path});
}

void scriptedDialogs::answerFile(const std::string& path) { answerFile(IO::toUtf16(path)); }

void scriptedDialogs::answerCancel()
{
    std::lock_guard lock(mutex_);
    answers_.push_back({true, 0, true, {}});
}

// The caller must already hold mutex_: it is not recursive, so locking again here would deadlock.
bool scriptedDialogs::next(answer& out)
{
    if (answers_.empty())
        return false;
    out = answers_.front();
    answers_.pop_front();
    return true;
}

int scriptedDialogs::messageBox(const dialogRequest& request)
{
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    answer a;
    // An answer of the wrong kind is still used up. With a file answer queued before IDYES, this
    // box returns IDCANCEL and the next one gets IDYES.
    if (!next(a) || a.isFile) {
        std::printf("scriptedDialogs::messageBox no answer for \"%s\", cancelled\n", narrow(request.text).c_str());
        return MB::IDCANCEL;
    }
    return a.result;
}

bool scriptedDialogs::fileDialog(const dialogRequest& request, wstring& path)
{
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    answer a;
    if (!next(a) || !a.isFile) {
        std::printf("scriptedDialogs::fileDialog no answer for \"%s\", cancelled\n",
                    narrow(request.caption).c_str());
        return false;
    }
    if (a.cancelled)
        return false;
    path = a.path;
    return true;
}

std::vector<dialogRequest> scriptedDialogs::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t scriptedDialogs::pendingAnswers() const
{
    std::lock_guard lock(mutex_);
    return answers_.size();
}

} // namespace NUX::GUI
