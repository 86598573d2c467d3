/*
 * Checks the settings of tooth work: a table of configurations by work type, axis and material,
 * held in memory and kept as XML files. The tests build a settings object either on a folder that
 * does not exist, to look at the built-in defaults, or on a scratch folder, to follow values to
 * disc and back. Comparisons run through two helpers, one for a single ranged value and one for
 * two whole tables. Tests with files of their own must build the settings object first, because
 * its constructor makes the folders the files go into.
 */
#include "restoration/settings/toothSettingsInterface.h"

#include "engine_types/io/xmlNode.h"
#include "tests/restoration/restorationFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace NUX::PONTICA;
using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
using restorationFixtures::scratchFolder;
namespace fs = std::filesystem;

namespace {

using config = toothSettingsInterface::toothWorkConfigurationTypeInterface;

// Gives a test an application folder with an empty "config" inside. That folder is the
// precondition for the settings constructor to create its own "pontica" tree; a test that wants
// the opposite case has to remove it again.
struct settingsFolder : ::testing::Test {
    scratchFolder app{"settings"};
    void SetUp() override { fs::create_directory(app.path() / "config"); }
    // One file holds one work type on one axis, so the material is no part of the path: it is an
    // element inside the file.
    fs::path file(int type, int axis) const
    {
        return app.path() / "config" / "pontica" / axisFolderName(axis) /
               (std::string(configurationFileBaseName(type)) + ".xml");
    }
    // The temporary stream closes at the end of the statement, so the text is on disc before the
    // next line runs. The stream creates no folders and a failed open is silent: call this after a
    // settings object has been built on the same folder.
    void writeFile(int type, int axis, const std::string& text) const { std::ofstream(file(type, axis)) << text; }
};

// One argument serves for both the value and its default, so this suits untouched entries and not
// edited ones. The order is value, min, max, step, while the parameter's own set() takes value,
// max, min.
void expectRange(const floatParameterConfigurationType& p, float value, float min, float max, float step)
{
    EXPECT_FLOAT_EQ(p.value.cV(), value);
    EXPECT_FLOAT_EQ(p.defaultValue.cV(), value);
    EXPECT_FLOAT_EQ(p.minValue.cV(), min);
    EXPECT_FLOAT_EQ(p.maxValue.cV(), max);
    EXPECT_FLOAT_EQ(p.stepSize.cV(), step);
}

// Every float and bool value of two settings objects.
void expectSameValues(const toothSettingsInterface& a, const toothSettingsInterface& b)
{
    // Seventy entries are seven work types of ten each, an entry's place being type * 10 plus a
    // number from 0 to 9 for axis and material.
    for (int i = 0; i < 70; ++i)
        for (int p = 0; p < propertyCount; ++p) {
            const auto* x = a.configurationTable[i]->propertyTable[p];
            const auto* y = b.configurationTable[i]->propertyTable[p];
            // The dynamic type of the left entry decides how the pair is compared, and the right
            // one is cast unchecked: both tables must hold the same kind of parameter at the same
            // index. Kinds other than float and bool are passed over, and of a float the minimum
            // and the default are not compared.
            if (const auto* f = dynamic_cast<const floatParameterConfigurationType*>(x)) {
                const auto* g = static_cast<const floatParameterConfigurationType*>(y);
                // A fatal assertion in a helper leaves the helper and not the test, so the
                // comparison stops at the first difference while the caller goes on.
                ASSERT_EQ(f->value.cV(), g->value.cV()) << i << " " << propertyName(p);
                ASSERT_EQ(f->maxValue.cV(), g->maxValue.cV()) << i << " " << propertyName(p);
                ASSERT_EQ(f->stepSize.cV(), g->stepSize.cV()) << i << " " << propertyName(p);
            } else if (const auto* bo = dynamic_cast<const boolParameterConfigurationType*>(x)) {
                ASSERT_EQ(bo->value.cV(), static_cast<const boolParameterConfigurationType*>(y)->value.cV());
            }
        }
}

} // namespace

