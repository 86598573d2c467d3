/*
 * Gathers the new case's files in a staging folder, commits them through a journal and replays
 * that journal when a save was cut short. begin() clears leftovers with recoverCaseFolder and
 * registers the session for its thread; written(), writeFile() and provide() then fill staged_ and
 * named_, from which commit() builds the journal and does the renames and deletions. The first
 * failure sets failed_, after which step() refuses to go on and commit() does not start. Recovery
 * works from the journal text and the staging folder alone, so both paths must agree on names and
 * folder layout.
 */
#include "framework_types/caseSaveSession.h"

#include "platform/os/osAtomicFile.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <cctype>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;
using NUX::wstring;

namespace NUX::CASEFILES {

namespace {

// hookMutex guards hook, which all threads share. activeSession is per thread, so a writer cannot
// find a session begun on another thread.
std::mutex hookMutex;
caseSaveSession::stepHook hook;
thread_local caseSaveSession* activeSession = nullptr;

std::string utf8(const wstring& text) { return NUX::OS::toUtf8(text); }

// A folder as one spelling: normalised, without a trailing separator.
std::string folderKey(const wstring& folder)
{
    std::string key = NUX::OS::normalizePath(utf8(folder));
    // The size test keeps the root "/" from shrinking to an empty key.
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

wstring withSlash(const wstring& folder)
{
    // An empty folder stays empty: a slash added to it would turn "no folder" into the root of the
    // file system.
    if (folder.empty() || folder.back() == u'/' || folder.back() == u'\\')
        return folder;
    return folder + u"/";
}

fs::path fsPath(const wstring& folder, const wstring& name) { return NUX::OS::toFsPath(withSlash(folder) + name); }

bool flushPath(const fs::path& path, bool folder)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    // close() stands first so that the descriptor is released even when fsync failed.
    return ::close(fd) == 0 && ok;
}

bool readWhole(const fs::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A name the journal can hold and the case folder can contain.
bool journalSafe(const wstring& name)
{
    // The journal holds one action a line, so a line break inside a name would split its entry and
    // make the journal unreadable to readJournal.
    return NUX::OS::isConfinedRelativePath(name) && name.find(u'\n') == wstring::npos &&
           name.find(u'\r') == wstring::npos;
}

struct journalAction {
    char kind;
    wstring name;
};

// The actions of a committed journal; false when the file is no complete journal.
bool readJournal(const fs::path& path, std::vector<journalAction>& actions)
{
    std::string text;
    if (!readWhole(path, text))
        return false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Only the closing line makes the journal count. When the text ends without it, the loop
        // runs out and the result is false, though actions may already hold entries; the caller
        // must then ignore them.
        if (line == "END")
            return true;
        if (line.size() < 3 || (line[0] != 'R' && line[0] != 'D') || line[1] != ' ')
            return false;
        const wstring name = NUX::OS::fromUtf8(line.substr(2));
        if (!journalSafe(name))
            return false;
        actions.push_back({line[0], name});
    }
    return false;
}

// "<name>.tmp<pid>" or "<name>.tmp<pid>_<n>" of a process that has ended,
// and the archive library's own temporary of one ("<that name>.<letters>").
bool isStaleTemporary(std::string name)
{
    // Strips a last extension of at most 16 letters or digits when a ".tmp" stands before it:
    // "a.zip.tmp123.Xy9" becomes "a.zip.tmp123". A name whose last extension itself begins with
    // ".tmp" is left whole.
    if (const auto dot = name.find_last_of('.');
        dot != std::string::npos && dot > 0 && name.compare(dot, 4, ".tmp") != 0 && name.size() - dot <= 17) {
        bool alnum = dot + 1 < name.size();
        for (std::size_t i = dot + 1; i < name.size(); ++i)
            alnum = alnum && std::isalnum(static_cast<unsigned char>(name[i])) != 0;
        if (alnum && name.rfind(".tmp", dot) != std::string::npos)
            name.resize(dot);
    }
    const auto at = name.rfind(".tmp");
    if (at == std::string::npos || at == 0)
        return false;
    std::size_t i = at + 4;
    long pid = 0;
    std::size_t digits = 0;
    // Reads at most ten digits, so pid cannot overflow a 64-bit long. An eleventh digit is left at
    // name[i], where the test for '_' rejects the name. "a.tmp12_3" gives pid 12 and passes with
    // the suffix 3; "a.tmp12x" is refused.
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 10) {
        pid = pid * 10 + (name[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0)
        return false;
    if (i < name.size()) {
        if (name[i] != '_' || i + 1 == name.size())
            return false;
        for (++i; i < name.size(); ++i)
            if (name[i] < '0' || name[i] > '9')
                return false;
    }
    // Numbers that cannot be a process id count as ended. The test also keeps 0 from reaching
    // kill(), where it would mean the caller's own process group, and keeps the cast from changing
    // the value.
    if (pid <= 0 || pid > 0x7FFFFFFF)
        return true;
    // A writer that still runs keeps its file.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool renameInto(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    // The error is not looked at here: without the parent folder the rename fails too, and that is
    // what the caller sees.
    fs::create_directories(to.parent_path(), ec);
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

bool flushFile(const wstring& path) { return flushPath(NUX::OS::toFsPath(path), false); }
bool flushFolder(const wstring& path) { return flushPath(NUX::OS::toFsPath(path), true); }

bool recoverCaseFolder(const wstring& folder)
{
    if (folder.empty())
        return true;
    const fs::path root = NUX::OS::toFsPath(folder);
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        return true;
    const fs::path staging = root / utf8(stagingFolderName);
    const fs::path journal = root / utf8(journalName);
    bool ok = true;
    if (fs::exists(journal, ec)) {
        std::vector<journalAction> actions;
        if (readJournal(journal, actions)) {
            std::printf("recoverCaseFolder: completing the interrupted save in %s\n", root.string().c_str());
            for (const journalAction& a : actions) {
                const fs::path final = root / NUX::OS::toFsPath(a.name);
                // Replaying is repeatable: a staged file that is gone was already moved, and
                // removing a file that no longer exists is no error. A recovery that is itself
                // interrupted can therefore start again from the first line.
                if (a.kind == 'R') {
                    const fs::path staged = staging / NUX::OS::toFsPath(a.name);
                    if (fs::exists(staged, ec) && !renameInto(staged, final)) {
                        std::printf("recoverCaseFolder: cannot move %s into place\n", final.string().c_str());
                        ok = false;
                    }
                } else {
                    fs::remove(final, ec);
                }
            }
            // The renames must be on disk before the journal is removed, or a crash could lose
            // them with nothing left to repeat them. flushPath stands first so that it runs even
            // after a failed rename.
            ok = flushPath(root, true) && ok;
            if (!ok)
                return false;
        } else {
            std::printf("recoverCaseFolder: %s is no complete journal; the save it began is undone\n",
                        journal.string().c_str());
        }
        fs::remove(journal, ec);
    }
    if (fs::exists(staging, ec)) {
        // Reached only without a journal to complete, so nothing in staging is needed any more. A
        // folder that cannot be removed is reported but does not change the result.
        fs::remove_all(staging, ec);
        if (ec)
            std::printf("recoverCaseFolder: cannot remove %s\n", staging.string().c_str());
    }
    removeStaleTemporaries(folder);
    return ok;
}

std::size_t removeStaleTemporaries(const wstring& folder)
{
    std::error_code ec;
    const fs::path root = NUX::OS::toFsPath(folder.empty() ? wstring(u".") : folder);
    std::size_t removed = 0;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        std::error_code entryError;
        if (entry.is_regular_file(entryError) && isStaleTemporary(entry.path().filename().string()) &&
            fs::remove(entry.path(), entryError))
            ++removed;
    }
    if (removed > 0)
        flushPath(root, true);
    return removed;
}

void caseSaveSession::setStepHook(stepHook h)
{
    std::lock_guard lock(hookMutex);
    hook = std::move(h);
}

caseSaveSession::caseSaveSession(const wstring& targetFolder, const wstring& sourceFolder)
    : target_(withSlash(targetFolder)), source_(sourceFolder.empty() ? wstring() : withSlash(sourceFolder))
{
    staging_ = target_ + stagingFolderName + u"/";
}

caseSaveSession::~caseSaveSession()
{
    // An abandoned session keeps its staging folder, as a killed process would, and a committed
    // one keeps what recovery may still need.
    if (begun_ && !committed_ && !abandoned_)
        rollback();
    // Sessions nested on one thread must end in reverse order, since each puts back the one that
    // was active when it began.
    if (activeSession == this)
        activeSession = previous_;
}

bool caseSaveSession::begin()
{
    if (target_.empty() || begun_)
        return false;
    if (!step("recover"))
        return false;
    if (!recoverCaseFolder(target_)) {
        fail("an earlier save in the case folder could not be completed");
        return false;
    }
    std::error_code ec;
    fs::create_directories(NUX::OS::toFsPath(staging_), ec);
    if (ec) {
        fail("cannot create the staging folder " + utf8(staging_));
        return false;
    }
    // Set only once the staging folder exists, so a begin() that failed earlier leaves the
    // destructor nothing to roll back.
    begun_ = true;
    previous_ = activeSession;
    activeSession = this;
    return true;
}

caseSaveSession* caseSaveSession::forFolder(const wstring& folder)
{
    caseSaveSession* s = activeSession;
    // Compares folderKey spellings, so a missing trailing slash does not matter. Only the
    // innermost session of the thread is looked at, not those in previous_.
    if (s == nullptr || folder.empty() || folderKey(folder) != folderKey(s->staging_))
        return nullptr;
    return s;
}

bool caseSaveSession::step(const std::string& what)
{
    if (failed_)
        return false;
    ++steps_;
    stepAction action = stepAction::proceed;
    {
        // The hook runs with hookMutex held, so it must not call setStepHook or start a step of
        // its own.
        std::lock_guard lock(hookMutex);
        if (hook)
            action = hook(steps_, what);
    }
    if (action == stepAction::proceed)
        return true;
    if (action == stepAction::abandon)
        abandoned_ = true;
    fail("step " + std::to_string(steps_) + " (" + what + ") was made to fail");
    return false;
}

void caseSaveSession::fail(const std::string& why)
{
    if (!failed_)
        std::printf("caseSaveSession: the save into %s fails: %s\n", utf8(target_).c_str(), why.c_str());
    failed_ = true;
}

bool caseSaveSession::stage(const wstring& name)
{
    if (!journalSafe(name)) {
        fail("the file name " + utf8(name) + " leaves the case folder");
        return false;
    }
    // named_ filters repeats: a file written twice gets one entry in staged_, and so one rename.
    if (named_.insert(name).second)
        staged_.push_back(name);
    return true;
}

bool caseSaveSession::written(const wstring& name)
{
    if (!step("write " + utf8(name)) || !stage(name))
        return false;
    // The data must reach the disk before the journal is committed, because recovery moves staged
    // files into place without checking their content.
    if (!flushPath(fsPath(staging_, name), false)) {
        fail("cannot flush " + utf8(name));
        return false;
    }
    return true;
}

bool caseSaveSession::writeFile(const wstring& name, const std::string& bytes)
{
    if (failed_ || !journalSafe(name)) {
        fail("the file name " + utf8(name) + " leaves the case folder");
        return false;
    }
    const fs::path path = fsPath(staging_, name);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (!NUX::OS::writeFileAtomically(path, bytes)) {
        fail("cannot write " + utf8(name));
        return false;
    }
    return written(name);
}

caseSaveSession::provided caseSaveSession::provide(const wstring& sourceName, const wstring& name)
{
    if (failed_)
        return provided::failed;
    if (!journalSafe(name) || !journalSafe(sourceName))
        return provided::missing;
    if (source_.empty())
        return provided::missing;
    std::error_code ec;
    const fs::path from = fsPath(source_, sourceName);
    if (!fs::is_regular_file(from, ec))
        return provided::missing;
    if (sourceName == name && folderKey(source_) == folderKey(target_)) {
        // The file stays where it is, under the name the record gives.
        named_.insert(name);
        // The name is in named_ but not in staged_: commit() writes no rename for it, yet a
        // deletion asked for the same name is dropped.
        return provided::kept;
    }
    std::string bytes;
    if (!step("copy " + utf8(sourceName)))
        return provided::failed;
    if (!readWhole(from, bytes)) {
        fail("cannot read " + utf8(sourceName) + " of the open case");
        return provided::failed;
    }
    return writeFile(name, bytes) ? provided::copied : provided::failed;
}

void caseSaveSession::deleteAfterCommit(const wstring& name)
{
    if (journalSafe(name))
        deletions_.push_back(name);
}

bool caseSaveSession::commit()
{
    if (!begun_ || failed_)
        return false;
    // Once committed the renames must not fail: a folder in a file's place
    // fails the save now.
    for (const wstring& name : staged_) {
        std::error_code ec;
        if (fs::is_directory(fsPath(target_, name), ec)) {
            fail("a folder is in the place of " + utf8(name));
            return false;
        }
    }
    // With "a.stl" staged and deletions of "a.stl" and "old.stl", the text is "R a.stl", "D
    // old.stl", "END": a name the new case uses is not deleted. Renames keep the order in which
    // files were staged, so the file staged last is moved last.
    std::string journal;
    for (const wstring& name : staged_)
        journal += "R " + utf8(name) + "\n";
    for (const wstring& name : deletions_)
        if (named_.count(name) == 0)
            journal += "D " + utf8(name) + "\n";
    journal += "END\n";

    const fs::path stagedJournal = fsPath(staging_, journalName);
    const fs::path committedJournal = fsPath(target_, journalName);
    if (!step("journal"))
        return false;
    // Flushing the staging folder puts the entries of the journal and of the files directly in it
    // on disk before the rename that commits them.
    if (!NUX::OS::writeFileAtomically(stagedJournal, journal) || !flushPath(NUX::OS::toFsPath(staging_), true)) {
        fail("cannot write the journal");
        return false;
    }
    if (!step("commit"))
        return false;
    if (::rename(stagedJournal.c_str(), committedJournal.c_str()) != 0) {
        fail("cannot commit the journal");
        return false;
    }
    if (!flushPath(NUX::OS::toFsPath(target_), true)) {
        // Not known to be on disk: undone.
        std::error_code ec;
        fs::remove(committedJournal, ec);
        fail("cannot flush the case folder");
        return false;
    }
    // From here rollback() and the destructor leave staging alone, since the journal now refers to
    // the files in it.
    committed_ = true;

    // From here on recovery completes whatever is interrupted.
    for (const wstring& name : staged_) {
        // Returning early leaves the journal and the remaining staged files for recoverCaseFolder.
        // The result is still true, though the refused step has set failed_ and ok() is now false.
        if (!step("rename " + utf8(name)))
            return true;
        if (!renameInto(fsPath(staging_, name), fsPath(target_, name))) {
            std::printf("caseSaveSession: cannot move %s into place; it is completed when the case is opened\n",
                        utf8(name).c_str());
            return true;
        }
    }
    for (const wstring& name : deletions_) {
        if (named_.count(name) != 0)
            continue;
        if (!step("delete " + utf8(name)))
            return true;
        std::error_code ec;
        fs::remove(fsPath(target_, name), ec);
    }
    if (!step("finish"))
        return true;
    // Without this flush the journal has to stay: it is the only record from which the renames
    // could be repeated.
    if (!flushPath(NUX::OS::toFsPath(target_), true))
        return true;
    std::error_code ec;
    // If the process ends between these two removals, staging is left without a journal, which the
    // next recovery simply deletes.
    fs::remove(committedJournal, ec);
    fs::remove_all(NUX::OS::toFsPath(staging_), ec);
    flushPath(NUX::OS::toFsPath(target_), true);
    return true;
}

void caseSaveSession::rollback()
{
    if (committed_ || abandoned_ || !begun_)
        return;
    std::error_code ec;
    fs::remove_all(NUX::OS::toFsPath(staging_), ec);
    // Makes a second rollback() do nothing and commit() refuse.
    begun_ = false;
}

} // namespace NUX::CASEFILES
