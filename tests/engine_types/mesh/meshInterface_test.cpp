// The mesh interface's operations on small fixtures: primitives closed and
// facing outward, the plane cut of a box, sphere and rectangle selection,
// picking through a captured view, back faces, border marks, inflation and
// the clean-ups reached through the interface.
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/triMesh.h"
#include "engine_types/scene/recordingRenderer.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

using namespace NUX;
using NUX::MESH::meshInterface;
using NUX::MESH::EDITING::editMeshNode;
using point3f = MATH::point3<float>;

namespace {

// Each undirected edge of the live faces with the number of faces on it and
// the sum of its directions (0 when the two faces run it both ways).
struct edgeUse {
    int faces = 0;
    int direction = 0;
};

std::map<std::pair<ulong32, ulong32>, edgeUse> edges(const meshInterface& m)
{
    std::map<std::pair<ulong32, ulong32>, edgeUse> use;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        for (ulong32 i = 0; i < m.f2vNum(f); ++i) {
            const ulong32 a = m.fV(f, i), b = m.fV(f, (i + 1) % m.f2vNum(f));
            edgeUse& e = use[{std::min(a, b), std::max(a, b)}];
            ++e.faces;
            e.direction += a < b ? 1 : -1;
        }
    }
    return use;
}

// Signed volume of the live faces (positive for a closed outward surface).
double volume(const meshInterface& m)
{
    double v = 0;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const point3f a = m.vPos(m.fV(f, 0)), b = m.vPos(m.fV(f, 1)), c = m.vPos(m.fV(f, 2));
        v += double(a.dot(b.cross(c))) / 6.0;
    }
    return v;
}

bool closedAndConsistent(const meshInterface& m)
{
    for (const auto& [edge, use] : edges(m))
        if (use.faces != 2 || use.direction != 0)
            return false;
    return !edges(m).empty();
}

} // namespace

TEST(meshInterface, primitiveMakersGiveClosedOutwardSurfaces)
{
    constexpr double pi = 3.14159265358979323846;
    struct primitive {
        const char* name;
        std::function<void(meshInterface&)> make;
        double volume; // exact solid, or that of its inscribed polyhedron
        double tolerance;
    };
    const primitive cases[] = {
        {"cube", [](meshInterface& m) { m.makeCube(); }, 1.0, 1e-6},
        {"sphere", [](meshInterface& m) { m.makeSphere(24, 48); }, 4.0 / 3.0 * pi, 0.05},
        {"cylinder", [](meshInterface& m) { m.makeCylinder(64, 3, 1.0f, 1.0f, 2.0f); }, pi * 2.0, 0.02},
        {"cone", [](meshInterface& m) { m.makeCone(64, 1.0f, 0.0f, 3.0f); }, pi, 0.02},
        {"truncated cone", [](meshInterface& m) { m.makeCone(64, 2.0f, 1.0f, 1.0f); }, pi / 3.0 * 7.0, 0.02},
        {"cone pointing down", [](meshInterface& m) { m.makeCylinder(32, 2, 0.0f, 1.0f, 3.0f); }, pi, 0.03},
    };
    for (const primitive& p : cases) {
        editMeshNode node;
        node.addVertex(9, 9, 9); // replaced by the primitive
        p.make(node);
        EXPECT_TRUE(closedAndConsistent(node)) << p.name;
        EXPECT_NEAR(volume(node), p.volume, p.volume * p.tolerance) << p.name;
        EXPECT_EQ(node.removeUnReferenceVertex(), 0u) << p.name << ": no stray vertex";
        EXPECT_TRUE(node.hasVN()) << p.name;
        // Outward: the vertex normals of these convex solids point away
        // from the axis (or centre).
        for (ulong32 v = 0; v < node.vn(); ++v) {
            const point3f pos = node.vPos(v);
            const point3f out = std::string(p.name) == "sphere" ? pos : point3f(pos.x, pos.y, 0.0f);
            if (out.length() > 1e-3f) {
                EXPECT_GE(node.vNor(v).dot(out), -1e-3f) << p.name << " vertex " << v;
            }
        }
    }
}

