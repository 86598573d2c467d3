// The user's whole road in the window, headless on the program as kestrel
// builds it: a new case from the two scans of the demo patient, the tooth
// widths of both arches measured at the crowns' contact points, both arches
// separated into teeth (outlines, accept and cut, local axes), a virtual
// setup with a tooth moved and committed into the case, the stages built
// with the gum following, the case saved and opened again with nothing lost,
// Exit. Each step checks what a user would see or find in the case.
#include "tests/app/newCaseRoad.h"
#include "tests/app/separationRoad.h"
#include "tests/app/teethPositionWindow.h"

#include "analysis/gwMeasuresTeeth.h"
#include "analysis/measurementTeethData.h"
#include "app/gSetup.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "app/win1.h"
#include "setup/gwTimeLine.h"
#include "setup/gwWizardContainerTeethPosition.h"
#include "testing/archGenerator.h"
#include "testing/demoCase.h"
#include "testing/editMeshFixture.h"
#include "testing/exactMeshCheck.h"
#include "tests/setup/gingivaJawFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using NUX::GUI::MB::IDYES;

namespace {

orthoModelSet& firstSet(mainWindowHarness& h) { return *h.app().getOrthoWorkSheet()->orthoSet(0); }

gwMeasuresTeeth* widthsPage(mainWindowHarness& h)
{
    auto* c = dynamic_cast<gwWizardContainerTMS*>(h.window().pageOfState(gwWizardContainerTMS::myStateNumber));
    return c != nullptr ? c->getPage() : nullptr;
}

gwTimeLine* timeLine(mainWindowHarness& h)
{
    auto* container = dynamic_cast<gwWizardContainerTimeLine*>(h.window().getSetup()->getContainer(7));
    return container != nullptr ? container->page : nullptr;
}

std::size_t measuredCount(const measurementTeethData& r)
{
    std::vector<int> teeth;
    r.listMeasuredTeeth(teeth);
    return teeth.size();
}

// The positions (0..15) of the teeth the fixture arch holds, in order.
std::vector<std::pair<int, const NUX::fixtures::toothTruth*>> byPosition(const NUX::fixtures::archFixture& arch)
{
    std::vector<std::pair<int, const NUX::fixtures::toothTruth*>> teeth;
    for (const auto& t : arch.teeth)
        teeth.emplace_back(gingivaJawFixture::positionOf(t.fdi), &t);
    std::sort(teeth.begin(), teeth.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return teeth;
}

} // namespace

TEST(wholeRoad, aNewCaseIsMeasuredSeparatedSetUpStagedSavedAndOpenedAgain)
{
    mainWindowHarness::options o;
    o.waitLimit = std::chrono::seconds(600);
    mainWindowHarness h(o);
    const fs::path scans = h.folder() / "scans";
    ASSERT_TRUE(NUX::fixtures::writeDemo(scans));
    const NUX::fixtures::archPair truth = NUX::fixtures::generateArches(NUX::fixtures::demoParams());
    const NUX::fixtures::archFixture* arches[2] = {&truth.upper, &truth.lower};
    const std::string saved = h.file("treated.ortho");
    std::size_t teeth[2] = {};
    std::size_t stages = 0;

    // A new case from the two scans.
    h.user().chooseFile((scans / "upper.stl").string());
    h.user().chooseFile((scans / "lower.stl").string());
    newCaseRoad::chooseAndGoOn(h, true, true);
    h.waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the new case").then([&] {
        EXPECT_EQ(h.drawnMeshes().size(), 2u);
    });

    // The widths: the page takes the upper arch first, then the lower one.
    for (unsigned int arch = 0; arch < 2; ++arch) {
        h.command("gItemMeasures").frames(1).then([&h, &arches, &teeth, arch] {
            ASSERT_EQ(h.state(), appState::teethMeasures);
            gwMeasuresTeeth* p = widthsPage(h);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(p->getShownArch(), arch);
            int slot = 0;
            for (const auto& [position, t] : byPosition(*arches[arch])) {
                // Two clicks, then the tooth chosen in the slot's list.
                EXPECT_TRUE(p->addPoint(gingivaJawFixture::toPoint(t->mesialContact), 0)) << t->fdi;
                EXPECT_TRUE(p->addPoint(gingivaJawFixture::toPoint(t->distalContact), 0)) << t->fdi;
                p->chooseTooth(slot, position);
                ++slot;
            }
            teeth[arch] = std::size_t(slot);
            EXPECT_TRUE(p->validateToothChoice());
            h.user().answer(IDYES);
            EXPECT_TRUE(h.click("gTMS_gNext"));
        });
        h.frames(1).waitIdle().then([&h, &arches, &teeth, arch] {
            EXPECT_EQ(h.state(), appState::work);
            const measurementTeethData& r = firstSet(h).teethMeasurements[arch];
            EXPECT_EQ(measuredCount(r), teeth[arch]);
            // Each stored width is the crown's true mesio-distal width.
            for (const auto& [position, t] : byPosition(*arches[arch])) {
                const auto& points = r.teeth[position].controlPoints;
                ASSERT_EQ(points.size(), 2u) << t->fdi;
                const NUX::MATH::point3<float> d = gingivaJawFixture::toPoint(t->mesialContact) -
                                                   gingivaJawFixture::toPoint(t->distalContact);
                EXPECT_NEAR((points[0].position - points[1].position).length(), d.length(), 0.01) << t->fdi;
            }
        });
    }
    h.then([&] { h.user().answer(IDYES); });

    // Both arches separated.
    for (unsigned int jaw = 0; jaw < 2; ++jaw) {
        separationRoad::startSeparation(h, jaw);
        h.then([&h, &teeth, jaw] {
            EXPECT_EQ(separationRoad::wizard(h)->getDrawPage()->measuredTeeth().size(), teeth[jaw]);
        });
        separationRoad::toAccepted(h);
        h.then([&] { EXPECT_TRUE(h.click(separationRoad::nextItem)); });
        h.waitUntil([&] { return h.state() == 106 && separationRoad::notBusy(h); }, "the local axes");
        h.then([&] { EXPECT_TRUE(h.click(separationRoad::nextItem)); });
        h.waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the work page");
        h.then([&h, &teeth, jaw] {
            toothSegmentationDescriptor& r = separationRoad::record(h, jaw);
            ASSERT_TRUE(r.isValid()) << jaw;
            EXPECT_EQ(r.countSegmentedTeeth(), teeth[jaw]);
            std::vector<unsigned int> cut;
            r.getSegmentedTeeth(cut);
            for (unsigned int t : cut) {
                const NUX::fixtures::exactMeshReport root =
                    NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*r.toothRoots[int(t)].getEditMesh()), false);
                EXPECT_TRUE(root.closed()) << "jaw " << jaw << " tooth " << t << ": " << root;
            }
        });
    }

    // A virtual setup: one upper tooth moved by the toolbox, Next commits it.
    using teethPositionWindow::W;
    h.then([&] {
        EXPECT_TRUE(h.enabled("gSetup_gVirtualSetup"));
        EXPECT_TRUE(h.click("gSetup_gVirtualSetup"));
    });
    h.waitUntil([&] { return teethPositionWindow::ready(h); }, "the teeth-position window").then([&] {
        EXPECT_GE(h.drawnMeshes().size(), teeth[0] + teeth[1] + 2u);
        EXPECT_TRUE(h.gui().selectItem(W + "_gwToothToolbox_gTeethCombobox", 1));
    });
    h.frames(1).then([&] {
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(h.click(W + "_gwToothToolbox_gToothMovement_3__gPlus"));
    });
    h.frames(1).then([&] {
        auto* p = teethPositionWindow::page(h);
        EXPECT_TRUE(h.enabled(W + "_ObjPosition_gUndo"));
        EXPECT_TRUE(h.click(NUX::OS::toUtf8(p->getNext()->getName())));
    });
    h.frames(2).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        const auto& setup = firstSet(h).setups[0].virtualSetup;
        ASSERT_EQ(setup.layers.size(), 1u);
        EXPECT_TRUE(setup.everyLayerMoves());
    });

    // The stages, with the default limits.
    h.then([&] { ASSERT_TRUE(h.click("gSetup_gBuildModels")); })
        .waitUntil([&] { return h.state() == gwTimeLine::myState && h.idle() && !timeLine(h)->isBuilding(); },
                   "the time-line page")
        .then([&] {
            h.user().answer(IDYES);
            ASSERT_TRUE(h.click("gwWizardContainerTimeLine_gNext"));
        })
        .waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the staging")
        .then([&] {
            stages = firstSet(h).setups[0].timeLine.transitionModels.size();
            EXPECT_GT(stages, 1u);
            EXPECT_FALSE(h.drawnMeshes().empty());
            h.user().chooseFile(saved);
            EXPECT_TRUE(h.click("gItemSaveAs"));
        });

    // Saved and opened again: the widths, teeth, setup and stages are there.
    h.waitUntil([&] { return h.idle() && fs::exists(saved); }, "the save");
    h.openCase(saved).then([&] {
        ASSERT_EQ(h.state(), appState::work);
        for (unsigned int jaw = 0; jaw < 2; ++jaw) {
            EXPECT_EQ(measuredCount(firstSet(h).teethMeasurements[jaw]), teeth[jaw]) << jaw;
            EXPECT_EQ(separationRoad::record(h, jaw).countSegmentedTeeth(), teeth[jaw]) << jaw;
        }
        EXPECT_EQ(firstSet(h).setups[0].virtualSetup.layers.size(), 1u);
        EXPECT_EQ(firstSet(h).setups[0].timeLine.transitionModels.size(), stages);
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}
