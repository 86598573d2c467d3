// The global measures road: from the work page's command on a separated
// case, a measure taken on the arches is kept by Next in the current model
// set; a second entry shows it again, an edit discarded by Cancel is gone on
// the next entry, and the arches drawn follow the upper / lower choice.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/setUpCase.h"

#include "analysis/gwGWizardContainerMeasures.h"
#include "app/orthoWorkSheet.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

namespace {

gwGWizardContainerMeasures* page(mainWindowHarness& h)
{
    return dynamic_cast<gwGWizardContainerMeasures*>(h.window().pageOfState(gwGWizardContainerMeasures::myStateNumber));
}

measuresDescription& stored(mainWindowHarness& h)
{
    orthoWorkSheet* sheet = h.app().getOrthoWorkSheet();
    return sheet->orthoSet(sheet->currentModelSet.cV())->freeMeasures;
}

// A measure between two vertices of the upper arch, `apart` vertices apart.
void measureOnUpperArch(mainWindowHarness& h, gwGWizardContainerMeasures* c, NUX::ulong32 apart)
{
    auto& mesh = *h.app().getOrthoWorkSheet()->getCurrentModelSet()->getMesh(0).getEditMesh();
    ASSERT_GT(mesh.vn(), apart);
    c->newMeasure();
    c->addPoint(mesh.vPos(0), 0);
    c->addPoint(mesh.vPos(apart), 0);
}

} // namespace

TEST(measuresRoad, globalMeasuresAreKeptByNextAndDiscardedByCancel)
{
    mainWindowHarness h;
    const std::string path = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, {}, &error)) << error;
    float kept = 0.0f;

    h.openCase(path).then([&] {
        ASSERT_EQ(h.state(), appState::work);
        ASSERT_NE(page(h), nullptr) << "the program has no global measures page";
        EXPECT_TRUE(stored(h).items.empty());
        EXPECT_TRUE(h.enabled("gItemGlobalMeasures"));
    });
    h.command("gItemGlobalMeasures").then([&] {
        ASSERT_EQ(h.state(), appState::globalMeasures);
        gwGWizardContainerMeasures* c = page(h);
        EXPECT_TRUE(c->getPage()->NUX::GUI::widget::isVisible());
        EXPECT_EQ(c->drawnArches(), 2u);
        EXPECT_EQ(c->getModels().size(), 2u);
        EXPECT_EQ(c->getMeasureCount(), 0u);
        EXPECT_FALSE(h.enabled(NUX::OS::toUtf8(c->getPrev()->getName())));
        EXPECT_TRUE(h.enabled(NUX::OS::toUtf8(c->getNext()->getName())));
        for (const std::string& fault : h.layoutFaults(c))
            ADD_FAILURE() << fault;
        measureOnUpperArch(h, c, 40);
        ASSERT_EQ(c->getMeasureCount(), 1u);
        kept = c->getLength(0);
        EXPECT_GT(kept, 0.0f);
    });
    // Upper only, then both again: the page draws what the user chose.
    h.command("gShowUp").then([&] {
        EXPECT_EQ(page(h)->drawnArches(), 0u);
        ASSERT_EQ(page(h)->getModels().size(), 1u);
        EXPECT_EQ(page(h)->getModels()[0], &h.app().getOrthoWorkSheet()->getCurrentModelSet()->getMesh(0));
        EXPECT_EQ(page(h)->getMeasureCount(), 1u) << "changing the arches lost the measure";
    });
    h.command("gShowUpDown").then([&] { EXPECT_EQ(page(h)->getModels().size(), 2u); });
    h.command("measures_gNext").then([&] {
        EXPECT_EQ(h.state(), appState::work);
        ASSERT_EQ(stored(h).items.size(), 1u);
    });

    // Again: the stored measure is shown; a second one, then Cancel and Yes.
    h.command("gItemGlobalMeasures").then([&] {
        ASSERT_EQ(h.state(), appState::globalMeasures);
        ASSERT_EQ(page(h)->getMeasureCount(), 1u);
        EXPECT_FLOAT_EQ(page(h)->getLength(0), kept);
        measureOnUpperArch(h, page(h), 80);
        EXPECT_EQ(page(h)->getMeasureCount(), 2u);
        h.user().answer(NUX::GUI::MB::IDYES);
        EXPECT_TRUE(h.click("measures_gCancel"));
    });
    h.frames(1).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        EXPECT_EQ(stored(h).items.size(), 1u);
    });
    // The discarded edit does not come back.
    h.command("gItemGlobalMeasures").then([&] { EXPECT_EQ(page(h)->getMeasureCount(), 1u); });
    h.command("measures_gNext").then([&] { EXPECT_EQ(stored(h).items.size(), 1u); });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
