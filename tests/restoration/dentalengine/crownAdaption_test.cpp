// The crown road on a synthetic prepared stump: minimum-thickness shell,
// library crown placed, adapted onto the shell, then shrunk.
#include "framework_types/cad/restorationComputations.h"

#include "engine_types/mesh/algo/meshDistance.h"
#include "platform/os/osEvent.h"
#include "restoration/dentalengine/makeOffsetCrownComputation.h"
#include "tests/restoration/restorationFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>

using namespace NUX::CADENGINE;
using NUX::ulong32;
using NUX::MESH::EDITING::editMeshNode;
using NUX::MESH::point3f;
using NUX::MESH::ALGO::DISTANCE::meshDistance;

namespace {

// Everything the tests of this suite start from. The stump and the library crown are built by
// their initialisers; crown and insertion get their values only in SetUpTestSuite, which runs the
// computations that produce them.
struct preparedCrown {
    restorationFixtures::stump stump = restorationFixtures::preparedStump(
        restorationFixtures::unit({0.2f, -1, 0.1f}), {5, 0, -2}, 3.2f, 4.5f);
    NUX::DENTALENGINE::offsetCrownDescriptor crown;
    point3f insertion;
    editMeshNode library = restorationFixtures::libraryCrown(46, 12);
};

// The interface step's three surfaces and the placed library crown, made once.
class crownRoad : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests share this one object and must only
    // read it, or their outcome would depend on the order they run in; where they need to change a
    // mesh they copy it.
    static void SetUpTestSuite()
    {
        road = new preparedCrown;
        using namespace NUX::DENTALENGINE;
        makeFinalizeTrimComputation trim;
        editMeshNode input = road->stump.mesh;
        trim.Input = &input;
        trim.exec();
        makeInsertionDirectionComputation id;
        // The direction is found on the trimmed mesh, read through a pointer, so trim has to stay
        // alive until id.exec has returned.
        id.Input = &trim.Result;
        id.exec();
        road->insertion = id.Direction;

        auto& c = road->crown;
        c.Interface.PreparationMesh = trim.Result;
        c.Interface.InsertionDirection = id.Direction;
        c.Interface.CementGapThickness = 0.08f;
        c.Interface.CementGapStart = 1.0f;
        c.Border.HorizCrownBorder = 0.2f;
        c.Border.AngledCrownBorder = 0.3f;
        c.Border.AngleBorder = 60.0f;
        c.Border.InsertionDirection = id.Direction;
        c.Offset.Distance = 0.6f;
        makeOffsetCrownComputation computation;
        computation.mOffsetCrown = &c;
        // The three calls depend on their order and pass their results on through the descriptor
        // c: first the inner surface, then the border band, then the outer shell. The tests read
        // all three meshes from road.
        computation.execCrownBottomPreparation();
        computation.computeBorder();
        computation.computeOffsetAndStitch();

        // The library marks its feature points in a vertex channel.
        auto& lib = *road->library.getEditMesh();
        auto& channel = lib.addVertexChannel("AnatomyFeaturePoints", 1);
        channel.values.assign(lib.vn(), 0.0f);
        // Red at 255 with green below 255 picks the painted vertices and passes over white ones,
        // whose red is 255 as well. The same rule is used again in the feature point test.
        for (ulong32 v = 0; v < lib.vn(); ++v)
            if (lib.vCol(v, 0).r == 255 && lib.vCol(v, 0).g != 255)
                channel.values[v] = 1.0f;
        road->library.setName("46");
    }
    static void TearDownTestSuite()
    {
        delete road;
        road = nullptr;
    }
    static preparedCrown* road;
};
preparedCrown* crownRoad::road = nullptr;

float signedTo(const meshDistance& d, point3f p)
{
    // Negative inside the surface and positive outside; the limits in the tests below rely on this
    // sign.
    return d.signedDistance(p);
}

// Positions of the longest border loop of a mesh.
std::set<std::array<float, 3>> marginPositions(const editMeshNode& node)
{
    // An edge used by one face only lies on a border, and the positions of its two ends are
    // collected. Comparing positions instead of indices lets meshes with different vertex
    // numbering be matched; the match is exact, with no tolerance.
    const auto f = restorationFixtures::toFixture(node);
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
    for (const auto& t : f.faces)
        for (int i = 0; i < 3; ++i) {
            const auto a = t[i], b = t[(i + 1) % 3];
            // Neighbouring faces run along a shared edge in opposite directions. Ordering the ends
            // makes (7, 3) and (3, 7) the same key, so an inner edge counts 2.
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    std::set<std::array<float, 3>> out;
    for (const auto& [e, n] : uses)
        if (n == 1)
            for (auto v : {e.first, e.second})
                out.insert({float(f.vertices[v].x), float(f.vertices[v].y), float(f.vertices[v].z)});
    return out;
}

// Places a copy of the library crown over the inner surface. The placement is returned as the
// node's transform, with the vertices left in library coordinates, so whoever reads positions has
// to apply the matrix.
editMeshNode placedLibraryCrown(const preparedCrown& road, std::vector<std::uint32_t>* features = nullptr)
{
    positionComputation place;
    // Copies, since road is const here. They are handed over by address and have to outlive exec.
    editMeshNode inner = road.crown.Interface.InterfaceMesh;
    editMeshNode library = road.library;
    place.set({&inner}, {road.insertion}, {&library}, {1}, nullptr, nullptr, 0);
    place.exec();
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed placement is
    // recorded and the helper carries on.
    EXPECT_EQ(place.getResult(), 0);
    if (features != nullptr)
        *features = place.getAnatomyFeaturePoints()[0];
    library.setTransformMatrix(place.getAnatomyTransform()[0]);
    return library;
}

} // namespace

