// The case information box, the help box, the animation player and the
// stumps holder, headless.
#include "framework_types/gui/toolboxPanels.h"

#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

using namespace NUX;

namespace {
// Tests four panels by acting on their widgets and reading back captions, visibility and counters.
// The fixture is the target of the delegates: it counts starts, stops and clicks. The animation
// player and the stumps holder look up their delegates by the application's current state, so a
// test sets the state before it clicks. The animation has no clock here and advances only when
// render is called, which makes each pass a countable number of calls.
class toolboxPanels : public frameworkGui::fixture {
public:
    void started() { ++starts; }
    void stopped() { ++stops; }
    void clicked() { ++clicks; }
    // The member function is a template argument because stubOf needs it at compile time. The
    // delegate keeps a pointer to this fixture, which outlives the panels made inside a test.
    template <void (toolboxPanels::*M)()>
    panelDelegate make()
    {
        return panelDelegate(new SYSTEM::delegate(this, SYSTEM::stubOf<M>));
    }
    // Writes the current state directly instead of asking for a state change.
    void setState(ulong32 s) { app.stateManager->currentState = s; }
    int starts = 0, stops = 0, clicks = 0;
};
} // namespace

TEST_F(toolboxPanels, infoShowsTheCaseAndTheStage)
{
    gInfo info;
    ASSERT_TRUE(info.init(&gui()));
    EXPECT_EQ(gui().getLabel("gInfo_gPatient")->getCaption(), u"-");
    workSheet sheet(nullptr, 0);
    sheet.setPatientFirstName(u"Ada");
    sheet.setPatientSecondName(u"Lind");
    sheet.setDoctorName(u"Dr Berg");
    info.setData(&sheet);
    EXPECT_EQ(gui().getLabel("gInfo_gPatient")->getCaption(), u"Ada Lind");
    EXPECT_EQ(gui().getLabel("gInfo_gDoctor")->getCaption(), u"Dr Berg");
    info.updateStageCaption(u"Setup", u"Aligners", 12);
    EXPECT_EQ(gui().getLabel("gInfo_gStage")->getCaption(), u"Setup: Aligners (12)");
    // An empty second caption and a zero number drop their parts along with the colon and the
    // brackets.
    info.updateStageCaption(u"Setup", u"", 0);
    EXPECT_EQ(gui().getLabel("gInfo_gStage")->getCaption(), u"Setup");
    // Null data puts the dash back into the stage as well, though that was set by a separate call.
    // The fixed titles keep their text.
    info.setData(nullptr);
    EXPECT_EQ(gui().getLabel("gInfo_gPatient")->getCaption(), u"-");
    EXPECT_EQ(gui().getLabel("gInfo_gStage")->getCaption(), u"-");
    EXPECT_FALSE(gui().getLabel("gInfo_gPatientTitle")->getCaption().empty());
}

TEST_F(toolboxPanels, helpFollowsItsStatesAndSwitchesItsParts)
{
    gToolboxHelp help;
    ASSERT_TRUE(help.widgetInit(&gui(), &app));
    help.addVisibleState(10);
    help.addVisibleState(103);
    help.removeVisibleState(103);
    NUX::GUI::widget* box = gui().getWidget("gToolboxHelp_gHelpBox");
    help.followState(10);
    EXPECT_TRUE(box->visible.cV());
    // State 103 was added and then removed, so the box hides in it as in a state never listed.
    help.followState(103);
    EXPECT_FALSE(box->visible.cV());
    help.setGuiLanguage(300.0f, u"Cut", u"Draw the outline around each crown.", false);
    EXPECT_EQ(gui().getLabel("gToolboxHelp_gDescription")->getCaption(), u"Draw the outline around each crown.");
    // The last argument, false, hides both pictures and leaves the description text in place.
    EXPECT_FALSE(gui().getPicturebox("gToolboxHelp_gPicKey")->visible.cV());
    EXPECT_FALSE(gui().getPicturebox("gToolboxHelp_gPicSample")->visible.cV());
    help.showDescription(false);
    EXPECT_FALSE(gui().getLabel("gToolboxHelp_gDescription")->visible.cV());
    // Brings back every part that was switched off above, both the description and the pictures.
    help.onNew();
    EXPECT_TRUE(gui().getLabel("gToolboxHelp_gDescription")->visible.cV());
    EXPECT_TRUE(gui().getPicturebox("gToolboxHelp_gPicKey")->visible.cV());
}