// The use flags decide what is saved: the count of flags set for a type must equal the count of
// elements written for it.
TEST(toothWorkConfiguration, useFlagsFollowTheWorkType)
{
    // Runs one past the seven types that have entries in the settings table, to show that such a
    // type simply uses nothing.
    for (int type = 0; type <= 7; ++type) {
        config c;
        c.setPropertyToUse(TOOTH_RECONSTRUCTION_TYPE(type));
        int used = 0;
        for (int p = 0; p < propertyCount; ++p)
            used += c.propertyToUse[p].cV() ? 1 : 0;
        // Indexed by work type: type 0 uses 18 properties, type 3 five, type 4 four, and types 5
        // to 7 none, so their saved element stays empty.
        const int expected[] = {18, 17, 17, 5, 4, 0, 0, 0};
        EXPECT_EQ(used, expected[type]) << type;
        xmlElement parent("Properties");
        c.saveToXML(&parent);
        EXPECT_EQ(parent.getSlavesCount(), used) << "one element per used property";
    }
    // The pair of flags behind a later file test: a reduced pontic has a shrinking value but no
    // drill diameter, so the latter is left out when its file is written.
    config pontic;
    pontic.setPropertyToUse(TRT_REDUCED_PONTIC);
    EXPECT_TRUE(pontic.propertyToUse[TPT_SHIRINKING].cV());
    EXPECT_FALSE(pontic.propertyToUse[TPT_DRILL_DIAMETER].cV());
}

// The property table holds pointers to the configuration's own members. A copy that took over the
// pointers as they are would still aim at the source, and an edit through the copy's table would
// change the shared settings.
TEST(toothWorkConfiguration, copyHasItsOwnTable)
{
    toothSettingsInterface settings("/nonexistent-folder-for-tests");
    config copy(*settings.configuration(TRT_COPING, 0, MT_ZIRCONIA));
    // Written through the table and read back below through the member, so the test also shows
    // that the copy's table points into the copy.
    static_cast<floatParameterConfigurationType*>(copy.propertyTable[TPT_MIN_THICKNESS])->value = 0.99f;
    EXPECT_FLOAT_EQ(settings.configuration(TRT_COPING, 0, MT_ZIRCONIA)->minThickness.value.cV(), 0.6f);
    EXPECT_FLOAT_EQ(copy.minThickness.value.cV(), 0.99f);
}

TEST(toothSettingsDefaults, factoryValues)
{
    toothSettingsInterface s("/nonexistent-folder-for-tests");
    // The arguments of configuration() are work type, axis and material, with axis 0 for 3-4 axis
    // and 1 for 5 axis or laser.
    expectRange(s.configuration(TRT_ANATOMIC_CROWN, 1, MT_ZIRCONIA)->cementGapThickness, 0.08f, 0.2f, 1, 0.05f);
    // The axis alone can change a default: the same offset coping in composite starts at 1.5 on
    // axis 0 and at 0.5 on axis 1.
    expectRange(s.configuration(TRT_OFFSET_COPING, 0, MT_COMPOSITE)->minThickness, 1.5f, 1.5f, 2, 0.1f);
    expectRange(s.configuration(TRT_OFFSET_COPING, 1, MT_COMPOSITE)->minThickness, 0.5f, 0.5f, 2, 0.1f);
    expectRange(s.configuration(TRT_COPING, 1, MT_NP_METAL_LASER)->horizCrownBorder, 0.1f, 0.1f, 0.5f, 0.05f);
    expectRange(s.configuration(TRT_COPING, 0, MT_PMMA)->horizCrownBorder, 0.2f, 0.1f, 0.5f, 0.05f);
    expectRange(s.configuration(TRT_REDUCED_PONTIC, 0, MT_PMMA)->shrinking, 1.2f, 0, 3, 0.1f);
    expectRange(s.configuration(TRT_REDUCED_PONTIC, 1, MT_ZIRCONIA)->drillDiameter, 0.8f, 0, 3, 0.1f);
    expectRange(s.configuration(TRT_COPING, 0, MT_ZIRCONIA)->angleBorder, 60, 0, 90, 5);
    expectRange(s.configuration(TRT_ANATOMIC_CROWN, 0, MT_NP_METAL)->extraCement, 0, -0.5f, 0.5f, 0.05f);
    expectRange(s.configuration(TRT_ANATOMIC_CROWN, 0, MT_NP_METAL)->crossSectionConnector, 9, 6, 30, 5);

    // What the table leaves out stays zero, including the laser material of 3-4 axis milling.
    for (int type : {TRT_ANATOMIC_PONTIC, TRT_MISSING_TOOTH, TRT_ANTAGONIST})
        for (int i = 0; i < 10; ++i)
            expectRange(s.configurationTable[type * 10 + i]->crossSectionConnector, 0, 0, 0, 0);
    expectRange(s.configuration(TRT_COPING, 0, MT_NP_METAL_LASER)->minThickness, 0, 0, 0, 0);
    // The flags lie in two groups of five, one for each axis, so the same material is found five
    // places further on for 5 axis or laser.
    EXPECT_FALSE(s.materialToUse[MT_NP_METAL_LASER].cV());
    EXPECT_TRUE(s.materialToUse[5 + MT_NP_METAL_LASER].cV());

    // Every float set by the defaults has value == defaultValue; the defaults
    // overwrite what they name and keep shades and scan switches.
    auto& c = *s.configuration(TRT_COPING, 0, MT_ZIRCONIA);
    // Three edits before the defaults are set again: the colour and the scan switch must survive,
    // while the float goes from 2.5 back to 1.0.
    c.color.set(COLOR_B2);
    c.separateScan.set(true);
    c.cementGapStart.value = 2.5f;
    s.setDefaultValue();
    EXPECT_EQ(c.color.value.cV(), unsigned(COLOR_B2));
    EXPECT_TRUE(c.separateScan.value.cV());
    EXPECT_FLOAT_EQ(c.cementGapStart.value.cV(), 1.0f);
    // This object gets the defaults from its constructor and once more by the call, the other from
    // its constructor alone. Equal tables show that repeating the call changes nothing that is
    // compared.
    toothSettingsInterface once("/nonexistent-folder-for-tests");
    once.setDefaultValue();
    toothSettingsInterface twice("/nonexistent-folder-for-tests");
    expectSameValues(once, twice);
}

