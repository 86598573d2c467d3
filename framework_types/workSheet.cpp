/*
 * Holds one case in memory: patient and doctor fields, a note, motions and owned lists of model
 * sets, and moves it to and from a folder on disk. Construction and onNew leave one main set and
 * one auxiliary set per kind, and the reading, saving and mesh access code relies on that. Saving
 * writes everything through a staging session, commits it, and only then repoints the sets at the
 * new folder and registers the case in the database. Opening resets the sheet, then fills it from
 * the record's children and an optional motions file. The rest converts crown positions to tooth
 * numbers and back, and builds case paths and names.
 */
#include "framework_types/workSheet.h"

#include "engine_types/io/xmlNode.h"
#include "engine_types/system/callBack.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/caseSaveSession.h"
#include "framework_types/database/recordType.h"
#include "platform/os/osFile.h"
#include "platform/os/osText.h"

#include <charconv>
#include <cstdio>
#include <string>

using NUX::wstring;
using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

namespace {

// Indexed by the AUX_MODEL_TYPE value, so the order must follow that enum. The same strings are
// written as element names and matched on reading; a changed name makes the sets in existing
// records be skipped.
const char* const auxNames[modelSet::AUX_COUNT] = {"ModelSet_Gingiva", "ModelSet_Waxup", "ModelSet_Bone",
                                                   "ModelSet_Root", "ModelSet_3DFace"};

// Keeps the trailing separator, so a file name can be appended directly and
// path.substr(folder.size()) is the bare name: "d/7/case.xml" gives "d/7/". A path without a
// separator gives an empty folder.
wstring folderOf(const wstring& path)
{
    const auto slash = path.find_last_of(u"/\\");
    return slash == wstring::npos ? wstring() : path.substr(0, slash + 1);
}

} // namespace

workSheet::workSheet(NUX::RENDERING::renderer* renderer, std::int32_t caseType_)
    : shownArchCopy(0u), mouthOpen(false), shownArches(2u), currentModelSet(0u), caseType(caseType_),
      renderer_(renderer)
{
    // The qualified call binds to this class's version; an override in a derived class could not
    // run during construction anyway. It makes currentModelSet = 0 a valid index from the start.
    workSheet::addModelSet();
}

workSheet::~workSheet()
{
    deleteModelSets();
}

// The lists own their sets through raw pointers. Clearing them after the deletes keeps a later
// call, or the destructor, from deleting twice. Until addModelSet runs again, front() and back()
// on these lists are invalid.
void workSheet::deleteModelSets()
{
    for (modelSet* set : modelSets)
        delete set;
    modelSets.clear();
    for (auto& list : auxModelSets) {
        for (modelSet* set : list)
            delete set;
        list.clear();
    }
}

// Ownership of the new set passes to the caller; addModelSet puts it into a list that
// deleteModelSets later frees.
modelSet* workSheet::createModelSet(modelSet::AUX_MODEL_TYPE kind, const wstring& casePath)
{
    return new modelSet(kind, casePath);
}

// Appends one main set and also one auxiliary set of each kind, so the auxiliary lists grow with
// modelSets. Saving, reading and getAuxMesh use only the front auxiliary set of a kind.
void workSheet::addModelSet()
{
    const wstring folder = getOrthoCaseFolderFrom(workSheetFilename);
    modelSet* main = createModelSet(modelSet::MAIN_MODEL, folder);
    main->application = application;
    modelSets.push_back(main);
    for (NUX::ulong32 kind = 0; kind < modelSet::AUX_COUNT; ++kind) {
        modelSet* aux = createModelSet(static_cast<modelSet::AUX_MODEL_TYPE>(kind), folder);
        aux->application = application;
        auxModelSets[kind].push_back(aux);
    }
}

void workSheet::onNew()
{
    // The file name has to be empty before addModelSet below, which derives the folder of the new
    // sets from it.
    for (wstring* text : {&chartNumber, &sex, &sid, &surgeryName, &did, &doctorName, &doctorFirstName,
                          &doctorSecondName, &pid, &patientName, &patientFirstName, &patientSecondName,
                          &patientAddress, &patientCity, &patientCountry, &cid, &dateBorn, &workSheetFilename})
        text->clear();
    caseId = 0;
    version = currentVersion;
    note.onNew();
    motions.onNew();
    // Old sets go first, then one fresh set of each sort is added; in the other order the new ones
    // would be deleted too. currentModelSet returns to 0 because a higher index may no longer
    // exist.
    deleteModelSets();
    addModelSet();
    currentModelSet = 0u;
    caseFilesFolder.clear();
}

