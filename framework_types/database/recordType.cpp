/*
 * Writes and reads a case record as fourteen length-prefixed texts through cereal binary archives.
 * Both directions walk the member list returned by texts(), so that one order defines the layout.
 * openFromBinary keeps its own count of the bytes left and hands it to readText as a limit, while
 * the cereal load path relies on piecewise reading alone. Archive exceptions end inside
 * saveToBinary and openFromBinary, which turn them into false.
 */
#include "framework_types/database/recordType.h"

#include "platform/casevault/caseVaultInterface.h"

#include <cereal/archives/binary.hpp>
#include <cereal/types/polymorphic.hpp>
#include <cereal/types/string.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <sstream>

static_assert(std::endian::native == std::endian::little,
              "cereal's binary archive writes native order; the record's form is little-endian");

namespace NUX::THIRD_PARTY::DB {

namespace {

// Code units read per step: a count that the input does not back fails at the
// first missing piece instead of allocating the whole count up front.
constexpr std::uint64_t pieceUnits = 4096;

// Reads one text: its 64-bit count, then the code units. `maxUnits` bounds the
// count before any allocation; the text is assigned only when read whole.
template <class Archive>
void readText(Archive& ar, wstring& text, std::uint64_t maxUnits)
{
    cereal::size_type count = 0;
    ar(cereal::make_size_tag(count));
    if (count > maxUnits) {
        throw cereal::Exception("text count exceeds the bytes left");
    }
    wstring value;
    std::uint64_t left = count;
    // A count of 10000 is read as pieces of 4096, 4096 and 1808 units. When the input ends early
    // the archive throws in the middle of a piece, and the caller's text is still untouched.
    while (left > 0) {
        const auto piece = static_cast<std::size_t>(std::min(left, pieceUnits));
        const auto old = value.size();
        value.resize(old + piece);
        ar(cereal::binary_data(value.data() + old, piece * sizeof(char16_t)));
        left -= piece;
    }
    text = std::move(value);
}

} // namespace

// The order here is the stored order: moving an entry changes the binary form, and the const
// overload must list the same sequence.
std::array<wstring*, 14> recordType::texts()
{
    return {&caseId,      &caseName,         &caseType,          &caseFile, &chartNumber,
            &patientId,   &patientName,      &patientFirstName,  &patientSecondName,
            &dateBorn,    &sex,              &doctorId,          &doctorName, &surgeryName};
}

std::array<const wstring*, 14> recordType::texts() const
{
    return {&caseId,      &caseName,         &caseType,          &caseFile, &chartNumber,
            &patientId,   &patientName,      &patientFirstName,  &patientSecondName,
            &dateBorn,    &sex,              &doctorId,          &doctorName, &surgeryName};
}

static_assert(RECORD_FIELD_COUNT == 14);

template <class Archive>
void recordType::save(Archive& ar) const
{
    for (const wstring* text : texts()) {
        ar(*text);
    }
}

template <class Archive>
void recordType::load(Archive& ar)
{
    for (wstring* text : texts()) {
        // No byte total is known here, so the limit is left open and a false count fails at the
        // first piece the archive cannot fill.
        readText(ar, *text, std::numeric_limits<std::uint64_t>::max());
    }
}

// The template bodies live in this source file, so other files can link only against the archive
// types instantiated here.
template void recordType::save<cereal::BinaryOutputArchive>(cereal::BinaryOutputArchive&) const;
template void recordType::load<cereal::BinaryInputArchive>(cereal::BinaryInputArchive&);

bool recordType::saveToBinary(std::string& out) const
{
    try {
        std::ostringstream stream;
        {
            cereal::BinaryOutputArchive ar(stream);
            ar(*this);
        }
        out = stream.str();
        return true;
    } catch (...) {
        out.clear();
        return false;
    }
}

bool recordType::openFromBinary(const std::string& bytes)
{
    try {
        std::istringstream stream(bytes);
        cereal::BinaryInputArchive ar(stream);
        std::uint64_t left = bytes.size();
        for (wstring* text : texts()) {
            if (left < sizeof(cereal::size_type)) {
                return false;
            }
            left -= sizeof(cereal::size_type);
            // With 20 bytes left before a text, its count takes 8 and the remaining 12 allow at
            // most 6 code units.
            readText(ar, *text, left / sizeof(char16_t));
            left -= text->size() * sizeof(char16_t);
        }
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace NUX::THIRD_PARTY::DB

CEREAL_REGISTER_TYPE_WITH_NAME(NUX::THIRD_PARTY::DB::recordType, "NUX::THIRD_PARTY::DB::recordType")
