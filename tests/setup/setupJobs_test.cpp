/*
 * Tests the longer jobs on a setup: building a time line of one stage, loading the models of a
 * saved setup, and rebuilding and carrying brackets with their keys. The records come from box
 * teeth or a whole lower arch, and files go to scratch folders. In the carried lists index 0 is
 * the start position and index n the nth layer of the virtual setup. Keys are rebuilt in the
 * layers first and then carried to the time line.
 */
#include "setup/setupJobs.h"

#include "engine_types/io/xmlNode.h"
#include "engine_types/system/callBack.h"
#include "platform/os/osText.h"
#include "setup/setupDescriptor.h"
#include "tests/setup/setupFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

using NUX::IO::XML::xmlElement;

namespace {

// Counts the progress steps and passes each on to the base class, so its own handling still takes
// place. The counter is atomic, so steps reported from several threads are counted correctly.
struct countingProgress : NUX::SYSTEM::callBack {
    std::atomic<int> increments{0};
    bool incrementOf(float step) override
    {
        ++increments;
        return NUX::SYSTEM::callBack::incrementOf(step);
    }
};

// Owns a folder under the system's temporary path: emptied and created on construction, removed
// with its content on destruction, also when a fatal assertion leaves the test early.
struct scratchFolder {
    explicit scratchFolder(const char* name) : path(std::filesystem::temp_directory_path() / name)
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~scratchFolder() { std::filesystem::remove_all(path); }
    // The path as a wide string with a closing slash, the form in which the save and load calls
    // here receive their folder.
    NUX::wstring wide() const { return NUX::OS::fromUtf8(path.string() + "/"); }
    std::filesystem::path path;
};

} // namespace

TEST(setupJobs, singleStageTimeLineHoldsTheStartPositionWithTheGingiva)
{
    setupDescriptor setup;
    setup.segmentation = setuptest::boxTeeth();
    setup.segmentation.gingiva[0] = cuttest::closedBox({-6, -1, -3}, {6, 4, -1}, 4);
    // Three models from before stand in the list; the build has to replace them, not add to them,
    // so one is left.
    setup.timeLine.transitionModels.resize(3);
    countingProgress progress;
    buildSingleStageTimeLine(nullptr, setup, 1, 70.0f, &progress);
    // Seven steps are expected here, and again with a step total of 100 in the later test, so the
    // number does not follow that total.
    EXPECT_EQ(progress.increments.load(), 7);
    ASSERT_EQ(setup.timeLine.transitionModels.size(), 1u);
    const auto& only = setup.timeLine.transitionModels.front();
    EXPECT_EQ(only.Type, 0);
    EXPECT_EQ(only.LayerIndexTo, 0u);
    EXPECT_GT(only.model[0].fn(), 0u);
    EXPECT_EQ(only.model[0].fn(), setup.segmentation.gingiva[0].fn());
    // The single stage is the start position, so no tooth may be moved in it.
    for (const auto& m : only.toothMatrices) EXPECT_EQ(m, NUX::MATH::matrix4<float>::identity());
}

TEST(setupJobs, loadSetupModelsLoadsEveryPartAndKeepsTheLoadMarks)
{
    scratchFolder folder("setupJobsLoad");
    setupDescriptor setup;
    setup.segmentation = setuptest::boxTeeth();
    auto& stage = setup.timeLine.transitionModels.emplace_back();
    stage.Type = 0;
    stage.LayerIndexTo = 0;
    stage.model[0] = setup.segmentation.teeth[3];
    xmlElement parent("Mesh0");
    ASSERT_TRUE(setup.saveToXML(0, &parent, folder.wide(), "Setup", nullptr));

    // Each pass reads the saved element into a new descriptor, so the forced load does not find
    // models left by the plain one.
    for (const bool force : {false, true}) {
        setupDescriptor read;
        ASSERT_TRUE(read.openFromXML(*parent.findNode(std::string("Setup"))));
        // Reading the element leaves the models still to be loaded; without this check the load
        // below could pass by doing nothing.
        ASSERT_TRUE(read.needToLoad());
        // Marks of their own on the lists a forced load marks for the call.
        auto& seg = read.segmentation;
        std::vector<modelDataBase*> marked{&seg.teeth, &seg.toothRoots, &seg.gingiva, &seg.extractionPlugs};
        for (auto& root : seg.roots) marked.push_back(&root.rootModel);
        // Every list gets a different mark, 7, 8, 9 and so on, so a mark that is lost or restored
        // to the wrong list shows up.
        for (std::size_t i = 0; i < marked.size(); ++i) marked[i]->value = 7 + static_cast<std::int32_t>(i);
        countingProgress progress;
        loadSetupModels(read, nullptr, folder.wide(), 0, force, 100.0f, &progress);
        EXPECT_FALSE(read.needToLoad()) << force;
        for (std::size_t i = 0; i < marked.size(); ++i)
            EXPECT_EQ(marked[i]->value, 7 + static_cast<std::int32_t>(i)) << force << " list " << i;
        EXPECT_EQ(read.segmentation.teeth[3].fn(), setup.segmentation.teeth[3].fn()) << force;
        ASSERT_EQ(read.timeLine.transitionModels.size(), 1u);
        EXPECT_EQ(read.timeLine.transitionModels[0].model[0].fn(), setup.segmentation.teeth[3].fn()) << force;
    }
}