TEST(meshInterface, quadsFaceAlongThePlaneNormalAndMarkTheirBorder)
{
    editMeshNode quad;
    quad.makeQuad(MATH::plane3<float>({0, 0, 2}, -6.0f), 4.0f); // z = 3
    ASSERT_EQ(quad.vn(), 4u);
    ASSERT_EQ(quad.fn(), 2u);
    for (ulong32 v = 0; v < 4; ++v) {
        EXPECT_NEAR(quad.vPos(v).z, 3.0f, 1e-6f);
        EXPECT_NEAR(std::fabs(quad.vPos(v).x), 2.0f, 1e-6f);
        EXPECT_GT(quad.vNor(v).z, 0.99f);
    }
    std::vector<std::uint8_t> marks;
    quad.markBoundaryVertex(marks);
    EXPECT_EQ(marks, std::vector<std::uint8_t>(4, 1));

    editMeshNode cube;
    cube.makeCube();
    std::vector<bool> border;
    cube.markBorderVertex(border);
    EXPECT_EQ(border, std::vector<bool>(8, false)) << "a closed surface has no border";
}

TEST(meshInterface, thePlaneCutOfABoxIsItsCrossSection)
{
    editMeshNode cube;
    cube.makeCube();
    std::vector<std::pair<point3f, point3f>> segments;
    ASSERT_TRUE(cube.getPlaneIntersect(MATH::plane3<float>({0, 0, 1}, -0.25f), segments));
    // The square x, y in [-0.5, 0.5] at z = 0.25: total length 4, on the plane.
    double length = 0;
    for (const auto& [a, b] : segments) {
        EXPECT_NEAR(a.z, 0.25f, 1e-6f);
        EXPECT_NEAR(b.z, 0.25f, 1e-6f);
        EXPECT_NEAR(std::max(std::fabs(a.x), std::fabs(a.y)), 0.5f, 1e-6f) << "on the side of the box";
        length += (b - a).length();
    }
    EXPECT_NEAR(length, 4.0, 1e-5);
    EXPECT_FALSE(cube.getPlaneIntersect(MATH::plane3<float>({0, 0, 1}, -2.0f), segments)) << "above the box";
    EXPECT_TRUE(segments.empty());
}

TEST(meshInterface, sphereSelectionTakesTheFacesTheSphereMeets)
{
    editMeshNode sphere;
    sphere.makeSphere(16, 32);
    const MATH::sphere3<float> probe({0, 0, 1}, 0.4f);
    const ulong32 n = sphere.selectFacesWithSphere(probe, false);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(sphere.getSelFn(), n);
    EXPECT_EQ(sphere.getSelectedFaces().size(), n);
    for (ulong32 f = 0; f < sphere.fn(); ++f) {
        // Faces wholly below z = 0.5 lie farther than 0.4 from the north pole.
        float top = -2;
        for (ulong32 i = 0; i < 3; ++i)
            top = std::max(top, sphere.vPos(sphere.fV(f, i)).z);
        if (top < 0.85f) {
            EXPECT_FALSE(sphere.isFaceSelected(f)) << f;
        }
        if (sphere.isFaceSelected(f) == false)
            continue;
        EXPECT_GT(top, 0.5f);
    }
    EXPECT_EQ(sphere.selectFacesWithSphere(probe, false), 0u) << "already selected";
    EXPECT_EQ(sphere.selectFacesWithSphere(probe, true), n) << "deselects the same faces";
    EXPECT_EQ(sphere.getSelFn(), 0u);
    EXPECT_EQ(sphere.selectFacesWithSphere(MATH::sphere3<float>(), false), 0u) << "a null sphere";

    std::vector<ulong32> met;
    EXPECT_TRUE(sphere.getSphereIntersect(probe, met));
    EXPECT_EQ(met.size(), n);
    editMeshNode cap;
    EXPECT_TRUE(sphere.getSphereIntersect(probe, &cap));
    EXPECT_EQ(cap.fn(), n);
}

