/*
 * Writes the open case to a packed file, a binary models file or a pair of STL files. A job
 * started from the window's commands marks the application busy, disables the window and runs on a
 * worker: it asks for the target, writes it and then finishes. The finishing step is shared by
 * success, failure, cancelling and a worker that would not start, because it alone undoes the busy
 * flag and the disabled window. The STL export also stands on its own as a work sheet method and
 * replaces its files as a pair.
 */
#include "app/caseSaving.h"

#include "app/caseWindow.h"
#include "app/openCase.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/mesh/meshFiles.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"
#include "platform/os/osAtomicFile.h"
#include "platform/os/osFile.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

using NUX::wstring;
using NUX::SYSTEM::delegate;
using NUX::SYSTEM::sharedPointer;
using NUX::SYSTEM::stubOf;

namespace {

const wstring packedFilter = u"File Format (*.ortho)|*.ortho";
const wstring binaryFilter = u"Tablet File Format (*.orthotab)|*.orthotab";
// Indexed by jaw: 0 is the upper arch, 1 the lower.
const wstring stlNames[2] = {u"upper.stl", u"lower.stl"};

wstring withSeparator(wstring folder)
{
    // An empty folder stays empty; a separator added to it would turn a relative name into one at
    // the file system's root.
    if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\')
        folder.push_back(u'/');
    return folder;
}

wstring folderOf(const wstring& path)
{
    wstring folder;
    NUX::SYSTEM::winBase::getPathFromFilename(path, folder);
    return folder;
}

// A path that names the extension, with it appended when it is missing.
wstring withExtension(const wstring& path, const wstring& extension)
{
    // The extensions passed in are upper case with their dot, and the comparison relies on that
    // form. A path "a.txt" asked for ".ORTHO" becomes "a.txt.ortho": the old ending is kept, and
    // the new one is appended in lower case.
    if (caseFileExtension(path) == extension)
        return path;
    wstring dotted = extension;
    for (char16_t& c : dotted)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return path + dotted;
}

// Null without an application or state manager, so callers test the result before setting a value.
NUX::SYSTEM::callBack* progressSink(const orthoWorkSheet& sheet)
{
    return sheet.application != nullptr && sheet.application->stateManager != nullptr
               ? &sheet.application->stateManager->progress
               : nullptr;
}

} // namespace

// Works in two passes: the first writes a temporary for each jaw that has a mesh, the second
// commits them one by one and can roll back. Returns false when both jaws are empty, a file cannot
// be written, the old file cannot be kept, or a commit fails.
bool orthoWorkSheet::exportArchesAsStl(const wstring& folder, std::vector<wstring>* written)
{
    modelSet* set = getCurrentModelSet();
    if (set == nullptr || (set->getMesh(0).fn() == 0 && set->getMesh(1).fn() == 0)) {
        std::printf("orthoWorkSheet::exportArchesAsStl: the case holds no models\n");
        return false;
    }
    // The pair goes out whole or not at all: both files are written in full
    // (and flushed) beside their targets first; only then do they replace
    // the old ones, and when the second cannot, the first old file comes
    // back from the copy kept of it.
    const wstring base = withSeparator(folder);
    std::vector<unsigned int> jaws;
    std::vector<std::unique_ptr<NUX::OS::atomicFileStream>> files;
    for (unsigned int jaw = 0; jaw < 2; ++jaw) {
        const NUX::MESH::EDITING::editMeshNode& mesh = set->getMesh(jaw);
        // An empty jaw gets no file, and an existing file of its name stays untouched. From here
        // on an index into the file list is not a jaw number: with only a lower arch there is one
        // file and jaws holds {1}, so names are looked up through jaws[i].
        if (mesh.fn() == 0)
            continue;
        const wstring path = base + stlNames[jaw];
        auto file = std::make_unique<NUX::OS::atomicFileStream>(NUX::OS::toFsPath(path));
        std::string error;
        if (!file->open(&error) || !NUX::MESH::FILES::writeStl(*mesh.getEditMesh(), *file, true)) {
            std::printf("orthoWorkSheet::exportArchesAsStl: cannot write %s%s%s; no file was changed\n",
                        NUX::OS::toUtf8(path).c_str(), error.empty() ? "" : ": ", error.c_str());
            // Returning here destroys the streams prepared so far without a commit.
            return false;
        }
        jaws.push_back(jaw);
        files.push_back(std::move(file));
    }
    namespace fs = std::filesystem;
    std::vector<fs::path> kept; // the old file of each committed target, or empty
    // Walks only the targets already committed. One that had an old file gets it back by renaming
    // the kept copy over it; one that had none is removed, so the folder looks as it did before.
    auto undo = [&] {
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const fs::path target = NUX::OS::toFsPath(base + stlNames[jaws[i]]);
            std::error_code ec;
            if (kept[i].empty())
                fs::remove(target, ec);
            else
                fs::rename(kept[i], target, ec);
        }
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path target = NUX::OS::toFsPath(base + stlNames[jaws[i]]);
        fs::path copy;
        std::error_code ec;
        // Only a target with another commit still to follow needs a copy, since nothing after the
        // last commit can call for its return. With two files that is the first one alone.
        if (i + 1 < files.size() && fs::is_regular_file(target, ec)) {
            // A second name for the old file, so it can come back; named as
            // a temporary, so that a killed export's copy is cleared later.
            copy = target;
            copy += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(4000000000u + i);
            // Creating a hard link fails when the name exists, so a leftover of the same name has
            // to go first.
            fs::remove(copy, ec);
            fs::create_hard_link(target, copy, ec);
            if (ec) {
                std::printf("orthoWorkSheet::exportArchesAsStl: cannot keep the old %s; no file was changed\n",
                            target.string().c_str());
                // Reached only before the first commit, as the last file makes no copy; there is
                // nothing to undo yet.
                return false;
            }
        }
        std::string error;
        if (!files[i]->commit(&error)) {
            std::error_code removeError;
            // This target was not replaced, so its second name is simply dropped; undo deals with
            // the earlier ones.
            if (!copy.empty())
                fs::remove(copy, removeError);
            undo();
            std::printf("orthoWorkSheet::exportArchesAsStl: %s; no file was changed\n", error.c_str());
            return false;
        }
        // Added only after a successful commit, empty or not, so that the entry count equals the
        // number of replaced targets and index i matches jaws[i].
        kept.push_back(copy);
    }
    for (const fs::path& copy : kept) {
        std::error_code ec;
        if (!copy.empty())
            fs::remove(copy, ec);
    }
    // Appends to the caller's list without clearing it, and only once the whole pair is in place.
    if (written != nullptr)
        for (unsigned int jaw : jaws)
            written->push_back(base + stlNames[jaw]);
    return true;
}

