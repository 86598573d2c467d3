// The articulator road: from the work page's command, the lower arch moves
// by its movement fields (by the difference from the field's last value),
// plays back from its starting pose on a clock the test drives with BUSY set
// until the end, returns with Reset while the upper arch stays, and Next with
// Yes moves the case's lower arch by the motion shown.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/setUpCase.h"

#include "analysis/gwWizardContainerArticulator.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/dialogService.h"

#include <gtest/gtest.h>

namespace {

gwWizardContainerArticulator* articulator(mainWindowHarness& h)
{
    return dynamic_cast<gwWizardContainerArticulator*>(
        h.window().pageOfState(gwWizardContainerArticulator::myStateNumber));
}

// Where the articulator has moved the origin of an arch.
NUX::MATH::point3<float> moved(gwWizardContainerArticulator* a, unsigned int arch)
{
    const NUX::MATH::matrix4<float> m = a->archMatrix(arch);
    return m.transformPoint(NUX::MATH::point3<float>(0.0f, 0.0f, 0.0f));
}

bool busy(mainWindowHarness& h) { return h.app().stateManager->busy.cV(); }

} // namespace

TEST(articulatorRoad, fieldsPlaybackResetAndNextMoveTheArches)
{
    mainWindowHarness h;
    const std::string path = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, {}, &error)) << error;
    NUX::MATH::point3<float> lowerVertex;
    int frames = 0;

    h.openCase(path).then([&] {
        ASSERT_NE(articulator(h), nullptr) << "the program has no articulator";
        EXPECT_TRUE(h.enabled("gItemArticulator"));
        lowerVertex = h.app().getOrthoWorkSheet()->getOriginalModelSet()->getMesh(1).getEditMesh()->vPos(0);
    });
    h.command("gItemArticulator").frames(1).then([&] {
        ASSERT_EQ(h.state(), appState::articulator);
        gwWizardContainerArticulator* a = articulator(h);
        EXPECT_TRUE(a->getMissingWidgets().empty());
        ASSERT_NE(a->archModel(0), nullptr);
        ASSERT_NE(a->archModel(1), nullptr);
        for (const char* panel : {"gwWizardContainerArticulator_gToolbox",
                                  "gwWizardContainerArticulator_gwArchToolbox_gArchToolbox"})
            for (const std::string& fault : h.layoutFaults(panel))
                ADD_FAILURE() << fault;
        // No arch chosen: Reset and the fields wait; Reset says why.
        EXPECT_FALSE(h.enabled("gwWizardContainerArticulator_gwArchToolbox_gReset"));
        const std::size_t before = h.messages().size();
        a->onReset(nullptr);
        EXPECT_EQ(h.messages().size(), before + 1);

        a->getArchToolbox().chooseArch(1);
        EXPECT_TRUE(h.enabled("gwWizardContainerArticulator_gwArchToolbox_gReset"));
        gSetValue& alongZ = a->getArchToolbox().fields[5];
        alongZ.setValue(2.0f, true);
        EXPECT_NEAR(moved(a, 1).z, 2.0f, 1e-4f);
        EXPECT_NEAR(moved(a, 0).z, 0.0f, 1e-6f) << "the upper arch moved";
        // The same value again moves nothing and records nothing.
        const unsigned int records = a->history.undoSize.cV();
        alongZ.setValue(2.0f, true);
        EXPECT_EQ(a->history.undoSize.cV(), records);
        alongZ.setValue(2.5f, true);
        EXPECT_NEAR(moved(a, 1).z, 2.5f, 1e-4f) << "a field moves by its difference";
        EXPECT_EQ(a->history.undoSize.cV(), records + 1);

        // Playback: half-way at 4 s, on the test's clock.
        a->frameMilliseconds = [&frames] { ++frames; return 1000; };
        EXPECT_TRUE(h.click("gwWizardContainerArticulator_gPlay"));
        EXPECT_TRUE(busy(h));
        a->advancePlayback(3000);
        EXPECT_NEAR(moved(a, 1).z, 2.5f * 3.0f / 8.0f, 1e-3f);
        EXPECT_FALSE(h.enabled("gwWizardContainerArticulator_gwArchToolbox_gReset"));
    });
    h.waitUntil([&] { return !articulator(h)->isPlaying(); }, "the playback ends").then([&] {
        gwWizardContainerArticulator* a = articulator(h);
        EXPECT_FALSE(busy(h));
        EXPECT_GE(frames, 5);
        EXPECT_NEAR(moved(a, 1).z, 2.5f, 1e-4f) << "the playback ends at the pose it started from";
        // Reset returns the lower arch only.
        a->getArchToolbox().fields[0].setValue(0.0f, false);
        a->getArchToolbox().chooseArch(0);
        a->getArchToolbox().fields[3].setValue(1.0f, true);
        a->getArchToolbox().chooseArch(1);
        EXPECT_TRUE(h.click("gwWizardContainerArticulator_gwArchToolbox_gReset"));
        EXPECT_NEAR(moved(a, 1).z, 0.0f, 1e-4f);
        EXPECT_NEAR(moved(a, 0).x, 1.0f, 1e-4f) << "Reset moved the other arch";
        a->getArchToolbox().chooseArch(0);
        EXPECT_TRUE(h.click("gwWizardContainerArticulator_gwArchToolbox_gReset"));
        a->getArchToolbox().chooseArch(1);
        a->getArchToolbox().fields[5].setValue(1.5f, true);
        h.user().answer(NUX::GUI::MB::IDYES);
        EXPECT_TRUE(h.click("gwWizardContainerArticulator_gNext"));
    });
    h.frames(1).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        const auto v = h.app().getOrthoWorkSheet()->getOriginalModelSet()->getMesh(1).getEditMesh()->vPos(0);
        EXPECT_NEAR(v.z - lowerVertex.z, 1.5f, 1e-3f);
        EXPECT_NEAR(v.x - lowerVertex.x, 0.0f, 1e-3f);
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// The arches' transparency and Escape: a slider below 255 draws its arch
// translucent while the other stays opaque; leaving gives the case's mesh
// its own opacity back. Escape lets go of the arch in the manipulator.
TEST(articulatorRoad, transparencyTintsOnlyThePageAndEscapeLetsGo)
{
    mainWindowHarness h;
    const std::string path = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, {}, &error)) << error;
    std::uint8_t own = 0;
    auto alpha = [&](unsigned int arch) {
        return h.app().getOrthoWorkSheet()->getOriginalModelSet()->getMesh(arch).getMeshMaterial()->material.diffuse.cV().a;
    };

    h.openCase(path).then([&] { own = alpha(1); });
    h.command("gItemArticulator").frames(1).then([&] {
        ASSERT_EQ(h.state(), appState::articulator);
        gwWizardContainerArticulator* a = articulator(h);
        ASSERT_NE(a->archModel(1), nullptr);
        ASSERT_EQ(a->archModel(1)->mesh, &h.app().getOrthoWorkSheet()->getOriginalModelSet()->getMesh(1));
        a->getTransparencySlider(1)->setValue(100.0f);
    });
    h.frames(2).then([&] {
        EXPECT_EQ(alpha(1), 100u) << "the lower arch is not translucent";
        EXPECT_EQ(alpha(0), 255u) << "the upper arch followed the lower one's slider";
        EXPECT_EQ(h.drawnMeshes().size(), 2u);
        // An arch in the manipulator, a click on the page's Reset; Escape lets go of it.
        gwWizardContainerArticulator* a = articulator(h);
        a->getArchToolbox().chooseArch(1);
        EXPECT_TRUE(h.click("gwWizardContainerArticulator_gwArchToolbox_gReset"));
        ASSERT_EQ(a->getSelectedModelsCount(), 1u);
        EXPECT_TRUE(h.pressKey(27));
        EXPECT_EQ(a->getSelectedModelsCount(), 0u) << "Escape kept the arch in the manipulator";
        h.user().answer(NUX::GUI::MB::IDYES);
        EXPECT_TRUE(h.click("gwWizardContainerArticulator_gCancel"));
    });
    h.frames(1).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        EXPECT_EQ(alpha(1), own) << "the case's arch kept the page's transparency";
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
