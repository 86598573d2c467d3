// Shared by the restoration designer's roads: the program's designer host,
// its margin-line page, the designer's tab as a user opens it, a guide point
// put on a stump's top and how near a line comes to the known margin.
#pragma once

#include "tests/app/mainWindowHarness.h"

#include "app/restorationHost.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "restoration/shell/winExport.h"
#include "restoration/steps/gwAdaption.h"
#include "restoration/steps/gwConnection.h"
#include "engine_types/io/ioFile.h"
#include "platform/os/osText.h"
#include "testing/meshFiles.h"
#include "restoration/steps/gwInsertionDirection.h"
#include "restoration/steps/gwInterface.h"
#include "restoration/steps/gwMarginline.h"
#include "restoration/steps/gwMerging.h"
#include "restoration/steps/gwMySculpt.h"
#include "restoration/steps/gwShrinking.h"
#include "restoration/job/connectionDescriptor.h"
#include "restoration/steps/gwPlacementCorrection.h"
#include "engine_types/mesh/algo/meshDistance.h"
#include "testing/exactMeshCheck.h"
#include "tests/restoration/restorationFixtures.h"
#include "testing/preparedStumps.h"

#include <algorithm>
#include <functional>
#include <set>
#include <gtest/gtest.h>

using NUX::PONTICA::gwMarginline;

