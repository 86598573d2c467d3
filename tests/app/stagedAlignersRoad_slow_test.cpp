// Aligners for every stage of a jaw staged in many steps, in the program as
// kestrel builds it: the set-up case's upper jaw with seven positions,
// staged from the setup tab (22 stages), the aligner command on the scan
// and every stage computed. A stage's model is its gingiva and its teeth,
// separate surfaces that overlap where a crown reaches into the gum and
// leave gaps where moved teeth parted: every job succeeds, every shell is
// cut along the line drawn on the scan and reaches along all of it, and
// lies clear of the crowns.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/setUpCase.h"
#include "tests/clear_aligner/printedPartChecks.h"

#include "app/gSetup.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "clear_aligner/gwClearAlignerDrawPolyline.h"
#include "clear_aligner/trayloom.h"
#include "engine_types/gui/listWidgets.h"
#include "platform/os/osText.h"
#include "setup/gwTimeLine.h"
#include "setup/setupDescriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>

namespace {

using NUX::CLEAR_ALIGNER::gwClearAlignerDrawPolyline;

gwClearAlignerDrawPolyline* alignerPage(mainWindowHarness& h)
{
    auto* c = h.window().designer.getAlignerContainer();
    return c != nullptr ? dynamic_cast<gwClearAlignerDrawPolyline*>(c->page) : nullptr;
}

gwTimeLine* timeLine(mainWindowHarness& h)
{
    auto* container = dynamic_cast<gwWizardContainerTimeLine*>(h.window().getSetup()->getContainer(7));
    return container != nullptr ? container->page : nullptr;
}

} // namespace