// While fresh_ is set, the sheet is taken as it stands, so patient fields filled in by
// setOpenSheet survive that read. Once it is cleared, a read goes through onNew, which wipes those
// fields and replaces the sets.
void workSheet::resetForRead()
{
    if (fresh_)
        fresh_ = false;
    else
        onNew();
}

// Leaves caseId, cid, workSheetFilename and the model sets as they were.
void workSheet::setNewSheet(const wstring& chartNumber_, const wstring& sex_, const wstring& sid_,
                            const wstring& surgeryName_, const wstring& did_, const wstring& doctorName_,
                            const wstring& doctorFirstName_, const wstring& doctorSecondName_, const wstring& pid_,
                            const wstring& patientName_, const wstring& patientFirstName_,
                            const wstring& patientSecondName_, const wstring& patientAddress_,
                            const wstring& patientCity_, const wstring& patientCountry_, const wstring& dateBorn_)
{
    chartNumber = chartNumber_;
    sex = sex_;
    sid = sid_;
    surgeryName = surgeryName_;
    did = did_;
    doctorName = doctorName_;
    doctorFirstName = doctorFirstName_;
    doctorSecondName = doctorSecondName_;
    pid = pid_;
    patientName = patientName_;
    patientFirstName = patientFirstName_;
    patientSecondName = patientSecondName_;
    patientAddress = patientAddress_;
    patientCity = patientCity_;
    patientCountry = patientCountry_;
    dateBorn = dateBorn_;
}

bool workSheet::setOpenSheet(const wstring& chartNumber_, const wstring& sex_, const wstring& sid_,
                             const wstring& surgeryName_, const wstring& did_, const wstring& doctorName_,
                             const wstring& doctorFirstName_, const wstring& doctorSecondName_, const wstring& pid_,
                             const wstring& patientName_, const wstring& patientFirstName_,
                             const wstring& patientSecondName_, const wstring& patientAddress_,
                             const wstring& workSheetFilename_, const wstring& patientCity_,
                             const wstring& patientCountry_, const wstring& dateBorn_)
{
    workSheet::setNewSheet(chartNumber_, sex_, sid_, surgeryName_, did_, doctorName_, doctorFirstName_,
                           doctorSecondName_, pid_, patientName_, patientFirstName_, patientSecondName_,
                           patientAddress_, patientCity_, patientCountry_, dateBorn_);
    workSheetFilename = workSheetFilename_;
    return true;
}

// Applies to the main sets only; the auxiliary sets and the motions are not touched.
void workSheet::transform(const NUX::MATH::matrix4<float>& matrix)
{
    for (modelSet* set : modelSets)
        set->transform(matrix);
}

