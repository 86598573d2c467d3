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
        read.segmentation.teeth.value = 7;
        countingProgress progress;
        loadSetupModels(read, nullptr, folder.wide(), 0, force, 100.0f, &progress);
        EXPECT_FALSE(read.needToLoad()) << force;
        EXPECT_EQ(read.segmentation.teeth.value, 7) << force;
        EXPECT_EQ(read.segmentation.teeth[3].fn(), setup.segmentation.teeth[3].fn()) << force;
        ASSERT_EQ(read.timeLine.transitionModels.size(), 1u);
        EXPECT_EQ(read.timeLine.transitionModels[0].model[0].fn(), setup.segmentation.teeth[3].fn()) << force;
    }
}
