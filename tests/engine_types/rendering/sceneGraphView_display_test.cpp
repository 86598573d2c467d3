// A real 3D view under an X server: a synthetic arch hung in the scene graph
// as an edit-mesh node, drawn lit through the OpenGL renderer into an
// off-screen target, rotated by its transform node, picked at a pixel through
// a manipulator's pick ray, with the manipulator's handles drawn over it, and
// kept as a PNG.
#include "engine_types/gui/desktop/desktopRenderContext.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/manipulator/manipulator.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderTarget.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/scene/texture.h"
#include "tests/engine_types/mesh/manipulator/viewFixtures.h"
#include "tests/engine_types/rendering/renderGLView.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace NUX;
using NUX::MESH::EDITING::editMeshNode;
using NUX::MESH::EDITING::MANIPULATOR::standardManipulator;
using NUX::RENDERING::renderGL;
namespace RS = NUX::RENDERING::RENDERSTATE;
using point3f = MATH::point3<float>;

namespace {
constexpr int size = 256;
const CORE::color background(20, 20, 60);

struct sceneGraphView : ::testing::Test {
    static void SetUpTestSuite()
    {
        arch = new editMeshNode;
        viewFixtures::archNode(*arch, 8000, lo, hi);
    }
    static void TearDownTestSuite() { delete arch; }

    void SetUp() override
    {
        ASSERT_TRUE(GUI::installDesktopRenderContext());
        gl.setContextSize(64, 64);
        ASSERT_TRUE(gl.createContext());
        ASSERT_TRUE(gl.beginScene());
        ASSERT_TRUE(gl.beginRenderTarget(&target));
        context = std::make_unique<RENDERING::renderingContext>(&gl);
        placement.connect(&root, false);
        arch->connect(&placement, false);
        centre = (lo + hi) * 0.5f;
    }
    void TearDown() override
    {
        arch->disconnect();
        gl.endRenderTarget();
        gl.endScene();
    }

    // One frame: the view, a light from the camera, the scene graph.
    std::vector<std::uint8_t> frame()
    {
        gl.setCameraState(renderGLTest::frontCamera(centre.x, hi.y, centre.z, 100.0f, 40.0f));
        gl.setViewportState(renderGLTest::squareViewport(size));
        RS::zbufferstate z(true, RS::CMP_LEQUAL, true, false);
        gl.setZbufferState(z);
        gl.clear(true, true, background, 1.0f);
        RS::lightingstate lighting;
        lighting.set(true, true);
        gl.setLightingState(lighting);
        RS::lightstate light;
        light.index = 0;
        light.enabled = true;
        light.diffuse = CORE::color(255, 255, 255);
        light.ambient = CORE::color(40, 40, 40);
        light.appliedDirection = {0.0f, -1.0f, 0.0f};
        gl.setLightState(light);
        RS::materialstate material;
        material.diffuse = CORE::color(230, 210, 190);
        material.ambient = CORE::color(60, 60, 60);
        gl.setMaterialState(material);
        root.render(context.get());
        std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4);
        EXPECT_TRUE(gl.readPixels(0, 0, size, size, rgba.data()));
        return rgba;
    }
    static CORE::color pixel(const std::vector<std::uint8_t>& rgba, int x, int y)
    {
        const std::size_t i = (std::size_t(y) * size + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }

    static editMeshNode* arch;
    static point3f lo, hi;
    point3f centre;
    renderGL gl;
    RENDERING::renderTargetOnTexture target{size, size};
    std::unique_ptr<RENDERING::renderingContext> context;
    SG::node root;
    RENDERING::transformState placement;
};
editMeshNode* sceneGraphView::arch = nullptr;
point3f sceneGraphView::lo, sceneGraphView::hi;
} // namespace

TEST_F(sceneGraphView, theArchNodeIsDrawnLitOnceUploadedAndKeptAsAScreenshot)
{
    const std::uint64_t uploads = gl.getMeshUploadCount();
    const auto rgba = frame();
    const CORE::color c = pixel(rgba, size / 2, size / 2);
    EXPECT_NE(c, background);
    EXPECT_GT(c.r, 120);
    for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
        EXPECT_EQ(pixel(rgba, x, y), background) << x << "," << y;
    EXPECT_EQ(gl.getMeshUploadCount(), uploads + 1);

    // The second frame draws from the buffers already there.
    EXPECT_EQ(frame(), rgba);
    EXPECT_EQ(gl.getMeshUploadCount(), uploads + 1);
    // Moving vertices in place and saying so uploads once more.
    arch->invalidateRenderData();
    frame();
    EXPECT_EQ(gl.getMeshUploadCount(), uploads + 2);

    TEXTURE::img shot;
    shot.addLayer({size, size, rgba});
    const std::filesystem::path file = std::filesystem::current_path() / "sceneView_arch.png";
    EXPECT_TRUE(shot.saveToFile(file.string()));
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
}