bool workSheet::saveCaseToXMLFile(const wstring& path, NUX::SYSTEM::callBack* progress)
{
    // A path with no folder part, one ending in a separator, or one whose folder does not exist is
    // refused before a session is started.
    const wstring folder = folderOf(path);
    const wstring recordName = path.substr(folder.size());
    if (folder.empty() || recordName.empty() || !NUX::OS::folderExists(folder)) {
        std::printf("workSheet::saveCaseToXMLFile: cannot write %s\n", NUX::OS::toUtf8(path).c_str());
        return false;
    }
    // Takes both the target folder and the folder the case was last read from or saved to; the two
    // differ when a case is saved to a new place.
    NUX::CASEFILES::caseSaveSession session(folder, caseFilesFolder);
    if (!session.begin())
        return false;
    // Every writer below puts its files into the staging folder.
    const wstring staging = session.staging();

    xmlDocument document;
    NUX::IO::XML::xmlDeclaration("1.0", "UTF-8", "").connect(&document, true);
    xmlElement root("CASE");
    root.setAttribute("Id", static_cast<int>(caseId));
    // The record gets currentVersion, not the member version, which may still hold the number read
    // from an older record.
    root.setAttribute("Version", static_cast<int>(currentVersion));
    if (!note.saveToXML(&root, "Note"))
        return false;

    xmlElement sets("ModelSets");
    for (std::size_t k = 0; k < modelSets.size(); ++k) {
        xmlElement element("ModelSet" + std::to_string(k));
        if (!modelSets[k]->saveToXML(element, staging, nullptr) || !session.ok())
            return false;
        element.connect(&sets, true);
        for (const wstring& name : modelSets[k]->getFilenamesToDeleteAfterSave())
            session.deleteAfterCommit(name);
        // The main sets share the first 80 percent: with two sets the bar shows 40, then 80. The
        // value 100 is set only after the commit.
        if (progress != nullptr)
            progress->setValue(80.0f * static_cast<float>(k + 1) / static_cast<float>(modelSets.size()));
    }
    sets.connect(&root, true);

    xmlElement aux("AuxModelSets");
    for (NUX::ulong32 kind = 0; kind < modelSet::AUX_COUNT; ++kind) {
        if (auxModelSets[kind].empty())
            continue;
        xmlElement element(auxNames[kind]);
        if (!auxModelSets[kind].front()->saveToXML(element, staging, nullptr) || !session.ok())
            return false;
        element.connect(&aux, true);
    }
    aux.connect(&root, true);
    root.connect(&document, true);

    const wstring motionName = u"motion4d.xml";
    if (!motions.motions.empty()) {
        if (!motions.saveToXML(staging + motionName) || !session.written(motionName))
            return false;
    } else {
        // A stale motions file would come back with the case.
        session.deleteAfterCommit(motionName);
    }
    std::vector<wstring> companions;
    if (!saveCompanionFiles(staging, companions))
        return false;
    for (const wstring& name : companions)
        if (!session.written(name))
            return false;
    // The record last: it is also the last file moved into place.
    if (!document.writeToFile(staging + recordName) || !session.written(recordName)) {
        std::printf("workSheet::saveCaseToXMLFile: cannot write %s\n", NUX::OS::toUtf8(path).c_str());
        return false;
    }
    // Up to here this function has not changed caseFilesFolder, the sets' case paths or their
    // toDelete lists, so a save that fails earlier can be tried again from the same state.
    if (!session.commit())
        return false;

    // The case lives in the folder it was saved to; files not in memory are
    // read from there from now on.
    caseFilesFolder = folder;
    for (modelSet* set : modelSets) {
        set->setCasePath(folder);
        set->toDelete.clear();
    }
    for (auto& list : auxModelSets)
        for (modelSet* set : list) {
            set->setCasePath(folder);
            set->toDelete.clear();
        }
    // The result is ignored on purpose of the return value: the files are already committed, so
    // the save counts as done even without a database or when registration fails.
    registerCase(path);
    if (progress != nullptr)
        progress->setValue(100.0f);
    return true;
}

// Needs an application with an open database, otherwise returns false without a message. An empty
// cid is replaced by the name built from caseId, and an empty workSheetFilename by the path just
// saved.
bool workSheet::registerCase(const wstring& path)
{
    if (application == nullptr || application->database.getDatabase() == nullptr)
        return false;
    NUX::THIRD_PARTY::DB::recordType record;
    record.caseId = NUX::OS::fromUtf8(std::to_string(caseId));
    record.caseName = cid.empty() ? buildCaseNameFromId(caseId) : cid;
    record.caseType = NUX::OS::fromUtf8(std::to_string(caseType));
    record.caseFile = workSheetFilename.empty() ? path : workSheetFilename;
    record.chartNumber = chartNumber;
    record.patientId = pid;
    record.patientName = patientName;
    record.patientFirstName = patientFirstName;
    record.patientSecondName = patientSecondName;
    record.dateBorn = dateBorn;
    record.sex = sex;
    record.doctorId = did;
    record.doctorName = doctorName;
    record.surgeryName = surgeryName;
    std::string bytes;
    if (!record.saveToBinary(bytes) || !application->database.getDatabase()->registerCase(bytes)) {
        std::printf("workSheet::registerCase: case %d could not be registered in the case database\n",
                    static_cast<int>(caseId));
        return false;
    }
    // Keeps the counter above every id registered here: with caseId 41 and a counter of 30 it
    // becomes 42, while a lower id leaves it alone.
    if (caseId >= caseCounter_)
        caseCounter_ = caseId + 1;
    return true;
}

