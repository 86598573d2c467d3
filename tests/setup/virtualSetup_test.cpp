/*
 * Tests how virtualSetupDescriptor treats its layers as one sequence. The cases cover the state
 * code drawn from layers and brackets, saving to XML and reading back, the tooth models that carry
 * each IPR cut on into the following layers, and the comparison of brackets and attachments
 * between layers. Numbers passed to layer(n) count from 1, and some calls also accept 0, whereas
 * the positions that everyLayerMoves and getBracketLayers hand back count from 0. The IPR tests
 * call rebuildAllLayers before they look at a model.
 */
#include "setup/virtualSetupDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "tests/setup/setupFixtures.h"

#include <gtest/gtest.h>

using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
using namespace setuptest;

namespace {

// Layer n passes the x offset 0.1 * n for tooth 2, so withLayers(2) uses 0.1 and 0.2 and no layer
// stands still. A count of 0 skips the loop and gives a setup without layers.
virtualSetupDescriptor withLayers(int count)
{
    virtualSetupDescriptor setup;
    for (int n = 1; n <= count; ++n) {
        vsLayerDescriptor& layer = setup.layers.emplace_back();
        move(layer, 2, {0.1f * float(n), 0, 0});
    }
    return setup;
}

} // namespace

TEST(virtualSetup, stateCodes)
{
    struct stateCase {
        const char* what;
        int layers;
        bool standStill, bracket;
        int code;
        bool valid;
    };
    const stateCase cases[] = {
        {"no layers", 0, false, false, 0, false},
        {"a layer moves no tooth", 1, true, false, 1, false},
        {"every layer moves", 2, false, false, 2, true},
        {"a layer moves no tooth, with a bracket", 1, true, true, 3, true},
        {"every layer moves, with a bracket", 2, false, true, 4, true},
    };
    for (const stateCase& c : cases) {
        SCOPED_TRACE(c.what);
        virtualSetupDescriptor setup = withLayers(c.layers);
        // back() needs at least one layer, so a row with 0 layers must leave standStill and
        // bracket false.
        if (c.standStill)
            setup.layers.back().toothStates[2].reset();
        if (c.bracket)
            setup.layers.back().brackets[5] = bracketOn(0, 5);
        // Both outputs start at values that no row expects, so getState has to write them itself,
        // even where it returns false. The index comes back as -1 for code 1 too, where a layer
        // does stand still.
        std::int32_t code = -5, index = 7;
        EXPECT_EQ(setup.getState(code, index), c.valid);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(index, -1);
        EXPECT_EQ(setup.isValid(), c.valid);
    }
    // A step of 5e-5 in one matrix element is no movement; 2e-4 is.
    virtualSetupDescriptor setup = withLayers(1);
    setup.layers.push_back(setup.layers.back());
    move(setup.layers.back(), 2, {5e-5f, 0, 0});
    std::int64_t index = -1;
    EXPECT_FALSE(setup.everyLayerMoves(index));
    // Position 1 is the second layer, whose step is too small. The successful call further down
    // has to set index back to -1, since it still holds this 1.
    EXPECT_EQ(index, 1);
    move(setup.layers.back(), 2, {2e-4f, 0, 0});
    EXPECT_TRUE(setup.everyLayerMoves(index));
    EXPECT_EQ(index, -1);
    std::vector<std::uint64_t> bracketLayers;
    setup.layers.front().brackets[0] = bracketOn(0, 0);
    EXPECT_TRUE(setup.getBracketLayers(bracketLayers));
    EXPECT_EQ(bracketLayers, std::vector<std::uint64_t>{0});
}

