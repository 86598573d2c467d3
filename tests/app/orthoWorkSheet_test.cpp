/*
 * Writes small case records into a test folder and checks how a work sheet reads, saves, swaps and
 * resets them. Records come in two layouts: the legacy one names two mesh files on the CASE
 * element, the current one lists numbered model sets. A failed read is mostly followed by a look
 * at the id and the list sizes, which show whether the sheet was reset. The round trip tests share
 * fill(), which gives the two model sets and the two jaws different contents so that a mix-up
 * shows.
 */
#include "app/orthoWorkSheet.h"

#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"
#include "tests/app/appTestFolder.h"
#include "tests/engine_types/mesh/meshFixtures.h"

#include <gtest/gtest.h>

using NUX::wstring;
using NUX::IO::XML::xmlDocument;

namespace {

struct caseFolder : appTestFolder {
    // Returns the path in the form the sheet takes. The default name is reused, so each call
    // replaces the record written before it.
    wstring record(const std::string& text, const std::string& name = "case.xml") const
    {
        write(name, text);
        return NUX::OS::fromUtf8(file(name));
    }
};

// The auxiliary lists must stay as long as the list of model sets, since the same index is used in
// them all. A mismatch is reported but does not stop the test, and the main list's size is
// returned either way.
std::size_t listSizes(const orthoWorkSheet& sheet)
{
    for (const auto& list : sheet.auxModelSets)
        EXPECT_EQ(list.size(), sheet.modelSets.size());
    return sheet.modelSets.size();
}

// The argument shifts both points along x, so lines made with different values compare unequal and
// show when two of them were exchanged.
NUX::MESH::EDITING::MODIFIER::polylineDescriptor twoPoints(float x)
{
    NUX::MESH::EDITING::MODIFIER::polylineDescriptor line;
    line.controlPoints.emplace_back(NUX::MATH::point3<float>{x, 0.0f, 0.0f}, 3u, 0u);
    line.controlPoints.emplace_back(NUX::MATH::point3<float>{x + 8.5f, 1.0f, 0.0f}, 4u, 0u);
    return line;
}

} // namespace

TEST(orthoWorkSheet, readsTheLegacyLayoutByItsTwoMeshNames)
{
    caseFolder folder;
    // The files hold a single letter and no mesh, yet the opens below succeed: at this stage the
    // names and the files' presence are what counts.
    folder.write("upper.stl", "x");
    folder.write("lower.stl", "x");
    orthoWorkSheet sheet;
    // A record without a Version is taken as version 1. Both heads go through the same sheet, so
    // the second open also replaces an already loaded case.
    for (const char* head : {"<CASE Id=\"7\" Version=\"1\"", "<CASE Id=\"7\""}) {
        const wstring path = folder.record(std::string(head) +
                                           " Mesh0=\"upper.stl\" Mesh1=\"lower.stl\"><ModelSets><ModelSet0/>"
                                           "<ModelSet1/></ModelSets></CASE>");
        ASSERT_TRUE(sheet.openCaseFromXMLFile(path, nullptr)) << head;
        EXPECT_EQ(sheet.caseId, 7);
        // The record lists two model sets, but the legacy layout yields one, built from Mesh0 and
        // Mesh1.
        EXPECT_EQ(listSizes(sheet), 1u);
        EXPECT_EQ(sheet.modelSets[0]->getFilename(0), u"upper.stl");
        EXPECT_EQ(sheet.modelSets[0]->getFilename(1), u"lower.stl");
        EXPECT_NE(sheet.modelSets[0]->getCreationTime().wYear, 0u);
    }
}

TEST(orthoWorkSheet, legacyFailures)
{
    caseFolder folder;
    folder.write("upper.stl", "x");
    orthoWorkSheet sheet;
    // A missing lower file fails without a reset; an empty name resets.
    EXPECT_FALSE(sheet.openCaseFromXMLFile(folder.record("<CASE Id=\"3\" Mesh0=\"upper.stl\" Mesh1=\"lower.stl\"/>"),
                                           nullptr));
    // The id from the failed record is still there, which is the sign that no reset ran.
    EXPECT_EQ(sheet.caseId, 3);
    EXPECT_FALSE(sheet.openCaseFromXMLFile(folder.record("<CASE Id=\"3\" Mesh0=\"upper.stl\" Mesh1=\"\"/>"), nullptr));
    EXPECT_EQ(sheet.caseId, 0);
    EXPECT_TRUE(sheet.modelSets[0]->getFilename(0).empty());
}