// Callback run per database record; visit must point to a caseVisit. It keeps a running maximum in
// v.id, so the caller's starting value is the result when no record has a larger id.
void workSheet::delegateGetCaseAll(void* visit)
{
    if (visit == nullptr)
        return;
    auto& v = *static_cast<caseVisit*>(visit);
    NUX::THIRD_PARTY::DB::recordType record;
    if (!record.openFromBinary(v.record))
        return;
    const std::string text = NUX::OS::toUtf8(record.caseId);
    int stored = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), stored);
    // The whole text has to be a number: "12" counts, while "12a" and an empty id are skipped.
    if (error != std::errc() || end != text.data() + text.size())
        return;
    if (stored > v.id)
        v.id = stored;
}

bool workSheet::openCaseRecordFromXMLFile(const wstring& path, NUX::SYSTEM::callBack* progress)
{
    const wstring folder = folderOf(path);
    // Runs before the record is read, so the read sees the folder in its recovered state.
    NUX::CASEFILES::recoverCaseFolder(folder);
    xmlDocument document;
    xmlElement* root = nullptr;
    if (document.readFromFile(path))
        root = document.findNode("CASE");
    int id = 0;
    // A record without a CASE root or an integer Id is rejected, and the sheet is emptied by
    // onNew, its file name included.
    if (root == nullptr || !root->queryIntValue("Id", id)) {
        std::printf("workSheet::openCaseRecordFromXMLFile: %s is no case record\n", NUX::OS::toUtf8(path).c_str());
        onNew();
        return false;
    }
    // Copied first because resetForRead may call onNew, which clears workSheetFilename.
    const wstring fileName = workSheetFilename;
    resetForRead();
    workSheetFilename = fileName;
    caseFilesFolder = folder;
    caseId = id;
    int recordVersion = 0;
    if (root->queryIntValue("Version", recordVersion))
        version = recordVersion;

    for (int i = 0; i < root->getSlavesCount(); ++i) {
        xmlNode* node = root->getSlaveAtIndex(i);
        if (node->getType() != NUX::IO::XML::XML_NODE_ELEMENT)
            continue;
        auto& child = static_cast<xmlElement&>(*node);
        if (child.getValue() == "Note") {
            note.openFromXML(child);
        } else if (child.getValue() == "ModelSets") {
            std::size_t taken = 0;
            for (int k = 0; k < child.getSlavesCount(); ++k) {
                xmlNode* setNode = child.getSlaveAtIndex(k);
                // The number in the name must equal the node's position among all children of
                // ModelSets, as the save loop produces it: ModelSet0 first, then ModelSet1.
                if (setNode->getType() != NUX::IO::XML::XML_NODE_ELEMENT ||
                    setNode->getValue() != "ModelSet" + std::to_string(k))
                    continue;
                // The first element fills the set that already exists after the reset; each
                // further one adds a set, which back() then returns. Two elements therefore end
                // with two main sets, not three.
                if (taken++ > 0)
                    addModelSet();
                modelSet* set = modelSets.back();
                set->setCasePath(folder);
                // A main set that cannot be read ends the open with false, leaving what was read
                // so far in the sheet. An auxiliary set that fails, further down, does not stop
                // the open.
                if (!set->openFromXML(static_cast<xmlElement&>(*setNode), progress) ||
                    !set->loadModelsFromFile(false, folder))
                    return false;
            }
        } else if (child.getValue() == "AuxModelSets") {
            for (int k = 0; k < child.getSlavesCount(); ++k) {
                xmlNode* setNode = child.getSlaveAtIndex(k);
                for (NUX::ulong32 kind = 0; kind < modelSet::AUX_COUNT; ++kind) {
                    if (setNode->getType() != NUX::IO::XML::XML_NODE_ELEMENT || setNode->getValue() != auxNames[kind])
                        continue;
                    modelSet* set = auxModelSets[kind].front();
                    set->setCasePath(folder);
                    if (set->openFromXML(static_cast<xmlElement&>(*setNode), progress))
                        set->loadModelsFromFile(false, folder);
                }
            }
        }
    }
    const wstring motionPath = folder + u"motion4d.xml";
    // The motions are optional: saving writes no such file when there are none.
    if (NUX::OS::fileExists(motionPath))
        motions.openFromXML(motionPath);
    return true;
}

