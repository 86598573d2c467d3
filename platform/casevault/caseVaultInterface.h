// The case database as the program sees it: the abstract object that the
// plug-in casevault64 creates through its only export, createClassInstance.
// This header is compiled on both sides of the plug-in boundary.
//
// Contract of the boundary:
// - createClassInstance takes no argument and returns a new database object,
//   or null when its store cannot be opened; the caller deletes the object
//   through its virtual destructor before it unloads the library.
// - Records cross the boundary in their binary form (bytes): fourteen UTF-16
//   texts, each an unsigned 64-bit little-endian count of code units followed
//   by that many 16-bit code units, no header, no terminators. The program
//   side reads and writes that form with NUX::THIRD_PARTY::DB::recordType.
// - No operation lets an exception out; failures are false results.
#pragma once

#include "platform/os/osTypes.h"

#include <cstddef>
#include <functional>
#include <string>

namespace NUX::THIRD_PARTY::DB {

// Kind of case a work sheet holds; it selects the cases that enumerateCases
// lists. The orthodontic work sheet uses 0.
enum DB_CASE_TYPE : ulong32 { DB_CASE_ORTHO = 0 };

// What the fourteen texts of a record mean to the database, by position.
// The database keys a case on (RECORD_CASE_TYPE, RECORD_CASE_ID): the case id
// is the decimal text of the work sheet's signed 32-bit case id, the case
// type the decimal text of its DB_CASE_TYPE (empty counts as 0). The other
// texts are stored and handed back unchanged.
enum recordField : std::size_t {
    RECORD_CASE_ID = 0,
    RECORD_CASE_NAME,
    RECORD_CASE_TYPE,
    RECORD_CASE_FILE,
    RECORD_CHART_NUMBER,
    RECORD_PATIENT_ID,
    RECORD_PATIENT_NAME,
    RECORD_PATIENT_FIRST_NAME,
    RECORD_PATIENT_SECOND_NAME,
    RECORD_DATE_BORN,
    RECORD_SEX,
    RECORD_DOCTOR_ID,
    RECORD_DOCTOR_NAME,
    RECORD_SURGERY_NAME,
    RECORD_FIELD_COUNT
};
static_assert(RECORD_FIELD_COUNT == 14, "a record holds fourteen texts");

// Called once per stored case with that case's record in binary form.
using caseVisitor = std::function<void(const std::string& record)>;

class caseVaultInterface {
public:
    virtual ~caseVaultInterface() = default;

    // Calls `visit` once per stored case of case type `flag` (a DB_CASE_TYPE;
    // the work sheet passes 0), in increasing case id. False when the store
    // cannot be read (nothing is visited) or a visit throws (the enumeration
    // stops there).
    virtual bool enumerateCases(ulong32 flag, const caseVisitor& visit) = 0;

    // Stores the record as the one record of its case, replacing what was
    // stored for the same case type and case id. False, with nothing
    // changed, when the bytes are not a well-formed record (truncated,
    // trailing bytes, case id not a 32-bit decimal number, case type not a
    // DB_CASE_TYPE number) or the store cannot be written.
    virtual bool registerCase(const std::string& record) = 0;
};

// Signature of the plug-in's export "createClassInstance" (extern "C").
using createClassInstanceFn = caseVaultInterface* (*)();

} // namespace NUX::THIRD_PARTY::DB
