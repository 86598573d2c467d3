/*
 * Runs the placement, pontic shaping, adaption and reduction computations on small synthetic
 * meshes and compares the results with values known in closed form. A computation gets its input
 * through set, init or plain fields, does its work in exec, and is then asked for a result code
 * and an output mesh or transform. Success is 0 for the placement result and the pontic state, and
 * RESTORATION_COMPUTATION_DONE for the reduction status. The pontic tests chain the steps: the
 * shaped result and its list of base vertices feed the pressing and the reduction, so vertex
 * numbering has to survive from one step to the next.
 */
#include "framework_types/cad/restorationComputations.h"

#include "engine_types/mesh/algo/meshDistance.h"
#include "platform/os/osEvent.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace NUX::CADENGINE;
using NUX::MATH::point3;

// Uses two entries, the second with a null interface and a zero direction, and asks for indices
// past the end as well. An index out of range must get the same answer as an entry without data.
TEST(positionComputation, accessorsStayInsideTheLists)
{
    positionComputation p;
    // The result is non-zero before exec has run, so reading it too early cannot look like a
    // success.
    EXPECT_EQ(p.getResult(), 1);
    NUX::MESH::EDITING::editMeshNode interfaceMesh, anatomy;
    // Both entries carry an anatomy, yet needAnatomy differs between them: it follows the flags
    // {1, 0}, not the presence of a mesh.
    p.set({&interfaceMesh, nullptr}, {point3<float>(0, 1, 0), point3<float>(0, 0, 0)}, {&anatomy, &anatomy},
          {1, 0}, nullptr, nullptr, 1);
    EXPECT_TRUE(p.needAnatomy(0));
    EXPECT_FALSE(p.needAnatomy(1));
    EXPECT_FALSE(p.needAnatomy(2));
    EXPECT_TRUE(p.isInterfaceValid(0));
    EXPECT_FALSE(p.isInterfaceValid(1));
    EXPECT_FALSE(p.isInterfaceValid(5));
    // Starts as a non-null pointer so that the check proves getInterface overwrites it with null
    // for a bad index.
    NUX::MESH::EDITING::editMeshNode* out = &anatomy;
    p.getInterface(7, out);
    EXPECT_EQ(out, nullptr);
    p.getInterface(0, out);
    EXPECT_EQ(out, &interfaceMesh);
    // Unlike getInterface, a failed getInsertionDirection leaves its output alone, hence the
    // recognisable 9s. A zero vector in the list counts as no direction.
    point3<float> d(9, 9, 9);
    EXPECT_FALSE(p.getInsertionDirection(1, d));
    EXPECT_EQ(d, point3<float>(9, 9, 9));
    EXPECT_FALSE(p.getInsertionDirection(3, d));
    EXPECT_TRUE(p.getInsertionDirection(0, d));
    EXPECT_EQ(d, point3<float>(0, 1, 0));

    NUX::OS::event done(false, true);
    // The event has to be set on failure too, or a thread waiting on it would never wake.
    p.event = &done;
    p.exec();
    EXPECT_NE(p.getResult(), 0) << "no placement is reported as such";
    EXPECT_TRUE(done.isSet());
}

// The object can be reused: clear drops the meshes, name and state and puts the direction back to
// +y, while the settings baseHeight, mode and gingivaGap survive for the next run.
TEST(ponticAdaptionComputation, clearKeepsTheGapAndCounts)
{
    ponticAdaptionComputation c;
    NUX::MESH::EDITING::editMeshNode a;
    c.set(&a, &a, point3<float>(1, 0, 0));
    c.baseHeight = 2.0f;
    c.mode = 1;
    c.gingivaGap = 0.5f;
    c.state = 3;
    c.name = "x";
    c.clear();
    EXPECT_EQ(c.firstMesh, nullptr);
    EXPECT_EQ(c.direction, point3<float>(0, 1, 0));
    // Cleared state is 0, the same value a successful exec leaves, whereas a new object holds 2.
    // The state therefore tells something about a run only after exec.
    EXPECT_EQ(c.state, 0);
    EXPECT_TRUE(c.name.empty());
    EXPECT_EQ(c.baseHeight, 2.0f);
    EXPECT_EQ(c.mode, 1);
    EXPECT_EQ(c.gingivaGap, 0.5f);
    ponticAdaptionComputation fresh;
    EXPECT_EQ(fresh.baseHeight, 3.0f);
    EXPECT_EQ(fresh.mode, 0);
    EXPECT_EQ(fresh.gingivaGap, 0.0f);
    EXPECT_EQ(fresh.state, 2);
    EXPECT_FALSE(fresh.Verbose);
    EXPECT_EQ(fresh.getComputationDoneEvent(), nullptr);
}

