/*
 * Tests a manipulator state held as two point lists, reference and current. In a full frame the
 * first point is the origin and the next three are the tips of its axes. Most tests start from
 * posed(), which leaves the reference at identity and moves current by a known matrix, and then
 * compare getCurrentMatrix() with a matrix product. Matrices act on row vectors, so the left
 * factor applies first. The other tests cover copying, XML, blending and Euler angles.
 */
#include "engine_types/mesh/globalManipulatorState.h"

#include "engine_types/io/xmlNode.h"

#include <gtest/gtest.h>

using NUX::MATH::point3;
using NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState;
namespace XML = NUX::IO::XML;

namespace {
// Gives a state whose reference and current differ in point 1, so that mixing the two lists up
// would show. Values such as 0.1, 1/3 and -1e-7 have no short exact decimal form, which makes them
// a strict test for text output.
globalManipulatorState sampleState()
{
    globalManipulatorState s;
    s.current = {{0.1f, 2, 3}, {-1e-7f, 5.5f, 6}, {7, 8, 1.0f / 3}};
    // Has to run before current[1] is changed, or both lists would be equal.
    s.makeReference();
    s.current[1] = {9, 9, 9};
    return s;
}
} // namespace

TEST(globalManipulatorState, referenceAndCopies)
{
    globalManipulatorState s = sampleState();
    const auto ref = s.reference;
    // The extra point makes the lists differ in length, so the reset must restore the count as
    // well as the coordinates.
    s.current.push_back({1, 1, 1});
    s.resetToReference();
    EXPECT_EQ(s.current, ref) << "count and points restored";
    s.makeReference();
    globalManipulatorState before = s;
    // Right after makeReference() both lists agree, so this reset must change nothing.
    s.resetToReference();
    EXPECT_FALSE(s != before);

    globalManipulatorState copy = s;
    copy.current[0] = {4, 4, 4};
    EXPECT_EQ(s.current[0], ref[0]);
}

TEST(globalManipulatorState, xmlRoundTripAndBadInput)
{
    const globalManipulatorState s = sampleState();
    XML::xmlElement root("ROOT");
    ASSERT_TRUE(s.saveToXML(&root, std::string("TOOTH_11")));
    XML::xmlElement* e = root.findNode(std::string("TOOTH_11"));
    ASSERT_NE(e, nullptr);
    globalManipulatorState r;
    ASSERT_TRUE(r.openFromXML(*e));
    // Compared exactly: the text written has to carry enough digits to give back the same floats.
    EXPECT_EQ(r.reference, s.reference);
    EXPECT_EQ(r.current, s.current);

    XML::xmlElement bad("TOOTH");
    XML::xmlElement point("C");
    point.setAttribute(std::string("X"), std::string("1"));
    point.connect(&bad, true); // Y and Z missing
    // Starts from a filled state so that the check after the failed read can tell whether its
    // points were left alone.
    globalManipulatorState kept = sampleState();
    EXPECT_FALSE(kept.openFromXML(bad));
    EXPECT_EQ(kept.current, s.current);
    EXPECT_FALSE(s.saveToXML(nullptr, std::string("X")));
}

namespace {
using matrix4f = NUX::MATH::matrix4<float>;
using point3f = NUX::MATH::point3<float>;
using NUX::MESH::EDITING::MANIPULATOR::eulerAnglesConfig_t;

void expectMatrixNear(const matrix4f& a, const matrix4f& b, float tol, const char* what)
{
    // The tolerance is absolute and applies to each of the 16 elements, translation included.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tol) << what << " element " << i;
}

// A state whose current pose is `pose` and whose reference is the identity.
globalManipulatorState posed(const matrix4f& pose)
{
    globalManipulatorState s;
    s.reset();
    s.transform(pose);
    return s;
}

matrix4f samplePose()
{
    // The axis has unit length, since 1 + 4 + 4 = 9 and it is divided by 3. A slanted axis and an
    // offset in all three directions keep wrong axes or a wrong factor order from passing by
    // symmetry.
    return matrix4f::rotation(point3f(1, 2, 2) * (1.0f / 3.0f), 0.7f) * matrix4f::translation({3, -1, 2});
}
} // namespace

