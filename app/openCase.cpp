/*
 * Opens a case file on a worker thread, either one picked in a dialog or one named by a path, and
 * chooses the reader by the file's extension. The dialog route disables the window, reads into a
 * second sheet and, on the GUI thread, resets the open case and takes the new one over; a failed
 * read leaves the open case in place. The start-up route reads straight into its sheet, with the
 * state manager's busy flag set meanwhile. Both tell the window the result before the closing
 * message appears, and neither starts while its earlier run is going.
 */
#include "app/openCase.h"

#include "app/caseWindow.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"
#include "platform/os/osText.h"

#include <cstdio>
#include <memory>
#include <utility>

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
    // Only a to z are shifted, so the result does not depend on the locale: 'o' is 111, and 111 -
    // 97 + 65 gives 79, 'O'. Other characters pass unchanged, and "ortho" becomes ".ORTHO" below.
    for (char16_t& c : extension)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return u"." + extension;
}

// The comparison is against upper-case names, so "a.OrthoTab" passes as well. The two names have
// to match the branches of openCaseByExtension; one accepted here without a branch there would be
// picked and then fail to open.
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
    // Disabled before the worker runs: openCaseDialog enables the window again on its way out, and
    // the other order could leave it disabled after a quick cancel.
    enable(window, false);
    if (!openCaseThread->resume()) {
        std::printf("orthoWorkSheet::startOpenCaseThread: the worker could not be started\n");
        // Without a worker nothing else would enable the window again.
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
    // A name typed with another extension counts as a cancel: the open case is untouched and path
    // stays as the caller passed it.
    if (!picked || chosen.empty() || !isCaseFile(chosen)) {
        enable(window, true);
        return;
    }
    path = chosen;
    // The chosen case is read aside: the open case stays whole, and shown,
    // until the new one was read, and stays when it cannot be.
    auto incoming = std::make_unique<orthoWorkSheet>();
    incoming->markFresh();
    incoming->application = application;
    incoming->window = window;
    incoming->deferOpeningMessage = true;
    const bool opened = incoming->openCaseByExtension(path);
    applicationInterface* app = application;
    if (opened) {
        // The reset lets go of the old case (the pages first), then this
        // sheet takes the new one and the work page is asked for.
        callOnGuiThread([this, app, &incoming] {
            if (app != nullptr)
                app->onNew();
            // incoming is held by reference, so this relies on callOnGuiThread returning only
            // after the lambda has run; the sheet is destroyed below.
            takeCaseFrom(*incoming);
            if (app != nullptr && app->stateManager != nullptr)
                app->stateManager->changeTo(0u);
        });
    }
    openingMessage = incoming->openingMessage;
    incoming.reset();
    if (caseWindow* w = window)
        callOnGuiThread([w, path, opened, message = openingMessage] { w->caseOpened(path, opened, message); });
    if (!openingMessage.empty() && app != nullptr)
        NUX::SYSTEM::winBase::messageBox(wstring(app->getCaption()), openingMessage,
                                         NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
    // Last, so the window stays disabled until the message box is closed.
    enable(window, true);
}

// Copies the texts and plain values but swaps the model sets, so other ends up with this sheet's
// former sets. The application, the window and the opening message are not taken. A case field
// missing here keeps the value it had before the call.
void orthoWorkSheet::takeCaseFrom(orthoWorkSheet& other)
{
    using textPair = std::pair<wstring*, const wstring*>;
    const textPair texts[] = {
          {&chartNumber, &other.chartNumber}, {&sex, &other.sex}, {&sid, &other.sid},
          {&surgeryName, &other.surgeryName}, {&did, &other.did}, {&doctorName, &other.doctorName},
          {&doctorFirstName, &other.doctorFirstName}, {&doctorSecondName, &other.doctorSecondName},
          {&pid, &other.pid}, {&patientName, &other.patientName}, {&patientFirstName, &other.patientFirstName},
          {&patientSecondName, &other.patientSecondName}, {&patientAddress, &other.patientAddress},
          {&patientCity, &other.patientCity}, {&patientCountry, &other.patientCountry}, {&cid, &other.cid},
          {&dateBorn, &other.dateBorn}, {&workSheetFilename, &other.workSheetFilename},
          {&caseFilesFolder, &other.caseFilesFolder}, {&packedCasePath, &other.packedCasePath}};
    for (const auto& [mine, theirs] : texts)
        *mine = *theirs;
    caseId = other.caseId;
    version = other.version;
    caseType = other.caseType;
    value9 = other.value9;
    value14 = other.value14;
    caseCounter_ = other.caseCounter_;
    appendedModelSet = other.appendedModelSet;
    note = other.note;
    motions = other.motions;
    std::swap(modelSets, other.modelSets);
    for (std::size_t i = 0; i < modelSet::AUX_COUNT; ++i)
        std::swap(auxModelSets[i], other.auxModelSets[i]);
    currentModelSet = other.currentModelSet.cV();
    mouthOpen = other.mouthOpen.cV();
}

// ---------------------------------------------------------------------------

bool startupCaseOpener::start(const wstring& path)
{
    if (path.empty() || isRunning())
        return false;
    thread_.reset();
    path_ = path;
    opened_ = false;
    // Set before the thread starts, since run() clears it at the end of the read; set later, it
    // could stay on after a quick failure.
    if (sheet_.application != nullptr && sheet_.application->stateManager != nullptr)
        sheet_.application->stateManager->busy = true;
    thread_ = std::make_unique<NUX::SYSTEM::thread>(
        sharedPointer<delegate>(new delegate(this, stubOf<&startupCaseOpener::run>)), true);
    return thread_->resume();
}

bool startupCaseOpener::wait()
{
    // Before a first start there is no thread and the answer is false; afterwards it is the result
    // of the latest open.
    if (thread_)
        thread_->wait();
    return opened_;
}

void startupCaseOpener::run()
{
    // The closing message waits until the case is shown and the status line
    // says what happened, as after an open from the dialog: a box over an
    // empty window would say "opened" while nothing can be seen.
    const bool deferred = sheet_.deferOpeningMessage;
    // The sheet's own setting is put back after the read and also decides about the box below: a
    // sheet that already deferred its message gets none from here.
    sheet_.deferOpeningMessage = true;
    const bool opened = sheet_.openCaseByExtension(path_);
    sheet_.deferOpeningMessage = deferred;
    const wstring path = std::move(path_);
    path_.clear();
    applicationInterface* app = sheet_.application;
    if (app != nullptr && app->stateManager != nullptr) {
        app->stateManager->busy = false;
        if (opened)
            app->stateManager->changeTo(0u);
    }
    opened_ = opened;
    const wstring message = sheet_.openingMessage;
    if (caseWindow* w = sheet_.window)
        callOnGuiThread([w, path, opened, message] { w->caseOpened(path, opened, message); });
    if (!message.empty() && !deferred && app != nullptr)
        NUX::SYSTEM::winBase::messageBox(wstring(app->getCaption()), message,
                                         NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
}
