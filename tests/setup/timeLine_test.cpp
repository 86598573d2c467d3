/*
 * Checks how a jaw's time line is named, written to XML and read back. A time line holds
 * transition models in order and, beside them, five lists of parts with one entry per position;
 * the tests fill these by hand, save them under a Setup element and compare what a fresh
 * descriptor reads. Other tests feed handwritten XML to pin down what the reader accepts, what it
 * puts in place of absent values and which file names it drops. The last one saves a real mesh,
 * because a save can fail on a model file while the XML itself is complete.
 */
#include "setup/timeLineDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

#include <filesystem>

using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;

TEST(timeLine, meshFileBaseNames)
{
    struct name {
        std::uint32_t jaw;
        // An index from 0 to 15 becomes a two-digit tooth number. In the upper jaw 5 gives 13 and
        // 3 gives 15, counting down from 18. Index 16 has no number and prints as 4294967295,
        // while 17 and the all-ones value mean the gingiva.
        std::uint32_t tooth;
        // Both numbers are padded to two digits, so 1 becomes 01 and 10 stays 10. The position
        // comes before the record.
        std::uint64_t position, record;
        const char* expected;
    };
    const name cases[] = {
        {0, 5, 1, 2, "upperjaw_transition_attachment_tooth_13_index_01_02"},
        {1, 0xFFFFFFFFu, 0, 0, "lowerjaw_transition_attachment_gingiva_index_00_00"},
        {0, 3, 10, 10, "upperjaw_transition_attachment_tooth_15_index_10_10"},
        {0, 16, 2, 0, "upperjaw_transition_attachment_tooth_4294967295_index_02_00"},
        {0, 17, 2, 0, "upperjaw_transition_attachment_gingiva_index_02_00"},
        {2, 0, 0, 0, "transition_attachment_tooth_48_index_00_00"},
    };
    for (const name& c : cases) {
        SCOPED_TRACE(c.expected);
        layerAttachmentDescriptor record;
        record.ToothIndex = c.tooth;
        EXPECT_EQ(NUX::OS::toUtf8(record.fileBaseName(c.jaw, c.position, c.record)), c.expected);
    }
    layerBracketJigAuxDescriptor jig;
    jig.ToothIndex = 8;
    EXPECT_EQ(NUX::OS::toUtf8(jig.fileBaseName(1, 3, 4)), "lowerjaw_transition_bracketJigAux_tooth_31_index_03_04");
    EXPECT_EQ(NUX::OS::toUtf8(transitionModelDescriptor::fileBaseName(1, 3)), "lowerjaw_transition_gingiva_03");
    EXPECT_EQ(NUX::OS::toUtf8(transitionModelDescriptor::fileBaseName(0, 9)), "upperjaw_transition_gingiva_09");
    EXPECT_EQ(NUX::OS::toUtf8(transitionModelDescriptor::fileBaseName(0, 10)), "upperjaw_transition_gingiva_10");
}

