#include "app/openCase.h"

#include "app/caseWindow.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"
#include "platform/os/osText.h"

#include <cstdio>

using NUX::wstring;
using NUX::SYSTEM::delegate;
using NUX::SYSTEM::sharedPointer;
using NUX::SYSTEM::stubOf;

namespace {

const wstring openFilter = u"All Files (*.ortho;*.orthotab)|*.ortho;*.orthotab|"
                           u"File Format (*.ortho)|*.ortho|"
                           u"Tablet File Format (*.orthotab)|*.orthotab";

void enable(caseWindow* window, bool enabled)
{
    if (window != nullptr)
        callOnGuiThread([window, enabled] { window->enableWindow(enabled); });
}

} // namespace

wstring caseFileExtension(const wstring& path)
{
    wstring extension;
    NUX::SYSTEM::winBase::getExtension(path, extension);
    if (extension.empty())
        return {};
    for (char16_t& c : extension)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return u"." + extension;
}

bool isCaseFile(const wstring& path)
{
    const wstring extension = caseFileExtension(path);
    return extension == u".ORTHO" || extension == u".ORTHOTAB";
}

bool orthoWorkSheet::openCaseByExtension(const wstring& path)
{
    const wstring extension = caseFileExtension(path);
    if (extension == u".ORTHO")
        return openPackedCase(path);
    if (extension == u".ORTHOTAB")
        return loadBinaryCase(path);
    std::printf("orthoWorkSheet::openCaseByExtension: %s is no case file\n", NUX::OS::toUtf8(path).c_str());
    return false;
}

void orthoWorkSheet::startOpenCaseThread()
{
    // A running open still waits for its dialog or reader: joining it here,
    // on the GUI thread it waits for, would never end.
    if (openCaseThread && openCaseThread->isStarted() && !openCaseThread->isFinished()) {
        std::printf("orthoWorkSheet::startOpenCaseThread: a case is being opened already\n");
        return;
    }
    openCaseThread.reset();
    openCaseThread = std::make_unique<NUX::SYSTEM::thread>(
        sharedPointer<delegate>(new delegate(this, stubOf<&orthoWorkSheet::openCaseThreadBody>)), true);
    enable(window, false);
    if (!openCaseThread->resume()) {
        std::printf("orthoWorkSheet::startOpenCaseThread: the worker could not be started\n");
        enable(window, true);
    }
}

void orthoWorkSheet::openCaseThreadBody()
{
    wstring path;
    openCaseDialog(path);
}

void orthoWorkSheet::openCaseDialog(wstring& path)
{
    wstring chosen;
    // winBase shows the dialog on the GUI thread itself.
    const bool picked = NUX::SYSTEM::winBase::openDialog(chosen, openFilter, wstring(), wstring());
    if (!picked || chosen.empty() || !isCaseFile(chosen)) {
        enable(window, true);
        return;
    }
    path = chosen;
    // The open case is dropped only now that another one was chosen, so a
    // cancelled dialog loses nothing.
    if (applicationInterface* app = application)
        callOnGuiThread([app] { app->onNew(); });
    if (openCaseByExtension(path) && application != nullptr && application->stateManager != nullptr)
        application->stateManager->changeTo(0u);
    enable(window, true);
}

// ---------------------------------------------------------------------------

bool startupCaseOpener::start(const wstring& path)
{
    if (path.empty() || isRunning())
        return false;
    thread_.reset();
    path_ = path;
    opened_ = false;
    if (sheet_.application != nullptr && sheet_.application->stateManager != nullptr)
        sheet_.application->stateManager->busy = true;
    thread_ = std::make_unique<NUX::SYSTEM::thread>(
        sharedPointer<delegate>(new delegate(this, stubOf<&startupCaseOpener::run>)), true);
    return thread_->resume();
}

bool startupCaseOpener::wait()
{
    if (thread_)
        thread_->wait();
    return opened_;
}

void startupCaseOpener::run()
{
    const bool opened = sheet_.openCaseByExtension(path_);
    path_.clear();
    applicationInterface* app = sheet_.application;
    if (app != nullptr && app->stateManager != nullptr) {
        app->stateManager->busy = false;
        if (opened)
            app->stateManager->changeTo(0u);
    }
    opened_ = opened;
}
