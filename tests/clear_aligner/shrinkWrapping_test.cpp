// The small members of the shrink-wrap computation.
#include "clear_aligner/shrinkWrapping.h"
#include "engine_types/mesh/editMeshNode.h"

#include <gtest/gtest.h>

namespace {

using NUX::CADENGINE::shrinkWrappingComputation;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

struct probe : shrinkWrappingComputation {
    using shrinkWrappingComputation::computeBoundaryVMask;
    using shrinkWrappingComputation::extractSurfaceFromVMask;
    using shrinkWrappingComputation::getDisplacementVector;
    using shrinkWrappingComputation::smoothStep;
    using shrinkWrappingComputation::smoothStepOpt;
};

// Two triangles of a unit square at height y = 0 plus a third one above.
editMeshNode strip()
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    m.addVertex({0, 0, 0});
    m.addVertex({1, 0, 0});
    m.addVertex({1, 0, 1});
    m.addVertex({0, 0, 1});
    m.addVertex({0, 2, 0});
    m.addTriFace(0, 1, 2);
    m.addTriFace(0, 2, 3);
    m.addTriFace(0, 4, 1);
    m.computeEVEF();
    return n;
}

TEST(shrinkWrappingSmall, smoothStepsAndDisplacement)
{
    probe p;
    for (float x : {-1.0f, 0.0f}) {
        EXPECT_EQ(p.smoothStepOpt(2, 0.5f, x), 0);
        EXPECT_EQ(p.smoothStep(2, 0.5f, x), 1);
    }
    for (float x : {2.0f, 3.0f}) {
        EXPECT_EQ(p.smoothStepOpt(2, 0.5f, x), 1);
        EXPECT_EQ(p.smoothStep(2, 0.5f, x), 0);
    }
    EXPECT_FLOAT_EQ(p.smoothStepOpt(2, 0.5f, 1), 0.5f);
    EXPECT_FLOAT_EQ(p.smoothStep(2, 0.5f, 1), 0.5f);
    float mag = 0;
    point3<float> d;
    p.getDisplacementVector({0, 0, 1}, 2, 3, 0.5f, 2, 1, mag, d);
    EXPECT_FLOAT_EQ(mag, 3.0f);
    EXPECT_FLOAT_EQ(d.z, 3.0f);
}

TEST(shrinkWrappingSmall, maskedFacesBordersAndTheCutPlane)
{
    editMeshNode n = strip();
    probe p;
    std::vector<std::uint8_t> mask{1, 0, 1, 0, 0};
    std::vector<unsigned> faces{9};
    p.extractSurfaceFromVMask(n, mask, 1, faces);
    EXPECT_EQ(faces, (std::vector<unsigned>{0, 1, 2})); // each once though two corners match
    p.extractSurfaceFromVMask(n, mask, 7, faces);
    EXPECT_TRUE(faces.empty());

    std::vector<std::uint8_t> border;
    p.computeBoundaryVMask(n, border);
    EXPECT_EQ(border, (std::vector<std::uint8_t>{1, 1, 1, 1, 1}));

    // y > 1 is beyond: the face touching vertex 4 goes.
    EXPECT_TRUE(NUX::CADENGINE::deleteFacesBeyondPlane(n, NUX::MATH::plane3<float>({0, 1, 0}, -1)));
    EXPECT_EQ(n.getEditMesh()->liveFn(), 2u);
    EXPECT_TRUE(n.getEditMesh()->isFaceDeleted(2));

    shrinkWrappingComputation::sameYOnlyEdgeCollapseFunctor sameY;
    editMeshNode fresh = strip();
    auto& m = *fresh.getEditMesh();
    int flat = 0, steep = 0;
    for (unsigned e = 0; e < m.en(); ++e)
        (sameY.canCollapse(m, e) ? flat : steep)++;
    EXPECT_EQ(flat, 5);  // the square's edges
    EXPECT_EQ(steep, 2); // the two up to vertex 4
}

} // namespace