TEST(virtualSetup, xmlLabelsFirstAnyOrderRead)
{
    virtualSetupDescriptor empty;
    xmlElement parent("Setup");
    empty.saveAsChild(0, &parent, nullptr);
    const xmlElement* e = parent.findNode(std::string("VirtualSetup"));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->getSlavesCount(), 1);
    EXPECT_EQ(e->getSlaveAtIndex(0)->getValue(), "Label");
    EXPECT_EQ(e->getSlaveAtIndex(0)->getSlavesCount(), 0);
    // The target already has two layers, so the read has to drop them: the result replaces the old
    // content and is not merged into it.
    virtualSetupDescriptor read = withLayers(2);
    ASSERT_TRUE(read.openFromXML(&parent, {}));
    EXPECT_TRUE(read.layers.empty());

    virtualSetupDescriptor setup = withLayers(2);
    label3dDescriptor label;
    label.IndexGroup = 0;
    label.Index = 1;
    label.SCENE_OBJECT_TYPE = 2;
    label.Plane = {{0, 1, 0}, 0};
    label.rebuildShapeState();
    setup.labels.push_back(label);
    xmlElement out("Setup");
    setup.saveAsChild(0, &out, nullptr);
    const xmlElement* written = out.findNode(std::string("VirtualSetup"));
    // One Label element plus one element for each of the two layers.
    ASSERT_EQ(written->getSlavesCount(), 3);
    EXPECT_EQ(written->getSlaveAtIndex(0)->getValue(), "Label");
    ASSERT_TRUE(read.openFromXML(&out, {}));
    EXPECT_TRUE(read.isEqual(setup));

    // Labels after the layers, an unreadable label, a stray element.
    xmlDocument doc;
    ASSERT_TRUE(doc.readFrom(std::string(
        "<Setup><VirtualSetup><LayerDescriptor Caption='a'/><Stray/><LayerDescriptor Caption='b'/>"
        "<Label><Label3dDescriptor Thickness='1'/></Label></VirtualSetup></Setup>")));
    // The target still holds the label and layers of the round trip above. The call succeeds
    // although the label cannot be read: that label is left out, Stray is skipped, and the layers
    // keep their document order, a before b.
    ASSERT_TRUE(read.openFromXML(doc.findNode(std::string("Setup")), {}));
    ASSERT_EQ(read.layers.size(), 2u);
    EXPECT_EQ(read.layers.back().Caption, u"b");
    EXPECT_TRUE(read.labels.empty());

    // Five layers against the two in setup: a layer that copyTo left behind would make isEqual
    // fail.
    virtualSetupDescriptor copy = withLayers(5);
    std::vector<NUX::wstring> files;
    setup.copyTo(copy, files);
    EXPECT_TRUE(copy.isEqual(setup));
}

TEST(virtualSetup, anIprReductionShowsFromItsLayerOnAndGoesWhenRemoved)
{
    const toothSegmentationDescriptor s = boxTeeth();
    virtualSetupDescriptor setup;
    for (int n = 0; n < 4; ++n)
        setup.layers.emplace_back();
    setup.layer(2)->ipr.list = {boxIpr(0.5f, 2)};
    setup.layer(3)->ipr.list = {boxIpr(1.0f, 0)};
    setup.rebuildAllLayers(0, s);
    // Layer 3 takes all of its 1.0 off tooth A, from where layer 2 left it.
    const float expectedA[5] = {0.0f, 0.0f, 0.25f, 1.25f, 1.25f};
    const float expectedB[5] = {0.0f, 0.0f, -0.25f, -0.25f, -0.25f};
    for (std::size_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        bool extracted = true, reduced = false;
        const auto& a = setup.getToothModel(n, 3, s, false, extracted, reduced);
        EXPECT_FALSE(extracted);
        // The flag tells of an entry in layer n itself: layer 4 still has the cut shape but
        // reports false.
        EXPECT_EQ(reduced, n == 2 || n == 3);
        EXPECT_NEAR(minX(a), expectedA[n], 1e-5f);
        EXPECT_NEAR(maxX(setup.layer(n)->teethModels[4]), expectedB[n], 1e-5f);
        EXPECT_EQ(cuttest::openEdges(a), 0);
    }
    // Layer 2 without IPR on tooth 6: nothing rebuilt.
    const auto layer1 = setup.layer(1)->teethModels[3].fn();
    // The emptied model is a marker: a rebuild of layer 4 would fill it again, so fn() still being
    // 0 shows that none ran.
    setup.layer(4)->teethModels[3].clear();
    EXPECT_FALSE(setup.removeToothIprAndRebuild(0, s, 2, 6));
    EXPECT_EQ(setup.layer(4)->teethModels[3].fn(), 0u);
    // Removing tooth 4's reduction in layer 2 rebuilds layers 2 to 4 only.
    EXPECT_TRUE(setup.removeToothIprAndRebuild(0, s, 2, 4));
    EXPECT_TRUE(setup.layer(2)->ipr.list.empty());
    EXPECT_EQ(setup.layer(1)->teethModels[3].fn(), layer1);
    // The entry had cut teeth 3 and 4 together, so removing it by tooth 4 also restores tooth 3.
    // In layer 4 only the 1.0 of layer 3 is left.
    EXPECT_NEAR(minX(setup.layer(2)->teethModels[3]), 0.0f, 1e-6f);
    EXPECT_NEAR(minX(setup.layer(4)->teethModels[3]), 1.0f, 1e-5f);
    EXPECT_NEAR(maxX(setup.layer(4)->teethModels[4]), 0.0f, 1e-6f);
    EXPECT_FALSE(setup.removeToothIprAndRebuild(0, s, 0, 3));
}

