// The tooth separation in a real window on the demo case, with screenshots
// kept under the build folder's "screenshots" to be looked at: the first
// outlines on the lower arch, an outline point dragged with the right mouse
// button through the 3D view's own input, the merged network re-centred on
// a clicked point, the local axes with the frame's handle on a tooth, and
// the work page with the separated arch.
#include "tests/app/mainWindowHarness.h"

#include "app/gSetup.h"
#include "app/separationContainer.h"
#include "app/win1.h"
#include "segmentation/gwCutToothAcceptPolylinePage.h"
#include "segmentation/gwCutToothDrawPolyline.h"
#include "segmentation/gwCutToothLocalOrigo.h"
#include "segmentation/toothViews.h"

#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/inputEvent.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
separationContainer* wizard(mainWindowHarness& h)
{
    return dynamic_cast<separationContainer*>(h.window().getSetup()->getContainer(0));
}
bool settled(mainWindowHarness& h, NUX::ulong32 state)
{
    return h.state() == state && !h.app().stateManager->busy.cV() && !h.app().stateManager->hasPendingState();
}
const std::string nextItem = "gwWizardContainerSeparation_gNext";

// The program's help box stands inside the page's panel `panel`, below the
// main window's menu bar, shown and captioned from the language table.
void helpInside(mainWindowHarness& h, const std::string& panel)
{
    NUX::GUI::widget* box = h.gui().getWidget("gToolboxHelp_gHelpBox");
    NUX::GUI::widget* page = h.gui().getWidget(panel);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(page, nullptr);
    bool inside = false, shown = true;
    for (const NUX::GUI::widget* w = box; w != nullptr; w = w->getParent()) {
        inside = inside || w == page;
        shown = shown && w->isVisible();
    }
    EXPECT_TRUE(shown) << "the help box is hidden";
    EXPECT_TRUE(inside) << "the help box is not in " << panel;
    const auto b = box->getAbsolutePos(), p = page->getAbsolutePos();
    EXPECT_GE(b.y, p.y);
    EXPECT_LE(b.y + box->getHeight(), p.y + page->getHeight() + 0.5f) << "the help box hangs out of its panel";
    EXPECT_LE(b.x + box->getWidth(), p.x + page->getWidth() + 0.5f);
    EXPECT_EQ(NUX::OS::toUtf8(h.gui().getWidget("gToolboxHelp_gTitle")->getCaption()), "Help");
}

// A pointer event on the 3D view at window position (x, y), as the desktop
// back end raises it.
void raiseOnView(mainWindowHarness& h, NUX::SYSTEM::INPUT::EVENT_TYPE type, float x, float y, int button)
{
    NUX::GUI::canvas* view = h.window().getView();
    ASSERT_NE(view, nullptr);
    NUX::SYSTEM::INPUT::inputEvent e;
    e.eventType = type;
    e.x = x;
    e.y = y;
    e.button = button;
    e.source = reinterpret_cast<std::uintptr_t>(static_cast<NUX::GUI::widget*>(view));
    EXPECT_TRUE(view->raiseEvent(type, e)) << "the 3D view took no input";
}
} // namespace

