/*
 * Checks the search for the number of stages needed to move the teeth from one position to another
 * without exceeding the rotation and translation limits per stage, and the measuring of how far
 * each tooth moves. A positionList supplies the tooth states, jaw() the models and rotation
 * centres, and the cases pair a target position with the count and movement expected. Counts are
 * the total move divided by the limit, rounded up, with the slowest tooth deciding. The result
 * must not depend on the number of workers.
 */
#include "setup/stageCountSearch.h"

#include "engine_types/mesh/editMeshNode.h"
#include "segmentation/toothSegmentationDescriptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState;

namespace {

// Positions as lists of 16 tooth states.
struct positionList : toothStateSource {
    std::vector<std::array<globalManipulatorState, 16>> positions;
    // Returns a reference into the vector. A later add may move the elements, so positions are
    // added between searches and not during one.
    const globalManipulatorState& toothState(std::uint64_t position, int tooth) const override
    {
        return positions[position][static_cast<std::size_t>(tooth)];
    }
    void add(const std::array<matrix4<float>, 16>& matrices)
    {
        auto& p = positions.emplace_back();
        for (int t = 0; t < 16; ++t) {
            // Reset first, so that the transform starts from the rest state and the matrix is the
            // tooth's whole movement.
            p[static_cast<std::size_t>(t)].reset();
            p[static_cast<std::size_t>(t)].transform(matrices[static_cast<std::size_t>(t)]);
        }
    }
};

// Tooth t: a 6 x 8 x 10 box centred at (8t, 0, 0); its rotation centre
// there too; teeth 14 and 15 have no model.
toothSegmentationDescriptor jaw()
{
    toothSegmentationDescriptor seg;
    for (int t = 0; t < 14; ++t) {
        const point3<float> c{8.0f * float(t), 0, 0};
        auto& m = *seg.teeth[t].getEditMesh();
        // The three bits of k choose the signs of x, y and z: k = 0 gives the corner (-3, -4, -5)
        // and k = 5 gives (3, -4, 5).
        for (int k = 0; k < 8; ++k)
            m.addVertex(c + point3<float>{(k & 1) ? 3.0f : -3.0f, (k & 2) ? 4.0f : -4.0f, (k & 4) ? 5.0f : -5.0f});
        // Three triangles are enough to give the tooth a model; the box is not closed.
        m.addTriFace(0, 1, 3);
        m.addTriFace(0, 3, 2);
        m.addTriFace(4, 7, 5);
        seg.rotationCenters[t].RotationCenter = c;
    }
    return seg;
}

point3<float> centreOf(int t) { return {8.0f * float(t), 0, 0}; }

// Factors act from left to right: the centre goes to the origin, the tooth turns, and the centre
// goes back. It therefore stays in place, and such a move is pure rotation.
matrix4<float> rotationAbout(int t, const point3<float>& axis, float degrees)
{
    const float rad = degrees * float(std::numbers::pi) / 180.0f;
    return matrix4<float>::translation(-centreOf(t)) * matrix4<float>::rotation(axis, rad) *
           matrix4<float>::translation(centreOf(t));
}

std::array<matrix4<float>, 16> identities()
{
    std::array<matrix4<float>, 16> m;
    m.fill(matrix4<float>::identity());
    return m;
}

// Limits are per stage and per axis, in degrees and millimetres. count is stageCount::none where
// no number of stages will do, and maxMovement is the largest move of a tooth in one stage, 0 if
// there is no result.
struct searchCase {
    std::string name;
    std::array<matrix4<float>, 16> target;
    point3<float> rotationLimits, translationLimits;
    std::uint64_t count;
    float maxMovement;
};

std::vector<searchCase> cases()
{
    std::vector<searchCase> list;
    const point3<float> rot{1, 1, 1}, trans{0.25f, 0.25f, 0.25f};
    // Equal positions still take one stage, not zero.
    list.push_back({"identical positions", identities(), rot, trans, 1, 0.0f});
    {
        auto m = identities();
        m[5] = matrix4<float>::translation({1.0f, 0, 0});
        list.push_back({"1 mm at 0.25 per stage", m, rot, trans, 4, 0.25f});
        // 1 / 0.3 = 3.33 goes up to 4 stages, which then move 0.25 each and not the permitted 0.3.
        list.push_back({"1 mm at 0.3 per stage", m, rot, {0.3f, 0.3f, 0.3f}, 4, 0.25f});
        list.push_back({"zero limits", m, {0, 0, 0}, {0, 0, 0}, stageCount::none, 0.0f});
        // The move is along x, so the zero limits on y and z do not matter.
        list.push_back({"a limit on another axis only", m, rot, {0.25f, 0, 0}, 4, 0.25f});
        // However small the move, zero limits are never met.
        auto small = identities();
        small[5] = matrix4<float>::translation({0.007f, 0.007f, 0});
        list.push_back({"0.01 mm with zero limits", small, {0, 0, 0}, {0, 0, 0}, stageCount::none, 0.0f});
    }
    {
        auto m = identities();
        m[3] = rotationAbout(3, {0, 0, 1}, 10.0f);
        // 10 / 2.5 is exactly 4, and rounding in the angle must not push it to 5. The movement is
        // 0 because the centre stays where it is.
        list.push_back({"10 degrees at exactly 2.5 per stage", m, {2.5f, 2.5f, 2.5f}, trans, 4, 0.0f});
        // 10 / 2.4 = 4.17, so a fifth stage is needed.
        list.push_back({"10 degrees at 2.4 per stage", m, {2.4f, 2.4f, 2.4f}, trans, 5, 0.0f});
    }
    {
        auto m = identities();
        m[2] = matrix4<float>::translation({0, 2.0f, 0});
        m[9] = rotationAbout(9, {1, 0, 0}, 9.0f);
        // The rotation needs 9 stages; the largest move, 2 mm, is then
        // 0.2222 per stage.
        list.push_back({"two teeth, the slower decides", m, rot, {0.5f, 0.5f, 0.5f}, 9, 0.223f});
    }
    {
        auto m = identities();
        m[1] = matrix4<float>::translation({0, 0, 200.0f});
        // 200 mm at 1 mm per stage would take 200 stages.
        list.push_back({"more than 127 stages", m, rot, {1, 1, 1}, stageCount::none, 0.0f});
        m = identities();
        m[15] = matrix4<float>::translation({0, 0, 200.0f});
        // Tooth 15 has no model, so its 200 mm do not count even against zero limits, and one
        // stage remains.
        list.push_back({"a tooth without model is skipped", m, {0, 0, 0}, {0, 0, 0}, 1, 0.0f});
    }
    return list;
}

} // namespace

