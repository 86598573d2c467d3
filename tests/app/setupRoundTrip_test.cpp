// A case with setups opens, saves and reopens with nothing lost: the demo
// patient's packed case given a two-layer virtual setup with parts and an
// IPR, a 3D label and a staged time line on the upper jaw.
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"

#include "testing/packedCaseFiles.h"
#include "tests/app/caseFileSupport.h"
#include "tests/setup/setupFixtures.h"

#include <gtest/gtest.h>

using namespace caseFiles;
using namespace setuptest;

using setupRoundTrip = caseFixture;

namespace {

// Fills in the descriptors only. The cut tooth models of the layers do not exist until the caller
// rebuilds the layers, which needs the segmentation set here. Values differ between the two
// layers, so a mix-up in saving or reading would show.
void giveTwoLayerSetup(setupDescriptor& setup, const NUX::MESH::EDITING::editMeshNode& gum)
{
    setup.segmentation = boxTeeth();
    vsLayerDescriptor& one = setup.virtualSetup.layers.emplace_back();
    one.Caption = u"Position 1";
    move(one, 7, {0.3f, 0, 0});
    one.attachments.push_back(attachmentOn(0, 3));
    one.brackets[4] = bracketOn(0, 4);
    one.bracketPlacement.TechniqueType = 4;
    one.bracketPlacement.DirectionType = 1;
    one.bracketPlacement.LabelType = 0;
    // Layer 1 shares its 0.3 between both teeth: 0.15 off tooth 3 and 0.15 off tooth 4.
    one.ipr.list = {boxIpr(0.3f, 2)};
    vsLayerDescriptor& two = setup.virtualSetup.layers.emplace_back();
    two.Caption = u"Position 2";
    move(two, 7, {0.6f, 0, 0});
    two.NumberModels = 2;
    two.value0 = 2.0f;
    two.toothExtracted[12] = true;
    // The whole 0.8 comes off tooth 3, on top of layer 1: 0.15 + 0.8 = 0.95, the edge the test
    // expects.
    two.ipr.list = {boxIpr(0.8f, 0)};
    label3dDescriptor label;
    label.IndexGroup = 0;
    label.Index = 4;
    label.SCENE_OBJECT_TYPE = 2;
    label.Prefix = u"L";
    label.Plane = {{0, 0, 1}, -1.0f};
    // Called after the fields are set, since the shape state is built from them.
    label.rebuildShapeState();
    setup.virtualSetup.labels.push_back(label);
    for (int k = 0; k < 3; ++k) {
        // The stages get types 0, 2, 0, layer indices 0, 1, 2, and tooth 3 shifted by 0, 0.15 and
        // 0.3. They share one gum mesh, so it is these values that tell them apart.
        transitionModelDescriptor& stage = setup.timeLine.transitionModels.emplace_back();
        stage.Type = k == 1 ? 2 : 0;
        stage.LayerIndexTo = static_cast<std::uint64_t>(k == 0 ? 0 : k - 1 + 1);
        stage.toothMatrices[3] = matrix4f::translation({0.15f * float(k), 0, 0});
        stage.model[0] = gum;
    }
    for (auto* group : {&setup.timeLine.layerAttachments}) {
        // One list per stage, with an attachment in the middle one only, so empty lists have to
        // keep their places too.
        group->resize(3);
        (*group)[1].emplace_back().ToothIndex = 3;
        (*group)[1][0].model[0] = cuttest::closedBox({0, 0, 0}, {1, 1, 0.5f}, 1);
    }
    // Left empty but as long as the list of stages, so each stage index stays valid in them.
    setup.timeLine.layerBrackets.resize(3);
    setup.timeLine.layerBracketKeys.resize(3);
    setup.timeLine.layerBracketJigs.resize(3);
    setup.timeLine.layerBracketJigsAux.resize(3);
}

} // namespace

