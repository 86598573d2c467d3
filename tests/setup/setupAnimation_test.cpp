// Setup playback: one frame per setup position, the teeth moved along the
// interpolated pose and the gingiva blended between the two frames of the
// time value's segment.
#include "setup/setupAnimation.h"

#include "setup/setupDescriptor.h"
#include "tests/setup/setupFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// The teeth that boxTeeth fills; the first is moved by the layers, the second serves as the
// control.
constexpr int movedTooth = 3, stillTooth = 4;

// A gingiva of `extra` + 3 vertices, shifted by 10 per position.
editMeshNode gingivaOf(int position, int extra = 0)
{
    editMeshNode node;
    auto& mesh = *node.getEditMesh();
    // Vertex v of position p lies at (v + 10p, v * v, p), so vertex 2 of position 1 is at (12, 4,
    // 1). The square keeps the three corners of the face off one line.
    for (int v = 0; v < 3 + extra; ++v)
        mesh.addVertex(point3<float>{float(v + 10 * position), float(v * v), float(position)});
    mesh.addTriFace(0, 1, 2);
    return node;
}

// Takes the middle of the bounding box, not the mean of the vertices. For tooth 3, a box from (0,
// 0, -1) to (4, 3, 1), that is (2, 1.5, 0).
point3<float> centreOf(const editMeshNode& tooth)
{
    const auto box = tooth.getEditMesh()->computeBoundingBox();
    return (box.min + box.max) * 0.5f;
}

// Three positions: tooth 3 moved 2 mm along x in the first layer, 4 mm and
// turned a quarter about z (about its centre) in the second; tooth 4 never
// moves. The time line holds one model of type 0 per position with a stage
// of type 2 between them.
struct playback : ::testing::Test {
    void SetUp() override
    {
        // A test may call SetUp a second time after changing extraVertices, so the setup starts
        // empty here; otherwise layers and models would pile up.
        setup = setupDescriptor();
        setup.segmentation = setuptest::boxTeeth();
        centre = centreOf(setup.segmentation.teeth[movedTooth]);
        // The left factor acts first: the centre goes to the origin, the turn is made there, and
        // the centre goes back. The 4 mm shift in the second pose then follows the turn.
        const matrix4<float> turn = matrix4<float>::translation(-centre) *
                                    matrix4<float>::rotation({0, 0, 1}, float(M_PI / 2)) *
                                    matrix4<float>::translation(centre);
        const matrix4<float> poses[2] = {matrix4<float>::translation({2, 0, 0}),
                                         turn * matrix4<float>::translation({4, 0, 0})};
        for (const auto& pose : poses) {
            auto& layer = setup.virtualSetup.layers.emplace_back();
            for (auto& s : layer.toothStates) s.reset();
            layer.toothStates[movedTooth].transform(pose);
        }
        for (int position = 0; position < 3; ++position) {
            // The stages between make the list run 0, 2, 0, 2, 0 in types, so position j sits at
            // index 2 * j. The tests compare stageIndex with that.
            if (position > 0) {
                auto& between = setup.timeLine.transitionModels.emplace_back();
                between.Type = 2;
                // This gingiva lies near x = 990, far from the others, so a frame wrongly built
                // from a stage between would show at once.
                between.model[0] = gingivaOf(99);
            }
            auto& m = setup.timeLine.transitionModels.emplace_back();
            m.Type = 0;
            m.LayerIndexTo = std::uint64_t(position);
            m.model[0] = gingivaOf(position, position == 2 ? extraVertices : 0);
        }
    }
    // Gives the place where a point of the unmoved tooth 3 is shown at the current time value.
    point3<float> shown(const setupAnimation& a, std::uint32_t jaw, const point3<float>& p) const
    {
        return a.currentFrameData(jaw)->toothMatrices[movedTooth].transformPoint(p);
    }
    setupDescriptor setup;
    point3<float> centre;
    // Added to the last position's gingiva alone. It is read in SetUp, so a test that changes it
    // has to call SetUp again.
    int extraVertices = 0;
};