TEST(globalManipulatorState, localOperationsAreMatrixProductsWithTheCurrentPose)
{
    const matrix4f pose = samplePose();
    const point3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        globalManipulatorState s = posed(pose);
        const float angle = 30.0f;
        if (axis == 0) s.rotateAboutXLocalAxis(angle, true);
        if (axis == 1) s.rotateAboutYLocalAxis(angle, true);
        if (axis == 2) s.rotateAboutZLocalAxis(angle, true);
        // The local operation is the left factor, so it happens in the pose's own frame; on the
        // right it would turn about the world axis. 30 degrees are 0.5235988 radians.
        expectMatrixNear(s.getCurrentMatrix(), matrix4f::rotation(axes[axis], 0.5235988f) * pose, 1e-5f,
                         "local rotation");

        globalManipulatorState radians = posed(pose);
        radians.rotateAboutZLocalAxis(0.5235988f, false);
        globalManipulatorState degrees = posed(pose);
        degrees.rotateAboutZLocalAxis(30.0f, true);
        expectMatrixNear(radians.getCurrentMatrix(), degrees.getCurrentMatrix(), 1e-5f, "degrees and radians");

        globalManipulatorState t = posed(pose);
        if (axis == 0) t.translateWrtXLocalAxis(2.5f);
        if (axis == 1) t.translateWrtYLocalAxis(2.5f);
        if (axis == 2) t.translateWrtZLocalAxis(2.5f);
        // The origin moves 2.5 along the pose's own axis, not along the world axis of the same
        // name.
        expectMatrixNear(t.getCurrentMatrix(), matrix4f::translation(axes[axis] * 2.5f) * pose, 1e-5f,
                         "local translation");
    }
    globalManipulatorState s = posed(pose);
    s.scaleWrtLocalAxis({2, 3, 0.5f});
    expectMatrixNear(s.getCurrentMatrix(), matrix4f::scaling({2, 3, 0.5f}) * pose, 1e-5f, "local scaling");

    point3f scale;
    // Splits the matrix into axis lengths, returned through scale, and the rigid rest, which has
    // to equal the pose from before the scaling.
    const matrix4f shape = s.getShapeTransform(scale);
    EXPECT_NEAR(scale.x, 2.0f, 1e-5f);
    EXPECT_NEAR(scale.y, 3.0f, 1e-5f);
    EXPECT_NEAR(scale.z, 0.5f, 1e-5f);
    expectMatrixNear(shape, pose, 1e-5f, "shape transform without the scaling");
    point3f x, y, z;
    s.getShapeAxes(x, y, z);
    // The plain axes keep the scaling, so y has length 3; the normalized ones below have length 1.
    EXPECT_NEAR(y.length(), 3.0f, 1e-5f);
    s.getNormalizedShapeAxes(x, y, z);
    EXPECT_NEAR(y.length(), 1.0f, 1e-6f);
    EXPECT_NEAR(x.dot(y), 0.0f, 1e-6f);
    // The operations moved only the current points; the reference centre is still the origin.
    EXPECT_EQ(s.getReferenceCenter(), point3f(0, 0, 0));
}

TEST(globalManipulatorState, lerpInterpolatesOriginLinearlyAndOrientationSpherically)
{
    const globalManipulatorState a = posed(matrix4f::translation({0, 0, 0}));
    const globalManipulatorState b =
        posed(matrix4f::rotation({0, 0, 1}, 1.5707963f) * matrix4f::translation({4, 0, 0}));
    globalManipulatorState s;
    s.lerp(a, b, 0.0f);
    expectMatrixNear(s.getCurrentMatrix(), a.getCurrentMatrix(), 1e-6f, "t = 0");
    s.lerp(a, b, 1.0f);
    expectMatrixNear(s.getCurrentMatrix(), b.getCurrentMatrix(), 1e-5f, "t = 1");
    s.lerp(a, b, 0.5f);
    // Halfway between 0 and 90 degrees is 45, and the origin is halfway from x = 0 to x = 4.
    expectMatrixNear(s.getCurrentMatrix(), matrix4f::rotation({0, 0, 1}, 0.78539816f) * matrix4f::translation({2, 0, 0}),
                     1e-5f, "halfway: 45 degrees, rigid");
    point3f scale;
    s.getShapeTransform(scale);
    // Blending the x axes (1, 0) and (0, 1) linearly would give (0.5, 0.5) with length 0.707, so a
    // length of 1 shows that the orientation is really turned.
    EXPECT_NEAR(scale.x, 1.0f, 1e-5f) << "axes keep their length (no shrinking chord)";

    globalManipulatorState other;
    // One point cannot be blended with a full frame. At t = 0.7 the second state is the nearer, so
    // its points are taken as they are.
    other.current = {{1, 1, 1}};
    s.lerp(a, other, 0.7f);
    EXPECT_EQ(s.current, other.current) << "unlike states: the nearer one";
}

