// The start of the template roads: the separated synthetic case with its
// virtual setup, its upper jaw staged through the setup tab's build command
// (Next, Yes), and box brackets with their keys and jigs standing on the
// buccal faces of a few teeth in the first stage's layer (the parts the
// bracket and jig pages would have placed).
#pragma once

#include "tests/app/mainWindowHarness.h"
#include "tests/app/setUpCase.h"

#include "app/alignerPageCommands.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "setup/setupDescriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace templateRoad {

// The synthetic case at 8,000 triangles: the jig template over a whole arch
// stays within minutes on a shared machine.
inline setUpCase smallCase()
{
    setUpCase c;
    c.triangles = 8000;
    return c;
}

inline setupDescriptor& upperSetup(mainWindowHarness& h) { return h.app().getOrthoWorkSheet()->orthoSet(0)->setups[0]; }

// A closed axis-aligned box.
inline NUX::MESH::EDITING::editMeshNode box(NUX::MATH::point3<float> c, NUX::MATH::point3<float> half)
{
    NUX::MESH::EDITING::editMeshNode n;
    auto& m = *n.getEditMesh();
    for (int i = 0; i < 8; ++i)
        m.addVertex({c.x + ((i & 1) ? half.x : -half.x), c.y + ((i & 2) ? half.y : -half.y),
                     c.z + ((i & 4) ? half.z : -half.z)});
    const unsigned q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : q)
        m.addTriFace(f[0], f[1], f[2]), m.addTriFace(f[0], f[2], f[3]);
    m.computeEVEF();
    return n;
}

// Brackets, keys and jigs on `teeth` crowns of the upper jaw, each a box
// just outside the crown's buccal face at its middle height.
inline void placeParts(setupDescriptor& s, std::size_t teeth)
{
    using point = NUX::MATH::point3<float>;
    const auto& crowns = s.segmentation.teeth;
    point archCentre(0, 0, 0);
    std::size_t n = 0;
    for (std::size_t t = 0; t < crowns.size(); ++t)
        if (crowns[t].fn() > 0) {
            const auto b = crowns[t].getEditMesh()->computeBoundingBox();
            archCentre = archCentre + (b.min + b.max) * 0.5f;
            ++n;
        }
    archCentre = archCentre * (1.0f / float(std::max<std::size_t>(n, 1)));
    const std::size_t layerCount = std::max<std::size_t>(2, s.virtualSetup.layers.size());
    auto& line = s.timeLine;
    line.layerBrackets.resize(std::max(line.layerBrackets.size(), layerCount));
    line.layerBracketKeys.resize(std::max(line.layerBracketKeys.size(), layerCount));
    line.layerBracketJigs.resize(std::max(line.layerBracketJigs.size(), layerCount));
    const std::size_t layer = alignerChecks::firstStageObjectLayer(s, line.layerBracketKeys.size());
    std::size_t placed = 0;
    // Front teeth first: positions 0 to 15 run from one molar to the other.
    for (std::size_t t : {6u, 9u, 5u, 10u, 4u, 11u}) {
        if (placed == teeth || t >= crowns.size() || crowns[t].fn() == 0)
            continue;
        const auto b = crowns[t].getEditMesh()->computeBoundingBox();
        const point centre = (b.min + b.max) * 0.5f;
        point out = centre - archCentre;
        out.z = 0;
        out.normalize();
        const point size = b.max - b.min;
        const float reach = 0.5f * std::max(size.x * std::fabs(out.x), size.y * std::fabs(out.y));
        const point at = centre + out * (reach + 0.4f);
        auto add = [&](auto& records, const NUX::MESH::EDITING::editMeshNode& mesh) {
            auto& r = records[layer].emplace_back();
            r.ToothIndex = std::uint32_t(t);
            r.model[0] = mesh;
            r.upperAxis = {0, 0, 1};
        };
        add(line.layerBrackets, box(at, {1.0f, 1.0f, 0.8f}));
        add(line.layerBracketKeys, box(at, {1.3f, 1.3f, 1.1f}));
        add(line.layerBracketJigs, box(at + out * 0.6f, {1.6f, 1.6f, 1.4f}));
        ++placed;
    }
}

// Opens the case, stages the upper jaw and places the parts; ends on the
// work page with the upper arch shown.
inline void stageAndPlace(mainWindowHarness& h, const std::string& path, std::size_t teeth = 2)
{
    const std::string build = "gSetup_gBuildModels", next = "gwWizardContainerTimeLine_gNext";
    // (The steps run later, from the main loop: they hold copies.)
    h.openCase(path).then([&h] { ASSERT_EQ(h.state(), 0u); });
    h.then([&h, build] { ASSERT_TRUE(h.click(build)); })
        .waitUntil([&h, next] { return h.state() != 0u && h.idle() && h.enabled(next); }, "the time-line page")
        .then([&h, next] {
            h.user().answer(NUX::GUI::MB::IDYES);
            ASSERT_TRUE(h.click(next));
        })
        .waitUntil([&h] { return h.state() == 0u && h.idle(); }, "the staging")
        .then([&h, teeth] {
            ASSERT_FALSE(upperSetup(h).timeLine.transitionModels.empty());
            placeParts(upperSetup(h), teeth);
            h.app().getOrthoWorkSheet()->shownArches = 0u;
        });
}

} // namespace templateRoad