TEST(meshInterface, aCapturedViewPicksAndSelectsByScreenRectangle)
{
    // A camera 10 in front of the origin on +z looking down -z, 100 px square.
    RENDERING::recordingRenderer r;
    RENDERING::cameraState camera;
    camera.initProjectionMatrix(true, 60.0f, 1.0f, 1.0f, 100.0f);
    camera.initViewMatrix(MATH::matrix4<float>::getLookAtLH({0, 0, 10}, {0, 0, 0}, {0, 1, 0}));
    r.setCameraState(camera);
    RENDERING::RENDERSTATE::viewportstate vp;
    vp.width = 100;
    vp.height = 100;
    r.setViewportState(vp);
    RENDERING::renderingContext context(&r);

    editMeshNode cube;
    cube.makeCube();
    point3f o, d, hit;
    EXPECT_FALSE(cube.pickRay(50, 50, o, d)) << "no view captured yet";
    cube.updateRenderMatrix(&context);
    ASSERT_TRUE(cube.pickRay(50, 50, o, d));
    EXPECT_NEAR(d.z, -1.0f, 1e-4f) << "looks down -z";
    ulong32 face = 0;
    ASSERT_TRUE(cube.getRayIntersect(50.0f, 50.0f, hit, face));
    EXPECT_NEAR(hit.z, 0.5f, 1e-4f) << "the front side of the cube";
    EXPECT_FALSE(cube.getRayIntersect(2.0f, 2.0f, hit)) << "a corner of the view misses";
    EXPECT_TRUE(cube.getRayIntersect(MATH::ray3<float>({0.1f, 0.2f, -5}, {0, 0, 1}), hit));
    EXPECT_NEAR(hit.z, -0.5f, 1e-5f);

    // The front face's two triangles face the eye; the back side's do not.
    for (ulong32 f = 0; f < cube.fn(); ++f) {
        const point3f n = (cube.vPos(cube.fV(f, 1)) - cube.vPos(cube.fV(f, 0)))
                              .cross(cube.vPos(cube.fV(f, 2)) - cube.vPos(cube.fV(f, 0)));
        if (std::fabs(n.z) > 0.5f) {
            EXPECT_EQ(cube.isABackFace(f, cube.viewport, cube.camera, cube.transform), n.z < 0) << f;
        }
    }

    // The whole view selects the faces whose centres project inside it.
    EXPECT_EQ(cube.selectFacesWithRect(0, 0, 100, 100, false), cube.fn());
    cube.deselectAllFaces();
    EXPECT_EQ(cube.selectFacesWithRect(0, 0, 10, 10, false), 0u);
}

TEST(meshInterface, inflationMovesAlongTheNormalsAndCleanUpsWorkThroughTheInterface)
{
    editMeshNode node;
    node.makeSphere(12, 24);
    meshInterface& m = node;
    m.inflate(0.5f, true);
    // Vertex normals average the faces around, so they are nearly radial.
    for (ulong32 v = 0; v < m.vn(); ++v)
        EXPECT_NEAR(m.vPos(v).length(), 1.5f, 1e-3f);

    // A second, small piece: removed by the isolated-piece clean-up.
    const ulong32 base = m.vn();
    m.addVertex(5, 5, 5);
    m.addVertex(6, 5, 5);
    m.addVertex(5, 6, 5);
    m.addTriFace(base, base + 1, base + 2);
    m.computeFaceFaceTopology();
    EXPECT_EQ(m.removeIsolatePieces(10), 1u);
    EXPECT_TRUE(m.isFaceDeleted(m.fn() - 1));
    EXPECT_EQ(m.removeFaceOutOfRangeArea(0.0f, 1e9f), 0u);
    EXPECT_GT(m.removeFaceOutOfRangeArea(1e8f, 1e9f), 0u) << "every face is smaller";
}