#include "tests/restoration/restorationFixtures.h"

#include <cmath>

TEST(positionComputation, placesTheAnatomyOnTheInnerSurfaceAgainstTheInsertionDirection)
{
    // An oblique axis and an off-centre position keep a result that merely follows the coordinate
    // axes from passing.
    const point3<float> axis = restorationFixtures::unit({0.3f, -1, 0.2f});
    const auto stump = restorationFixtures::preparedStump(axis, {4, 1, -2});
    auto inner = stump.mesh;
    auto crown = restorationFixtures::libraryCrown(16, 0);
    crown.setName("16");
    // The second pass gives a zero direction, so the axis has to be found without it and must
    // still meet the same tolerances.
    for (bool withDirection : {true, false}) {
        positionComputation p;
        p.set({nullptr, &inner}, {point3<float>(0, 0, 0), withDirection ? axis * -1.0f : point3<float>(0, 0, 0)},
              {&crown, &crown}, {0, 1}, nullptr, nullptr, 0);
        p.exec();
        ASSERT_EQ(p.getResult(), 0);
        EXPECT_EQ(p.getAnatomyID()[1], "16");
        EXPECT_EQ(p.getAnatomyTransform()[0], NUX::MATH::matrix4<float>::identity());
        const auto& m = p.getAnatomyTransform()[1];
        const point3<float> z = m.transformVector({0, 0, 1});
        // For unit vectors the dot product is the cosine of the angle between them, so 1e-3 allows
        // about 2.6 degrees. The sign matters: the crown's z runs along the axis, opposite to the
        // insertion direction passed in.
        EXPECT_NEAR(z.x * axis.x + z.y * axis.y + z.z * axis.z, 1.0f, 1e-3f) << withDirection;
        // The crown's margin (its border, at height 0 in its frame) sits on the die's margin.
        const point3<float> origin = m.transformPoint({0, 0, 0});
        EXPECT_LT(std::sqrt((origin.x - 4) * (origin.x - 4) + (origin.y - 1) * (origin.y - 1) +
                            (origin.z + 2) * (origin.z + 2)),
                  0.3f);
    }
}

// A pontic has no inner surface: it is placed on the line through its
// placed neighbours' margins, between them or carried on beyond the last;
// without two placed crowns it keeps the identity.
TEST(positionComputation, aPonticIsPlacedBetweenOrBeyondItsPlacedNeighbours)
{
    const point3<float> axis = restorationFixtures::unit({0, -1, 0});
    auto stumpA = restorationFixtures::preparedStump(axis, {0, 0, 0}).mesh;
    auto stumpB = restorationFixtures::preparedStump(axis, {8, 0, 0}).mesh;
    auto crown = restorationFixtures::libraryCrown(15, 0);
    const point3<float> none(0, 0, 0);
    auto originOf = [](const NUX::MATH::matrix4<float>& m) { return m.transformPoint({0, 0, 0}); };
    {
        positionComputation p;
        // Slots 0 and 2 are stumps at x = 0 and x = 8; slots 1 and 3 are pontics, with neither a
        // surface nor a direction.
        p.set({&stumpA, nullptr, &stumpB, nullptr}, {axis * -1.0f, none, axis * -1.0f, none},
              {&crown, &crown, &crown, &crown}, {1, 1, 1, 1}, nullptr, nullptr, 0);
        p.exec();
        ASSERT_EQ(p.getResult(), 0);
        const auto& t = p.getAnatomyTransform();
        const point3<float> a = originOf(t[0]), b = originOf(t[2]);
        EXPECT_LT((originOf(t[1]) - (a + b) * 0.5f).length(), 1e-3f) << "between its neighbours";
        // Two slots separate a and b, so one slot is half their distance. With a near x = 0 and b
        // near x = 8, slot 1 belongs near 4 and slot 3 near 8 + 4 = 12.
        EXPECT_LT((originOf(t[3]) - (b + (b - a) * 0.5f)).length(), 1e-3f) << "carried on beyond the last";
        for (int i : {1, 3}) {
            const point3<float> z = t[i].transformVector({0, 0, 1});
            EXPECT_NEAR(z.dot(axis), 1.0f, 1e-4f) << i;
        }
        EXPECT_EQ(p.getAnatomyID()[1], crown.getName());
    }
    {
        positionComputation p;
        p.set({&stumpA, nullptr}, {axis * -1.0f, none}, {&crown, &crown}, {1, 1}, nullptr, nullptr, 0);
        p.exec();
        // The result is still 0 although the pontic was not placed, so the code alone does not
        // tell a caller that an entry kept the identity.
        EXPECT_EQ(p.getResult(), 0);
        EXPECT_EQ(p.getAnatomyTransform()[1], NUX::MATH::matrix4<float>::identity()) << "one neighbour is not enough";
    }
}

