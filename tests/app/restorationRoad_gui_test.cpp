// The restoration designer's roads in the program: a case of prepared stumps
// opens with the designer's commands enabled; the margin-line step reached
// from its command prepares the dies on a worker, detects each tooth's line
// from a guide point, asks before leaving a tooth whose line is too short,
// and Next after the last tooth writes the lines and crown bottoms into the
// job and the case's treatment file.
#include "tests/app/mainWindowHarness.h"

#include "app/restorationHost.h"
#include "engine_types/gui/widgetKinds.h"
#include "platform/os/osText.h"
#include "restoration/steps/gwMarginline.h"
#include "testing/editMeshFixture.h"
#include "testing/exactMeshCheck.h"
#include "testing/preparedStumps.h"

#include <gtest/gtest.h>

#include <filesystem>

using NUX::GUI::MB::IDNO;
using NUX::GUI::MB::IDYES;
using NUX::PONTICA::gwMarginline;

namespace {

restorationHost* hostOf(mainWindowHarness& h)
{
    for (gWinInterface* page : h.window().getPageList())
        if (auto* host = dynamic_cast<restorationHost*>(page))
            return host;
    return nullptr;
}

gwMarginline* marginPage(mainWindowHarness& h)
{
    restorationHost* host = hostOf(h);
    auto* c = host != nullptr ? dynamic_cast<NUX::PONTICA::gwWizardContainerMarginline*>(
                                    host->designer().getContainer(2))
                              : nullptr;
    return c != nullptr ? c->getPage() : nullptr;
}

// The designer's tab, as a user picks it.
void openDesignerTab(mainWindowHarness& h)
{
    NUX::GUI::tab* tabs = h.gui().getTab("gTab");
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(hostOf(h), nullptr) << "the program has no restoration designer";
    ASSERT_GE(hostOf(h)->designer().getTabIndex(), 0);
    EXPECT_TRUE(tabs->userSelect(hostOf(h)->designer().getTabIndex()));
}

// A guide point on the occlusal top of the current stump's die, as a click
// on the die puts it there.
void guideOnTop(gwMarginline* page, const NUX::fixtures::preparedStump& stump)
{
    const auto& dies = page->getDies(std::uint32_t(stump.jaw));
    int best = -1;
    double bestDistance = 1e30;
    NUX::MESH::point3f top;
    for (std::size_t k = 0; k < dies.size(); ++k) {
        const auto& m = *dies[k]->getEditMesh();
        for (NUX::ulong32 v = 0; v < m.vn(); ++v) {
            const NUX::fixtures::vec3 p(m.vPos(v).x, m.vPos(v).y, m.vPos(v).z);
            const double d = NUX::fixtures::distance(p, stump.centre + stump.occlusal * 5.2);
            if (d < bestDistance) {
                bestDistance = d;
                best = int(k);
                top = m.vPos(v);
            }
        }
    }
    ASSERT_LT(bestDistance, 0.3) << "no die under the stump's top";
    EXPECT_TRUE(page->addGuidePoint(best, top, 0));
}

// Share of the line's points within `tolerance` of the known margin.
double shareWithin(const gwMarginline::polyline& line, const NUX::fixtures::preparedStump& stump, double tolerance)
{
    if (line.controlPoints.empty())
        return 0.0;
    std::size_t near = 0;
    for (const auto& cp : line.controlPoints) {
        const NUX::fixtures::vec3 p(cp.position.x, cp.position.y, cp.position.z);
        near += NUX::fixtures::distanceToClosedPolyline(p, stump.margin) <= tolerance ? 1 : 0;
    }
    return double(near) / double(line.controlPoints.size());
}

} // namespace

