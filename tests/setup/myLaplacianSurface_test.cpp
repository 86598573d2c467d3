/*
 * Runs the Laplacian deformer through its plug-in. A loader loads the library, takes a mesh with
 * its anchor and handle vertices, precomputes, and then solves in place after a handle has been
 * moved, in that order. Further cases check what release and destruction leave behind, that
 * repeated cycles add no lasting threads, and that an unusable library makes the later calls fail
 * with the mesh untouched.
 */
#include "setup/myLaplacianSurface.h"

#include "platform/os/osPath.h"
#include "tests/solver_plugin/testMesh.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using NUX::THIRD_PARTY::LUMO::myLaplacianSurface;
using NUX::ulong32;

TEST(myLaplacianSurface, loadsDrivesAndReleasesThePlugin)
{
    constexpr int n = 9;
    // Here n counts vertices a side, so the mesh has 81 and the handle is the last one, 80.
    NUX::TESTING::vectorMesh mesh = NUX::TESTING::makeGrid(n, 1.0f);
    const auto rest = mesh.positions;
    myLaplacianSurface loader;
    ASSERT_TRUE(loader.load()); // from the executable's folder
    EXPECT_TRUE(loader.isLoaded());
    loader.setMesh(&mesh);
    EXPECT_EQ(loader.getMesh(), &mesh);
    for (int i = 0; i < n; ++i) {
        loader.anchors.push_back(static_cast<ulong32>(i));
    }
    loader.handles = {static_cast<ulong32>(n * n - 1)};
    ASSERT_TRUE(loader.precompute());
    // One precomputation serves all three solves, since the anchor and handle lists stay the same
    // and just the handle's position changes.
    for (int step = 1; step <= 3; ++step) {
        mesh.positions[n * n - 1][2] = static_cast<float>(step);
        ASSERT_TRUE(loader.solve());
        EXPECT_EQ(mesh.positions[n * n - 1][2], static_cast<float>(step));
        EXPECT_EQ(mesh.positions[3], rest[3]);
        // Vertex 79 is neither anchor nor handle, so a height above zero shows that the solve
        // moved the free part too.
        EXPECT_GT(mesh.positions[n * n - 2][2], 0.0f);
    }
    loader.release();
    EXPECT_FALSE(loader.isLoaded());
    EXPECT_TRUE(loader.handles.empty());
    EXPECT_TRUE(loader.anchors.empty());
    EXPECT_EQ(loader.getMesh(), nullptr);
    loader.release(); // nothing left to free
    EXPECT_FALSE(loader.precompute());
    EXPECT_FALSE(loader.solve());
}

TEST(myLaplacianSurface, destructionWithASolverHeldFreesBoth)
{
    NUX::TESTING::vectorMesh mesh = NUX::TESTING::makeGrid(4, 1.0f);
    auto loader = std::make_unique<myLaplacianSurface>();
    ASSERT_TRUE(loader->load());
    loader->setMesh(&mesh);
    loader->anchors = {0, 1, 2, 3};
    loader->handles = {15};
    ASSERT_TRUE(loader->precompute());
    loader.reset();
    // A new loader loads the library afresh.
    myLaplacianSurface again;
    EXPECT_TRUE(again.load());
}

// Linux lists one entry per thread of the process under this folder, so the number of entries is
// the number of live threads.
int threadCount()
{
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)task;
        ++n;
    }
    return n;
}

TEST(myLaplacianSurface, repeatedPrecomputationsLeaveNoThreadsBehind)
{
    // One load, precompute, solve and release per precomputation, as the
    // gingiva deformation does it.
    auto cycle = [] {
        NUX::TESTING::vectorMesh mesh = NUX::TESTING::makeHorseshoe(20, 8);
        myLaplacianSurface loader;
        // A failed ASSERT in this lambda ends the current cycle, not the whole test.
        ASSERT_TRUE(loader.load());
        loader.setMesh(&mesh);
        for (ulong32 v = 0; v < 20; ++v) {
            loader.anchors.push_back(v);
        }
        loader.handles = {159};
        ASSERT_TRUE(loader.precompute());
        mesh.positions[159][2] += 1.0f;
        ASSERT_TRUE(loader.solve());
    };
    cycle();
    // The count is taken after a first cycle, so threads that start once and stay are part of the
    // baseline and just growth per cycle fails the test.
    const int afterFirst = threadCount();
    for (int round = 0; round < 3; ++round) {
        cycle();
    }
    EXPECT_EQ(threadCount(), afterFirst);
}

TEST(myLaplacianSurface, failsCleanlyWithoutAUsablePlugin)
{
    const auto modules = NUX::OS::executableFolder() / "testModules";
    struct Case {
        const char* what;
        std::filesystem::path folder;
    } cases[] = {
        {"missing file", modules},
        {"no export", modules / "noExport"},
        {"export creates nothing", modules / "nullExport"},
    };
    NUX::TESTING::vectorMesh mesh = NUX::TESTING::makeGrid(3, 1.0f);
    const auto before = mesh.positions;
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        myLaplacianSurface loader;
        EXPECT_FALSE(loader.load(c.folder)) << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        // rfind with start 0 can match at the beginning alone, so this tests that the output
        // starts with the message's prefix.
        EXPECT_EQ(out.rfind("myLaplacianSurface::load, ", 0), 0u) << c.what << ": " << out;
        EXPECT_FALSE(loader.isLoaded()) << c.what;
        loader.setMesh(&mesh);
        loader.anchors = {0};
        EXPECT_FALSE(loader.precompute()) << c.what;
        EXPECT_FALSE(loader.solve()) << c.what;
        loader.release();
        loader.release();
    }
    EXPECT_EQ(mesh.positions, before);
}

} // namespace
