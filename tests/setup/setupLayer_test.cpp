/*
 * Checks how a vsLayerDescriptor is stored as XML, read back, copied and compared. A layer is
 * filled in memory and saved under a parent element that the test owns; the element just written
 * is then opened into a second layer, which isEqual sets against the first. Other tests give the
 * reader hand-written XML or a remapping of tooth numbers, to see what it moves, skips or resets.
 * The element being read hangs in the parent's tree, so the parent has to live until the reading
 * is done.
 */
#include "setup/vsLayerDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "tests/setup/setupFixtures.h"

#include <gtest/gtest.h>

using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
using namespace setuptest;

namespace {

// saveAsChild appends to the parent, so the new element is found as the last slave. The result
// refers into the parent and must not outlive it. The cast is unchecked and holds because that
// last slave is the layer element just saved.
const xmlElement& written(const vsLayerDescriptor& layer, xmlElement& parent, std::uint32_t jaw = 0)
{
    layer.saveAsChild(&parent, jaw, nullptr);
    return static_cast<const xmlElement&>(*parent.getSlaveAtIndex(parent.getSlavesCount() - 1));
}

// Puts values into the staging figures, tooth states, attachments, brackets, placement, extracted
// flags and IPR, so that a part lost in the XML or in a copy shows up as an inequality. Teeth 0
// and 1 move differently and the bracket sits on tooth 1 alone, which lets the remapping test tell
// the two apart.
vsLayerDescriptor fullLayer()
{
    vsLayerDescriptor layer;
    layer.Caption = u"Stage 1";
    layer.value0 = 1.5f;
    layer.value5 = 0.25f;
    layer.MaxMovement = 0.3f;
    layer.NumberModels = 7;
    layer.Template = 1;
    move(layer, 0, {0.5f, 0, 0});
    move(layer, 1, {0, 0.25f, 0});
    layer.attachments.push_back(attachmentOn(0, 0));
    layer.attachments.push_back(attachmentOn(0, 1));
    layer.brackets[1] = bracketOn(0, 1);
    layer.bracketPlacement.TechniqueType = 2;
    layer.bracketPlacement.ToothAvg[4] = 0;
    layer.toothExtracted[1] = true;
    layer.toothExtracted[9] = true;
    layer.ipr.list = {boxIpr(0.3f, 2)};
    return layer;
}

} // namespace

TEST(setupLayer, xmlFormAndRoundTrip)
{
    const vsLayerDescriptor layer = fullLayer();
    xmlElement parent("VirtualSetup");
    const xmlElement& e = written(layer, parent);
    EXPECT_EQ(e.getValue(), "LayerDescriptor");
    ASSERT_NE(e.findNode(std::string("StageToothMovement")), nullptr);
    ASSERT_NE(e.findNode(std::string("ToothManipulatorState")), nullptr);
    EXPECT_EQ(e.findNode(std::string("ToothManipulatorState"))->getSlavesCount(), 16);
    ASSERT_NE(e.findNode(std::string("ToothAttachment")), nullptr);
    const xmlElement* brackets = e.findNode(std::string("ToothBrackets"));
    ASSERT_NE(brackets, nullptr);
    // The placement first, then all 16 brackets valid or not.
    EXPECT_EQ(brackets->getSlavesCount(), 17);
    EXPECT_EQ(brackets->getSlaveAtIndex(0)->getValue(), "Bracket_Placement");
    const xmlElement* extracted = e.findNode(std::string("ToothExtracted"));
    ASSERT_NE(extracted, nullptr);
    // One attribute per tooth, so the 14 teeth that are not extracted are written as well.
    EXPECT_EQ(extracted->getAttributesCount(), 16);
    ASSERT_NE(e.findNode(std::string("LayerDescriptor")), nullptr);

    vsLayerDescriptor read;
    // An empty remapping keeps the tooth numbers as stored.
    ASSERT_TRUE(read.openFromXML(e, {}));
    EXPECT_TRUE(read.isEqual(layer));
    EXPECT_TRUE(read.brackets[1].isValid());
    // Slot 0 was written too, without a valid bracket, and reading it must not turn it into a
    // valid one.
    EXPECT_FALSE(read.brackets[0].isValid());
    EXPECT_EQ(read.attachments.size(), 2u);

    // Not a layer element: false, reset.
    xmlElement other("Layer");
    // Filled first, so that the failed open has something to clear.
    read = layer;
    EXPECT_FALSE(read.openFromXML(other, {}));
    EXPECT_TRUE(read.isEqual(vsLayerDescriptor()));
}