TEST(meshInterface, everyMeshCarriesItsRenderStates)
{
    editMeshNode node;
    meshInterface& m = node;
    ASSERT_NE(m.getMeshMaterial(), nullptr);
    EXPECT_EQ(m.getRenderFlags(), meshInterface::RENDER_FACES);
    EXPECT_EQ(node.getSurfaceDisplayMode(), meshInterface::MESH_SHADING_SMOOTH);
    m.setRenderMode(meshInterface::MESH_SHADING_WIRE);
    EXPECT_EQ(node.getSurfaceDisplayMode(), meshInterface::MESH_SHADING_WIRE);
    m.getMeshMaterial()->material.diffuse = CORE::color(10, 20, 30, 100);
    EXPECT_TRUE(m.isTranslucent());
    // A copy has its own states.
    editMeshNode copy(node);
    copy.getMeshMaterial()->material.diffuse = CORE::color(1, 2, 3, 255);
    EXPECT_TRUE(m.isTranslucent());
    EXPECT_FALSE(copy.isTranslucent());
    node.setFaceSelectionColor({1, 2, 3, 4});
    EXPECT_EQ(node.faceSelectionColor.cV(), (MESH::vertexColor{1, 2, 3, 4}));
}

// The two-index forms of vPos, vNor and vCol name corner i of face f: the
// same storage as the per-vertex form of that corner's vertex, writable and
// read-only alike, on both mesh classes (quads on the node, triangles on the
// triangle mesh).
TEST(meshInterface, perCornerAccessorsReachTheCornersVertex)
{
    editMeshNode node;
    MESH::POSTPROCESSING::triMesh tri;
    for (meshInterface* m : std::initializer_list<meshInterface*>{&node, &tri}) {
        SCOPED_TRACE(m == &node ? "editMeshNode" : "triMesh");
        m->makeCube();
        m->computeVertexFaceNormalizedNormals(true);
        m->setVertexColor(10, 20, 30, 255);
        const meshInterface& c = *m;
        ASSERT_GT(c.fn(), 0u);
        for (ulong32 f = 0; f < c.fn(); ++f)
            for (ulong32 i = 0; i < c.f2vNum(f); ++i) {
                const ulong32 v = c.fV(f, i);
                EXPECT_EQ(&m->vPos(f, i), &m->vPos(v));
                EXPECT_EQ(&c.vPos(f, i), &c.vPos(v));
                EXPECT_EQ(&m->vNor(f, i), &m->vNor(v));
                EXPECT_EQ(&c.vNor(f, i), &c.vNor(v));
                EXPECT_EQ(&m->vCol(f, i), &m->vCol(v));
                EXPECT_EQ(&c.vCol(f, i), &c.vCol(v));
            }

        // A write through one face's corner is seen through every face that
        // shares the vertex, and only there.
        const ulong32 moved = c.fV(0, 1);
        m->vPos(0, 1) = point3f(7, 8, 9);
        m->vCol(0, 1) = MESH::vertexColor{1, 2, 3, 4};
        int sharing = 0;
        for (ulong32 f = 0; f < c.fn(); ++f)
            for (ulong32 i = 0; i < c.f2vNum(f); ++i) {
                const bool same = c.fV(f, i) == moved;
                sharing += same;
                EXPECT_EQ(c.vPos(f, i) == point3f(7, 8, 9), same) << f << "," << i;
                EXPECT_EQ(c.vCol(f, i) == (MESH::vertexColor{1, 2, 3, 4}), same) << f << "," << i;
            }
        EXPECT_GE(sharing, 3); // a cube corner joins three sides
    }

    // On the node itself, vCol with a layer stays the per-layer colour: the
    // interface's two-index form is the corner's colour in the active layer.
    node.vCol(node.fV(0, 1), meshInterface::VERTEX_COLOR_LAYER_1) = MESH::vertexColor{200, 0, 0, 255};
    const meshInterface& asInterface = node;
    EXPECT_EQ(asInterface.vCol(0, 1), (MESH::vertexColor{1, 2, 3, 4}));
    EXPECT_EQ(node.vCol(node.fV(0, 1), meshInterface::VERTEX_COLOR_LAYER_1), (MESH::vertexColor{200, 0, 0, 255}));
}