namespace restorationRoad {

inline restorationHost* hostOf(mainWindowHarness& h)
{
    for (gWinInterface* page : h.window().getPageList())
        if (auto* host = dynamic_cast<restorationHost*>(page))
            return host;
    return nullptr;
}

inline gwMarginline* marginPage(mainWindowHarness& h)
{
    restorationHost* host = hostOf(h);
    auto* c = host != nullptr ? dynamic_cast<NUX::PONTICA::gwWizardContainerMarginline*>(
                                    host->designer().getContainer(2))
                              : nullptr;
    return c != nullptr ? c->getPage() : nullptr;
}

inline NUX::PONTICA::gwInsertionDirection* directionPage(mainWindowHarness& h)
{
    restorationHost* host = hostOf(h);
    auto* c = host != nullptr ? dynamic_cast<NUX::PONTICA::gwWizardContainerInsertionDirection*>(
                                    host->designer().getContainer(3))
                              : nullptr;
    return c != nullptr ? c->getPage() : nullptr;
}

template <class Container, class Page>
Page* stepPage(mainWindowHarness& h, int index)
{
    restorationHost* host = hostOf(h);
    auto* c = host != nullptr ? dynamic_cast<Container*>(host->designer().getContainer(index)) : nullptr;
    return c != nullptr ? c->getPage() : nullptr;
}

inline NUX::PONTICA::gwInterface* interfacePage(mainWindowHarness& h)
{
    return stepPage<NUX::PONTICA::gwWizardContainerInterface, NUX::PONTICA::gwInterface>(h, 4);
}

inline NUX::PONTICA::gwPlacementCorrection* placementPage(mainWindowHarness& h)
{
    return stepPage<NUX::PONTICA::gwWizardContainerPlacementCorrection, NUX::PONTICA::gwPlacementCorrection>(h, 5);
}

inline NUX::PONTICA::gwAdaption* adaptionPage(mainWindowHarness& h)
{
    return stepPage<NUX::PONTICA::gwWizardContainerAdaption, NUX::PONTICA::gwAdaption>(h, 6);
}

inline NUX::PONTICA::gwShrinking* shrinkingPage(mainWindowHarness& h)
{
    return stepPage<NUX::PONTICA::gwWizardContainerShrinking, NUX::PONTICA::gwShrinking>(h, 7);
}

inline NUX::PONTICA::gwMerging* mergingPage(mainWindowHarness& h)
{
    return stepPage<NUX::PONTICA::gwWizardContainerMerging, NUX::PONTICA::gwMerging>(h, 9);
}

inline NUX::PONTICA::gwMySculpt* sculptPage(mainWindowHarness& h)
{
    restorationHost* host = hostOf(h);
    auto* c = host != nullptr ? dynamic_cast<NUX::PONTICA::gwWizardContainerMySculpt*>(host->designer().getContainer(1))
                              : nullptr;
    return c != nullptr ? c->getWindow() : nullptr;
}

inline std::vector<NUX::MATH::point3<float>> positionsOf(const NUX::MESH::EDITING::editMeshNode& n)
{
    std::vector<NUX::MATH::point3<float>> p;
    for (NUX::ulong32 v = 0; v < n.getEditMesh()->vn(); ++v)
        p.push_back(n.getEditMesh()->vPos(v));
    return p;
}

// A right drag in the 3D view as the user makes it, straight down onto the
// middle of `target` from above it along `out`, moved a little sideways.
inline void strokeOnto(mainWindowHarness& h, const NUX::MESH::EDITING::editMeshNode& target,
                       const NUX::MATH::point3<float>& out)
{
    auto* drags = h.window().getSceneView() != nullptr ? h.window().getSceneView()->getManipulator() : nullptr;
    ASSERT_NE(drags, nullptr) << "the 3D view hands its drags to no one";
    const auto box = target.getEditMesh()->computeBoundingBox();
    const auto centre = (box.min + box.max) * 0.5f;
    auto rayAt = [&](float dx) {
        NUX::MESH::EDITING::ray3f r;
        const auto o = centre + out * 50.0f + NUX::MATH::point3<float>(dx, 0, 0);
        for (int k = 0; k < 3; ++k) {
            r.origin[k] = o[k];
            r.direction[k] = -out[k];
        }
        return r;
    };
    auto r = rayAt(0.0f);
    drags->onMouseDragEnter(0, 0, r);
    r = rayAt(0.3f);
    drags->onMouseDrag(1, 0, r);
    r = rayAt(0.6f);
    drags->onMouseDrag(2, 0, r);
    drags->onMouseDragLeave(2, 0, r);
}

// The exact check of the solid the meshes weld into.
inline NUX::fixtures::exactMeshReport weldedCheck(std::initializer_list<const NUX::MESH::EDITING::editMeshNode*> parts)
{
    return NUX::fixtures::exactCheck(restorationFixtures::weld(parts));
}

// The crown of a tooth is sound: closed, manifold, oriented, one piece,
// without self-intersection.
inline void expectSoundCrown(const NUX::fixtures::exactMeshReport& r, const std::string& what)
{
    EXPECT_TRUE(r.closed()) << what << ": " << r;
    EXPECT_TRUE(r.manifold()) << what << ": " << r;
    EXPECT_EQ(r.misorientedEdges, 0u) << what << ": " << r;
    EXPECT_EQ(r.crossingPairs, 0u) << what << ": " << r;
    EXPECT_EQ(r.components, 1u) << what << ": " << r;
}

// The FDI number of a tooth (jaw 0 upper, 1 lower; positions along the arch
// from the patient's right).
inline unsigned fdiNumber(std::uint32_t jaw, std::uint32_t position)
{
    if (jaw == 0)
        return position < 8 ? 18 - position : 21 + (position - 8);
    return position < 8 ? 48 - position : 31 + (position - 8);
}

// What a user sees of a step's selection: the label lists the selected
// teeth's numbers in jaw, position order; a green arrow is drawn over each
// selected tooth and over no other, on the line of the tooth's insertion
// direction through the middle of `meshOf` its mesh, its tip short of that
// mesh's box. `selected` are indices into the step's teeth.
inline void expectSelectionShown(mainWindowHarness& h, const NUX::PONTICA::gwStepWindow& page,
                                 const NUX::PONTICA::gSelectionParametersManagerInterface& selection,
                                 const std::string& label, const std::set<std::size_t>& selected,
                                 const std::function<const NUX::MESH::EDITING::editMeshNode&(std::size_t)>& meshOf)
{
    using NUX::MATH::point3;
    std::string numbers;
    const auto drawn = h.drawnHandles();
    for (std::size_t i = 0; i < page.getTeeth().size(); ++i) {
        const auto t = page.getTeeth()[i];
        const auto& arrow = selection.arrow(t.jaw, t.position);
        const bool shown = std::find(drawn.begin(), drawn.end(), &arrow) != drawn.end();
        EXPECT_EQ(selection.isSelected(t.jaw, t.position), selected.count(i) == 1) << "tooth " << i;
        EXPECT_EQ(shown, selected.count(i) == 1) << "the arrow of tooth " << i;
        if (selected.count(i) == 0)
            continue;
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(fdiNumber(t.jaw, t.position));
        EXPECT_EQ(arrow.color.cV(), NUX::CORE::color(0, 255, 0, 255));
        EXPECT_GT(arrow.getHead()->fn(), 0u) << "an arrow without a head";
        const auto box = meshOf(i).getEditMesh()->computeBoundingBox();
        const point3<float> c = (box.min + box.max) * 0.5f, o = arrow.origin.cV();
        point3<float> want = page.jobTooth(i)->insertionDirection;
        if (want.length() == 0.0f)
            want = point3<float>(0.0f, t.jaw == 0 ? 1.0f : -1.0f, 0.0f);
        const point3<float> d = arrow.direction.cV().normalized();
        EXPECT_GT(d.dot(want.normalized()), 0.9999f) << "tooth " << i << " arrow off its insertion direction";
        const point3<float> v = c - o;
        EXPECT_LT((v - d * v.dot(d)).length(), 1e-3f) << "the arrow misses tooth " << i;
        const point3<float> tip = o + d * arrow.length.cV();
        const bool tipInside = tip.x > box.min.x && tip.x < box.max.x && tip.y > box.min.y && tip.y < box.max.y &&
                               tip.z > box.min.z && tip.z < box.max.z;
        EXPECT_FALSE(tipInside) << "the arrow of tooth " << i << " stands inside it";
        EXPECT_GT(arrow.length.cV(), 2.0f);
    }
    EXPECT_EQ(NUX::OS::toUtf8(h.gui().getLabel(label)->getCaption()), numbers);
}

// Whether the panel's editor of that widget name is shown and takes input.
inline bool editorShown(mainWindowHarness& h, const std::string& name)
{
    const NUX::GUI::widget* w = h.gui().getWidget(name + "_gSetValueContainer");
    return w != nullptr && w->isVisible();
}

// Every shown parameter editor of a step's panel can be reached and read at
// the window's size, and Back / Next stay usable: the container's Back /
// Next row lies inside the window; each editor, once the scrolled groups
// around it are scrolled to it, lies inside the window and inside every
// group that clips it, above that row. Returns how many editors it checked.
inline std::size_t expectEditorsReachable(mainWindowHarness& h, const std::string& container,
                                          const NUX::PONTICA::gSelectionParametersManagerInterface& panel)
{
    const NUX::GUI::widget* row = h.gui().getWidget(container + "_gWizardPanel");
    EXPECT_NE(row, nullptr) << container;
    if (row == nullptr)
        return 0;
    const float width = static_cast<float>(h.window().getWidth()),
                height = static_cast<float>(h.window().getHeight());
    const auto rowAt = row->getAbsolutePos();
    EXPECT_TRUE(row->isVisible());
    EXPECT_GE(rowAt.y, 0.0f);
    EXPECT_LE(rowAt.y + row->getHeight(), height + 0.5f) << "Back / Next below the window";
    EXPECT_LE(rowAt.x + row->getWidth(), width + 0.5f) << "Back / Next beyond the window";
    std::size_t checked = 0;
    for (int k = 0; k < NUX::PONTICA::propertyCount; ++k) {
        NUX::PONTICA::gParameterConfigurationTypeInterface* e = panel.parameterEditor(k);
        const NUX::GUI::widget* editor = e != nullptr ? e->getMainWidget() : nullptr;
        if (editor == nullptr || !editor->isVisible())
            continue;
        ++checked;
        const std::string name = NUX::OS::toUtf8(editor->getName());
        // Scrolled to the editor, from the outermost group in.
        std::vector<NUX::GUI::widgetgroup*> groups;
        for (NUX::GUI::widget* up = editor->getParent(); up != nullptr; up = up->getParent())
            if (auto* g = dynamic_cast<NUX::GUI::widgetgroup*>(up); g != nullptr && g->isScrollbarOrArrowsVisible())
                groups.insert(groups.begin(), g);
        for (NUX::GUI::widgetgroup* g : groups) {
            const float top = editor->getAbsolutePos().y - g->getAbsolutePos().y + g->scroll.cV();
            g->setScrollValue(top - 4.0f);
        }
        const auto at = editor->getAbsolutePos();
        const float x1 = at.x + editor->getWidth(), y1 = at.y + editor->getHeight();
        EXPECT_GE(at.y, 0.0f) << name;
        EXPECT_LE(y1, rowAt.y + 0.5f) << name << " lies under Back / Next";
        EXPECT_LE(x1, width + 0.5f) << name << " beyond the window";
        for (const NUX::GUI::widget* up = editor->getParent(); up != nullptr; up = up->getParent()) {
            const auto* g = dynamic_cast<const NUX::GUI::widgetgroup*>(up);
            if (g == nullptr || !g->isScrollbarOrArrowsVisible())
                continue;
            const auto gAt = g->getAbsolutePos();
            EXPECT_GE(at.y, gAt.y - 0.5f) << name << " cut at the top of " << NUX::OS::toUtf8(g->getName());
            EXPECT_LE(y1, gAt.y + g->getHeight() + 0.5f) << name << " cut at the bottom of " << NUX::OS::toUtf8(g->getName());
            EXPECT_LE(x1, gAt.x + g->getWidth() - NUX::GUI::widgetgroup::scrollBarWidth + 0.5f)
                << name << " under the scroll bar of " << NUX::OS::toUtf8(g->getName());
        }
        for (NUX::GUI::widgetgroup* g : groups)
            g->setScrollValue(0.0f);
    }
    return checked;
}

// From the interface step (the harness in state 503) through placement,
// adaption, shrinking and merging: every crown's inner side computed on the
// worker, the cement gap changed for the selection, the library crowns
// placed on the stumps, adapted, shrunk and merged, each Next writing its
// results into the job; with `screenshots` the interface, adaption and
// merging pages are kept as screenshots.
inline void crownsFromInterfaceToMerging(mainWindowHarness& h, const NUX::fixtures::preparedStumpsCase& stumps,
                                         bool screenshots = false)
{
    using NUX::PONTICA::TPT_CEMENT_GAP_THICKNESS;
    using NUX::PONTICA::toothTreatment;
    static std::uint64_t runsBefore = 0;
    h.waitUntil([&] { return h.idle() && interfacePage(h) != nullptr && !interfacePage(h)->running(); },
                "the interfaces computed");
    h.then([&] {
        NUX::PONTICA::gwInterface* page = interfacePage(h);
        ASSERT_EQ(h.state(), 503u);
        EXPECT_TRUE(page->getMissingWidgets().empty());
        ASSERT_EQ(page->getTeeth().size(), stumps.stumps.size());
        EXPECT_EQ(page->getSelection().size(), stumps.stumps.size()) << "every crown starts selected";
        EXPECT_EQ(page->runCount(), 1u) << "entering computes the missing interfaces in one run";
        for (std::size_t i = 0; i < page->getTeeth().size(); ++i) {
            const toothTreatment* w = page->workingTooth(i);
            expectSoundCrown(weldedCheck({&w->CrownInterface[0], &w->CrownBorder[0], &w->CrownMinimumTickness[0]}),
                             "interface shell " + std::to_string(i));
        }
        for (const char* editor : {"pontica_gwInterface_gToothParam_TPT_CEMENT_GAP_THICKNESS_gSetValueContainer",
                                   "pontica_gwInterface_gToothParam_TPT_CEMENT_GAP_END_gSetValueContainer"})
            EXPECT_NE(h.gui().getWidget(editor), nullptr) << editor;
        using set = std::set<std::size_t>;
        const auto bottom = [page](std::size_t i) -> const NUX::MESH::EDITING::editMeshNode& {
            return page->jobTooth(i)->CrownBottom[0];
        };
        set all;
        for (std::size_t i = 0; i < page->getTeeth().size(); ++i)
            all.insert(i);
        expectSelectionShown(h, *page, *page, "pontica_gwInterface_gLabel", all, bottom);
        EXPECT_EQ(expectEditorsReachable(h, "gwWizardContainerInterface", *page), 11u) << "the copings' editors";
        // The panel offers the interface's parameters of the copings, not
        // the shrinking or the drill they also use.
        const std::string editor = "pontica_gwInterface_gToothParam_";
        for (const char* shown : {"TPT_CEMENT_GAP_THICKNESS", "TPT_CEMENT_GAP_END", "TPT_MIN_THICKNESS"})
            EXPECT_TRUE(editorShown(h, editor + shown)) << shown;
        for (const char* hidden : {"TPT_SHIRINKING", "TPT_DRILL_DIAMETER", "TPT_CROSS_SECTION_CONNECTOR"})
            EXPECT_FALSE(editorShown(h, editor + hidden)) << hidden;
        // None: no label, no arrow, the editors hidden and idle; all again.
        EXPECT_TRUE(h.click("pontica_gwInterface_gSelectNone"));
        expectSelectionShown(h, *page, *page, "pontica_gwInterface_gLabel", {}, bottom);
        EXPECT_FALSE(editorShown(h, editor + "TPT_CEMENT_GAP_THICKNESS"));
        EXPECT_FALSE(h.enabled(editor + "TPT_CEMENT_GAP_THICKNESS_gSetValueContainer"));
        EXPECT_FALSE(h.enabled("pontica_gwInterface_gSelectNone")) << "nothing to take away";
        EXPECT_TRUE(h.click("pontica_gwInterface_gSelectAll"));
        expectSelectionShown(h, *page, *page, "pontica_gwInterface_gLabel", all, bottom);
        EXPECT_TRUE(h.enabled(editor + "TPT_CEMENT_GAP_THICKNESS_gSetValueContainer"));
        // Clicks on the teeth in the view choose them: a plain click takes a
        // chosen tooth out (the only one stays), Ctrl adds, another key does
        // nothing.
        EXPECT_EQ(page->getSelection().size(), page->getTeeth().size()) << "every tooth chosen on entering";
        NUX::GUI::sceneView* view = h.window().getSceneView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->pickCallback) << "the step does not listen to picks";
        auto pick = [&](std::size_t tooth, std::int32_t keys) {
            view->pickedMesh = &page->workingTooth(tooth)->CrownMinimumTickness[0];
            view->pickedModifiers = keys;
            view->pickCallback->invoke(NUX::SYSTEM::toArgument(view));
        };
        pick(1, NUX::GUI::MOD_NONE);
        EXPECT_EQ(page->getSelection(), (set{0, 2}));
        page->selectNone();
        struct click {
            std::size_t tooth;
            std::int32_t keys;
            set after;
        };
        for (const click& c : {click{0, NUX::GUI::MOD_NONE, {0}}, click{2, NUX::GUI::MOD_CONTROL, {0, 2}},
                               click{0, NUX::GUI::MOD_CONTROL, {2}}, click{2, NUX::GUI::MOD_CONTROL, {2}},
                               click{0, NUX::GUI::MOD_SHIFT, {2}}, click{1, NUX::GUI::MOD_CONTROL | NUX::GUI::MOD_SHIFT, {2}},
                               click{1, NUX::GUI::MOD_NONE, {1}}, click{1, NUX::GUI::MOD_NONE, {1}},
                               click{0, NUX::GUI::MOD_NONE, {0}}}) {
            pick(c.tooth, c.keys);
            EXPECT_EQ(page->getSelection(), c.after) << "tooth " << c.tooth << " keys " << c.keys;
        }
        // The first tooth alone gets a wider cement gap; three changes in a
        // row give one run after the one already going.
        ASSERT_EQ(page->getSelection(), set{0});
        expectSelectionShown(h, *page, *page, "pontica_gwInterface_gLabel", {0}, bottom);
        runsBefore = page->runCount();
        page->valueEditor(TPT_CEMENT_GAP_THICKNESS)->setValue(0.05f, true);
        EXPECT_TRUE(page->running());
        EXPECT_TRUE(h.app().stateManager->busy.cV());
        EXPECT_FALSE(h.enabled("gwWizardContainerInterface_gNext")) << "no Next while the worker runs";
        page->valueEditor(TPT_CEMENT_GAP_THICKNESS)->setValue(0.07f, true);
        page->valueEditor(TPT_CEMENT_GAP_THICKNESS)->setValue(0.09f, true);
    });
    h.waitUntil([&] { return h.idle() && !interfacePage(h)->running(); }, "the new gap computed");
    if (screenshots)
        h.frames(3).screenshot("restoration_interface");
    h.then([&] {
        NUX::PONTICA::gwInterface* page = interfacePage(h);
        EXPECT_EQ(page->runCount(), runsBefore + 2);
        EXPECT_FALSE(h.app().stateManager->busy.cV());
        EXPECT_FLOAT_EQ(page->workingTooth(0)->parameters.cementGapThickness.value.cV(), 0.09f);
        EXPECT_NE(page->workingTooth(1)->parameters.cementGapThickness.value.cV(), 0.09f) << "only the selection";
        // The gap: the inner surface away from the margin band stands off the
        // die by the cement gap.
        const toothTreatment* w = page->workingTooth(0);
        const NUX::MESH::ALGO::DISTANCE::meshDistance toDie(*page->jobTooth(0)->CrownBottom[0].getEditMesh());
        const auto& inner = *w->CrownInterface[0].getEditMesh();
        float widest = 0.0f;
        for (NUX::ulong32 v = 0; v < inner.vn(); ++v)
            widest = std::max(widest, toDie.distance(inner.vPos(v)));
        EXPECT_NEAR(widest, 0.09f, 0.03f);
        expectSoundCrown(weldedCheck({&w->CrownInterface[0], &w->CrownBorder[0], &w->CrownMinimumTickness[0]}),
                         "interface shell after the change");
        // Two teeth chosen: the editor shows the later one's gap (jaw,
        // position order), and a change reaches both.
        NUX::GUI::sceneView* view = h.window().getSceneView();
        const std::size_t last = page->getTeeth().size() - 1;
        view->pickedMesh = &page->workingTooth(last)->CrownMinimumTickness[0];
        view->pickedModifiers = NUX::GUI::MOD_CONTROL;
        view->pickCallback->invoke(NUX::SYSTEM::toArgument(view));
        ASSERT_EQ(page->getSelection(), (std::set<std::size_t>{0, last}));
        const float lastGap = page->workingTooth(last)->parameters.cementGapThickness.value.cV();
        ASSERT_NE(lastGap, 0.09f);
        EXPECT_FLOAT_EQ(page->valueEditor(TPT_CEMENT_GAP_THICKNESS)->getValue(), lastGap);
        page->valueEditor(TPT_CEMENT_GAP_THICKNESS)->setValue(0.09f, true);
        EXPECT_TRUE(page->running());
    });
    h.waitUntil([&] { return h.idle() && !interfacePage(h)->running(); }, "both gaps computed");
    h.then([&] {
        NUX::PONTICA::gwInterface* page = interfacePage(h);
        const std::size_t last = page->getTeeth().size() - 1;
        for (std::size_t i : {std::size_t(0), last})
            EXPECT_FLOAT_EQ(page->workingTooth(i)->parameters.cementGapThickness.value.cV(), 0.09f) << i;
        // The later tooth's inner surface now stands off its die by the new gap.
        const NUX::MESH::ALGO::DISTANCE::meshDistance toDie(*page->jobTooth(last)->CrownBottom[0].getEditMesh());
        const auto& inner = *page->workingTooth(last)->CrownInterface[0].getEditMesh();
        float widest = 0.0f;
        for (NUX::ulong32 v = 0; v < inner.vn(); ++v)
            widest = std::max(widest, toDie.distance(inner.vPos(v)));
        EXPECT_NEAR(widest, 0.09f, 0.03f);
        EXPECT_TRUE(h.click("gwWizardContainerInterface_gNext"));
    });
    h.frames(2).waitIdle().then([&] {
        ASSERT_EQ(h.state(), 504u) << "Next goes on to the placement";
        const toothTreatment* t = hostOf(h)->job().tooth(0, 4);
        EXPECT_FLOAT_EQ(t->parameters.cementGapThickness.value.cV(), 0.09f);
        EXPECT_GT(t->CrownMinimumTickness[0].getEditMesh()->liveFn(), 0u);
        // Every crown placed on its stump: the library crown sits over the
        // stump's margin, its bulk on the occlusal side.
        NUX::PONTICA::gwPlacementCorrection* page = placementPage(h);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->getMissingWidgets().empty());
        ASSERT_EQ(page->getTeeth().size(), stumps.stumps.size());
        for (std::size_t i = 0; i < stumps.stumps.size(); ++i) {
            const auto& s = stumps.stumps[i];
            EXPECT_NE(page->workingTooth(i)->ToothManipulatorState.getCurrentMatrix(),
                      NUX::MATH::matrix4<float>::identity());
            const auto& m = *page->shownCrown(i)->getEditMesh();
            NUX::fixtures::vec3 c(0, 0, 0);
            for (NUX::ulong32 v = 0; v < m.vn(); ++v)
                c = c + NUX::fixtures::vec3(m.vPos(v).x, m.vPos(v).y, m.vPos(v).z) * (1.0 / double(m.vn()));
            const NUX::fixtures::vec3 off = c - s.centre;
            const double along = off.x * s.occlusal.x + off.y * s.occlusal.y + off.z * s.occlusal.z;
            EXPECT_GT(along, 0.0) << "tooth " << i;
            EXPECT_LT(NUX::fixtures::distance(c, s.centre), 8.0) << "tooth " << i;
        }
        EXPECT_FALSE(h.drawnMeshes().empty());
        for (const std::string& fault : h.layoutFaults("gwWizardContainerPlacementCorrection_gPanelForm"))
            ADD_FAILURE() << fault;
    });
    if (screenshots)
        h.frames(3).screenshot("restoration_placement");
    h.then([&] { EXPECT_TRUE(h.click("gwWizardContainerPlacementCorrection_gNext")); });
    h.frames(2).then([&] {
        ASSERT_EQ(h.state(), 505u) << "Next goes on to the adaption";
        EXPECT_TRUE(adaptionPage(h)->running() || adaptionPage(h)->runCount() == 1u);
    });
    h.waitUntil([&] { return h.idle() && !adaptionPage(h)->running(); }, "the crowns adapted");
    if (screenshots)
        h.frames(3).screenshot("restoration_adaption");
    h.then([&] {
        NUX::PONTICA::gwAdaption* page = adaptionPage(h);
        EXPECT_TRUE(page->getMissingWidgets().empty());
        EXPECT_TRUE(page->lastReport().ok()) << page->lastReport().describe();
        EXPECT_FALSE(h.app().stateManager->busy.cV());
        for (std::size_t i = 0; i < page->getTeeth().size(); ++i) {
            const toothTreatment* j = page->jobTooth(i);
            const toothTreatment* w = page->workingTooth(i);
            ASSERT_GT(w->CrownAdapted[0].getEditMesh()->liveFn(), 0u) << i;
            expectSoundCrown(weldedCheck({&j->CrownInterface[0], &j->CrownBorder[0], &w->CrownAdapted[0]}),
                             "adapted crown " + std::to_string(i));
            // The crown keeps the minimum thickness over the shell.
            const NUX::MESH::ALGO::DISTANCE::meshDistance toShell(*j->CrownMinimumTickness[0].getEditMesh());
            const auto& m = *w->CrownAdapted[0].getEditMesh();
            for (NUX::ulong32 v = 0; v < m.vn(); v += 5)
                ASSERT_GT(toShell.signedDistance(m.vPos(v)), -0.02f) << "tooth " << i << " vertex " << v;
        }
        EXPECT_TRUE(h.click("gwWizardContainerAdaption_gNext"));
    });
    // Shrinking: the copings are shrunk on Next; a changed value drops what
    // was shrunk, so the next Next computes again.
    h.frames(2).waitIdle();
    if (screenshots)
        h.frames(3).screenshot("restoration_shrinking").then([&] {
            for (const std::string& fault : h.layoutFaults("gwWizardContainerShrinking_gPanelForm"))
                ADD_FAILURE() << fault;
        });
    h.then([&] {
        ASSERT_EQ(h.state(), 507u) << "the copings go on to the shrinking";
        NUX::PONTICA::gwShrinking* page = shrinkingPage(h);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->getMissingWidgets().empty());
        EXPECT_FALSE(page->isShrinkDone());
        // Every coping chosen, with its arrow; the panel offers only the
        // shrinking value.
        std::set<std::size_t> all;
        for (std::size_t i = 0; i < page->getTeeth().size(); ++i)
            all.insert(i);
        expectSelectionShown(h, *page, *page, "pontica_gwShrinking_gLabel", all,
                             [page](std::size_t i) -> const NUX::MESH::EDITING::editMeshNode& {
                                 return page->workingTooth(i)->CrownAdapted[0];
                             });
        EXPECT_TRUE(editorShown(h, "pontica_gwShrinking_gToothParam_TPT_SHIRINKING"));
        EXPECT_FALSE(editorShown(h, "pontica_gwShrinking_gToothParam_TPT_CEMENT_GAP_THICKNESS"));
        page->shrinkingEditor().setValue(0.3f, true);
        EXPECT_FLOAT_EQ(page->workingTooth(0)->parameters.shrinking.value.cV(), 0.3f);
        EXPECT_TRUE(h.click("gwWizardContainerShrinking_gNext"));
        EXPECT_TRUE(page->running()) << "Next without shrunk crowns computes them first";
        EXPECT_TRUE(h.app().stateManager->busy.cV());
    });
    h.waitUntil([&] { return h.idle() && !shrinkingPage(h)->running(); }, "the crowns shrunk");
    h.then([&] {
        NUX::PONTICA::gwShrinking* page = shrinkingPage(h);
        EXPECT_EQ(h.state(), 507u) << "the page stays while it computes";
        EXPECT_TRUE(page->lastReport().ok()) << page->lastReport().describe();
        EXPECT_TRUE(page->isShrinkDone());
        for (std::size_t i = 0; i < page->getTeeth().size(); ++i) {
            const toothTreatment* j = page->jobTooth(i);
            const toothTreatment* w = page->workingTooth(i);
            ASSERT_GT(w->CrownShrink[0].getEditMesh()->liveFn(), 0u) << i;
            expectSoundCrown(weldedCheck({&j->CrownInterface[0], &j->CrownBorder[0], &w->CrownShrink[0]}),
                             "shrunk crown " + std::to_string(i));
        }
        // A changed value drops the result of the chosen tooth only (none,
        // then a click on its crown in the view); shrinking again brings it
        // back.
        EXPECT_TRUE(h.click("pontica_gwShrinking_gSelectNone"));
        EXPECT_FALSE(editorShown(h, "pontica_gwShrinking_gToothParam_TPT_SHIRINKING"));
        NUX::GUI::sceneView* view = h.window().getSceneView();
        ASSERT_TRUE(view->pickCallback) << "the step does not listen to picks";
        view->pickedMesh = &page->workingTooth(0)->CrownShrink[0];
        view->pickedModifiers = NUX::GUI::MOD_NONE;
        view->pickCallback->invoke(NUX::SYSTEM::toArgument(view));
        expectSelectionShown(h, *page, *page, "pontica_gwShrinking_gLabel", {0},
                             [page](std::size_t i) -> const NUX::MESH::EDITING::editMeshNode& {
                                 return page->workingTooth(i)->CrownAdapted[0];
                             });
        page->shrinkingEditor().setValue(0.2f, true);
        EXPECT_FALSE(page->isShrinkDone());
        EXPECT_EQ(page->workingTooth(0)->CrownShrink[0].getEditMesh()->liveFn(), 0u);
        EXPECT_FLOAT_EQ(page->workingTooth(0)->parameters.shrinking.value.cV(), 0.2f);
        for (std::size_t i = 1; i < page->getTeeth().size(); ++i) {
            EXPECT_FLOAT_EQ(page->workingTooth(i)->parameters.shrinking.value.cV(), 0.3f) << i;
            EXPECT_GT(page->workingTooth(i)->CrownShrink[0].getEditMesh()->liveFn(), 0u) << "tooth " << i << " dropped";
        }
        EXPECT_TRUE(h.click("gwWizardContainerShrinking_gNext"));
    });
    h.waitUntil([&] { return h.idle() && !shrinkingPage(h)->running(); }, "the crowns shrunk again");
    h.then([&] {
        EXPECT_EQ(shrinkingPage(h)->runCount(), 2u);
        EXPECT_TRUE(h.click("gwWizardContainerShrinking_gNext"));
    });
    // The sculpt page follows with the shrunk copings editable; Next without
    // a stroke leaves them as they were.
    h.frames(2).waitIdle().then([&] {
        ASSERT_EQ(h.state(), 1087u) << "the sculpt page follows the shrinking";
        NUX::PONTICA::gwMySculpt* page = sculptPage(h);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->getMissingWidgets().empty());
        EXPECT_EQ(page->editableMeshes().size(), stumps.stumps.size());
        for (const auto& s : stumps.stumps) {
            const auto slot = page->sculptSlots[std::size_t(s.jaw * 16 + s.position)];
            EXPECT_EQ(slot.editKind, NUX::PONTICA::gwMySculpt::EDIT_SHRUNK) << s.position;
            EXPECT_EQ(page->editableMesh(std::uint32_t(s.jaw), std::uint32_t(s.position)),
                      &page->workingTreatment.tooth(std::uint64_t(s.jaw), std::uint64_t(s.position))->CrownShrink[0]);
        }
        EXPECT_TRUE(h.enabled("gwWizardContainerMySculpt_gPrev")) << "back to the shrinking";
        EXPECT_TRUE(h.click("gwWizardContainerMySculpt_gNext"));
    });
    // Merging: every single crown becomes one merged restoration.
    h.frames(2).waitIdle();
    if (screenshots)
        h.frames(3).screenshot("restoration_merged");
    h.then([&] {
        ASSERT_EQ(h.state(), 509u) << "without bridges the merging follows";
        NUX::PONTICA::gwMerging* page = mergingPage(h);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->getMissingWidgets().empty());
        EXPECT_TRUE(page->failedSlots().empty());
        for (const auto& s : stumps.stumps) {
            const auto* m = page->workingTreatment.mergedJob(std::uint64_t(s.jaw), std::uint64_t(s.position));
            ASSERT_GT(m->mesh.size(), 0u);
            EXPECT_EQ(m->indices, std::vector<std::uint32_t>{std::uint32_t(s.position)});
            expectSoundCrown(NUX::fixtures::exactCheck(restorationFixtures::toFixture(m->mesh[0])),
                             "merged " + std::to_string(s.position));
        }
        EXPECT_TRUE(h.click("gwWizardContainerMerging_gNext"));
    });
    // Sculpt: every merged restoration is editable; a stroke with the add
    // brush onto the first one changes it alone, and Next writes it into the
    // job, leaving the crowns and the other restorations as they were.
    using positions = std::vector<NUX::MATH::point3<float>>;
    auto merged = std::make_shared<std::vector<positions>>();
    auto shrunk = std::make_shared<std::vector<positions>>();
    h.frames(2).waitIdle().then([&h, &stumps, merged, shrunk] {
        ASSERT_EQ(h.state(), 1087u) << "the sculpt page follows the merging";
        NUX::PONTICA::gwMySculpt* page = sculptPage(h);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->editableMeshes().size(), stumps.stumps.size());
        const auto drawn = h.drawnMeshes();
        for (const auto* m : page->editableMeshes())
            EXPECT_NE(std::find(drawn.begin(), drawn.end(), m), drawn.end()) << "a restoration to sculpt is not drawn";
        EXPECT_EQ(h.gui().getLabel("gwWizardContainerMySculpt_gwMySculpt_gInfo")->getCaption(),
                  h.app().getText(9315) + u" 0");
        for (const auto& s : stumps.stumps) {
            const auto slot = page->sculptSlots[std::size_t(s.jaw * 16 + s.position)];
            EXPECT_EQ(slot.editKind, NUX::PONTICA::gwMySculpt::EDIT_MERGED) << s.position;
            const auto& job = hostOf(h)->job();
            const auto* m = job.mergedJob(std::uint64_t(s.jaw), std::uint64_t(s.position));
            ASSERT_GT(m->mesh.size(), 0u) << "no merged restoration " << s.position;
            merged->push_back(positionsOf(m->mesh[0]));
            shrunk->push_back(positionsOf(job.tooth(std::uint64_t(s.jaw), std::uint64_t(s.position))->CrownShrink[0]));
        }
        EXPECT_TRUE(h.click("gSculpt_gToolAdd"));
        const auto& first = stumps.stumps.front();
        // Onto the occlusal side of the first restoration, seen from the side
        // its jaw faces.
        ASSERT_NE(page->editableMesh(std::uint32_t(first.jaw), std::uint32_t(first.position)), nullptr);
        strokeOnto(h, *page->editableMesh(std::uint32_t(first.jaw), std::uint32_t(first.position)),
                   NUX::MATH::point3<float>(0, 0, first.jaw == 0 ? -1.0f : 1.0f));
        EXPECT_EQ(page->getStrokeCount(), 1u) << "the drag made no stroke";
        const auto jaw = std::uint32_t(first.jaw), p = std::uint32_t(first.position);
        EXPECT_TRUE(positionsOf(*page->editableMesh(jaw, p)) != merged->front());
        EXPECT_TRUE(positionsOf(hostOf(h)->job().mergedJob(jaw, p)->mesh[0]) == merged->front())
            << "the job changes only on Next";
        EXPECT_TRUE(h.enabled("gwWizardContainerMySculpt_gPrev")) << "back to the merging";
        EXPECT_TRUE(h.click("gwWizardContainerMySculpt_gNext"));
    });
    h.frames(2).waitIdle().then([&h, &stumps, merged, shrunk] {
        EXPECT_EQ(h.state(), appState::work) << "the sculpt page is the last step";
        EXPECT_FALSE(h.app().stateManager->busy.cV());
        // An earlier step that failed kept no restorations to compare with.
        ASSERT_EQ(merged->size(), stumps.stumps.size()) << "the sculpt page after the merging was not reached";
        for (std::size_t i = 0; i < stumps.stumps.size(); ++i) {
            const auto& s = stumps.stumps[i];
            const auto* m = hostOf(h)->job().mergedJob(std::uint64_t(s.jaw), std::uint64_t(s.position));
            ASSERT_GT(m->mesh.size(), 0u);
            EXPECT_GT(m->mesh[0].getEditMesh()->liveFn(), 0u);
            if (i == 0) {
                EXPECT_TRUE(positionsOf(m->mesh[0]) != (*merged)[i]) << "the stroke was not written into the job";
                EXPECT_TRUE(NUX::fixtures::exactCheck(restorationFixtures::toFixture(m->mesh[0])).closed());
            } else {
                EXPECT_TRUE(positionsOf(m->mesh[0]) == (*merged)[i]) << "restoration " << s.position << " changed";
            }
            const auto* tooth = hostOf(h)->job().tooth(std::uint64_t(s.jaw), std::uint64_t(s.position));
            EXPECT_TRUE(positionsOf(tooth->CrownShrink[0]) == (*shrunk)[i])
                << "the crowns stay as they were";
        }
    });
}

