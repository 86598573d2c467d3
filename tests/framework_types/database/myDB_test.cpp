/*
 * Exercises the binding that loads a case store library and hands out its database object. A
 * fixture gives each test a private temporary folder and points the store at it through an
 * environment variable, so that variable has to be set before init runs. The tests then follow the
 * binding through loading, reloading, moving, failed loads and release. The last one goes a level
 * higher and saves a work sheet, whose record must reach the same store and raise the next case
 * id.
 */
#include "framework_types/database/myDB.h"
#include "framework_types/database/recordType.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/workSheet.h"
#include "platform/os/osText.h"
#include "platform/os/osPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace fs = std::filesystem;
using NUX::THIRD_PARTY::DB::myDB;
using NUX::THIRD_PARTY::DB::recordType;

namespace {

static_assert(!std::is_copy_constructible_v<myDB> && !std::is_copy_assignable_v<myDB>,
              "two copies of a loaded binding would both release it");
// Without noexcept here a std::vector of bindings would not fall back to copying, as copying is
// deleted, but would lose its guarantee when growing.
static_assert(std::is_nothrow_move_constructible_v<myDB>);

class myDBTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random number keeps concurrent runs of the tests from sharing a folder.
        std::random_device rd;
        folder_ = fs::temp_directory_path() / ("mydb_test_" + std::to_string(rd()));
        fs::create_directories(folder_ / "data");
        ::setenv("NUX_CASEVAULT_DIR", (folder_ / "data").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("NUX_CASEVAULT_DIR");
        // With an error code, remove_all reports a failure instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // Gives the stored byte form of a small record. A failed save is reported as a test failure,
    // but the caller still receives whatever bytes there are.
    static std::string recordOf(const std::u16string& id, const std::u16string& name)
    {
        recordType r;
        r.caseId = id;
        r.caseName = name;
        r.caseType.assign(1, u'0');
        std::string bytes;
        EXPECT_TRUE(r.saveToBinary(bytes));
        return bytes;
    }

    // Root of the test's files; the store lives in its "data" subfolder, and tests add further
    // subfolders beside it.
    fs::path folder_;
};

TEST_F(myDBTest, loadsThePluginAndEnumeratesStoredCases)
{
    myDB db;
    EXPECT_EQ(db.getDatabase(), nullptr);
    ASSERT_TRUE(db.init());
    ASSERT_NE(db.getDatabase(), nullptr);
    ASSERT_TRUE(db.getDatabase()->registerCase(recordOf(u"12", u"CASE000012")));
    ASSERT_TRUE(db.getDatabase()->registerCase(recordOf(u"5", u"CASE000005")));

    // What the new-case id does: visit every stored case, keep the largest id.
    std::vector<std::u16string> names;
    // Starting at 0 makes the first id 1 when the store is empty.
    int largest = 0;
    EXPECT_TRUE(db.getDatabase()->enumerateCases(0, [&](const std::string& bytes) {
        recordType r;
        ASSERT_TRUE(r.openFromBinary(bytes));
        names.push_back(r.caseName);
        // Ids are stored as UTF-16 digits, so they are narrowed character by character before stoi
        // reads them as a number.
        largest = std::max(largest, std::stoi(std::string(r.caseId.begin(), r.caseId.end())));
    }));
    // Case 12 was registered first, yet case 5 must come first. Comparing the ids as text would
    // put "12" ahead of "5".
    EXPECT_EQ(names, (std::vector<std::u16string>{u"CASE000005", u"CASE000012"}));
    EXPECT_EQ(largest + 1, 13);

    // Re-initialising releases the old object first and sees the same store.
    ASSERT_TRUE(db.init());
    int visits = 0;
    EXPECT_TRUE(db.getDatabase()->enumerateCases(0, [&](const std::string&) { ++visits; }));
    EXPECT_EQ(visits, 2);

    db.deInit();
    EXPECT_EQ(db.getDatabase(), nullptr);
    db.deInit();
}

TEST_F(myDBTest, moveHandsOverTheOnlyOwnership)
{
    myDB a;
    ASSERT_TRUE(a.init());
    // The raw address is kept to show that both moves below pass on the same object rather than
    // load another.
    auto* object = a.getDatabase();
    myDB b(std::move(a));
    EXPECT_EQ(a.getDatabase(), nullptr);
    EXPECT_EQ(b.getDatabase(), object);
    myDB c;
    c = std::move(b);
    EXPECT_EQ(c.getDatabase(), object);
    // The object still answers after two moves; the fresh folder holds no case, so a default-made
    // visitor has nothing to receive.
    EXPECT_TRUE(c.getDatabase()->enumerateCases(0, {}));
    a.deInit(); // nothing left to release in the moved-from binding
}

TEST_F(myDBTest, failedInitLeavesNothingLoaded)
{
    myDB db;
    // Library missing.
    fs::create_directories(folder_ / "empty");
    EXPECT_FALSE(db.init(folder_ / "empty"));
    EXPECT_EQ(db.getDatabase(), nullptr);
    db.deInit();
    db.deInit();

    // Library present but without the export.
    fs::create_directories(folder_ / "noexport");
    // A real library is copied under the name the binding looks for, so loading gets past the
    // missing-file case and fails at the export lookup.
    fs::copy_file(NUX::OS::executableFolder() / "libnuxos.so", folder_ / "noexport" / "libcasevault64.so");
    EXPECT_FALSE(db.init(folder_ / "noexport"));
    EXPECT_EQ(db.getDatabase(), nullptr);

    // Export that returns no object: the store cannot be opened.
    std::ofstream(folder_ / "file") << "x";
    ::setenv("NUX_CASEVAULT_DIR", (folder_ / "file" / "data").c_str(), 1);
    // "file" is a regular file, so no "data" folder can exist below it.
    EXPECT_FALSE(db.init());
    EXPECT_EQ(db.getDatabase(), nullptr);

    // A failed init also drops a binding that was loaded before.
    ::setenv("NUX_CASEVAULT_DIR", (folder_ / "data").c_str(), 1);
    ASSERT_TRUE(db.init());
    EXPECT_FALSE(db.init(folder_ / "empty"));
    EXPECT_EQ(db.getDatabase(), nullptr);
}

} // namespace

