/*
 * Exercises the application shell's settings, update check, message tables, crown numbering and
 * render-state changes through two small concrete subclasses. testApplication creates a
 * testSettings, which moves its common attributes between memory and a "settings" XML element, so
 * a test can go to disk and back. The tests that need files build temporary folders with the
 * process id in the name, which keeps parallel runs apart. The running version, the
 * XDG_CONFIG_HOME variable and the current application instance are shared by the whole process,
 * so a test that depends on one of them has to set it up itself.
 */
#include "framework_types/applicationInterface.h"

#include "engine_types/io/xmlNode.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/text/textConversion.h"
#include "framework_types/workSheet.h"
#include "platform/os/osAppInfo.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <unistd.h>

using NUX::wstring;
using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;

namespace {

// The program's settings object, as the application shell writes it: a
// "settings" element carrying the common attributes.
class testSettings : public applicationSettingsInterface {
public:
    bool open(const wstring& path) override
    {
        // Defaults go in before the file is tried, so a failed load leaves them in place and not
        // the values of an earlier one.
        setDefaultValue();
        xmlDocument document;
        if (!document.readFromFile(path))
            return false;
        xmlElement* element = document.findNode("settings");
        // Well-formed XML without a settings element counts as a failed load, just as an
        // unreadable file does.
        if (element == nullptr) {
            setDefaultValue();
            return false;
        }
        // One malformed attribute makes open() return false, although the good values beside it
        // have been taken over.
        return readCommonAttribs(element);
    }
    bool save(const wstring& path) override
    {
        xmlDocument document;
        NUX::IO::XML::xmlComment("Settings").connect(&document, true);
        xmlElement element("settings");
        // Nothing is written until the element is complete: a failure here returns before
        // writeToFile, so a file already at that path keeps its content.
        if (!writeCommonAttribs(&element))
            return false;
        element.connect(&document, true);
        return document.writeToFile(path);
    }
};

class testApplication : public applicationInterface {
public:
    testApplication() : applicationInterface(u"caption", u"1.0")
    {
        // Called from this constructor because a virtual call made while the base is being
        // constructed would not reach this class's override.
        createSettings();
        stateManager = new applicationStateManagerInterface(this);
    }
    void* getMainWindow() override { return nullptr; }
    void createSettings() override { settings = new testSettings(); }
};

// Gives a test an empty folder of its own. Leftovers under the same name are deleted first and the
// parent level is created as needed: scratch("rewrite") in process 4321 yields
// fw_settings_4321/rewrite under the temporary directory.
std::filesystem::path scratch(const char* name)
{
    auto dir = std::filesystem::temp_directory_path() / ("fw_settings_" + std::to_string(::getpid())) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Binary mode keeps the bytes as they are, so the result can be compared exactly. A file that
// cannot be opened yields an empty string.
std::string readAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The narrow form of the path is taken as UTF-8, so p has to hold UTF-8 text.
wstring wide(const std::filesystem::path& p)
{
    return NUX::OS::fromUtf8(p.string());
}

} // namespace

TEST(applicationSettings, partsSetTheirDefaultsAndKeepTheRest)
{
    applicationUpdateInterface update;
    update.url = u"http://127.0.0.1/version";
    // Both fields are moved off their initial values first: the 7 has to return to 1, while the
    // url has to survive the reset.
    update.checkSetting = 7;
    update.setDefaultValue();
    EXPECT_EQ(static_cast<int>(update.checkSetting), 1);
    EXPECT_EQ(update.url, u"http://127.0.0.1/version");

    applicationSkinInterface skin;
    // The skin part resets its value (3 back to 45) and sets its file name, but keeps the flag.
    skin.flag = true;
    skin.skinValue = static_cast<unsigned char>(3);
    skin.setDefaultValue();
    EXPECT_EQ(skin.skinFile, u"default.xml");
    EXPECT_EQ(static_cast<unsigned char>(skin.skinValue), 45);
    EXPECT_TRUE(static_cast<bool>(skin.flag));

    testSettings settings;
    EXPECT_EQ(settings.getPonticaSettingsInterface(), nullptr);
    EXPECT_EQ(static_cast<const testSettings&>(settings).getPonticaSettingsInterface(), nullptr);
    settings.productFolder = u"product";
    settings.text = u"kept";
    // Self-assignment: an operator= that cleared its target before copying would lose both
    // strings.
    settings = *&settings;
    EXPECT_EQ(settings.productFolder, u"product");
    EXPECT_EQ(settings.text, u"kept");

    testApplication application;
    EXPECT_EQ(application.getWorkSheet(), nullptr);
    wstring folder;
    application.setProductFolderData(u"data");
    application.getProductFolderData(folder);
    EXPECT_EQ(folder, u"data");
}

TEST(applicationSettings, commonAttributesRoundTripAndMalformedValuesAreReported)
{
    testSettings written;
    written.crownNumeration = static_cast<NUX::ulong32>(applicationSettingsInterface::CROWN_NUMERATION_UNIVERSAL);
    written.languageIndex = 2;
    // Mixes non-ASCII letters with characters XML has to escape, so the round trip covers encoding
    // and escaping together.
    written.strings[1] = wstring(u"\u00e9t\u00e9 <&>");
    // 0.1f has no exact binary form, so the exact comparison below holds only if the attribute
    // text carries enough digits to restore the same float.
    written.floats[0] = 0.1f;
    written.flags[8] = true;
    written.stages[1] = 12u;
    written.skin.skinValue = static_cast<unsigned char>(200);
    written.flagsValue = NUX::SYSTEM::flags<int>(0x55);
    written.orthoFolder = u"ortho";
    written.colorsD[5] = NUX::CORE::color(1, 2, 3, 4);
    written.colorsA[0] = NUX::CORE::color(250, 0, 128);
    xmlElement element("settings");
    ASSERT_TRUE(written.writeCommonAttribs(&element));

    testSettings read;
    // The element goes straight from writer to reader without a file, which limits this check to
    // the conversion of the attributes.
    ASSERT_TRUE(read.readCommonAttribs(&element));
    EXPECT_EQ(static_cast<NUX::ulong32>(read.crownNumeration), 1u);
    EXPECT_EQ(read.languageIndex, 2);
    EXPECT_EQ(read.strings[1].cV(), written.strings[1].cV());
    EXPECT_EQ(static_cast<float>(read.floats[0]), 0.1f);
    EXPECT_TRUE(static_cast<bool>(read.flags[8]));
    EXPECT_EQ(static_cast<unsigned int>(read.stages[1]), 12u);
    EXPECT_EQ(static_cast<unsigned char>(read.skin.skinValue), 200);
    EXPECT_EQ(read.flagsValue.cV().getMask(), 0x55);
    EXPECT_EQ(read.orthoFolder, u"ortho");
    EXPECT_TRUE(read.colorsD[5].cV() == NUX::CORE::color(1, 2, 3, 4));
    EXPECT_TRUE(read.colorsA[0].cV() == NUX::CORE::color(250, 0, 128));
    // colorC was not set on the writing side, so it has to arrive as its default, opaque white.
    EXPECT_TRUE(read.colorC.cV() == NUX::CORE::color(255, 255, 255, 255));

    xmlElement bad("settings");
    // Two values that must be refused, a word where a number belongs and 300, which exceeds the
    // 255 an unsigned char can hold, next to one valid flag.
    bad.setAttribute("Language", "three");
    bad.setAttribute("SkinValue", "300");
    bad.setAttribute("Bool0", "1");
    testSettings target;
    // Starts from 1 because the default is 0: finding 1 afterwards proves that a refused value
    // leaves the current one alone and does not reset it.
    target.languageIndex = 1;
    EXPECT_FALSE(target.readCommonAttribs(&bad));
    EXPECT_EQ(target.languageIndex, 1);
    EXPECT_EQ(static_cast<unsigned char>(target.skin.skinValue), 45);
    EXPECT_TRUE(static_cast<bool>(target.boolValue0)); // the good value is still read
    // A null element is reported as a failure in the same way as a malformed one.
    EXPECT_FALSE(target.readCommonAttribs(nullptr));

    // The volatile values reset with a new case, the others stay.
    read.onNew();
    // This slot was read as 12, so the 0 comes from onNew().
    EXPECT_EQ(static_cast<unsigned int>(read.stages[1]), 0u);
    EXPECT_EQ(read.languageIndex, 2);
}

TEST(applicationSettings, openAndRewriteKeepsAnUnreadableFile)
{
    const auto dir = scratch("rewrite");
    testApplication application;

    // Missing file: written with the defaults.
    const auto missing = dir / "application.settings.xml";
    // The result tells whether a file was read, not whether one was written: it is false here even
    // though the defaults reach the disk.
    EXPECT_FALSE(application.openAndRewriteSettings(wide(missing)));
    ASSERT_TRUE(std::filesystem::exists(missing));

    // Good file: read, then rewritten holding the values read.
    application.settings->languageIndex = 1;
    ASSERT_TRUE(application.settings->save(wide(missing)));
    // Memory goes back to index 0, so the 1 found after the next call can only come from the file.
    application.settings->setDefaultValue();
    EXPECT_TRUE(application.openAndRewriteSettings(wide(missing)));
    EXPECT_EQ(application.settings->languageIndex, 1);

    // Unreadable file: defaults in memory, the file left exactly as it was.
    const auto broken = dir / "broken.xml";
    // The tag is never closed, so parsing fails. Its Language value equals the index still in
    // memory, and the 0 expected below shows that neither of them survives.
    const std::string garbage = "<settings Language=\"1\"";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // application opens the file.
    std::ofstream(broken, std::ios::binary) << garbage;
    EXPECT_FALSE(application.openAndRewriteSettings(wide(broken)));
    EXPECT_EQ(application.settings->languageIndex, 0);
    EXPECT_EQ(readAll(broken), garbage);
    std::filesystem::remove_all(dir);
}

TEST(applicationSettings, messagesComeFromTheCurrentLanguageTable)
{
    testApplication application;
    // The outer index is the language and the inner one the message number: language 1 with
    // message 1 gives "Enregistrer".
    application.languageTables = {{u"Open", u"Save"}, {u"Ouvrir", u"Enregistrer"}};
    EXPECT_EQ(application.getText(1), u"Save");
    application.settings->languageIndex = 1;
    EXPECT_EQ(application.getText(0), u"Ouvrir");
    EXPECT_EQ(application.getTextUtf8(1), "Enregistrer");
    // An index outside the tables gives an empty text, whether it is the message number or the
    // language that is too high, or the language that is negative.
    EXPECT_TRUE(application.getText(2).empty());
    application.settings->languageIndex = 5;
    EXPECT_TRUE(application.getText(0).empty());
    application.settings->languageIndex = -1;
    EXPECT_TRUE(application.getText(0).empty());
}

TEST(applicationSettings, crownNumbersOfBothSchemes)
{
    const auto FDI = applicationSettingsInterface::CROWN_NUMERATION_FDI;
    const auto UNI = applicationSettingsInterface::CROWN_NUMERATION_UNIVERSAL;
    // Positions run from 0 to 15 along a jaw. In FDI numbers the first digit is the quadrant and
    // the second counts outward from the midline, so the upper jaw falls from 18 to 11 over
    // positions 0 to 7 and then rises from 21.
    EXPECT_EQ(workSheet::getCrownNumber(workSheet::UPPER_CROWN, FDI, 0), 18u);
    EXPECT_EQ(workSheet::getCrownNumber(workSheet::UPPER_CROWN, FDI, 7), 11u);
    EXPECT_EQ(workSheet::getCrownNumber(workSheet::UPPER_CROWN, FDI, 8), 21u);
    EXPECT_EQ(workSheet::getCrownNumber(workSheet::LOWER_CROWN, FDI, 0), 48u);
    EXPECT_EQ(workSheet::getCrownNumber(workSheet::LOWER_CROWN, FDI, 15), 38u);
    // Universal numbers rise from 1 along the upper jaw but fall along the lower one, from 32 at
    // position 0 to 17 at position 15.
    EXPECT_EQ(workSheet::getCrownNumber(workSheet::UPPER_CROWN, UNI, 0), 1u);
    EXPECT_EQ(workSheet::getCrownNumber(workSheet::LOWER_CROWN, UNI, 0), 32u);
    EXPECT_EQ(workSheet::getCrownNumber(workSheet::LOWER_CROWN, UNI, 15), 17u);
    for (auto scheme : {FDI, UNI})
        for (unsigned int jaw = 0; jaw < 2; ++jaw)
            for (unsigned int p = 0; p < 16; ++p) {
                // The jaw comes back through the third argument. Since it starts as UPPER_CROWN,
                // the lower-jaw rounds pass only if the call writes it.
                workSheet::CROWN_SET set = workSheet::UPPER_CROWN;
                const auto n = workSheet::getCrownNumber(static_cast<workSheet::CROWN_SET>(jaw), scheme, p);
                EXPECT_EQ(workSheet::getCrownIndexFromNumber(scheme, n, set), p);
                EXPECT_EQ(static_cast<unsigned int>(set), jaw);
            }
    workSheet::CROWN_SET set = workSheet::UPPER_CROWN;
    // Quadrant 1 has no ninth tooth, so 19 belongs to no position and the result is the all-ones
    // marker.
    EXPECT_EQ(workSheet::getCrownIndexFromNumber(FDI, 19, set), 0xFFFFFFFFu);
}

TEST(applicationSettings, applicationInfoGoesToTheStore)
{
    // The folder becomes XDG_CONFIG_HOME before the application writes anything, so the entries
    // stay out of the user's own configuration.
    const auto dir = scratch("appinfo");
    ::setenv("XDG_CONFIG_HOME", dir.string().c_str(), 1);
    testApplication application;
    EXPECT_TRUE(application.setApplicationInfoIntoRegistry(u"fwTestApp", u"2.1"));
    EXPECT_EQ(NUX::OS::readAppInfo("fwTestApp", "Version").value_or(""), "2.1");
    // The path is stored as well, although the caller passes only a name and a version.
    EXPECT_FALSE(NUX::OS::readAppInfo("fwTestApp", "Path").value_or("").empty());
    // A name that would lead out of the store's folder is refused.
    EXPECT_FALSE(application.setApplicationInfoIntoRegistry(u"../escape", u"1"));
    std::filesystem::remove_all(dir);
}

TEST(applicationSettings, materialChangesOfADisplayedMesh)
{
    using namespace NUX::RENDERING::RENDERSTATE;
    testSettings settings;
    meshRenderStates states;
    // The flag selects the colour-material mode: true gives ambient and diffuse, false gives none.
    // The last argument is the alpha: 255 leaves blending off, while the 150 used below enables it
    // and goes into the front and back diffuse colours.
    settings.changeMeshRendering(&states, applicationSettingsInterface::FACE_MATERIAL_BRACKET, true, 255);
    EXPECT_EQ(states.material.diffuse.cV(), settings.materials[applicationSettingsInterface::FACE_MATERIAL_BRACKET]
                                                .diffuse.cV());
    EXPECT_EQ(states.colorMaterial.mode, COLOR_MATERIAL_AMBIENT_AND_DIFFUSE);
    EXPECT_FALSE(states.blend.enabled);

    settings.changeMeshRendering(&states, applicationSettingsInterface::FACE_MATERIAL_MODEL, false, 150);
    EXPECT_EQ(states.material.diffuse.cV().a, 150);
    EXPECT_EQ(states.material.backDiffuse.cV().a, 150);
    EXPECT_TRUE(states.blend.enabled);
    EXPECT_EQ(states.colorMaterial.mode, COLOR_MATERIAL_NONE);
    // The settings' own material is not touched by the alpha.
    EXPECT_EQ(settings.materials[0].diffuse.cV().a, 255);

    // An unknown kind, a null record and a mesh without render states change nothing.
    const NUX::CORE::color before = states.material.diffuse.cV();
    // Alpha 9 differs from the 150 now in the record, so a write in spite of the unknown kind
    // would show in the comparison.
    settings.changeMeshRendering(&states, static_cast<applicationSettingsInterface::FACE_MATERIAL_TYPE>(40), true, 9);
    EXPECT_EQ(states.material.diffuse.cV(), before);
    // The casts select the overload. There is no state to compare here; the calls only have to
    // return.
    settings.changeMeshRendering(static_cast<meshRenderStates*>(nullptr), true);
    settings.changeMeshRendering(static_cast<NUX::MESH::meshInterface*>(nullptr),
                                 applicationSettingsInterface::FACE_MATERIAL_MODEL, true, 255);
}

TEST(applicationSettings, captionAndWritableApplicationFolder)
{
    // An application may already exist at this point, so a caption is accepted only if the current
    // instance really is an applicationInterface.
    EXPECT_TRUE(applicationInterface::findCaption().empty() ||
                dynamic_cast<applicationInterface*>(NUX::SYSTEM::application::getInstance()) != nullptr);
    {
        // The block ends this application's life, after which findCaption() has to return an empty
        // text again.
        testApplication app;
        EXPECT_EQ(applicationInterface::findCaption(), u"caption");
        const auto folder = scratch("admin");
        // The answer depends on the folder passed in: true for the one just created, false for a
        // subfolder that does not exist.
        EXPECT_TRUE(app.checkAdminRights(wide(folder)));
        EXPECT_FALSE(app.checkAdminRights(wide(folder / "missing")));
    }
    EXPECT_TRUE(applicationInterface::findCaption().empty());
}

TEST(applicationSettings, materialChangesReachARealModelsRenderStates)
{
    testSettings settings;
    NUX::MESH::EDITING::editMeshNode model;
    model.makeCube();
    // This overload takes a mesh and works on the render states of the model itself. Alpha 120
    // makes the model translucent, and 255 further down makes it opaque again.
    settings.changeMeshRendering(&model, applicationSettingsInterface::FACE_MATERIAL_MODEL, false, 120);
    EXPECT_EQ(model.getMeshMaterial()->material.diffuse.cV().a, 120);
    EXPECT_TRUE(model.isTranslucent());
    EXPECT_TRUE(model.getMeshMaterial()->blend.enabled);
    settings.changeMeshRendering(&model, applicationSettingsInterface::FACE_MATERIAL_MODEL, true, 255);
    EXPECT_FALSE(model.isTranslucent());
    EXPECT_EQ(model.getMeshMaterial()->colorMaterial.mode, NUX::RENDERING::RENDERSTATE::COLOR_MATERIAL_AMBIENT_AND_DIFFUSE);

    settings.setMeshRenderFlags(NUX::MESH::meshInterface::RENDER_WIREFRAME);
    EXPECT_EQ(settings.getMeshRenderFlags(), NUX::MESH::meshInterface::RENDER_WIREFRAME);
    // The named accessors write through to numbered slots, here flags[6] and, below, stages[1],
    // which is the slot onNew() clears.
    settings.showBone() = true;
    EXPECT_TRUE(settings.flags[6].cV());
    settings.lowerStageSelection() = 3u;
    EXPECT_EQ(settings.stages[1].cV(), 3u);
}

TEST(applicationSettings, updateCheckComparesTheVersionFileWithTheProgram)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("nux_update_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    applicationUpdateInterface::setRunningVersion("2.4.1");
    applicationUpdateInterface update;
    struct versionCase {
        std::string text;
        applicationUpdateInterface::CHECK_UPDATE_RESULT expected;
    };
    const versionCase cases[] = {
        {"2.4.1\n", applicationUpdateInterface::UPDATE_NONE},
        {"2.4\n", applicationUpdateInterface::UPDATE_NONE},
        {"2.10.0\nnotes\n", applicationUpdateInterface::UPDATE_AVAILABLE},
        {"2.4.1.1", applicationUpdateInterface::UPDATE_AVAILABLE},
        {"1.9.9", applicationUpdateInterface::UPDATE_NONE},
        // The caller's number is the running build: the same version of a
        // later build is an update, of the same or an earlier one is not.
        {"2.4.1 101\n", applicationUpdateInterface::UPDATE_AVAILABLE},
        {"2.4.1 100\n", applicationUpdateInterface::UPDATE_NONE},
        {"2.4.1\t99\r\n", applicationUpdateInterface::UPDATE_NONE},
        {"2.4.0 900\n", applicationUpdateInterface::UPDATE_NONE},
        // Release notes of any length after the first line are no error.
        {"2.4.2\n" + std::string(150, '\n'), applicationUpdateInterface::UPDATE_AVAILABLE},
        {"no version here", applicationUpdateInterface::UPDATE_ERROR},
        {"", applicationUpdateInterface::UPDATE_ERROR},
    };
    int i = 0;
    for (const versionCase& c : cases) {
        const std::filesystem::path file = dir / ("v" + std::to_string(i++) + ".txt");
        std::ofstream(file) << c.text;
        wstring url;
        NUX::IO::utf8ToUtf16(file.string(), url);
        // Every case runs twice, as a plain path and as a file URL, with 100 as the running build.
        // The file's text is added to the failure message to identify the case.
        EXPECT_EQ(update.checkUpdate(url, 100), c.expected) << c.text;
        url.clear();
        NUX::IO::utf8ToUtf16("file://" + file.string(), url);
        EXPECT_EQ(update.checkUpdate(url, 100), c.expected) << "file URL: " << c.text;
    }
    wstring url;
    // The .invalid top-level domain is reserved and never resolves, so the test depends on no
    // network and reaches no real host.
    NUX::IO::utf8ToUtf16("https://example.invalid/version.txt", url);
    EXPECT_EQ(update.checkUpdate(url, 100), applicationUpdateInterface::UPDATE_ERROR) << "nothing is fetched";
    url.clear();
    // A version file that cannot be read is an error and not "no update", so the caller can tell
    // the two apart.
    NUX::IO::utf8ToUtf16((dir / "missing.txt").string(), url);
    EXPECT_EQ(update.checkUpdate(url, 100), applicationUpdateInterface::UPDATE_ERROR);
    // The version is set through a static call and outlives this test, so 2.4.1 is replaced before
    // other tests run.
    applicationUpdateInterface::setRunningVersion("1.0.0");
    std::filesystem::remove_all(dir);
}