TEST(timeLine, xmlFormAndRoundTrip)
{
    timeLineDescriptor empty;
    xmlElement setup("Setup");
    ASSERT_TRUE(empty.saveToXML(0, &setup, u""));
    const xmlElement* e = setup.findNode(std::string("TimeLineDescriptor"));
    ASSERT_NE(e, nullptr);
    // An empty time line still writes both groups, so a reader finds the element and its two
    // children in any saved setup.
    ASSERT_EQ(e->getSlavesCount(), 2);
    EXPECT_EQ(e->getSlaveAtIndex(0)->getValue(), "TransitionModels");
    EXPECT_EQ(e->getSlaveAtIndex(0)->getSlavesCount(), 0);
    EXPECT_EQ(e->getSlaveAtIndex(1)->getValue(), "Layers");

    timeLineDescriptor line;
    for (int k = 0; k < 3; ++k) {
        transitionModelDescriptor& stage = line.transitionModels.emplace_back();
        stage.LayerCaption = u"Stage";
        // The types come out as 0, 2, 0 and LayerIndexTo as 0, 1, 2. The lookup by type at the end
        // of the test depends on this pattern.
        stage.Type = k == 1 ? 2 : 0;
        stage.LayerIndexTo = static_cast<std::uint64_t>(k);
        stage.toothMatrices[4] = NUX::MATH::matrix4<float>::translation({float(k), 0, 0});
    }
    line.transitionModels[1].labels.emplace_back().ToothIndex = 6;
    // The five lists are given the same length, one entry per position, and the saved Layers
    // element has that many children.
    line.layerAttachments.resize(2);
    line.layerBrackets.resize(2);
    line.layerBracketKeys.resize(2);
    line.layerBracketJigs.resize(2);
    line.layerBracketJigsAux.resize(2);
    layerAttachmentDescriptor& part = line.layerAttachments[1].emplace_back();
    part.ToothIndex = 3;
    part.Negative = true;
    part.upperAxis = {0, 1, 0};
    part.matrix = NUX::MATH::matrix4<float>::translation({1, 2, 3});
    line.layerBrackets[0].emplace_back().ToothIndex = 0xFFFFFFFFu;

    xmlElement out("Setup");
    ASSERT_TRUE(line.saveToXML(1, &out, u""));
    const xmlElement* written = out.findNode(std::string("TimeLineDescriptor"));
    const xmlElement* layers = written->findNode(std::string("Layers"));
    ASSERT_EQ(layers->getSlavesCount(), 2);
    // A position without brackets still has its five groups.
    EXPECT_EQ(layers->getSlaveAtIndex(1)->getSlavesCount(), 5);
    const auto* stage0 = static_cast<const xmlElement*>(written->findNode(std::string("TransitionModels"))->getSlaveAtIndex(0));
    EXPECT_EQ(stage0->findNode(std::string("Label")), nullptr);
    // All 16 tooth matrices are written, although only the one at index 4 was set.
    EXPECT_EQ(stage0->findNode(std::string("ToothMat"))->getSlavesCount(), 16);

    timeLineDescriptor read;
    ASSERT_TRUE(read.openFromXML(out));
    ASSERT_EQ(read.transitionModels.size(), 3u);
    EXPECT_TRUE(read.isValid());
    EXPECT_EQ(read.transitionModels[2].LayerIndexTo, 2u);
    EXPECT_EQ(read.transitionModels[1].Type, 2);
    // Compared without a tolerance: the numbers must survive the way through text unchanged.
    EXPECT_EQ(read.transitionModels[2].toothMatrices[4], line.transitionModels[2].toothMatrices[4]);
    EXPECT_TRUE(read.transitionModels[0].labels.empty());
    ASSERT_EQ(read.transitionModels[1].labels.size(), 1u);
    EXPECT_EQ(read.transitionModels[1].labels[0].ToothIndex, 6u);
    EXPECT_EQ(read.transitionModels[1].labels[0].elementName, "LayerLabelDescriptor");
    ASSERT_EQ(read.layerAttachments.size(), 2u);
    ASSERT_EQ(read.layerAttachments[1].size(), 1u);
    const auto& readPart = read.layerAttachments[1][0];
    EXPECT_EQ(readPart.ToothIndex, 3u);
    EXPECT_TRUE(readPart.Negative);
    EXPECT_EQ(readPart.matrix, part.matrix);
    EXPECT_EQ(readPart.upperAxis, part.upperAxis);
    EXPECT_EQ(read.layerBrackets[0].size(), 1u);
    EXPECT_EQ(read.layerBrackets[0][0].fileKind, u"bracket");
    std::uint64_t index = 0;
    // The lookup counts the type 0 models from 0 and ignores LayerIndexTo. Models 0 and 2 have
    // type 0, so number 1 is at index 2, and there is no number 2.
    EXPECT_TRUE(read.findModelOfTypeZero(1, index));
    EXPECT_EQ(index, 2u);
    EXPECT_FALSE(read.findModelOfTypeZero(2, index));

    // A copy of the setup leaves the target's time line as it was.
    timeLineDescriptor target;
    std::vector<NUX::wstring> files;
    line.copyTo(target, files);
    EXPECT_TRUE(target.transitionModels.empty());
    // One model with default values and no part lists is not enough for a valid time line.
    target.transitionModels.resize(1);
    EXPECT_FALSE(target.isValid());
}