TEST(stageCountSearch, countsAndMovementsForAnyNumberOfWorkers)
{
    const toothSegmentationDescriptor seg = jaw();
    for (const auto& c : cases()) {
        positionList positions;
        positions.add(identities());
        positions.add(c.target);
        for (unsigned int workers : {1u, 2u, 8u}) {
            SCOPED_TRACE(c.name + ", " + std::to_string(workers) + " workers");
            std::uint64_t count = 0;
            // Starts at -1, so a search that finds nothing still has to write the 0 expected of
            // it.
            float movement = -1;
            const bool found = computeParamFromNumberOfTransitionModels(positions, 0, 1, 0, count, movement, seg,
                                                                        c.rotationLimits, c.translationLimits, workers);
            EXPECT_EQ(count, c.count);
            EXPECT_EQ(found, c.count != stageCount::none);
            EXPECT_NEAR(movement, c.maxMovement, 1e-6f);
        }
    }
}

TEST(stageCountSearch, measuresFromARotatedStartLikeFromTheBase)
{
    // The same 1 mm step from a position where the tooth is already turned
    // and moved needs the same four stages.
    const toothSegmentationDescriptor seg = jaw();
    positionList positions;
    auto start = identities();
    start[4] = rotationAbout(4, {0, 0, 1}, 20.0f) * matrix4<float>::translation({0.5f, 0, 0});
    auto end = start;
    // Multiplied on the right, so the step comes after the turn and runs along the jaw's y axis,
    // not the tooth's turned one: 1 / 0.25 = 4 stages.
    end[4] = end[4] * matrix4<float>::translation({0, 1.0f, 0});
    positions.add(start);
    positions.add(end);
    std::uint64_t count = 0;
    float movement = 0;
    EXPECT_TRUE(computeParamFromNumberOfTransitionModels(positions, 0, 1, 0, count, movement, seg, {1, 1, 1},
                                                         {0.25f, 0.25f, 0.25f}, 2));
    EXPECT_EQ(count, 4u);
    EXPECT_NEAR(movement, 0.25f, 1e-6f);
    // The start once more, as position 2. With zero limits, a rounding remainder from comparing
    // two turned states would count as a move and leave no result.
    positions.add(start);
    EXPECT_TRUE(computeParamFromNumberOfTransitionModels(positions, 0, 2, 0, count, movement, seg, {0, 0, 0},
                                                         {0, 0, 0}, 2));
    EXPECT_EQ(count, 1u) << "identical turned positions";
}

TEST(stageCountSearch, toothMovementPerTooth)
{
    const toothSegmentationDescriptor seg = jaw();
    positionList positions;
    positions.add(identities());
    auto m = identities();
    // A 3-4-5 triangle, so the distance is exactly 5.
    m[0] = matrix4<float>::translation({3, 4, 0});
    m[1] = matrix4<float>::translation({0, 1, 0});
    m[15] = matrix4<float>::translation({9, 0, 0}); // no model
    positions.add(m);
    std::array<float, 16> perTooth{};
    float average = 0, maximum = 0;
    stageCount::measureToothMovement(positions, 0, 1, seg, perTooth, average, maximum);
    EXPECT_FLOAT_EQ(perTooth[0], 5.0f);
    EXPECT_FLOAT_EQ(perTooth[1], 1.0f);
    EXPECT_EQ(perTooth[15], 0.0f);
    EXPECT_FLOAT_EQ(maximum, 5.0f);
    // (5 + 1) / 14: the 12 teeth that stay put count in the average, the two without a model do
    // not.
    EXPECT_FLOAT_EQ(average, 6.0f / 14.0f);
}

