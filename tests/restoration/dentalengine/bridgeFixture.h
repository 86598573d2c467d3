// Bridges of library crowns for the stitching tests: crowns of one jaw side
// by side along x with connectors between the pairs asked for, and the
// neighbouring chains of both arches.
#pragma once

#include "restoration/dentalengine/connectorCreation.h"
#include "restoration/dentalengine/connectorStitching.h"
#include "testing/archGenerator.h"
#include "testing/archLayout.h"
#include "testing/exactMeshCheck.h"
#include "tests/restoration/restorationFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bridgeFixtures {

using namespace NUX::DENTALENGINE;
using NUX::MESH::EDITING::editMeshNode;
using NUX::MESH::point3f;
using restorationFixtures::audit;

// Crowns side by side along x, `gap` apart, with the connectors between the
// pairs asked for.
struct bridgeFixture {
    std::vector<std::unique_ptr<editMeshNode>> crowns;
    std::vector<std::unique_ptr<connectorCreationDescriptor>> creations;
    std::vector<std::unique_ptr<connectorGeometryRequest>> requests;
    circularConnectorShape shape{4, 0.0f};

    // archOrder: each crown in its own jaw's frame (occlusal up for the upper
    // jaw, down for the lower, mesial toward the midline), the teeth given in
    // arch order from the patient's right; otherwise every crown as an upper
    // right one.
    // edge: the crowns' edge length.
    bridgeFixture(const std::vector<int>& teeth, const std::vector<std::pair<int, int>>& links, float gap = 1.5f,
                  bool closeCrowns = true, float halfHeight = 3.5f, bool archOrder = false, double edge = 0.5)
    {
        using namespace NUX::fixtures;
        float right = 0;
        const float up = archOrder && teeth.front() / 10 >= 3 ? -1.0f : 1.0f;
        for (std::size_t j = 0; j < teeth.size(); ++j) {
            const int quadrant = teeth[j] / 10;
            const double mesial = archOrder && (quadrant == 2 || quadrant == 3) ? -1.0 : 1.0;
            const mat3 axes = mat3::fromColumns({mesial, 0, 0}, {0, 0, -1}, {0, up, 0});
            const auto crown = buildCrownFixture(toothShape::forTooth(teeth[j]), [](double) { return 0.0; }, axes,
                                                 {0, 0, 0}, edge);
            crowns.push_back(std::make_unique<editMeshNode>(restorationFixtures::fromFixture(crown.mesh)));
            // Finished crowns are closed at their margin.
            if (closeCrowns) crowns.back()->holeFilling(100000);
            auto& m = *crowns.back()->getEditMesh();
            const auto box = m.computeBoundingBox();
            const float shift = j == 0 ? -box.max.x : right + gap - box.min.x;
            for (NUX::ulong32 v = 0; v < m.vn(); ++v) m.vPos(v).x += shift;
            right = box.max.x + shift;
            m.computeEVEF();
            if (closeCrowns) {
                EXPECT_TRUE(audit(*crowns.back()).isClosed());
            }
        }
        connect(links, point3f(0, up, 0), halfHeight);
    }

    // Crowns of one jaw set on the synthetic arch at their ideal places
    // (occlusal +z, neighbours `contactGap` apart where they touch), with a
    // connector between each two neighbours.
    // On an empty fixture (the records point into it, so it is filled in place).
    void placeOnArch(const std::vector<int>& teeth, double contactGap)
    {
        using namespace NUX::fixtures;
        bridgeFixture& f = *this;
        const archLayout layout(teeth.front() / 10 <= 2, 1, contactGap, archVariant{});
        for (int fdi : teeth)
            for (const toothSlot& slot : layout.slots())
                if (slot.fdi == fdi) {
                    const auto crown = buildCrownFixture(slot.shape, [](double) { return 0.0; }, slot.ideal.axes,
                                                         slot.ideal.origin, 0.5);
                    f.crowns.push_back(std::make_unique<editMeshNode>(restorationFixtures::fromFixture(crown.mesh)));
                    f.crowns.back()->holeFilling(100000);
                    f.crowns.back()->getEditMesh()->computeEVEF();
                    EXPECT_TRUE(audit(*f.crowns.back()).isClosed()) << fdi;
                }
        EXPECT_EQ(f.crowns.size(), teeth.size());
        std::vector<std::pair<int, int>> links;
        for (int k = 0; k + 1 < int(f.crowns.size()); ++k) links.push_back({k, k + 1});
        f.connect(links, point3f(0, 0, 1), 3.5f);
    }