// From the work page with merged crowns: the STL export writes one file per
// crown into the folder the user picks, named after the base name and the
// tooth, each read back sound; the zip export writes one archive holding
// only those ".stl" entries and leaves no work files beside it.
inline void exportTheMergedCrowns(mainWindowHarness& h, const NUX::fixtures::preparedStumpsCase& stumps)
{
    namespace fs = std::filesystem;
    static std::size_t asked = 0;
    const fs::path folder = fs::path(h.file("exported"));
    fs::create_directories(folder);
    h.then([&, folder] {
        ASSERT_EQ(h.state(), appState::work);
        EXPECT_TRUE(h.enabled("pontica_gExportSTL"));
        EXPECT_TRUE(h.click("pontica_gExportSTL"));
    });
    h.frames(2).then([&, folder] {
        NUX::PONTICA::winExport* w = hostOf(h)->designer().getExportWindow();
        ASSERT_NE(w, nullptr) << "the export window opens";
        EXPECT_TRUE(w->getMissingWidgets().empty());
        auto* name = dynamic_cast<NUX::GUI::textedit*>(h.gui().getWidget("winExport_gTexteditFN"));
        ASSERT_NE(name, nullptr);
        // Without the patient identifier the case has no text: "Default".
        EXPECT_TRUE(h.click("winExport_gCheckboxPID"));
        EXPECT_EQ(NUX::OS::toUtf8(name->getCaption()), "Default");
        name->userType(u"Lab order");
        asked = h.messages().size();
        h.user().chooseFile(folder.string());
        EXPECT_TRUE(h.click("winExport_gItemOK"));
    });
    h.waitUntil([&] { return !h.app().stateManager->busy.cV() && h.messages().size() > asked; }, "the STL files written");
    h.then([&, folder] {
        const NUX::PONTICA::exportReport& r = hostOf(h)->designer().lastExportReport();
        EXPECT_TRUE(r.ok()) << h.lastMessage();
        EXPECT_EQ(r.written.size(), stumps.stumps.size());
        for (const auto& s : stumps.stumps) {
            const unsigned fdi = NUX::PONTICA::fdiNumber({std::uint64_t(s.jaw), std::uint64_t(s.position)});
            const fs::path file = folder / ("Lab order - " + std::to_string(fdi) + ".stl");
            NUX::fixtures::fixtureMesh read;
            std::string error;
            ASSERT_TRUE(NUX::fixtures::readStl(file, read, &error)) << file << ": " << error;
            expectSoundCrown(NUX::fixtures::exactCheck(NUX::fixtures::weldCoincident(read)), file.string());
        }
        EXPECT_TRUE(h.click("pontica_gExportZIP"));
    });
    h.frames(2).then([&, folder] {
        asked = h.messages().size();
        h.user().chooseFile((folder / "order.zip").string());
        EXPECT_TRUE(h.click("winExport_gItemOK"));
    });
    h.waitUntil([&] { return !h.app().stateManager->busy.cV() && h.messages().size() > asked; }, "the archive written");
    h.then([&, folder] {
        const NUX::PONTICA::exportReport& r = hostOf(h)->designer().lastExportReport();
        EXPECT_TRUE(r.ok()) << h.lastMessage();
        ASSERT_TRUE(fs::exists(folder / "order.zip"));
        std::vector<std::string> entries;
        for (const auto& e : fs::directory_iterator(folder))
            entries.push_back(e.path().filename().string());
        EXPECT_EQ(entries.size(), stumps.stumps.size() + 1) << "no work files beside the archive";
        const fs::path unpacked = fs::path(h.file("unpacked"));
        fs::create_directories(unpacked);
        std::vector<std::string> extracted;
        ASSERT_TRUE(NUX::IO::ioFile::exportAllFromZipFile((folder / "order.zip").string(), unpacked.string(), extracted));
        EXPECT_EQ(extracted.size(), stumps.stumps.size());
        for (const std::string& e : extracted)
            EXPECT_EQ(fs::path(e).extension(), ".stl") << e;
    });
}

