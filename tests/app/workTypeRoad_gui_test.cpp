// The designer's work-type page in the program, on the case of prepared
// stumps: reached from "Work type" on the Restoration tab, it shows the
// job's teeth in the colours of their work types on its tooth chart; a plain click makes a tooth current, Ctrl copies its work to
// another, Shift takes a tooth's work away; Next refuses a job with nothing
// to design and otherwise writes the work into the job and the case's
// treatment file; a stumps holder refuses every work but an offset coping.
#include "tests/app/restorationRoad.h"

#include "app/restorationHost.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "framework_types/gui/gToolboxTeeth.h"
#include "platform/os/osText.h"
#include "restoration/job/treatment.h"
#include "restoration/shell/gwChooseWork.h"
#include "testing/preparedStumps.h"

#include <gtest/gtest.h>

using NUX::GUI::MB::IDNO;
using NUX::GUI::MB::IDYES;
using NUX::PONTICA::gwWizardContainerChooseWork;
using namespace restorationRoad;

namespace {

gwWizardContainerChooseWork* chooseWork(mainWindowHarness& h)
{
    restorationHost* host = hostOf(h);
    return host != nullptr ? dynamic_cast<gwWizardContainerChooseWork*>(host->designer().getContainer(0)) : nullptr;
}

const std::string list = "gwWizardContainerChooseWork_gWorkType";

std::string crown(int jaw, int position)
{
    return std::string("gwWizardContainerChooseWork_gChart_") + (jaw == 0 ? "gUpper" : "gLower") + std::to_string(position);
}

// A click on a crown of the chart with the keys held, as the chart's button
// gets it; false when the crown is hidden.
bool clickCrown(mainWindowHarness& h, int jaw, int position, std::int32_t keys = NUX::GUI::MOD_NONE)
{
    NUX::GUI::widget* b = h.gui().getWidget(crown(jaw, position));
    if (b == nullptr || !b->isVisible())
        return false;
    NUX::SYSTEM::INPUT::inputEvent e;
    e.modifiers = keys;
    return b->raiseEvent(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, e);
}

NUX::CORE::color shown(mainWindowHarness& h, int jaw, int position)
{
    return chooseWork(h)->panel().chart.getToothColor(static_cast<workSheet::CROWN_SET>(jaw), position);
}

bool sameColor(const NUX::CORE::color& a, const NUX::CORE::color& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

void openThePage(mainWindowHarness& h, const std::string& path)
{
    h.openCase(path).then([&] {
        openDesignerTab(h);
        ASSERT_NE(chooseWork(h), nullptr) << "the program has no work-type page";
        EXPECT_TRUE(h.enabled("pontica_gChooseWork"));
    });
    h.command("pontica_gChooseWork").then([&] { ASSERT_EQ(h.state(), 500u); });
}

} // namespace

TEST(workTypeRoad, clicksOnTheChartGiveCopyAndTakeWorkAndNextWritesTheJob)
{
    mainWindowHarness h;
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps();
    const std::string path = h.file("prepared.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    openThePage(h, path);
    using NUX::PONTICA::gToothParam;
    const auto coping = gToothParam::colorOfType(NUX::PONTICA::TRT_COPING);
    const auto white = gToothParam::colorOfType(NUX::PONTICA::TRT_NONE);
    h.then([&] {
        gwWizardContainerChooseWork* page = chooseWork(h);
        EXPECT_TRUE(page->getMissingWidgets().empty());
        // The job's copings are shown on the chart; nothing is current yet.
        EXPECT_TRUE(sameColor(shown(h, 0, 4), coping));
        EXPECT_TRUE(sameColor(shown(h, 1, 11), coping));
        EXPECT_TRUE(sameColor(shown(h, 0, 5), white));
        EXPECT_FALSE(h.gui().getWidget(list)->isVisible());
        EXPECT_FALSE(h.gui().getWidget("gToothParam_TPT_CEMENT_GAP_THICKNESS_gSetValueContainer")->isVisible());

        // Ctrl before any plain click only makes the tooth current.
        ASSERT_TRUE(clickCrown(h, 0, 5, NUX::GUI::MOD_CONTROL));
        EXPECT_EQ(page->panel().currentPosition, 5);
        EXPECT_EQ(page->working().tooth(0, 5)->reconstructionType, NUX::PONTICA::TRT_NONE);

        // A plain click on 14: its work is shown, with the editors its
        // configuration uses (never the implant kind or the scan switches).
        ASSERT_TRUE(clickCrown(h, 0, 4));
        EXPECT_EQ(NUX::OS::toUtf8(h.gui().getLabel("gwWizardContainerChooseWork_gToothLabel")->getCaption()), "14");
        EXPECT_TRUE(h.gui().getWidget(list)->isVisible());
        EXPECT_EQ(h.gui().getCombobox(list)->getSelected(), NUX::PONTICA::TRT_COPING);
        EXPECT_TRUE(h.gui().getWidget("gToothParam_TPT_CEMENT_GAP_THICKNESS_gSetValueContainer")->isVisible());
        for (const char* hidden : {"gToothParam_TPT_IMPLANT_TYPE", "gToothParam_TPT_SEPARATE_PRE_OP_SCAN",
                                   "gToothParam_TPT_SEPARATE_GINGIVA_SCAN"})
            EXPECT_FALSE(h.gui().getWidget(std::string(hidden) + "_gSetMultiValueContainer")->isVisible()) << hidden;

        // Ctrl on 15 copies 14's work, parameters included, and colours it.
        page->working().tooth(0, 4)->parameters.cementGapThickness.value = 0.07f;
        ASSERT_TRUE(clickCrown(h, 0, 5, NUX::GUI::MOD_CONTROL));
        const NUX::PONTICA::toothTreatment* copied = page->working().tooth(0, 5);
        EXPECT_EQ(copied->reconstructionType, NUX::PONTICA::TRT_COPING);
        EXPECT_FLOAT_EQ(copied->parameters.cementGapThickness.value.cV(), 0.07f);
        EXPECT_TRUE(copied->parameters.propertyToUse[NUX::PONTICA::TPT_CEMENT_GAP_THICKNESS].cV());
        EXPECT_TRUE(sameColor(shown(h, 0, 5), coping));

        // Shift on 36 takes its work away.
        ASSERT_TRUE(clickCrown(h, 1, 11, NUX::GUI::MOD_SHIFT));
        EXPECT_EQ(page->working().tooth(1, 11)->reconstructionType, NUX::PONTICA::TRT_NONE);
        EXPECT_TRUE(sameColor(shown(h, 1, 11), white));

        // Escape leaves no tooth current; a second Escape does nothing.
        EXPECT_TRUE(h.pressKey(27));
        EXPECT_EQ(page->panel().getCurrentToothSelected(), nullptr);
        EXPECT_FALSE(h.gui().getWidget(list)->isVisible());
        EXPECT_TRUE(h.pressKey(27));
        EXPECT_EQ(page->panel().getCurrentToothSelected(), nullptr);

        // 13 made an anatomic pontic from the list.
        ASSERT_TRUE(clickCrown(h, 0, 2));
        EXPECT_TRUE(h.gui().selectItem(list, NUX::PONTICA::TRT_ANATOMIC_PONTIC));
        EXPECT_EQ(page->working().tooth(0, 2)->reconstructionType, NUX::PONTICA::TRT_ANATOMIC_PONTIC);
        EXPECT_TRUE(sameColor(shown(h, 0, 2), gToothParam::colorOfType(NUX::PONTICA::TRT_ANATOMIC_PONTIC)));
        // The job itself is untouched until Next.
        EXPECT_EQ(hostOf(h)->job().tooth(0, 5)->reconstructionType, NUX::PONTICA::TRT_NONE);
        EXPECT_TRUE(h.click("gwWizardContainerChooseWork_gNext"));
    });
    h.frames(2).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        NUX::PONTICA::treatment& job = hostOf(h)->job();
        EXPECT_EQ(job.tooth(0, 5)->reconstructionType, NUX::PONTICA::TRT_COPING);
        EXPECT_EQ(job.tooth(0, 2)->reconstructionType, NUX::PONTICA::TRT_ANATOMIC_PONTIC);
        EXPECT_EQ(job.tooth(1, 11)->reconstructionType, NUX::PONTICA::TRT_NONE);
        // The prepared teeth keep what the steps need (the job's margin
        // lines are not the page's business).
        EXPECT_TRUE(hostOf(h)->preparedTeeth.cV());
        // The case's treatment file holds the new work.
        NUX::PONTICA::treatment reread;
        NUX::PONTICA::toothSettingsInterface settings(h.folder().string());
        const auto file = restorationHost::jobFolderOf(path, "") / restorationHost::treatmentFileName;
        ASSERT_TRUE(reread.readFromXmlFile(&settings, NUX::OS::fromUtf8(file.string())));
        EXPECT_EQ(reread.tooth(0, 5)->reconstructionType, NUX::PONTICA::TRT_COPING);
        EXPECT_EQ(reread.tooth(1, 11)->reconstructionType, NUX::PONTICA::TRT_NONE);
        EXPECT_TRUE(h.enabled("pontica_gChooseWork"));
    });
    // Entered again, the page starts from the job.
    h.command("pontica_gChooseWork").then([&] {
        ASSERT_EQ(h.state(), 500u);
        EXPECT_EQ(chooseWork(h)->working().tooth(0, 5)->reconstructionType, NUX::PONTICA::TRT_COPING);
        EXPECT_TRUE(sameColor(shown(h, 0, 5), coping));
        EXPECT_TRUE(sameColor(shown(h, 1, 11), white));
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// Next needs something to design in some jaw: a job of an anatomic pontic
// and a missing tooth is refused with the message and stays; a reduced
// pontic whose pre-operative scan is asked for, or one antagonist alone, is
// accepted.
TEST(workTypeRoad, nextRefusesAJobWithNothingToDesign)
{
    mainWindowHarness h;
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps();
    const std::string path = h.file("prepared.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    struct row {
        const char* what;
        std::vector<std::pair<int, int>> work;  // (position in jaw 0, work type)
        bool preOpScan;
        bool accepted;
    };
    const std::vector<row> rows{
        {"anatomic pontic and a missing tooth", {{3, NUX::PONTICA::TRT_ANATOMIC_PONTIC}, {5, NUX::PONTICA::TRT_MISSING_TOOTH}}, false, false},
        {"a reduced pontic alone", {{3, NUX::PONTICA::TRT_REDUCED_PONTIC}}, false, false},
        {"a reduced pontic with its pre-operative scan", {{3, NUX::PONTICA::TRT_REDUCED_PONTIC}}, true, true},
        {"one antagonist", {{9, NUX::PONTICA::TRT_ANTAGONIST}}, false, true},
    };
    openThePage(h, path);
    for (const row& r : rows) {
        static std::size_t asked = 0;
        h.then([&, r] {
            ASSERT_EQ(h.state(), 500u) << r.what;
            gwWizardContainerChooseWork* page = chooseWork(h);
            // Every tooth loses its work (Shift), then the row's work.
            for (int jaw = 0; jaw < 2; ++jaw)
                for (int position = 0; position < 16; ++position) {
                    ASSERT_TRUE(clickCrown(h, jaw, position, NUX::GUI::MOD_SHIFT));
                }
            for (const auto& [position, type] : r.work) {
                ASSERT_TRUE(clickCrown(h, 0, position));
                EXPECT_TRUE(h.gui().selectItem(list, type));
                // The panel offers no scan switch: the job file gives it.
                page->working().tooth(0, std::uint64_t(position))->parameters.separateScan.value = r.preOpScan;
            }
            asked = h.messages().size();
            EXPECT_TRUE(h.click("gwWizardContainerChooseWork_gNext"));
        });
        h.frames(2).waitIdle().then([&, r] {
            if (r.accepted) {
                EXPECT_EQ(h.state(), appState::work) << r.what;
                EXPECT_EQ(h.messages().size(), asked) << r.what << ": " << h.lastMessage();
                // The toolbar follows: no prepared tooth is left.
                EXPECT_FALSE(hostOf(h)->preparedTeeth.cV()) << r.what;
                EXPECT_FALSE(h.enabled("pontica_gMarginline")) << r.what;
                EXPECT_TRUE(h.enabled("pontica_gChooseWork")) << r.what;
                EXPECT_TRUE(h.click("pontica_gChooseWork"));
            } else {
                EXPECT_EQ(h.state(), 500u) << r.what;
                EXPECT_EQ(h.messages().size(), asked + 1) << r.what;
                EXPECT_EQ(h.lastMessage(), NUX::OS::toUtf8(h.app().getText(gwWizardContainerChooseWork::nothingToDoText)))
                    << r.what;
                // What was assigned stays on the page.
                EXPECT_EQ(chooseWork(h)->working().tooth(0, std::uint64_t(r.work[0].first))->reconstructionType,
                          r.work[0].second)
                    << r.what;
            }
        });
        h.frames(2).waitIdle();
    }
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// The stumps holder: switching the mode of a job with work asks, No keeps
// everything, Yes empties the job; on the holder an anatomic crown is
// refused with its message and the place stays without work, an offset
// coping is taken.
TEST(workTypeRoad, aStumpsHolderTakesOnlyOffsetCopings)
{
    mainWindowHarness h;
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps();
    const std::string path = h.file("prepared.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    openThePage(h, path);
    static std::size_t asked = 0;
    const std::string mode = "gwWizardContainerChooseWork_gJobMode";
    h.then([&] {
        gwWizardContainerChooseWork* page = chooseWork(h);
        asked = h.messages().size();
        h.user().answer(IDNO);
        EXPECT_TRUE(h.gui().selectItem(mode, 1));
        EXPECT_EQ(h.messages().size(), asked + 1);
        EXPECT_EQ(page->working().Mode, 0);
        EXPECT_EQ(page->working().tooth(0, 4)->reconstructionType, NUX::PONTICA::TRT_COPING);
        EXPECT_EQ(h.gui().getButtongroup(mode)->getSelected(), 0);
        EXPECT_TRUE(clickCrown(h, 0, 4));

        h.user().answer(IDYES);
        EXPECT_TRUE(h.gui().selectItem(mode, 1));
        EXPECT_EQ(page->working().Mode, 1);
        EXPECT_EQ(page->working().tooth(0, 4)->reconstructionType, NUX::PONTICA::TRT_NONE);
        EXPECT_FALSE(clickCrown(h, 0, 4)) << "the chart is hidden on a stumps holder";
        EXPECT_TRUE(h.gui().getWidget("gStumpsHolder_gStumpsBox")->isVisible());

        // Place 3: an anatomic crown is refused, an offset coping taken.
        NUX::GUI::label* place = h.gui().getLabel("gStumpsHolder_gLabel3");
        ASSERT_NE(place, nullptr);
        NUX::SYSTEM::INPUT::inputEvent e;
        ASSERT_TRUE(place->raiseEvent(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, e));
        EXPECT_EQ(page->panel().currentJaw, 1);
        EXPECT_EQ(page->panel().currentPosition, 3);
        asked = h.messages().size();
        EXPECT_TRUE(h.gui().selectItem(list, NUX::PONTICA::TRT_ANATOMIC_CROWN));
        EXPECT_EQ(h.messages().size(), asked + 1);
        EXPECT_EQ(h.lastMessage(), NUX::OS::toUtf8(h.app().getText(NUX::PONTICA::gToothParam::refusedInHolderText)));
        EXPECT_EQ(page->working().tooth(1, 3)->reconstructionType, NUX::PONTICA::TRT_NONE);
        EXPECT_TRUE(h.gui().selectItem(list, NUX::PONTICA::TRT_OFFSET_COPING));
        EXPECT_EQ(page->working().tooth(1, 3)->reconstructionType, NUX::PONTICA::TRT_OFFSET_COPING);
        EXPECT_TRUE(h.click("gwWizardContainerChooseWork_gNext"));
    });
    h.frames(2).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        EXPECT_EQ(hostOf(h)->job().Mode, 1);
        EXPECT_EQ(hostOf(h)->job().tooth(1, 3)->reconstructionType, NUX::PONTICA::TRT_OFFSET_COPING);
        EXPECT_EQ(hostOf(h)->job().tooth(0, 4)->reconstructionType, NUX::PONTICA::TRT_NONE);
        EXPECT_TRUE(hostOf(h)->preparedTeeth.cV());
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// The milling mode offers its materials (the laser metal only for 5 axis; a
// material the mode does not offer becomes PMMA), and a parameter edited on
// a tooth becomes the material setting of its work configuration, which the
// next tooth given that work starts from.
TEST(workTypeRoad, theMillingModeOffersItsMaterialsAndAnEditBecomesTheSetting)
{
    mainWindowHarness h;
    const NUX::fixtures::preparedStumpsCase stumps = NUX::fixtures::buildPreparedStumps();
    const std::string path = h.file("prepared.ortho");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writePreparedStumpsCase(path, stumps, &error)) << error;
    openThePage(h, path);
    h.then([&] {
        using namespace NUX::PONTICA;
        gwWizardContainerChooseWork* page = chooseWork(h);
        gToothParam& panel = page->panel();
        const std::string axis = "gwWizardContainerChooseWork_gAxis", material = "gwWizardContainerChooseWork_gMaterial";
        ASSERT_TRUE(clickCrown(h, 0, 4));
        const toothTreatment* t = page->working().tooth(0, 4);
        EXPECT_EQ(t->materialType, MT_PMMA);
        EXPECT_FALSE(panel.materialOffered(MT_NP_METAL_LASER));
        EXPECT_TRUE(h.gui().selectItem(axis, AT_5_AXIS_OR_LASER));
        EXPECT_EQ(t->axisType, AT_5_AXIS_OR_LASER);
        EXPECT_TRUE(panel.materialOffered(MT_NP_METAL_LASER));
        EXPECT_TRUE(h.gui().selectItem(material, MT_NP_METAL_LASER));
        EXPECT_EQ(t->materialType, MT_NP_METAL_LASER);
        EXPECT_TRUE(h.gui().selectItem(axis, AT_3_4_AXIS));
        EXPECT_EQ(t->materialType, MT_PMMA) << "3-4 axis offers no laser metal";

        // A coping of zirconia for 5 axis: its cement gap edited.
        EXPECT_TRUE(h.gui().selectItem(axis, AT_5_AXIS_OR_LASER));
        EXPECT_TRUE(h.gui().selectItem(material, MT_ZIRCONIA));
        auto* gap = dynamic_cast<gFloatParameterConfigurationType*>(panel.editor(TPT_CEMENT_GAP_THICKNESS));
        ASSERT_NE(gap, nullptr);
        EXPECT_TRUE(gap->getMainWidget()->isVisible());
        gap->widget.setValue(0.11f, true);
        EXPECT_FLOAT_EQ(t->parameters.cementGapThickness.value.cV(), 0.11f);
        toothSettingsInterface& settings = hostOf(h)->toothSettings();
        EXPECT_FLOAT_EQ(settings.configuration(TRT_COPING, AT_5_AXIS_OR_LASER, MT_ZIRCONIA)->cementGapThickness.value.cV(),
                        0.11f);
        EXPECT_NE(settings.configuration(TRT_COPING, AT_3_4_AXIS, MT_ZIRCONIA)->cementGapThickness.value.cV(), 0.11f);
        // 15 made a coping takes the milling mode and material last chosen
        // and starts from the edited setting.
        ASSERT_TRUE(clickCrown(h, 0, 5));
        EXPECT_TRUE(h.gui().selectItem(list, TRT_COPING));
        const toothTreatment* next = page->working().tooth(0, 5);
        EXPECT_EQ(next->axisType, AT_5_AXIS_OR_LASER);
        EXPECT_EQ(next->materialType, MT_ZIRCONIA);
        EXPECT_FLOAT_EQ(next->parameters.cementGapThickness.value.cV(), 0.11f);
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
