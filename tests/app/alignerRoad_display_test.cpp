// The aligner page in a real window on the separated synthetic patient:
// the arch with its undercut colours, the proposed trim line and the seed,
// then the page again over the computed shell; both kept as screenshots
// under the build folder's "screenshots" to be looked at.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/setUpCase.h"

#include "app/orthoWorkSheet.h"
#include "clear_aligner/gwClearAlignerDrawPolyline.h"
#include "clear_aligner/trayloom.h"
#include "engine_types/gui/sceneView.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(alignerRoadDisplay, trimLinePageAndAComputedAligner)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    const std::string path = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, {}, &error)) << error;
    auto page = [&h] {
        return dynamic_cast<NUX::CLEAR_ALIGNER::gwClearAlignerDrawPolyline*>(
            h.window().designer.getAlignerContainer()->page);
    };
    h.openCase(path).then([&] { h.app().getOrthoWorkSheet()->shownArches = 0u; });
    h.command("trayloom_gAligner").then([&] {
        ASSERT_EQ(h.state(), 1401u);
        ASSERT_NE(page(), nullptr);
        EXPECT_GE(page()->working()->TrimLine.controlPoints.size(), 8u);
        for (const std::string& fault : h.layoutFaults(h.window().designer.getAlignerContainer()))
            ADD_FAILURE() << fault;
        // Seen from the cheek side, where the undercuts below the crowns' bulges show.
        h.window().getSceneView()->pitch = -0.25f;
        const auto& m = *page()->trimLineMesh.getEditMesh();
        std::size_t coloured = 0;
        for (NUX::ulong32 v = 0; v < m.vn(); ++v) {
            const auto& c = m.vCol(v, NUX::MESH::editMesh::VERTEX_COLOR_LAYER_1);
            for (const auto& l : page()->legendColours)
                coloured += c.r == l.r && c.g == l.g && c.b == l.b ? 1 : 0;
        }
        EXPECT_GT(coloured, 0u);
    });
    h.frames(2).screenshot("aligner_trimline");
    h.command("gwWizardContainerClearAligner_gNext")
        .waitUntil([&] { return h.state() == 0u && h.idle(); }, "the aligner computation")
        .then([&] { h.app().getOrthoWorkSheet()->shownArches = 0u; });
    h.command("trayloom_gAligner").then([&] {
        EXPECT_GT(page()->storedShell.fn(), 0u);
    });
    h.frames(2).screenshot("aligner_shell");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    for (const char* shot : {"aligner_trimline.png", "aligner_shell.png"})
        EXPECT_TRUE(std::filesystem::exists(mainWindowHarness::screenshotFolder() / shot)) << shot;
}