TEST_F(sceneGraphView, rotatingTheTransformNodeTurnsTheArch)
{
    const auto front = frame();
    // A quarter turn about the vertical through the arch's centre.
    placement.initWorldMatrix(MATH::matrix4<float>::translation(-centre) *
                              MATH::matrix4<float>::rotation({0, 0, 1}, 3.14159265f / 2) *
                              MATH::matrix4<float>::translation(centre));
    const auto turned = frame();
    std::size_t differ = 0, lit = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            differ += pixel(front, x, y) != pixel(turned, x, y);
            lit += pixel(turned, x, y) != background;
        }
    EXPECT_GT(differ, std::size_t(size * size / 20));
    EXPECT_GT(lit, std::size_t(size * size / 50)); // still in view, seen from the side
}

TEST_F(sceneGraphView, aManipulatorPicksTheFaceUnderAPixelAndDrawsItsHandles)
{
    standardManipulator manipulator;
    manipulator.size = 10.0f;
    // In front of the arch, between it and the camera.
    const point3f pivot(centre.x, hi.y + 30.0f, centre.z);
    manipulator.setPivot(pivot);
    manipulator.connect(&root, false);
    const auto rgba = frame();

    // The manipulator took the view it was drawn in: its ray through the
    // centre pixel meets the arch on the face the renderer picks there.
    MESH::EDITING::ray3f ray;
    ASSERT_TRUE(manipulator.eventRay(size / 2 + 0.5f, size / 2 + 0.5f, ray));
    point3f hit;
    NUX::ulong32 face = 0;
    float t = 0.0f;
    ASSERT_TRUE(arch->getRayIntersect({ray.origin[0], ray.origin[1], ray.origin[2]},
                                      {ray.direction[0], ray.direction[1], ray.direction[2]}, hit, face, t));
    std::uint32_t glFace = 0;
    point3f glHit;
    ASSERT_TRUE(gl.pickFace(*arch, MATH::matrix4<float>(true), size / 2 + 0.5f, size / 2 + 0.5f, glFace, glHit));
    EXPECT_LT(hit.distance(glHit), 0.5f);
    point3f s;
    ASSERT_TRUE(gl.project(hit, s));
    EXPECT_NEAR(s.x, size / 2 + 0.5f, 1.5f);
    EXPECT_NEAR(s.y, size / 2 + 0.5f, 1.5f);

    // The x arrow's head is drawn in its own colour, unlit, over the arch
    // (above the z ring, which is seen edge-on along the x axis).
    ASSERT_TRUE(gl.project(pivot + point3f(7.7f, 0.0f, 0.5f), s));
    const CORE::color arrow = pixel(rgba, int(s.x), int(s.y));
    EXPECT_GT(arrow.r, 180) << int(arrow.r) << " " << int(arrow.g) << " " << int(arrow.b);
    EXPECT_LT(arrow.g, 90);
    TEXTURE::img shot;
    shot.addLayer({size, size, rgba});
    EXPECT_TRUE(shot.saveToFile((std::filesystem::current_path() / "sceneView_manipulator.png").string()));

    // A drag on that arrow moves the pose along x.
    point3f start, end;
    ASSERT_TRUE(gl.project(pivot + point3f(5.0f, 0.0f, 0.0f), start));
    ASSERT_TRUE(gl.project(pivot + point3f(8.0f, 0.0f, 0.0f), end));
    SYSTEM::INPUT::inputEvent e = viewFixtures::pointerAt(start.x, start.y, SYSTEM::INPUT::MOUSE_DRAG_ENTER);
    manipulator.onMouseDragEnter(e);
    e = viewFixtures::pointerAt(end.x, end.y, SYSTEM::INPUT::MOUSE_DRAG);
    manipulator.onMouseDrag(e);
    manipulator.onMouseDragLeave(e);
    EXPECT_NEAR(manipulator.getCurrentMatrix().getTranslation().x, 3.0f, 0.3f);
    manipulator.disconnect();
}
