/*
 * Exercises the case store through its plug-in boundary: the fixture loads the library, takes the
 * factory function from it, and the tests drive registerCase and enumerateCases on the objects it
 * returns. Records are built here as raw bytes, and the same bytes are expected back from a
 * listing, so encode() supplies both input and expected output. The store's place comes from
 * NUX_CASEVAULT_DIR, which is therefore set before create(); each test starts with its own
 * temporary folder, and some redirect the variable before creating another object.
 */
#include "platform/casevault/caseVaultInterface.h"
#include "platform/os/osModule.h"
#include "platform/os/osPath.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using NUX::THIRD_PARTY::DB::caseVaultInterface;
using NUX::THIRD_PARTY::DB::createClassInstanceFn;

namespace {

using texts = std::array<std::u16string, 14>;

// Appends n as eight bytes, lowest first, whatever the host's byte order. For example, 258 gives
// 02 01 and then six zero bytes.
void putCount(std::string& out, std::uint64_t n)
{
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    }
}

// Writes each UTF-16 unit low byte first. A character beyond 16 bits is already two units in the
// string and needs no special case.
void putUnits(std::string& out, const std::u16string& s)
{
    for (char16_t c : s) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
}

// The record's binary form, written independently of the program's reader.
std::string encode(const texts& t)
{
    std::string out;
    for (const auto& s : t) {
        // The count is in UTF-16 units, not bytes or characters: a text of 9 units is followed by
        // 18 bytes. An empty text is just eight zero bytes.
        putCount(out, s.size());
        putUnits(out, s);
    }
    return out;
}

// Texts not set here stay empty but are still encoded, since a record has all fourteen. The
// default type "0" matches the default flag of listAll().
texts caseTexts(const std::u16string& id, const std::u16string& name, const std::u16string& type = u"0")
{
    texts t;
    t[NUX::THIRD_PARTY::DB::RECORD_CASE_ID] = id;
    t[NUX::THIRD_PARTY::DB::RECORD_CASE_NAME] = name;
    t[NUX::THIRD_PARTY::DB::RECORD_CASE_TYPE] = type;
    // Seven units up to the blank, then a surrogate pair, so nine units in all. Records from this
    // helper thus carry text that no one-byte encoding could hold.
    t[NUX::THIRD_PARTY::DB::RECORD_PATIENT_NAME] = u"M\u00fcller \U0001F9B7";
    return t;
}

class caseVaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device rd;
        folder_ = fs::temp_directory_path() / ("casevault_test_" + std::to_string(rd()));
        fs::create_directories(folder_);
        // This subfolder does not exist yet, so creating the first object also has to create the
        // folder.
        setFolder(folder_ / "data");
        // A fatal failure here makes the test framework skip the test body, so no test calls a
        // null create_.
        ASSERT_TRUE(plugin_.load("casevault64.dll")) << plugin_.error();
        create_ = plugin_.function<createClassInstanceFn>("createClassInstance");
        ASSERT_NE(create_, nullptr);
    }
    void TearDown() override
    {
        ::unsetenv("NUX_CASEVAULT_DIR");
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    static void setFolder(const fs::path& p) { ::setenv("NUX_CASEVAULT_DIR", p.c_str(), 1); }

    // The caller owns the new object. Test bodies hold it in locals, which are destroyed before
    // the fixture's plugin_ member, so the library object outlives what it created.
    std::unique_ptr<caseVaultInterface> create() { return std::unique_ptr<caseVaultInterface>(create_()); }

    // Collects the records of one case type in the order visited. A failed enumeration marks the
    // test as failed but still returns what was seen.
    static std::vector<std::string> listAll(caseVaultInterface& db, NUX::ulong32 flag = 0)
    {
        std::vector<std::string> seen;
        EXPECT_TRUE(db.enumerateCases(flag, [&](const std::string& r) { seen.push_back(r); }));
        return seen;
    }

    fs::path folder_;
    NUX::OS::module plugin_;
    createClassInstanceFn create_ = nullptr;
};

TEST_F(caseVaultTest, storesAndEnumeratesCasesInIdOrderAcrossReopen)
{
    const std::string seven = encode(caseTexts(u"7", u"CASE000007"));
    const std::string three = encode(caseTexts(u"3", u"CASE000003"));
    const std::string otherType = encode(caseTexts(u"9", u"other", u"1"));
    {
        auto db = create();
        ASSERT_NE(db, nullptr);
        EXPECT_TRUE(fs::exists(folder_ / "data" / "casevault.sqlite"));
        EXPECT_TRUE(listAll(*db).empty());
        EXPECT_TRUE(db->registerCase(seven));
        EXPECT_TRUE(db->registerCase(three));
        EXPECT_TRUE(db->registerCase(otherType));
        // Saved as 7, then 3, yet listed as 3, then 7. Case 9 has type 1 and is missing under flag
        // 0.
        EXPECT_EQ(listAll(*db), (std::vector<std::string>{three, seven}));
    }
    // A new object on the same folder sees what the first one stored.
    auto db = create();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(listAll(*db), (std::vector<std::string>{three, seven}));
    EXPECT_EQ(listAll(*db, 1), (std::vector<std::string>{otherType}));
    EXPECT_TRUE(listAll(*db, 2).empty());
}