TEST(timeLine, lenientReading)
{
    xmlDocument doc;
    std::string matrices;
    // 17 matrices, one more than there are teeth, each marked by fM00 = 1 to 17. Slot 15 must end
    // up with 16, and the extra one is passed over.
    for (int i = 0; i < 17; ++i)
        matrices += "<Matrix fM00='" + std::to_string(i + 1) +
                    "' fM01='0' fM02='0' fM03='0' fM10='0' fM11='1' fM12='0' fM13='0' fM20='0' fM21='0' fM22='1' "
                    "fM23='0' fM30='0' fM31='0' fM32='0' fM33='1'/>";
    // Children of TransitionModels are read as models whatever their element is called. The second
    // one has no attributes, so its fields show what stands in for absent values.
    ASSERT_TRUE(doc.readFrom("<Setup><TimeLineDescriptor><TransitionModels><Anything Type='1'><ToothMat>" + matrices +
                             "</ToothMat></Anything><TransitionModelDescriptor/></TransitionModels>"
                             "<Layers><Layer><LayerAttachments><LayerAttachmentDescriptor Negative='2'/>"
                             "<LayerAttachmentDescriptor ToothIndex='x'/></LayerAttachments></Layer><Layer/></Layers>"
                             "</TimeLineDescriptor></Setup>"));
    timeLineDescriptor read;
    ASSERT_TRUE(read.openFromXML(*doc.findNode(std::string("Setup"))));
    ASSERT_EQ(read.transitionModels.size(), 2u);
    EXPECT_EQ(read.transitionModels[0].Type, 1);
    EXPECT_EQ(read.transitionModels[0].toothMatrices[15].m[0], 16.0f);
    EXPECT_EQ(read.transitionModels[1].Type, INT_MAX);
    EXPECT_EQ(read.transitionModels[1].LayerIndexTo, ~std::uint64_t(0));
    ASSERT_EQ(read.layerAttachments.size(), 2u);
    ASSERT_EQ(read.layerAttachments[0].size(), 2u);
    // A number other than 0 counts as true, here 2. In the next record the attribute is missing
    // and gives false, and a ToothIndex that is not a number gives the all-ones value.
    EXPECT_TRUE(read.layerAttachments[0][0].Negative);
    EXPECT_FALSE(read.layerAttachments[0][1].Negative);
    EXPECT_EQ(read.layerAttachments[0][1].ToothIndex, 0xFFFFFFFFu);
    EXPECT_TRUE(read.layerBrackets[1].empty());

    xmlElement none("Setup");
    // Reading from a setup without a time line fails and also empties the descriptor, so nothing
    // of the earlier content stays behind.
    EXPECT_FALSE(read.openFromXML(none));
    EXPECT_TRUE(read.transitionModels.empty());
    EXPECT_TRUE(read.layerAttachments.empty());
}

TEST(timeLine, modelFilesOutsideTheCaseFolderAreNotNamed)
{
    xmlDocument doc;
    ASSERT_TRUE(doc.readFrom(std::string(
        "<Setup><TimeLineDescriptor><TransitionModels><TransitionModelDescriptor Type='0'><Model>"
        "<Model Filename='../../outside.nxm'/></Model></TransitionModelDescriptor>"
        "<TransitionModelDescriptor Type='0'><Model><Model Filename='inside.nxm'/></Model>"
        "</TransitionModelDescriptor></TransitionModels><Layers><Layer><LayerBrackets>"
        "<LayerBracketDescriptor><Model><Model Filename='/etc/x.nxm'/></Model></LayerBracketDescriptor>"
        "</LayerBrackets></Layer></Layers></TimeLineDescriptor></Setup>")));
    timeLineDescriptor read;
    ASSERT_TRUE(read.openFromXML(*doc.findNode(std::string("Setup"))));
    // Only the file name is dropped when it leads out of the folder, by parent steps or as an
    // absolute path. The model keeps its place, so the indices of the others do not shift.
    ASSERT_EQ(read.transitionModels.size(), 2u);
    EXPECT_TRUE(read.transitionModels[0].model.getFileName(0).empty());
    EXPECT_EQ(read.transitionModels[1].model.getFileName(0), u"inside.nxm");
    EXPECT_TRUE(read.layerBrackets[0][0].model.getFileName(0).empty());
}

TEST(timeLine, aModelFileThatCannotBeWrittenFailsTheSave)
{
    timeLineDescriptor line;
    transitionModelDescriptor& stage = line.transitionModels.emplace_back();
    auto& mesh = *stage.model[0].getEditMesh();
    const NUX::ulong32 a = mesh.addVertex({0, 0, 0}), b = mesh.addVertex({1, 0, 0}), c = mesh.addVertex({0, 1, 0});
    // One triangle gives the model something to write. Without it the missing folder might never
    // be touched.
    mesh.addTriFace(a, b, c);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "timeLineSave";
    // Clears what an interrupted run may have left, since the folder's name is the same each time.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    xmlElement good("Setup");
    EXPECT_TRUE(line.saveToXML(0, &good, folder.u16string()));
    // A folder that does not exist takes no file.
    xmlElement bad("Setup");
    EXPECT_FALSE(line.saveToXML(0, &bad, (folder / "missing").u16string()));
    // The element is added to the tree even though the save failed, so a caller has to look at the
    // result and not at whether the element exists.
    EXPECT_NE(bad.findNode(std::string("TimeLineDescriptor")), nullptr);
    std::filesystem::remove_all(folder);
}
