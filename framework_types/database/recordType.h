// One case as the case database stores it: fourteen UTF-16 texts, exchanged
// with the database plug-in in the binary form of a cereal binary archive.
//
// Binary form: the fourteen texts in declaration order, each an unsigned
// 64-bit little-endian count of UTF-16 code units followed by that many
// 16-bit code units; no header, no terminators. What each text means to the
// database is listed by recordField (platform/casevault/caseVaultInterface.h),
// whose order the members follow. Pointers to records go through cereal's
// polymorphic support under the name "NUX::THIRD_PARTY::DB::recordType".
#pragma once

#include "platform/os/osTypes.h"

#include <array>
#include <string>

namespace NUX::THIRD_PARTY::DB {

class recordType {
public:
    recordType() = default;
    virtual ~recordType() = default;
    recordType(const recordType&) = default;
    recordType& operator=(const recordType&) = default;
    recordType(recordType&&) = default;
    recordType& operator=(recordType&&) = default;

    // Writes the binary form into `out`. False, with `out` empty, when the
    // archive fails.
    virtual bool saveToBinary(std::string& out) const;

    // Reads the fourteen texts in order from a binary form. At the first text
    // that cannot be read (input ends, or its count exceeds the bytes left,
    // checked before anything is allocated) reading stops and returns false;
    // that text and those after it keep their values. Bytes after the
    // fourteenth text are ignored.
    virtual bool openFromBinary(const std::string& bytes);

    // cereal serialisation (binary archives). Loading reads each text in
    // bounded pieces, so a forged count cannot allocate beyond the input.
    template <class Archive>
    void save(Archive& ar) const;
    template <class Archive>
    void load(Archive& ar);

    wstring caseId;
    wstring caseName;
    wstring caseType;
    wstring caseFile;
    wstring chartNumber;
    wstring patientId;
    wstring patientName;
    wstring patientFirstName;
    wstring patientSecondName;
    wstring dateBorn;
    wstring sex;
    wstring doctorId;
    wstring doctorName;
    wstring surgeryName;

private:
    std::array<wstring*, 14> texts();
    std::array<const wstring*, 14> texts() const;
};

} // namespace NUX::THIRD_PARTY::DB
