// Points of the measuring pages dragged as the 3D view hands its right drags
// to them, from the work page's commands on a separated case: a measured
// point of the teeth-width page and a point of the arch-length curve land on
// the arch, change what the page shows, and undo and redo as one step; a
// drag that starts on no point, outside the page's state or while busy
// moves nothing, and a drag that ends where it started records nothing.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/setUpCase.h"

#include "analysis/gwMeasuresArc.h"
#include "analysis/gwMeasuresTeeth.h"
#include "analysis/teethWidthResults.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/dialogService.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

#include <cmath>

using point = NUX::MATH::point3<float>;
using NUX::MESH::EDITING::ray3f;
using NUX::MESH::EDITING::MANIPULATOR::measurePointDrag;

namespace {

// The arch the widths are measured on (the current model set's) and the one
// the arch length is drawn on (the first model set's).
NUX::MESH::EDITING::editMeshNode& widthsArch(mainWindowHarness& h, unsigned int a)
{
    return h.app().getOrthoWorkSheet()->getCurrentModelSet()->getMesh(a);
}
NUX::MESH::EDITING::editMeshNode& lengthArch(mainWindowHarness& h, unsigned int a)
{
    return h.app().getOrthoWorkSheet()->orthoSet(0)->getMesh(a);
}

// The unit normal of face f.
point faceNormal(const NUX::MESH::EDITING::editMeshNode& m, NUX::ulong32 f)
{
    return (m.vPos(f, 1) - m.vPos(f, 0)).cross(m.vPos(f, 2) - m.vPos(f, 0)).normalized();
}

// The centre of face f, a point a user clicks.
point faceCentre(const NUX::MESH::EDITING::editMeshNode& m, NUX::ulong32 f)
{
    return (m.vPos(f, 0) + m.vPos(f, 1) + m.vPos(f, 2)) * (1.0f / 3.0f);
}

// How far p lies off triangle f (its plane, and outside its edges).
float offFace(const NUX::MESH::EDITING::editMeshNode& m, NUX::ulong32 f, const point& p)
{
    const point a = m.vPos(f, 0), b = m.vPos(f, 1), c = m.vPos(f, 2), n = faceNormal(m, f);
    float off = std::fabs((p - a).dot(n));
    for (const auto& [u, v] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
        off = std::max(off, -(p - u).dot(n.cross(v - u).normalized()));
    return off;
}

// A ray from 40 mm out along `out` through p.
ray3f rayAt(const point& p, const point& out)
{
    const point from = p + out * 40.0f, d = out * -1.0f;
    ray3f r;
    r.origin[0] = from.x, r.origin[1] = from.y, r.origin[2] = from.z;
    r.direction[0] = d.x, r.direction[1] = d.y, r.direction[2] = d.z;
    return r;
}

// A right drag from p to p + shift, both seen along `out`.
void drag(measurePointDrag& d, const point& p, const point& shift, const point& out)
{
    ray3f r = rayAt(p, out);
    d.onMouseDragEnter(0, 0, r);
    r = rayAt(p + shift * 0.5f, out);
    d.onMouseDrag(0, 0, r);
    r = rayAt(p + shift, out);
    d.onMouseDrag(0, 0, r);
    d.onMouseDragLeave(0, 0, r);
}

// A face of the arch seen from outside along its normal with a neighbour
// 0.6 mm off within the face's own plane: the point to press and the drag.
struct grip {
    point at, out, shift;
};
grip gripOn(const NUX::MESH::EDITING::editMeshNode& m, NUX::ulong32 f)
{
    const point n = faceNormal(m, f);
    return {faceCentre(m, f), n, (m.vPos(f, 1) - m.vPos(f, 0)).normalized() * 0.6f};
}
// The same, the drag pulling away from `from` within the face's plane.
grip gripAwayFrom(const NUX::MESH::EDITING::editMeshNode& m, NUX::ulong32 f, const point& from)
{
    grip g = gripOn(m, f);
    const point away = g.at - from;
    g.shift = (away - g.out * away.dot(g.out)).normalized() * 0.6f;
    return g;
}

} // namespace

TEST(measureDrags, theWidthAndTheCurveFollowARightDragAndUndoAsOneStep)
{
    mainWindowHarness h;
    const std::string path = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, {}, &error)) << error;

    h.openCase(path);
    h.command("gItemMeasures").frames(2).then([&] {
        ASSERT_EQ(h.state(), appState::teethMeasures);
        auto* c = dynamic_cast<gwWizardContainerTMS*>(h.window().pageOfState(appState::teethMeasures));
        ASSERT_NE(c, nullptr);
        gwMeasuresTeeth* p = c->getPage();
        const auto& m = widthsArch(h, p->getShownArch());
        const NUX::ulong32 f0 = m.fn() / 3, f1 = f0 + 40;
        ASSERT_TRUE(p->addPoint(faceCentre(m, f0), f0));
        ASSERT_TRUE(p->addPoint(faceCentre(m, f1), f1));
        const auto& line = p->getSlots()[0].line;
        ASSERT_EQ(line.controlPoints.size(), 2u);
        const float before = teethWidths::widthOf(line);
        const std::size_t records = p->undoStack.undoSize.cV();

        const grip g = gripAwayFrom(m, f1, faceCentre(m, f0));
        drag(p->pointDrag(), g.at, g.shift, g.out);
        const auto& moved = line.controlPoints[1];
        EXPECT_GT((moved.position - g.at).length(), 0.3f) << "the drag did not move the point";
        EXPECT_LT(offFace(m, moved.faceIndex, moved.position), 1e-3f) << "the point left the arch";
        EXPECT_LT((line.controlPoints[0].position - faceCentre(m, f0)).length(), 1e-6f) << "the other end moved";
        const float after = teethWidths::widthOf(line);
        EXPECT_GT(std::fabs(after - before), 1e-3f) << "the width did not follow the drag";
        EXPECT_NEAR(after, (moved.position - line.controlPoints[0].position).length(), 1e-5f);
        EXPECT_NEAR(p->getResults().arches[p->getShownArch()].sum, after, 1e-3f) << "the sums missed the drag";
        EXPECT_EQ(p->undoStack.undoSize.cV(), records + 1) << "one drag, one undo step";

        // A press on no point, and one that puts the point back where it was.
        const std::size_t now = p->undoStack.undoSize.cV();
        drag(p->pointDrag(), g.at + g.out.cross(g.shift).normalized() * 8.0f, g.shift, g.out);
        EXPECT_FALSE(p->pointDrag().dragging.cV());
        ray3f press = rayAt(moved.position, g.out);
        p->pointDrag().onMouseDragEnter(0, 0, press);
        EXPECT_TRUE(p->pointDrag().dragging.cV());
        p->pointDrag().onMouseDragLeave(0, 0, press);
        EXPECT_EQ(p->undoStack.undoSize.cV(), now) << "a press and release without a move was recorded";
        // While busy the press is refused.
        h.app().stateManager->busy = true;
        const point held = moved.position;
        drag(p->pointDrag(), held, g.shift * -1.0f, g.out);
        EXPECT_EQ(moved.position, held) << "a drag while busy";
        h.app().stateManager->busy = false;
    });
    h.frames(1).then([&] {
        EXPECT_TRUE(h.click("teethMeasures_gUndo"));
        gwMeasuresTeeth* p = dynamic_cast<gwWizardContainerTMS*>(h.window().pageOfState(appState::teethMeasures))->getPage();
        const auto& m = widthsArch(h, p->getShownArch());
        const NUX::ulong32 f1 = m.fn() / 3 + 40;
        EXPECT_EQ(p->getSlots()[0].line.controlPoints[1].position, faceCentre(m, f1)) << "Undo did not put the point back";
        EXPECT_EQ(p->getSlots()[0].line.controlPoints.size(), 2u);
        h.user().answer(NUX::GUI::MB::IDYES);
        EXPECT_TRUE(h.click("gTMS_gCancel"));
    });

    h.frames(1).waitIdle().command("gShowUp").command("gItemArcMeasures").frames(2).then([&] {
        ASSERT_EQ(h.state(), appState::arcMeasures);
        auto* c = dynamic_cast<gwWizardContainerArcMS*>(h.window().pageOfState(appState::arcMeasures));
        ASSERT_NE(c, nullptr);
        gwMeasuresArc* p = c->getPage();
        const auto& m = lengthArch(h, p->getShownArch());
        const NUX::ulong32 f[3] = {m.fn() / 5, m.fn() / 3, m.fn() / 2};
        for (NUX::ulong32 k : f)
            ASSERT_TRUE(p->addPoint(faceCentre(m, k), k));
        const float before = p->curveLength();
        const std::size_t records = p->undoStack.undoSize.cV();
        const grip g = gripOn(m, f[1]);
        drag(p->pointDrag(), g.at, g.shift, g.out);
        const auto& moved = p->getCurve().controlPoints[1];
        EXPECT_GT((moved.position - g.at).length(), 0.3f) << "the drag did not move the point";
        EXPECT_LT(offFace(m, moved.faceIndex, moved.position), 1e-3f) << "the point left the arch";
        EXPECT_NE(p->curveLength(), before);
        EXPECT_EQ(NUX::OS::toUtf8(p->getLengthLabel()->getCaption()),
                  NUX::OS::toUtf8(gwMeasuresArc::lengthText(p->curveLength())));
        EXPECT_EQ(p->undoStack.undoSize.cV(), records + 1) << "one drag, one undo step";
        EXPECT_TRUE(h.click("arcMeasures_gUndo"));
        EXPECT_EQ(p->getCurve().controlPoints[1].position, faceCentre(m, f[1]));
        EXPECT_FLOAT_EQ(p->curveLength(), before);
        h.user().answer(NUX::GUI::MB::IDYES);
        EXPECT_TRUE(h.click("gMS_gCancel"));
    });
    // Outside the page's state its editor takes no drag.
    h.frames(1).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        auto* c = dynamic_cast<gwWizardContainerArcMS*>(h.window().pageOfState(appState::arcMeasures));
        ray3f r = rayAt(point(0, 0, 0), point(0, 0, 1));
        c->getPage()->pointDrag().onMouseDragEnter(0, 0, r);
        EXPECT_FALSE(c->getPage()->pointDrag().dragging.cV());
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