TEST_F(settingsFolder, foldersAreCreatedAndFourteenFilesWritten)
{
    toothSettingsInterface s(app.str());
    EXPECT_TRUE(fs::is_directory(app.path() / "config" / "pontica" / "3-4 axis"));
    EXPECT_TRUE(fs::is_directory(app.path() / "config" / "pontica" / "5 axis or laser"));
    EXPECT_TRUE(s.readFromXmlFile()); // nothing there: the defaults stay
    // A second object on the same folder serves as reference, which is possible because no file
    // has been written yet.
    expectSameValues(s, toothSettingsInterface(app.str()));

    EXPECT_TRUE(s.writeToXmlFile());
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(app.path() / "config" / "pontica"))
        files += e.is_regular_file() ? 1 : 0;
    // Seven work types times two axis folders.
    EXPECT_EQ(files, 14);

    xmlDocument doc;
    ASSERT_TRUE(doc.readFromFile(file(TRT_OFFSET_COPING, 1).string()));
    // The comment stands beside the root element and not inside it, so the search goes over the
    // nodes of the document.
    bool comment = false;
    for (int i = 0; i < doc.getSlavesCount(); ++i)
        comment = comment || (doc.getSlaveAtIndex(i)->getType() == NUX::IO::XML::XML_NODE_COMMENT &&
                              doc.getSlaveAtIndex(i)->getValue() == "offsetCopingConfiguration_5_axis_or_laser");
    EXPECT_TRUE(comment);
    xmlElement* root = doc.getRootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getValue(), "settings");
    // The laser material gets an element in the 5 axis file alone; the 3-4 axis file is checked
    // for its absence below.
    EXPECT_NE(root->findNode("np_metal_laser"), nullptr);
    xmlDocument threeFour;
    ASSERT_TRUE(threeFour.readFromFile(file(TRT_OFFSET_COPING, 0).string()));
    EXPECT_EQ(threeFour.getRootElement()->findNode("np_metal_laser"), nullptr);
    // The levels of a file are the root, the material, the property, and then an element named
    // after the parameter's type that carries the numbers.
    const xmlElement* gap = threeFour.getRootElement()->findNode("pmma")->findNode("cementGapThickness");
    ASSERT_NE(gap, nullptr);
    EXPECT_NE(gap->findNode("floatParameterConfigurationType"), nullptr);
    EXPECT_NE(threeFour.getRootElement()->findNode("pmma")->findNode("implant"), nullptr);
}