    void connect(const std::vector<std::pair<int, int>>& links, const point3f& upDirection, float halfHeight)
    {
        for (const auto& [a, b] : links) {
            auto c = std::make_unique<connectorCreationDescriptor>();
            c->upDirection = upDirection;
            c->halfWidth = 1.5f;
            c->halfHeight = halfHeight;
            c->sampleCount = 8;
            EXPECT_TRUE(computeConnectorContactPoints(*crowns[a], *crowns[b], 1.0f, *c));
            auto r = std::make_unique<connectorGeometryRequest>();
            r->creation = c.get();
            r->shape = &shape;
            makeConnectorGeometry(*r);
            EXPECT_EQ(r->status, 0);
            creations.push_back(std::move(c));
            requests.push_back(std::move(r));
        }
    }

    void feed(makeConnectorStitchingComputation& run)
    {
        std::vector<connectorCreationDescriptor*> c;
        std::vector<connectorGeometryDescriptor*> g;
        for (std::size_t i = 0; i < creations.size(); ++i) {
            c.push_back(creations[i].get());
            g.push_back(&requests[i]->geometry);
        }
        run.setInputs(c, g);
    }
};

// Teeth of each jaw in arch order from the patient's right.
inline const std::vector<int> upperArch{18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28};
inline const std::vector<int> lowerArch{48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};

inline std::string chainName(const std::vector<int>& teeth)
{
    std::string s;
    for (int t : teeth) s += (s.empty() ? "" : "-") + std::to_string(t);
    return s;
}

// Stitches the fixture's connectors and expects one sound bridge of all its
// crowns (every connector in group 0).
inline void expectOneSoundBridge(bridgeFixture& f, std::size_t connectors)
{
    makeConnectorStitchingComputation run;
    f.feed(run);
    testing::internal::CaptureStdout();
    run.exec();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(run.unstitchedConnectors.empty()) << out;
    EXPECT_EQ(run.connectorGroups, std::vector<std::uint32_t>(connectors, 0u));
    ASSERT_EQ(run.results.size(), 1u) << out;
    const auto report = NUX::fixtures::exactCheck(restorationFixtures::toFixture(*run.results[0]));
    EXPECT_TRUE(report.sound()) << report;
    EXPECT_EQ(report.components, 1u) << report;
}

// Stitches the bridge over `teeth` (neighbours in arch order, one connector
// between each two, crowns `gap` apart) and expects one result that an STL
// reader finds sound.
inline void expectSoundBridge(const std::vector<int>& teeth, float gap = 1.5f)
{
    SCOPED_TRACE(chainName(teeth) + " gap " + std::to_string(gap));
    std::vector<std::pair<int, int>> links;
    for (int k = 0; k + 1 < int(teeth.size()); ++k) links.push_back({k, k + 1});
    bridgeFixture f(teeth, links, gap, true, 3.5f, true);
    expectOneSoundBridge(f, links.size());
}

// The same over crowns set on the arch.
inline void expectSoundBridgeOnArch(const std::vector<int>& teeth, double contactGap)
{
    SCOPED_TRACE(chainName(teeth) + " on the arch, gap " + std::to_string(contactGap));
    bridgeFixture f({}, {});
    f.placeOnArch(teeth, contactGap);
    expectOneSoundBridge(f, teeth.size() - 1);
}

} // namespace bridgeFixtures
