// Packed cases (".ortho" zip archives): the models package and the complete
// case, opened into the work sheet.
#include "app/application.h"
#include "app/caseInformation.h"
#include "app/caseOpening.h"
#include "app/orthoWorkSheet.h"
#include "app/interruptedSaves.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/io/ioFile.h"
#include "framework_types/caseSaveSession.h"
#include "platform/os/osAtomicFile.h"
#include "platform/os/osFile.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <iterator>
#include <string>
#include <vector>

using NUX::wstring;

namespace {

const wstring modelsPackageEntries[3] = {u"u.m", u"l.m", u"c.xml"};

// "<device>:<inode>" of the file at path (through a link), "none" when there
// is none. A save puts a new file in place by renaming, so the identity
// changes exactly when the save got through.
std::string fileIdentity(const wstring& path)
{
    struct stat st {};
    if (::stat(NUX::OS::toUtf8(path).c_str(), &st) != 0)
        return "none";
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

constexpr char tempFolderPrefix[] = "KESTREL_TMP_";
constexpr char saveNoteSuffix[] = ".save";

// A new folder in the user's temporary folder that only this process can
// use: created atomically under a random name, so no other run can race on
// it. Removed (with its content) when the guard ends. Its name carries the
// process id ("KESTREL_TMP_<pid>_XXXXXX"), so that a later run can tell a
// folder whose process was killed. A save notes the archive it writes in
// "<folder>.save" beside it, so that a later run can also clear what the
// killed save left beside that archive and say which save was interrupted.
// The note's first line is the archive's path, its second the identity of
// the file the archive was before the save (see fileIdentity): a save killed
// after it put the new archive in place is told apart from one killed before.
class privateTempFolder {
public:
    explicit privateTempFolder(const wstring& savingTo = {})
    {
        wstring temp;
        NUX::SYSTEM::winBase::getTempPath(temp);
        std::string pattern = NUX::OS::normalizePath(NUX::OS::toUtf8(temp) + "/" + tempFolderPrefix +
                                                     std::to_string(::getpid()) + "_XXXXXX");
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = NUX::OS::fromUtf8(pattern);
        else
            std::printf("orthoWorkSheet: cannot create a temporary folder in %s\n", NUX::OS::toUtf8(temp).c_str());
        if (!path_.empty() && !savingTo.empty()) {
            note_ = NUX::OS::toFsPath(path_);
            note_ += saveNoteSuffix;
            if (!NUX::OS::writeFileAtomically(note_, NUX::OS::toUtf8(savingTo) + "\n" + fileIdentity(savingTo) + "\n"))
                note_.clear();
        }
    }
    // The note goes first: once the save has ended, it is no longer one a
    // later run should report, whatever happens to the folder.
    ~privateTempFolder()
    {
        if (!note_.empty()) {
            std::error_code ec;
            std::filesystem::remove(note_, ec);
        }
        remove();
    }
    privateTempFolder(const privateTempFolder&) = delete;
    privateTempFolder& operator=(const privateTempFolder&) = delete;

    bool valid() const { return !path_.empty(); }
    const wstring& path() const { return path_; }
    void remove()
    {
        if (!path_.empty() && NUX::OS::folderExists(path_))
            NUX::OS::removeFolder(path_, true);
    }

private:
    wstring path_;
    std::filesystem::path note_;
};

wstring folderOfFile(const wstring& path)
{
    wstring folder;
    NUX::SYSTEM::winBase::getPathFromFilename(path, folder);
    return folder;
}

wstring applicationFolder(const orthoWorkSheet& sheet)
{
    if (const auto* app = dynamic_cast<const application*>(sheet.application))
        return app->getApplicationFolder();
    wstring folder;
    NUX::SYSTEM::winBase::getApplicationPath(folder);
    return folder;
}

bool hasDrawnAligner(const setupDescriptor& setup)
{
    return setup.aligner.TrimLine.controlPoints.size() >= 8 && !setup.aligner.SeedLine.controlPoints.empty();
}

} // namespace

bool orthoWorkSheet::openPackedCase(const wstring& path)
{
    const caseOpening opening(*this);
    opening.enableWindow(false);
    opening.progress(1.0f);
    onNew();
    // Until the case record is read, the sheet holds what the reset above
    // left but for the archive's path: a failure before then clears that
    // instead of building every model set again.
    bool sheetTouched = false;

    auto fail = [&](privateTempFolder* folder) {
        if (folder != nullptr)
            folder->remove();
        opening.message(false);
        opening.progress(100.0f);
        opening.enableWindow(true);
        if (sheetTouched)
            onNew();
        else
            packedCasePath.clear();
        return false;
    };

    try {
        if (NUX::IO::ioFile::findFromZipFile(path, {modelsPackageEntries[0], modelsPackageEntries[1],
                                                    modelsPackageEntries[2]}))
            return extractModelsPackage(path);

        packedCasePath = path;
        NUX::CASEFILES::removeStaleTemporaries(folderOfFile(path));
        privateTempFolder folder;
        if (!folder.valid())
            return fail(&folder);
        std::vector<wstring> extracted;
        if (!NUX::IO::ioFile::exportAllFromZipFile(path, folder.path(), extracted)) {
            std::printf("orthoWorkSheet::openPackedCase: cannot unpack %s\n", NUX::OS::toUtf8(path).c_str());
            opening.reason("the archive cannot be unpacked");
            return fail(&folder);
        }

        const wstring casePath = folder.path() + u"/";
        NUX::SYSTEM::callBack* sink =
            application != nullptr && application->stateManager != nullptr ? &application->stateManager->progress
                                                                            : nullptr;
        sheetTouched = true;
        workSheetFilename = u"case.xml";
        if (!openCaseFromXMLFile(casePath + u"case.xml", sink))
            return fail(&folder);
        // The record reader resets the sheet first.
        packedCasePath = path;

        // The version-2 reader has loaded the meshes already; the earlier
        // layout names them only.
        modelSet* current = getCurrentModelSet();
        if (current == nullptr || !current->loadModelsAsNxmFromFile(true, casePath)) {
            opening.reason("the arches cannot be read");
            return fail(&folder);
        }
        for (auto& list : auxModelSets)
            if (!list.empty())
                list.front()->loadModelsAsNxmFromFile(true, casePath);
        // Every file the record names goes with the folder: each setup of
        // every model set loads its parts now (segmentation, aligner models,
        // the files its kept content names; a missing one is no failure).
        auto loadSetups = [&](modelSet* set) {
            if (auto* ortho = dynamic_cast<orthoModelSet*>(set))
                for (unsigned int jaw = 0; jaw < 2; ++jaw)
                    ortho->setups[jaw].loadModels(application, casePath, jaw, true, sink);
        };
        for (modelSet* set : modelSets)
            loadSetups(set);
        for (auto& list : auxModelSets)
            for (modelSet* set : list)
                loadSetups(set);

        // A case information file that cannot be read is a damaged case: it
        // is refused rather than opened without its patient.
        const wstring information = casePath + u"info.xml";
        if (NUX::OS::fileExists(information) && !openCaseInformationFromXMLFile(*this, information))
            return fail(&folder);

        // Everything the case needs is in memory now: the unpacked files go.
        folder.remove();
        caseFilesFolder.clear();
        opening.progress(99.0f);

        // The case now lives in the archive, not in the removed folder.
        const wstring archiveFolder = folderOfFile(path);
        for (modelSet* set : modelSets)
            set->setCasePath(archiveFolder);
        for (auto& list : auxModelSets)
            for (modelSet* set : list)
                set->setCasePath(archiveFolder);

        if (opening.isPartnerMode()) {
            const orthoModelSet* first = orthoSet(0);
            opening.setAlignerGroupChecked(hasDrawnAligner(first->setups[0]) || hasDrawnAligner(first->setups[1]));
        }

        opening.enableWindow(true);
        opening.progress(100.0f);
        opening.message(true);
        return true;
    } catch (const std::exception& e) {
        std::printf("orthoWorkSheet::openPackedCase: %s\n", e.what());
        return fail(nullptr);
    }
}

bool orthoWorkSheet::extractModelsPackage(const wstring& path)
{
    const caseOpening opening(*this);
    opening.enableWindow(false);
    opening.progress(1.0f);
    onNew();

    wstring folder = applicationFolder(*this);
    if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\')
        folder.push_back(u'/');
    wstring targets[3];
    for (int i = 0; i < 3; ++i)
        targets[i] = folder + modelsPackageEntries[i];

    // Until the first model set takes the package's meshes, the sheet is as
    // the reset above left it: a failure before then needs no second reset.
    bool sheetTouched = false;
    auto fail = [&] {
        for (const wstring& target : targets)
            NUX::OS::deleteFile(target);
        opening.message(false);
        opening.progress(100.0f);
        opening.enableWindow(true);
        if (sheetTouched)
            onNew();
        return false;
    };

    try {
        opening.progress(10.0f);
        // Each entry goes straight from the archive to its file: neither the
        // archive nor an entry is held in memory, and entries that together
        // state more than the unpacking limits are refused before a byte is
        // written.
        const float afterRead[3] = {20.0f, 40.0f, 60.0f};
        const float afterWrite[3] = {30.0f, 50.0f, 60.0f};
        const std::vector<wstring> entries(std::begin(modelsPackageEntries), std::end(modelsPackageEntries));
        const std::vector<wstring> files(std::begin(targets), std::end(targets));
        if (!NUX::IO::ioFile::exportFromZipFile(path, entries, files, [&](std::size_t i) {
                opening.progress(afterRead[i]);
                opening.progress(afterWrite[i]);
            })) {
            std::printf("orthoWorkSheet::extractModelsPackage: cannot unpack the models package %s\n",
                        NUX::OS::toUtf8(path).c_str());
            return fail();
        }

        sheetTouched = true;
        modelSet* first = getOriginalModelSet();
        first->setFilename(0, modelsPackageEntries[0]);
        first->setFilename(1, modelsPackageEntries[1]);
        SYSTEMTIME created;
        if (fileCreationTime(path, created))
            first->setCreationTime(created);
        if (!first->loadModelsFromFile(false, folder))
            return fail();

        NUX::OS::deleteFile(targets[0]);
        NUX::OS::deleteFile(targets[1]);
        const bool informed = openCaseInformationFromXMLFile(*this, targets[2]);
        NUX::OS::deleteFile(targets[2]);
        if (!informed)
            return fail();

        if (modelSet* current = getCurrentModelSet())
            current->setLocalOrigoFlag();
        opening.progress(100.0f);
        opening.message(true);
        opening.enableWindow(true);
        opening.progress(100.0f);
        return true;
    } catch (const std::exception& e) {
        std::printf("orthoWorkSheet::extractModelsPackage: %s\n", e.what());
        return fail();
    }
}

bool orthoWorkSheet::savePackedCase(const wstring& path, bool becomesCasePath, NUX::SYSTEM::callBack* progress)
{
    if (path.empty()) {
        std::printf("orthoWorkSheet::savePackedCase: no file named\n");
        return false;
    }
    // A case without an arch is no case: nothing is written over the file.
    const modelSet* current = getCurrentModelSet();
    if (current == nullptr || (current->getMesh(0).fn() == 0 && current->getMesh(1).fn() == 0)) {
        std::printf("orthoWorkSheet::savePackedCase: the case holds no models; %s is not written\n",
                    NUX::OS::toUtf8(path).c_str());
        return false;
    }
    // What an earlier, killed save of this archive left beside it goes first.
    NUX::CASEFILES::removeStaleTemporaries(folderOfFile(path));
    privateTempFolder folder(path);
    if (!folder.valid())
        return false;

    // The record writer moves the case into the folder it writes; the case
    // stays where it was (the temporary folder goes at the end).
    const wstring filesFolder = caseFilesFolder;
    std::vector<std::pair<modelSet*, wstring>> casePaths;
    for (modelSet* set : modelSets)
        casePaths.emplace_back(set, set->getCasePath());
    for (auto& list : auxModelSets)
        for (modelSet* set : list)
            casePaths.emplace_back(set, set->getCasePath());
    auto restore = [&] {
        caseFilesFolder = filesFolder;
        for (auto& [set, casePath] : casePaths)
            set->setCasePath(casePath);
    };

    bool saved = false;
    try {
        const wstring casePath = folder.path() + u"/";
        // The record writer puts the case information beside the record.
        saved = saveCaseToXMLFile(casePath + u"case.xml", progress) &&
                NUX::IO::ioFile::packFolderToZipFile(folder.path(), path);
    } catch (const std::exception& e) {
        std::printf("orthoWorkSheet::savePackedCase: %s\n", e.what());
        saved = false;
    }
    restore();
    if (!saved) {
        std::printf("orthoWorkSheet::savePackedCase: %s was not written\n", NUX::OS::toUtf8(path).c_str());
        return false;
    }
    if (becomesCasePath) {
        packedCasePath = path;
        const wstring archiveFolder = folderOfFile(path);
        for (auto& [set, casePath] : casePaths)
            set->setCasePath(archiveFolder);
    }
    if (progress != nullptr)
        progress->setValue(100.0f);
    return true;
}

std::vector<wstring> clearInterruptedSaves(const wstring& tempFolder)
{
    namespace fs = std::filesystem;
    wstring temp = tempFolder;
    if (temp.empty())
        NUX::SYSTEM::winBase::getTempPath(temp);
    std::vector<wstring> interrupted;
    std::error_code ec;
    const fs::path root = NUX::OS::toFsPath(temp);
    std::vector<fs::path> stale;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(tempFolderPrefix, 0) != 0)
            continue;
        // "KESTREL_TMP_<pid>_XXXXXX[.save]": left by a process that has ended.
        const std::size_t start = sizeof tempFolderPrefix - 1;
        std::size_t end = start;
        while (end < name.size() && end - start < 10 && std::isdigit(static_cast<unsigned char>(name[end])))
            ++end;
        bool ended = false;
        if (end > start && end < name.size() && name[end] == '_') {
            const long pid = std::stol(name.substr(start, end - start));
            ended = pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        } else {
            // A folder named without its process (an earlier version): stale
            // once it is a day old.
            const auto age = fs::file_time_type::clock::now() - fs::last_write_time(entry.path(), ec);
            ended = !ec && age > std::chrono::hours(24);
        }
        if (ended)
            stale.push_back(entry.path());
    }
    for (const fs::path& p : stale) {
        std::error_code removeError;
        if (p.extension() == saveNoteSuffix) {
            std::ifstream in(p, std::ios::binary);
            std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // "<path>\n<identity>\n"; a note of the path alone names a save
            // that is taken as interrupted.
            std::string before;
            if (!archive.empty() && archive.back() == '\n') {
                archive.pop_back();
                const std::size_t split = archive.rfind('\n');
                if (split != std::string::npos) {
                    before = archive.substr(split + 1);
                    archive.resize(split);
                }
            }
            if (!archive.empty()) {
                const wstring archivePath = NUX::OS::fromUtf8(archive);
                NUX::CASEFILES::removeStaleTemporaries(folderOfFile(archivePath));
                if (!before.empty() && before != fileIdentity(archivePath)) {
                    // Killed after the new archive was in place: the save
                    // got through, only its clean-up did not.
                    std::printf("orthoWorkSheet: the save of %s was completed before its process ended\n",
                                archive.c_str());
                } else {
                    interrupted.push_back(archivePath);
                    std::printf(
                        "orthoWorkSheet: the save of %s was interrupted; the file was left as it was before it\n",
                        archive.c_str());
                }
            }
        }
        fs::remove_all(p, removeError);
    }
    return interrupted;
}