wstring caseSaveJob::proposedName(const orthoWorkSheet& sheet, const wstring& extension)
{
    // The case's own path is proposed only when its extension matches. For a binary export of
    // "/cases/x.ortho" the folder "/cases/" is reused with a new name ending in ".orthotab".
    if (!sheet.packedCasePath.empty() && caseFileExtension(sheet.packedCasePath) == extension)
        return sheet.packedCasePath;
    // Only characters that are safe in a file name on every system.
    wstring stem;
    // Other characters are dropped, not replaced: "A. B-1" gives "AB-1". A name written wholly in
    // non-Latin letters leaves nothing and falls back to "case".
    for (char16_t c : sheet.getPatientName())
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-' ||
            c == u'_')
            stem.push_back(c);
    if (stem.empty())
        stem = u"case";
    const wstring folder = sheet.packedCasePath.empty() ? wstring() : withSeparator(folderOf(sheet.packedCasePath));
    return withExtension(folder + stem, extension);
}

bool caseSaveJob::start(KIND kind)
{
    if (isRunning()) {
        std::printf("caseSaveJob::start: the case is being written already\n");
        return false;
    }
    // Discards the finished thread of the previous job before the members it used are reset.
    thread_.reset();
    kind_ = kind;
    target_.clear();
    written_ = false;
    applicationInterface* app = sheet_.application;
    if (app != nullptr && app->stateManager != nullptr)
        app->stateManager->busy = true;
    if (caseWindow* window = sheet_.window)
        callOnGuiThread([window] { window->enableWindow(false); });
    thread_ = std::make_unique<NUX::SYSTEM::thread>(
        sharedPointer<delegate>(new delegate(this, stubOf<&caseSaveJob::run>)), true);
    if (!thread_->resume()) {
        std::printf("caseSaveJob::start: the worker could not be started\n");
        // The empty target keeps the closing message away while busy and the window are set back.
        finish(false, wstring());
        thread_.reset();
        return false;
    }
    return true;
}

bool caseSaveJob::wait()
{
    // Without a thread this returns at once; after a finished job it still gives that job's
    // result, until the next start clears it.
    if (thread_)
        thread_->wait();
    return written_;
}

wstring caseSaveJob::target() const { return target_; }

