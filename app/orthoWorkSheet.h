// The open patient case: the framework work sheet with the program's model
// sets (orthoModelSet), the reader of the case record "case.xml" in both its
// layouts (version 2 and the earlier one that names only the two meshes),
// the quick readers of a record's id and mesh files, and the exchange of the
// upper and lower jaw.
#pragma once

#include "app/orthoModelSet.h"
#include "framework_types/workSheet.h"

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

    NUX::wstring packedCasePath;
    std::int32_t appendedModelSet = -1;

protected:
    modelSet* createModelSet(modelSet::AUX_MODEL_TYPE kind, const NUX::wstring& casePath) override;

private:
    bool readLegacyLayout(const NUX::IO::XML::xmlElement& root, const NUX::wstring& folder);
};
