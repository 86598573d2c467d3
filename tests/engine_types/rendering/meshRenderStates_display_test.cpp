// Every mesh draws with its own render states: under a real X server, quads
// built by the mesh interface are drawn through the OpenGL renderer, and a
// material change, a translucent material and the depth ordering of
// translucent meshes show in the read-back pixels.
#include "engine_types/gui/desktop/desktopRenderContext.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderTarget.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/scene/texture.h"
#include "tests/engine_types/rendering/renderGLView.h"

#include <gtest/gtest.h>

#include <memory>

using namespace NUX;
using NUX::MESH::EDITING::editMeshNode;
using NUX::RENDERING::renderer;
using NUX::RENDERING::renderGL;
namespace RS = NUX::RENDERING::RENDERSTATE;
using point3f = MATH::point3<float>;

namespace {
constexpr int size = 128;
const CORE::color background(0, 0, 0);

// A square of side 40 in the plane y = depth, facing the camera (+y).
void quadAt(editMeshNode& node, float depth, CORE::color diffuse)
{
    // The plane is a normal and an offset with n.p + d = 0, hence the minus sign: depth -10 passes
    // 10 and puts the quad at y = -10, 110 away from the camera at y = 100.
    node.makeQuad(MATH::plane3<float>({0, 1, 0}, -depth), 40.0f);
    node.getMeshMaterial()->material.diffuse = diffuse;
    // With a black ambient colour the measured channels come from the diffuse colour alone.
    node.getMeshMaterial()->material.ambient = CORE::color(0, 0, 0, diffuse.a);
}

// Gives each test an OpenGL context, an off-screen target, a camera and one light. A failed ASSERT
// in SetUp skips the test body, but TearDown still runs.
struct meshRenderStates : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(GUI::installDesktopRenderContext());
        gl.setContextSize(64, 64);
        ASSERT_TRUE(gl.createContext());
        ASSERT_TRUE(gl.beginScene());
        ASSERT_TRUE(gl.beginRenderTarget(&target));
        // Made only now, once the OpenGL context exists and the target is bound. As the last
        // member it is also destroyed first, before the renderer it points to.
        context = std::make_unique<RENDERING::renderingContext>(&gl);
        gl.setCameraState(renderGLTest::frontCamera(0, 0, 0, 100.0f, 40.0f));
        gl.setViewportState(renderGLTest::squareViewport(size));
        // With less-or-equal a nearer quad passes over a farther one, but a farther quad drawn
        // later is rejected. Translucent quads therefore have to be drawn from far to near.
        RS::zbufferstate z(true, RS::CMP_LEQUAL, true, false);
        gl.setZbufferState(z);
        gl.clear(true, true, background, 1.0f);
        RS::lightingstate lighting;
        lighting.set(true, false);
        gl.setLightingState(lighting);
        RS::lightstate light;
        light.index = 0;
        light.enabled = true;
        light.diffuse = CORE::color(255, 255, 255);
        light.ambient = CORE::color(0, 0, 0);
        // The light runs straight against the quads' +y normal, so they receive the full diffuse
        // light.
        light.appliedDirection = {0.0f, -1.0f, 0.0f}; // from the camera
        gl.setLightState(light);
    }
    void TearDown() override
    {
        gl.endRenderTarget();
        gl.endScene();
    }

    CORE::color centrePixel()
    {
        // The whole target is read, four bytes per pixel. The centre (64, 64) starts at byte (64 *
        // 128 + 64) * 4 = 33024.
        std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4);
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        EXPECT_TRUE(gl.readPixels(0, 0, size, size, rgba.data()));
        const std::size_t i = (std::size_t(size / 2) * size + size / 2) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
    // Depth is reset along with colour; otherwise the depths of the previous drawing could reject
    // a farther quad in the next one.
    void clear() { gl.clear(true, true, background, 1.0f); }

    renderGL gl;
    RENDERING::renderTargetOnTexture target{size, size};
    std::unique_ptr<RENDERING::renderingContext> context;
};
} // namespace

TEST_F(meshRenderStates, aMaterialChangeOnTheModelChangesThePixels)
{
    editMeshNode quad;
    quadAt(quad, 0.0f, CORE::color(230, 20, 20));
    quad.render(context.get());
    const CORE::color red = centrePixel();
    EXPECT_GT(red.r, 150);
    EXPECT_LT(red.b, 60);

    // The node has been drawn already and nothing else is called on it, so the next draw must pick
    // up the material by itself.
    quad.getMeshMaterial()->material.diffuse = CORE::color(20, 20, 230);
    clear();
    quad.render(context.get());
    const CORE::color blue = centrePixel();
    EXPECT_GT(blue.b, 150);
    EXPECT_LT(blue.r, 60);
}