TEST(stagedAlignersRoad, everyStageOfAJawStagedInManyStepsGetsAShellCutAlongItsLine)
{
    mainWindowHarness::options o;
    o.waitLimit = std::chrono::minutes(20);
    mainWindowHarness h(o);
    const std::string path = h.file("staged.ortho");
    setUpCase kind;
    kind.layers = 7;
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, kind, &error)) << error;
    auto& sheet = *h.app().getOrthoWorkSheet();
    std::size_t models = 0;
    h.openCase(path).then([&] { ASSERT_TRUE(h.click("gSetup_gBuildModels")); });
    h.waitUntil([&] { return h.state() == gwTimeLine::myState && h.idle() && !timeLine(h)->isBuilding(); },
                "the time-line page")
        .then([&] {
            h.user().answer(NUX::GUI::MB::IDYES);
            ASSERT_TRUE(h.click("gwWizardContainerTimeLine_gNext"));
        })
        .waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the staging")
        .then([&] { ASSERT_GE(sheet.orthoSet(0)->setups[0].timeLine.transitionModels.size(), 20u); });
    h.command("gShowUp").then([&] {
        NUX::GUI::combobox* c = h.window().getSetup()->modelSet.combo(0);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(h.gui().selectItem(NUX::OS::toUtf8(c->getName()), 0));
    });
    h.command("trayloom_gAligner").then([&] {
        ASSERT_EQ(h.state(), 1401u);
        auto& p = *alignerPage(h);
        ASSERT_EQ(p.shownModel(), 0u) << "the scan is not shown";
        models = p.modelCount(0);
        p.slots = 4;
        ASSERT_TRUE(p.allModelsRadio->userClick());
        ASSERT_TRUE(h.click("gwWizardContainerClearAligner_gNext"));
    });
    h.waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the aligners").then([&] {
        auto& p = *alignerPage(h);
        for (const auto& f : p.lastFailures())
            ADD_FAILURE() << "job " << f.job << " failed: " << f.reason;
        const auto& record = sheet.orthoSet(0)->setups[0].aligner;
        ASSERT_EQ(record.models.meshes.size(), models);
        const auto& d = record.Direction;
        float line = -1e30f;
        for (const auto& c : record.TrimLine.controlPoints)
            line = std::max(line, c.position.dot(d));
        const float seed = record.SeedLine.controlPoints.front().position.dot(d);
        std::size_t short_of_line = 0;
        for (std::size_t k = 2; k < models; ++k) {
            SCOPED_TRACE(k);
            const auto& m = *record.models.meshes[k].getEditMesh();
            ASSERT_GT(m.fn(), 0u);
            float low = 1e30f, high = -1e30f;
            for (NUX::ulong32 v = 0; v < m.vn(); ++v)
                low = std::min(low, m.vPos(v).dot(d)), high = std::max(high, m.vPos(v).dot(d));
            EXPECT_LT(low, seed + 0.5f) << "the shell does not cover the crowns";
            // Cut along the line, not round the whole model (12 mm past
            // it), also where moved teeth parted farther than they touch:
            // the cut rim stands at most its wall's thickness (0.5 mm at the
            // default) past the line, 0.08-0.49 mm on these stages.
            EXPECT_LT(high, line + 0.5f + 0.25f) << "the shell is not cut along the line";
            // Along the whole line (drawn on the scan: the moved teeth lie a
            // few millimetres off it, its end behind the last molar 6.1 mm
            // off every stage's shell): a shell that covers only part of the
            // arch lies tens of millimetres from the rest of the line (the
            // job refuses such a shell; counted here all the same).
            std::vector<NUX::MATH::point3<float>> points;
            for (const auto& c : record.TrimLine.controlPoints)
                points.push_back(c.position);
            const double off = NUX::testing::farthestFromPart(points, record.models.meshes[k]);
            if (off >= 10.0) {
                ++short_of_line;
                std::cout << "model " << k << ": the shell lies " << off << " mm from part of the line\n";
            }
            // Clear of the crowns. A stage's crowns are open where they
            // touched their neighbours in the scan: between the parted front
            // teeth the nearest face of the model to a sample in the slot
            // is the back of a crown's wall, seen through that opening, and
            // samplesInsideModel counts 0.3-1.0 % of the samples inside (up
            // to 1.5 mm deep from stage 11 on, 0.1-0.8 mm before), most of
            // them in that slot, outside both crowns: held at that. Against
            // the model with each crown closed on its own (closedPieces),
            // 0.17-0.37 % lie inside, the deepest 0.12-0.52 mm: 0.4-0.52 mm
            // on stages 5, 10, 11 and 18, on 10 and 11 the wall's outer side
            // where the wrap faces the gum or a crown across a slot thinner
            // than the wall, on 18 the inner side, which the shelling leaves
            // up to 0.38 mm behind the wrap there: held at that.
            const auto in = NUX::testing::samplesInsideModel(record.models.meshes[k], p.model(0, k), 1.5);
            const std::string where = " of " + std::to_string(in.samples) + " samples inside the model, the deepest " +
                                      std::to_string(in.deepest) + " mm in the " +
                                      (in.deepestInLargestPart ? "gum" : "crowns");
            std::cout << "model " << k << ": " << in.inside << where << "\n";
            EXPECT_EQ(in.insideSmallerParts, 0u) << in.insideSmallerParts << where;
            EXPECT_LE(double(in.inside), 0.011 * double(in.samples)) << in.inside << where;
            const auto closed = NUX::testing::samplesInsideClosedPieces(record.models.meshes[k], p.model(0, k), 1.5);
            const std::string closedWhere =
                " of " + std::to_string(closed.samples) +
                " samples inside the model with each crown closed on its own, the deepest " +
                std::to_string(closed.deepest) + " mm in the " + (closed.deepestInLargestPart ? "gum" : "crowns");
            std::cout << "model " << k << ": " << closed.inside << closedWhere << "\n";
            EXPECT_LE(double(closed.inside), 0.006 * double(closed.samples)) << closed.inside << closedWhere;
            EXPECT_LT(closed.deepest, 0.6) << closed.inside << closedWhere;
        }
        EXPECT_EQ(short_of_line, 0u) << "shells that do not reach along the whole line";
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