TEST(globalManipulatorState, aNewLocalOriginKeepsTheMotionFromReferenceToCurrent)
{
    globalManipulatorState s = posed(samplePose());
    const globalManipulatorState origo = posed(matrix4f::rotation({0, 1, 0}, 0.3f) * matrix4f::translation({1, 2, 3}));
    s.setNewLocalOrigoState(origo);
    matrix4f ref(true);
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) ref(row, c) = (s.reference[std::size_t(row) + 1] - s.reference[0])[c];
    ref.setTranslation(s.reference[0]);
    expectMatrixNear(ref, origo.getCurrentMatrix(), 1e-5f, "reference is the new origin's frame");
    // The old reference was the identity, so the motion to current was samplePose(). Applied after
    // the new origin's frame, it is the right factor.
    expectMatrixNear(s.getCurrentMatrix(), origo.getCurrentMatrix() * samplePose(), 1e-5f, "motion kept");
    EXPECT_EQ(s.getReferenceCenter(), s.reference[0]);
}

TEST(globalManipulatorState, eulerAnglesRebuildTheRotationInEveryOrder)
{
    // The middle angle lies within 90 degrees of zero, where one rotation has one set of angles;
    // at 90 degrees the first and third could no longer be told apart.
    const float a0 = 0.3f, a1 = -0.5f, a2 = 1.1f;
    const point3f axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The row number is cast to eulerAnglesConfig_t below, so the rows must stay in the order of
    // that enum's values.
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int o = 0; o < 6; ++o) {
        const int* ax = orders[o];
        // Row vectors: the first rotation is the leftmost factor.
        const matrix4f pose = matrix4f::rotation(axis[ax[0]], a0) * matrix4f::rotation(axis[ax[1]], a1) *
                              matrix4f::rotation(axis[ax[2]], a2) * matrix4f::translation({1, 2, 3});
        const globalManipulatorState s = posed(pose);
        float e0, e1, e2, tx, ty, tz;
        // The angles come back in the order in which the rotations are applied, not as x, y, z.
        // The last two arguments choose degrees and motion relative to the reference.
        ASSERT_TRUE(s.getCurrentEulerTransform(eulerAnglesConfig_t(o), e0, e1, e2, tx, ty, tz, false, false));
        EXPECT_NEAR(e0, a0, 1e-4f) << "order " << o;
        EXPECT_NEAR(e1, a1, 1e-4f) << "order " << o;
        EXPECT_NEAR(e2, a2, 1e-4f) << "order " << o;
        EXPECT_NEAR(tx, 1.0f, 1e-5f);
        EXPECT_NEAR(tz, 3.0f, 1e-5f);
        ASSERT_TRUE(s.getCurrentEulerTransform(eulerAnglesConfig_t(o), e0, e1, e2, tx, ty, tz, true, false));
        EXPECT_NEAR(e2, a2 * 57.29578f, 1e-2f);
    }
    // Relative to a moved reference: the motion only.
    globalManipulatorState s = posed(matrix4f::translation({5, 0, 0}));
    // Makes the shifted pose the reference, so only the following rotation counts as motion.
    s.makeReference();
    s.rotateAboutZLocalAxis(20.0f, true);
    float e0, e1, e2, tx, ty, tz;
    ASSERT_TRUE(s.getCurrentEulerTransform(NUX::MESH::EDITING::MANIPULATOR::EULER_XYZ, e0, e1, e2, tx, ty, tz, true,
                                           true));
    EXPECT_NEAR(e0, 0.0f, 1e-4f);
    EXPECT_NEAR(e2, 20.0f, 1e-3f);
    // The motion is expressed in the reference's own frame, where the turn is about the origin. In
    // world coordinates the same turn about (5, 0, 0) would give 5 - 5 * cos(20 degrees), about
    // 0.30.
    EXPECT_NEAR(tx, 0.0f, 1e-5f);
    globalManipulatorState empty;
    // A state without points has no frame to read angles from, so the call has to report failure.
    EXPECT_FALSE(empty.getCurrentEulerTransform(NUX::MESH::EDITING::MANIPULATOR::EULER_XYZ, e0, e1, e2, tx, ty, tz,
                                                true, false));
}
