/*
 * Sends the single records of a job (teeth, connectors and merged jobs) through XML and mesh files
 * and back. A test fills a record, saves it under a parent element with its meshes in a scratch
 * folder, then reads the element into a second record and compares the two. Reading a tooth
 * restores its settings, curves and file names, while its meshes have to be loaded from the folder
 * afterwards. Other tests feed hand-written XML to the reader, or check which steps and meshes
 * each type of work needs.
 */
#include "restoration/job/connectionDescriptor.h"
#include "restoration/job/toothTreatment.h"

#include "engine_types/io/xmlNode.h"
#include "tests/restoration/restorationFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace NUX::PONTICA;
using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
using restorationFixtures::scratchFolder;
namespace fs = std::filesystem;

namespace {

// One instance shared by the tests, made on first use. The folder is meant not to exist, so
// results do not depend on settings files installed on the machine.
const toothSettingsInterface& settings()
{
    static const toothSettingsInterface s("/nonexistent-folder-for-tests");
    return s;
}

// Leaves exactly one triangle in the list's first mesh, replacing earlier content. That is enough
// for the list to count as filled and be written.
void putMesh(modelDataBase& list, float size = 1.0f)
{
    auto& m = *list[0].getEditMesh();
    m.clear();
    m.addVertex({0, 0, 0});
    m.addVertex({size, 0, 0});
    m.addVertex({0, size, 0});
    m.addTriFace(0, 1, 2);
}

// Element text is stored as a child node. A missing element and one without children both give an
// empty string, so a failed lookup shows up as a failed comparison and not as a null access.
std::string text(const xmlElement* e)
{
    return e != nullptr && e->getSlavesCount() > 0 ? e->getSlaveAtIndex(0)->getValue() : std::string();
}

std::vector<std::string> filesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Sorted so that the tests can address files by position: crownBottom comes before
    // crownShrink.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(toothTreatment, roundTripWithItsBaseNames)
{
    scratchFolder folder("tooth");
    // Jaw 1, position 3, tooth number 45. The record read back later starts as 0, 0, 0, so
    // matching values can only have come from the XML.
    toothTreatment t(1, 3, 45);
    t.reconstructionType = TRT_COPING;
    t.axisType = AT_5_AXIS_OR_LASER;
    t.materialType = MT_ZIRCONIA;
    t.parameters = *settings().configuration(TRT_COPING, 1, MT_ZIRCONIA);
    // Single values are changed after the whole configuration is copied in; the other way round
    // the copy would overwrite them.
    t.parameters.cementGapThickness.value = 0.03f;
    t.parameters.separateScan.set(true);
    t.marginline.controlPoints.push_back({{1, 2, 3}, 7, 0});
    t.insertionDirection = {0, -1, 0.5f};
    t.teethLibraryName = u"mine";
    t.ToothManipulatorState.translateWrtXLocalAxis(2.0f);
    putMesh(t.CrownBottom);
    putMesh(t.CrownShrink, 2);

    xmlElement parent("Teeth");
    ASSERT_TRUE(t.saveToXML(&parent, folder.wstr(), false));
    const auto names = filesIn(folder.path());
    // Only the two filled lists produce a file; the empty ones write none.
    ASSERT_EQ(names.size(), 2u);
    // rfind with start 0 is a test for the beginning of the name. It fixes the mesh kind, jaw and
    // position, and leaves the rest of the name open.
    EXPECT_EQ(names[0].rfind("crownBottom_lower_03", 0), 0u) << names[0];
    EXPECT_EQ(names[1].rfind("crownShrink_lower_03", 0), 0u) << names[1];

    xmlElement* e = parent.findNode("Tooth");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(text(e->findNode("Number")), "45");
    EXPECT_EQ(text(e->findNode("ReconstructionType")), "Coping");
    EXPECT_EQ(text(e->findNode("SituScan")), "true");
    EXPECT_EQ(text(e->findNode("PreparationType")), "Crown");
    EXPECT_NE(e->findNode("CAD")->findNode("ToothManipulatorState"), nullptr);

    toothTreatment r(0, 0, 0);
    // The settings are shared as const, but the reader takes a plain pointer, hence the cast.
    ASSERT_TRUE(r.openFromXML(const_cast<toothSettingsInterface*>(&settings()), *e));
    EXPECT_EQ(r.getIndexGroup(), 1u);
    EXPECT_EQ(r.getIndex(), 3u);
    EXPECT_EQ(r.getNumber(), 45u);
    EXPECT_EQ(r.reconstructionType, TRT_COPING);
    EXPECT_EQ(r.axisType, AT_5_AXIS_OR_LASER);
    EXPECT_EQ(r.materialType, MT_ZIRCONIA);
    EXPECT_FLOAT_EQ(r.parameters.cementGapThickness.value.cV(), 0.03f);
    // This test never sets the minimum thickness itself, so 0.6 has to come from the configuration
    // copied in above.
    EXPECT_FLOAT_EQ(r.parameters.minThickness.value.cV(), 0.6f);
    EXPECT_TRUE(r.parameters.separateScan.value.cV());
    EXPECT_EQ(r.marginline.controlPoints.size(), 1u);
    EXPECT_EQ(r.insertionDirection, t.insertionDirection);
    EXPECT_EQ(r.teethLibraryName, u"mine");
    EXPECT_TRUE(r.isValidPlacementCorrection());
    EXPECT_EQ(r.ToothManipulatorState.current, t.ToothManipulatorState.current);
    // The file name is back before any mesh is, and the load below depends on it to find the file.
    EXPECT_EQ(r.CrownShrink.getFileName(0), NUX::OS::fromUtf8(names[1]));
    EXPECT_FALSE(r.isValidShrink()) << "meshes come with the job's loadAll";
    ASSERT_TRUE(r.CrownShrink.load(nullptr, folder.wstr(), nullptr, true));
    // The shrunk crown is the only mesh loaded at this point, so it alone completes a coping.
    EXPECT_TRUE(r.isValidReconstructionType());
}

TEST(toothTreatment, multiDieNumbersAndIdentityPlacement)
{
    scratchFolder folder("multidie");
    toothTreatment t(0, 4, 14);
    t.reconstructionType = TRT_ANATOMIC_CROWN;
    t.parameters.implant.set(IMPLANT_CUSTOM_ABUTMENT);
    putMesh(t.CrownAdapted);
    xmlElement parent("Teeth");
    ASSERT_TRUE(t.saveToXML(&parent, folder.wstr(), true));
    xmlElement* e = parent.findNode("Tooth");
    // With the last argument true, the Number element holds 105 while the attribute of the same
    // name keeps the tooth number 14. The file name then says multidie where it otherwise names
    // the jaw.
    EXPECT_EQ(text(e->findNode("Number")), "105");
    EXPECT_EQ(e->getAttributeValueW("Number"), u"14");
    EXPECT_EQ(text(e->findNode("ImplantType")), "CustomAbutment");
    // The placement was never moved, so nothing is written for it.
    EXPECT_EQ(e->findNode("CAD")->findNode("ToothManipulatorState"), nullptr);
    EXPECT_EQ(filesIn(folder.path()).front().rfind("crownAdapted_multidie_04", 0), 0u);

    toothTreatment r(0, 0, 0);
    // Moved beforehand on purpose: as the element holds no placement, reading has to reset this
    // one and not let it survive.
    r.ToothManipulatorState.translateWrtXLocalAxis(1.0f);
    r.openFromXML(nullptr, *e);
    EXPECT_FALSE(r.isValidPlacementCorrection());
    EXPECT_EQ(r.parameters.implant.value.cV(), unsigned(IMPLANT_NONE)) << "the implant kind is not read back";

    t.parameters.implant.value = 2u;
    xmlElement other("Teeth");
    t.saveToXML(&other, folder.wstr(), false);
    EXPECT_EQ(other.findNode("Tooth")->findNode("ImplantType"), nullptr);

    toothTreatment none(0, 1, 17);
    xmlElement nothing("Teeth");
    // True here means that nothing failed, not that an element was added; callers have to look at
    // the parent to know.
    EXPECT_TRUE(none.saveToXML(&nothing, folder.wstr(), false));
    EXPECT_EQ(nothing.getSlavesCount(), 0) << "a tooth without work writes nothing";
}

TEST(toothTreatment, manipulatorStateWithAnEmptyVectorResetsBoth)
{
    xmlDocument doc;
    ASSERT_TRUE(doc.readFrom(R"(<Tooth ReconstructionType="1"><CAD>
        <ToothLocalOrigoState><R X="5" Y="0" Z="0"/><C X="5" Y="0" Z="0"/></ToothLocalOrigoState>
        <ToothManipulatorState/></CAD></Tooth>)"));
    toothTreatment r(0, 0, 0);
    r.openFromXML(nullptr, *doc.getRootElement());
    // The first state in the XML holds values and the second is an empty element. Both must end up
    // equal to a reset state, so the values of the first are not kept on their own.
    NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState reset;
    reset.reset();
    EXPECT_EQ(r.ToothLocalOrigoState.current, reset.current);
    EXPECT_EQ(r.ToothManipulatorState.current, reset.current);
}

TEST(toothTreatment, fileNamesLeavingTheFolderAreDropped)
{
    xmlDocument doc;
    ASSERT_TRUE(doc.readFrom(R"(<Tooth ReconstructionType="0"><CAD>
        <CrownShrink><Model><Model Filename="../../outside.nxm"/></Model></CrownShrink>
        <CrownAdapted><Model><Model Filename="/etc/passwd"/></Model></CrownAdapted>
        <CrownBottom><Model><Model Filename="fine.nxm"/></Model></CrownBottom></CAD></Tooth>)"));
    toothTreatment r(0, 0, 0);
    r.openFromXML(nullptr, *doc.getRootElement());
    // Names are judged one by one: the climbing path and the absolute path become empty, while the
    // plain name in the same record is kept and the rest of the tooth is still read.
    EXPECT_EQ(r.CrownShrink.getFileName(0), u"");
    EXPECT_EQ(r.CrownAdapted.getFileName(0), u"");
    EXPECT_EQ(r.CrownBottom.getFileName(0), u"fine.nxm");
}

TEST(toothTreatment, validityAndNeedsByWorkType)
{
    struct row {
        int type;
        bool marginline, placement, shrinking, merging;
    };
    // The flags say whether margin line, placement, shrinking and merging are needed. Type 1, for
    // example, needs all but shrinking. The values 7 and -3 need no step at all, so an
    // out-of-range type read from a file starts no work.
    for (const row& r : {row{0, true, true, true, true}, row{1, true, true, false, true}, row{2, true, false, false, true},
                         row{3, false, true, true, true}, row{4, false, true, false, true},
                         row{5, false, false, false, false}, row{6, false, false, false, false},
                         row{7, false, false, false, false}, row{-3, false, false, false, false}}) {
        toothTreatment t(0, 0, 18);
        t.reconstructionType = r.type;
        EXPECT_EQ(t.needToComputeMarginline(), r.marginline) << r.type;
        EXPECT_EQ(t.needToComputePlacementCorrection(), r.placement) << r.type;
        EXPECT_EQ(t.needToComputeShrinking(), r.shrinking) << r.type;
        EXPECT_EQ(t.needToComputeMerging(), r.merging) << r.type;
        // No mesh has been put in, so only types 5 and 6 are complete without a result.
        EXPECT_EQ(t.isValidReconstructionType(), r.type == 5 || r.type == 6) << r.type;
    }
    toothTreatment offset(0, 0, 18);
    offset.reconstructionType = TRT_OFFSET_COPING;
    putMesh(offset.CrownInterface);
    putMesh(offset.CrownBorder);
    // An interface and a border are not enough for an offset coping; its result is the minimum
    // thickness mesh, and the tooth turns valid once that one is filled.
    EXPECT_FALSE(offset.isValidReconstructionType());
    EXPECT_EQ(offset.getReconstructionTypeMesh(), &offset.CrownMinimumTickness[0]);
    putMesh(offset.CrownMinimumTickness);
    EXPECT_TRUE(offset.isValidReconstructionType());
}

TEST(groupRecords, writtenOnlyWithAMeshAndNamedAfterTheirTeeth)
{
    scratchFolder folder("groups");
    xmlElement parent("Connectors");
    connectionDescriptor empty(0);
    // A record without a mesh reports success and adds no element, as a tooth without work does.
    EXPECT_TRUE(empty.saveToXML(&parent, folder.wstr()));
    EXPECT_EQ(parent.getSlavesCount(), 0);

    connectionDescriptor c(1);
    c.indexTooth0 = 4;
    c.indexTooth1 = 5;
    c.P0 = {1, 2, 3};
    c.F1 = 77;
    c.ControlPoint1.controlPoints.push_back({{0, 1, 0}, 3, 0});
    putMesh(c.mesh);
    ASSERT_TRUE(c.saveToXML(&parent, folder.wstr()));
    EXPECT_EQ(filesIn(folder.path()).front().rfind("connector_lower_04_05", 0), 0u);
    connectionDescriptor r(0);
    ASSERT_TRUE(r.openFromXML(*parent.findNode("ConnectorDescriptor")));
    EXPECT_EQ(r.getIndexGroup(), 1u);
    EXPECT_EQ(r.getIndexToothA(), 4u);
    EXPECT_EQ(r.getIndexToothB(), 5u);
    EXPECT_EQ(r.P0, c.P0);
    EXPECT_EQ(r.F1, 77u);
    // F0 was never set, so its unset value 0xFFFFFFFF must survive the trip and not come back as
    // face 0.
    EXPECT_EQ(r.F0, 0xFFFFFFFFu);
    EXPECT_EQ(r.ControlPoint1.controlPoints.size(), 1u);

    mergedJobDescriptor m(0);
    m.indices = {9, 10};
    putMesh(m.mesh);
    xmlElement merged("MergedJob");
    ASSERT_TRUE(m.saveToXML(&merged, folder.wstr()));
    // The connector's file is still in this folder, so the merged file is searched for instead of
    // being taken from the front.
    bool found = false;
    for (const auto& name : filesIn(folder.path()))
        found = found || name.rfind("mergedJobDescriptor_upper_09_10", 0) == 0;
    EXPECT_TRUE(found);
    // Starts in the other jaw, so group 0 has to come from the XML.
    mergedJobDescriptor back(1);
    ASSERT_TRUE(back.openFromXML(*merged.findNode("MergedJobDescriptor")));
    EXPECT_EQ(back.indices, m.indices);
    EXPECT_EQ(back.getIndexGroup(), 0u);

    xmlDocument doc;
    ASSERT_TRUE(doc.readFrom(R"(<MergedJobDescriptor IndexGroup="0"><IndexTooth/></MergedJobDescriptor>)"));
    EXPECT_TRUE(back.openFromXML(*doc.getRootElement()));
    // An empty list is a valid record and clears the indices read before, whereas a record without
    // the list element is refused.
    EXPECT_TRUE(back.indices.empty());
    xmlDocument noList;
    ASSERT_TRUE(noList.readFrom(R"(<MergedJobDescriptor IndexGroup="0"/>)"));
    EXPECT_FALSE(back.openFromXML(*noList.getRootElement()));

    mergedJobDescriptor upper(0);
    upper.indices = {10, 11};
    // Upper positions 0 to 7 are teeth 18 down to 11 and 8 to 15 are 21 up to 28, so 10 and 11
    // become 23 and 24.
    EXPECT_EQ(upper.getIndexToothString(nullptr), u"23 - 24");
}