TEST(restorationRoad, marginLinesOfEveryStumpGoIntoTheJobAndTheCase)
{
    mainWindowHarness h;
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps();
    const std::string path = h.file("prepared.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    std::size_t asked = 0;

    h.openCase(path).then([&] {
        ASSERT_EQ(h.state(), appState::work);
        ASSERT_NE(hostOf(h), nullptr);
        EXPECT_TRUE(hostOf(h)->preparedTeeth.cV());
        openDesignerTab(h);
        EXPECT_TRUE(h.enabled("pontica_gMarginline"));
        // Steps this build lacks stay off and say so.
        for (const char* off : {"pontica_gChooseWork", "pontica_gInterface", "pontica_gMerging", "pontica_gSculpt"}) {
            EXPECT_FALSE(h.enabled(off)) << off;
            EXPECT_NE(h.gui().getItem(off)->getToolTip().find(h.app().getText(8900)), NUX::wstring::npos) << off;
        }
        gwMarginline* page = marginPage(h);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->getMissingWidgets().empty());
        EXPECT_NE(h.gui().getWidget("pontica_gwMarginline_gClear"), nullptr);
    });
    h.command("pontica_gMarginline").waitUntil([&] { return h.idle() && marginPage(h)->currentStump.cV() == 0; },
                                               "the dies prepared");
    h.then([&] {
        gwMarginline* page = marginPage(h);
        ASSERT_EQ(h.state(), 501u);
        EXPECT_FALSE(h.enabled("pontica_gMarginline")) << "the toolbar works only on the work page";
        ASSERT_EQ(page->getStumps().size(), stumps.stumps.size());
        EXPECT_EQ(page->getJawMode(), 2);
        EXPECT_EQ(page->getDies(0).size(), 2u);
        EXPECT_EQ(page->getDies(1).size(), 1u);
        EXPECT_EQ(NUX::OS::toUtf8(h.gui().getLabel("pontica_gwMarginline_gLabel")->getCaption()), "Tooth 14");
        EXPECT_FALSE(h.enabled("pontica_gwMarginline_gUndo"));
        // Next without a line asks; No keeps the tooth.
        asked = h.messages().size();
        h.user().answer(IDNO);
        EXPECT_TRUE(h.click("gwWizardContainerMarginline_gNext"));
    });
    h.frames(2).then([&] {
        gwMarginline* page = marginPage(h);
        EXPECT_EQ(h.messages().size(), asked + 1);
        EXPECT_EQ(page->currentStump.cV(), 0u);
        EXPECT_EQ(h.state(), 501u);
    });
    for (std::size_t i = 0; i < stumps.stumps.size(); ++i) {
        h.then([&, i] {
            gwMarginline* page = marginPage(h);
            ASSERT_EQ(page->currentStump.cV(), i);
            guideOnTop(page, stumps.stumps[i]);
            ASSERT_GE(page->currentMargin()->controlPoints.size(), gwMarginline::minimumPoints);
            EXPECT_GE(shareWithin(*page->currentMargin(), stumps.stumps[i], 0.25), 0.9) << "tooth " << i;
            EXPECT_TRUE(h.enabled("pontica_gwMarginline_gUndo"));
            EXPECT_TRUE(h.click("gwWizardContainerMarginline_gNext"));
        });
        h.frames(2).waitIdle();
    }
    h.then([&] {
        EXPECT_EQ(h.state(), appState::work) << "no later step of this build has work: back to the work page";
        EXPECT_EQ(h.messages().size(), asked + 1) << h.lastMessage();
        NUX::PONTICA::treatment& job = hostOf(h)->job();
        for (const auto& s : stumps.stumps) {
            NUX::PONTICA::toothTreatment* t = job.tooth(std::uint64_t(s.jaw), std::uint64_t(s.position));
            EXPECT_GE(t->marginline.controlPoints.size(), gwMarginline::minimumPoints);
            ASSERT_FALSE(t->CrownBottom.meshes.empty());
            const NUX::fixtures::exactMeshReport r =
                NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*t->CrownBottom.meshes[0].getEditMesh()));
            EXPECT_TRUE(r.soundSheet()) << r;
            EXPECT_EQ(r.borderLoops, 1u) << r;
            // The crown goes on from the occlusal side.
            const NUX::MATH::point3<float> d = t->insertionDirection;
            EXPECT_LT(d.x * s.occlusal.x + d.y * s.occlusal.y + d.z * s.occlusal.z, -0.9) << s.position;
        }
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(h.file("prepared_pontica")) /
                                            restorationHost::treatmentFileName));
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