bool caseSaveJob::askTarget(wstring& target)
{
    using NUX::SYSTEM::winBase;
    const applicationInterface* app = sheet_.application;
    auto text = [app](int n) { return app != nullptr ? app->getText(std::size_t(n)) : wstring(); };
    switch (kind_) {
    case KIND::SAVE:
        // Saving into the case's own packed file needs no dialog. A case without one, or one
        // opened from another format, falls through to the same question as saving under a new
        // name.
        if (!sheet_.packedCasePath.empty() && caseFileExtension(sheet_.packedCasePath) == u".ORTHO") {
            target = sheet_.packedCasePath;
            return true;
        }
        [[fallthrough]];
    case KIND::SAVE_AS:
    case KIND::EXPORT_ORTHO:
        if (!winBase::saveDialog(target, packedFilter, text(kind_ == KIND::EXPORT_ORTHO ? exportTitleText : saveTitleText),
                                 proposedName(sheet_, u".ORTHO")) ||
            target.empty())
            return false;
        target = withExtension(target, u".ORTHO");
        return true;
    case KIND::EXPORT_ORTHOTAB:
        if (!winBase::saveDialog(target, binaryFilter, text(exportTitleText), proposedName(sheet_, u".ORTHOTAB")) ||
            target.empty())
            return false;
        target = withExtension(target, u".ORTHOTAB");
        return true;
    case KIND::EXPORT_STL: {
        const wstring initial = sheet_.packedCasePath.empty() ? wstring() : folderOf(sheet_.packedCasePath);
        if (!winBase::browseFolders(target, text(exportTitleText), initial) || target.empty())
            return false;
        const wstring base = withSeparator(target);
        // The folder dialog knows nothing of the two file names, so replacing is asked about here,
        // one question for both.
        if (NUX::OS::fileExists(base + stlNames[0]) || NUX::OS::fileExists(base + stlNames[1])) {
            const wstring caption = app != nullptr ? wstring(app->getCaption()) : wstring();
            const int answer = winBase::messageBox(caption, text(replaceFilesText),
                                                   NUX::GUI::MB::YESNO | NUX::GUI::MB::ICONQUESTION);
            if (answer != NUX::GUI::MB::IDYES)
                return false;
        }
        return true;
    }
    }
    return false;
}

bool caseSaveJob::write(const wstring& target)
{
    NUX::SYSTEM::callBack* sink = progressSink(sheet_);
    if (sink != nullptr)
        sink->setValue(1.0f);
    // An exception becomes a plain failure, so that run still reaches finish and the window does
    // not stay disabled.
    try {
        switch (kind_) {
        case KIND::SAVE:
        // The flag is what separates a save from a packed export, which leaves the case with its
        // own file.
        case KIND::SAVE_AS: return sheet_.savePackedCase(target, true, sink);
        case KIND::EXPORT_ORTHO: return sheet_.savePackedCase(target, false, sink);
        case KIND::EXPORT_ORTHOTAB: return sheet_.saveBinaryCase(target);
        case KIND::EXPORT_STL: return sheet_.exportArchesAsStl(target);
        }
    } catch (const std::exception& e) {
        std::printf("caseSaveJob::write: %s\n", e.what());
    }
    return false;
}

void caseSaveJob::run()
{
    wstring target;
    if (!askTarget(target)) {
        finish(false, wstring());
        return;
    }
    // Set before writing, so the target is known even when the write fails.
    target_ = target;
    const bool written = write(target);
    written_ = written;
    finish(written, target);
}

void caseSaveJob::finish(bool written, const wstring& target)
{
    applicationInterface* app = sheet_.application;
    if (NUX::SYSTEM::callBack* sink = progressSink(sheet_))
        sink->setValue(100.0f);
    // An empty target means the job was cancelled or never ran, and no message is due.
    if (!target.empty() && app != nullptr) {
        const bool saving = kind_ == KIND::SAVE || kind_ == KIND::SAVE_AS;
        // Looked at only after a failure, to tell an empty case from a write error. The list is
        // tested before the current set is asked for.
        const bool noModels = !written && (sheet_.modelSets.empty() || sheet_.getCurrentModelSet() == nullptr ||
                               (sheet_.getCurrentModelSet()->getMesh(0).fn() == 0 &&
                                sheet_.getCurrentModelSet()->getMesh(1).fn() == 0));
        const int text = noModels ? noModelsText
                         : saving ? (written ? savedText : notSavedText)
                                  : (written ? exportedText : notExportedText);
        const int icon = written ? NUX::GUI::MB::ICONINFORMATION : NUX::GUI::MB::ICONERROR;
        NUX::SYSTEM::winBase::messageBox(wstring(app->getCaption()), app->getText(std::size_t(text)) + u"\n" + target,
                                         NUX::GUI::MB::OK | icon);
    }
    // Comes after the message box, so the window takes no input until the message is dismissed;
    // busy is cleared last.
    if (caseWindow* window = sheet_.window)
        callOnGuiThread([window] { window->enableWindow(true); });
    if (app != nullptr && app->stateManager != nullptr)
        app->stateManager->busy = false;
}
