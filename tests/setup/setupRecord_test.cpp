/*
 * Checks that a whole setupDescriptor survives being saved and opened: segmentation, virtual
 * setup, time line and the three aligner records. Saving writes an XML element under a parent and
 * puts meshes into a folder as files; opening reads the element, and loadModels or loadPart then
 * fetches the meshes and rebuilds the tooth models of the layers. Most tests start from the same
 * two-layer setup and change one thing, such as a blocked file, an older tooth order or malformed
 * XML. The same folder has to be given to the save and to the load that follows it.
 */
#include "setup/setupDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"
#include "tests/setup/setupFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
using namespace setuptest;

namespace {

// A setup whose two layers carry parts and an IPR between the box teeth,
// and whose time line holds two stages with a gingiva mesh.
setupDescriptor twoLayerSetup()
{
    // The virtual setup's layer() counts these layers from 1, so layer(1) is the first one added
    // here and layer(2) the second.
    setupDescriptor setup;
    setup.segmentation = boxTeeth();
    vsLayerDescriptor& one = setup.virtualSetup.layers.emplace_back();
    one.Caption = u"Position 1";
    // Tooth 3 carries the movement, the attachment and the label, and tooth 4 the bracket, so an
    // exchange of 3 and 4 is visible in each of these parts.
    move(one, 3, {0.2f, 0, 0});
    one.attachments.push_back(attachmentOn(0, 3));
    one.brackets[4] = bracketOn(0, 4);
    one.bracketPlacement.TechniqueType = 1;
    one.ipr.list = {boxIpr(0.4f, 2)};
    vsLayerDescriptor& two = setup.virtualSetup.layers.emplace_back();
    two.Caption = u"Position 2";
    move(two, 3, {0.4f, 0, 0});
    two.NumberModels = 3;
    two.value3 = 0.25f;
    two.toothExtracted[10] = true;
    label3dDescriptor label;
    label.IndexGroup = 0;
    label.Index = 3;
    label.SCENE_OBJECT_TYPE = 1;
    label.Plane = {{0, 0, 1}, 0};
    // Called last, when the tooth, the type and the plane of the label are set.
    label.rebuildShapeState();
    setup.virtualSetup.labels.push_back(label);
    for (int k = 0; k < 2; ++k) {
        transitionModelDescriptor& stage = setup.timeLine.transitionModels.emplace_back();
        stage.Type = 0;
        stage.LayerIndexTo = static_cast<std::uint64_t>(k);
        // The boxes are 1 and 2 high, so the two stages hold different meshes, though with the
        // same number of faces.
        stage.model[0] = cuttest::closedBox({0, 0, 0}, {1, 1, float(k + 1)}, 1);
    }
    // These five lists run in parallel, one entry per layer, and are resized together. Just the
    // attachments get a part; the bracket, key and jig entries stay empty.
    setup.timeLine.layerAttachments.resize(1);
    setup.timeLine.layerBrackets.resize(1);
    setup.timeLine.layerBracketKeys.resize(1);
    setup.timeLine.layerBracketJigs.resize(1);
    setup.timeLine.layerBracketJigsAux.resize(1);
    layerAttachmentDescriptor& part = setup.timeLine.layerAttachments[0].emplace_back();
    part.ToothIndex = 3;
    part.model[0] = cuttest::closedBox({0, 0, 0}, {0.5f, 0.5f, 0.5f}, 1);
    return setup;
}

// A folder under the system's temporary path that exists as long as the object does. The
// constructor first removes what an aborted run may have left, so a file found later was written
// by this test; the destructor deletes the folder with its contents. Tests must use different
// names, or two running at once would delete each other's files.
struct scratchFolder {
    scratchFolder(const char* name) : path(std::filesystem::temp_directory_path() / name)
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~scratchFolder() { std::filesystem::remove_all(path); }
    // Ends in a slash, so that a file name can be appended directly.
    NUX::wstring wide() const { return NUX::OS::fromUtf8(path.string() + "/"); }
    std::filesystem::path path;
};

} // namespace

