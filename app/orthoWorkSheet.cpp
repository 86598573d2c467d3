/*
 * Builds, reads and rearranges the open patient case. Every way in resets the sheet through
 * onNew() or resetForRead() before new content goes in, because the readers fill model sets that
 * must already be there. openCaseFromXMLFile() picks the layout from the record's "Version": the
 * current one goes to the framework reader, the earlier one to readLegacyLayout(), and both then
 * take the patient's texts from info.xml. The quick readers parse a record into local variables
 * and leave the open case alone. swap() replaces each model set with an exchanged clone in the
 * same position.
 */
#include "app/orthoWorkSheet.h"

#include "app/caseInformation.h"

#include "engine_types/io/xmlNode.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/caseSaveSession.h"
#include "framework_types/database/recordType.h"
#include "platform/os/osFailure.h"
#include "platform/os/osFile.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

using NUX::wstring;
using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

namespace {

// Keeps the trailing separator, so that callers can append a file name directly: "a/b/case.xml"
// gives "a/b/". A bare file name gives an empty text, and names joined to it are then relative to
// the working directory.
wstring folderOf(const wstring& path)
{
    const auto slash = path.find_last_of(u"/\\");
    return slash == wstring::npos ? wstring() : path.substr(0, slash + 1);
}

// The type is tested before the cast because a child may be something other than an element. Such
// a child gives null, as does an index without a node, and callers skip both.
const xmlElement* elementAt(const xmlNode& parent, int index)
{
    const xmlNode* node = parent.getSlaveAtIndex(index);
    return node != nullptr && node->getType() == NUX::IO::XML::XML_NODE_ELEMENT
               ? static_cast<const xmlElement*>(node)
               : nullptr;
}

// The first top-level "CASE" element with its "Id"; null when the file
// cannot be read or holds none.
const xmlElement* readCaseRoot(xmlDocument& document, const wstring& path)
{
    // The element returned points into document, so the caller must keep document alive for as
    // long as it uses the element.
    if (!document.readFromFile(path))
        return nullptr;
    return document.findNode("CASE");
}

} // namespace

bool fileCreationTime(const NUX::wstring& path, SYSTEMTIME& out)
{
    NUX::OS::fileTimes times;
    if (!NUX::OS::getFileTimes(path, times))
        return false;
    const auto since = times.created.time_since_epoch();
    const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    std::tm local{};
    // localtime_r fills the caller's own buffer, so worker threads can call this without sharing
    // the static one of localtime.
    if (localtime_r(&seconds, &local) == nullptr)
        return false;
    // The part of a second left over: 1234567 ms gives 567. For a time before 1970 the remainder
    // can be negative, which the unsigned field cannot hold, so it is stored as 0 below.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000;
    // std::tm counts years from 1900 and months from 0, SYSTEMTIME from year 0 and month 1: 124
    // and 0 become 2024 and 1.
    out.wYear = static_cast<std::uint16_t>(local.tm_year + 1900);
    out.wMonth = static_cast<std::uint16_t>(local.tm_mon + 1);
    out.wDayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
    out.wDay = static_cast<std::uint16_t>(local.tm_mday);
    out.wHour = static_cast<std::uint16_t>(local.tm_hour);
    out.wMinute = static_cast<std::uint16_t>(local.tm_min);
    out.wSecond = static_cast<std::uint16_t>(local.tm_sec);
    out.wMilliseconds = static_cast<std::uint16_t>(ms < 0 ? 0 : ms);
    return true;
}

// While the base constructor runs, virtual calls do not reach this class, so its sets cannot come
// from createModelSet() below. They have to be deleted and built again once this part of the
// object exists.
orthoWorkSheet::orthoWorkSheet() : workSheet(nullptr, 0)
{
    // The base constructor made framework model sets: replace them.
    deleteModelSets();
    for (auto* list : {&modelSets, &auxModelSets[0], &auxModelSets[1], &auxModelSets[2], &auxModelSets[3],
                       &auxModelSets[4]})
        list->reserve(64);
    version = currentVersion;
    shownArches = 2u;
    // One model set per list, built once.
    orthoWorkSheet::onNew();
}

// Must return an orthoModelSet: orthoSet() casts the entries of the main list without a check.
modelSet* orthoWorkSheet::createModelSet(modelSet::AUX_MODEL_TYPE kind, const wstring& casePath)
{
    return new orthoModelSet(kind, casePath);
}

void orthoWorkSheet::addModelSet()
{
    workSheet::addModelSet();
}

void orthoWorkSheet::onNew()
{
    workSheet::onNew();
    packedCasePath.clear();
    // An index kept from the previous case would refer to a set the reset has replaced.
    appendedModelSet = -1;
    mouthOpen = false;
}