// Positions run 0 to 15 across one jaw, starting on the patient's right. Universal numbers the
// upper jaw 1 to 16 and the lower 32 down to 17. Any numeration other than universal is treated as
// FDI.
unsigned int workSheet::getCrownNumber(CROWN_SET set, applicationSettingsInterface::CROWN_NUMERATION numeration,
                                       unsigned int position)
{
    if (position > 15)
        return 0xFFFFFFFFu;
    if (numeration == applicationSettingsInterface::CROWN_NUMERATION_UNIVERSAL)
        return set == UPPER_CROWN ? position + 1 : 32 - position;
    // FDI: quadrant 1/4 on the patient's right (positions 0..7), 2/3 on the left.
    const unsigned int right = set == UPPER_CROWN ? 10 : 40;
    const unsigned int left = set == UPPER_CROWN ? 20 : 30;
    // Counts down to the midline and up again after it. Upper: position 0 gives 10 + 8 = 18, 7
    // gives 11, 8 gives 21, 15 gives 28. Lower: 48 to 41, then 31 to 38.
    return position < 8 ? right + (8 - position) : left + (position - 7);
}

// Takes an index over both jaws, 0 to 15 upper and 16 to 31 lower; index 16 is 48 in FDI and 32 in
// universal. Without settings, FDI is used.
unsigned int workSheet::getCrownNumber(unsigned int index) const
{
    const auto numeration =
        application != nullptr && application->settings != nullptr
            ? static_cast<applicationSettingsInterface::CROWN_NUMERATION>(
                  static_cast<NUX::ulong32>(application->settings->crownNumeration))
            : applicationSettingsInterface::CROWN_NUMERATION_FDI;
    return getCrownNumber(index < 16 ? UPPER_CROWN : LOWER_CROWN, numeration, index % 16);
}

// Inverts getCrownNumber by trying all 32 crowns, so the two cannot drift apart. FDI 36 yields the
// lower jaw and position 13, as 30 + (13 - 7) = 36. The result is a position within the jaw, not
// an index over both. For an unknown number it returns 0xFFFFFFFF and leaves set unchanged.
unsigned int workSheet::getCrownIndexFromNumber(applicationSettingsInterface::CROWN_NUMERATION numeration,
                                                unsigned int number, CROWN_SET& set)
{
    for (unsigned int jaw = 0; jaw < 2; ++jaw)
        for (unsigned int position = 0; position < 16; ++position)
            if (getCrownNumber(static_cast<CROWN_SET>(jaw), numeration, position) == number) {
                set = static_cast<CROWN_SET>(jaw);
                return position;
            }
    return 0xFFFFFFFFu;
}

namespace {

// Empty without settings or when both folder names are empty, in which case the callers return
// their path without a root. One non-empty name is enough for a root to be built.
wstring dataRoot(const applicationInterface* application)
{
    if (application == nullptr || application->settings == nullptr)
        return {};
    wstring product;
    wstring ortho;
    application->settings->getProductFolderData(product);
    application->settings->getOrthoFolderData(ortho);
    if (product.empty() && ortho.empty())
        return {};
    return product + u"//" + ortho + u"\\";
}

} // namespace

wstring workSheet::getOrthoCaseFolderFrom(const wstring& workSheetFileName) const
{
    return dataRoot(application) + folderOf(workSheetFileName);
}

wstring workSheet::buildOrthoCasePathFilenameFrom(const wstring& workSheetFileName) const
{
    return dataRoot(application) + workSheetFileName;
}

// Pads to at least six digits: 42 gives CASE000042, 1234567 gives CASE1234567 uncut, and a
// negative id counts as 0.
wstring workSheet::buildCaseNameFromId(int id)
{
    std::string digits = std::to_string(id < 0 ? 0 : id);
    if (digits.size() < 6)
        digits.insert(0, 6 - digits.size(), '0');
    return NUX::OS::fromUtf8("CASE" + digits);
}

// Relies on each auxiliary list holding a set, and kind must be one of the auxiliary kinds. The
// reference should not be kept across onNew or a new read, which delete the sets.
NUX::MESH::EDITING::editMeshNode& workSheet::getAuxMesh(modelSet::AUX_MODEL_TYPE kind, CROWN_SET set)
{
    return auxModelSets[kind].front()->getMesh(set);
}
