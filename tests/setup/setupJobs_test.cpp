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

struct countingProgress : NUX::SYSTEM::callBack {
    std::atomic<int> increments{0};
    bool incrementOf(float step) override
    {
        ++increments;
        return NUX::SYSTEM::callBack::incrementOf(step);
    }
};

struct scratchFolder {
    explicit scratchFolder(const char* name) : path(std::filesystem::temp_directory_path() / name)
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~scratchFolder() { std::filesystem::remove_all(path); }
    NUX::wstring wide() const { return NUX::OS::fromUtf8(path.string() + "/"); }
    std::filesystem::path path;
};

} // namespace

TEST(setupJobs, singleStageTimeLineHoldsTheStartPositionWithTheGingiva)
{
    setupDescriptor setup;
    setup.segmentation = setuptest::boxTeeth();
    setup.segmentation.gingiva[0] = cuttest::closedBox({-6, -1, -3}, {6, 4, -1}, 4);
    setup.timeLine.transitionModels.resize(3);
    countingProgress progress;
    buildSingleStageTimeLine(nullptr, setup, 1, 70.0f, &progress);
    EXPECT_EQ(progress.increments.load(), 7);
    ASSERT_EQ(setup.timeLine.transitionModels.size(), 1u);
    const auto& only = setup.timeLine.transitionModels.front();
    EXPECT_EQ(only.Type, 0);
    EXPECT_EQ(only.LayerIndexTo, 0u);
    EXPECT_GT(only.model[0].fn(), 0u);
    EXPECT_EQ(only.model[0].fn(), setup.segmentation.gingiva[0].fn());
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

    for (const bool force : {false, true}) {
        setupDescriptor read;
        ASSERT_TRUE(read.openFromXML(*parent.findNode(std::string("Setup"))));
        ASSERT_TRUE(read.needToLoad());
        // Marks of their own on the lists a forced load marks for the call.
        auto& seg = read.segmentation;
        std::vector<modelDataBase*> marked{&seg.teeth, &seg.toothRoots, &seg.gingiva, &seg.extractionPlugs};
        for (auto& root : seg.roots) marked.push_back(&root.rootModel);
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
        ASSERT_EQ(setup.segmentation.isValid(), r.segmented);
        for (int n = 1; n <= 2; ++n) {
            auto& layer = setup.virtualSetup.layers.emplace_back();
            layer.toothStates[tooth].transform(NUX::MATH::matrix4<float>::translation({0.5f * float(n), 0, 0}));
            // An attachment without a mesh is not carried.
            layer.attachments.emplace_back().Index = tooth - 1;
        }
        // The second position brings an attachment with its model.
        auto& added = setup.virtualSetup.layers.back().attachments.emplace_back();
        added.Index = tooth;
        added.mesh = std::make_unique<NUX::MESH::EDITING::editMeshNode>(cuttest::closedBox({0, 0, 0}, {1, 1, 1}, 2));
        added.TraMatrix = NUX::MATH::matrix4<float>::translation({3, 2, 1});
        added.Negative = true;

        countingProgress progress;
        buildSingleStageTimeLine(nullptr, setup, 1, 100.0f, &progress);
        EXPECT_EQ(progress.increments.load(), 7);
        const auto& line = setup.timeLine;
        EXPECT_EQ(line.transitionModels.size(), 1u);
        ASSERT_EQ(line.layerAttachments.size(), r.positions);
        for (std::size_t i = 0; i < r.positions; ++i)
            EXPECT_EQ(line.layerAttachments[i].size(), i == 2 ? 1u : 0u) << i;
        if (r.segmented) {
            const auto& carried = line.layerAttachments[2].front();
            EXPECT_EQ(carried.ToothIndex, static_cast<std::uint32_t>(tooth));
            EXPECT_TRUE(carried.Negative);
            EXPECT_EQ(carried.model[0].fn(), added.mesh->fn());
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
            EXPECT_EQ(line.layerBrackets[i].size(), 16u);
            EXPECT_EQ(line.layerBracketJigs[i].size(), 16u);
            EXPECT_EQ(line.layerBracketJigsAux[i].size(), 16u);
            EXPECT_EQ(line.layerBracketKeys[i].size(), 16u);
        }
    }
}