// Only the new set of the main list gets the delegate, the flag and the virtual base; those added
// to the five auxiliary lists stay as addModelSet() made them.
void orthoWorkSheet::appendModelSet(const NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>& change)
{
    addModelSet();
    // The new set is the last one: with one set before the call, the size is now 2 and the index
    // 1.
    appendedModelSet = static_cast<std::int32_t>(modelSets.size()) - 1;
    modelSet* added = modelSets.back();
    added->changeDelegate = change;
    added->setLocalOrigoFlag();
    const modelSet* first = modelSets.front();
    if (first->isVirtualBaseFlag())
        added->setVirtualBaseFlag(first->getOpenMouthUpperTransform(), first->getOpenMouthLowerTransform());
}

void orthoWorkSheet::setNewSheet(const wstring& chartNumber_, const wstring& sex_, const wstring& sid_,
                                 const wstring& surgeryName_, const wstring& did_, const wstring& doctorName_,
                                 const wstring& doctorFirstName_, const wstring& doctorSecondName_,
                                 const wstring& pid_, const wstring& patientName_, const wstring& patientFirstName_,
                                 const wstring& patientSecondName_, const wstring& patientAddress_,
                                 const wstring& patientCity_, const wstring& patientCountry_,
                                 const wstring& dateBorn_)
{
    // The reset comes first, so that it cannot wipe the texts the base call stores.
    onNew();
    workSheet::setNewSheet(chartNumber_, sex_, sid_, surgeryName_, did_, doctorName_, doctorFirstName_,
                           doctorSecondName_, pid_, patientName_, patientFirstName_, patientSecondName_,
                           patientAddress_, patientCity_, patientCountry_, dateBorn_);
    // The new id follows the highest id the case database holds, unless this
    // run already knows the next one.
    int id = 0;
    if (!getCounter(id)) {
        // Whatever the failed call left in id is dropped, so the search starts from 0. Without an
        // application or a database nothing is visited and the case gets id 1; with 41 as the
        // highest stored id it gets 42. An id that getCounter() supplies is used without the
        // increment.
        id = 0;
        if (application != nullptr) {
            if (auto* database = application->database.getDatabase()) {
                database->enumerateCases(0, [this, &id](const std::string& bytes) {
                    caseVisit visit{bytes, id};
                    delegateGetCaseAll(&visit);
                });
            }
        }
        id += 1;
    }
    caseId = id;
    cid = buildCaseNameFromId(caseId);
    workSheetFilename.clear();
}

bool orthoWorkSheet::setOpenSheet(const wstring& chartNumber_, const wstring& sex_, const wstring& sid_,
                                  const wstring& surgeryName_, const wstring& did_, const wstring& doctorName_,
                                  const wstring& doctorFirstName_, const wstring& doctorSecondName_,
                                  const wstring& pid_, const wstring& patientName_, const wstring& patientFirstName_,
                                  const wstring& patientSecondName_, const wstring& patientAddress_,
                                  const wstring& workSheetFilename_, const wstring& patientCity_,
                                  const wstring& patientCountry_, const wstring& dateBorn_)
{
    onNew();
    workSheet::setOpenSheet(chartNumber_, sex_, sid_, surgeryName_, did_, doctorName_, doctorFirstName_,
                            doctorSecondName_, pid_, patientName_, patientFirstName_, patientSecondName_,
                            patientAddress_, workSheetFilename_, patientCity_, patientCountry_, dateBorn_);
    caseId = 0;
    workSheetFilename = workSheetFilename_;
    const wstring path = buildOrthoCasePathFilenameFrom(workSheetFilename);
    // The meshes are looked at only after a successful read. A record that reads well but has an
    // arch without faces is refused too.
    const bool ok = openCaseFromXMLFile(path, nullptr) && getOriginalModelSet()->getMesh(0).fn() > 0 &&
                    getOriginalModelSet()->getMesh(1).fn() > 0;
    // A failed read can leave the sheet partly filled, for example when a legacy mesh file is
    // missing, so it is reset here in any case.
    if (!ok) {
        onNew();
        return false;
    }
    // Has to follow the read: caseId was set to 0 above, and the legacy branch of the reader takes
    // it from the record.
    cid = buildCaseNameFromId(caseId);
    return true;
}

