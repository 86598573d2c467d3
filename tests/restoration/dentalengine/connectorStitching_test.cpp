/*
 * Stitches crowns and connector tubes of small synthetic bridges and checks the topology of what
 * comes out. A bridgeFixture takes tooth numbers and pairs of crown indices, builds the inputs and
 * feeds them to a makeConnectorStitchingComputation. After exec, connectorGroups gives for a
 * connector the index of its mesh in results, or noResult when it was left out, so the two have to
 * be read together. One test bypasses the computation and calls the tube refinement directly.
 * Closed results go through a shared audit; the case with open crowns counts border loops instead.
 */
#include "restoration/dentalengine/connectorStitching.h"

#include "tests/restoration/dentalengine/bridgeFixture.h"

#include <gtest/gtest.h>

using namespace bridgeFixtures;

namespace {

// The volume check catches a mesh that is inside out as a whole: its neighbouring faces still
// agree with one another, so misorientedEdges stays 0 and only the sign of the volume shows it.
void expectSealed(const editMeshNode& mesh, std::size_t components)
{
    const auto a = audit(mesh);
    EXPECT_TRUE(a.isClosed()) << a.borderEdges << " border edges";
    EXPECT_EQ(a.nonManifoldEdges, 0u);
    EXPECT_EQ(a.misorientedEdges, 0u);
    EXPECT_EQ(a.components, components);
    EXPECT_GT(a.signedVolume, 0.0);
}

TEST(connectorStitching, threeUnitBridgeIsOneClosedMesh)
{
    // Both connectors touch crown 1, which ties them into one bridge: both get group 0 and there
    // is one result.
    bridgeFixture f({11, 21, 22}, {{0, 1}, {1, 2}});
    // Audited before the run, so that the crown both connectors open up can be shown to keep its
    // own border afterwards.
    const auto before = audit(*f.crowns[1]);
    makeConnectorStitchingComputation run;
    f.feed(run);
    run.exec();
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.connectorGroups, (std::vector<std::uint32_t>{0, 0}));
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_EQ(run.resultIndices, (std::vector<std::uint32_t>{0}));
    EXPECT_TRUE(run.unstitchedConnectors.empty());
    expectSealed(*run.results[0], 1);

    // Every result is a triangle mesh; the inputs are left as they were.
    const auto& m = *run.results[0]->getEditMesh();
    for (NUX::ulong32 i = 0; i < m.fn(); ++i)
        if (!m.isFaceDeleted(i)) {
            EXPECT_EQ(m.F2VNUM(i), 3u);
        }
    EXPECT_EQ(audit(*f.crowns[1]).borderEdges, before.borderEdges);
    EXPECT_EQ(f.creations[1]->crownMeshes[0], f.crowns[1].get());

    // The results live in the pool.
    run.clearResults();
    // References into a result, such as m above, must not be used after this call.
    EXPECT_TRUE(run.results.empty());
    EXPECT_TRUE(run.nodePool.empty());
}

TEST(connectorStitching, oneConnectorAndTwoBridges)
{
    {
        bridgeFixture f({11, 21}, {{0, 1}});
        makeConnectorStitchingComputation run;
        f.feed(run);
        run.exec();
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.connectorGroups, (std::vector<std::uint32_t>{0}));
        ASSERT_EQ(run.results.size(), 1u);
        expectSealed(*run.results[0], 1);
    }
    {
        // No link joins crowns 1 and 2, so the four crowns make two bridges, numbered 0 and 1,
        // with a result of one component each.
        bridgeFixture f({12, 11, 21, 22}, {{0, 1}, {2, 3}});
        makeConnectorStitchingComputation run;
        f.feed(run);
        run.exec();
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.connectorGroups, (std::vector<std::uint32_t>{0, 1}));
        ASSERT_EQ(run.results.size(), 2u);
        for (auto* r : run.results) expectSealed(*r, 1);
    }
}

TEST(connectorStitching, tubeOrientedAgainstTheCrownsIsTurned)
{
    bridgeFixture f({11, 21}, {{0, 1}});
    auto& tube = *f.requests[0]->geometry.connectorMesh.getEditMesh();
    // Reversing every face turns the tube inside out while it stays consistent in itself. Stitched
    // as it is, its seams with the crowns would show up as misoriented edges.
    for (NUX::ulong32 i = 0; i < tube.fn(); ++i) NUX::MESH::editMesh::reverseFaceOrder(tube, i);
    tube.computeEVEF();
    makeConnectorStitchingComputation run;
    f.feed(run);
    run.exec();
    ASSERT_EQ(run.results.size(), 1u);
    expectSealed(*run.results[0], 1);
}