TEST(orthoWorkSheet, currentLayoutTakesOnlyCorrectlyNumberedModelSets)
{
    caseFolder folder;
    orthoWorkSheet sheet;
    // A model set is taken when its number equals its position among the children. In the third
    // case ModelSet2 stands at position 2 behind the skipped Other and counts; in the fourth it
    // stands at position 1 and does not. With none taken the sheet still holds its one initial
    // set, hence 1 for the empty list.
    const struct {
        const char* sets;
        std::size_t expected;
    } cases[] = {
        {"<ModelSet0/><ModelSet1/><ModelSet2/>", 3},
        {"<ModelSet1/><ModelSet0/>", 1},
        {"<ModelSet0/><Other/><ModelSet2/>", 2},
        {"<ModelSet0/><ModelSet2/>", 1},
        {"", 1},
    };
    for (const auto& c : cases) {
        const wstring path = folder.record(std::string("<CASE Id=\"12\" Version=\"2\"><ModelSets>") + c.sets +
                                           "</ModelSets><Unknown/></CASE>");
        ASSERT_TRUE(sheet.openCaseFromXMLFile(path, nullptr)) << c.sets;
        EXPECT_EQ(sheet.caseId, 12);
        EXPECT_EQ(listSizes(sheet), c.expected) << c.sets;
    }
}

TEST(orthoWorkSheet, aRecordWithoutCaseOrIdFailsAndResets)
{
    caseFolder folder;
    orthoWorkSheet sheet;
    // In turn: no Id, another root element, a tag cut off before its end, and text that is not
    // XML.
    for (const char* text : {"<CASE Version=\"2\"><ModelSets><ModelSet0/><ModelSet1/></ModelSets></CASE>",
                             "<OTHER Id=\"4\" Version=\"2\"/>", "<CASE Id=\"4\" Version=\"2\"", "not xml"}) {
        ASSERT_TRUE(sheet.openCaseFromXMLFile(
            folder.record("<CASE Id=\"9\" Version=\"2\"><ModelSets><ModelSet0/><ModelSet1/></ModelSets></CASE>"),
            nullptr));
        // Two sets and id 9 are in place before each bad record, so the 1 and 0 expected
        // afterwards can only come from a reset.
        ASSERT_EQ(sheet.modelSets.size(), 2u);
        EXPECT_FALSE(sheet.openCaseFromXMLFile(folder.record(text), nullptr)) << text;
        EXPECT_EQ(sheet.caseId, 0) << text;
        EXPECT_EQ(listSizes(sheet), 1u) << text;
    }
    // Starts at a value neither record contains, so 42 must have been read from the second one.
    // That record has no Version, which getCaseIdFromFile does not need.
    int id = -1;
    EXPECT_FALSE(sheet.getCaseIdFromFile(folder.record("<CASE Version=\"2\"/>"), id));
    EXPECT_TRUE(sheet.getCaseIdFromFile(folder.record("<CASE Id=\"42\"/>"), id));
    EXPECT_EQ(id, 42);
}

TEST(orthoWorkSheet, fileNamesOutsideTheCaseFolderAreRefused)
{
    caseFolder folder;
    folder.write("ok.stl", "x");
    orthoWorkSheet sheet;
    // The second name goes down one folder and up two, ending outside although it starts inside.
    // Backslashes and drive letters are refused like slashes, whichever platform the test runs on.
    for (const char* name : {"../outside.nxm", "sub/../../outside.nxm", "/etc/passwd", "C:\\\\x.nxm", "..\\\\x.nxm"}) {
        const std::string current = std::string("<CASE Id=\"5\" Version=\"2\"><ModelSets><ModelSet0><Meshes>"
                                                "<Mesh0 MeshFilename=\"") +
                                    name + "\"/><Mesh1 MeshFilename=\"\"/></Meshes></ModelSet0></ModelSets></CASE>";
        EXPECT_FALSE(sheet.openCaseFromXMLFile(folder.record(current), nullptr)) << name;
        EXPECT_TRUE(sheet.modelSets[0]->getFilename(0).empty()) << name;
        // Mesh0 names a file that exists, so the refusal must come from Mesh1.
        const std::string legacy = std::string("<CASE Id=\"5\" Mesh0=\"ok.stl\" Mesh1=\"") + name + "\"/>";
        EXPECT_FALSE(sheet.openCaseFromXMLFile(folder.record(legacy), nullptr)) << name;
        EXPECT_TRUE(sheet.modelSets[0]->getFilename(1).empty()) << name;
    }
    // Two dots inside a name are no step to the parent folder, and subfolders are allowed.
    for (const char* safe : {"a.nxm", "sub/a.nxm", "a..b.nxm"})
        EXPECT_TRUE(orthoModelSet::isSafeCaseFileName(NUX::OS::fromUtf8(safe))) << safe;
}

