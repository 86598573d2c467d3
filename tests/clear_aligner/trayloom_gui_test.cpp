// The aligner library as the main window holds it, headless: its
// initialisation builds the three page containers and the tool bar, whose
// items open the pages while the program is not busy; a copy made before the
// initialisation sees it end; an aligner job copied keeps meshes of its own.
#include "clear_aligner/trayloom.h"

#include "clear_aligner/alignerJobRecords.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace NUX;
using NUX::CLEAR_ALIGNER::gwWizardContainerClearAligner;
using NUX::CLEAR_ALIGNER::trayloom;

namespace {
class alignerLibrary : public frameworkGui::fixture {
protected:
    void SetUp() override
    {
        frameworkGui::fixture::SetUp();
        bar = gui().addPanel("alignerTestBar", nullptr);
        ASSERT_NE(bar, nullptr);
    }
    GUI::panel* bar = nullptr;
};
} // namespace

TEST_F(alignerLibrary, initialisationBuildsTheContainersAndTheToolBar)
{
    trayloom library;
    EXPECT_FALSE(library.isInitDone());
    EXPECT_EQ(library.getAlignerContainer(), nullptr);
    std::vector<gWinInterface*> containers;
    SYSTEM::engineBase<bool>* none = nullptr;
    ASSERT_TRUE(library.widgetsInit(&app, &main, bar, containers, nullptr, none, none));
    EXPECT_TRUE(library.isInitDone());
    ASSERT_EQ(containers.size(), 3u);
    const NUX::ulong32 states[3] = {1401, 1501, 1601};
    for (int i = 0; i < 3; ++i) {
        auto* c = dynamic_cast<gwWizardContainerClearAligner*>(containers[std::size_t(i)]);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getMyState(), states[i]);
        EXPECT_EQ(c->getMyCancelState(), 0u);
        EXPECT_EQ(c->getMyPrevState(), 2147483647u) << "no page before an aligner page";
        EXPECT_EQ(c->getMyNextState(), 0u);
        ASSERT_TRUE(main.addChildWindow(c));
        EXPECT_TRUE(c->getMissingWidgets().empty());
    }
    EXPECT_EQ(library.getBracketTemplateContainer()->kindName, "ClearAlignerBracketTemplateDescriptor");
    EXPECT_EQ(gui().getLabel("gwWizardContainerClearAlignerJigTemplate_gTitle")->getCaption(), u"Jig templates");
    EXPECT_EQ(library.getButtonGroup()->getItemCount(), 3);

    // The items open their pages on the work page, not while busy.
    app.stateManager->changeNowTo(NUX::ulong32(0));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(library.getPageItem(i)->isEnabled()) << i;
    // The show-aligners toggle, also off while an animation plays.
    EXPECT_EQ(library.getCheckItem()->getCaption(), app.getText(11603) + u" " + app.getText(383));
    EXPECT_TRUE(library.getCheckItem()->isEnabled());
    app.stateManager->animationPlaying = true;
    EXPECT_FALSE(library.getCheckItem()->isEnabled());
    EXPECT_TRUE(library.getPageItem(0)->isEnabled()) << "the page items do not follow the animation";
    app.stateManager->animationPlaying = false;
    EXPECT_TRUE(library.getCheckItem()->isEnabled());
    ASSERT_TRUE(gui().click("trayloom_gAligner"));
    frame();
    EXPECT_EQ(app.stateManager->currentState.cV(), 1401u);
    EXPECT_FALSE(library.getPageItem(0)->isEnabled()) << "not from an aligner page";
    app.stateManager->changeNowTo(NUX::ulong32(0));
    // With the program's check in place, the items hand it their page.
    std::vector<int> opened;
    library.setPageOpener([&opened](int page) { opened.push_back(page); });
    for (const char* item : {"trayloom_gAligner", "trayloom_gBracketTemplate", "trayloom_gJigTemplate"}) {
        ASSERT_TRUE(gui().click(item)) << item;
        frame();
    }
    EXPECT_EQ(opened, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(app.stateManager->currentState.cV(), 0u) << "the check decides";
    library.setPageOpener({});
    app.stateManager->busy = true;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(library.getPageItem(i)->isEnabled()) << i;
    EXPECT_FALSE(library.getCheckItem()->isEnabled());
    EXPECT_FALSE(library.getDesignItem()->isEnabled());
    app.stateManager->busy = false;
    app.stateManager->changeNowTo(NUX::ulong32(1000));
    EXPECT_FALSE(library.getPageItem(0)->isEnabled()) << "not from the start page";
    app.stateManager->changeNowTo(NUX::ulong32(0));
    ASSERT_TRUE(gui().click("trayloom_gAlignerDesign"));
    frame();
    EXPECT_EQ(app.stateManager->currentState.cV(), 1401u);

    // An enabling field given to the initialisation takes part in the rule.
    trayloom second;
    std::vector<gWinInterface*> more;
    GUI::panel* otherBar = gui().addPanel("alignerTestBar2", nullptr);
    SYSTEM::engineBase<bool> allowed;
    allowed.setValue(false);
    // The tool bar's names are taken: a second library in the same GUI fails,
    // yet nobody waiting for it is left blocked.
    EXPECT_FALSE(second.widgetsInit(&app, &main, otherBar, more, nullptr, &allowed, nullptr));
    EXPECT_TRUE(second.waitInitDone(std::chrono::milliseconds(10)));
    EXPECT_TRUE(more.empty());
}

TEST_F(alignerLibrary, aCopyMadeBeforeTheInitialisationSeesItsEnd)
{
    trayloom library;
    trayloom copy = library;
    EXPECT_FALSE(trayloom(copy).waitInitDone(std::chrono::milliseconds(20))) << "nothing signalled yet";
    auto waiter = std::async(std::launch::async, [copy]() mutable { return copy.waitInitDone(std::chrono::seconds(20)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::vector<gWinInterface*> containers;
    ASSERT_TRUE(library.widgetsInit(&app, &main, bar, containers, nullptr, nullptr, nullptr));
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
    // Without a panel the initialisation fails but still ends.
    trayloom lone;
    std::vector<gWinInterface*> none;
    EXPECT_FALSE(lone.widgetsInit(&app, &main, nullptr, none, nullptr, nullptr, nullptr));
    EXPECT_TRUE(lone.waitInitDone(std::chrono::milliseconds(10)));
}

TEST(alignerJob, aCopyOwnsMeshesOfItsOwn)
{
    auto* mesh = new MESH::EDITING::editMeshNode;
    mesh->addVertex(0, 0, 0);
    mesh->addVertex(1, 0, 0);
    mesh->addVertex(0, 1, 0);
    mesh->addTriFace(0, 1, 2);
    std::vector<NUX::CLEAR_ALIGNER::alignerConstructionType> jobs(1);
    jobs[0].ownedMeshes.push_back(mesh);
    jobs[0].modelIndex = 3;
    NUX::CLEAR_ALIGNER::alignerConstructionType copy = jobs[0];
    ASSERT_EQ(copy.ownedMeshes.size(), 1u);
    EXPECT_NE(copy.ownedMeshes[0], mesh);
    EXPECT_EQ(copy.ownedMeshes[0]->fn(), 1u);
    EXPECT_EQ(copy.modelIndex, 3);
    // Growing the list moves the jobs: each mesh still has one owner.
    for (int i = 0; i < 20; ++i)
        jobs.push_back(copy);
    EXPECT_EQ(jobs[0].ownedMeshes[0], mesh);
    copy = jobs[5];
    EXPECT_NE(copy.ownedMeshes[0], jobs[5].ownedMeshes[0]);
}