TEST(setupRecord, savedAndOpenedWholeWithItsModelsLoaded)
{
    scratchFolder folder("setupRecordWhole");
    setupDescriptor setup = twoLayerSetup();
    // Needs the segmentation, which twoLayerSetup has already filled; it builds the tooth models
    // that the next line measures.
    setup.virtualSetup.rebuildAllLayers(0, setup.segmentation);
    // The layers move tooth 3 by 0.2 and 0.4, yet the expected edge is 0.2 in both after loading,
    // so the figure does not come from the movement.
    ASSERT_NEAR(minX(setup.virtualSetup.layer(2)->teethModels[3]), 0.2f, 1e-5f);
    xmlElement parent("Mesh0");
    ASSERT_TRUE(setup.saveToXML(0, &parent, folder.wide(), "Setup", nullptr));
    const xmlElement* saved = parent.findNode(std::string("Setup"));
    ASSERT_NE(saved, nullptr);
    // Segmentation, virtual setup, time line, aligners, in that order.
    EXPECT_EQ(saved->getSlaveAtIndex(0)->getValue(), "toothSegmentation");
    EXPECT_EQ(saved->getSlaveAtIndex(1)->getValue(), "VirtualSetup");
    EXPECT_EQ(saved->getSlaveAtIndex(2)->getValue(), "TimeLineDescriptor");
    // The first number in the name is the stage counted from 0, so 01 is the second of the two
    // stages.
    EXPECT_TRUE(std::filesystem::exists(folder.path / "upperjaw_transition_gingiva_01_0_0_0.nxm"));

    setupDescriptor read;
    ASSERT_TRUE(read.openFromXML(*saved));
    // Opening reads the record alone; the meshes are still in their files until loadModels has
    // run.
    EXPECT_TRUE(read.needToLoad());
    ASSERT_TRUE(read.loadModels(nullptr, folder.wide(), 0, false, nullptr));
    EXPECT_FALSE(read.needToLoad());
    EXPECT_TRUE(read.virtualSetup.isEqual(setup.virtualSetup));
    // The layers' tooth models are rebuilt with the IPR cut.
    EXPECT_NEAR(minX(read.virtualSetup.layer(1)->teethModels[3]), 0.2f, 1e-5f);
    EXPECT_NEAR(minX(read.virtualSetup.layer(2)->teethModels[3]), 0.2f, 1e-5f);
    ASSERT_EQ(read.timeLine.transitionModels.size(), 2u);
    // Compares face counts, which shows that the mesh came back from its file but not that each
    // vertex did.
    EXPECT_EQ(read.timeLine.transitionModels[1].model[0].fn(), setup.timeLine.transitionModels[1].model[0].fn());
    ASSERT_EQ(read.timeLine.layerAttachments.size(), 1u);
    EXPECT_GT(read.timeLine.layerAttachments[0][0].model[0].fn(), 0u);
    EXPECT_FALSE(read.isEmpty());

    // Written again, the virtual setup and the time line are the same (the
    // segmentation's load completes its own record).
    xmlElement again("Mesh0");
    ASSERT_TRUE(read.saveToXML(0, &again, folder.wide(), "Setup", nullptr));
    for (const char* part : {"VirtualSetup", "TimeLineDescriptor"}) {
        SCOPED_TRACE(part);
        xmlDocument a, b;
        // Each part is put under a document of its own, since it is the document that can be
        // written out as a string.
        parent.findNode(std::string("Setup"))->findNode(std::string(part))->connect(&a, true);
        again.findNode(std::string("Setup"))->findNode(std::string(part))->connect(&b, true);
        // Compared inside EXPECT_TRUE, so a failure does not print both documents in full.
        EXPECT_TRUE(a.writeToString() == b.writeToString());
    }

    // A clone carries the virtual setup and the time line; clear drops them.
    setupDescriptor clone;
    std::vector<NUX::wstring> files;
    // Cloned before the clear below, and checked before it too, so this does not show whether the
    // two share data.
    read.cloneTo(clone, files);
    EXPECT_TRUE(clone.virtualSetup.isEqual(read.virtualSetup));
    EXPECT_EQ(clone.timeLine.transitionModels.size(), 2u);
    read.clear();
    EXPECT_TRUE(read.virtualSetup.layers.empty());
    EXPECT_TRUE(read.timeLine.transitionModels.empty());
}