TEST(setupLayer, whatAnUnmovedOrUnstagedLayerWrites)
{
    // A layer and the elements expected of it: models and limit go into NumberModels and value1,
    // stage stands for StageToothMovement and states for ToothManipulatorState.
    struct form {
        const char* what;
        bool moved;
        int models;
        float limit;
        bool stage, states;
    };
    // The stage element is missing just in the third row, where both figures are 0; the second row
    // shows that a limit without a model count is enough to have it written. The states element
    // depends on the movement alone.
    const form cases[] = {{"unmoved, staging figures set", false, 5, 2.0f, true, false},
                          {"unmoved, only a limit set", false, 0, 2.0f, true, false},
                          {"moved, nothing staged", true, 0, 0.0f, false, true},
                          {"moved and staged", true, 3, 2.0f, true, true}};
    for (const form& c : cases) {
        SCOPED_TRACE(c.what);
        vsLayerDescriptor layer;
        layer.NumberModels = c.models;
        layer.value1 = c.limit;
        if (c.moved)
            move(layer, 7, {0, 0, 1});
        xmlElement parent("p");
        const xmlElement& e = written(layer, parent);
        EXPECT_EQ(e.findNode(std::string("StageToothMovement")) != nullptr, c.stage);
        EXPECT_EQ(e.findNode(std::string("ToothManipulatorState")) != nullptr, c.states);
        EXPECT_EQ(e.findNode(std::string("ToothAttachment")), nullptr);
        EXPECT_EQ(e.findNode(std::string("ToothBrackets")), nullptr);
        const xmlElement* extracted = e.findNode(std::string("ToothExtracted"));
        ASSERT_NE(extracted, nullptr);
        // Starts at 1, so the 0 expected below can only come from the attribute.
        int flag = 1;
        EXPECT_TRUE(extracted->queryIntValue("TE15", flag));
        EXPECT_EQ(flag, 0);
        EXPECT_TRUE(extracted->queryIntValue("TE00", flag));
        // Read back, the figures are the layer's.
        vsLayerDescriptor read;
        ASSERT_TRUE(read.openFromXML(e, {}));
        // In the third row no stage element was written, and the zeros are what a new layer holds
        // anyway.
        EXPECT_EQ(read.NumberModels, c.models);
        EXPECT_EQ(read.value1, c.limit);
        EXPECT_TRUE(read.isEqual(layer));
    }
    // Without a valid bracket the placement settings are still kept.
    vsLayerDescriptor layer;
    // The layers in the loop wrote no ToothBrackets at all; this one differs from them in its
    // placement, and that has to survive the round trip.
    layer.bracketPlacement.TechniqueType = 3;
    xmlElement parent("p");
    vsLayerDescriptor read;
    read.openFromXML(written(layer, parent), {});
    EXPECT_EQ(read.bracketPlacement.TechniqueType, 3);
    EXPECT_FALSE(read.hasValidBracket());
}

TEST(setupLayer, readerTakesStatesByPositionAndSkipsBadParts)
{
    // The names a and b carry no meaning: child 0 is tooth 0, child 1 is tooth 1. In b the first C
    // is the point (1, 0, 0) and the other three lie one unit from it along x, y and z, so the
    // frame is shifted but not turned.
    xmlDocument doc;
    ASSERT_TRUE(doc.readFrom(std::string(
        "<LayerDescriptor Caption='x'>"
        "<ToothManipulatorState><a/><b><R X='0' Y='0' Z='0'/><C X='1' Y='0' Z='0'/><C X='2' Y='0' Z='0'/>"
        "<C X='1' Y='1' Z='0'/><C X='1' Y='0' Z='1'/></b></ToothManipulatorState>"
        "<ToothAttachment><AttachmentDescriptor Thickness='1'/></ToothAttachment>"
        "<ToothExtracted TE03='2' TE04='0'/>"
        "<ToothBrackets><Bracket_Placement TechniqueType='1' DirectionType='0' LabelType='2'><ToothAvg/>"
        "</Bracket_Placement></ToothBrackets>"
        "</LayerDescriptor>")));
    vsLayerDescriptor layer;
    ASSERT_TRUE(layer.openFromXML(*doc.findNode(std::string("LayerDescriptor")), {}));
    EXPECT_EQ(layer.Caption, u"x");
    // The empty state reads as reset; the second moves tooth 1 by (1, 0, 0).
    EXPECT_EQ(layer.toothStates[0].getCurrentMatrix(), matrix4f(true));
    EXPECT_EQ(layer.toothStates[1].getCurrentMatrix().getTranslation(), (point3f{1, 0, 0}));
    // The one AttachmentDescriptor has a thickness but names no tooth; it is dropped and the layer
    // still opens.
    EXPECT_TRUE(layer.attachments.empty());
    // A stored 2 counts as set, not just a 1.
    EXPECT_TRUE(layer.toothExtracted[3]);
    EXPECT_FALSE(layer.toothExtracted[4]);
    EXPECT_EQ(layer.bracketPlacement.TechniqueType, 1);
    EXPECT_TRUE(layer.ipr.list.empty());
}