TEST_F(settingsFolder, withoutConfigFolderNothingIsCreated)
{
    // Removes what SetUp made. fs::remove takes a folder only when it is empty, so this has to
    // come before anything is put into it.
    fs::remove(app.path() / "config");
    toothSettingsInterface s(app.str());
    EXPECT_FALSE(fs::exists(app.path() / "config"));
    EXPECT_TRUE(s.writeToXmlFile()); // answers true whatever the disc did
}

TEST_F(settingsFolder, editedValueSurvivesWriteAndRead)
{
    toothSettingsInterface s(app.str());
    s.configuration(TRT_ANATOMIC_CROWN, 1, MT_PMMA)->cementGapThickness.value = 0.07f;
    s.configuration(TRT_REDUCED_PONTIC, 0, MT_COMPOSITE)->color.set(COLOR_C1);
    s.writeToXmlFile();

    // A fresh object starts from the defaults, so the edited values can reach it only through the
    // files.
    toothSettingsInterface r(app.str());
    r.readFromXmlFile();
    EXPECT_FLOAT_EQ(r.configuration(TRT_ANATOMIC_CROWN, 1, MT_PMMA)->cementGapThickness.value.cV(), 0.07f);
    EXPECT_EQ(r.configuration(TRT_REDUCED_PONTIC, 0, MT_COMPOSITE)->color.value.cV(), unsigned(COLOR_C1));
    // Puts the two edits back to their defaults; whatever still differs afterwards would have been
    // changed by writing and reading.
    r.configuration(TRT_ANATOMIC_CROWN, 1, MT_PMMA)->cementGapThickness.value = 0.08f;
    r.configuration(TRT_REDUCED_PONTIC, 0, MT_COMPOSITE)->color.set(COLOR_NONE);
    expectSameValues(r, toothSettingsInterface("/nonexistent-folder-for-tests"));
}

TEST_F(settingsFolder, readerTakesOnlyWhatTheFileHolds)
{
    // Built before the files are written, since its constructor creates the axis folders they
    // need.
    toothSettingsInterface s(app.str());
    const auto defaults = toothSettingsInterface("/nonexistent-folder-for-tests");
    // One property of one material in the anatomic crown file.
    writeFile(TRT_ANATOMIC_CROWN, 0, R"(<settings><zirconia><minThickness>
        <floatParameterConfigurationType Value="0.9" DefaultValue="0.8" MaxValue="1" MinValue="0.2" StepSize="0.05"/>
        </minThickness></zirconia><unknown/></settings>)");
    // A 3-4 axis laser element is read, though never written.
    writeFile(TRT_COPING, 0, R"(<settings><np_metal_laser><minThickness>
        <floatParameterConfigurationType Value="0.45" DefaultValue="0.45" MaxValue="1" MinValue="0.3" StepSize="0.05"/>
        </minThickness></np_metal_laser></settings>)");
    // Not used by a reduced pontic, read all the same.
    writeFile(TRT_REDUCED_PONTIC, 1, R"(<settings><pmma><drillDiameter>
        <floatParameterConfigurationType Value="1.5" DefaultValue="1.5" MaxValue="3" MinValue="0" StepSize="0.1"/>
        </drillDiameter></pmma></settings>)");
    // Wrong root: nothing.
    writeFile(TRT_OFFSET_COPING, 0, R"(<other><zirconia><minThickness>
        <floatParameterConfigurationType Value="0.95" DefaultValue="0.8" MaxValue="1" MinValue="0.2" StepSize="0.05"/>
        </minThickness></zirconia></other>)");
    // Broken file: skipped.
    writeFile(TRT_OFFSET_COPING, 1, "<settings><zirconia>");
    // Two roots: only the first.
    writeFile(TRT_COPING, 1, R"(<settings><zirconia><minThickness>
        <floatParameterConfigurationType Value="0.7" DefaultValue="0.7" MaxValue="1" MinValue="0.2" StepSize="0.05"/>
        </minThickness></zirconia></settings><settings><pmma><minThickness>
        <floatParameterConfigurationType Value="0.9" DefaultValue="0.9" MaxValue="1" MinValue="0.5" StepSize="0.05"/>
        </minThickness></pmma></settings>)");
    s.readFromXmlFile();

    EXPECT_FLOAT_EQ(s.configuration(TRT_ANATOMIC_CROWN, 0, MT_ZIRCONIA)->minThickness.value.cV(), 0.9f);
    EXPECT_FLOAT_EQ(s.configuration(TRT_COPING, 0, MT_NP_METAL_LASER)->minThickness.value.cV(), 0.45f);
    EXPECT_FLOAT_EQ(s.configuration(TRT_REDUCED_PONTIC, 1, MT_PMMA)->drillDiameter.value.cV(), 1.5f);
    EXPECT_FLOAT_EQ(s.configuration(TRT_COPING, 1, MT_ZIRCONIA)->minThickness.value.cV(), 0.7f);
    // The second root asked for 0.9; the default 0.5 shows that it was not read.
    EXPECT_FLOAT_EQ(s.configuration(TRT_COPING, 1, MT_PMMA)->minThickness.value.cV(), 0.5f);
    // Everything else equals the defaults.
    s.configuration(TRT_ANATOMIC_CROWN, 0, MT_ZIRCONIA)->minThickness.set(0.8f, 1, 0.2f);
    // This entry has no factory values, so its default state is all zeros and onNew() restores it,
    // where the others need their numbers set again.
    s.configuration(TRT_COPING, 0, MT_NP_METAL_LASER)->minThickness.onNew();
    s.configuration(TRT_REDUCED_PONTIC, 1, MT_PMMA)->drillDiameter.set(0.8f, 3, 0);
    s.configuration(TRT_COPING, 1, MT_ZIRCONIA)->minThickness.set(0.6f, 1, 0.2f);
    // Also covers the files that must have no effect: the wrong root, the broken one and the
    // unknown element would show up here as differences.
    expectSameValues(s, defaults);

    // The drill diameter a reduced pontic does not use is not written back.
    s.writeToXmlFile();
    xmlDocument doc;
    ASSERT_TRUE(doc.readFromFile(file(TRT_REDUCED_PONTIC, 1).string()));
    // The value is still in memory, but writing goes by the use flags and replaces the handmade
    // file, so the element disappears.
    EXPECT_EQ(doc.getRootElement()->findNode("pmma")->findNode("drillDiameter"), nullptr);
}