TEST_F(crownRoad, positionHandsBackTheLibraryFeaturePoints)
{
    std::vector<std::uint32_t> features;
    placedLibraryCrown(*road, &features);
    const auto& lib = *road->library.getEditMesh();
    // Collected in ascending vertex order. The vectors are compared element by element, so the
    // computation must hand the indices back in that order too.
    std::vector<std::uint32_t> painted;
    for (ulong32 v = 0; v < lib.vn(); ++v)
        if (lib.vCol(v, 0).r == 255 && lib.vCol(v, 0).g != 255)
            painted.push_back(v);
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(features, painted);
}

TEST_F(crownRoad, adaptedCrownSitsOnTheMarginOutsideTheMinimumThicknessShell)
{
    const editMeshNode& shell = road->crown.Offset.OffsetMesh;
    ASSERT_GT(shell.getEditMesh()->liveFn(), 0u);
    const editMeshNode crown = placedLibraryCrown(*road);
    const editMeshNode crownBefore = crown;

    adaptionComputation adaption;
    // The insertion direction points down onto the die; negated, it runs up along the stump.
    adaption.direction = road->insertion * -1.0f;
    NUX::OS::event done(false, true);
    // With an event set, exec may return before the work is done, so status and result are read
    // only after the wait.
    adaption.setComputationDoneEvent(&done);
    ASSERT_TRUE(adaption.init(&crown, &shell, &shell, {}));
    adaption.exec();
    ASSERT_TRUE(done.waitOne(std::chrono::seconds(120)));
    ASSERT_EQ(adaption.getStatus(), RESTORATION_COMPUTATION_DONE);
    const editMeshNode& adapted = adaption.get();
    EXPECT_TRUE(crown.getEditMesh()->sameContent(*crownBefore.getEditMesh())) << "the library crown is left as it was";
    // The placement is already worked into the adapted vertices. That is why they can be measured
    // against the shell below without a transform.
    EXPECT_EQ(adapted.getTransformMatrix(), NUX::MATH::matrix4<float>::identity());

    const auto a = restorationFixtures::audit(adapted);
    EXPECT_TRUE(a.isCleanManifold()) << a.nonManifoldEdges << " " << a.misorientedEdges << " "
                                     << a.nonManifoldVertices << " " << a.degenerateFaces;
    EXPECT_EQ(a.borderLoops, 1u);
    EXPECT_EQ(a.components, 1u);
    // Its border is the shell's margin, point for point.
    EXPECT_EQ(marginPositions(adapted), marginPositions(shell));
    // With the inner surface and the border band it closes into one solid.
    const auto solid = restorationFixtures::weld(
        {&road->crown.Interface.InterfaceMesh, &road->crown.Border.BorderMesh, &adapted});
    // The three surfaces are open on their own. If the crown's border missed the band anywhere,
    // edges with a single face would remain and isClosed would fail.
    const auto s = NUX::fixtures::meshAudit::of(solid);
    EXPECT_TRUE(s.isClosed()) << s.borderEdges;
    EXPECT_TRUE(s.isCleanManifold());
    EXPECT_GT(s.signedVolume, 0.0);

    // No part of it dips inside the minimum-thickness shell.
    const meshDistance toShell(*shell.getEditMesh());
    const auto& m = *adapted.getEditMesh();
    // Ends as the smallest signed distance of any vertex, so a negative value is the deepest dip
    // into the shell; up to 0.02 is tolerated.
    float worst = 1e30f;
    for (ulong32 v = 0; v < m.vn(); ++v)
        worst = std::min(worst, signedTo(toShell, m.vPos(v)));
    EXPECT_GT(worst, -0.02f);
    // The fit bends the crown without turning any of its faces over.
    const auto& before = *crown.getEditMesh();
    const auto placement = crown.getTransformMatrix();
    int turned = 0;
    // Faces are paired by index, which requires the adaption to keep the face and corner numbering
    // of the library crown. Only the old corners need the placement applied.
    for (ulong32 f = 0; f < before.fn(); ++f) {
        auto corner = [&](const NUX::MESH::editMesh& mesh, ulong32 i, bool placed) {
            const point3f p = mesh.vPos(mesh.F2V(f, i));
            return placed ? placement.transformPoint(p) : p;
        };
        const point3f n0 = (corner(before, 1, true) - corner(before, 0, true))
                               .cross(corner(before, 2, true) - corner(before, 0, true));
        const point3f n1 = (corner(m, 1, false) - corner(m, 0, false)).cross(corner(m, 2, false) - corner(m, 0, false));
        // The dot product of the two normals is positive while the face has turned by less than 90
        // degrees. A face squashed to no area gives 0 and counts as turned.
        turned += n0.dot(n1) <= 0.0f ? 1 : 0;
    }
    EXPECT_EQ(turned, 0);
}