#include "tests/setup/gingivaJawFixture.h"

// Builds the time line for two layers, once with a usable segmentation and once without. The first
// gives three positions, the start and both layers; the second gives the start alone. In both
// cases one transition model is left.
TEST(setupJobs, singleStageTimeLineCarriesThePartsOfEveryPosition)
{
    const auto arch = gingivaJawFixture::lowerArch(6000);
    const int tooth = 7;
    struct row {
        bool segmented;
        std::size_t positions;
    };
    for (const row r : {row{true, 3}, row{false, 1}}) {
        setupDescriptor setup;
        gingivaJawFixture::fillSetup(arch, setup);
        if (!r.segmented)
            for (auto& outline : setup.segmentation.cutOutlines) outline.controlPoints.clear();
        // Emptying the cut outlines is what makes the segmentation invalid; the check confirms
        // that the row really tests the case it names.
        ASSERT_EQ(setup.segmentation.isValid(), r.segmented);
        for (int n = 1; n <= 2; ++n) {
            auto& layer = setup.virtualSetup.layers.emplace_back();
            // The layers move the tooth by 0.5 and 1.0 along x, so the two positions differ from
            // each other and from the start.
            layer.toothStates[tooth].transform(NUX::MATH::matrix4<float>::translation({0.5f * float(n), 0, 0}));
            // An attachment without a mesh is not carried.
            layer.attachments.emplace_back().Index = tooth - 1;
        }
        // The second position brings an attachment with its model.
        auto& added = setup.virtualSetup.layers.back().attachments.emplace_back();
        // The reference is used again after the build, so nothing may be added to this attachment
        // list in between.
        added.Index = tooth;
        added.mesh = std::make_unique<NUX::MESH::EDITING::editMeshNode>(cuttest::closedBox({0, 0, 0}, {1, 1, 1}, 2));
        added.TraMatrix = NUX::MATH::matrix4<float>::translation({3, 2, 1});
        added.Negative = true;

        countingProgress progress;
        buildSingleStageTimeLine(nullptr, setup, 1, 100.0f, &progress);
        EXPECT_EQ(progress.increments.load(), 7);
        const auto& line = setup.timeLine;
        EXPECT_EQ(line.transitionModels.size(), 1u);
        // With a segmentation the lists have sizes 0, 0 and 1: the start has no attachments, the
        // first layer has just one without a mesh, and the second adds the one with a model.
        ASSERT_EQ(line.layerAttachments.size(), r.positions);
        for (std::size_t i = 0; i < r.positions; ++i)
            EXPECT_EQ(line.layerAttachments[i].size(), i == 2 ? 1u : 0u) << i;
        if (r.segmented) {
            const auto& carried = line.layerAttachments[2].front();
            EXPECT_EQ(carried.ToothIndex, static_cast<std::uint32_t>(tooth));
            EXPECT_TRUE(carried.Negative);
            EXPECT_EQ(carried.model[0].fn(), added.mesh->fn());
            // The carried matrix is compared with the attachment's full placement, which
            // getPlacementMatrix works out, not with TraMatrix directly.
            NUX::MATH::matrix4<float> placement;
            EXPECT_EQ(carried.matrix, added.getPlacementMatrix(placement));
        }
        // Every position has a record per tooth for brackets, jigs, auxiliary
        // jigs and keys, also without any bracket placed.
        ASSERT_EQ(line.layerBrackets.size(), r.positions);
        ASSERT_EQ(line.layerBracketJigs.size(), r.positions);
        ASSERT_EQ(line.layerBracketJigsAux.size(), r.positions);
        ASSERT_EQ(line.layerBracketKeys.size(), r.positions);
        for (std::size_t i = 0; i < r.positions; ++i) {
            // One record for each of the 16 tooth positions of the jaw, so the lists can be
            // indexed by tooth even where nothing is placed.
            EXPECT_EQ(line.layerBrackets[i].size(), 16u);
            EXPECT_EQ(line.layerBracketJigs[i].size(), 16u);
            EXPECT_EQ(line.layerBracketJigsAux[i].size(), 16u);
            EXPECT_EQ(line.layerBracketKeys[i].size(), 16u);
        }
    }
}

#include "attachments/attachmentShapeFile.h"
#include "attachments/bracketModifierInterface.h"
#include "brackets_library/bracketsLibraryDescriptor.h"
#include "setup/carryParts.h"
#include "setup/virtualSetupModifier.h"