TEST(toothWorkConfiguration, perToothElementStartsFromTheSettings)
{
    toothSettingsInterface s("/nonexistent-folder-for-tests");
    // Differs from the factory value on purpose, to tell a copy of the current settings from a
    // copy of the defaults.
    s.configuration(TRT_COPING, 1, MT_COMPOSITE)->drillDiameter.value = 1.1f;
    xmlDocument doc;
    ASSERT_TRUE(doc.readFrom(R"(<Properties><cementGapThickness>
        <floatParameterConfigurationType Value="0.04" DefaultValue="0.08" MaxValue="1" MinValue="0.02" StepSize="0.05"/>
        </cementGapThickness><angleBorder/></Properties>)"));
    config c;
    // The matching configuration is taken over first and the element is laid on top: the gap
    // becomes 0.04 from the element, while the drill diameter keeps the 1.1 edited above and the
    // thickness its default 0.5.
    EXPECT_TRUE(c.openFromXML(&s, TRT_COPING, AT_5_AXIS_OR_LASER, MT_COMPOSITE, *doc.getRootElement()));
    EXPECT_FLOAT_EQ(c.cementGapThickness.value.cV(), 0.04f);
    EXPECT_FLOAT_EQ(c.drillDiameter.value.cV(), 1.1f);
    EXPECT_FLOAT_EQ(c.minThickness.value.cV(), 0.5f);
    EXPECT_EQ(c.angleBorder.maxValue.cV(), 0.0f) << "an element without its parameter leaves zeros";
    // No configuration for a tooth without work: only what the element holds.
    config none;
    EXPECT_TRUE(none.openFromXML(&s, TRT_NONE, AT_3_4_AXIS, MT_PMMA, *doc.getRootElement()));
    EXPECT_FLOAT_EQ(none.cementGapThickness.value.cV(), 0.04f);
    // With no configuration to start from, a property the element does not name keeps the zero of
    // a new object.
    EXPECT_EQ(none.drillDiameter.value.cV(), 0.0f);
}
