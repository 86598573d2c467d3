// The case record: patient, doctor and surgery texts, the note and jaw
// motions, and the model sets (the main list, element 0 being the scanned
// set, and five auxiliary lists, one per modelSet::AUX_MODEL_TYPE). The work
// sheet owns its model sets. The program's case document derives from it.
//
// The case record "case.xml" (written by saveCaseToXMLFile, read back by
// openCaseRecordFromXMLFile): root "CASE" with "Id" and "Version" (2);
// children "Note" (noteDescription), "ModelSets" holding "ModelSet0",
// "ModelSet1", ... (modelSet element form) and "AuxModelSets" holding
// "ModelSet_Gingiva", "ModelSet_Waxup", "ModelSet_Bone", "ModelSet_Root",
// "ModelSet_3DFace" (first set of each auxiliary list). The jaw motions go to
// "motion4d.xml" and the meshes to their files, all in the record's folder.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/system/fieldBase.h"
#include "framework_types/applicationSettingsInterface.h"
#include "framework_types/modelSet.h"
#include "framework_types/motionDescriptor.h"
#include "framework_types/noteDescription.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NUX::RENDERING {
class renderer;
}
namespace NUX::SYSTEM {
class callBack;
}
class applicationInterface;

class workSheet {
public:
    enum CROWN_SET : NUX::ulong32 { UPPER_CROWN = 0, LOWER_CROWN = 1 };
    static constexpr std::int32_t currentVersion = 2;

    template <typename T>
    using mtField = NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::mtLinker>;

    workSheet(NUX::RENDERING::renderer* renderer, std::int32_t caseType);
    // Owns its model sets: never copied.
    workSheet(const workSheet&) = delete;
    workSheet& operator=(const workSheet&) = delete;
    // Deletes every model set of the six lists.
    virtual ~workSheet();

    virtual bool useCaseFolderAsAppPath() const { return false; }
    virtual void setRender(NUX::RENDERING::renderer* renderer) { renderer_ = renderer; }
    // Resets the case and takes the identity texts of a new case.
    virtual void setNewSheet(const NUX::wstring& chartNumber, const NUX::wstring& sex, const NUX::wstring& sid,
                             const NUX::wstring& surgeryName, const NUX::wstring& did,
                             const NUX::wstring& doctorName, const NUX::wstring& doctorFirstName,
                             const NUX::wstring& doctorSecondName, const NUX::wstring& pid,
                             const NUX::wstring& patientName, const NUX::wstring& patientFirstName,
                             const NUX::wstring& patientSecondName, const NUX::wstring& patientAddress,
                             const NUX::wstring& patientCity, const NUX::wstring& patientCountry,
                             const NUX::wstring& dateBorn);
    // The same for an existing case; the fourteenth text is the work-sheet
    // file name. The base takes the texts and returns true.
    virtual bool setOpenSheet(const NUX::wstring& chartNumber, const NUX::wstring& sex, const NUX::wstring& sid,
                              const NUX::wstring& surgeryName, const NUX::wstring& did,
                              const NUX::wstring& doctorName, const NUX::wstring& doctorFirstName,
                              const NUX::wstring& doctorSecondName, const NUX::wstring& pid,
                              const NUX::wstring& patientName, const NUX::wstring& patientFirstName,
                              const NUX::wstring& patientSecondName, const NUX::wstring& patientAddress,
                              const NUX::wstring& workSheetFilename, const NUX::wstring& patientCity,
                              const NUX::wstring& patientCountry, const NUX::wstring& dateBorn);
    // Empties the case: texts, note, motions; one new model set per list.
    virtual void onNew();
    // Its maker says the sheet was just reset and nothing changed since: the
    // next case read skips the reset it starts with (once), so that a case
    // read into a new sheet builds its model sets once.
    void markFresh() { fresh_ = true; }
    virtual void swap() {}
    virtual bool saveToXML(NUX::SYSTEM::callBack* progress)
    {
        (void)progress;
        return false;
    }
    virtual bool getCaseIdFromFile(const NUX::wstring&, int&) { return false; }
    virtual bool getCaseInfoFromFile(const NUX::wstring&, int&, int&, std::vector<NUX::wstring>&,
                                     std::vector<NUX::wstring>&)
    {
        return false;
    }
    virtual bool getCaseInfoFromFile(const NUX::wstring&, int&, std::vector<NUX::wstring>&,
                                     std::vector<NUX::wstring>&)
    {
        return false;
    }
    // The model set at the current index; null when the index is past the
    // list (a stale index must not read outside it).
    virtual modelSet* getCurrentModelSet()
    {
        const unsigned int i = currentModelSet;
        return i < modelSets.size() ? modelSets[i] : nullptr;
    }
    virtual const modelSet* getCurrentModelSet() const
    {
        const unsigned int i = currentModelSet;
        return i < modelSets.size() ? modelSets[i] : nullptr;
    }
    virtual modelSet* getOriginalModelSet() { return modelSets[0]; }
    // One stored case seen while the case database is enumerated: its
    // record (binary form) and the id being computed.
    struct caseVisit {
        const std::string& record;
        int& id;
    };
    // `visit` is a caseVisit: the id becomes the stored case's id when that
    // is larger. Records that cannot be read, or whose id is no number, are
    // passed over.
    virtual void delegateGetCaseAll(void* visit);
    // Applies the matrix to every main model set.
    virtual void transform(const NUX::MATH::matrix4<float>& matrix);

