// Setup playback: the frames of a jaw are its time line's stages, t picks
// the nearest one and the display mesh holds that stage's gingiva.
#include "setup/setupAnimation.h"

#include "setup/setupDescriptor.h"

#include <gtest/gtest.h>

using NUX::MATH::matrix4;
using NUX::MESH::EDITING::editMeshNode;

TEST(setupAnimation, tPicksTheNearestStageOfEachJawAndResetEmptiesIt)
{
    setupDescriptor setup;
    for (int s = 0; s < 3; ++s) {
        transitionModelDescriptor& m = setup.timeLine.transitionModels.emplace_back();
        m.LayerIndexTo = std::uint64_t(s);
        m.toothMatrices[0] = matrix4<float>::translation({float(s), 0, 0});
        m.model.add(editMeshNode(), u"");
        auto& mesh = *m.model[0].getEditMesh();
        for (int v = 0; v <= s + 2; ++v)
            mesh.addVertex(NUX::MATH::point3<float>{float(v), float(v * v), 0});
        mesh.addTriFace(0, 1, 2);
    }
    setupAnimation a;
    a.loadJaw(setup, 1);
    EXPECT_FALSE(a.hasFrames(0));
    ASSERT_EQ(a.frameCount(1), 3u);
    struct row {
        float t;
        std::size_t frame;
    } rows[] = {{0.0f, 0}, {0.2f, 0}, {0.3f, 1}, {0.74f, 1}, {0.76f, 2}, {1.0f, 2}, {7.0f, 2}, {-1.0f, 0}};
    for (const row& r : rows) {
        a.setT(r.t);
        EXPECT_EQ(a.currentFrame(1), r.frame) << r.t;
        EXPECT_EQ(a.currentFrameData(1)->layerTo, r.frame);
        EXPECT_EQ(a.displayMesh(1).vn(), r.frame + 3) << r.t;
    }
    a.reset();
    EXPECT_FALSE(a.hasFrames(1));
    EXPECT_EQ(a.currentFrameData(1), nullptr);
    EXPECT_EQ(a.displayMesh(1).vn(), 0u);
}