// The designer's tab, as a user picks it.
inline void openDesignerTab(mainWindowHarness& h)
{
    NUX::GUI::tab* tabs = h.gui().getTab("gTab");
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(hostOf(h), nullptr) << "the program has no restoration designer";
    ASSERT_GE(hostOf(h)->designer().getTabIndex(), 0);
    EXPECT_TRUE(tabs->userSelect(hostOf(h)->designer().getTabIndex()));
}

// A guide point on the occlusal top of the current stump's die, as a click
// on the die puts it there.
inline void guideOnTop(gwMarginline* page, const NUX::fixtures::preparedStump& stump)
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

// The case at `path` opened and walked to the interface step as a user does
// it: the designer's tab, the margin-line command, a guide point on every
// stump's top with Next, and Next over every stump's insertion direction.
inline void walkToTheInterface(mainWindowHarness& h, const std::string& path,
                               const NUX::fixtures::preparedStumpsCase& stumps)
{
    h.openCase(path).then([&] { openDesignerTab(h); });
    h.command("pontica_gMarginline")
        .waitUntil([&] { return h.idle() && marginPage(h)->currentStump.cV() == 0; }, "the dies prepared");
    for (std::size_t i = 0; i < stumps.stumps.size(); ++i) {
        h.then([&, i] {
            guideOnTop(marginPage(h), stumps.stumps[i]);
            EXPECT_TRUE(h.click("gwWizardContainerMarginline_gNext"));
        });
        h.frames(2).waitIdle();
    }
    for (std::size_t i = 0; i < stumps.stumps.size(); ++i) {
        h.then([&] { EXPECT_TRUE(h.click("gwWizardContainerInsertionDirection_gNext")); });
        h.frames(2).waitIdle();
    }
}