TEST(separationRoadDisplay, outlinesNetworkAxesAndTheSeparatedArch)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    h.openCase(h.writeDemoCase());
    h.then([&] { EXPECT_TRUE(h.click("gSetup_gSeparateLower")); });
    h.waitUntil([&] { return h.state() == 1096; }, "the alignment");
    h.frames(2).screenshot("separation_alignment");
    h.then([&] { EXPECT_TRUE(h.click("win1Alignment_gNext")); });
    h.waitUntil([&] { return settled(h, 103) && wizard(h)->getDrawPage()->currentTooth() != 0xFFFFFFFFu; },
                "the first outlines");
    h.frames(2).then([&] {
        helpInside(h, "gwCutToothDrawPolyline_gWidgetgroup");
        // The green arrow stands on the biting side of the current tooth and
        // points into it, crown to root (the lower jaw's frame: down its y),
        // aimed at the middle of the tooth's two contact points.
        gwCutToothDrawPolyline* page = wizard(h)->getDrawPage();
        const auto& arrow = page->directionArrow();
        EXPECT_TRUE(arrow.isVisible());
        EXPECT_NEAR(arrow.direction.cV().y, -1.0f, 1e-6f);
        const auto& guide = page->guide(page->currentTooth());
        ASSERT_EQ(guide.controlPoints.size(), 2u);
        const auto m = (guide.controlPoints[0].position + guide.controlPoints[1].position) * 0.5f;
        const auto d = arrow.direction.cV().normalized(), v = m - arrow.origin.cV();
        EXPECT_LT((v - d * v.dot(d)).length(), 1e-3f) << "the arrow misses the tooth";
        EXPECT_GT(v.dot(d), arrow.length.cV()) << "the arrow's tip is inside the tooth";
        EXPECT_GT(arrow.length.cV(), 1.0f);
    });
    h.screenshot("separation_outlines");
    // A right drag that starts on an outline point, through the view's own
    // event handlers, moves that point on the arch.
    NUX::MATH::point3<float> before;
    h.then([&] {
        gwCutToothDrawPolyline* page = wizard(h)->getDrawPage();
        const auto& outline = wizard(h)->working().userOutlines[page->currentTooth()];
        ASSERT_GE(outline.controlPoints.size(), 8u);
        before = outline.controlPoints[2].position;
        const auto was = outline.controlPoints;
        float x = 0, y = 0;
        ASSERT_TRUE(page->dragEditors().windowPosition(before, x, y)) << "the editors were never drawn";
        using namespace NUX::SYSTEM::INPUT;
        NUX::MESH::EDITING::ray3f ray;
        ASSERT_TRUE(page->dragEditors().eventRay(x, y, ray));
        const NUX::MATH::point3<float> o(ray.origin[0], ray.origin[1], ray.origin[2]),
            d(ray.direction[0], ray.direction[1], ray.direction[2]);
        const float off = ((before - o) - d * (before - o).dot(d)).length();
        raiseOnView(h, MOUSE_DRAG_ENTER, x, y, 1);
        EXPECT_TRUE(page->dragEditors().dragging.cV()) << "the point lies " << off << " from the pointer's ray";
        EXPECT_FALSE(page->dragEditors().draggingGuide()) << "a guide point took the drag meant for the outline";
        raiseOnView(h, MOUSE_DRAG, x + 4.0f, y, 1);
        raiseOnView(h, MOUSE_DRAG, x + 8.0f, y + 2.0f, 1);
        raiseOnView(h, MOUSE_DRAG_LEAVE, x + 8.0f, y + 2.0f, 1);
        // The point nearest the pointer's line moved, and only that one.
        std::size_t moved = 0;
        for (std::size_t i = 0; i < outline.controlPoints.size(); ++i)
            if ((outline.controlPoints[i].position - was[i].position).length() > 0.05f)
                ++moved;
        EXPECT_EQ(moved, 1u) << "the drag moved " << moved << " points";
        EXPECT_EQ(page->undoSize.cV(), 2u);
    });
    h.frames(2).screenshot("separation_outline_dragged");
    h.then([&] {
        EXPECT_TRUE(h.click("gwCutToothDrawPolyline_gUndo"));
        for (std::size_t k = 0; k < wizard(h)->getDrawPage()->measuredTeeth().size(); ++k)
            EXPECT_TRUE(h.click(nextItem));
    });
    h.waitUntil([&] { return settled(h, 104) && wizard(h)->getAcceptPage()->mergeCount() == 1; }, "the network");
    h.frames(2).screenshot("separation_network");
    // A click on the arch off the view's middle: the view turns about that
    // point, which is then what the middle of the view shows.
    NUX::MATH::point3<float> clicked;
    float cx = 0, cy = 0;
    h.then([&] {
        NUX::GUI::canvas* view = h.window().getView();
        const auto at = view->getAbsolutePos();
        cx = at.x + view->getWidth() / 2.0f, cy = at.y + view->getHeight() / 2.0f;
        NUX::GUI::sceneView* scene = wizard(h)->getAcceptPage()->getSceneView();
        bool hit = false;
        for (float dx : {60.0f, 100.0f, -60.0f, -100.0f, 140.0f})
            if (!hit && scene->pickAt(cx + dx, cy + 20.0f)) {
                hit = true;
                clicked = scene->pickedPoint;
            }
        ASSERT_TRUE(hit) << "no arch beside the view's middle";
        EXPECT_EQ(wizard(h)->getAcceptPage()->recentredCount(), 1u) << "the click did not reach the page";
    });
    h.frames(2).then([&] {
        NUX::GUI::sceneView* scene = wizard(h)->getAcceptPage()->getSceneView();
        ASSERT_TRUE(scene->pickAt(cx, cy)) << "the middle of the view shows no arch; clicked " << clicked.x << " "
                                           << clicked.y << " " << clicked.z << " view " << cx << " " << cy;
        // The view now turns about the point where the line of sight through
        // the click meets the arch shown (the click may have picked the hidden
        // upper arch in front of it): the middle of the view lies on that line.
        const auto eye = viewEyeDirection(*scene);
        const auto v = clicked - scene->pickedPoint;
        EXPECT_LT((v - eye * v.dot(eye)).length(), 1.0f) << "the view did not turn about the point clicked";
    });
    h.frames(2).screenshot("separation_network_recentred");
    h.then([&] { EXPECT_TRUE(h.click(nextItem)); });
    h.waitUntil([&] { return settled(h, 106); }, "the local axes");
    h.frames(2).then([&] { helpInside(h, "gwCutToothLocalOrigo_gToolbox"); });
    h.screenshot("separation_axes");
    // The cut arch from its biting side, tooth by tooth, with the chart of
    // the cut teeth in the page's column.
    h.then([&] {
        NUX::GUI::widget* chart = h.window().toolboxTeeth.container;
        ASSERT_NE(chart, nullptr);
        bool shown = true;
        for (const NUX::GUI::widget* w = chart; w != nullptr; w = w->getParent())
            shown = shown && w->isVisible();
        EXPECT_TRUE(shown) << "the teeth chart is hidden";
        for (const std::string& fault : h.layoutFaults("gwCutToothLocalOrigo_gToolbox"))
            ADD_FAILURE() << fault;
        wizard(h)->getLocalOrigoPage()->setView(winInterface::CAM_VIEW_BACK, false);
    });
    h.frames(2).screenshot("separation_cut_arch");
    h.then([&] {
        gwCutToothLocalOrigo* page = wizard(h)->getLocalOrigoPage();
        page->selectTooth(3);
        EXPECT_TRUE(page->frameManipulator().isVisible());
        EXPECT_TRUE(h.click("gwCutToothLocalOrigo_gViewOcclusal"));
    });
    h.frames(3).screenshot("separation_axes_handle");
    h.then([&] { EXPECT_TRUE(h.click(nextItem)); });
    h.waitUntil([&] { return h.state() == 0 && h.idle(); }, "the work page");
    h.frames(2).screenshot("separation_done");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    for (const char* name :
         {"separation_alignment", "separation_outlines", "separation_outline_dragged", "separation_network",
          "separation_network_recentred", "separation_axes", "separation_cut_arch", "separation_axes_handle", "separation_done"})
        EXPECT_TRUE(fs::exists(mainWindowHarness::screenshotFolder() / (std::string(name) + ".png"))) << name;
}
