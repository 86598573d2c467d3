// The language tables: the reader refuses malformed tables whole, the
// shipped English table loads, and every text number the sources use has a
// text in it (so no message box shows an empty text or a bare number).
#include "framework_types/languageTable.h"

#include "platform/os/osText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

std::filesystem::path sourceRoot()
{
    // CTest names the test data folder; a compiler cache may leave __FILE__ relative.
    std::error_code ec;
    if (const char* data = std::getenv("NUX_TEST_DATA")) {
        const auto root = std::filesystem::weakly_canonical(std::filesystem::path(data) / "../..", ec);
        if (std::filesystem::exists(root / "framework_types", ec))
            return root;
    }
    return std::filesystem::weakly_canonical(std::filesystem::path(__FILE__).parent_path() / "../..", ec);
}

std::string readAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Where a text number is used: "file:line".
using uses = std::map<std::size_t, std::string>;

void scan(const std::filesystem::path& file, const std::vector<std::regex>& patterns, uses& found)
{
    std::istringstream in(readAll(file));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        for (const std::regex& re : patterns)
            for (auto it = std::sregex_iterator(line.begin(), line.end(), re); it != std::sregex_iterator(); ++it)
                found.emplace(std::stoul((*it)[1].str()), file.filename().string() + ":" + std::to_string(n));
    }
}

} // namespace

TEST(languageTable, readsEntriesAndRefusesMalformedTablesWhole)
{
    std::vector<NUX::wstring> table = {u"kept"};
    std::string error;
    ASSERT_TRUE(languageTable::parse("# comment\n0 English\n\n3 Two\\nlines\r\n12\tTabbed text\n", table, error));
    ASSERT_EQ(table.size(), 13u);
    EXPECT_EQ(table[0], u"English");
    EXPECT_EQ(table[3], u"Two\nlines");
    EXPECT_EQ(table[12], u"Tabbed text");
    EXPECT_TRUE(table[5].empty());
    const char* bad[] = {"0 English\n7\n", "0 English\nx Text\n", "0 English\n4 A\n4 B\n", "0 English\n5text\n",
                         "0 English\n9 \n"};
    for (const char* text : bad) {
        std::vector<NUX::wstring> kept = {u"kept"};
        EXPECT_FALSE(languageTable::parse(text, kept, error)) << text;
        EXPECT_FALSE(error.empty());
        ASSERT_EQ(kept.size(), 1u) << text;
        EXPECT_EQ(kept[0], u"kept");
    }
}

TEST(languageTable, everyTextNumberTheSourcesUseHasAnEnglishText)
{
    std::vector<NUX::wstring> english;
    ASSERT_TRUE(languageTable::load(0, english));
    ASSERT_FALSE(english.empty());
    EXPECT_EQ(english[languageTable::languageNameText], u"English");

    // Code: getText(N) / getTextUtf8(N) / text(N), and named text numbers
    // ("static constexpr int successText = 60;"). Descriptors: text="N",
    // tooltiptext="N".
    const std::vector<std::regex> code = {std::regex(R"(\b(?:getText|getTextUtf8|text)\(\s*(\d+)\s*\))"),
                                          std::regex(R"(constexpr\s+int\s+\w*Text\w*\s*=\s*(\d+)\s*;)"),
                                          std::regex(R"(\bText\(\s*(\d+)\s*\))")};
    const std::vector<std::regex> descriptor = {std::regex(R"(\b(?:text|tooltiptext)=\"(\d+)\")")};
    const std::filesystem::path root = sourceRoot();
    // The engine has no language table: its folders, the tests and tools are not scanned.
    const std::set<std::string> skipped = {"build", "tests", "engine_types", "testing", "tools", "bench",
                                           "platform", "scripts", "cmake", ".git", "resources"};
    // The engine's own test descriptors.
    const std::set<std::string> engineDescriptors = {"gallery.nui", "testPanel.nui"};
    uses found;
    std::size_t files = 0;
    for (const auto& top : std::filesystem::directory_iterator(root)) {
        if (!top.is_directory() || skipped.count(top.path().filename().string()))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top.path())) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) {
                scan(entry.path(), code, found);
                ++files;
            }
        }
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "resources" / "gui"))
        if (entry.path().extension() == ".nui" && !engineDescriptors.count(entry.path().filename().string())) {
            scan(entry.path(), descriptor, found);
            ++files;
        }
    EXPECT_GT(files, 20u) << "the sources were not found under " << root;
    EXPECT_GT(found.size(), 50u);
    for (const auto& [number, where] : found)
        EXPECT_TRUE(number < english.size() && !english[number].empty())
            << "text " << number << " used at " << where << " has no English text (resources/lang/english.lang)";
}