TEST(setupLayer, remappingMovesStatesAndPartsButNotTheExtractedFlags)
{
    const vsLayerDescriptor layer = fullLayer();
    xmlElement parent("p");
    const xmlElement& e = written(layer, parent);
    // The identity with its first two entries exchanged. A swap is its own inverse, so these cases
    // hold whether an entry is taken as the old or the new tooth.
    std::vector<int> swap01(16);
    for (int i = 0; i < 16; ++i)
        swap01[static_cast<std::size_t>(i)] = i;
    std::swap(swap01[0], swap01[1]);
    struct remapCase {
        const char* what;
        std::vector<int> remapping;
        bool swapped;
    };
    std::vector<int> duplicate = swap01;
    // Entries 0 and 5 now both name tooth 1 and none names 5. Two teeth would land in one slot, so
    // the whole list is ignored, the swap in it included, and the open still succeeds.
    duplicate[5] = 1;
    const remapCase cases[] = {{"none", {}, false}, {"0 and 1 swapped", swap01, true},
                               {"not a permutation: ignored", duplicate, false}};
    for (const remapCase& c : cases) {
        SCOPED_TRACE(c.what);
        vsLayerDescriptor read;
        ASSERT_TRUE(read.openFromXML(e, c.remapping));
        // The slots where the parts stored for teeth 0 and 1 are expected after reading.
        const int at0 = c.swapped ? 1 : 0, at1 = c.swapped ? 0 : 1;
        EXPECT_FALSE(read.toothStates[at0] != layer.toothStates[0]);
        EXPECT_FALSE(read.toothStates[at1] != layer.toothStates[1]);
        ASSERT_EQ(read.attachments.size(), 2u);
        // The list keeps its order; what changes is the tooth number inside the entry.
        EXPECT_EQ(read.attachments.front().Index, at0);
        EXPECT_EQ(read.attachments.back().Index, at1);
        EXPECT_TRUE(read.brackets[at1].isValid());
        // The bracket's own Index has to move along with its slot.
        EXPECT_EQ(read.brackets[at1].Index, at1);
        EXPECT_FALSE(read.brackets[at0].isValid());
        // Extracted flags and IPR entries as stored.
        EXPECT_TRUE(read.toothExtracted[1]);
        EXPECT_FALSE(read.toothExtracted[0]);
        ASSERT_EQ(read.ipr.list.size(), 1u);
        EXPECT_EQ(read.ipr.list[0].ToothAbsIndex0, 3u);
    }
}

TEST(setupLayer, copyAndEquality)
{
    const vsLayerDescriptor layer = fullLayer();
    vsLayerDescriptor copy;
    // copyTo has to replace this attachment; if it were kept, the copy would hold three and differ
    // from the layer.
    copy.attachments.push_back(attachmentOn(0, 5));
    std::vector<NUX::wstring> files;
    layer.copyTo(copy, files);
    EXPECT_TRUE(copy.isEqual(layer));
    EXPECT_TRUE(copy.isValid());
    EXPECT_FALSE(vsLayerDescriptor().isValid());

    vsLayerDescriptor changed = copy;
    changed.toothExtracted[2] = true;
    EXPECT_TRUE(changed.isDifferent(layer));
    changed = copy;
    // NaN is unequal to itself, so a layer holding one does not even equal itself.
    changed.MaxMovement = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(changed.isEqual(changed));

    changed = copy;
    changed.removeToothAttachments(0);
    EXPECT_EQ(changed.attachments.size(), 1u);
    EXPECT_TRUE(changed.hasValidAttachment());
    changed.clearAttachments();
    EXPECT_FALSE(changed.hasValidAttachment());
    // Clearing a single bracket leaves the placement settings at 2, while clearBrackets below puts
    // them back to 8.
    changed.clearToothBracket(1);
    EXPECT_FALSE(changed.hasValidBracket());
    EXPECT_EQ(changed.bracketPlacement.TechniqueType, 2);
    changed.clearBrackets();
    EXPECT_EQ(changed.bracketPlacement.TechniqueType, 8);
}