bool orthoWorkSheet::openCaseFromXMLFile(const wstring& path, NUX::SYSTEM::callBack* progress)
{
    // An interrupted save is completed or undone before the record is read.
    NUX::CASEFILES::recoverCaseFolder(folderOf(path));
    xmlDocument document;
    const xmlElement* root = readCaseRoot(document, path);
    int id = 0;
    if (root == nullptr || !root->queryIntValue("Id", id)) {
        std::printf("orthoWorkSheet::openCaseFromXMLFile: %s is no case record\n", NUX::OS::toUtf8(path).c_str());
        NUX::OS::noteFailure(NUX::OS::toFsPath(path).filename().string() + " is no case record");
        onNew();
        return false;
    }
    // The case information beside the record (the patient's texts), read
    // once the sheet holds the case. One that cannot be read is a damaged
    // case: refused rather than opened without its patient.
    auto withInformation = [&](bool opened) {
        const wstring information = folderOf(path) + u"info.xml";
        // A missing info.xml is no failure; only one that exists and cannot be read turns the
        // result to false. The test of opened comes first, so a failed read is passed on without
        // touching the file.
        if (opened && NUX::OS::fileExists(information) && !openCaseInformationFromXMLFile(*this, information)) {
            onNew();
            return false;
        }
        return opened;
    };
    int recordVersion = 0;
    // A record without "Version", or with a lower one, falls through to the legacy branch; a
    // higher one is still given to the current reader.
    if (root->queryIntValue("Version", recordVersion) && recordVersion >= currentVersion) {
        // The model sets report to the main window's progress bar.
        NUX::SYSTEM::callBack* sink = progress;
        if (application != nullptr && application->stateManager != nullptr)
            sink = &application->stateManager->progress;
        // The index set below is -1 after a failed read or with a single set, and 2 with three
        // sets.
        const bool opened = openCaseRecordFromXMLFile(path, sink);
        // Every model set after the first was appended to show a stage: the
        // last one shows the stages again, so that choosing a stage does not
        // append one more set at every opening (and the case one more at
        // every save). Sets left by earlier saves are kept as they are.
        appendedModelSet = opened && modelSets.size() > 1 ? static_cast<std::int32_t>(modelSets.size()) - 1 : -1;
        return withInformation(opened);
    }

    // Kept across resetForRead() and put back after it, as the sheet still has to know the file it
    // was opened from.
    const wstring fileName = workSheetFilename;
    resetForRead();
    workSheetFilename = fileName;
    caseId = id;
    version = 1;
    const wstring folder = folderOf(path);
    caseFilesFolder = folder;
    if (!readLegacyLayout(*root, folder))
        return false;
    // The motion file is optional: a case without one opens normally.
    const wstring motionPath = folder + u"motion4d.xml";
    if (NUX::OS::fileExists(motionPath))
        motions.openFromXML(motionPath);
    return withInformation(true);
}

bool orthoWorkSheet::saveCompanionFiles(const wstring& staging, std::vector<wstring>& names)
{
    // staging must end in a separator, since the name is appended as it is. The name is listed
    // only once the file is written, so a failed write adds no entry.
    if (!saveCaseInformationToXMLFile(*this, staging + u"info.xml"))
        return false;
    names.push_back(u"info.xml");
    return true;
}

bool orthoWorkSheet::readLegacyLayout(const xmlElement& root, const wstring& folder)
{
    modelSet* first = modelSets.front();
    first->setCasePath(folder);
    // Index 0 is the upper arch and 1 the lower, here and in the loops below.
    const wstring names[2] = {wstring(root.getAttributeValueW("Mesh0")), wstring(root.getAttributeValueW("Mesh1"))};
    if (names[0].empty() || names[1].empty()) {
        std::printf("orthoWorkSheet::openCaseFromXMLFile: the record names no upper or no lower mesh\n");
        NUX::OS::noteFailure("the case record names no upper or no lower arch");
        onNew();
        return false;
    }
    for (unsigned int jaw = 0; jaw < 2; ++jaw) {
        // Each name is checked before it is stored or joined to the folder, so a record cannot
        // direct the reader to a file elsewhere. If the lower name is refused, the reset also
        // drops the upper one already stored.
        if (!orthoModelSet::isSafeCaseFileName(names[jaw])) {
            std::printf("orthoWorkSheet::openCaseFromXMLFile: mesh file name %s leaves the case folder; refused\n",
                        NUX::OS::toUtf8(names[jaw]).c_str());
            onNew();
            return false;
        }
        first->setFilename(jaw, names[jaw]);
    }
    for (unsigned int jaw = 0; jaw < 2; ++jaw) {
        const wstring file = folder + names[jaw];
        SYSTEMTIME time;
        // Unlike the refusals above, this leaves the sheet as filled so far; setOpenSheet() and
        // openPackedCase() reset it when they get false.
        if (!NUX::OS::fileExists(file)) {
            std::printf("orthoWorkSheet::openCaseFromXMLFile: %s is missing\n", NUX::OS::toUtf8(file).c_str());
            NUX::OS::noteFailure(NUX::OS::toUtf8(names[jaw]) + " is missing");
            return false;
        }
        // An unreadable time is no failure. Both files report to the same model set, the upper
        // first and then the lower.
        if (fileCreationTime(file, time))
            first->setCreationTime(time);
    }
    return true;
}