TEST(virtualSetup, rebuildKeepsAFailedCutAndWhatCannotBeCutYet)
{
    toothSegmentationDescriptor s = boxTeeth();
    virtualSetupDescriptor setup;
    setup.layers.emplace_back();
    iprDescriptor::IprData misses = boxIpr(0.5f, 0);
    misses.Plane = {{1, 0, 0}, 10.0f};
    iprDescriptor::IprData noTooth = boxIpr(0.5f, 2);
    noTooth.ToothAbsIndex0 = 0xFFFFFFFFu;
    setup.layer(1)->ipr.list = {misses, noTooth, boxIpr(0.2f, 2)};
    setup.rebuildAllLayers(0, s);
    // All three entries stay; only the last one cut the teeth.
    ASSERT_EQ(setup.layer(1)->ipr.list.size(), 3u);
    EXPECT_TRUE(setup.layer(1)->ipr.list[0].isEqual(misses));
    EXPECT_EQ(setup.layer(1)->ipr.list[1].ToothAbsIndex0, 0xFFFFFFFFu);
    // 0.1 is half of the last entry's 0.2. Had the first entry cut as well, the tooth would start
    // further in.
    EXPECT_NEAR(minX(setup.layer(1)->teethModels[3]), 0.1f, 1e-5f);

    // Teeth not loaded yet: the entry stays for the next rebuild.
    s.teeth[3].clear();
    setup.layer(1)->ipr.list = {boxIpr(0.2f, 2)};
    setup.rebuildAllLayers(0, s);
    EXPECT_EQ(setup.layer(1)->ipr.list.size(), 1u);
}

TEST(virtualSetup, partComparisonsBetweenLayers)
{
    const toothSegmentationDescriptor s = boxTeeth();
    virtualSetupDescriptor setup = withLayers(2);
    vsLayerDescriptor& one = *setup.layer(1);
    vsLayerDescriptor& two = *setup.layer(2);
    EXPECT_TRUE(setup.layerBracketsEqual(1, 2));
    two.brackets[4] = bracketOn(0, 4);
    EXPECT_FALSE(setup.layerBracketsEqual(1, 2));
    EXPECT_FALSE(setup.layerBracketsEqual(0, 2));
    // A bracket on an extracted tooth drops out of the comparison, so layer 2 again equals layers
    // 1 and 0.
    two.toothExtracted[4] = true;
    EXPECT_TRUE(setup.layerBracketsEqual(1, 2));
    EXPECT_TRUE(setup.layerBracketsEqual(0, 2));

    one.attachments.push_back(attachmentOn(0, 6, u"a.nxm"));
    one.attachments.push_back(attachmentOn(0, 6, u"b.nxm"));
    two.attachments.push_back(attachmentOn(0, 6, u"b.nxm"));
    EXPECT_FALSE(virtualSetupDescriptor::attachmentsEqual(&one, two));
    // Layer 2 now lists b before a and layer 1 a before b: the order of attachments does not
    // count.
    two.attachments.push_back(attachmentOn(0, 6, u"a.nxm"));
    EXPECT_TRUE(virtualSetupDescriptor::attachmentsEqual(&one, two));
    EXPECT_FALSE(virtualSetupDescriptor::attachmentsEqual(nullptr, two));
    EXPECT_TRUE(setup.hasAttachmentModel(1));
    EXPECT_FALSE(setup.hasAttachmentModel(0));

    one.toothExtracted[6] = true;
    bool extracted = false, reduced = true;
    const auto& plug = setup.getToothModel(1, 6, s, false, extracted, reduced);
    EXPECT_TRUE(extracted);
    EXPECT_FALSE(reduced);
    // Compared by address: the model of an extracted tooth is the plug inside s itself, so the
    // reference lives only as long as s.
    EXPECT_EQ(&plug, &s.extractionPlugs[6]);
    EXPECT_EQ(&setup.getToothModel(0, 6, s, true, extracted, reduced), &s.toothRoots[6]);
    EXPECT_FALSE(extracted);
}