TEST_F(crownRoad, reducedCrownLiesTheAskedThicknessInsideKeepingItsMargin)
{
    const editMeshNode& shell = road->crown.Offset.OffsetMesh;
    const editMeshNode crown = placedLibraryCrown(*road);
    adaptionComputation adaption;
    adaption.direction = road->insertion * -1.0f;
    adaption.init(&crown, &shell, &shell, {});
    adaption.exec();
    ASSERT_EQ(adaption.getStatus(), RESTORATION_COMPUTATION_DONE);
    const editMeshNode adapted = adaption.get();

    // Both started before either is waited for, as the shrinking step runs them.
    const float amount = 0.5f;
    reductionComputation reductions[2];
    NUX::OS::event events[2] = {NUX::OS::event(false, true), NUX::OS::event(false, true)};
    // Entry 0 shrinks freely and entry 1 is also given the shell; the checks below pick the entry
    // by withShell in the same order.
    for (int k = 0; k < 2; ++k) {
        reductions[k].amount = amount;
        reductions[k].mode = 2;
        reductions[k].setComputationDoneEvent(&events[k]);
        if (k == 1)
            reductions[k].init(&adapted, &shell, {});
        else
            reductions[k].init(&adapted, {});
        reductions[k].exec();
    }
    for (auto& e : events)
        ASSERT_TRUE(e.waitOne(std::chrono::seconds(120)));
    for (bool withShell : {false, true}) {
        const reductionComputation& reduction = reductions[withShell ? 1 : 0];
        ASSERT_EQ(reduction.getStatus(), RESTORATION_COMPUTATION_DONE);
        const editMeshNode& reduced = reduction.get();
        ASSERT_EQ(reduced.vn(), adapted.vn());
        EXPECT_EQ(marginPositions(reduced), marginPositions(adapted)) << withShell;
        const auto solid = restorationFixtures::weld(
            {&road->crown.Interface.InterfaceMesh, &road->crown.Border.BorderMesh, &reduced});
        const auto s = NUX::fixtures::meshAudit::of(solid);
        EXPECT_TRUE(s.isClosed()) << s.borderEdges;
        EXPECT_TRUE(s.isCleanManifold());

        const meshDistance toAdapted(*adapted.getEditMesh());
        const meshDistance toShell(*shell.getEditMesh());
        const auto& m = *reduced.getEditMesh();
        int far = 0, onShell = 0;
        for (ulong32 v = 0; v < m.vn(); ++v) {
            const point3f p = m.vPos(v);
            // Shrinking may only move the surface inwards; the small allowance covers rounding.
            EXPECT_LT(signedTo(toAdapted, p), 1e-3f) << "vertex " << v << " outside the adapted crown";
            const float height = (p - road->stump.origin).dot(road->stump.axis);
            if (height < 3.0f)
                continue; // the margin fade
            const float shellGap = signedTo(toShell, p);
            if (withShell) {
                EXPECT_GT(shellGap, -0.02f) << v;
                // A vertex resting on the shell may have moved less than the amount asked for, so
                // the depth check is skipped for it. Without a shell there is no such excuse.
                if (shellGap < 0.02f) {
                    ++onShell; // stopped by the minimum thickness
                    continue;
                }
            }
            const float depth = -signedTo(toAdapted, p);
            // With an amount of 0.5 the tolerance is 0.075, so depths from 0.425 to 0.575 pass.
            EXPECT_NEAR(depth, amount, 0.15f * amount) << "vertex " << v << " with shell " << withShell;
            ++far;
        }
        // Guards against an empty check: if the height and shell tests skipped nearly every
        // vertex, the loop would pass without having measured anything.
        EXPECT_GT(far, 50);
    }
}

TEST_F(crownRoad, adaptionWithoutADirectionTakesTheShellAxis)
{
    const editMeshNode& shell = road->crown.Offset.OffsetMesh;
    const editMeshNode crown = placedLibraryCrown(*road);
    adaptionComputation adaption;
    // The direction is left as constructed. The margin must still match the shell exactly and the
    // welded solid must still close, as when a direction is given.
    adaption.init(&crown, &shell, &shell, {});
    adaption.exec(); // no done event: runs inside exec
    ASSERT_EQ(adaption.getStatus(), RESTORATION_COMPUTATION_DONE);
    EXPECT_EQ(marginPositions(adaption.get()), marginPositions(shell));
    const auto solid = restorationFixtures::weld(
        {&road->crown.Interface.InterfaceMesh, &road->crown.Border.BorderMesh, &adaption.get()});
    const auto s = NUX::fixtures::meshAudit::of(solid);
    EXPECT_TRUE(s.isClosed());
    EXPECT_TRUE(s.isCleanManifold());
    EXPECT_GT(s.signedVolume, 0.0);
}