    // Writes the case record at path (and the meshes and motions beside it)
    // as one transaction (caseSaveSession): a failed or killed save leaves
    // the folder's previous case whole, a completed one the new case whole.
    // Every file the record names is written, kept or copied from the folder
    // the case was read from; a name whose file exists nowhere is dropped.
    // False when any file cannot be written; then nothing changed.
    // A saved case is then registered in the application's case database
    // (when one is loaded); a registration that fails is reported on one line
    // and does not undo the save.
    virtual bool saveCaseToXMLFile(const NUX::wstring& path, NUX::SYSTEM::callBack* progress);
    // Reads a record written by saveCaseToXMLFile: model sets, their meshes,
    // note and motions. An interrupted save in the folder is completed or
    // undone first (recoverCaseFolder). An unreadable file, no "CASE"
    // element or no "Id": onNew and false. A model set that fails to read:
    // false.
    virtual bool openCaseRecordFromXMLFile(const NUX::wstring& path, NUX::SYSTEM::callBack* progress);

protected:
    // Files the program keeps beside the record (the case information):
    // written into the save's staging folder before the record, their names
    // appended to `names`. False when one cannot be written (the save fails).
    virtual bool saveCompanionFiles(const NUX::wstring& staging, std::vector<NUX::wstring>& names)
    {
        (void)staging;
        (void)names;
        return true;
    }
    // Appends one new model set to each of the six lists.
    virtual void addModelSet();
    // Creates the model set of one list; the program's document returns its own kind.
    virtual modelSet* createModelSet(modelSet::AUX_MODEL_TYPE kind, const NUX::wstring& casePath);

public:
#define NUX_WS_TEXT(Get, Set, member)                                                                                 \
    const NUX::wstring& Get() const { return member; }                                                              \
    void Set(const NUX::wstring& value)                                                                             \
    {                                                                                                                \
        if (&value != &member)                                                                                       \
            member = value;                                                                                          \
    }
    NUX_WS_TEXT(getChartNumber, setChartNumber, chartNumber)
    NUX_WS_TEXT(getSex, setSex, sex)
    NUX_WS_TEXT(getSID, setSID, sid)
    NUX_WS_TEXT(getSurgeryName, setSurgeryName, surgeryName)
    NUX_WS_TEXT(getDID, setDID, did)
    NUX_WS_TEXT(getDoctorName, setDoctorName, doctorName)
    NUX_WS_TEXT(getDoctorFirstName, setDoctorFirstName, doctorFirstName)
    NUX_WS_TEXT(getDoctorSecondName, setDoctorSecondName, doctorSecondName)
    NUX_WS_TEXT(getPID, setPID, pid)
    NUX_WS_TEXT(getPatientName, setPatientName, patientName)
    NUX_WS_TEXT(getPatientFirstName, setPatientFirstName, patientFirstName)
    NUX_WS_TEXT(getPatientSecondName, setPatientSecondName, patientSecondName)
    NUX_WS_TEXT(getPatientAddress, setPatientAddress, patientAddress)
    NUX_WS_TEXT(getPatientCity, setPatientCity, patientCity)
    NUX_WS_TEXT(getPatientCountry, setPatientCountry, patientCountry)
    NUX_WS_TEXT(getDateBorn, setDateBorn, dateBorn)
    NUX_WS_TEXT(getWorkSheetFilename, setWorkSheetFilename, workSheetFilename)
#undef NUX_WS_TEXT
    const NUX::wstring& getCID() const { return cid; }

