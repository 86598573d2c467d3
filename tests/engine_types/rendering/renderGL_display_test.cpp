// The OpenGL renderer under a real X server: a synthetic lower arch drawn lit
// into an off-screen target, read back, picked, and kept as a PNG.
#include "engine_types/gui/desktop/desktopRenderContext.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/scene/renderTarget.h"
#include "engine_types/scene/texture.h"
#include "testing/archGenerator.h"
#include "tests/engine_types/rendering/renderGLView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>

using namespace NUX;
using NUX::RENDERING::renderGL;
namespace RS = NUX::RENDERING::RENDERSTATE;

namespace {
constexpr int size = 256;
const CORE::color background(20, 20, 60);

struct litArch : ::testing::Test {
    static void SetUpTestSuite()
    {
        fixtures::archParams params;
        params.targetTriangles = 8000;
        const fixtures::archFixture arch = fixtures::archGenerator(params).arch(fixtures::jaw::lower);
        mesh = new MESH::EDITING::editMeshNode;
        for (const auto& v : arch.mesh.vertices)
            mesh->addVertex(v.x, v.y, v.z);
        for (const auto& f : arch.mesh.faces)
            mesh->addTriFace(f[0], f[1], f[2]);
        mesh->computeVertexFaceNormalizedNormals(true);
        lo = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
              std::numeric_limits<float>::max()};
        hi = -lo;
        for (const auto& v : arch.mesh.vertices) {
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
    }
    static void TearDownTestSuite() { delete mesh; }

    void SetUp() override
    {
        ASSERT_TRUE(GUI::installDesktopRenderContext());
        gl.setContextSize(64, 64);
        ASSERT_TRUE(gl.createContext());
        ASSERT_TRUE(gl.beginScene());
        ASSERT_TRUE(gl.beginRenderTarget(&target));
        // Frontal view of the incisors from 100 mm, the whole arch in the frame.
        gl.setCameraState(
            renderGLTest::frontCamera(0.5f * (lo.x + hi.x), hi.y, 0.5f * (lo.z + hi.z), 100.0f, 40.0f));
        gl.setViewportState(renderGLTest::squareViewport(size));
        RS::zbufferstate z(true, RS::CMP_LEQUAL, true, false);
        gl.setZbufferState(z);
        gl.clear(true, true, background, 1.0f);
    }
    void TearDown() override
    {
        gl.endRenderTarget();
        gl.endScene();
    }

    void drawLit()
    {
        RS::lightingstate lighting;
        lighting.set(true, true);
        gl.setLightingState(lighting);
        RS::lightstate light;
        light.index = 0;
        light.enabled = true;
        light.diffuse = CORE::color(255, 255, 255);
        light.ambient = CORE::color(40, 40, 40);
        light.appliedDirection = {0.0f, -1.0f, 0.0f}; // shining from the camera
        gl.setLightState(light);
        RS::materialstate material;
        material.diffuse = CORE::color(230, 210, 190);
        material.ambient = CORE::color(60, 60, 60);
        gl.setMaterialState(material);
        gl.setTransformState(MATH::matrix4<float>(true));
        ASSERT_TRUE(gl.renderMesh(*mesh));
    }

    CORE::color pixel(const std::vector<std::uint8_t>& rgba, int x, int y) const
    {
        const std::size_t i = (std::size_t(y) * size + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }

    static MESH::EDITING::editMeshNode* mesh;
    static MATH::point3<float> lo, hi;
    renderGL gl;
    RENDERING::renderTargetOnTexture target{size, size};
};
MESH::EDITING::editMeshNode* litArch::mesh = nullptr;
MATH::point3<float> litArch::lo, litArch::hi;
} // namespace

TEST_F(litArch, drawsTheArchLitOnTheBackgroundAndSavesAScreenshot)
{
    drawLit();
    std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4);
    ASSERT_TRUE(gl.readPixels(0, 0, size, size, rgba.data()));

    const CORE::color centre = pixel(rgba, size / 2, size / 2);
    EXPECT_NE(centre, background);
    // Lit from the front: bright and warm, not the flat ambient colour.
    EXPECT_GT(centre.r, 120);
    EXPECT_GE(centre.r, centre.b);
    for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
        EXPECT_EQ(pixel(rgba, x, y), background) << x << "," << y;

    TEXTURE::img shot;
    shot.addLayer({size, size, rgba});
    const std::filesystem::path file = std::filesystem::current_path() / "renderGL_arch.png";
    EXPECT_TRUE(shot.saveToFile(file.string()));
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
}

