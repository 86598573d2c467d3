// The virtual base road: from the main window's command on the demo case,
// both arches get a base; an outline corner dragged in the 3D view widens
// both bases, Undo and Redo take it back and again, the arches with their
// bases are exported as STL (closed), Next keeps the bases in the case, and
// they survive a save and a reopen.
#include "tests/app/mainWindowHarness.h"

#include "app/orthoWorkSheet.h"
#include "engine_types/gui/sceneView.h"
#include "platform/os/osText.h"
#include "testing/editMeshFixture.h"
#include "testing/exactMeshCheck.h"
#include "virtual_base/gwWizardContainerVirtualBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using NUX::ORTHOENGINE::virtualBaseComputation;

namespace {

// Gives null when the window has no page for that state or the page is of another type, so the
// first step asserts it before later steps dereference it.
gwWizardContainerVirtualBase* page(mainWindowHarness& h)
{
    return dynamic_cast<gwWizardContainerVirtualBase*>(h.window().pageOfState(gwWizardContainerVirtualBase::myStateNumber));
}

// Looks the set up again on each call through the sheet's current index, so it also holds after
// the case is reopened. It needs an open case: neither pointer is checked.
orthoModelSet& currentSet(mainWindowHarness& h)
{
    orthoWorkSheet* sheet = h.app().getOrthoWorkSheet();
    return *sheet->orthoSet(sheet->currentModelSet.cV());
}

// A right drag of the upper outline's back corner `dx` outwards, as the 3D
// view hands it to the page's manipulator.
void widenUpperBase(virtualBaseComputation& c, float dx)
{
    using p3 = NUX::MATH::point3<float>;
    // Builds a ray that starts about 106 units from the target (100 times the length of (0.3, 0.2,
    // 1)) and points straight back at it.
    auto ray = [](const p3& target) {
        NUX::MESH::EDITING::ray3f r;
        const p3 from = target + p3(0.3f, 0.2f, 1.0f) * 100.0f;
        const p3 d = (target - from).normalized();
        r.origin[0] = from.x, r.origin[1] = from.y, r.origin[2] = from.z;
        r.direction[0] = d.x, r.direction[1] = d.y, r.direction[2] = d.z;
        return r;
    };
    // Copied by value before the drag, so the end point below is measured from where the corner
    // started, even though the outline moves meanwhile.
    const p3 corner = c.shapeModifiers[0]->controlPointPosition(3);
    auto r = ray(corner);
    c.onMouseDragEnter(0, 0, r);
    EXPECT_TRUE(c.dragging.cV()) << "the outline editor did not take the drag";
    // Both rays have the same slant, so in a plane that holds the x direction the hit shifts by
    // exactly `dx`, with nothing added in y or z.
    r = ray(corner + p3(dx, 0, 0));
    c.onMouseDrag(0, 0, r);
    c.onMouseDragLeave(0, 0, r);
}

} // namespace