TEST_F(toolboxPanels, animationPlaysItsPassesAndCallsTheStateDelegates)
{
    gAnimation anim;
    ASSERT_TRUE(anim.widgetInit("anim", &gui(), &app));
    setState(10);
    anim.addStartDelegate(10, make<&toolboxPanels::started>());
    anim.addStopDelegate(10, make<&toolboxPanels::stopped>());
    anim.addStartDelegate(111, make<&toolboxPanels::stopped>()); // another state's: never called
    anim.step = 0.25f;
    ASSERT_TRUE(gui().click("anim_gPlay")); // loop unticked: one pass
    EXPECT_TRUE(anim.isStarted());
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(gui().getButton("anim_gPlay")->isEnabled());
    // With a step of 0.25 one pass takes four calls. The other six must change nothing: the
    // position stays at 1 and no second stop is reported.
    for (int i = 0; i < 10; ++i)
        anim.render();
    EXPECT_TRUE(anim.isStopped());
    // The delegate of state 111 is bound to stopped, so calling it by mistake would show here as
    // an extra stop.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(anim.getLoopCount(), 1u);
    EXPECT_FLOAT_EQ(anim.getT(), 1.0f);
    EXPECT_FLOAT_EQ(gui().getSlider("anim_gSlider")->getValue(), 1.0f);

    // Looping runs until stopLoop ends the current pass.
    gui().getCheckbox("anim_gLoop")->setChecked(true);
    ASSERT_TRUE(gui().click("anim_gPlay"));
    // Zero stands for no fixed number of passes while the loop box is ticked.
    EXPECT_EQ(anim.getLoopPlay(), 0u);
    for (int i = 0; i < 20; ++i)
        anim.render();
    EXPECT_TRUE(anim.isStarted());
    // 20 calls at four to a pass make five passes.
    EXPECT_EQ(anim.getLoopCount(), 5u);
    anim.stopLoop();
    // stopLoop lets the running pass finish, so it takes four more calls before the animation
    // stops.
    for (int i = 0; i < 4; ++i)
        anim.render();
    EXPECT_TRUE(anim.isStopped());
    EXPECT_EQ(stops, 2);

    // A fixed number of passes; the stop button ends at once.
    anim.setLoopPlay(2);
    gui().getCheckbox("anim_gLoop")->setChecked(false);
    anim.start();
    // Six calls are one and a half of the two passes. The count reads 1, so start has reset the 5
    // or more left by the looping run.
    for (int i = 0; i < 6; ++i)
        anim.render();
    EXPECT_TRUE(anim.isStarted());
    EXPECT_EQ(anim.getLoopCount(), 1u);
    ASSERT_TRUE(gui().click("anim_gStop"));
    EXPECT_TRUE(anim.isStopped());
    EXPECT_EQ(starts, 3);
    EXPECT_EQ(stops, 3);
    anim.onNew();
    EXPECT_FLOAT_EQ(anim.getT(), 0.0f);
    EXPECT_EQ(stops, 3); // already stopped: no second stop call
}

TEST_F(toolboxPanels, stumpsHolderRemembersTheClickedLabel)
{
    gStumpsHolder stumps;
    ASSERT_TRUE(stumps.widgetInit(&gui(), &app));
    EXPECT_NE(stumps.getPicHolder(), nullptr);
    setState(103);
    stumps.addOnClickDelegate(103, make<&toolboxPanels::clicked>());
    // No label has been clicked yet; -1 cannot be mistaken for label 0.
    EXPECT_EQ(stumps.getLastClicked(), -1);
    ASSERT_TRUE(gui().click("gStumpsHolder_gLabel15"));
    EXPECT_EQ(stumps.getLastClicked(), 15);
    EXPECT_EQ(clicks, 1);
    setState(0); // no delegate in this state: remembered, nothing called
    ASSERT_TRUE(gui().click("gStumpsHolder_gLabel3"));
    EXPECT_EQ(stumps.getLastClicked(), 3);
    EXPECT_EQ(clicks, 1);

    const CORE::color red{220, 40, 40, 255};
    // Without an index the colour goes to all labels; the first and the last, 0 and 15, are
    // checked.
    stumps.setLabelColor(red);
    EXPECT_EQ(stumps.getLabelWidget(0)->getTextColorNormal(), red);
    EXPECT_EQ(stumps.getLabelWidget(15)->getTextColorNormal(), red);
    stumps.setLabelColor(16, red); // out of range: ignored
    stumps.setText(9272, 2);
    EXPECT_EQ(stumps.getLabelWidget(2)->getCaption(), u"Doctor");

    stumps.shown = false;
    EXPECT_FALSE(gui().getWidget("gStumpsHolder_gStumpsBox")->visible.cV());
}
