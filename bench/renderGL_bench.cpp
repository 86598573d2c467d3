// Frame time of the OpenGL renderer on synthetic arches of 100k, 300k and 1M
// triangles (run under Xvfb: Mesa's software renderer where there is no GPU).
// "first" frames upload the mesh's buffers and draw; "second" frames draw
// from the buffers already there and must upload nothing (the counter
// uploads_per_frame says so). Each frame ends with a one-pixel read-back so
// the time includes the drawing itself.
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/gui/desktop/desktopRenderContext.h"
#include "engine_types/rendering/renderGL.h"
#include "engine_types/scene/renderTarget.h"
#include "testing/archGenerator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>
#include <map>
#include <memory>

namespace {

using namespace NUX;
namespace RS = NUX::RENDERING::RENDERSTATE;
// Side in pixels of the square render target. The viewport in setUpFrame and the pixel read back
// in drawFrame, (256, 256), derive from it, so all three change together.
constexpr int size = 512;

struct view {
    RENDERING::renderGL gl;
    RENDERING::renderTargetOnTexture target{size, size};
    bool ready = false;
    view()
    {
        gl.setContextSize(64, 64);
        // The calls depend on each other and run left to right. The first that fails stops the
        // chain and leaves ready false, which frame() must test before it uses gl.
        ready = GUI::installDesktopRenderContext() && gl.createContext() && gl.beginScene() && gl.beginRenderTarget(&target);
    }
};

view& sharedView()
{
    // Built on the first call and kept for the whole run, so all benchmarks share one context and
    // one upload counter that keeps growing from run to run.
    static view v;
    return v;
}

MESH::EDITING::editMeshNode& archOf(int triangles)
{
    // Keyed by the requested triangle count, not the count the generator reaches. firstFrame and
    // secondFrame get the same node for the same size, and its address stays fixed, which matters
    // because markMeshChanged is given that address.
    static std::map<int, std::unique_ptr<MESH::EDITING::editMeshNode>> cache;
    auto& slot = cache[triangles];
    if (!slot) {
        fixtures::archParams p;
        p.targetTriangles = triangles;
        const auto a = fixtures::archGenerator(p).arch(fixtures::jaw::lower);
        slot = std::make_unique<MESH::EDITING::editMeshNode>();
        for (const auto& v : a.mesh.vertices)
            slot->addVertex(float(v.x), float(v.y), float(v.z));
        for (const auto& f : a.mesh.faces)
            slot->addTriFace(f[0], f[1], f[2]);
        slot->computeVertexFaceNormalizedNormals(true);
    }
    return *slot;
}

void setUpFrame(RENDERING::renderGL& gl, const MESH::EDITING::editMeshNode& m)
{
    // The box starts inside out, so the first vertex looked at sets both corners.
    MATH::point3<float> lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    // One vertex in 97 is enough to aim the camera: 50,000 vertices give 516 samples. The box can
    // therefore be slightly smaller than the mesh.
    for (NUX::ulong32 v = 0; v < m.vn(); v += 97) {
        const auto& p = m.vPos(v);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const MATH::point3<float> c = (lo + hi) * 0.5f;
    RENDERING::cameraState camera;
    camera.initProjectionMatrix(true, 40.0f, 1.0f, 1.0f, 1000.0f);
    // The eye shares x and z with the centre and lies 100 beyond the largest sampled y, so it
    // looks straight along -y. With hi.y at 20 and the centre at y = 5, the eye is at y = 120, 115
    // away.
    camera.initViewMatrix(MATH::matrix4<float>::getLookAtLH({c.x, hi.y + 100.0f, c.z}, c, {0, 0, 1}));
    gl.setCameraState(camera);
    RS::viewportstate vp;
    vp.width = size;
    vp.height = size;
    gl.setViewportState(vp);
    RS::zbufferstate z(true, RS::CMP_LEQUAL, true, false);
    gl.setZbufferState(z);
    RS::lightingstate lighting;
    lighting.set(true, false);
    gl.setLightingState(lighting);
    RS::lightstate light;
    light.index = 0;
    light.enabled = true;
    // Same direction as the view, so the side facing the camera is the lit one.
    light.appliedDirection = {0.0f, -1.0f, 0.0f};
    gl.setLightState(light);
    gl.setTransformState(MATH::matrix4<float>(true));
}

void drawFrame(RENDERING::renderGL& gl, const MESH::EDITING::editMeshNode& m)
{
    gl.clear(true, true, CORE::color(0, 0, 0), 1.0f);
    gl.renderMesh(m);
    std::uint8_t pixel[4];
    gl.readPixels(size / 2, size / 2, 1, 1, pixel);
    benchmark::DoNotOptimize(pixel[0]);
}

void frame(benchmark::State& state, bool first)
{
    view& v = sharedView();
    if (!v.ready) {
        state.SkipWithError("no OpenGL context (run under xvfb-run)");
        return;
    }
    auto& m = archOf(int(state.range(0)));
    setUpFrame(v.gl, m);
    drawFrame(v.gl, m); // buffers in place for the second-frame runs
    // The counter is read after the untimed draw above, so that draw's upload is left out of
    // uploads_per_frame.
    const std::uint64_t before = v.gl.getMeshUploadCount();
    for (auto _ : state) {
        if (first)
            v.gl.markMeshChanged(&m);
        drawFrame(v.gl, m);
    }
    state.counters["triangles"] = double(m.fn());
    // The difference is taken because the counter spans all runs; the floor of 1 avoids a division
    // by zero. Two uploads over ten iterations would show as 0.2.
    state.counters["uploads_per_frame"] =
        double(v.gl.getMeshUploadCount() - before) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void firstFrame(benchmark::State& state) { frame(state, true); }
void secondFrame(benchmark::State& state) { frame(state, false); }

BENCHMARK(firstFrame)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(secondFrame)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
