// The OpenGL renderer's projection, pick ray and face picking work from its
// current camera and viewport alone, without a GL context.
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/rendering/renderContext.h"
#include "tests/engine_types/rendering/renderGLView.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

using namespace NUX;
using NUX::RENDERING::renderGL;

namespace {
struct headlessRenderer : ::testing::Test {
    void SetUp() override
    {
        gl.setCameraState(renderGLTest::frontCamera(0.0f, 0.0f, 0.0f, 100.0f, 40.0f));
        gl.setViewportState(renderGLTest::squareViewport(200));
    }
    renderGL gl;
};
} // namespace

TEST_F(headlessRenderer, projectsUnprojectsAndCastsRaysWithoutAContext)
{
    EXPECT_EQ(gl.gethRC(), nullptr);
    // The point looked at lands in the viewport's centre; up is up on screen
    // and the patient's left (+x) is on the right.
    MATH::point3<float> s;
    ASSERT_TRUE(gl.project({0.0f, 0.0f, 0.0f}, s));
    EXPECT_NEAR(s.x, 100.0f, 1e-3f);
    EXPECT_NEAR(s.y, 100.0f, 1e-3f);
    EXPECT_GT(s.z, 0.0f);
    EXPECT_LT(s.z, 1.0f);
    MATH::point3<float> above, right;
    ASSERT_TRUE(gl.project({0.0f, 0.0f, 5.0f}, above));
    ASSERT_TRUE(gl.project({5.0f, 0.0f, 0.0f}, right));
    EXPECT_LT(above.y, 100.0f);
    EXPECT_GT(right.x, 100.0f);

    MATH::point3<float> back;
    ASSERT_TRUE(gl.unproject(s, back));
    EXPECT_NEAR(back.x, 0.0f, 1e-3f);
    EXPECT_NEAR(back.y, 0.0f, 1e-2f);
    EXPECT_NEAR(back.z, 0.0f, 1e-3f);

    MATH::point3<float> origin, direction;
    ASSERT_TRUE(gl.pickRay(100.0f, 100.0f, origin, direction));
    EXPECT_NEAR(direction.y, -1.0f, 1e-4f);
    EXPECT_NEAR(origin.y, 99.0f, 1e-2f); // on the near plane, 1 in front of the eye
}

TEST_F(headlessRenderer, picksTheNearestFaceUnderThePixel)
{
    // Two quads facing the camera, the nearer one (y = 10) covering x >= 0.
    MESH::EDITING::editMeshNode mesh;
    auto quad = [&](float x0, float x1, float y) {
        const auto a = mesh.addVertex(x0, y, -5.0f), b = mesh.addVertex(x1, y, -5.0f);
        const auto c = mesh.addVertex(x1, y, 5.0f), d = mesh.addVertex(x0, y, 5.0f);
        mesh.addTriFace(a, b, c);
        mesh.addTriFace(a, c, d);
    };
    quad(-10.0f, 10.0f, 0.0f);  // faces 0, 1
    quad(0.0f, 10.0f, 10.0f);   // faces 2, 3
    const MATH::matrix4<float> identity(true);

    struct probe {
        float x, y;
        bool hit;
        std::uint32_t face;
    } probes[] = {
        {125.0f, 115.0f, true, 2}, // right of centre, below the diagonal: near quad's first triangle
        {105.0f, 90.0f, true, 3},  // right of centre, above the diagonal
        {85.0f, 112.0f, true, 0},  // left of centre: only the far quad
        {5.0f, 5.0f, false, 0},    // above everything
    };
    for (const probe& p : probes) {
        std::uint32_t face = 99;
        MATH::point3<float> hit;
        EXPECT_EQ(gl.pickFace(mesh, identity, p.x, p.y, face, hit), p.hit) << p.x << "," << p.y;
        if (p.hit) {
            EXPECT_EQ(face, p.face) << p.x << "," << p.y;
            MATH::point3<float> s;
            ASSERT_TRUE(gl.project(hit, s));
            EXPECT_NEAR(s.x, p.x, 1e-2f);
            EXPECT_NEAR(s.y, p.y, 1e-2f);
        }
    }
    // The placement matrix moves the mesh: shifted 30 to the left, the pixel
    // right of the centre sees the far quad only (x in -30..-10 now misses).
    std::uint32_t face = 99;
    MATH::point3<float> hit;
    EXPECT_FALSE(gl.pickFace(mesh, MATH::matrix4<float>::translation({-30.0f, 0.0f, 0.0f}), 150.0f, 100.0f, face,
                             hit));
}

TEST(renderGLState, keepsStatesAndRefusesGlWorkWithoutAContext)
{
    renderGL gl;
    RENDERING::RENDERSTATE::blendstate blend;
    blend.set(true, RENDERING::RENDERSTATE::BLEND_SRC_ALPHA, RENDERING::RENDERSTATE::BLEND_ONE_MINUS_SRC_ALPHA);
    gl.setBlendState(blend);
    ASSERT_NE(gl.getCurrentBlendState(), nullptr);
    EXPECT_TRUE(gl.getCurrentBlendState()->enabled);
    EXPECT_EQ(gl.getCurrentLightState(8), nullptr);

    MESH::EDITING::editMeshNode mesh;
    mesh.addTriFace(mesh.addVertex(0, 0, 0), mesh.addVertex(1, 0, 0), mesh.addVertex(0, 1, 0));
    EXPECT_FALSE(gl.renderMesh(mesh));
    EXPECT_EQ(gl.getMeshUploadCount(), 0u);
    std::uint8_t px[4];
    EXPECT_FALSE(gl.readPixels(0, 0, 1, 1, px));
    EXPECT_FALSE(gl.swapBuffers());
}

// A headless program has no window system: no context provider is
// installed, no context can be made or attached, and no GLFW or X11 library
// is loaded into the process.
TEST(renderGLState, aHeadlessProgramLoadsNoWindowSystem)
{
    EXPECT_EQ(RENDERING::getRenderContextProvider(), nullptr);
    renderGL gl;
    EXPECT_FALSE(gl.createContext());
    EXPECT_FALSE(gl.attachCurrentContext());
    EXPECT_FALSE(gl.makeCurrentContext());
    EXPECT_EQ(gl.gethRC(), nullptr);

    std::ifstream maps("/proc/self/maps");
    ASSERT_TRUE(maps.good());
    std::string line;
    while (std::getline(maps, line)) {
        EXPECT_EQ(line.find("libglfw"), std::string::npos) << line;
        EXPECT_EQ(line.find("libX11"), std::string::npos) << line;
        EXPECT_EQ(line.find("nuxdesktop64"), std::string::npos) << line;
    }
}

TEST(renderGLFonts, aHolderWithoutALibraryReleasesNothing)
{
    auto holder = std::make_unique<THIRD_PARTY::FONTS::myFonts>();
    EXPECT_EQ(holder->handle, nullptr);
    holder.reset(); // must not touch a library
}