// Reads the record as it lies on disk: unlike openCaseFromXMLFile(), it does not first complete or
// undo an interrupted save. Without a "CASE" element id keeps the caller's value.
bool orthoWorkSheet::getCaseIdFromFile(const wstring& path, int& id)
{
    xmlDocument document;
    const xmlElement* root = readCaseRoot(document, path);
    if (root == nullptr)
        return false;
    id = 0;
    return root->queryIntValue("Id", id);
}

// Names are appended to upper and lower, which are not cleared, so the caller passes empty lists
// to get this record's names alone.
bool orthoWorkSheet::getCaseInfoFromFile(const wstring& path, int& id, int& recordVersion,
                                         std::vector<wstring>& upper, std::vector<wstring>& lower)
{
    xmlDocument document;
    const xmlElement* root = readCaseRoot(document, path);
    if (root == nullptr)
        return false;
    id = 0;
    if (!root->queryIntValue("Id", id))
        return false;
    int v = 0;
    // The same choice of layout as in openCaseFromXMLFile(); the two must agree. All earlier
    // records are reported as version 1.
    if (!root->queryIntValue("Version", v) || v < currentVersion) {
        recordVersion = 1;
        const wstring upperName(root->getAttributeValueW("Mesh0"));
        const wstring lowerName(root->getAttributeValueW("Mesh1"));
        if (!upperName.empty())
            upper.push_back(upperName);
        if (!lowerName.empty())
            lower.push_back(lowerName);
        // Both names are needed for true, but one found alone has already been appended.
        return !upperName.empty() && !lowerName.empty();
    }
    recordVersion = v;
    const xmlElement* sets = root->findNode("ModelSets");
    if (sets == nullptr)
        return true;
    for (int k = 0; k < sets->getSlavesCount(); ++k) {
        const xmlElement* set = elementAt(*sets, k);
        // The number must match the child's position: "ModelSet0" is accepted only as child 0. The
        // "Mesh" elements below follow the same rule.
        if (set == nullptr || set->getValue() != "ModelSet" + std::to_string(k))
            continue;
        std::vector<wstring> names;
        for (int m = 0; m < set->getSlavesCount(); ++m) {
            const xmlElement* meshes = elementAt(*set, m);
            if (meshes == nullptr || meshes->getValue() != "Meshes")
                continue;
            for (int j = 0; j < meshes->getSlavesCount(); ++j) {
                const xmlElement* mesh = elementAt(*meshes, j);
                if (mesh != nullptr && mesh->getValue() == "Mesh" + std::to_string(j))
                    names.emplace_back(mesh->getAttributeValueW("MeshFilename"));
            }
        }
        // The first matching set decides the result and later sets are not looked at. It must name
        // exactly two meshes, upper before lower; otherwise nothing is appended.
        if (names.size() != 2)
            return false;
        upper.push_back(names[0]);
        lower.push_back(names[1]);
        return true;
    }
    // No set matched: the record still counts as readable, with no names added.
    return true;
}

bool orthoWorkSheet::getCaseInfoFromFile(const wstring& path, int& id, std::vector<wstring>& upper,
                                         std::vector<wstring>& lower)
{
    int recordVersion = 0;
    return getCaseInfoFromFile(path, id, recordVersion, upper, lower);
}

// Deletes every old model set, so pointers to them are invalid afterwards. Order and number stay
// the same, so an index such as appendedModelSet still fits.
void orthoWorkSheet::swap()
{
    const wstring folder = getOrthoCaseFolderFrom(workSheetFilename);
    auto swapList = [&](std::vector<modelSet*>& list) {
        std::vector<modelSet*> swapped;
        swapped.reserve(64);
        for (modelSet* old : list) {
            auto* fresh = new orthoModelSet(static_cast<modelSet::AUX_MODEL_TYPE>(old->kind), folder);
            fresh->application = application;
            std::vector<wstring> files;
            // The clone reads the old set, so the old setups are cleared and the set deleted only
            // after it. The file names it collects go to the new set, to be deleted after a save
            // and not now.
            old->cloneTo(fresh, true, files);
            fresh->addFilenameToDeleteAfterSave(files);
            if (auto* ortho = dynamic_cast<orthoModelSet*>(old))
                for (setupDescriptor& setup : ortho->setups)
                    setup.clear();
            delete old;
            swapped.push_back(fresh);
        }
        list = std::move(swapped);
    };
    swapList(modelSets);
    for (auto& list : auxModelSets)
        swapList(list);
}
