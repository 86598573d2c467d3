// Sculpting: a stroke dragged over a flat patch raises a bump under the
// brush and nothing outside it; strokes undo and redo one at a time; the
// history's initial settings.
#include "engine_types/mesh/modifier/sculptModifier.h"

#include "tests/engine_types/mesh/manipulator/viewFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace NUX;
using namespace NUX::MESH::EDITING;
using namespace NUX::MESH::EDITING::MODIFIER;
using MANIPULATOR::point3f;

namespace {

// A flat 20 x 20 patch of unit cells at z = 0, facing up.
void flatPatch(editMeshNode& n)
{
    // Both loops run to 20 inclusive, giving 21 x 21 = 441 vertices, so the vertex at (i, j) has
    // index j * 21 + i. The tests rely on this order: 10 * 21 + 10 = 220 is the middle of the
    // patch.
    for (int j = 0; j <= 20; ++j)
        for (int i = 0; i <= 20; ++i)
            n.addVertex(float(i), float(j), 0.0f);
    for (ulong32 j = 0; j < 20; ++j)
        for (ulong32 i = 0; i < 20; ++i) {
            const ulong32 a = j * 21 + i;
            // In the first cell a is 0, and the triangles are 0, 1, 22 and 0, 22, 21. Both run
            // counter-clockwise seen from +z, which makes the patch face up.
            n.addTriFace(a, a + 1, a + 22);
            n.addTriFace(a, a + 22, a + 21);
        }
    n.computeVertexFaceNormalizedNormals(true);
}

ray3f downAt(float x, float y)
{
    ray3f r;
    r.origin[0] = x;
    r.origin[1] = y;
    r.origin[2] = 10.0f;
    r.direction[2] = -1.0f;
    return r;
}

// Returns copies, so a snapshot keeps its values while later strokes move the vertices.
std::vector<point3f> positions(const editMeshNode& n)
{
    std::vector<point3f> p;
    for (ulong32 v = 0; v < n.vn(); ++v)
        p.push_back(n.vPos(v));
    return p;
}

} // namespace

TEST(sculptDescriptor, startsEmptyWithItsHistoryLimitAndClears)
{
    sculptDescriptor d;
    // 67108864 is 64 MiB and 0xA00000 is 10 MiB: the two figures are separate and need not agree.
    EXPECT_EQ(d.history.numBytes.cV(), 67108864u);
    EXPECT_EQ(d.history.getMaxBytes(), 0xA00000u);
    EXPECT_TRUE(d.strokeNodes.empty() && d.strokeOffsets.empty() && d.strokeCounts.empty() &&
                d.vertexIndices.empty() && d.strokeDabs.empty());

    d.strokeNodes = {1};
    d.strokeOffsets = {0};
    d.strokeCounts = {2};
    d.vertexIndices = {4, 5};
    d.strokeDabs = {1};
    d.history.push(new sculptStrokeRecord);
    d.history.push(new sculptStrokeRecord);
    // Copied before the clear, so its two vertex indices must outlive the original's.
    sculptDescriptor copy(d);
    EXPECT_EQ(copy.vertexIndices, d.vertexIndices);
    d.clear();
    EXPECT_TRUE(d.history.getUndoStack().empty());
    EXPECT_TRUE(d.strokeNodes.empty() && d.strokeOffsets.empty() && d.strokeCounts.empty() &&
                d.vertexIndices.empty() && d.strokeDabs.empty());
    EXPECT_EQ(copy.vertexIndices.size(), 2u);
}

