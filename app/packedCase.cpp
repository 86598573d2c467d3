// Packed cases (".ortho" zip archives): the models package and the complete
// case, opened into the work sheet.
#include "app/application.h"
#include "app/caseInformation.h"
#include "app/caseOpening.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/io/ioFile.h"
#include "platform/os/osFile.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

using NUX::wstring;

namespace {

const wstring modelsPackageEntries[3] = {u"u.m", u"l.m", u"c.xml"};

// A new folder in the user's temporary folder that only this process can
// use: created atomically under a random name, so no other run can race on
// it. Removed (with its content) when the guard ends.
class privateTempFolder {
public:
    privateTempFolder()
    {
        wstring temp;
        NUX::SYSTEM::winBase::getTempPath(temp);
        std::string pattern = NUX::OS::normalizePath(NUX::OS::toUtf8(temp) + "/KESTREL_TMP_XXXXXX");
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = NUX::OS::fromUtf8(pattern);
        else
            std::printf("orthoWorkSheet::openPackedCase: cannot create a temporary folder in %s\n",
                        NUX::OS::toUtf8(temp).c_str());
    }
    ~privateTempFolder() { remove(); }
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
    privateTempFolder folder;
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
        saved = saveCaseToXMLFile(casePath + u"case.xml", progress) &&
                saveCaseInformationToXMLFile(*this, casePath + u"info.xml") &&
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