// A save in which only one time-line mesh cannot be written fails as a
// whole, though the segmentation and the virtual setup were written.
TEST(setupRecord, aTimeLineMeshThatCannotBeWrittenFailsTheSave)
{
    scratchFolder folder("setupRecordTimeLineFails");
    // The layers' tooth models are not rebuilt here; the save does not depend on that.
    setupDescriptor setup = twoLayerSetup();
    // A folder in the place of the second stage's gingiva file.
    std::filesystem::create_directories(folder.path / "upperjaw_transition_gingiva_01_0_0_0.nxm");
    xmlElement parent("Mesh0");
    // The parent is filled even though the save fails, so a caller has to go by the return value
    // and not by the presence of the Setup element.
    EXPECT_FALSE(setup.saveToXML(0, &parent, folder.wide(), "Setup", nullptr));
    // The first stage comes before the blocked one and its file is written; a failed save does not
    // take back what it has already put on disk.
    EXPECT_TRUE(std::filesystem::exists(folder.path / "upperjaw_transition_gingiva_00_0_0_0.nxm"));
    const xmlElement* saved = parent.findNode(std::string("Setup"));
    ASSERT_NE(saved, nullptr);
    EXPECT_NE(saved->findNode(std::string("toothSegmentation")), nullptr);
    EXPECT_NE(saved->findNode(std::string("VirtualSetup")), nullptr);

    // With the way clear, the same save succeeds.
    std::filesystem::remove(folder.path / "upperjaw_transition_gingiva_01_0_0_0.nxm");
    xmlElement again("Mesh0");
    EXPECT_TRUE(setup.saveToXML(0, &again, folder.wide(), "Setup", nullptr));
    // Asks for a regular file, as a mere check for existence would also accept the folder that
    // stood here before.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.path / "upperjaw_transition_gingiva_01_0_0_0.nxm"));
}

TEST(setupRecord, savedByPartsAndLoadedPartByPart)
{
    scratchFolder folder("setupRecordParts");
    setupDescriptor setup = twoLayerSetup();
    setup.aligner.Direction = {0, 0, 1};
    std::vector<NUX::wstring> files;
    xmlElement none("Mesh0");
    // With the five switches off, the segmentation is still written: it is not optional.
    ASSERT_TRUE(setup.saveSelectedToXML(0, &none, folder.wide(), files, false, false, false, false, false, "Setup",
                                        nullptr));
    const xmlElement* onlySegmentation = none.findNode(std::string("Setup"));
    ASSERT_EQ(onlySegmentation->getSlavesCount(), 1);
    EXPECT_EQ(onlySegmentation->getSlaveAtIndex(0)->getValue(), "toothSegmentation");
    // The list takes the names of the files that belong to the saved parts, and the segmentation
    // has some of its own.
    EXPECT_FALSE(files.empty());

    xmlElement all("Mesh0");
    // Emptied so that the names checked below come from the second save alone.
    files.clear();
    ASSERT_TRUE(setup.saveSelectedToXML(0, &all, folder.wide(), files, true, true, true, true, true, "Setup", nullptr));
    const xmlElement* e = all.findNode(std::string("Setup"));
    // The segmentation and one element for each of the five switches.
    ASSERT_EQ(e->getSlavesCount(), 6);
    EXPECT_EQ(e->getSlaveAtIndex(1)->getValue(), "VirtualSetup");
    EXPECT_EQ(e->getSlaveAtIndex(2)->getValue(), "TimeLineDescriptor");
    // The names are relative to the folder, so the path is put in front before looking for the
    // file.
    for (const NUX::wstring& name : files)
        EXPECT_TRUE(std::filesystem::exists(folder.path / NUX::OS::toUtf8(name))) << NUX::OS::toUtf8(name);

    setupDescriptor read;
    ASSERT_TRUE(read.openFromXML(*e));
    // Part 1 brings in the time line's meshes and leaves the teeth alone, hence the face count of
    // 0 for tooth 3 two lines on.
    read.loadPart(nullptr, folder.wide(), 0, 1, 1.0f, nullptr);
    EXPECT_GT(read.timeLine.transitionModels[0].model[0].fn(), 0u);
    EXPECT_EQ(read.virtualSetup.layer(1)->teethModels[3].fn(), 0u);
    // Part 0 loads the segmentation, after which the layers' tooth models exist with the IPR cut
    // applied.
    read.loadPart(nullptr, folder.wide(), 0, 0, 1.0f, nullptr);
    EXPECT_NEAR(minX(read.virtualSetup.layer(1)->teethModels[3]), 0.2f, 1e-5f);
    // No such part. Nothing is checked afterwards; the call just has to return.
    read.loadPart(nullptr, folder.wide(), 0, 7, 1.0f, nullptr);
}

