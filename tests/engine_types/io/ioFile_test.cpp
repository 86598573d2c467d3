/*
 * Builds archives with libzip and checks that ioFile unpacks them in full or refuses them without
 * a trace. The tests pack entries with makeZip into a temporary folder, pass the archive to a
 * reader that fills a folder, named files or a heap buffer, and compare the result with what was
 * packed. Other archives are spoiled first: names that climb out, a link in the way, cut or
 * altered bytes, too much content or too many entries. After a refusal the checks turn to the
 * caller's variables and the disk, which must be as they were.
 */
#include "engine_types/io/ioFile.h"
#include "platform/os/osText.h"
#include "testing/tempFolder.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using NUX::IO::ioFile;
namespace fs = std::filesystem;

struct zipFixture : ::testing::Test {
    NUX::fixtures::tempFolder folder{"ioFile_test"};
    // A reference into folder, so folder has to be declared, and thereby built, before it.
    const fs::path& dir = folder.path();

    // Writes an archive with the given entries (a name ending in '/' is a
    // folder entry).
    std::string makeZip(const char* name, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        const std::string p = (dir / name).string();
        int err = 0;
        // ZIP_TRUNCATE drops what an archive of the same name held, so a loop can build "bad.zip"
        // again and again.
        zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        EXPECT_NE(z, nullptr);
        for (const auto& [n, content] : entries) {
            if (!n.empty() && n.back() == '/') {
                // libzip puts the closing slash back itself, so the name goes in without it.
                zip_dir_add(z, n.substr(0, n.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
                continue;
            }
            // The source only points at the content, with 0 telling libzip not to free it. The
            // bytes are read at zip_close, so the entries must stay alive until then.
            zip_source_t* s = zip_source_buffer(z, content.data(), content.size(), 0);
            EXPECT_GE(zip_file_add(z, n.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0) << n;
        }
        // The file is written here and not before, so a failure to pack shows up at this call.
        EXPECT_EQ(zip_close(z), 0);
        return p;
    }
    // Reads in binary so that no byte is changed. A missing file gives an empty string just as an
    // empty one does, so a test that cares has to ask for existence as well.
    static std::string slurp(const fs::path& p)
    {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(zipFixture, extractsAPackedFolder)
{
    const std::string big(300000, 'x');
    const std::string zip = makeZip("case.ortho", {{"case.xml", "<CASE/>"},
                                                   {"models/", ""},
                                                   {"models/u.m", big},
                                                   {"models/deep/l.m", "lower"},
                                                   {"empty.txt", ""}});
    // The old name must be gone afterwards: the list is replaced, not added to. It then holds the
    // four files, and the folder entry is not counted.
    std::vector<std::string> files{"stale"};
    const fs::path out = dir / "out";
    ASSERT_TRUE(ioFile::exportAllFromZipFile(zip, out.string(), files));
    ASSERT_EQ(files.size(), 4u);
    // The names come in archive order and with forward slashes, hence generic_string.
    EXPECT_EQ(files[0], (out / "case.xml").generic_string());
    EXPECT_EQ(slurp(out / "case.xml"), "<CASE/>");
    EXPECT_EQ(slurp(out / "models/u.m"), big);
    EXPECT_EQ(slurp(out / "models/deep/l.m"), "lower");
    EXPECT_TRUE(fs::exists(out / "empty.txt"));

    // Every name asked for has to be there; one missing is enough for false. An archive that does
    // not exist gives false even when no name is asked for.
    EXPECT_TRUE(ioFile::findFromZipFile(zip, {"case.xml", "models/u.m"}));
    EXPECT_FALSE(ioFile::findFromZipFile(zip, {"case.xml", "c.xml"}));
    EXPECT_FALSE(ioFile::findFromZipFile((dir / "none.ortho").string(), {}));
}

TEST_F(zipFixture, refusesEveryEscapingEntryAndWritesNothing)
{
    const char* escaping[] = {"../evil.txt",      "a/../../evil.txt", "/tmp/evil.txt", "\\evil.txt",
                              "C:/evil.txt",      "C:evil.txt",       "a\\..\\..\\evil.txt", "..",
                              "ok/../../evil.txt"};
    for (const char* name : escaping) {
        // A harmless entry comes first, so code that checked each name only on reaching it could
        // leave first.txt behind.
        const std::string zip = makeZip("bad.zip", {{"first.txt", "1"}, {name, "evil"}});
        std::vector<std::string> files{"keep"};
        // The target lies two folders deep and neither exists yet. Looking for "out" afterwards
        // also finds a parent folder created too early, and a file that climbed one level.
        const fs::path out = dir / "out" / "case";
        EXPECT_FALSE(ioFile::exportAllFromZipFile(zip, out.string(), files)) << name;
        EXPECT_EQ(files, std::vector<std::string>{"keep"}) << name;
        EXPECT_FALSE(fs::exists(dir / "out")) << name << ": nothing left behind";
        EXPECT_FALSE(fs::exists(dir / "evil.txt")) << name;
        EXPECT_FALSE(fs::exists(fs::path("/tmp/evil.txt"))) << name;
    }
    // Two dots are refused only as a whole part of the path. Within a longer part, as in "a..b" or
    // "..x", they are ordinary characters.
    for (const char* name : {"a..b/c", "..x", "x/..y", "dots.../f"}) {
        EXPECT_TRUE(ioFile::isSafeEntryName(name)) << name;
    }
}

TEST_F(zipFixture, linkInTheDestinationCannotLeadOutside)
{
    const fs::path out = dir / "out";
    fs::create_directories(out);
    fs::create_directories(dir / "elsewhere");
    // The entry's name, "link/f.txt", has nothing wrong with it; it is the link already in the
    // destination that leads elsewhere. A check of names alone would let it through.
    fs::create_directory_symlink(dir / "elsewhere", out / "link");
    const std::string zip = makeZip("l.zip", {{"link/f.txt", "x"}});
    std::vector<std::string> files;
    EXPECT_FALSE(ioFile::exportAllFromZipFile(zip, out.string(), files));
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "f.txt"));
}

TEST_F(zipFixture, damagedArchivesFailCleanly)
{
    const std::string content(100000, 'q');
    const std::string zip = makeZip("good.zip", {{"a.txt", "alpha"}, {"b.bin", content}});
    const std::string bytes = slurp(zip);

    std::ofstream(dir / "notzip.zip", std::ios::binary) << "this is not a zip archive";
    // A zip keeps its directory at the end, so the first half has lost it.
    std::ofstream(dir / "trunc.zip", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::string flipped = bytes;
    // The flip turns "a" into "A". Length and directory still fit, so nothing but the checksum can
    // tell.
    flipped[flipped.find("alpha")] ^= 0x20; // stored entry: the CRC no longer matches
    std::ofstream(dir / "crc.zip", std::ios::binary) << flipped;

    for (const char* name : {"notzip.zip", "trunc.zip", "crc.zip", "missing.zip"}) {
        std::vector<std::string> files{"keep"};
        EXPECT_FALSE(ioFile::exportAllFromZipFile((dir / name).string(), (dir / "out").string(), files)) << name;
        EXPECT_EQ(files.size(), 1u) << name;
        EXPECT_FALSE(fs::exists(dir / "out")) << name;
    }

    unsigned char* out = nullptr;
    // The 7 is a marker. Success must replace it with the real size, and the failing calls further
    // down must leave it alone.
    size_t size = 7;
    ASSERT_TRUE(ioFile::readFromMemoryZipFile(bytes.data(), bytes.size(), std::string("b.bin"), out, size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size), content);
    // The buffer belongs to the caller and is released with delete[].
    delete[] out;

    out = nullptr;
    size = 7;
    // The failures run one after another on the same two variables, which are checked once at the
    // end: a missing entry, half the bytes, a wrong checksum, no zip at all and no data.
    EXPECT_FALSE(ioFile::readFromMemoryZipFile(bytes.data(), bytes.size(), std::string("c.bin"), out, size));
    EXPECT_FALSE(ioFile::readFromMemoryZipFile(bytes.data(), bytes.size() / 2, std::string("b.bin"), out, size));
    EXPECT_FALSE(ioFile::readFromMemoryZipFile(flipped.data(), flipped.size(), std::string("a.txt"), out, size));
    EXPECT_FALSE(ioFile::readFromMemoryZipFile("garbage", 7, std::string("a.txt"), out, size));
    EXPECT_FALSE(ioFile::readFromMemoryZipFile(nullptr, 0, std::string("a.txt"), out, size));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 7u);
}

// A small archive that unpacks to far more than it holds is refused from
// its directory, before a byte is written or allocated.
TEST_F(zipFixture, archivesPackedBeyondTheLimitsAreRefusedUnread)
{
    std::string varied(4u << 20, '\0');
    std::uint32_t seed = 7;
    for (char& c : varied) {
        // Unsigned arithmetic wraps, and the fixed seed gives the same text on every run. The
        // letter comes from the top byte, as the low bits of such a generator repeat quickly.
        // Sixteen letters carry 4 bits each, so packing can save only about half.
        seed = seed * 1664525u + 1013904223u;
        c = char('a' + (seed >> 24) % 16);
    }
    const std::string bomb(64u << 20, '\0');
    const std::string good = makeZip("good.zip", {{"case.xml", "<CASE/>"}, {"u.m", varied}});
    const std::string bad = makeZip("bomb.zip", {{"case.xml", "<CASE/>"}, {"u.m", bomb}});
    // Makes sure the case is a real one: 64 MB have shrunk to less than 1 MB.
    ASSERT_LT(fs::file_size(bad), 1u << 20);

    std::vector<std::string> files;
    // The same layout with content that packs poorly must pass, so the refusal below is owed to
    // the packing and not to the entry's size of several megabytes.
    EXPECT_TRUE(ioFile::exportAllFromZipFile(good, (dir / "ok").string(), files));
    EXPECT_EQ(files.size(), 2u);
    files = {"keep"};
    EXPECT_FALSE(ioFile::exportAllFromZipFile(bad, (dir / "out").string(), files));
    EXPECT_EQ(files.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "out"));

    const std::string goodBytes = slurp(good), badBytes = slurp(bad);
    unsigned char* out = nullptr;
    std::size_t size = 7;
    ASSERT_TRUE(ioFile::readFromMemoryZipFile(goodBytes.data(), goodBytes.size(), std::string("u.m"), out, size));
    EXPECT_EQ(size, varied.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size), varied);
    delete[] out;
    out = nullptr;
    size = 7;
    EXPECT_FALSE(ioFile::readFromMemoryZipFile(badBytes.data(), badBytes.size(), std::string("u.m"), out, size));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 7u);
    // The small entry beside it is still readable.
    EXPECT_TRUE(ioFile::readFromMemoryZipFile(badBytes.data(), badBytes.size(), std::string("case.xml"), out, size));
    delete[] out;
}