TEST(connectorStitching, pathOverAnOpenMarginWidensTheBorder)
{
    // Open crowns and a connector as tall as the crowns: the openings reach
    // the margins, which are widened and stay open borders of their own.
    bridgeFixture f({11, 21}, {{0, 1}}, 1.5f, false, 9.0f);
    // Cut both crowns' margins up to just above the lowest tie of the tube.
    for (auto& crown : f.crowns) {
        auto& m = *crown->getEditMesh();
        // A face goes as soon as one of its corners lies below 1.6. The deleted test is repeated
        // per corner so that a face with two low corners is not deleted twice.
        for (NUX::ulong32 i = 0; i < m.fn(); ++i)
            for (NUX::ulong32 k = 0; k < m.F2VNUM(i); ++k)
                if (!m.isFaceDeleted(i) && m.vPos(m.F2V(i, k)).y < 1.6f) m.deleteFace(i);
        m.computeEVEF();
    }
    // Counted after the cut and before the run. The result must have as many border loops as both
    // crowns together: an opening that reaches a margin may neither add a loop nor close one.
    const auto margins = audit(*f.crowns[0]).borderLoops + audit(*f.crowns[1]).borderLoops;
    // The warning is looked for in the printed text, so the capture has to span exec and end
    // before the first assertion that shows it.
    testing::internal::CaptureStdout();
    makeConnectorStitchingComputation run;
    f.feed(run);
    run.exec();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(run.results.size(), 1u) << out;
    const auto a = audit(*run.results[0]);
    EXPECT_EQ(a.nonManifoldEdges, 0u);
    EXPECT_EQ(a.misorientedEdges, 0u);
    EXPECT_EQ(a.components, 1u);
    EXPECT_EQ(a.borderLoops, margins);
    EXPECT_NE(out.find("warning connector passing near to boundary"), std::string::npos) << out;
}

TEST(connectorStitching, noConnectorAndUnstitchableConnector)
{
    makeConnectorStitchingComputation empty;
    // Status is 2 until exec has run; with no connector to work on, exec sets it to 1.
    EXPECT_EQ(empty.status, 2);
    empty.exec();
    EXPECT_EQ(empty.status, 1);
    EXPECT_TRUE(empty.results.empty());

    // A contact face out of range: the connector is reported and left out,
    // the other bridge is still stitched and no input changes.
    bridgeFixture f({12, 11, 21, 22}, {{0, 1}, {2, 3}});
    // Valid face indices end at fn() - 1, so this one names no face.
    f.creations[0]->contactFaces[0] = f.crowns[0]->getEditMesh()->fn() + 5;
    const auto record = *f.creations[0];
    const auto crownFaces = f.crowns[0]->getEditMesh()->fn();
    makeConnectorStitchingComputation run;
    f.feed(run);
    run.exec();
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.unstitchedConnectors, (std::vector<std::uint32_t>{0}));
    // Results are numbered over the bridges that were stitched, so the second connector points at
    // result 0, not 1. Status remains 0 although a connector was dropped; unstitchedConnectors is
    // where a caller learns of it.
    EXPECT_EQ(run.connectorGroups, (std::vector<std::uint32_t>{makeConnectorStitchingComputation::noResult, 0}));
    ASSERT_EQ(run.results.size(), 1u);
    expectSealed(*run.results[0], 1);
    EXPECT_EQ(f.creations[0]->contactFaces[0], record.contactFaces[0]);
    EXPECT_EQ(f.creations[0]->contactFaces[1], record.contactFaces[1]);
    EXPECT_EQ(f.crowns[0]->getEditMesh()->fn(), crownFaces);
    EXPECT_TRUE(audit(*f.crowns[0]).isClosed());
}

} // namespace