TEST(sculptModifier, aStrokeRaisesTheSurfaceUnderTheBrushAndUndoes)
{
    editMeshNode patch;
    flatPatch(patch);
    const std::vector<point3f> flat = positions(patch);
    sculptModifier s;
    s.setNode(&patch);
    s.radius = 3.0f;
    s.strength = 0.2f;

    // With radius 3 the stroke from x = 6 to 14 along y = 10 can reach x from 3 to 17 and y from 7
    // to 13.
    ray3f start = downAt(6.0f, 10.0f), end = downAt(14.0f, 10.0f);
    s.onMouseDragEnter(0, 0, start);
    EXPECT_TRUE(s.isDrag());
    for (int i = 1; i <= 8; ++i) {
        ray3f r = downAt(6.0f + float(i), 10.0f);
        s.onMouseDrag(0, 0, r);
    }
    s.onMouseDragLeave(0, 0, end);
    EXPECT_FALSE(s.isDrag());
    const std::vector<point3f> raised = positions(patch);

    // Raised along the stroke, nowhere beyond the brush; pushed mostly up.
    EXPECT_GT(patch.vPos(10 * 21 + 10).z, 0.3f);
    for (ulong32 v = 0; v < patch.vn(); ++v) {
        const point3f& p = patch.vPos(v);
        // Sideways drift must stay below half the height gained. The 1e-3 keeps the strict
        // comparison true for a vertex that did not move, where it reads 0 < 0.0005.
        EXPECT_LT(std::fabs(p.x - flat[v].x), 0.5f * (p.z + 1e-3f));
        EXPECT_GE(p.z, 0.0f);
        const float dy = std::fabs(p.y - 10.0f);
        // Outside the stroke's bounding rectangle the height must be exactly 0, since those
        // vertices are not to be touched at all.
        if (dy >= 3.0f || p.x <= 3.0f || p.x >= 17.0f) {
            EXPECT_EQ(p.z, 0.0f) << v;
        }
    }
    ASSERT_EQ(s.getDescriptor()->strokeCounts.size(), 1u);
    EXPECT_GT(s.getDescriptor()->strokeDabs.front(), 4u);

    // A second stroke, pulling in.
    s.invert = true;
    ray3f at = downAt(10.0f, 4.0f);
    // Pressing and releasing with no move between must already dent the surface. Centred at y = 4,
    // this brush ends at y = 7, where the first stroke's reach begins.
    s.onMouseDragEnter(0, 0, at);
    s.onMouseDragLeave(0, 0, at);
    EXPECT_LT(patch.vPos(4 * 21 + 10).z, 0.0f);

    // Two strokes need exactly two undos however many dabs they held, and the third finds nothing
    // left.
    ASSERT_TRUE(s.undo());
    EXPECT_EQ(positions(patch), raised);
    ASSERT_TRUE(s.undo());
    EXPECT_EQ(positions(patch), flat);
    EXPECT_FALSE(s.undo());
    ASSERT_TRUE(s.redo());
    EXPECT_EQ(positions(patch), raised);
}

TEST(sculptModifier, smoothingFlattensABumpAndDisplacementIsLimited)
{
    editMeshNode patch;
    flatPatch(patch);
    patch.vPos(10 * 21 + 10).z = 2.0f;
    sculptModifier s;
    s.setNode(&patch);
    s.radius = 2.5f;
    s.smoothing = true;
    s.applyDab({10, 10, 0}, {0, 0, 1});
    EXPECT_LT(patch.vPos(10 * 21 + 10).z, 2.0f);

    editMeshNode other;
    flatPatch(other);
    sculptModifier limited;
    limited.setNode(&other);
    limited.radius = 3.0f;
    limited.strength = 1.0f;
    limited.maxDisplacement = 0.1f;
    ray3f r = downAt(10.0f, 10.0f);
    // The five dabs fall on one spot within a single open stroke, so their effects pile up against
    // the limit.
    limited.onMouseDragEnter(0, 0, r);
    for (int i = 0; i < 5; ++i)
        limited.applyDab({10, 10, 0}, {0, 0, 1});
    limited.onMouseDragLeave(0, 0, r);
    // The ceiling checked is 0.3, which is maxDisplacement 0.1 times radius 3, plus a rounding
    // allowance.
    for (ulong32 v = 0; v < other.vn(); ++v)
        EXPECT_LE(other.vPos(v).z, 0.3f + 1e-5f);

    // Nothing to sculpt: a drag does nothing.
    sculptModifier idle;
    idle.onMouseDragEnter(0, 0, r);
    EXPECT_FALSE(idle.isDrag());
}