TEST(setupRecord, alignerRecordsWithoutADirectionShareTheFirstOnes)
{
    // Names the record that gets a direction and so becomes the source for the other two. With the
    // bracket template as source, the aligner before it has to be filled as well, so the source
    // need not come first.
    struct shareCase {
        const char* what;
        int withDirection; // 0 aligner, 1 bracket template, -1 none
    };
    for (const shareCase c : {shareCase{"aligner", 0}, shareCase{"bracket template", 1}, shareCase{"none", -1}}) {
        SCOPED_TRACE(c.what);
        // Untouched records to compare with when nothing is shared; each is set against its own
        // counterpart, as their default qualities may differ.
        const setupDescriptor defaults;
        const NUX::CLEAR_ALIGNER::clearAlignerDescriptor* fresh[3] = {&defaults.aligner, &defaults.bracketTemplate,
                                                                      &defaults.jigTemplate};
        setupDescriptor setup;
        NUX::CLEAR_ALIGNER::clearAlignerDescriptor* records[3] = {&setup.aligner, &setup.bracketTemplate,
                                                                  &setup.jigTemplate};
        // 0.1, 0.2 and 0.3: a different offset per record, to show that this value stays with its
        // owner while the rest is shared.
        for (int i = 0; i < 3; ++i)
            records[i]->OffsetAuxGeom = 0.1f * float(i + 1);
        if (c.withDirection >= 0) {
            auto* source = records[c.withDirection];
            // A vector of length 1, since 0.36 + 0.64 = 1.
            source->Direction = {0, 0.6f, 0.8f};
            source->Thickness = 0.9f;
            source->Quality = 3;
            source->TrimLine.controlPoints.emplace_back(point3f{1, 2, 3}, 0u, 0u);
        }
        xmlElement parent("Mesh0");
        ASSERT_TRUE(setup.saveToXML(0, &parent, u"", "Setup", nullptr));
        setupDescriptor read;
        read.openFromXML(*parent.findNode(std::string("Setup")));
        const NUX::CLEAR_ALIGNER::clearAlignerDescriptor* readRecords[3] = {&read.aligner, &read.bracketTemplate,
                                                                            &read.jigTemplate};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const bool shared = c.withDirection >= 0;
            // In the case without a source, z stays 0 and the trim line stays empty.
            EXPECT_EQ(readRecords[i]->Direction.z, shared ? 0.8f : 0.0f);
            EXPECT_EQ(readRecords[i]->Quality, shared ? 3 : fresh[i]->Quality);
            EXPECT_EQ(readRecords[i]->TrimLine.controlPoints.size(), shared ? 1u : 0u);
            // Compared with a tolerance because 0.1f * 3 need not be the exact float that is read
            // back.
            EXPECT_NEAR(static_cast<float>(readRecords[i]->OffsetAuxGeom), 0.1f * float(i + 1), 1e-6f);
        }
    }
}

TEST(setupRecord, anOldRecordsToothOrderMovesTheTeethOfEveryLayer)
{
    scratchFolder folder("setupRecordToothOrder");
    setupDescriptor setup = twoLayerSetup();
    setup.segmentation = toothSegmentationDescriptor();
    xmlElement parent("Mesh0");
    // The time line's stage and part meshes are written beside the record.
    ASSERT_TRUE(setup.saveToXML(0, &parent, folder.wide(), "Setup", nullptr));
    xmlElement* saved = parent.findNode(std::string("Setup"));
    // The older tooth order: what is stored at 3 belongs at 4 and back.
    xmlElement* segmentation = saved->findNode(std::string("toothSegmentation"));
    xmlElement ids("ToothId");
    // Writes Id0 to Id15, each naming its own tooth except for Id3 = 4 and Id4 = 3.
    for (int k = 0; k < 16; ++k)
        ids.setAttribute("Id" + std::to_string(k), k == 3 ? 4 : k == 4 ? 3 : k);
    // Has to happen before openFromXML, which takes the order from the segmentation and applies it
    // to the virtual setup.
    ids.connect(segmentation, true);
    setupDescriptor read;
    ASSERT_TRUE(read.openFromXML(*saved));
    const vsLayerDescriptor& one = *read.virtualSetup.layer(1);
    EXPECT_FALSE(one.toothStates[4] != setup.virtualSetup.layer(1)->toothStates[3]);
    // Slot 3 now holds what was stored for tooth 4, and that tooth was not moved.
    EXPECT_EQ(one.toothStates[3].getCurrentMatrix(), matrix4f(true));
    ASSERT_EQ(one.attachments.size(), 1u);
    EXPECT_EQ(one.attachments.front().Index, 4);
    // The bracket was stored on tooth 4.
    EXPECT_TRUE(one.brackets[3].isValid());
    // Labels lie beside the layers in the virtual setup and follow the new order too: 3 becomes 4.
    EXPECT_EQ(read.virtualSetup.labels.front().Index, 4);
    // Extracted flags and IPR entries are read as stored.
    EXPECT_TRUE(read.virtualSetup.layer(2)->toothExtracted[10]);
    EXPECT_EQ(one.ipr.list.front().ToothAbsIndex0, 3u);
}