TEST_F(zipFixture, archiveListingTooManyEntriesIsRefusedUnread)
{
    std::vector<std::pair<std::string, std::string>> entries;
    // Running up to and including maxEntries gives one entry more than the limit.
    for (std::int64_t i = 0; i <= ioFile::maxEntries; ++i) entries.emplace_back("e" + std::to_string(i), "");
    const std::string many = makeZip("many.zip", entries);
    std::vector<std::string> files;
    EXPECT_FALSE(ioFile::exportAllFromZipFile(many, (dir / "out").string(), files));
    EXPECT_TRUE(files.empty());
    EXPECT_FALSE(fs::exists(dir / "out")) << "not one file created";
    const std::string bytes = slurp(many);
    unsigned char* out = nullptr;
    std::size_t size = 7;
    // The entry asked for is the first and empty, yet the archive as a whole is refused.
    EXPECT_FALSE(ioFile::readFromMemoryZipFile(bytes.data(), bytes.size(), std::string("e0"), out, size));
    EXPECT_EQ(out, nullptr);
}

} // namespace

namespace {

TEST_F(zipFixture, namedEntriesAreStreamedToTheirFiles)
{
    std::string big(3u << 20, '\0');
    std::uint32_t seed = 11;
    for (char& c : big) {
        seed = seed * 1664525u + 1013904223u;
        c = char('a' + (seed >> 24) % 16);
    }
    const std::string zip = makeZip("p.ortho", {{"skip.txt", "no"}, {"u.m", big}, {"c.xml", "<INFO/>"}});
    // Entries and targets are paired by position. The order is the reverse of the archive's, where
    // u.m comes before c.xml.
    const std::vector<NUX::wstring> entries{u"c.xml", u"u.m"};
    const std::vector<NUX::wstring> targets{NUX::OS::fromUtf8((dir / "info").string()),
                                            NUX::OS::fromUtf8((dir / "upper").string())};
    // Collects the index the callback gets for each entry. It counts in the order of the request,
    // so 0 is c.xml although the archive holds it last.
    std::vector<std::size_t> told;
    ASSERT_TRUE(ioFile::exportFromZipFile(NUX::OS::fromUtf8(zip), entries, targets,
                                          [&](std::size_t i) { told.push_back(i); }));
    EXPECT_EQ(slurp(dir / "info"), "<INFO/>");
    EXPECT_EQ(slurp(dir / "upper"), big);
    EXPECT_EQ(told, (std::vector<std::size_t>{0, 1}));
    EXPECT_FALSE(fs::exists(dir / "skip.txt"));

    // A missing entry: nothing is written, not even the entries before it.
    fs::remove(dir / "info");
    // The first name exists and the second does not, so all names must be looked up before the
    // first file is written. "upper" is still there from the export above, so only "info" can
    // tell.
    EXPECT_FALSE(ioFile::exportFromZipFile(NUX::OS::fromUtf8(zip), {u"c.xml", u"l.m"}, targets));
    EXPECT_FALSE(fs::exists(dir / "info"));

    // A damaged entry leaves its target's old content whole and no temporary.
    std::string bytes = slurp(zip);
    // The text can be found in the archive because so short an entry is stored unpacked. Changing
    // its first byte breaks the checksum.
    bytes[bytes.find("<INFO/>")] ^= 0x20;
    std::ofstream(dir / "crc.ortho", std::ios::binary) << bytes;
    std::ofstream(dir / "info", std::ios::binary) << "old";
    EXPECT_FALSE(ioFile::exportFromZipFile(NUX::OS::fromUtf8((dir / "crc.ortho").string()), {u"c.xml"},
                                           {targets[0]}));
    EXPECT_EQ(slurp(dir / "info"), "old");
    // Counting all that lies in the folder finds a leftover temporary whatever its name is.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir))
        (void)e, ++files;
    EXPECT_EQ(files, 4u) << "p.ortho, crc.ortho, info, upper";
}

} // namespace
