// The occlusion road: from the work page's command the two arches of the
// case are measured against each other (never against themselves), the
// legend mirrors the distance panel's bands, Cancel stays usable and leaves
// without a question, and the case is not changed.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/setUpCase.h"

#include "analysis/occlusionPage.h"
#include "app/orthoWorkSheet.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

gwWizardContainerOI* container(mainWindowHarness& h)
{
    return dynamic_cast<gwWizardContainerOI*>(h.window().pageOfState(gwWizardContainerOI::myStateNumber));
}

} // namespace

TEST(occlusionRoad, theArchesAreColouredByTheirDistanceAndCancelLeaves)
{
    mainWindowHarness h;
    const std::string path = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, {}, &error)) << error;

    h.openCase(path).then([&] {
        ASSERT_NE(container(h), nullptr) << "the program has no occlusion inspection";
        EXPECT_TRUE(h.enabled("gItemOcclusionInspection"));
        h.app().getOrthoWorkSheet()->mouthOpen = true;
    });
    h.command("gItemOcclusionInspection").frames(1).then([&] {
        ASSERT_EQ(h.state(), appState::occlusion);
        gwOcclusionInspection* p = container(h)->getPage();
        EXPECT_TRUE(p->getMissingWidgets().empty());
        for (const std::string& fault : h.layoutFaults(container(h)))
            ADD_FAILURE() << fault;
        EXPECT_TRUE(h.enabled("gwWizardContainerOI_gCancel")) << "Cancel is the page's only way out";
        EXPECT_GT(h.drawnMeshes().size(), 2u) << "the arches with their teeth";
        // Each arch as its stage list shows it, at its last stage (the
        // setup's first position): its teeth at 0 to 15, no base model at 16,
        // the stage's gingiva at 17, measured against the other arch.
        auto& d = p->getDistancePanel().distance;
        for (std::uint64_t arch = 0; arch < 2; ++arch) {
            ASSERT_EQ(p->showIndex[arch], 1u);
            ASSERT_EQ(d.getModelCount(arch), 18u);
            ASSERT_EQ(d.getModelData(arch, occlusion::basePlace)->mesh, nullptr);
            ASSERT_NE(d.getModelData(arch, occlusion::basePlace + 1)->mesh, nullptr);
            float closest = 3.4e38f, farthest = 0.0f;
            for (std::uint64_t i = 0; i < 16; ++i) {
                const auto* tooth = d.getModelData(arch, i);
                if (tooth->mesh == nullptr)
                    continue;
                ASSERT_FALSE(tooth->vertexDistance.empty());
                closest = std::min(closest, tooth->distance);
                farthest = std::max(farthest, *std::max_element(tooth->vertexDistance.begin(), tooth->vertexDistance.end()));
            }
            // The fixture's arches bite: the closest approach is a contact, far parts are out of range.
            EXPECT_LT(closest, 0.5f) << arch;
            EXPECT_GT(farthest, 1.0f) << arch;
        }
        for (int band = 0; band < 6; ++band)
            EXPECT_EQ(p->getBandLabel(band)->getCaption(), p->getDistancePanel().getLabel(5 - band)) << band;
    });
    h.frames(1).then([&] {
        const std::size_t asked = h.messages().size();
        EXPECT_TRUE(h.click("gwWizardContainerOI_gCancel"));
        EXPECT_EQ(h.messages().size(), asked) << "a read-only page asks nothing";
    });
    h.frames(1).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        EXPECT_FALSE(h.app().getOrthoWorkSheet()->mouthOpen.cV());
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