namespace {

using NUX::ulong32;
using NUX::MESH::EDITING::editMeshNode;

// Height of the synthetic gum ridge over the pontic (the gum lies towards +y).
float gumY(float x)
{
    // Lowest at x = 0 with height 8, rising to 16 at x = -10 and x = 10. Because the height is a
    // formula, the gap below any point can be checked without a mesh query.
    return 8.0f + 0.08f * x * x;
}

// The upper jaw's gum: a ridge along z, its surface facing -y.
editMeshNode gumRidge()
{
    editMeshNode node;
    auto& m = *node.getEditMesh();
    const int n = 80;
    const float lo = -10, step = 20.0f / float(n);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = lo + step * float(i), z = lo + step * float(j);
            m.addVertex({x, gumY(x), z});
        }
    // Vertices are stored row by row with n + 1 to a row, so at(1, 1) is 82.
    auto at = [&](int i, int j) { return ulong32(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // The corner order decides the facing: +x followed by +z gives a normal along -y,
            // towards the pontic. Swapping two corners would turn the gum over.
            m.addTriFace(at(i, j), at(i + 1, j), at(i, j + 1));
            m.addTriFace(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
        }
    m.computeEVEF();
    return node;
}

// A library crown turned occlusal side down (-y), its margin at height y.
NUX::MATH::matrix4<float> ponticPlacement(float y)
{
    // The first index is the source axis and the second the target, with the shift in row 3, so
    // (x, y, z) goes to (x, shift - z, y). With a shift of 6.5, (1, 2, 3) lands on (1, 3.5, 2).
    // This is a rotation and not a mirror, so face orientation is kept.
    NUX::MATH::matrix4<float> t = NUX::MATH::matrix4<float>::identity();
    t(1, 1) = 0;
    t(1, 2) = 1;
    t(2, 1) = -1;
    t(2, 2) = 0;
    t(3, 1) = y;
    return t;
}

} // namespace

TEST(ponticAdaptionComputation, shapesAClosedBaseOntoTheGumAtTheAskedGap)
{
    const editMeshNode gum = gumRidge();
    editMeshNode pontic = restorationFixtures::libraryCrown(36, 0);
    // The margin at 6.5 lies 1.5 below the lowest point of the gum, a distance the new base has to
    // bridge along +y.
    const auto placement = ponticPlacement(6.5f);
    pontic.setTransformMatrix(placement);
    const editMeshNode ponticBefore = pontic;

    ponticAdaptionComputation shape;
    shape.firstMesh = &pontic;
    shape.secondMesh = const_cast<editMeshNode*>(&gum);
    shape.direction = point3<float>(0, 1, 0);
    NUX::OS::event done(false, true);
    shape.setComputationDoneEvent(&done);
    shape.exec();
    EXPECT_TRUE(done.isSet());
    ASSERT_EQ(shape.state, 0);
    // The result goes into a node of its own; the input mesh must stay as it was.
    EXPECT_TRUE(pontic.getEditMesh()->sameContent(*ponticBefore.getEditMesh()));
    const auto a = restorationFixtures::audit(shape.get());
    EXPECT_TRUE(a.isClosed()) << a.borderEdges;
    EXPECT_TRUE(a.isCleanManifold());
    EXPECT_GT(a.signedVolume, 0.0);
    ASSERT_GT(shape.vertices.size(), 30u);

    // As the adaption step takes it: the result's vertices moved by the placement.
    editMeshNode adapted = shape.get();
    for (ulong32 v = 0; v < adapted.vn(); ++v)
        adapted.getEditMesh()->vPos(v) = placement.transformPoint(adapted.getEditMesh()->vPos(v));
    for (std::uint32_t v : shape.vertices) {
        const auto p = adapted.getEditMesh()->vPos(v);
        // The gap is measured along y, the shaping direction, not as the shortest distance. Flat
        // faces 0.25 wide miss the parabola by at most 0.08 * 0.125 * 0.125 = 0.00125, well within
        // the 0.02 allowed.
        ASSERT_NEAR(gumY(p.x) - p.y, 0.0f, 0.02f) << v;
    }

    // Pressing the base: a clearance and a compression, vertex order kept.
    for (float gap : {0.5f, -0.4f}) {
        ponticAdaptionComputation press;
        press.set(&adapted, const_cast<editMeshNode*>(&gum), point3<float>(0, 1, 0));
        // These indices came from shape's result and fit here because adapted is a copy of it with
        // only the positions moved.
        press.vertices = shape.vertices;
        press.mode = 1;
        // At x = 2 the gum is at 8.32, so a gap of 0.5 puts the base at 7.82 and a gap of -0.4
        // puts it at 8.72, inside the gum.
        press.gingivaGap = gap;
        press.exec();
        ASSERT_EQ(press.state, 0);
        const auto& pressed = *press.get().getEditMesh();
        ASSERT_EQ(pressed.vn(), adapted.vn());
        for (std::uint32_t v : press.vertices)
            ASSERT_NEAR(gumY(pressed.vPos(v).x) - pressed.vPos(v).y, gap, 0.02f) << v;
        EXPECT_TRUE(restorationFixtures::audit(press.get()).isClosed());

        editMeshNode marked = press.get();
        press.updateReductionReferenceSurface(marked);
        EXPECT_EQ(marked.getEditMesh()->getSelVn(), press.vertices.size());
        EXPECT_GT(marked.getEditMesh()->getSelFn(), 0u);
    }
}

TEST(reductionComputation, shrinksAClosedPonticKeepingItsBase)
{
    const editMeshNode gum = gumRidge();
    editMeshNode pontic = restorationFixtures::libraryCrown(36, 0);
    pontic.setTransformMatrix(ponticPlacement(6.5f));
    ponticAdaptionComputation shape;
    shape.set(&pontic, const_cast<editMeshNode*>(&gum), point3<float>(0, 1, 0));
    shape.exec();
    ASSERT_EQ(shape.state, 0);
    // A reference into shape, which therefore has to outlive the reduction.
    const editMeshNode& adapted = shape.get();

    reductionComputation reduction;
    reduction.amount = 0.4f;
    // The listed vertices are the ones to hold still; they are compared for exact equality below,
    // not within a tolerance.
    ASSERT_TRUE(reduction.init(&adapted, std::vector<unsigned>(shape.vertices.begin(), shape.vertices.end())));
    reduction.exec();
    ASSERT_EQ(reduction.getStatus(), RESTORATION_COMPUTATION_DONE);
    const auto& reduced = *reduction.get().getEditMesh();
    const auto& original = *adapted.getEditMesh();
    ASSERT_EQ(reduced.vn(), original.vn());
    for (std::uint32_t v : shape.vertices)
        EXPECT_EQ(reduced.vPos(v), original.vPos(v));
    const auto a = restorationFixtures::audit(reduction.get());
    EXPECT_TRUE(a.isClosed());
    EXPECT_TRUE(a.isCleanManifold());
    EXPECT_GT(a.signedVolume, 0.0);
    // Smaller but still positive volume: the surface moved inwards without turning inside out.
    EXPECT_LT(a.signedVolume, restorationFixtures::audit(adapted).signedVolume);
    // Away from the base, the asked thickness inside.
    const NUX::MESH::ALGO::DISTANCE::meshDistance toOriginal(original);
    int far = 0;
    for (ulong32 v = 0; v < reduced.vn(); ++v) {
        if (original.vPos(v).z < 3.0f) // own frame: z occlusal, the base below the margin (z 0)
            continue;
        // The signed distance is negative inside the original, so the minus sign turns it into a
        // depth, accepted from 0.34 to 0.46.
        EXPECT_NEAR(-toOriginal.signedDistance(reduced.vPos(v)), 0.4f, 0.06f) << v;
        ++far;
    }
    // Keeps the loop from passing without having checked anything, should few or no vertices reach
    // z = 3.
    EXPECT_GT(far, 50);
}

TEST(restorationComputations, missingOrUnusableInputReportsItsStatusAndChangesNothing)
{
    editMeshNode empty;
    editMeshNode crown = restorationFixtures::libraryCrown(21, 0);
    const editMeshNode crownBefore = crown;
    NUX::OS::event done(false, true);

    struct adaptionCase {
        const editMeshNode *a, *b;
        restoration_computation_status_t expected;
    };
    for (const auto& [a, b, expected] : std::vector<adaptionCase>{
             {nullptr, &crown, RESTORATION_COMPUTATION_MISSING_INPUT},
             {&crown, nullptr, RESTORATION_COMPUTATION_MISSING_INPUT},
             {&empty, &crown, RESTORATION_COMPUTATION_MISSING_INPUT},
             {&crown, &empty, RESTORATION_COMPUTATION_MISSING_INPUT},
         }) {
        adaptionComputation adaption;
        adaption.setComputationDoneEvent(&done);
        // One event serves every case, so it is reset first; otherwise the signal of the previous
        // case would satisfy the wait.
        done.reset();
        adaption.init(a, b, b, {});
        adaption.exec();
        // The status is read only after the signal, and the time limit turns a missing signal into
        // a failure instead of a hang.
        EXPECT_TRUE(done.waitOne(std::chrono::seconds(60)));
        EXPECT_EQ(adaption.getStatus(), expected);
        EXPECT_EQ(adaption.get().getEditMesh()->liveFn(), 0u);
    }

    // NaN needs its own case because it compares false with everything, so a plain test for amount
    // < 0 would let it through.
    for (float amount : {-0.5f, std::nanf("")}) {
        reductionComputation reduction;
        reduction.amount = amount;
        reduction.init(&crown, {});
        done.reset();
        reduction.setComputationDoneEvent(&done);
        reduction.exec();
        EXPECT_TRUE(done.waitOne(std::chrono::seconds(60)));
        EXPECT_EQ(reduction.getStatus(), RESTORATION_COMPUTATION_MISSING_INPUT);
        EXPECT_EQ(reduction.get().getEditMesh()->liveFn(), 0u);
    }
    reductionComputation none;
    none.amount = 0.5f;
    EXPECT_FALSE(none.init(nullptr, {}));
    // Running after a refused init must report the missing input as well, here with no event
    // attached.
    none.exec();
    EXPECT_EQ(none.getStatus(), RESTORATION_COMPUTATION_MISSING_INPUT);

    // A pontic with no gum, a zero direction, or a gum nowhere ahead of it.
    const editMeshNode gum = gumRidge();
    struct ponticCase {
        editMeshNode* gum;
        point3<float> direction;
        std::int32_t state;
    };
    // State 1 stands for unusable input, state 3 for a valid gum that the direction does not
    // reach: the gum begins at y = 8, while the last case looks along +x.
    for (const auto& [g, direction, state] : std::vector<ponticCase>{
             {nullptr, {0, 1, 0}, 1},
             {&empty, {0, 1, 0}, 1},
             {const_cast<editMeshNode*>(&gum), {0, 0, 0}, 1},
             {const_cast<editMeshNode*>(&gum), {1, 0, 0}, 3},
         }) {
        ponticAdaptionComputation pontic;
        pontic.set(&crown, g, direction);
        pontic.exec();
        EXPECT_EQ(pontic.state, state);
        EXPECT_EQ(pontic.get().getEditMesh()->liveFn(), 0u);
    }
    EXPECT_TRUE(crown.getEditMesh()->sameContent(*crownBefore.getEditMesh()));
}