TEST_F(caseVaultTest, savingACaseAgainReplacesItsRecord)
{
    auto db = create();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->registerCase(encode(caseTexts(u"-4", u"first"))));
    // The type text is empty this time, and the record is still listed under flag 0, so an empty
    // type counts as type 0.
    const std::string renamed = encode(caseTexts(u"-4", u"second", u""));
    ASSERT_TRUE(db->registerCase(renamed));
    EXPECT_EQ(listAll(*db), (std::vector<std::string>{renamed}));
}

TEST_F(caseVaultTest, rejectsMalformedRecordsAndStoresNothing)
{
    auto db = create();
    ASSERT_NE(db, nullptr);
    const std::string good = encode(caseTexts(u"1", u"x"));
    // Thirteen zero counts are well-formed empty texts, 104 bytes in all, but one text short of a
    // record.
    std::string thirteen;
    for (int i = 0; i < 13; ++i) {
        putCount(thirteen, 0);
    }
    std::string forged;
    putCount(forged, 1);
    putUnits(forged, u"1");
    // The largest 64-bit count: doubling it to get a byte length overflows, so a reader has to
    // compare it with the remaining input without wrapping.
    putCount(forged, ~std::uint64_t{0});
    std::string pastEnd = good;
    pastEnd[0] = 2; // case id count one unit past its text, so everything shifts
    pastEnd.resize(pastEnd.size() - 1);

    // The label is printed when a record is wrongly accepted. The id 2147483648 is one above the
    // highest signed 32-bit value.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"thirteen texts", thirteen},
        {"count beyond the input", forged},
        {"truncated by one byte", good.substr(0, good.size() - 1)},
        {"shifted texts", pastEnd},
        {"trailing byte", good + '\0'},
        {"empty case id", encode(caseTexts(u"", u"x"))},
        {"case id with letters", encode(caseTexts(u"12a", u"x"))},
        {"case id with blank", encode(caseTexts(u" 1", u"x"))},
        {"case id beyond 32 bits", encode(caseTexts(u"2147483648", u"x"))},
        {"lone minus", encode(caseTexts(u"-", u"x"))},
        {"case type not a number", encode(caseTexts(u"1", u"x", u"ortho"))},
        {"negative case type", encode(caseTexts(u"1", u"x", u"-1"))},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(db->registerCase(c.bytes)) << c.what;
    }
    EXPECT_TRUE(listAll(*db).empty());
    // The lowest signed 32-bit id is valid, and the same object still accepts records after all
    // the refusals.
    EXPECT_TRUE(db->registerCase(encode(caseTexts(u"-2147483648", u"lowest"))));
}

TEST_F(caseVaultTest, visitorsMayThrowOrWriteWithoutHarm)
{
    auto db = create();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->registerCase(encode(caseTexts(u"1", u"a"))));
    ASSERT_TRUE(db->registerCase(encode(caseTexts(u"2", u"b"))));

    int visits = 0;
    // The visitor's exception does not reach the caller: the enumeration stops and returns false.
    // Two cases are stored, so a single visit proves the stop.
    EXPECT_FALSE(db->enumerateCases(0, [&](const std::string&) {
        ++visits;
        throw std::runtime_error("visitor failed");
    }));
    EXPECT_EQ(visits, 1);

    // A visitor that saves a case while the enumeration runs.
    EXPECT_TRUE(db->enumerateCases(0, [&](const std::string&) {
        // Every visit saves the same id 10, so repeats only replace that record and the total is
        // three.
        db->registerCase(encode(caseTexts(u"10", u"new")));
    }));
    EXPECT_EQ(listAll(*db).size(), 3u);
    // An empty visitor is accepted, and the enumeration still succeeds.
    EXPECT_TRUE(db->enumerateCases(0, {}));
}

TEST_F(caseVaultTest, unusableStoresGiveNoObject)
{
    // The folder cannot be created: its parent is a file.
    std::ofstream(folder_ / "file") << "x";
    setFolder(folder_ / "file" / "data");
    EXPECT_EQ(create(), nullptr);

    // The store file is not a database.
    fs::create_directories(folder_ / "junk");
    // SQLite does not read a file's header on opening, so this content is only noticed once the
    // store is actually used during creation.
    std::ofstream(folder_ / "junk" / "casevault.sqlite") << std::string(4096, 'j');
    setFolder(folder_ / "junk");
    EXPECT_EQ(create(), nullptr);

    // The store was written by a newer schema.
    fs::create_directories(folder_ / "newer");
    sqlite3* raw = nullptr;
    // Opening a missing file is allowed, and setting the version then writes a valid database.
    // Only its version number can make creation fail.
    ASSERT_EQ(sqlite3_open((folder_ / "newer" / "casevault.sqlite").c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    setFolder(folder_ / "newer");
    EXPECT_EQ(create(), nullptr);
}

TEST_F(caseVaultTest, defaultFolderFollowsXdgDataHome)
{
    ::unsetenv("NUX_CASEVAULT_DIR");
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string saved = oldXdg != nullptr ? oldXdg : "";
    ::setenv("XDG_DATA_HOME", (folder_ / "xdg").c_str(), 1);
    EXPECT_NE(create(), nullptr);
    EXPECT_TRUE(fs::exists(folder_ / "xdg" / "Tessaly" / "casevault.sqlite"));
    // An unset variable and an empty one are different states, so the pointer, not the saved text,
    // decides how to restore it.
    if (oldXdg != nullptr) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

} // namespace
