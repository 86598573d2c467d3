// Staging-limit configurations: one file read against a table of well-formed
// and malformed contents, the folder listing that skips what does not read,
// the repair of "Default.xml" and the file names typed names are saved under.
#include "app/modelBuilderSettings.h"

#include "app/application.h"
#include "platform/os/osText.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using NUX::wstring;
using point = NUX::MATH::point3<float>;

namespace {

// Wraps the given child elements in the root element the reader expects. The text goes in
// unescaped, so a case can hand over any attribute text it likes, valid or not.
std::string config(const std::string& children)
{
    return "<?xml version=\"1.0\"?>\n<modelBuilderConfigurationDescriptor>" + children +
           "</modelBuilderConfigurationDescriptor>\n";
}
// The three values differ, so a reader that mixed up attributes would be caught: Tip must arrive
// in x (7.5), Rotation in y (2) and Torque in z (359.99).
const std::string rot = "<ROT Tip=\"7.5\" Rotation=\"2\" Torque=\"359.99\"/>";
// The same for translation: Buccal_Lingual goes to x (0.05), Extrusion_Intrusion to y (1.25) and
// Mesio_Distal to z (2).
const std::string tra = "<TRA Buccal_Lingual=\"0.05\" Extrusion_Intrusion=\"1.25\" Mesio_Distal=\"2\"/>";

// Compares with the few-ulp tolerance of EXPECT_FLOAT_EQ. A failure is reported at the lines in
// here, not at the caller's line.
void expectPoint(const point& p, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
}

} // namespace

TEST(modelBuilderConfiguration, readsOnlyFilesWithBothLimits)
{
    appTestFolder folder;
    // The accepted rows all carry the values of rot and tra, because the loop compares every
    // accepted row with those numbers. A new accepted row with other values would need its own
    // expectations.
    const struct {
        const char* name;
        std::string content;
        bool ok;
    } cases[] = {
        {"both", config(rot + tra), true},
        {"translation first", config(tra + rot), true},
        {"other children skipped", config("<NOTE a=\"1\"/>" + rot + tra), true},
        {"no rotation", config(tra), false},
        {"no translation", config(rot), false},
        {"empty root", config(""), false},
        {"other root", "<settings>" + rot + tra + "</settings>", false},
        {"not XML", "ROT 5 5 5", false},
        {"component missing", config("<ROT Tip=\"1\" Rotation=\"2\"/>" + tra), false},
        {"not a number", config("<ROT Tip=\"1\" Rotation=\"x\" Torque=\"3\"/>" + tra), false},
        {"negative limit", config("<ROT Tip=\"-1\" Rotation=\"2\" Torque=\"3\"/>" + tra), false},
        {"infinite limit", config(rot + "<TRA Buccal_Lingual=\"1e999\" Extrusion_Intrusion=\"1\" Mesio_Distal=\"1\"/>"), false},
    };
    for (const auto& c : cases) {
        // Each row overwrites the same file, so a row never sees the content of the one before.
        folder.write("c.xml", c.content);
        // Both points start at 1, a value found in neither rot nor tra, so a reader that returned
        // true without filling them would fail the comparison below.
        point r{1, 1, 1}, t{1, 1, 1};
        EXPECT_EQ(modelBuilderSettings::readModelBuilderConfiguration(r, t, NUX::OS::fromUtf8(folder.file("c.xml"))),
                  c.ok)
            << c.name;
        // For a refused file only the return value is checked; what the points then hold is left
        // open.
        if (c.ok) {
            expectPoint(r, 7.5f, 2.0f, 359.99f);
            expectPoint(t, 0.05f, 1.25f, 2.0f);
        }
    }
    // When a child comes twice, its last occurrence counts.
    folder.write("c.xml", config("<ROT Tip=\"1\" Rotation=\"1\" Torque=\"1\"/>" + tra +
                                 "<ROT Tip=\"9\" Rotation=\"8\" Torque=\"7\"/>"));
    point r, t;
    ASSERT_TRUE(modelBuilderSettings::readModelBuilderConfiguration(r, t, NUX::OS::fromUtf8(folder.file("c.xml"))));
    expectPoint(r, 9, 8, 7);
    // A missing file reads as nothing.
    EXPECT_FALSE(modelBuilderSettings::readModelBuilderConfiguration(r, t, NUX::OS::fromUtf8(folder.file("none.xml"))));
}

