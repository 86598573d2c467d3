// Exporting the merged restorations of a job: every merged mesh with faces
// as a binary STL file named after the base name and its teeth, either into
// a folder or packed into one zip archive. The work runs wherever the caller
// runs it (the designer starts it on an engine thread); nothing here shows a
// message: the caller gets a report of what was written and of every failure
// and shows it on the GUI thread.
#pragma once

#include "platform/os/osTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class applicationInterface;

namespace NUX::SYSTEM {
class callBack;
class thread;
} // namespace NUX::SYSTEM

namespace NUX::PONTICA {

class treatment;
class pontica;

// The base file name proposed from the case texts: the checked, non-empty
// texts in the order patient identifier, first name, second name, one blank
// between neighbours; "Default" when none takes part.
wstring composeExportFileName(const wstring& patientId, bool usePatientId, const wstring& firstName,
                              bool useFirstName, const wstring& secondName, bool useSecondName);

// A base name made safe to be a file name in the chosen folder: path
// separators and characters no file system takes become '_'; a name left
// empty, "." or ".." becomes "Default".
wstring safeExportFileName(const wstring& name);

// What one export did.
struct exportReport {
    std::vector<wstring> written;  // full paths of the files (or the archive) written, in order
    std::vector<wstring> failures; // one line per file or archive that could not be written
    bool nothingToExport = false;  // no merged mesh with faces in the chosen jaws
    bool ok() const { return failures.empty() && !nothingToExport; }
};

class exportJob {
public:
    exportJob();
    exportJob(const exportJob& other);
    exportJob& operator=(const exportJob& other);
    virtual ~exportJob();

    // The per-jaw writer: each position of the jaw whose merged mesh has
    // faces, in increasing order, is written as binary STL into folder under
    // "<base> - <teeth><extension>"; its name as stored in an archive (ending
    // in ".stl") goes to storedNames, its path to paths and one line to
    // report. A name already taken in this export (storedNames) gets " (2)",
    // " (3)", ... before its extension. A file that cannot be written is
    // listed in failures and not in the other lists. With mergeOption false
    // nothing is done. progress (optional) advances by 98 / n per file.
    void exportSTL(const treatment& job, const wstring& folder, const wstring& baseName, std::uint64_t jaw,
                   std::vector<wstring>& storedNames, std::vector<wstring>& paths, wstring& report,
                   const wstring& extension, bool mergeOption, std::vector<wstring>& failures,
                   SYSTEM::callBack* progress = nullptr) const;

    // Both jaws as STL files into folder (which must exist).
    exportReport exportToFolder(const treatment& job, const wstring& folder, const wstring& baseName,
                                bool mergeOption, SYSTEM::callBack* progress = nullptr) const;

    // Both jaws as one zip archive at archivePath holding only the ".stl"
    // entries. The files are written into a private temporary folder that is
    // removed on every path; the archive replaces archivePath only when every
    // file and the archive were written, so a failure leaves an older archive
    // whole.
    exportReport exportToZip(const treatment& job, const wstring& archivePath, const wstring& baseName,
                             bool mergeOption, SYSTEM::callBack* progress = nullptr) const;

    applicationInterface* application = nullptr;
    pontica* owner = nullptr;
    // The engine thread of the last export; owned by this job alone.
    std::unique_ptr<SYSTEM::thread> thread;
};

} // namespace NUX::PONTICA