TEST_F(setupRoundTrip, theDemoCaseWithATwoLayerSetupReopensEqual)
{
    const fs::path archive = folder.path / "demo.ortho";
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writeDemoPackedCase(archive, &error)) << error;
    ASSERT_TRUE(sheet().openPackedCase(wide(archive)));
    auto* set = dynamic_cast<orthoModelSet*>(sheet().getOriginalModelSet());
    ASSERT_NE(set, nullptr);
    giveTwoLayerSetup(set->setups[0], set->getMesh(0));
    // Cuts the reductions into the tooth models; it has to run before the copy below, which is the
    // reference for everything reopened.
    set->setups[0].virtualSetup.rebuildAllLayers(0, set->setups[0].segmentation);
    // A full copy, because the model set behind the pointer goes when the case is closed.
    const setupDescriptor before = set->setups[0];
    // Layer 2 takes all of its 0.8 off tooth 3, from where layer 1 left it.
    ASSERT_NEAR(minX(before.virtualSetup.layer(2)->teethModels[3]), 0.95f, 1e-5f);

    const fs::path saved = folder.path / "saved";
    fs::create_directories(saved);
    ASSERT_TRUE(sheet().saveCaseToXMLFile(wide(saved / "case.xml"), nullptr));
    // Closes the case, so what is reopened can come only from the files.
    sheet().onNew();
    ASSERT_TRUE(sheet().openCaseFromXMLFile(wide(saved / "case.xml"), nullptr));
    auto* reopened = dynamic_cast<orthoModelSet*>(sheet().getOriginalModelSet());
    ASSERT_NE(reopened, nullptr);
    setupDescriptor& after = reopened->setups[0];
    // Opening the record does not bring in the setup's meshes; they are read here from the folder
    // beside it. The path needs its closing slash.
    ASSERT_TRUE(after.loadModels(app.get(), wide(saved) + u"/", 0, false, nullptr));

    EXPECT_TRUE(after.virtualSetup.isEqual(before.virtualSetup));
    ASSERT_EQ(after.virtualSetup.layers.size(), 2u);
    // The reductions are cut again from the reopened teeth: 0.15 in layer 1,
    // 0.4 on tooth 3 from layer 2 on.
    EXPECT_NEAR(minX(after.virtualSetup.layer(1)->teethModels[3]), 0.15f, 1e-5f);
    EXPECT_NEAR(minX(after.virtualSetup.layer(2)->teethModels[3]), 0.95f, 1e-5f);
    // Tooth 4 keeps just its 0.15 from layer 1, as layer 2 cuts tooth 3 alone.
    EXPECT_NEAR(maxX(after.virtualSetup.layer(2)->teethModels[4]), -0.15f, 1e-5f);
    EXPECT_TRUE(after.virtualSetup.layer(1)->brackets[4].isValid());
    EXPECT_TRUE(after.virtualSetup.layer(1)->bracketPlacement.isSet());

    ASSERT_EQ(after.timeLine.transitionModels.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& a = after.timeLine.transitionModels[k];
        const auto& b = before.timeLine.transitionModels[k];
        EXPECT_EQ(a.Type, b.Type);
        EXPECT_EQ(a.LayerIndexTo, b.LayerIndexTo);
        EXPECT_EQ(a.toothMatrices, b.toothMatrices);
        // Meshes are compared by their number of faces, not point by point.
        EXPECT_EQ(a.model[0].fn(), b.model[0].fn());
    }
    ASSERT_EQ(after.timeLine.layerAttachments.size(), 3u);
    ASSERT_EQ(after.timeLine.layerAttachments[1].size(), 1u);
    // A closed box has six sides of two triangles each, which makes 12.
    EXPECT_EQ(after.timeLine.layerAttachments[1][0].model[0].fn(), 12u);
    EXPECT_EQ(after.segmentation.teeth[3].fn(), before.segmentation.teeth[3].fn());
    // The lower jaw has no setup and stays without one.
    EXPECT_TRUE(reopened->setups[1].virtualSetup.layers.empty());

    // Opened without loading the setup's models and saved elsewhere, the case
    // still carries every time-line mesh.
    sheet().onNew();
    ASSERT_TRUE(sheet().openCaseFromXMLFile(wide(saved / "case.xml"), nullptr));
    const fs::path elsewhere = folder.path / "elsewhere";
    fs::create_directories(elsewhere);
    // The setup's models were not loaded this time, so saving has to bring their meshes over from
    // the first folder by itself.
    ASSERT_TRUE(sheet().saveCaseToXMLFile(wide(elsewhere / "case.xml"), nullptr));
    sheet().onNew();
    ASSERT_TRUE(sheet().openCaseFromXMLFile(wide(elsewhere / "case.xml"), nullptr));
    setupDescriptor& last = dynamic_cast<orthoModelSet*>(sheet().getOriginalModelSet())->setups[0];
    // Loads from the second folder, so a mesh left behind in the first one would be missing here.
    ASSERT_TRUE(last.loadModels(app.get(), wide(elsewhere) + u"/", 0, false, nullptr));
    EXPECT_TRUE(last.virtualSetup.isEqual(before.virtualSetup));
    ASSERT_EQ(last.timeLine.transitionModels.size(), 3u);
    EXPECT_EQ(last.timeLine.transitionModels[2].model[0].fn(), before.timeLine.transitionModels[2].model[0].fn());
    EXPECT_EQ(last.timeLine.layerAttachments[1][0].model[0].fn(), 12u);
}