    void setCurrentModelSet(unsigned int i) { currentModelSet = i; }
    // The next case id this run already knows (one past the highest id it
    // registered in the case database); false when it knows none.
    bool getCounter(int& id) const
    {
        if (caseCounter_ <= 0)
            return false;
        id = caseCounter_;
        return true;
    }
    unsigned int getIndexScannedModelSet() const { return 0; }

    // The crown number shown for a tooth position (0..15) of a jaw.
    static unsigned int getCrownNumber(CROWN_SET set, applicationSettingsInterface::CROWN_NUMERATION numeration,
                                       unsigned int position);
    // The same for an absolute index (0..31, upper first) with the
    // application's numbering (FDI without an application).
    unsigned int getCrownNumber(unsigned int index) const;
    // Position (0..15) and jaw of a crown number; 0xFFFFFFFF when the number
    // is not one of the scheme.
    static unsigned int getCrownIndexFromNumber(applicationSettingsInterface::CROWN_NUMERATION numeration,
                                                unsigned int number, CROWN_SET& set);
    // Case folders. The case data live under the settings' product folder,
    // "//", the ortho folder and "\\"; a work-sheet file name is relative to
    // that. getOrthoCaseFolderFrom gives the folder of the record (with a
    // trailing separator), buildOrthoCasePathFilenameFrom the record's path.
    NUX::wstring getOrthoCaseFolderFrom(const NUX::wstring& workSheetFileName) const;
    NUX::wstring buildOrthoCasePathFilenameFrom(const NUX::wstring& workSheetFileName) const;
    // The case name shown for a case id: "CASE" and the id on six digits.
    static NUX::wstring buildCaseNameFromId(int id);

    // First model set of an auxiliary list; its mesh of the given jaw.
    NUX::MESH::EDITING::editMeshNode& getAuxMesh(modelSet::AUX_MODEL_TYPE kind, CROWN_SET set);

    plainField<NUX::ulong32> shownArchCopy;  // 0 or 1
    applicationInterface* application = nullptr;
    mtField<bool> mouthOpen;
    mtField<NUX::ulong32> shownArches;      // 0 upper, 1 lower, 2 both
    mtField<unsigned int> currentModelSet;  // index into modelSets
    NUX::COMMON::motionDescriptor motions;
    NUX::COMMON::noteDescription note;
    std::int32_t caseId = 0;
    std::uint64_t value9 = 0;
    NUX::wstring chartNumber, sex, sid, surgeryName, did, doctorName, doctorFirstName, doctorSecondName, pid,
        patientName, patientFirstName, patientSecondName, patientAddress, patientCity, patientCountry, cid, dateBorn,
        workSheetFilename;
    std::int32_t version = currentVersion;
    std::vector<modelSet*> modelSets;
    std::vector<modelSet*> auxModelSets[modelSet::AUX_COUNT];
    std::uint64_t value14 = 0;
    std::int32_t caseType = 0;
    // The folder the open case's files are in, for the files a save names
    // that are not in memory (set by the record readers and by a save, empty
    // when the case's files are all in memory or there are none).
    NUX::wstring caseFilesFolder;

protected:
    void deleteModelSets();
    // The reset a case read starts with: onNew, unless markFresh said the
    // sheet is new (then nothing, once).
    void resetForRead();
    // Forgets markFresh (a read that ended without reaching its reset).
    void clearFresh() { fresh_ = false; }

    // Registers the saved case in the application's case database.
    bool registerCase(const NUX::wstring& path);

    NUX::RENDERING::renderer* renderer_ = nullptr;
    int caseCounter_ = 0;

private:
    bool fresh_ = false;
};