TEST(modelBuilderConfiguration, writtenFileReadsBackExactly)
{
    appTestFolder folder;
    const wstring path = NUX::OS::fromUtf8(folder.file("w.xml"));
    // Values such as 0.1f and 12.345678f have no exact decimal form and need enough written digits
    // to come back as the same float. The 0.0f shows that a limit of zero is accepted, while the
    // table above refuses a negative one.
    const point r{0.1f, 12.345678f, 359.99f}, t{0.05f, 0.0f, 1.9999f};
    ASSERT_TRUE(modelBuilderSettings::writeModelBuilderConfiguration(r, t, path));
    point r2, t2;
    ASSERT_TRUE(modelBuilderSettings::readModelBuilderConfiguration(r2, t2, path));
    // Plain equality on purpose: EXPECT_FLOAT_EQ would let a writer that drops the last digits
    // pass.
    EXPECT_EQ(r2.x, r.x);
    EXPECT_EQ(r2.y, r.y);
    EXPECT_EQ(r2.z, r.z);
    EXPECT_EQ(t2.x, t.x);
    EXPECT_EQ(t2.y, t.y);
    EXPECT_EQ(t2.z, t.z);
    // A write into a folder that does not exist fails and creates nothing.
    EXPECT_FALSE(
        modelBuilderSettings::writeModelBuilderConfiguration(r, t, NUX::OS::fromUtf8(folder.file("no/such/w.xml"))));
    // Looks at the topmost missing folder, so a write that made only part of the path before
    // failing would show too.
    EXPECT_FALSE(folder.exists("no"));
}

TEST(modelBuilderConfiguration, folderListingSkipsWhatDoesNotReadAndDefaultIsRepaired)
{
    appTestFolder folder;
    fs::create_directories(folder.path / "app");
    // The application gets this folder as its own; the configurations are then looked for below
    // it, in config/models.builder.
    application app(u"kestrel", u"test", folder.path / "app");
    std::vector<modelBuilderSettings::modelBuilderConfigurationDescriptor> configs;
    std::vector<wstring> names;

    // No folder yet: nothing, and the vectors are emptied.
    names.push_back(u"stale");
    EXPECT_FALSE(modelBuilderSettings::readConfiguration(&app, configs, names));
    EXPECT_TRUE(names.empty());

    // The repair creates the folder and a Default.xml with the defaults.
    EXPECT_TRUE(modelBuilderSettings::saveDefaultConfiguration(&app));
    const fs::path dir = folder.path / "app" / "config" / "models.builder";
    ASSERT_TRUE(fs::exists(dir / "Default.xml"));
    ASSERT_TRUE(modelBuilderSettings::readConfiguration(&app, configs, names));
    // Names are listed without their extension, and names and configs run in parallel: configs[0]
    // belongs to names[0].
    ASSERT_EQ(names, std::vector<wstring>{u"Default"});
    expectPoint(configs[0].rot, 5, 5, 5);
    expectPoint(configs[0].tra, 0.3f, 0.3f, 0.3f);

    // A valid Default.xml is left as it is; a broken one is rewritten.
    std::ofstream(dir / "Default.xml") << config(rot + tra);
    // Each stream is a temporary that closes at the end of its statement, so the content is on
    // disk before the next call reads the folder.
    std::ofstream(dir / "fast.xml") << config(rot + tra);
    std::ofstream(dir / "broken.xml") << config(tra);
    std::ofstream(dir / "notes.txt") << "not a configuration";
    // True is also the answer when there is nothing to repair.
    EXPECT_TRUE(modelBuilderSettings::saveDefaultConfiguration(&app));
    ASSERT_TRUE(modelBuilderSettings::readConfiguration(&app, configs, names));
    // The vectors are compared in order, so Default has to come before fast. broken.xml is left
    // out because it lacks the rotation.
    ASSERT_EQ(names, (std::vector<wstring>{u"Default", u"fast"}));
    expectPoint(configs[0].rot, 7.5f, 2.0f, 359.99f);

    // Opening the stream truncates the file, and the new text ends inside a tag, so it cannot be
    // parsed and the defaults of 5 and 0.3 must return.
    std::ofstream(dir / "Default.xml") << "<modelBuilderConfigurationDescriptor><TRA";
    EXPECT_TRUE(modelBuilderSettings::saveDefaultConfiguration(&app));
    ASSERT_TRUE(modelBuilderSettings::readConfiguration(&app, configs, names));
    ASSERT_EQ(names.front(), u"Default");
    expectPoint(configs[0].rot, 5, 5, 5);
    expectPoint(configs[0].tra, 0.3f, 0.3f, 0.3f);
}

TEST(modelBuilderConfiguration, typedNamesBecomePlainFileNamesOfTheFolder)
{
    // An empty result means the name is refused. Outer blanks are trimmed and inner ones kept; an
    // .xml ending in any case is not doubled, but ".xml" alone counts as a bare name and becomes
    // ".xml.xml". Path separators, a colon, the dot names and control characters are refused, so a
    // result cannot point outside the folder.
    const struct {
        const char16_t* typed;
        const char16_t* file;
    } cases[] = {
        {u"Fast", u"Fast.xml"},
        {u"  Slow steps  ", u"Slow steps.xml"},
        {u"Mine.XML", u"Mine.XML"},
        {u"x.Xml", u"x.Xml"},
        {u"abcd", u"abcd.xml"},
        {u".xml", u".xml.xml"},
        {u"a.xml", u"a.xml"},
        {u"", u""},
        {u"    ", u""},
        {u"../escape", u""},
        {u"sub/name", u""},
        {u"sub\\name", u""},
        {u"c:name", u""},
        {u".", u""},
        {u"..", u""},
        {u"tab\tname", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modelBuilderSettings::configurationFileName(c.typed), wstring(c.file))
            << NUX::OS::toUtf8(wstring(c.typed));
}