TEST_F(litArch, picksTheFaceDrawnUnderAPixel)
{
    drawLit();
    std::uint32_t face = 0;
    MATH::point3<float> hit;
    ASSERT_TRUE(gl.pickFace(*mesh, MATH::matrix4<float>(true), size / 2 + 0.5f, size / 2 + 0.5f, face, hit));
    ASSERT_LT(face, mesh->fn());
    // The face is the one in front: it faces the camera and its centre lands
    // on the picked pixel.
    const auto& a = mesh->vPos(mesh->fV0(face));
    const auto& b = mesh->vPos(mesh->fV1(face));
    const auto& c = mesh->vPos(mesh->fV2(face));
    EXPECT_GT((b - a).cross(c - a).y, 0.0f);
    MATH::point3<float> s;
    ASSERT_TRUE(gl.project((a + b + c) / 3.0f, s));
    EXPECT_NEAR(s.x, size / 2 + 0.5f, 3.0f);
    EXPECT_NEAR(s.y, size / 2 + 0.5f, 3.0f);
    // A corner pixel sees no face.
    EXPECT_FALSE(gl.pickFace(*mesh, MATH::matrix4<float>(true), 0.5f, 0.5f, face, hit));
}

TEST_F(litArch, uploadsTheMeshOnceAndAgainOnlyWhenItChanges)
{
    drawLit();
    drawLit();
    EXPECT_EQ(gl.getMeshUploadCount(), 1u);
    gl.markMeshChanged(mesh);
    drawLit();
    EXPECT_EQ(gl.getMeshUploadCount(), 2u);
    drawLit();
    EXPECT_EQ(gl.getMeshUploadCount(), 2u);
    gl.forgetMesh(mesh);
    drawLit();
    EXPECT_EQ(gl.getMeshUploadCount(), 3u);
}

TEST_F(litArch, unlitCulledAndMaskedStatesReachThePixels)
{
    // Colour writes off: nothing is drawn over the background.
    RS::colorbufferstate noColor;
    noColor.write = false;
    gl.setColorBufferState(noColor);
    drawLit();
    std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4);
    ASSERT_TRUE(gl.readPixels(0, 0, size, size, rgba.data()));
    EXPECT_EQ(pixel(rgba, size / 2, size / 2), background);

    // Unlit: the material's diffuse colour as it stands.
    RS::colorbufferstate write;
    write.write = true;
    gl.setColorBufferState(write);
    RS::lightingstate off;
    off.set(false, false);
    gl.setLightingState(off);
    RS::materialstate flat;
    flat.diffuse = CORE::color(10, 200, 30);
    gl.setMaterialState(flat);
    gl.clear(true, true, background, 1.0f);
    ASSERT_TRUE(gl.renderMesh(*mesh));
    ASSERT_TRUE(gl.readPixels(0, 0, size, size, rgba.data()));
    EXPECT_EQ(pixel(rgba, size / 2, size / 2), CORE::color(10, 200, 30));

    // Back faces culled: the outward faces the camera sees stay and are
    // lit; were the winding taken the wrong way round, the inner walls
    // facing away from the light would be left, dark.
    RS::cullstate cull;
    cull.set(true, RS::FRONT_FACE_CCW);
    gl.setCullState(cull);
    gl.clear(true, true, background, 1.0f);
    drawLit();
    ASSERT_TRUE(gl.readPixels(0, 0, size, size, rgba.data()));
    EXPECT_GT(pixel(rgba, size / 2, size / 2).r, 120);
}

TEST_F(litArch, selectedFacesCoverTheSurfaceInTheSelectionColour)
{
    drawLit();
    std::vector<std::uint32_t> all(mesh->fn());
    for (std::uint32_t f = 0; f < mesh->fn(); ++f)
        all[f] = f;
    ASSERT_TRUE(gl.renderFaceSelection(*mesh, all, MESH::vertexColor{0, 255, 0, 255}));
    std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4);
    ASSERT_TRUE(gl.readPixels(0, 0, size, size, rgba.data()));
    // Unlit and in front of the surface just drawn at the same depth.
    EXPECT_EQ(pixel(rgba, size / 2, size / 2), CORE::color(0, 255, 0));
    EXPECT_EQ(pixel(rgba, 0, 0), background);

    // A translucent selection colour tints the lit surface under it.
    gl.clear(true, true, background, 1.0f);
    drawLit();
    ASSERT_TRUE(gl.readPixels(0, 0, size, size, rgba.data()));
    const CORE::color lit = pixel(rgba, size / 2, size / 2);
    ASSERT_TRUE(gl.renderFaceSelection(*mesh, all, MESH::vertexColor{0, 255, 0, 128}));
    ASSERT_TRUE(gl.readPixels(0, 0, size, size, rgba.data()));
    const CORE::color tinted = pixel(rgba, size / 2, size / 2);
    EXPECT_LT(tinted.r, lit.r);
    EXPECT_GT(tinted.r, 0);
    EXPECT_GT(tinted.g, lit.g);

    // The renderer's own states are left as they were: the surface draws lit again.
    gl.clear(true, true, background, 1.0f);
    drawLit();
    ASSERT_TRUE(gl.readPixels(0, 0, size, size, rgba.data()));
    EXPECT_EQ(pixel(rgba, size / 2, size / 2), lit);
}