namespace {
// A windowless application whose database member the work sheet can reach.
struct dbApplication : applicationInterface {
    dbApplication() : applicationInterface(u"db", u"1") {}
    void* getMainWindow() override { return nullptr; }
    void createSettings() override {}
};
} // namespace

TEST_F(myDBTest, aSavedCaseIsRegisteredAndCountsForTheNextId)
{
    dbApplication app;
    ASSERT_TRUE(app.database.init());
    ASSERT_TRUE(app.database.getDatabase()->registerCase(recordOf(u"8", u"CASE000008")));

    workSheet sheet(nullptr, 0);
    sheet.application = &app;
    int id = 0;
    EXPECT_FALSE(sheet.getCounter(id));
    // The enumeration keeps the largest stored id; bad records are passed over.
    int largest = 3;
    const std::string bad = "\x05";
    workSheet::caseVisit visitBad{bad, largest};
    // The visit carries the bytes together with a reference to the running maximum. One byte is
    // too short for even the eight-byte count that opens a record, so the maximum stays 3.
    sheet.delegateGetCaseAll(&visitBad);
    EXPECT_EQ(largest, 3);
    app.database.getDatabase()->enumerateCases(0, [&](const std::string& bytes) {
        workSheet::caseVisit visit{bytes, largest};
        sheet.delegateGetCaseAll(&visit);
    });
    EXPECT_EQ(largest, 8);

    sheet.caseId = 21;
    sheet.setPatientName(u"Doe");
    const fs::path record = folder_ / "case21" / "case.xml";
    fs::create_directories(record.parent_path());
    ASSERT_TRUE(sheet.saveCaseToXMLFile(NUX::OS::fromUtf8(record.string()), nullptr));
    ASSERT_TRUE(sheet.getCounter(id));
    // The save registered case 21, which now exceeds the stored 8, so the next id is 21 + 1.
    EXPECT_EQ(id, 22);
    std::vector<std::u16string> patients;
    app.database.getDatabase()->enumerateCases(0, [&](const std::string& bytes) {
        recordType r;
        ASSERT_TRUE(r.openFromBinary(bytes));
        if (r.caseId == u"21")
            patients.push_back(r.patientName);
    });
    // Comparing the whole list also shows that the save left exactly one record for case 21.
    EXPECT_EQ(patients, std::vector<std::u16string>{u"Doe"});
    app.database.deInit();
}
