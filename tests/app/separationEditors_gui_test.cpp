// The separation's editors as a user drives them on the demo case, from the
// setup tab's command: outline and guide points dragged on the arch as the
// 3D view hands its right drags to the page, and the tooth views; on the
// accept page the merge's slider and Apply; on the local-axes page the frame
// turned by a ring of its handle, stored by Next.
#include "tests/app/separationRoad.h"

#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widget.h"
#include "segmentation/gwCutToothLocalOrigo.h"
#include "segmentation/toothViews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace separationRoad;
using point = NUX::MATH::point3<float>;
using NUX::MESH::EDITING::ray3f;

namespace {

ray3f rayDown(const point& through, const point& eyeSide)
{
    // From far on the eye's side, through the point.
    const point from = through + eyeSide * 40.0f, d = eyeSide * -1.0f;
    ray3f r;
    r.origin[0] = from.x, r.origin[1] = from.y, r.origin[2] = from.z;
    r.direction[0] = d.x, r.direction[1] = d.y, r.direction[2] = d.z;
    return r;
}

// Distance from p to the nearest face of the mesh (closest point on each
// triangle, by its Voronoi regions).
float distanceToMesh(const NUX::MESH::EDITING::editMeshNode& mesh, const point& p)
{
    float best = std::numeric_limits<float>::max();
    for (NUX::ulong32 f = 0; f < mesh.fn(); ++f) {
        const point a = mesh.vPos(f, 0), b = mesh.vPos(f, 1), c = mesh.vPos(f, 2);
        const point ab = b - a, ac = c - a, ap = p - a;
        const float d1 = ab.dot(ap), d2 = ac.dot(ap);
        point q;
        const point bp = p - b, cp = p - c;
        const float d3 = ab.dot(bp), d4 = ac.dot(bp), d5 = ab.dot(cp), d6 = ac.dot(cp);
        const float va = d3 * d6 - d5 * d4, vb = d5 * d2 - d1 * d6, vc = d1 * d4 - d3 * d2;
        if (d1 <= 0 && d2 <= 0)
            q = a;
        else if (d3 >= 0 && d4 <= d3)
            q = b;
        else if (d6 >= 0 && d5 <= d6)
            q = c;
        else if (vc <= 0 && d1 >= 0 && d3 <= 0)
            q = a + ab * (d1 / (d1 - d3));
        else if (vb <= 0 && d2 >= 0 && d6 <= 0)
            q = a + ac * (d2 / (d2 - d6));
        else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
            q = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
        else {
            const float den = 1.0f / (va + vb + vc);
            q = a + ab * (vb * den) + ac * (vc * den);
        }
        best = std::min(best, (p - q).length());
    }
    return best;
}

// For every pair of teeth, the smallest distance between their network
// lines (each tooth's cycle names its lines).
std::vector<float> gapsBetweenTeeth(const toothSegmentationDescriptor& w)
{
    std::vector<float> gaps;
    const auto& lines = w.trimLineManager.polylines;
    for (std::size_t a = 0; a < w.cycles.size(); ++a)
        for (std::size_t b = a + 1; b < w.cycles.size(); ++b) {
            float best = std::numeric_limits<float>::max();
            for (std::uint32_t i : w.cycles[a].polylines)
                for (std::uint32_t j : w.cycles[b].polylines)
                    if (i < lines.size() && j < lines.size())
                        for (const auto& p : lines[i].controlPoints)
                            for (const auto& q : lines[j].controlPoints)
                                best = std::min(best, (p.position - q.position).length());
            gaps.push_back(best);
        }
    return gaps;
}

point flat(const point& v)
{
    const point f(v.x, 0.0f, v.z);
    return f.length() > 1e-6f ? f.normalized() : f;
}

} // namespace

