/*
 * Checks drawing code against a recording renderer, which keeps its calls as text lines that the
 * tests compare with the expected ones. In the ordering tests the meshes are plain structs behind
 * cast pointers: the renderer reads their states and draws them through installed callbacks, and
 * the draw callback writes into the log that one shared pointer names. Both the callbacks and that
 * pointer must therefore be in place before a list is filled or drawn. The later tests send a
 * particle node and a height-map terrain through the same kind of log.
 */
#include "engine_types/scene/recordingRenderer.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderingContext.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace NUX;
using namespace NUX::RENDERING;

namespace {

// Stand-in meshes: the depth ordering only passes the pointers through the
// installed mesh access.
struct fakeMesh {
    std::string name;
    RENDERSTATE::meshRenderStates states;
};
// The draw callback captures nothing and finds the recorder here, so this must point to a live
// recorder whenever a mesh is drawn. The recorder is a local of the test, which is why the test
// sets this back to null at its end.
recordingRenderer* drawLog = nullptr;

// Only the address is meaningful. The struct is no meshInterface, so the result must go back
// through fromMesh before anything is read from it.
MESH::meshInterface* asMesh(fakeMesh& m) { return reinterpret_cast<MESH::meshInterface*>(&m); }
const fakeMesh& fromMesh(const MESH::meshInterface* m) { return *reinterpret_cast<const fakeMesh*>(m); }

// Keeps the callbacks installed for one scope. The destructor installs a default-made access, not
// whatever was there before.
struct installAccess {
    installAccess()
    {
        renderer::meshAccess a;
        // Hands out the address of the fake's own states, so a fake has to stay alive as long as
        // its states may be read.
        a.states = [](const MESH::meshInterface* m) { return &fromMesh(m).states; };
        a.draw = [](MESH::meshInterface* m, renderingContext*) { drawLog->log("mesh " + fromMesh(m).name); };
        renderer::setMeshAccess(a);
    }
    ~installAccess() { renderer::setMeshAccess({}); }
};

fakeMesh meshWithAlpha(const std::string& name, std::uint8_t alpha)
{
    fakeMesh m{name, {}};
    m.states.material.diffuse = CORE::color(200, 200, 200, alpha);
    return m;
}

// Depth comes from z alone here: the test expects z = 9 to be drawn before z = 4 and z = 1, so
// larger is farther.
transformState at(float z)
{
    transformState t;
    t.initWorldMatrix(MATH::matrix4<float>::translation({0.0f, 0.0f, z}));
    return t;
}

} // namespace

TEST(depthOrdering, blendedMeshesAreDrawnAfterOpaqueOnesFarToNear)
{
    recordingRenderer r;
    drawLog = &r;
    renderingContext context(&r);
    installAccess access;
    fakeMesh nearGlass = meshWithAlpha("nearGlass", 128), farGlass = meshWithAlpha("farGlass", 100),
             wall = meshWithAlpha("wall", 255), midGlass = meshWithAlpha("midGlass", 254);

    renderer::depthOrderingVector list;
    r.insertToDepthOrdering(&context, list, at(1.0f), asMesh(nearGlass), DEPTH_ORDERING_BACK_TO_FRONT);
    r.insertToDepthOrdering(&context, list, at(9.0f), asMesh(farGlass), DEPTH_ORDERING_BACK_TO_FRONT);
    r.insertToDepthOrdering(&context, list, at(5.0f), asMesh(wall), DEPTH_ORDERING_BACK_TO_FRONT);
    r.insertToDepthOrdering(&context, list, at(4.0f), asMesh(midGlass), DEPTH_ORDERING_BACK_TO_FRONT);
    // A null mesh adds no entry, so five calls leave four entries.
    r.insertToDepthOrdering(&context, list, at(4.0f), nullptr, DEPTH_ORDERING_BACK_TO_FRONT);
    ASSERT_EQ(list.entries.size(), 4u);
    EXPECT_TRUE(renderer::useBlendDepthOrdering(list));

    r.clearLog();
    r.renderDepthOrdering(&context, list, true);
    // The wall comes first although its z of 5 lies between the glasses. The glasses follow by
    // falling z: 9, 4, 1. Alpha 254 already counts as translucent.
    EXPECT_EQ(r.linesStartingWith("mesh "),
              (std::vector<std::string>{"mesh wall", "mesh farGlass", "mesh midGlass", "mesh nearGlass"}));
    // Translucent meshes were drawn blended, and the blend state is back off.
    EXPECT_FALSE(r.linesStartingWith("setBlendState 1 4 5").empty());
    EXPECT_FALSE(r.getCurrentBlendState()->enabled);
    EXPECT_EQ(context.pTransformStack->depth(), 0u);

    // Without blending the insertion order holds.
    r.clearLog();
    // This is the same list again, so the sorted pass must not have lost the insertion order.
    r.renderDepthOrdering(&context, list, false);
    EXPECT_EQ(r.linesStartingWith("mesh "),
              (std::vector<std::string>{"mesh nearGlass", "mesh farGlass", "mesh wall", "mesh midGlass"}));
    drawLog = nullptr;
}

