// Shared by the restoration designer's roads: the program's designer host,
// its margin-line page, the designer's tab as a user opens it, a guide point
// put on a stump's top and how near a line comes to the known margin.
#pragma once

#include "tests/app/mainWindowHarness.h"

#include "app/restorationHost.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "restoration/steps/gwInsertionDirection.h"
#include "restoration/steps/gwMarginline.h"
#include "testing/preparedStumps.h"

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