// One step's Next once the road is idle and `running` says its work is done.
template <class Running>
inline void nextWhenDone(mainWindowHarness& h, const char* next, Running running)
{
    h.waitUntil([&h, running] { return h.idle() && !running(); }, next);
    h.then([&h, next] { EXPECT_TRUE(h.click(next)) << next; });
    h.frames(2).waitIdle();
}

// The copings of a bridge case walked on from the interface step to the
// connection step: each step's Next, the copings shrunk by 1.2 mm and the
// sculpt page left as it is.
inline void walkFromTheInterfaceToTheConnection(mainWindowHarness& h)
{
    nextWhenDone(h, "gwWizardContainerInterface_gNext", [&h] { return interfacePage(h)->running(); });
    nextWhenDone(h, "gwWizardContainerPlacementCorrection_gNext", [] { return false; });
    nextWhenDone(h, "gwWizardContainerAdaption_gNext", [&h] { return adaptionPage(h)->running(); });
    h.waitUntil([&h] { return h.idle() && shrinkingPage(h) != nullptr; }, "the shrinking page");
    h.then([&h] { shrinkingPage(h)->shrinkingEditor().setValue(1.2f, true); });
    nextWhenDone(h, "gwWizardContainerShrinking_gNext", [] { return false; });
    h.waitUntil([&h] { return h.idle() && !shrinkingPage(h)->running(); }, "the copings shrunk");
    nextWhenDone(h, "gwWizardContainerShrinking_gNext", [&h] { return shrinkingPage(h)->running(); });
    h.then([&h] { EXPECT_TRUE(h.click("gwWizardContainerMySculpt_gNext")); });
    h.frames(2).waitIdle();
}

inline NUX::PONTICA::gwConnection* connectionPage(mainWindowHarness& h)
{
    return stepPage<NUX::PONTICA::gwWizardContainerConnection, NUX::PONTICA::gwConnection>(h, 8);
}

// Share of the line's points within `tolerance` of the known margin.
inline double shareWithin(const gwMarginline::polyline& line, const NUX::fixtures::preparedStump& stump, double tolerance)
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

} // namespace restorationRoad

using namespace restorationRoad;