TEST(depthOrdering, useBlendDepthOrderingCases)
{
    renderer::depthOrderingVector empty;
    EXPECT_FALSE(renderer::useBlendDepthOrdering(empty));

    renderer::depthOrderingVector list;
    list.entries.push_back({0, nullptr}); // null entries are skipped
    list.entries.push_back({1, std::make_shared<depthOrderingEntry>()}); // no records
    EXPECT_FALSE(renderer::useBlendDepthOrdering(list));
    RENDERSTATE::meshRenderStates opaque;
    opaque.material.diffuse = CORE::color(1, 2, 3, 255);
    list.entries[1].entry->states.push_back(opaque);
    EXPECT_FALSE(renderer::useBlendDepthOrdering(list));
    RENDERSTATE::meshRenderStates glass = opaque;
    glass.material.diffuse = CORE::color(1, 2, 3, 254);
    // One translucent record is enough, even behind an opaque one in the same entry.
    list.entries[1].entry->states.push_back(glass);
    EXPECT_TRUE(renderer::useBlendDepthOrdering(list));
}

TEST(depthOrdering, copiedListsShareTheirEntriesSafely)
{
    // A weak pointer watches the entry without keeping it alive, so it shows exactly when the last
    // list lets go.
    std::weak_ptr<depthOrderingEntry> watch;
    {
        auto source = std::make_unique<renderer::depthOrderingVector>();
        source->entries.push_back({0, std::make_shared<depthOrderingEntry>()});
        watch = source->entries[0].entry;
        renderer::depthOrderingVector copy(*source);
        EXPECT_EQ(copy.entries[0].entry.get(), source->entries[0].entry.get());
        source.reset(); // both may be destroyed: the last one deletes
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

#include "engine_types/scene/particleSystem.h"
#include "engine_types/rendering/sgController.h"

TEST(particles, instanceNodeEmitsAndDrawsWithItsOwnStates)
{
    recordingRenderer r;
    renderingContext context(&r);
    ASSERT_TRUE(context.pParticleSystemStorage->addParticleSystem(u"sparks"));
    SG::sgController controller(nullptr, &context);
    INSTANCING::particleSystemInstance* sparks = controller.addParticleSystemNode("sparks");
    ASSERT_NE(sparks, nullptr);
    sparks->setResourceStorage(context.pParticleSystemStorage);
    ASSERT_TRUE(sparks->connectToResourceStorage(std::string("sparks")));
    // The particles are counted before any render, so the node had to be connected by hand above.
    // Three updates give 12 particles, four per update on average, and the draw line below ends in
    // the same 12.
    for (int i = 0; i < 3; ++i)
        sparks->update(&context, nullptr);
    EXPECT_EQ(sparks->getSharedResource()->particles.size(), 12u);
    EXPECT_FALSE(sparks->box.isNull());
    r.clearLog();
    sparks->render(&context);
    EXPECT_EQ(r.linesStartingWith("renderGeometry"), (std::vector<std::string>{"renderGeometry 0 0 12"}));
    EXPECT_FALSE(r.getCurrentBlendState()->enabled); // restored after the draw
}

#include "engine_types/scene/terrain.h"

TEST(terrain, heightMapBecomesAGridDrawnOnce)
{
    recordingRenderer r;
    renderingContext context(&r);
    TERRAIN::terrain ground;
    // Nine samples in a 3 by 3 grid enclose 2 x 2 cells of two triangles each, giving 8 triangles
    // and 24 indices. The middle sample, 2, sets the top of the box.
    const float h[9] = {0, 1, 0, 1, 2, 1, 0, 1, 0};
    ASSERT_TRUE(ground.heights.set(h, 3, 3));
    ground.update(&context, nullptr);
    EXPECT_EQ(ground.triangleCount, 8u);
    EXPECT_EQ(ground.box.pMax.y, 2.0f);
    ground.render(&context);
    EXPECT_EQ(r.linesStartingWith("renderIndexedGeometry"), (std::vector<std::string>{"renderIndexedGeometry 3 24"}));

    TERRAIN::MAP::colorMap colours;
    const CORE::color c[2] = {CORE::color(0, 0, 0, 255), CORE::color(200, 100, 50, 255)};
    ASSERT_TRUE(colours.set(c, 2, 1));
    colours.computeBlurring(1);
    // Blurring keeps one value per sample; the blurred colours themselves are not compared.
    EXPECT_EQ(colours.getValues().size(), 2u);
}