TEST(separationEditors, pointsAreDraggedOnTheArchTheFrameTurnedAndKept)
{
    mainWindowHarness h;
    // The lower jaw's crowns point along +y: the eye looks down on them from there.
    const point up(0.0f, 1.0f, 0.0f);
    h.openCase(h.writeDemoCase());
    startLowerSeparation(h);
    h.then([&] {
        gwCutToothDrawPolyline* page = wizard(h)->getDrawPage();
        auto& editors = page->dragEditors();
        const unsigned int t = page->currentTooth();
        const auto& jaw = wizard(h)->working().gingiva[0];
        auto& outline = wizard(h)->working().userOutlines[t];
        const auto before = outline;
        ASSERT_GE(before.controlPoints.size(), 8u);
        // The page's panel, its hint and the tooth views read whole.
        for (const std::string& fault : h.layoutFaults("gwCutToothDrawPolyline_gWidgetgroup"))
            ADD_FAILURE() << fault;

        // An outline point dragged 0.6 mm sideways lands on the arch; one
        // record, Undo brings the outline back.
        const point p = before.controlPoints[2].position;
        ray3f r = rayDown(p, up);
        editors.onMouseDragEnter(0, 0, r);
        ASSERT_TRUE(editors.dragging.cV()) << "the drag did not take the outline point";
        EXPECT_FALSE(editors.draggingGuide());
        r = rayDown(p + point(0.6f, 0.0f, 0.0f), up);
        editors.onMouseDrag(0, 0, r);
        editors.onMouseDragLeave(0, 0, r);
        const point moved = outline.controlPoints[2].position;
        EXPECT_GT((moved - p).length(), 0.3f);
        EXPECT_LT(distanceToMesh(jaw, moved), 1e-3f) << "the point left the arch";
        EXPECT_EQ(outline.controlPoints.size(), before.controlPoints.size());
        EXPECT_EQ(page->undoSize.cV(), 2u);
        ASSERT_GT(page->outlineNodes()[t].getPoints().size(), 2u);
        EXPECT_LT((page->outlineNodes()[t].getPoints()[2] - moved).length(), 1e-5f)
            << "the line drawn is not the edit";
        EXPECT_TRUE(h.click("gwCutToothDrawPolyline_gUndo"));
        EXPECT_TRUE(outline == before);

        // A guide point dragged along the tooth runs the detection once; Undo
        // gives both lines back.
        const auto guideBefore = page->guide(t);
        ASSERT_EQ(guideBefore.controlPoints.size(), 2u);
        const point g0 = guideBefore.controlPoints[0].position, g1 = guideBefore.controlPoints[1].position;
        const std::size_t runs = page->detectionRuns();
        r = rayDown(g0, up);
        editors.onMouseDragEnter(0, 0, r);
        ASSERT_TRUE(editors.dragging.cV()) << "the drag did not take the guide point";
        EXPECT_TRUE(editors.draggingGuide());
        r = rayDown(g0 + (g1 - g0).normalized() * 0.5f, up);
        editors.onMouseDrag(0, 0, r);
        editors.onMouseDragLeave(0, 0, r);
        EXPECT_EQ(page->detectionRuns(), runs + 1);
        EXPECT_GT((page->guide(t).controlPoints[0].position - g0).length(), 0.2f);
        EXPECT_LT(distanceToMesh(jaw, page->guide(t).controlPoints[0].position), 1e-3f);
        EXPECT_GE(outline.controlPoints.size(), 8u);
        EXPECT_EQ(page->undoSize.cV(), 2u);
        EXPECT_TRUE(h.click("gwCutToothDrawPolyline_gUndo"));
        EXPECT_TRUE(outline == before);
        EXPECT_TRUE(page->guide(t) == guideBefore);

        // A drag that starts on no point, or while the program is busy, moves nothing.
        const point away = p + (p - (g0 + g1) * 0.5f).normalized() * 30.0f;
        r = rayDown(away, up);
        editors.onMouseDragEnter(0, 0, r);
        EXPECT_FALSE(editors.dragging.cV());
        h.app().stateManager->busy = true;
        r = rayDown(p, up);
        editors.onMouseDragEnter(0, 0, r);
        EXPECT_FALSE(editors.dragging.cV()) << "a drag while busy";
        h.app().stateManager->busy = false;
        EXPECT_TRUE(outline == before);
        EXPECT_EQ(page->undoSize.cV(), 1u);

        // The tooth views: from above the crown, then across the arch from
        // outside and from inside (outside: away from the arch's middle).
        NUX::GUI::sceneView* view = page->getSceneView();
        ASSERT_NE(view, nullptr);
        const auto box = jaw.getEditMesh()->computeBoundingBox();
        const point outwards = flat((g0 + g1) * 0.5f - (box.min + box.max) * 0.5f);
        EXPECT_TRUE(h.click("gwCutToothDrawPolyline_gViewOcclusal"));
        EXPECT_NEAR(viewEyeDirection(*view).y, 1.0f, 1e-4f);
        EXPECT_TRUE(h.click("gwCutToothDrawPolyline_gViewFirstSide"));
        EXPECT_NEAR(viewEyeDirection(*view).y, 0.0f, 1e-4f);
        EXPECT_GT(viewEyeDirection(*view).dot(outwards), 0.5f);
        EXPECT_TRUE(h.click("gwCutToothDrawPolyline_gViewSecondSide"));
        EXPECT_LT(viewEyeDirection(*view).dot(outwards), -0.5f);
    });
    toAccepted(h);
    std::vector<float> firstGaps;
    std::size_t cycles = 0;
    h.then([&] {
        gwCutToothAcceptPolylinePage* page = wizard(h)->getAcceptPage();
        EXPECT_EQ(page->lastBandRings(), 1u);
        NUX::GUI::widget* slider = h.gui().getWidget("gwCutToothAcceptPolyline_gMergeSetValue_gSlider");
        ASSERT_NE(slider, nullptr) << "the merge slider is not on the page";
        EXPECT_TRUE(slider->isVisible());
        EXPECT_TRUE(h.enabled("gwCutToothAcceptPolyline_gMergeSetValue_gSetValueContainer"));
        EXPECT_FLOAT_EQ(page->mergeSlider().getValue(), 0.5f);
        firstGaps = gapsBetweenTeeth(wizard(h)->working());
        cycles = wizard(h)->working().cycles.size();
        // A wider band: Apply merges again with it.
        page->mergeSlider().setValue(1.0f, true);
        EXPECT_TRUE(h.click("gwCutToothAcceptPolyline_gApply"));
        EXPECT_FALSE(h.enabled("gwCutToothAcceptPolyline_gMergeSetValue_gSetValueContainer"))
            << "the slider stays off while busy";
    });
    h.waitUntil([&] { return notBusy(h) && wizard(h)->getAcceptPage()->mergeCount() == 2; },
                "the second merge");
    h.then([&] {
        gwCutToothAcceptPolylinePage* page = wizard(h)->getAcceptPage();
        EXPECT_EQ(page->lastBandRings(), 2u);
        EXPECT_EQ(wizard(h)->working().cycles.size(), cycles);
        EXPECT_TRUE(page->enclosingNothing().empty());
        // A wider band parts teeth further: no two come closer.
        const std::vector<float> gaps = gapsBetweenTeeth(wizard(h)->working());
        ASSERT_EQ(gaps.size(), firstGaps.size());
        for (std::size_t i = 0; i < gaps.size(); ++i)
            EXPECT_GE(gaps[i], firstGaps[i] - 1e-3f) << "pair " << i;
        EXPECT_TRUE(h.click(nextItem));
    });
    h.waitUntil([&] { return h.state() == 106 && notBusy(h); }, "the local axes");
    unsigned int turned = 0;
    NUX::MATH::matrix4<float> frame;
    h.then([&] {
        gwCutToothLocalOrigo* page = wizard(h)->getLocalOrigoPage();
        auto& m = page->frameManipulator();
        EXPECT_FALSE(m.isVisible()) << "a handle with no tooth chosen";
        page->selectTooth(1);
        turned = page->currentTooth();
        ASSERT_NE(turned, gwCutToothLocalOrigo::noTooth);
        ASSERT_TRUE(m.isVisible());
        const auto crownBox = record(h, lowerJaw).teeth[int(turned)].getEditMesh()->computeBoundingBox();
        const point c = (crownBox.min + crownBox.max) * 0.5f;
        EXPECT_LT((m.currentPivot() - c).length(), 1e-4f) << "the handle is not on the crown";
        const NUX::MATH::matrix4<float> old = wizard(h)->working().localOrigo[turned];
        // A right drag along the ring about the tooth's own y axis turns the frame by 20 degrees.
        const point axis = m.currentAxis(1).normalized();
        const point u = axis.cross(std::fabs(axis.x) < 0.9f ? point(1, 0, 0) : point(0, 0, 1)).normalized();
        const point w = axis.cross(u);
        // The rings lie at 0.8 of the handle's size.
        const float radius = 0.8f * m.size.cV(), a = 20.0f * 3.14159265f / 180.0f;
        ray3f r = rayDown(c + u * radius, axis);
        m.onMouseDragEnter(0, 0, r);
        ASSERT_EQ(m.getActiveHandle(), NUX::MESH::EDITING::MANIPULATOR::globalManipulator::HANDLE_ROTATE_Y);
        r = rayDown(c + (u * std::cos(a) + w * std::sin(a)) * radius, axis);
        m.onMouseDrag(0, 0, r);
        m.onMouseDragLeave(0, 0, r);
        frame = wizard(h)->working().localOrigo[turned];
        const point x0 = old.transformVector(point(1, 0, 0)).normalized();
        const point x1 = frame.transformVector(point(1, 0, 0)).normalized();
        EXPECT_NEAR(std::acos(std::clamp(x0.dot(x1), -1.0f, 1.0f)) * 180.0f / 3.14159265f, 20.0f, 0.5f);
        // The long axis (y) stays where it was.
        EXPECT_GT(old.transformVector(point(0, 1, 0))
                      .normalized()
                      .dot(frame.transformVector(point(0, 1, 0)).normalized()),
                  0.9999f);
        // Its views: along the long axis from the crown's side, then from either end of its new x axis.
        NUX::GUI::sceneView* view = page->getSceneView();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(h.click("gwCutToothLocalOrigo_gViewOcclusal"));
        EXPECT_NEAR(viewEyeDirection(*view).y, 1.0f, 1e-4f);
        EXPECT_TRUE(h.click("gwCutToothLocalOrigo_gViewNegativeX"));
        EXPECT_GT(viewEyeDirection(*view).dot(flat(x1) * -1.0f), 0.99f);
        EXPECT_TRUE(h.click("gwCutToothLocalOrigo_gViewPositiveX"));
        EXPECT_GT(viewEyeDirection(*view).dot(flat(x1)), 0.99f);
        // No tooth: the handle goes.
        page->selectTooth(0);
        EXPECT_FALSE(m.isVisible());
        EXPECT_TRUE(h.click(nextItem));
    });
    h.waitUntil([&] { return h.state() == 0 && h.idle(); }, "the work page");
    h.then([&] {
        EXPECT_TRUE(record(h, lowerJaw).localOrigo[turned] == frame) << "the turned frame was not stored";
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}