TEST(orthoWorkSheet, caseInfoReportsTheMeshFilesOfEitherLayout)
{
    caseFolder folder;
    orthoWorkSheet sheet;
    int id = 0;
    int version = 0;
    std::vector<wstring> upper;
    std::vector<wstring> lower;
    EXPECT_TRUE(sheet.getCaseInfoFromFile(folder.record("<CASE Id=\"2\" Mesh0=\"u.stl\" Mesh1=\"l.stl\"/>"), id,
                                          version, upper, lower));
    EXPECT_EQ(version, 1);
    EXPECT_EQ(upper, std::vector<wstring>{u"u.stl"});
    // Emptied between the calls so that the second result stands alone, whether the function
    // replaces the lists or appends to them.
    upper.clear();
    lower.clear();
    EXPECT_TRUE(sheet.getCaseInfoFromFile(
        folder.record("<CASE Id=\"2\" Version=\"2\"><ModelSets><ModelSet0><Meshes><Mesh0 MeshFilename=\"a\"/>"
                      "<Mesh1 MeshFilename=\"b\"/></Meshes></ModelSet0></ModelSets></CASE>"),
        id, version, upper, lower));
    EXPECT_EQ(version, 2);
    EXPECT_EQ(lower, std::vector<wstring>{u"b"});
}

class caseRoundTrip : public ::testing::Test {
protected:
    // Fills both model sets with the same kinds of data. Values that depend on i tell the sets
    // apart, and most entries are given to one jaw only, so the tests can check that the other jaw
    // stayed empty. Measurements go to jaw 1, the arch line and the setup to jaw 0.
    void fill(orthoWorkSheet& sheet)
    {
        sheet.caseId = 31;
        // The sheet starts with one model set, so this makes the two that the loop fills.
        sheet.addModelSet();
        for (std::size_t i = 0; i < 2; ++i) {
            orthoModelSet* set = sheet.orthoSet(i);
            *set->getMesh(0).getEditMesh() = meshFixtures::grid(3 + static_cast<NUX::ulong32>(i));
            *set->getMesh(1).getEditMesh() = meshFixtures::tetrahedron();
            set->teethMeasurements[1].teeth[5] = twoPoints(float(i));
            set->archMeasureLines[0] = twoPoints(2.0f);
            NUX::MATH::matrix4<float> m(true);
            // Row 0, column 3 is the shift along x: 4 in the first set, 5 in the second.
            m(0, 3) = 4.0f + float(i);
            set->setCurrentTransform(1, m);
            set->setGhostFlag(1);
            // The setup is opened from a small record with a segmentation element, after which it
            // no longer counts as empty. The outlines and meshes are filled in afterwards, so
            // nothing read from the record can replace them.
            NUX::IO::XML::xmlElement setup("Setup");
            setup.setAttribute("Layers", 3);
            NUX::IO::XML::xmlElement("toothSegmentation").connect(&setup, true);
            set->setups[0].openFromXML(setup);
            auto& segmentation = set->setups[0].segmentation;
            segmentation.userOutlines[4] = twoPoints(float(i));
            segmentation.cutOutlines[4] = twoPoints(1.0f);
            segmentation.localOrigo[4] = NUX::MATH::matrix4<float>::rotation({0, 1, 0}, 0.25f);
            segmentation.rotationCenters[4].RotationCenter = {1.5f, 2.0f, float(i)};
            *segmentation.teeth[4].getEditMesh() = meshFixtures::tetrahedron();
            *segmentation.gingiva[0].getEditMesh() = meshFixtures::grid(2);
            NUX::COMMON::sectionDescriptor::sectionItem section;
            section.name = u"Section A";
            section.value1 = 3;
            section.polyline = twoPoints(5.0f);
            set->sections.items[7] = section;
            measuresDescription::measureItem measure;
            measure.name = u"Overjet";
            measure.polyline = twoPoints(-1.0f);
            set->freeMeasures.items.push_back(measure);
        }
    }
    caseFolder folder;
};