TEST(virtualBaseRoad, basesAreShapedUndoneExportedKeptAndReopened)
{
    mainWindowHarness h;
    const std::string saved = h.file("based.ortho");
    const std::string exported = h.file("models.stl");
    // The steps below are only queued and run inside h.run(), so what they capture by reference
    // must be declared out here and live until then.
    float fitted = 0, widened = 0;

    h.openCase(h.writeDemoCase()).then([&] {
        // An ASSERT leaves only the lambda it stands in; the steps queued after it are still there
        // to run.
        ASSERT_EQ(h.state(), appState::work);
        ASSERT_NE(page(h), nullptr) << "the program has no virtual base page";
        EXPECT_FALSE(currentSet(h).hasVirtualBases);
        EXPECT_TRUE(h.enabled("gItemVirtualBase"));
    });
    h.command("gItemVirtualBase").then([&] {
        ASSERT_EQ(h.state(), appState::virtualBase);
        gwWizardContainerVirtualBase* c = page(h);
        ASSERT_NE(c->computation(), nullptr);
        gwVirtualBase* p = c->getPage();
        EXPECT_TRUE(p->NUX::GUI::widget::isVisible());
        // Its init found every widget it looks up.
        for (const NUX::GUI::widget* w : std::initializer_list<const NUX::GUI::widget*>{
                 p->info, p->help, p->linked, p->undo, p->redo, p->exportStl, p->exportObj})
            EXPECT_NE(w, nullptr);
        // Both arches and both bases are drawn, the work page's arches not.
        const auto drawn = h.drawnMeshes();
        for (unsigned jaw : {0u, 1u}) {
            EXPECT_NE(std::find(drawn.begin(), drawn.end(), c->computation()->baseMeshes[jaw]), drawn.end()) << jaw;
            EXPECT_EQ(std::find(drawn.begin(), drawn.end(), &currentSet(h).getMesh(jaw)), drawn.end()) << jaw;
        }
        for (const std::string& fault : h.layoutFaults(c))
            ADD_FAILURE() << fault;
        EXPECT_FALSE(h.enabled("virtualBasePage_gUndo"));
        EXPECT_TRUE(h.enabled("virtualBasePage_gExportSTL"));
        fitted = c->computation()->upParameters.width.cV();
        widenUpperBase(*c->computation(), 3);
        widened = c->computation()->upParameters.width.cV();
        // The corner goes out by 3 and the opposite side follows, so the width grows by 2 * 3 = 6.
        EXPECT_NEAR(widened, fitted + 6, 1e-3);
        // Only the upper outline was dragged: the lower width can match only if the edit was
        // carried over to the other base.
        EXPECT_EQ(c->computation()->downParameters.width.cV(), widened);
    });
    h.frames(1).then([&] {
        ASSERT_TRUE(h.enabled("virtualBasePage_gUndo"));
        EXPECT_TRUE(h.click("virtualBasePage_gUndo"));
        // Compared exactly: Undo has to bring back the stored value itself, not one computed again
        // within a tolerance.
        EXPECT_EQ(page(h)->computation()->upParameters.width.cV(), fitted);
    });
    h.frames(1).then([&] {
        EXPECT_TRUE(h.click("virtualBasePage_gRedo"));
        EXPECT_EQ(page(h)->computation()->upParameters.width.cV(), widened);
        // The file answer is put in before the click, because the click is what asks for it.
        h.user().chooseFile(exported);
        EXPECT_TRUE(h.click("virtualBasePage_gExportSTL"));
    });
    h.frames(1).then([&] {
        // The one chosen name, models.stl, becomes a file for each jaw, with _up or _down put
        // before the extension.
        for (const char* name : {"models_up.stl", "models_down.stl"}) {
            NUX::MESH::EDITING::editMeshNode read;
            ASSERT_TRUE(read.readStlFromFile(NUX::OS::fromUtf8(h.file(name)), true)) << name;
            const auto report = NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*read.getEditMesh()), false);
            EXPECT_TRUE(report.closed() && report.manifold() && report.misorientedEdges == 0) << name << report;
        }
    });
    h.command("virtualBase_gNext").then([&] {
        EXPECT_EQ(h.state(), appState::work);
        ASSERT_TRUE(currentSet(h).hasVirtualBases);
        // Redo left the widened base on the page, so that is what Next commits. Nothing has gone
        // through a file yet, hence the exact comparison; after the reopen a tolerance of 1e-3 is
        // allowed.
        EXPECT_EQ(currentSet(h).virtualBases.upValues[0], widened);
        h.user().chooseFile(saved);
        EXPECT_TRUE(h.click("gItemSaveAs"));
    });
    // Waits for both conditions, since a file that exists may still be being written.
    h.waitUntil([&] { return h.idle() && fs::exists(saved); }, "the save");
    h.openCase(saved).then([&] {
        ASSERT_TRUE(currentSet(h).hasVirtualBases) << "the bases were not kept in the case";
        EXPECT_NEAR(currentSet(h).virtualBases.upValues[0], widened, 1e-3);
    });
    h.command("gItemVirtualBase").then([&] {
        ASSERT_NE(page(h)->computation(), nullptr);
        // A base fitted anew to the arches would be 6 narrower, so this shows that the page starts
        // from the stored values.
        EXPECT_NEAR(page(h)->computation()->upParameters.width.cV(), widened, 1e-3);
        EXPECT_FALSE(h.enabled("virtualBasePage_gUndo")) << "a reopened case starts a fresh history";
        // Two clicks at one place on the lower base's front wall, just past its
        // border, as the 3D view picks them: a border point is added there.
        virtualBaseComputation& c = *page(h)->computation();
        const auto& wall = *c.worldBaseMeshes[1].getEditMesh();
        // A reference, so the point counts and distances read further down see the border as the
        // clicks change it.
        const auto& border = *c.borderPolylines[1];
        std::uint32_t front = 0;
        NUX::MATH::point3<float> middle(0, -1e9f, 0);
        // Finds the face whose centre, the mean of its corners, lies furthest along y. The start
        // value of -1e9 lets the first face examined win.
        for (std::uint32_t f = 0; f + 1 < wall.fn(); ++f) {
            NUX::MATH::point3<float> m(0, 0, 0);
            for (NUX::ulong32 i = 0; i < wall.fVNum(f); ++i) m = m + wall.vPos(wall.fV(f, i));
            m = m * (1.0f / float(wall.fVNum(f)));
            if (m.y > middle.y) middle = m, front = f;
        }
        ASSERT_FALSE(border.controlPoints.empty());
        // Keeps x and y of the wall face but takes the height from the border, 0.8 against the
        // arrow's z. With a border point at z = 10 and an arrow z of 1, the click lands at 9.2.
        middle.z = border.controlPoints[0].position.z - c.borderModifiers[1]->arrowDirection.z * 0.8f;
        NUX::GUI::sceneView* view = page(h)->getSceneView();
        ASSERT_NE(view, nullptr);
        view->yaw = 3.14159265f, view->pitch = 0.0f; // the eye in front of the arches
        // The pick is set by hand in place of the mouse, so it must be complete before onPicked is
        // called.
        view->pickedMesh = c.baseMeshes[1];
        view->pickedPoint = middle;
        const int before = int(border.controlPoints.size());
        page(h)->onPicked();
        EXPECT_EQ(int(border.controlPoints.size()), before) << "one click is no double click";
        page(h)->onPicked();
        // Checks the count the modifier noted before its edit, not the new total; the added point
        // itself is looked for below.
        EXPECT_EQ(c.borderModifiers[1]->PreviousPointCount.cV(), before) << "face " << front;
        // Searches all points, so the check does not depend on where in the list the new one was
        // inserted.
        float nearest = 1e9f;
        for (const auto& cp : border.controlPoints) nearest = std::min(nearest, (cp.position - middle).length());
        EXPECT_LT(nearest, 0.05f) << "no border point where the double click was";
        EXPECT_TRUE(h.enabled("virtualBasePage_gUndo"));
        // The border edit has not been committed, and the Yes is ready for the question Cancel may
        // ask.
        h.user().answer(NUX::GUI::MB::IDYES);
        EXPECT_TRUE(h.click("virtualBase_gCancel"));
    });
    h.frames(1).waitIdle().then([&] { EXPECT_EQ(h.state(), appState::work); });
    h.exitWithYes();
    // Everything above only queued steps; this call runs them and returns the program's exit
    // status.
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}
