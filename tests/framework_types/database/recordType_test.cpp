/*
 * Pins the binary form of a case record: fourteen texts in a fixed order, each an eight-byte count
 * of UTF-16 units, low byte first, followed by two bytes per unit. Helpers build counts by hand,
 * supply a record with awkward texts and flatten a record into one string for comparison. The
 * tests then write and read whole records, cut the bytes at every length, forge counts and send a
 * record through cereal by pointer.
 */
#include "framework_types/database/recordType.h"

#include <gtest/gtest.h>

#include <cereal/archives/binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

using NUX::THIRD_PARTY::DB::recordType;

namespace {

// Builds the count prefix independently of the code under test, lowest byte first: 3 becomes the
// byte 3 followed by seven zero bytes.
std::string count(std::uint64_t n)
{
    std::string out;
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    }
    return out;
}

recordType sample()
{
    recordType r;
    r.caseId = u"42";
    r.caseName = u"CASE000042";
    r.caseType = u"0";
    r.caseFile = u"cases\\CASE000042\\case.xml";
    r.chartNumber = u"C-17";
    r.patientId = u"P9";
    r.patientName = u"M\u00fcller";
    r.patientFirstName = u"Zo\u00eb";
    // The explicit length keeps the embedded null; built from the literal alone, the text would
    // end after "a".
    r.patientSecondName = std::u16string(u"a\0b", 3);
    r.dateBorn = u"1990-02-03";
    r.sex = u"F";
    r.doctorId = u"D1";
    // The first character lies outside the basic plane and takes two UTF-16 units, so this text
    // counts 9 units, not 8 characters.
    r.doctorName = u"\U0001F9B7 clinic";
    // An empty last text still occupies its eight-byte count.
    r.surgeryName = u"";
    return r;
}

// Joins the texts in the order they are stored, which the truncation test relies on. The separator
// keeps a character that slipped from one text into the next from going unnoticed.
std::u16string recordTexts(const recordType& r)
{
    std::u16string all;
    for (const auto* s : {&r.caseId, &r.caseName, &r.caseType, &r.caseFile, &r.chartNumber, &r.patientId,
                          &r.patientName, &r.patientFirstName, &r.patientSecondName, &r.dateBorn, &r.sex,
                          &r.doctorId, &r.doctorName, &r.surgeryName}) {
        all += *s;
        all += u'|';
    }
    return all;
}

// A record whose every text is "old", to see which texts a reading replaced.
recordType filledWithOld()
{
    recordType r;
    for (auto* s : {&r.caseId, &r.caseName, &r.caseType, &r.caseFile, &r.chartNumber, &r.patientId,
                    &r.patientName, &r.patientFirstName, &r.patientSecondName, &r.dateBorn, &r.sex,
                    &r.doctorId, &r.doctorName, &r.surgeryName}) {
        *s = u"old";
    }
    return r;
}

TEST(recordType, binaryFormOfTheDocumentedExamples)
{
    // Leftover content shows that saving replaces the output string rather than appending to it.
    std::string out = "stale";
    ASSERT_TRUE(recordType().saveToBinary(out));
    // Fourteen empty texts leave just their counts: 14 * 8 = 112 zero bytes.
    EXPECT_EQ(out, std::string(112, '\0'));

    recordType abc;
    abc.caseId = u"abc";
    ASSERT_TRUE(abc.saveToBinary(out));
    const std::string expected = count(3) + std::string("a\0b\0c\0", 6) + std::string(13 * 8, '\0');
    EXPECT_EQ(out, expected);
}

TEST(recordType, roundTripKeepsEveryTextExactly)
{
    std::string bytes;
    ASSERT_TRUE(sample().saveToBinary(bytes));
    // Starting from "old" shows that reading overwrites each text, including the one that is empty
    // in the sample.
    recordType back = filledWithOld();
    EXPECT_TRUE(back.openFromBinary(bytes));
    EXPECT_EQ(recordTexts(back), recordTexts(sample()));
    // Bytes after the fourteenth text are not part of the record.
    recordType again;
    EXPECT_TRUE(again.openFromBinary(bytes + "tail"));
    EXPECT_EQ(recordTexts(again), recordTexts(sample()));
}

