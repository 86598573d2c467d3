/*
 * Runs the application object without a main window on a temporary folder and checks what it
 * reads, writes and deletes there. The tests put settings or case files in place, construct the
 * application or call onNew, then compare the files left on disk with the values in memory. In
 * each test the folder is declared before the application, so it is removed only after the
 * application has been destroyed.
 */
#include "app/application.h"

#include "platform/os/osText.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

TEST(application, startUpWritesBothSettingsFilesWithTheSameDefaults)
{
    appTestFolder folder;
    {
        application app(u"kestrel", u"test", folder.path);
        EXPECT_EQ(app.getSettings()->modelsBuilder.defaultConfigurationName, u"Default");
        ASSERT_NE(app.getWorkSheet(), nullptr);
        EXPECT_EQ(app.getWorkSheet()->application, &app);
        EXPECT_EQ(app.stateManager->owner, &app);
        EXPECT_EQ(app.getMainWindow(), nullptr);
    }
    // Both files must exist before they are compared, since two missing files would read as equal
    // empty strings.
    ASSERT_TRUE(folder.exists("application.default.settings.xml"));
    ASSERT_TRUE(folder.exists("application.settings.xml"));
    EXPECT_EQ(folder.read("application.default.settings.xml"), folder.read("application.settings.xml"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path / "config" / "exporter"));
}

TEST(application, onlyTheUserSettingsFileCountsOverTheBuiltInDefaults)
{
    appTestFolder folder;
    folder.write("application.default.settings.xml",
                 "<settings Language=\"3\"><modelsBuilderSettingsDescriptor DefaultConfigurationName=\"Wide\"/>"
                 "</settings>");
    // This file leaves out both values, so a result of 3 or Wide could only have come from the
    // defaults file.
    folder.write("application.settings.xml",
                 "<settings><modelsBuilderSettingsDescriptor/></settings>");
    application app(u"kestrel", u"test", folder.path);
    EXPECT_EQ(app.getSettings()->languageIndex, 0);
    EXPECT_EQ(app.getSettings()->modelsBuilder.defaultConfigurationName, u"Default");
    // The defaults file is read and normalised, keeping its values.
    EXPECT_NE(folder.read("application.default.settings.xml").find("Wide"), std::string::npos);
}

TEST(application, userSettingsAreReadAndAnUnreadableFileIsLeftAlone)
{
    appTestFolder folder;
    folder.write("application.settings.xml",
                 "<settings Language=\"2\"><modelsBuilderSettingsDescriptor DefaultConfigurationName=\"Tight\"/>"
                 "</settings>");
    // The unclosed tag makes this file unparsable; it must stay as it is and not disturb the
    // values read from the user's file.
    folder.write("application.default.settings.xml", "<settings broken");
    application app(u"kestrel", u"test", folder.path);
    EXPECT_EQ(app.getSettings()->languageIndex, 2);
    EXPECT_EQ(app.getSettings()->modelsBuilder.defaultConfigurationName, u"Tight");
    EXPECT_EQ(folder.read("application.default.settings.xml"), "<settings broken");
}

TEST(application, resetDeletesOnlyTheProgramsWorkFiles)
{
    appTestFolder folder;
    application app(u"kestrel", u"test", folder.path);
    for (const char* name : {"u.m", "l.m", "export_upper.ocd", "notes.md", "movie.mp4", "keep.tmp"})
        folder.write(name, "x");
    // The write helper creates no folders, so they are made first. Img must go with its nested
    // content, while other/u.m shares its name with a deleted file but must stay because it lies
    // in a subfolder.
    std::filesystem::create_directories(folder.path / "Img" / "sub");
    folder.write("Img/sub/a.png", "x");
    std::filesystem::create_directories(folder.path / "other");
    folder.write("other/u.m", "x");

    // Both settings are moved off their expected defaults, so the checks can tell the flag that
    // onNew clears from the language it keeps.
    app.getSettings()->volatileFlag = true;
    app.getSettings()->languageIndex = 1;
    app.onNew();

    for (const char* name : {"u.m", "l.m", "export_upper.ocd", "Img"})
        EXPECT_FALSE(folder.exists(name)) << name;
    for (const char* name : {"notes.md", "movie.mp4", "keep.tmp", "other/u.m", "application.settings.xml"})
        EXPECT_TRUE(folder.exists(name)) << name;
    EXPECT_FALSE(app.getSettings()->volatileFlag);
    EXPECT_EQ(app.getSettings()->languageIndex, 1);
    EXPECT_EQ(app.getWorkSheet()->modelSets.size(), 1u);
    EXPECT_EQ(static_cast<NUX::ulong32>(app.getWorkSheet()->shownArches), 2u);
}

TEST(application, itsWorkSheetReadsACaseThroughTheStateManagersProgress)
{
    appTestFolder folder;
    application app(u"kestrel", u"test", folder.path);
    // Two model sets and the id 8 differ from the state after onNew, one set and id 0, so the last
    // checks show that the case was dropped.
    folder.write("case.xml", "<CASE Id=\"8\" Version=\"2\"><ModelSets><ModelSet0/><ModelSet1/></ModelSets></CASE>");
    ASSERT_TRUE(app.getOrthoWorkSheet()->openCaseFromXMLFile(NUX::OS::fromUtf8(folder.file("case.xml")), nullptr));
    EXPECT_EQ(app.getWorkSheet()->modelSets.size(), 2u);
    app.onNew();
    EXPECT_EQ(app.getWorkSheet()->modelSets.size(), 1u);
    EXPECT_EQ(app.getWorkSheet()->caseId, 0);
}