// Places one bracket on tooth 7 in two layers, extracts the tooth in the second, and follows the
// keys from the rebuild into the time line. The bracket comes from a small library written for the
// test.
TEST(setupJobs, bracketKeysAreRebuiltOnTheirToothInEachPositionButNotOnAnExtractedOne)
{
    using NUX::KNOBWRIGHT::bracketsLibraryDescriptor;
    scratchFolder library("setupJobsBrackets");
    // The root folder is shared by all library descriptors, so it is set before anything is saved
    // or looked up and put back to empty at the end.
    bracketsLibraryDescriptor::setRootFolder(library.path);
    {
        bracketsLibraryDescriptor acme;
        acme.Brand = u"Acme";
        acme.Model = u"Twin";
        // All 2 * 16 variants name the same shape file, so the lookup finds it whichever jaw and
        // tooth the bracket has.
        for (int j = 0; j < 2; ++j)
            for (int t = 0; t < 16; ++t) acme.getVariants(j, t) = {{u"box.am", u"", u""}};
        ASSERT_TRUE(acme.saveToXML());
        // The shape goes to the folder made of brand and model below the root, where setShape
        // finds it by file name.
        ASSERT_TRUE(attachmentShapeFile::writeShapeFile(
            attachmentShapeFile::makeShape(attachmentShapeFile::profile::box, 1.5f, 1.0f, 1.0f, 5, 5),
            NUX::MATH::matrix4<float>(true), library.path / "Acme" / "Twin" / "box.am", bracketChannelTag));
    }

    const auto arch = gingivaJawFixture::lowerArch(6000);
    const int tooth = 7;
    setupDescriptor setup;
    gingivaJawFixture::fillSetup(arch, setup);
    virtualSetupModifier modifier(1);
    modifier.setup = &setup;
    modifier.virtualSetup = &setup.virtualSetup;
    // The modifier gets its setup and virtual setup before reset is called, so the reset works on
    // this setup.
    modifier.reset();
    // The bracket placed at the tooth's front in the first position; the
    // second position keeps it but has the tooth extracted.
    bracketModifierInterface geometry;
    bracketDescriptor bracket;
    bracket.IndexGroup = 1;
    bracket.Index = tooth;
    bracket.Brand = u"Acme";
    bracket.Model = u"Twin";
    ASSERT_TRUE(geometry.setShape(bracket, u"box.am"));
    auto& crown = setup.segmentation.teeth[tooth];
    // The loop below reads vertex normals, so they have to be computed first.
    crown.computeVertexFaceNormalizedNormals(true);
    NUX::MATH::point3<float> front(0, 0, 0);
    // The z of a unit normal is never below -1, so the first vertex always replaces this start
    // value.
    float best = -2;
    for (NUX::ulong32 v = 0; v < crown.vn(); ++v)
        if (crown.vNor(v).z > best) {
            best = crown.vNor(v).z;
            // The point lies 2 units off the crown along the normal that faces +z most, which
            // gives the placement a target in front of the tooth.
            front = crown.vPos(v) + crown.vNor(v) * 2.0f;
        }
    ASSERT_TRUE(geometry.placeOnToothSurface(true, true, bracket, crown, nullptr, front));
    ASSERT_TRUE(bracket.isValid());
    std::vector<NUX::wstring> files;
    for (int n = 1; n <= 2; ++n) {
        auto& layer = setup.virtualSetup.layers.emplace_back();
        // Each layer gets its own copies of the tooth models and the bracket, so extracting the
        // tooth in one leaves the other as it was.
        setup.segmentation.teeth.cloneTo(&layer.teethModels, files);
        bracket.copyTo(layer.brackets[tooth]);
        layer.brackets[tooth].referenceDirection = {0, 0, 1};
    }
    setup.virtualSetup.layers.back().toothExtracted[tooth] = true;
    // A stale key on another tooth goes.
    setup.virtualSetup.layers.front().bracketKeys[2].Thickness = 3.0f;

    rebuildBracketKeys(setup, modifier);
    // These references are taken after both layers have been added, as a growing vector may move
    // its elements.
    const auto& first = setup.virtualSetup.layers.front();
    const auto& second = setup.virtualSetup.layers.back();
    ASSERT_TRUE(first.bracketKeys[tooth].mesh);
    EXPECT_GT(first.bracketKeys[tooth].mesh->fn(), 0u);
    EXPECT_EQ(first.bracketKeys[tooth].referenceDirection, first.brackets[tooth].referenceDirection);
    EXPECT_FLOAT_EQ(first.bracketKeys[2].Thickness, bracketDescriptor().Thickness);
    // An extracted tooth may have no key mesh at all or an empty one; both count as no key.
    EXPECT_TRUE(!second.bracketKeys[tooth].mesh || second.bracketKeys[tooth].mesh->fn() == 0);

    carryBrackets(nullptr, setup, modifier);
    const auto& keys = setup.timeLine.layerBracketKeys;
    // Start plus two layers: keys[1] comes from the first layer and has the rebuilt mesh, keys[2]
    // from the second, where the tooth is extracted, and stays empty.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1][tooth].model[0].fn(), first.bracketKeys[tooth].mesh->fn());
    EXPECT_EQ(keys[2][tooth].model[0].fn(), 0u);
    EXPECT_EQ(setup.timeLine.layerBrackets[1][tooth].model[0].fn(), first.brackets[tooth].mesh->fn());
    bracketsLibraryDescriptor::setRootFolder({});
}