TEST(setupRecord, malformedPartsChangeNothingElse)
{
    // Part elements with missing or unreadable pieces: the record opens with
    // what can be read, and the setup it replaces is gone.
    const char* texts[] = {
        "<Setup><VirtualSetup><LayerDescriptor><ToothManipulatorState><x><R X='a'/></x></ToothManipulatorState>"
        "</LayerDescriptor></VirtualSetup></Setup>",
        "<Setup><TimeLineDescriptor><TransitionModels><T><ToothMat><Matrix fM00='x'/></ToothMat></T>"
        "</TransitionModels><Layers><Layer><LayerBrackets><B ToothIndex='-3'/></LayerBrackets></Layer></Layers>"
        "</TimeLineDescriptor></Setup>",
        "<Setup><VirtualSetup><Label><Label3dDescriptor Thickness='1' SCENE_OBJECT_TYPE='1' IndexGroup='0' "
        "Index='900'><Plane Constant='0'><Normal X='0' Y='0' Z='1'/></Plane><RotMatrix/><TraMatrix/><ScaMatrix/>"
        "</Label3dDescriptor></Label></VirtualSetup></Setup>",
    };
    scratchFolder folder("setupRecordMalformed");
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        xmlDocument doc;
        ASSERT_TRUE(doc.readFrom(std::string(text)));
        // Starts from a full setup, so the bad record is opened over existing layers and stages
        // rather than into an empty object.
        setupDescriptor setup = twoLayerSetup();
        ASSERT_TRUE(setup.openFromXML(*doc.findNode(std::string("Setup"))));
        xmlElement parent("Mesh0");
        // Whatever the reader kept must also be fit to be written again.
        EXPECT_TRUE(setup.saveToXML(0, &parent, folder.wide(), "Setup", nullptr));
    }
}

TEST(setupRecord, theFuzzSeedWritesAndReadsBackToTheSameRecord)
{
    const char* data = std::getenv("NUX_TEST_DATA");
    // Without the variable getenv returns null, from which no path can be built, so the test stops
    // here.
    ASSERT_NE(data, nullptr);
    // NUX_TEST_DATA is <source>/tests/data; the seeds are beside it.
    std::ifstream in(std::filesystem::path(data).parent_path() / "fuzz" / "seeds" / "setupRecord" / "twoLayers.xml");
    std::stringstream text;
    text << in.rdbuf();
    xmlDocument document;
    ASSERT_TRUE(document.readFrom(text.str()));
    setupDescriptor first;
    first.openFromXML(*document.findNode(std::string("Setup")));
    // These counts make sure that the seed really brings layers, a label, an attachment, an IPR
    // and stages; two nearly empty records would also compare equal.
    ASSERT_EQ(first.virtualSetup.layers.size(), 2u);
    ASSERT_EQ(first.virtualSetup.labels.size(), 1u);
    ASSERT_EQ(first.virtualSetup.layer(1)->attachments.size(), 1u);
    ASSERT_EQ(first.virtualSetup.layer(1)->ipr.list.size(), 1u);
    ASSERT_EQ(first.timeLine.transitionModels.size(), 2u);
    // Saves under a new Mesh0 and returns the whole tree as text, so the Setup element is found
    // below Mesh0 when that text is read again.
    auto written = [](setupDescriptor& setup) {
        xmlElement parent("Mesh0");
        setup.saveToXML(0, &parent, u"", "Setup", nullptr);
        xmlDocument out;
        parent.connect(&out, true);
        return out.writeToString();
    };
    const std::string once = written(first);
    xmlDocument again;
    ASSERT_TRUE(again.readFrom(once));
    setupDescriptor second;
    second.openFromXML(*again.findNode(std::string("Mesh0"))->findNode(std::string("Setup")));
    // Compares the second writing with the first and not with the seed's own text, which may be
    // laid out differently.
    EXPECT_TRUE(written(second) == once);
    // The stored tooth state stands where it was; the others are reset.
    EXPECT_EQ(second.virtualSetup.layer(1)->toothStates[0].getCurrentMatrix().getTranslation().x, 0.3f);
    // A reset state still holds four entries in current; it is not an empty list.
    EXPECT_EQ(second.virtualSetup.layer(1)->toothStates[5].current.size(), 4u);
    EXPECT_TRUE(second.virtualSetup.isEqual(first.virtualSetup));
}