TEST_F(caseRoundTrip, aWrittenCaseReadsBackEqual)
{
    orthoWorkSheet written;
    fill(written);
    const wstring path = NUX::OS::fromUtf8(folder.file("case.xml"));
    ASSERT_TRUE(written.saveCaseToXMLFile(path, nullptr));
    // Kept in memory because the second save at the end writes over the same file.
    const std::string first = folder.read("case.xml");

    orthoWorkSheet read;
    ASSERT_TRUE(read.openCaseFromXMLFile(path, nullptr));
    EXPECT_EQ(read.caseId, 31);
    ASSERT_EQ(listSizes(read), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        orthoModelSet* a = written.orthoSet(i);
        orthoModelSet* b = read.orthoSet(i);
        // Meshes are compared by their number of triangles, not point by point.
        EXPECT_EQ(b->getMesh(0).fn(), a->getMesh(0).fn());
        EXPECT_EQ(b->getMesh(1).fn(), a->getMesh(1).fn());
        EXPECT_EQ(b->teethMeasurements[1], a->teethMeasurements[1]);
        // fill() left jaw 0 without measurements and setup 1 untouched; reading must not invent
        // them.
        EXPECT_FALSE(b->teethMeasurements[0].hasMeasure());
        EXPECT_EQ(b->archMeasureLines[0], a->archMeasureLines[0]);
        EXPECT_TRUE(b->isGhostFlag(1));
        EXPECT_FLOAT_EQ(b->getCurrentTransform(1)(0, 3), 4.0f + float(i));
        EXPECT_FALSE(b->setups[0].isEmpty());
        EXPECT_TRUE(b->setups[1].isEmpty());
        const auto& sa = a->setups[0].segmentation;
        const auto& sb = b->setups[0].segmentation;
        EXPECT_EQ(sb.userOutlines[4], sa.userOutlines[4]);
        EXPECT_EQ(sb.cutOutlines[4], sa.cutOutlines[4]);
        EXPECT_EQ(sb.localOrigo[4], sa.localOrigo[4]);
        EXPECT_EQ(sb.rotationCenters[4].RotationCenter, sa.rotationCenters[4].RotationCenter);
        // The file names were given out while saving, and the record must carry them over
        // unchanged.
        EXPECT_EQ(sb.teeth.getFileName(4), sa.teeth.getFileName(4));
        EXPECT_FALSE(sb.gingiva.getFileName(0).empty());
        EXPECT_EQ(b->sections, a->sections);
        EXPECT_EQ(b->freeMeasures, a->freeMeasures);
        // The setup loads the segmentation's meshes from the case folder.
        ASSERT_TRUE(b->setups[0].loadModels(nullptr, NUX::OS::fromUtf8(folder.path.string() + "/"), 0, false, nullptr));
        EXPECT_EQ(sb.teeth[4].fn(), meshFixtures::tetrahedron().fn());
        EXPECT_EQ(sb.gingiva[0].fn(), meshFixtures::grid(2).fn());
    }
    // Saving what was read gives the same record.
    ASSERT_TRUE(read.saveCaseToXMLFile(path, nullptr));
    EXPECT_EQ(folder.read("case.xml"), first);
}

TEST_F(caseRoundTrip, aSaveThatFailsHalfWayLeavesTheOldRecordWhole)
{
    orthoWorkSheet sheet;
    fill(sheet);
    const wstring path = NUX::OS::fromUtf8(folder.file("case.xml"));
    ASSERT_TRUE(sheet.saveCaseToXMLFile(path, nullptr));
    const std::string before = folder.read("case.xml");

    // The second model set's upper mesh cannot be written: a folder is in the way.
    sheet.caseId = 99;
    sheet.modelSets[1]->setFilename(0, u"blocked.nxm");
    std::filesystem::create_directories(folder.path / "blocked.nxm");
    // The id was changed to 99 first, so a record rewritten even in part would differ from the one
    // kept in before.
    EXPECT_FALSE(sheet.saveCaseToXMLFile(path, nullptr));
    EXPECT_EQ(folder.read("case.xml"), before);

    orthoWorkSheet read;
    ASSERT_TRUE(read.openCaseFromXMLFile(path, nullptr));
    EXPECT_EQ(read.caseId, 31);
}

TEST_F(caseRoundTrip, swapExchangesTheJawsOfEveryModelSet)
{
    orthoWorkSheet sheet;
    fill(sheet);
    // The first set keeps the names it has; this one gets a name of its own to follow through the
    // swap.
    sheet.modelSets[1]->setFilename(0, u"up.nxm");
    sheet.swap();
    ASSERT_EQ(listSizes(sheet), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        orthoModelSet* set = sheet.orthoSet(i);
        // The upper jaw was a grid and the lower a tetrahedron. The grid's size depends on i, so
        // this also shows that meshes were exchanged within a set and not between sets.
        EXPECT_EQ(set->getMesh(0).fn(), meshFixtures::tetrahedron().fn());
        EXPECT_EQ(set->getMesh(1).fn(), meshFixtures::grid(3 + static_cast<NUX::ulong32>(i)).fn());
        EXPECT_TRUE(set->teethMeasurements[0].hasMeasure());
        EXPECT_FALSE(set->teethMeasurements[1].hasMeasure());
        EXPECT_EQ(set->archMeasureLines[1].controlPoints.size(), 2u);
        EXPECT_TRUE(set->setups[0].isEmpty());
        EXPECT_FALSE(set->setups[1].isEmpty());
    }
    EXPECT_EQ(sheet.modelSets[1]->getFilename(1), u"up.nxm");
    // Swapping exchanges what the sets hold; an auxiliary set keeps its kind.
    EXPECT_EQ(sheet.auxModelSets[modelSet::AUX_ROOT][0]->getKind(), modelSet::AUX_ROOT);
}

