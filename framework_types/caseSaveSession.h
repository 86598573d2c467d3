// A case save as one transaction, so that a killed or failed save leaves
// either the old case or the new one in the case folder, never a mix.
//
// Every file of the new case is written into the staging folder
// ".kestrel_save" inside the case folder, under its final name, and flushed
// to disk. The journal "case.journal" is then written and flushed in the
// staging folder and renamed into the case folder: that rename, once the
// case folder is flushed, is the commit point. The staged files are then
// renamed over the old ones (the record last), the deletions the save asks
// for are done, the folder is flushed, and the journal and the staging
// folder go.
//
// Journal: UTF-8 text, one action a line: "R <name>" (rename the staged
// file onto the case folder's), "D <name>" (delete the case folder's file),
// closed by the line "END". A journal without "END" never became a commit.
//
// recoverCaseFolder runs before a case is read or saved: a committed
// journal is rolled forward (renames whose staged file is gone were done),
// staging without a journal is removed (the save never committed), and the
// temporary files that killed writes leave ("<name>.tmp<pid>" and
// "<name>.tmp<pid>_<n>" of a process that no longer runs) are deleted.
//
// Writers of case files (model lists, model sets, setups) ask
// caseSaveSession::forFolder whether they write into a session's staging
// folder; they then report each written file (flushed and listed for the
// rename), and ask the session for the files that are named but not in
// memory: kept in place when the case is saved into the folder it was read
// from, copied from that folder otherwise.
#pragma once

#include "platform/os/osTypes.h"

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace NUX::CASEFILES {

inline constexpr char16_t stagingFolderName[] = u".kestrel_save";
inline constexpr char16_t journalName[] = u"case.journal";

// Completes or undoes an interrupted save in folder and removes stale
// temporary files (see above). False when a committed save could not be
// completed; the journal then stays for the next try.
bool recoverCaseFolder(const NUX::wstring& folder);
// Removes the temporary files killed writes left in folder (see above, also
// the archive library's own temporary of one); returns how many.
std::size_t removeStaleTemporaries(const NUX::wstring& folder);

// Flushes a file's data, or a folder's entries, to disk.
bool flushFile(const NUX::wstring& path);
bool flushFolder(const NUX::wstring& path);

class caseSaveSession {
public:
    // Test hook: asked before every step of every save with the step's
    // number (from 1) and a short description. fail makes the step fail (the
    // save then fails as a whole); abandon stops the save where it stands
    // without any clean-up, as a killed process would.
    enum class stepAction { proceed, fail, abandon };
    using stepHook = std::function<stepAction(unsigned int step, const std::string& what)>;
    static void setStepHook(stepHook hook);

    // targetFolder receives the case; sourceFolder is where the files of the
    // open case that are not in memory are (empty: nowhere).
    caseSaveSession(const NUX::wstring& targetFolder, const NUX::wstring& sourceFolder);
    // Rolls back what was not committed (unless abandoned).
    ~caseSaveSession();
    caseSaveSession(const caseSaveSession&) = delete;
    caseSaveSession& operator=(const caseSaveSession&) = delete;

    // Recovers the target folder, creates an empty staging folder in it and
    // becomes the session writers of this thread find. False on failure.
    bool begin();
    // The session whose staging folder is folder, on this thread; null
    // when there is none.
    static caseSaveSession* forFolder(const NUX::wstring& folder);

    // The staging folder, with a trailing '/'.
    const NUX::wstring& staging() const { return staging_; }
    bool ok() const { return !failed_; }
    bool abandoned() const { return abandoned_; }

    // One step of the save; false (and the session failed) when it must not
    // go on.
    bool step(const std::string& what);
    // Marks the save failed, naming why on one diagnostic line.
    void fail(const std::string& why);

    // A file the writer has put into the staging folder under name: flushed
    // and listed for the rename. False (session failed) when it cannot be.
    bool written(const NUX::wstring& name);
    // Writes bytes to the staging folder under name, then as written().
    bool writeFile(const NUX::wstring& name, const std::string& bytes);

    // A file the new record names while its content is not in memory: the
    // source folder's file sourceName is kept in place (the case is saved
    // into its own folder and the name stays) or copied into the staging
    // folder as name. missing: there is no such file; the record must not
    // name it.
    enum class provided { kept, copied, missing, failed };
    provided provide(const NUX::wstring& sourceName, const NUX::wstring& name);

    // Deletes the target folder's file once the save has committed, unless
    // the new record names it.
    void deleteAfterCommit(const NUX::wstring& name);

    // Writes the journal, commits and completes the save. True once the
    // journal has committed: what follows is completed by recovery if it is
    // interrupted.
    bool commit();
    // Removes the staging folder (before the commit only).
    void rollback();

private:
    bool stage(const NUX::wstring& name);
    NUX::wstring target_;
    NUX::wstring source_;
    NUX::wstring staging_;
    std::vector<NUX::wstring> staged_;
    std::set<NUX::wstring> named_;
    std::vector<NUX::wstring> deletions_;
    unsigned int steps_ = 0;
    bool begun_ = false;
    bool failed_ = false;
    bool abandoned_ = false;
    bool committed_ = false;
    caseSaveSession* previous_ = nullptr;
};

} // namespace NUX::CASEFILES