TEST(recordType, truncatedInputStopsAtTheFailingText)
{
    std::string bytes;
    ASSERT_TRUE(sample().saveToBinary(bytes));
    const recordType full = sample();
    const std::u16string fullTexts[] = {full.caseId, full.caseName, full.caseType, full.caseFile,
                                        full.chartNumber, full.patientId, full.patientName,
                                        full.patientFirstName, full.patientSecondName, full.dateBorn,
                                        full.sex, full.doctorId, full.doctorName, full.surgeryName};
    // Each cut is shorter than the full record, so every reading has to fail, even when the cut
    // falls exactly between two texts.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        recordType r = filledWithOld();
        EXPECT_FALSE(r.openFromBinary(bytes.substr(0, cut))) << cut;
        // Texts that end within the cut are read; the rest keep "old".
        std::u16string expected;
        std::size_t end = 0;
        for (const auto& text : fullTexts) {
            // Offset just past this text. "42" ends at 8 + 4 = 12 and "CASE000042" at 12 + 8 + 20
            // = 40, so a cut of 39 fills only caseId, while a cut of 40 fills caseName too.
            end += 8 + 2 * text.size();
            expected += (end <= cut ? text : std::u16string(u"old")) + u'|';
        }
        EXPECT_EQ(recordTexts(r), expected) << cut;
    }
}

TEST(recordType, forgedCountsFailWithoutAllocating)
{
    // Counts no input of this size can back; the reader must refuse them
    // before it allocates (2^63 units would throw length_error or bad_alloc).
    for (std::uint64_t forged : {~std::uint64_t{0}, std::uint64_t{1} << 63, std::uint64_t{1} << 40,
                                 std::uint64_t{3}}) {
        // The first text is sound and the second claims more units than the two bytes that follow.
        // For 2^63 a byte size computed as twice the count would wrap to 0 in 64 bits, so such a
        // product could not expose the forgery.
        const std::string bytes = count(1) + std::string("7\0", 2) + count(forged) + std::string("ab", 2);
        recordType r = filledWithOld();
        EXPECT_FALSE(r.openFromBinary(bytes)) << forged;
        EXPECT_EQ(r.caseId, u"7");
        EXPECT_EQ(r.caseName, u"old");
        EXPECT_EQ(r.surgeryName, u"old");

        // A count of 3 is no forgery once the zeros below are appended: it takes "ab" and four
        // zeros, and the remaining 100 bytes cover the twelve empty texts, which need 96.
        if (forged < 1000) {
            continue;
        }
        // The huge counts through the archive itself fail as an archive error.
        std::istringstream in(bytes + std::string(13 * 8, '\0'));
        cereal::BinaryInputArchive ar(in);
        recordType viaArchive;
        EXPECT_THROW(ar(viaArchive), cereal::Exception) << forged;
    }
}

TEST(recordType, pointersGoThroughThePolymorphicRegistration)
{
    const auto& names =
        cereal::detail::StaticObject<cereal::detail::InputBindingMap<cereal::BinaryInputArchive>>::getInstance().map;
    // Reading a polymorphic pointer looks the type up by this name, so changing the registered
    // name would break archives written with the old one.
    EXPECT_EQ(names.count("NUX::THIRD_PARTY::DB::recordType"), 1u);

    std::stringstream stream;
    {
        // The block ends the output archive before anything reads from the stream.
        cereal::BinaryOutputArchive out(stream);
        std::unique_ptr<recordType> p = std::make_unique<recordType>(sample());
        out(p);
    }
    std::unique_ptr<recordType> back;
    {
        cereal::BinaryInputArchive in(stream);
        in(back);
    }
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(recordTexts(*back), recordTexts(sample()));
}

} // namespace