TEST(connectorStitching, theTubeIsRefinedWithItsCapsKept)
{
    bridgeFixture f({11, 21}, {{0, 1}});
    const editMeshNode& tube = f.requests[0]->geometry.connectorMesh;
    const auto& t = *tube.getEditMesh();
    connectorStitching stitching;
    editMeshNode crown0, crown1, refined;
    connectorStitchData data;
    stitching.prepareConnectorEnds(*f.creations[0], f.requests[0]->geometry, crown0, crown1, refined, data);
    const auto& r = *refined.getEditMesh();
    // Three rounds split every rim edge into eight; the cap corners stay put.
    for (NUX::ulong32 cap = 0; cap < 2; ++cap) {
        // Faces 0 and 1 are the caps. A round halves each rim edge, 1 to 2 to 4 to 8, so corner k
        // of the old cap is found at 8 * k of the new one. The count is asserted first because the
        // loop below indexes by it.
        ASSERT_EQ(r.F2VNUM(cap), 8 * t.F2VNUM(cap));
        for (NUX::ulong32 k = 0; k < t.F2VNUM(cap); ++k)
            EXPECT_LT(r.vPos(r.F2V(cap, 8 * k)).distance(t.vPos(t.F2V(cap, k))), 1e-6f);
    }
    const auto a = audit(refined);
    EXPECT_TRUE(a.isClosed());
    EXPECT_EQ(a.nonManifoldEdges, 0u);
    EXPECT_EQ(a.misorientedEdges, 0u);
    // A side triangle becomes four per round, 4 * 4 * 4 = 64 after three, while the two caps stay
    // single polygons. A tube of 22 faces thus needs at least 2 + 64 * 20 = 1282; the - 1 turns
    // "greater than" into "at least".
    EXPECT_GT(r.fn(), 2 + 64 * (t.fn() - 2) - 1);
}

TEST(connectorStitching, bridgesOfMolarsAndPremolarsAreSound)
{
    // The bridges whose smaller crown once hid the larger one's facing side,
    // in both jaws and on both sides, and the three-unit bridge over
    // positions 3 to 5.
    for (const std::vector<int>& teeth : std::vector<std::vector<int>>{
             {16, 15}, {17, 16, 15}, {24, 25, 26}, {35, 36}, {45, 46, 47}, {18, 17, 16, 15}, {15, 14, 13}})
        expectSoundBridge(teeth);
}

TEST(connectorStitching, aConnectorThatCannotBeStitchedSplitsItsBridge)
{
    // The failing connector is left out; the bridge falls apart into closed
    // parts, each connector pointing at the part that holds it.
    const std::uint32_t none = makeConnectorStitchingComputation::noResult;
    // The member failing is the index of the connector to spoil, and groups is the connectorGroups
    // expected from the run.
    struct row {
        std::vector<int> teeth;
        std::size_t failing;
        std::vector<std::uint32_t> groups;
    };
    for (const row& r : std::vector<row>{{{11, 21, 22}, 1, {0, none}},
                                         {{11, 21, 22}, 0, {none, 0}},
                                         {{12, 11, 21, 22}, 1, {0, none, 1}}}) {
        SCOPED_TRACE(chainName(r.teeth) + " without connector " + std::to_string(r.failing));
        std::vector<std::pair<int, int>> links;
        // Connector k joins crowns k and k + 1. With four teeth and connector 1 failing,
        // connectors 0 and 2 no longer share a part and get groups 0 and 1.
        for (int k = 0; k + 1 < int(r.teeth.size()); ++k) links.push_back({k, k + 1});
        bridgeFixture f(r.teeth, links, 1.5f, true, 3.5f, true);
        // The first contact face of connector k lies on crown k, so that crown's face count gives
        // an index out of range.
        f.creations[r.failing]->contactFaces[0] = f.crowns[r.failing]->getEditMesh()->fn() + 5;
        makeConnectorStitchingComputation run;
        f.feed(run);
        // Captured only to keep the output of the run out of the test log; the text is dropped.
        testing::internal::CaptureStdout();
        run.exec();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.unstitchedConnectors, (std::vector<std::uint32_t>{std::uint32_t(r.failing)}));
        EXPECT_EQ(run.connectorGroups, r.groups);
        for (std::uint32_t g : run.connectorGroups) {
            EXPECT_TRUE(g == none || g < run.results.size()) << g;
        }
        for (auto* result : run.results) {
            const auto report = NUX::fixtures::exactCheck(restorationFixtures::toFixture(*result));
            EXPECT_TRUE(report.sound()) << report;
            EXPECT_EQ(report.components, 1u) << report;
        }
    }
}