void expectNear(const point3<float>& a, const point3<float>& b, const char* what)
{
    EXPECT_LT((a - b).length(), 1e-4f) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") against ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

TEST_F(playback, timeValuesPickTheSegmentAndBlendTeethAndGingiva)
{
    setupAnimation a;
    a.loadJaw(setup, 1);
    EXPECT_FALSE(a.hasFrames(0));
    ASSERT_EQ(a.frameCount(1), 3u);
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(a.frameAt(1, j)->layerTo, j);
        EXPECT_EQ(a.frameAt(1, j)->stageIndex, 2 * j);
    }
    const point3<float> arm = centre + point3<float>{1, 0, 0};
    const matrix4<float> last = setup.virtualSetup.layers.back().toothStates[movedTooth].getCurrentMatrix();
    // The arm as seen from the moved centre. Taking the difference removes the shift and leaves
    // the quarter turn, a unit vector at right angles to x.
    const point3<float> fullTurn = last.transformPoint(arm) - last.transformPoint(centre);
    // The sum of two unit vectors at right angles points midway between them. Scaled back to
    // length 1 it is the 45 degree direction, whichever way the quarter turn goes.
    point3<float> halfTurn = point3<float>{1, 0, 0} + fullTurn;
    halfTurn = halfTurn * (1.0f / halfTurn.length());

    struct row {
        // Three frames make two segments over 0 to 1, so b * 2 gives frame and fraction: 0.75
        // becomes 1.5, frame 1 at 0.5. A value on a border belongs to the segment it ends: 0.5 is
        // frame 0 at 1, not frame 1 at 0.
        float b;
        std::size_t frame;
        float t;
        point3<float> centreAt, armAt;
    } rows[] = {
        {0.25f, 0, 0.5f, centre + point3<float>{1, 0, 0}, arm + point3<float>{1, 0, 0}},
        {0.5f, 0, 1.0f, centre + point3<float>{2, 0, 0}, arm + point3<float>{2, 0, 0}},
        {0.75f, 1, 0.5f, centre + point3<float>{3, 0, 0}, centre + point3<float>{3, 0, 0} + halfTurn},
        {1.0f, 1, 1.0f, centre + point3<float>{4, 0, 0}, centre + point3<float>{4, 0, 0} + fullTurn},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.b);
        a.setT(r.b);
        EXPECT_EQ(a.currentFrame(1), r.frame);
        EXPECT_FLOAT_EQ(a.currentFraction(1), r.t);
        expectNear(shown(a, 1, centre), r.centreAt, "centre");
        expectNear(shown(a, 1, arm), r.armAt, "arm");
        // The tooth that never moves keeps its place.
        EXPECT_EQ(a.currentFrameData(1)->toothMatrices[stillTooth], matrix4<float>::identity());
        // Gingiva vertex k between those of the two frames' meshes.
        const editMeshNode& g = a.displayMesh(1);
        ASSERT_EQ(g.vn(), 3u);
        for (NUX::ulong32 k = 0; k < 3; ++k) {
            // At b = 0.75 vertex 2 starts from 2 + 10 = 12 and is expected halfway to 22, at x =
            // 17 with z = 1.5.
            const float from = float(k + 10 * r.frame);
            EXPECT_NEAR(g.vPos(k).x, from + 10.0f * r.t, 1e-4f) << k;
            EXPECT_NEAR(g.vPos(k).z, float(r.frame) + r.t, 1e-4f) << k;
        }
    }
}

TEST_F(playback, timeValueZeroMovesNothingAndResetEmptiesThePlayback)
{
    setupAnimation a;
    a.loadJaw(setup, 0);
    a.setT(0.75f);
    const matrix4<float> before = a.currentFrameData(0)->toothMatrices[movedTooth];
    const point3<float> vertex = a.displayMesh(0).vPos(0);
    // A time value of zero is expected to change nothing: the playback stays on frame 1, where
    // 0.75 put it, and does not go back to the start.
    a.setT(0.0f);
    EXPECT_EQ(a.currentFrame(0), 1u);
    EXPECT_EQ(a.currentFrameData(0)->toothMatrices[movedTooth], before);
    EXPECT_EQ(a.displayMesh(0).vPos(0), vertex);
    a.reset();
    EXPECT_FALSE(a.hasFrames(0));
    EXPECT_EQ(a.currentFrameData(0), nullptr);
    EXPECT_EQ(a.displayMesh(0).vn(), 0u);
}

TEST_F(playback, unlikeGingivaStaysAsTheFirstFrameWhileTheTeethMove)
{
    // The last position now has five gingiva vertices against three in the one before, so the two
    // meshes have no vertex by vertex match to blend.
    extraVertices = 2;
    SetUp();
    setupAnimation a;
    a.loadJaw(setup, 0);
    a.setT(0.75f);
    expectNear(shown(a, 0, centre), centre + point3<float>{3, 0, 0}, "centre");
    ASSERT_EQ(a.displayMesh(0).vn(), 3u);
    // The second segment starts at position 1, whose vertex 0 has x = 10. A blend at 0.5 would
    // have given 15.
    EXPECT_FLOAT_EQ(a.displayMesh(0).vPos(0).x, 10.0f);
}

TEST_F(playback, aJawWithoutAValidTimeLineGetsNoFrames)
{
    // Just the first position is left, which gives no segment to play.
    setup.timeLine.transitionModels.resize(1);
    setupAnimation a;
    a.loadJaw(setup, 0);
    a.setT(0.5f);
    EXPECT_FALSE(a.hasFrames(0));
    EXPECT_EQ(a.displayMesh(0).vn(), 0u);
}

} // namespace
