/*
 * Checks that copies of a mesh are independent and that its render buffer follows the cache,
 * render and discard cycle. A small hand-built sample supplies the vertices and faces, and a
 * recording renderer logs the draw calls so they can be compared as text. A renderer must be set
 * before cache() can succeed.
 */
#include "engine_types/mesh/mesh.h"

#include "engine_types/scene/recordingRenderer.h"

#include <gtest/gtest.h>

using NUX::MATH::point3;
using NUX::MESH::faceContainer;
using NUX::MESH::mesh;
using NUX::RENDERING::recordingRenderer;

namespace {

// A unit square as one quad and one triangle on top, with normals.
mesh sample()
{
    mesh m;
    m.vertices.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 2, 0}};
    m.vertices.normals.assign(5, point3<float>(0, 0, 1));
    m.faces.lists[faceContainer::QUADS] = {{0, 1, 2, 3}};
    m.faces.lists[faceContainer::TRIANGLES] = {{3, 2, 4}};
    m.values = {1, 2, 3};
    m.userValue = 7;
    // Must follow the positions; the fifth vertex stretches the box to a maximum of (1, 2, 0).
    m.computeBoundingBox();
    return m;
}

} // namespace

TEST(meshResource, copiesAreDeepAndCarryTheRenderer)
{
    recordingRenderer r;
    mesh a = sample();
    a.setRender(&r);
    mesh b = a;
    EXPECT_EQ(b.getRender(), &r);
    EXPECT_EQ(b.values, a.values);
    EXPECT_EQ(b.userValue, 7u);
    b.vertices.positions[0] = {9, 9, 9};
    b.faces.lists[faceContainer::QUADS][0][0] = 4;
    EXPECT_EQ(a.vertices.positions[0], (point3<float>(0, 0, 0)));
    EXPECT_EQ(a.faces.lists[faceContainer::QUADS][0][0], 0u);

    // Assigning through a reference to the same object must leave its arrays and box intact.
    mesh& self = a;
    a = self;
    EXPECT_EQ(a.vertices.positions.size(), 5u);
    EXPECT_EQ(a.box.pMax, (point3<float>(1, 2, 0)));

    mesh empty;
    empty.setRender(nullptr);
    mesh emptyCopy = empty;
    EXPECT_EQ(emptyCopy.getRender(), nullptr);
    EXPECT_TRUE(emptyCopy.vertices.positions.empty());
    EXPECT_TRUE(emptyCopy.box.isNull());
}

TEST(meshResource, cacheRenderDiscardAndBadIndices)
{
    mesh m = sample();
    EXPECT_FALSE(m.cache()); // no renderer
    m.render();              // nothing to draw on: no effect

    recordingRenderer r;
    m.setRender(&r);
    // The quad splits into two triangles and the triangle list adds one.
    EXPECT_EQ(m.triangleCount(), 3u);
    ASSERT_TRUE(m.cache());
    EXPECT_TRUE(m.isCached());
    // Corners are not shared between triangles: 3 x 3 = 9 vertices, and 9 x 3 coordinates = 27
    // values.
    EXPECT_EQ(m.buffer.vertexCount, 9u);
    ASSERT_FALSE(m.buffer.elements.empty());
    EXPECT_EQ(m.buffer.elements[0].data.size(), 27u);
    r.clearLog();
    m.render();
    ASSERT_FALSE(r.getLog().empty());
    EXPECT_EQ(r.getLog().back(), "renderGeometry 3 0 9");
    EXPECT_TRUE(m.discard());
    EXPECT_FALSE(m.isCached());

    // A face with an index past the vertices, and a two-corner face, are skipped.
    m.faces.lists[faceContainer::POLYGONS] = {{0, 1, 99, 3, 2}, {0, 1}};
    // Index 99 rejects the whole five-corner face, so its valid corners add no triangles either.
    EXPECT_EQ(m.triangleCount(), 3u);
    ASSERT_TRUE(m.cache());
    EXPECT_EQ(m.buffer.vertexCount, 9u);
    EXPECT_TRUE(m.clear());
    EXPECT_FALSE(m.isCached());
    EXPECT_TRUE(m.vertices.positions.empty());
    EXPECT_TRUE(m.box.isNull());
}
