/*
 * Makes a new case from an upper scan, a lower scan or both, on a worker thread. start stores the
 * choice and the state to return to, then run asks for the files, reads them into a separate sheet
 * and hands that over. Changes of state and of the open case go through callOnGuiThread. The open
 * case is replaced only after each chosen scan has been read and found not empty; otherwise it
 * stays and the earlier state comes back.
 */
#include "app/newCaseFromScans.h"

#include "app/application.h"
#include "app/caseWindow.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/modelDataBase.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <cstdio>

using NUX::wstring;

namespace {

const wstring scanFilter = u"Scans (*.stl;*.ply)|*.stl;*.ply|STL (*.stl)|*.stl|PLY (*.ply)|*.ply";

bool isScanFile(const wstring& path)
{
    wstring extension;
    NUX::SYSTEM::winBase::getExtension(path, extension);
    // Lower-cased so that "JAW.STL" passes as well; the extension is compared without its dot.
    for (char16_t& c : extension)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return extension == u"stl" || extension == u"ply";
}

} // namespace

newCaseFromScans::newCaseFromScans(application& app, caseWindow* window,
                                   std::function<void(const wstring&)> made)
    : app_(app), window_(window), made_(std::move(made))
{
}

// The worker uses this object's members, so it has to end before they are destroyed.
newCaseFromScans::~newCaseFromScans() { wait(); }

void newCaseFromScans::wait()
{
    if (thread_)
        thread_->wait();
}

bool newCaseFromScans::start(const workTypeChoice& choice, NUX::ulong32 back)
{
    // A second start during a run would overwrite choice_ and back_ under the worker.
    if (isRunning() || !choice.any())
        return false;
    thread_.reset();
    choice_ = choice;
    back_ = back;
    thread_ = std::make_unique<NUX::SYSTEM::thread>(
        NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
            new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&newCaseFromScans::run>)),
        true);
    // Both fields are set by now, since run reads them without a lock. If the worker does not
    // start, run cannot restore the state, so it is done here.
    if (!thread_->resume()) {
        std::printf("newCaseFromScans::start: the worker could not be started\n");
        app_.stateManager->changeTo(back_);
        return false;
    }
    return true;
}

void newCaseFromScans::run()
{
    application& app = app_;
    const NUX::ulong32 back = back_;
    auto goBack = [&app, back] { callOnGuiThread([&app, back] { app.stateManager->changeTo(back); }); };

    // The scans, upper first; a cancelled dialog ends the new case.
    wstring files[2];
    const bool chosen[2] = {choice_.upper, choice_.lower};
    for (int jaw = 0; jaw < 2; ++jaw) {
        if (!chosen[jaw])
            continue;
        const wstring title = app.getText(std::size_t(jaw == 0 ? upperTitleText : lowerTitleText));
        // A file of another type ends the new case just as a cancelled dialog does, without a
        // message.
        if (!NUX::SYSTEM::winBase::openDialog(files[jaw], scanFilter, title, wstring()) || files[jaw].empty() ||
            !isScanFile(files[jaw])) {
            goBack();
            return;
        }
    }

    // Read aside into a fresh case: the open one stays until both were read.
    callOnGuiThread([this] {
        // Undone in the closing GUI block below; there must be no return in between, or the window
        // would stay disabled.
        app_.stateManager->busy = true;
        if (window_ != nullptr)
            window_->enableWindow(false);
    });
    auto incoming = std::make_unique<orthoWorkSheet>();
    incoming->markFresh();
    incoming->application = &app;
    incoming->window = window_;
    const wstring none;
    incoming->setNewSheet(none, none, none, none, none, none, none, none, none, none, none, none, none, none, none,
                          none);
    // The status bar's progress follows the scans read.
    NUX::SYSTEM::callBack& progress = app.stateManager->progress;
    const int count = (chosen[0] ? 1 : 0) + (chosen[1] ? 1 : 0);
    int read = 0;
    progress.setValue(1.0f);
    wstring failure;
    for (int jaw = 0; jaw < 2 && failure.empty(); ++jaw) {
        if (!chosen[jaw])
            continue;
        NUX::MESH::EDITING::editMeshNode& mesh = incoming->orthoSet(0)->getMesh(unsigned(jaw));
        // The first failure ends the loop, so a bad upper scan means the lower one is not read.
        if (!readModelFile(mesh, files[jaw]))
            failure = app.getText(unreadableText) + u" " + files[jaw];
        else if (mesh.fn() == 0)
            failure = app.getText(emptyText) + u" " + files[jaw];
        // With two scans this gives 49.5 and then 99, with one it gives 99 at once; 100 is left to
        // the closing block.
        progress.setValue(std::max(1.0f, 99.0f * float(++read) / float(count)));
    }
    // Captures run's locals by reference, so callOnGuiThread must not return before the block has
    // finished; failure is also read again afterwards.
    callOnGuiThread([this, &incoming, &failure, &files] {
        app_.stateManager->progress.setValue(100.0f);
        app_.stateManager->busy = false;
        if (window_ != nullptr)
            window_->enableWindow(true);
        if (!failure.empty()) {
            app_.stateManager->changeTo(back_);
            return;
        }
        // The reset lets go of the open case (its pages first), then the
        // sheet takes the new one and the work page is asked for.
        app_.onNew();
        // Only a reference is passed; the emptied sheet object still belongs to run and is
        // destroyed when it ends.
        app_.getOrthoWorkSheet()->takeCaseFrom(*incoming);
        app_.stateManager->changeTo(0u);
        if (made_) {
            wstring line = app_.getText(madeText);
            for (const wstring& f : files)
                if (!f.empty())
                    line += u" " + f;
            made_(line);
        }
    });
    // Comes after the block above, so the window is enabled and the state restored before the
    // message appears.
    if (!failure.empty())
        NUX::SYSTEM::winBase::messageBox(wstring(app.getCaption()), failure,
                                         NUX::GUI::MB::OK | NUX::GUI::MB::ICONWARNING);
}