TEST(orthoWorkSheet, freeMeasuresOfTheEarlierFormAndSectionsAreRead)
{
    // One control point, repeated below so that the number of points tells the lines apart.
    const std::string cp = "<CP MESH=\"0\" X=\"1\" Y=\"2\" Z=\"3\" FACE=\"0\" TAG=\"0\" FLAGS=\"0\"/>";
    xmlDocument document;
    ASSERT_TRUE(document.readFrom("<ModelSet0><Meshes><Mesh0 MeshFilename=\"u.nxm\"/><Mesh1 MeshFilename=\"l.nxm\"/>"
                                  "<Sections><Section Key=\"2\" Name=\"s\"><Polyline>" + cp +
                                  "</Polyline></Section><Section Name=\"no key\"/></Sections>"
                                  "<FreeMeasures><A>" + cp + cp + "</A><B/></FreeMeasures></Meshes></ModelSet0>"));
    // Opened without a sheet. The test writes neither mesh file, and the names alone are enough
    // for openFromXML.
    orthoModelSet set(static_cast<modelSet::AUX_MODEL_TYPE>(0x7FFFFFFF), u"");
    ASSERT_TRUE(set.openFromXML(*document.findNode("ModelSet0"), nullptr));
    // The section without a key is dropped, as there is nothing to file it under. The other is
    // found under its key 2, not under its position 0.
    ASSERT_EQ(set.sections.items.size(), 1u);
    EXPECT_EQ(set.sections.items.at(2).name, u"s");
    EXPECT_EQ(set.sections.items.at(2).polyline.controlPoints.size(), 1u);
    // In the earlier form each child of FreeMeasures is a measure with its points directly inside,
    // whatever the child is called. B has no points and still counts, as an empty measure.
    ASSERT_EQ(set.freeMeasures.items.size(), 2u);
    EXPECT_EQ(set.freeMeasures.items[0].polyline.controlPoints.size(), 2u);
    EXPECT_TRUE(set.freeMeasures.items[1].polyline.controlPoints.empty());
}

TEST(orthoWorkSheet, transformingAModelSetMovesItsSegmentation)
{
    orthoModelSet set(static_cast<modelSet::AUX_MODEL_TYPE>(0x7FFFFFFF), u"");
    set.setups[1].segmentation.userOutlines[2] = twoPoints(0.0f);
    set.setups[1].segmentation.rotationCenters[2].RotationCenter = {1, 1, 1};
    // One matrix per jaw, the upper first. Only setup 1 is filled, so its contents must follow the
    // second matrix: 5 along z takes (1, 1, 1) to (1, 1, 6).
    set.transform({NUX::MATH::matrix4<float>::identity(), NUX::MATH::matrix4<float>::translation({0, 0, 5})});
    EXPECT_EQ(set.setups[1].segmentation.userOutlines[2].controlPoints[0].position, (NUX::MATH::point3<float>{0, 0, 5}));
    EXPECT_EQ(set.setups[1].segmentation.rotationCenters[2].RotationCenter, (NUX::MATH::point3<float>{1, 1, 6}));
}

TEST(orthoWorkSheet, aNewSheetWithoutCaseDatabaseGetsIdOne)
{
    orthoWorkSheet sheet;
    // The file name and the extra model set are leftovers that setNewSheet has to clear.
    sheet.setWorkSheetFilename(u"old/case.xml");
    sheet.addModelSet();
    sheet.setNewSheet(u"c", u"s", u"", u"", u"", u"", u"", u"", u"", u"Doe", u"Jane", u"", u"", u"", u"", u"");
    EXPECT_EQ(sheet.caseId, 1);
    // The id is padded to six digits behind the prefix.
    EXPECT_EQ(sheet.getCID(), u"CASE000001");
    // The name comes from the tenth argument alone; the "Jane" after it is not joined on.
    EXPECT_EQ(sheet.getPatientName(), u"Doe");
    EXPECT_TRUE(sheet.getWorkSheetFilename().empty());
    EXPECT_EQ(listSizes(sheet), 1u);
}
