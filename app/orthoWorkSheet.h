// The open patient case: the framework work sheet with the program's model
// sets (orthoModelSet), the reader of the case record "case.xml" in both its
// layouts (version 2 and the earlier one that names only the two meshes),
// the quick readers of a record's id and mesh files, and the exchange of the
// upper and lower jaw.
#pragma once

#include "app/orthoModelSet.h"
#include "engine_types/system/thread.h"
#include "framework_types/workSheet.h"

#include <memory>

class caseWindow;

// The creation time of a file in local time, as the case list shows it;
// false when the file's times cannot be read.
bool fileCreationTime(const NUX::wstring& path, SYSTEMTIME& out);

class orthoWorkSheet : public workSheet {
public:
    orthoWorkSheet();
    ~orthoWorkSheet() override = default;

    // The framework reset; empties the packed-case path; one new model set in
    // each of the six lists; no appended model set; mouth closed.
    void onNew() override;
    void setNewSheet(const NUX::wstring& chartNumber, const NUX::wstring& sex, const NUX::wstring& sid,
                     const NUX::wstring& surgeryName, const NUX::wstring& did, const NUX::wstring& doctorName,
                     const NUX::wstring& doctorFirstName, const NUX::wstring& doctorSecondName,
                     const NUX::wstring& pid, const NUX::wstring& patientName, const NUX::wstring& patientFirstName,
                     const NUX::wstring& patientSecondName, const NUX::wstring& patientAddress,
                     const NUX::wstring& patientCity, const NUX::wstring& patientCountry,
                     const NUX::wstring& dateBorn) override;
    // Reads the record named by the fourteenth text; true when it was read and
    // both meshes of the first model set hold faces. On failure: onNew, false.
    bool setOpenSheet(const NUX::wstring& chartNumber, const NUX::wstring& sex, const NUX::wstring& sid,
                      const NUX::wstring& surgeryName, const NUX::wstring& did, const NUX::wstring& doctorName,
                      const NUX::wstring& doctorFirstName, const NUX::wstring& doctorSecondName,
                      const NUX::wstring& pid, const NUX::wstring& patientName, const NUX::wstring& patientFirstName,
                      const NUX::wstring& patientSecondName, const NUX::wstring& patientAddress,
                      const NUX::wstring& workSheetFilename, const NUX::wstring& patientCity,
                      const NUX::wstring& patientCountry, const NUX::wstring& dateBorn) override;
    void swap() override;
    bool useCaseFolderAsAppPath() const override { return true; }
    bool getCaseIdFromFile(const NUX::wstring& path, int& id) override;
    bool getCaseInfoFromFile(const NUX::wstring& path, int& id, int& version, std::vector<NUX::wstring>& upper,
                             std::vector<NUX::wstring>& lower) override;
    bool getCaseInfoFromFile(const NUX::wstring& path, int& id, std::vector<NUX::wstring>& upper,
                             std::vector<NUX::wstring>& lower) override;

    // Reads a case record. Unreadable, no "CASE" element, no "Id", or an
    // empty legacy mesh name: onNew and false. A legacy mesh file missing from
    // the case folder, or a model set that fails to read: false. File names
    // that leave the case folder are refused.
    bool openCaseFromXMLFile(const NUX::wstring& path, NUX::SYSTEM::callBack* progress);

    // Appends one new model set to each of the six lists.
    void addModelSet() override;
    // Appends one model set to every list, records its index and marks the
    // new main set local-origo; it takes the first set's virtual base.
    void appendModelSet(const NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>& change);

    orthoModelSet* orthoSet(std::size_t i) { return static_cast<orthoModelSet*>(modelSets[i]); }

    // ---- case files (packedCase.cpp, orthoTabFile.cpp, openCase.cpp)
    // Opens a ".ortho" archive: a models package ("u.m", "l.m", "c.xml") or
    // a complete case unpacked into a private temporary folder that is
    // removed on every path. True when the case was opened; on failure the
    // work sheet is reset. Ends with a message box either way.
    bool openPackedCase(const NUX::wstring& path);
    bool extractModelsPackage(const NUX::wstring& path);
    // Reads a ".orthotab" binary models file (layout in orthoTabFile.h).
    bool loadBinaryCase(const NUX::wstring& path);
    // Writes the whole case as a packed case at path: the case record with
    // its model sets, meshes and setups, and the case information, packed
    // into a zip archive that replaces path only once it is complete (a
    // failure leaves path as it was). With `becomesCasePath` the case lives
    // in that archive from now on (save); without it the case keeps its own
    // file (export of a copy). The case in memory is not changed either way.
    bool savePackedCase(const NUX::wstring& path, bool becomesCasePath, NUX::SYSTEM::callBack* progress);
    // Writes the current model set's two arches as a binary models file
    // (layout in orthoTabFile.h), with the identity texts and the open-mouth
    // (virtual-base) matrices; the meshes are written in the file's own
    // frame, so that reading the file back places them where they are.
    // False, path unchanged, when the set holds no faces or the file cannot
    // be written.
    bool saveBinaryCase(const NUX::wstring& path);
    // Writes each arch of the current model set that holds faces as a
    // binary STL file, "upper.stl" and "lower.stl", into folder. written
    // receives the files written. False when there is no arch to write or a
    // file cannot be written (the files already written stay).
    bool exportArchesAsStl(const NUX::wstring& folder, std::vector<NUX::wstring>* written = nullptr);
    // The reader for the path's upper-cased extension (".ORTHO",
    // ".ORTHOTAB"); false without a message for any other extension.
    bool openCaseByExtension(const NUX::wstring& path);
    // Starts the worker that asks for a case file and opens it, with the
    // window disabled; returns at once. While a worker still runs nothing
    // is started; a finished one is joined and replaced.
    void startOpenCaseThread();
    // The worker's body: the file dialog, then the reader; state 0 is
    // requested after a successful open and the window enabled again. The
    // chosen file is read into a sheet of its own; only once it was read is
    // the application reset (on the GUI thread) and the case taken over, so
    // a cancelled dialog, another kind of file or a file that cannot be read
    // leaves the open case whole and shown. The closing message comes after
    // the case was taken over. path receives the chosen file.
    void openCaseDialog(NUX::wstring& path);
    void openCaseThreadBody();
    // Takes over every part of the case `other` holds (its texts, records,
    // model sets and files); `other` is left with this sheet's old model
    // sets, to be deleted with it.
    void takeCaseFrom(orthoWorkSheet& other);

    NUX::wstring packedCasePath;
    std::int32_t appendedModelSet = -1;
    // The main window the readers disable while they work (not owned; null
    // while there is none).
    caseWindow* window = nullptr;
    // The readers' closing message: kept here (openingMessage) rather than
    // shown while deferOpeningMessage is set. openingMessage holds the last
    // closing message either way.
    bool deferOpeningMessage = false;
    NUX::wstring openingMessage;
    // Last so that it is joined before anything it uses is destroyed.
    std::unique_ptr<NUX::SYSTEM::thread> openCaseThread;

protected:
    modelSet* createModelSet(modelSet::AUX_MODEL_TYPE kind, const NUX::wstring& casePath) override;
    // The case information ("info.xml") goes with every saved case.
    bool saveCompanionFiles(const NUX::wstring& staging, std::vector<NUX::wstring>& names) override;

private:
    bool readLegacyLayout(const NUX::IO::XML::xmlElement& root, const NUX::wstring& folder);
};