TEST_F(meshRenderStates, theWireShadingLeavesTheInsideOfAFaceEmpty)
{
    editMeshNode quad;
    quadAt(quad, 0.0f, CORE::color(230, 230, 230));
    quad.setRenderMode(MESH::meshInterface::MESH_SHADING_WIRE);
    quad.render(context.get());
    // The quad's diagonal passes the centre; a point off both edges stays empty.
    std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4);
    ASSERT_TRUE(gl.readPixels(0, 0, size, size, rgba.data()));
    // The point lies 20 pixels to one side and 10 along the other axis, at (44, 74). Both
    // diagonals have equal offsets, so it misses the inner edge whichever way the quad is split.
    const std::size_t i = (std::size_t(size / 2 + 10) * size + size / 2 - 20) * 4;
    EXPECT_EQ(CORE::color(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]), background);
}

TEST_F(meshRenderStates, aTranslucentMeshBlendsWithWhatIsBehindIt)
{
    editMeshNode back, front;
    quadAt(back, -10.0f, CORE::color(20, 230, 20));
    quadAt(front, 0.0f, CORE::color(230, 20, 20, 128));
    EXPECT_TRUE(front.isTranslucent());
    // The back quad must be drawn first, since blending mixes with what the target already holds.
    // At alpha 128 about half of each remains: red and green both come near 230 / 2 + 20 / 2 =
    // 125, well over the limit of 80.
    back.render(context.get());
    front.render(context.get());
    const CORE::color mixed = centrePixel();
    EXPECT_GT(mixed.r, 80) << "the translucent front quad shows";
    EXPECT_GT(mixed.g, 80) << "the opaque quad behind shows through";

    front.getMeshMaterial()->material.diffuse = CORE::color(230, 20, 20, 255);
    clear();
    back.render(context.get());
    front.render(context.get());
    // Only the alpha has changed. The green left is the front quad's own 20 at most, not the 230
    // behind it.
    EXPECT_LT(centrePixel().g, 40) << "an opaque front quad hides the one behind";
}

TEST_F(meshRenderStates, depthOrderingDrawsTranslucentMeshesFarToNearAfterTheOpaqueOnes)
{
    editMeshNode opaque, nearRed, farBlue;
    quadAt(opaque, -20.0f, CORE::color(20, 230, 20));
    quadAt(nearRed, 0.0f, CORE::color(230, 20, 20, 128));
    quadAt(farBlue, -10.0f, CORE::color(20, 20, 230, 128));
    RENDERING::transformState identity;

    // Inserted near to far, translucent first: the list must reorder them.
    renderer::depthOrderingVector list;
    // All three share the identity transform, so only the meshes' own positions tell near from
    // far.
    gl.insertToDepthOrdering(context.get(), list, identity, &nearRed, RENDERING::DEPTH_ORDERING_BACK_TO_FRONT);
    gl.insertToDepthOrdering(context.get(), list, identity, &farBlue, RENDERING::DEPTH_ORDERING_BACK_TO_FRONT);
    gl.insertToDepthOrdering(context.get(), list, identity, &opaque, RENDERING::DEPTH_ORDERING_BACK_TO_FRONT);
    ASSERT_EQ(list.entries.size(), 3u);
    // The entries still stand in insertion order, with the opaque one last; the sorting is left to
    // the drawing.
    EXPECT_EQ(list.entries[0].entry->translucent, 1u);
    EXPECT_EQ(list.entries[1].entry->translucent, 1u);
    EXPECT_EQ(list.entries[2].entry->translucent, 0u);
    EXPECT_TRUE(renderer::useBlendDepthOrdering(list));
    gl.renderDepthOrdering(context.get(), list, true);
    // Worked through with halves: blue over green gives about (20, 125, 125), and red over that
    // about (125, 72, 72). Had the near quad been drawn first, its depth could have kept the far
    // one out.
    const CORE::color all = centrePixel();
    EXPECT_GT(all.r, 60);
    EXPECT_GT(all.g, 20) << "the opaque quad shows through both";
    EXPECT_GT(all.b, 30) << "the far translucent quad was not hidden by the near one";

    // Without the far blue quad the blue share is gone: it was blended in.
    clear();
    renderer::depthOrderingVector two;
    gl.insertToDepthOrdering(context.get(), two, identity, &nearRed, RENDERING::DEPTH_ORDERING_BACK_TO_FRONT);
    gl.insertToDepthOrdering(context.get(), two, identity, &opaque, RENDERING::DEPTH_ORDERING_BACK_TO_FRONT);
    gl.renderDepthOrdering(context.get(), two, true);
    // Without the far quad, red over green leaves a blue of about 20 against the earlier 72, so
    // the margin of 20 holds with room to spare.
    EXPECT_GT(all.b, centrePixel().b + 20);
}
