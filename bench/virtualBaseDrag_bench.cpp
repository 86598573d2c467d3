// Drag steps of the virtual base on a 200k-triangle arch pair, as the
// handlers run them for each mouse move: an outline arrow (the trial on
// copies, the checks of both jaws and the rebuild of both bases) and a
// border point (the base rebuilt along the border). Goal: under 50 ms, so
// that the base follows the mouse.
#include "engine_types/mesh/editMeshNode.h"
#include "testing/archGenerator.h"
#include "virtual_base/virtualBaseComputation.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace NUX::ORTHOENGINE;
using p3 = NUX::MATH::point3<float>;

namespace {

editMeshNode toNode(const NUX::fixtures::fixtureMesh& f)
{
    std::vector<p3> points;
    for (const auto& v : f.vertices) points.push_back({v.x, v.y, v.z});
    prismFaces faces;
    for (const auto& t : f.faces) faces.push_back({t[0], t[1], t[2]});
    editMeshNode node;
    loadMeshFromPointsAndPolygons(node, points, faces);
    return node;
}

struct archPair {
    editMeshNode upper, lower;
    archPair()
    {
        NUX::fixtures::archParams params;
        params.kind = NUX::fixtures::archKind::scan;
        params.targetTriangles = 200000;
        NUX::fixtures::archGenerator gen(params);
        upper = toNode(gen.arch(NUX::fixtures::jaw::upper).mesh);
        lower = toNode(gen.arch(NUX::fixtures::jaw::lower).mesh);
    }
};

void arrowDragStep(benchmark::State& state)
{
    static const archPair arches;
    virtualBaseComputation c(&arches.upper, &arches.lower);
    virtualBaseShapeModifier& S = *c.shapeModifiers[0];
    // Arrow 2 pushes the upper outline's back corner sideways.
    arrowManipulator& arrow = *S.outlineArrow(2);
    S.IsDraggingArrow = 2;
    float step = 0.5f;
    double accepted = 0, steps = 0;
    for (auto _ : state) {
        const float width = c.upParameters.width.cV();
        S.arrowPositionsAtDrag.clear();
        for (arrowManipulator* a : S.outlineArrows) S.arrowPositionsAtDrag.push_back(a->position.cV());
        const p3 at = arrow.position.cV();
        arrow.position = at + p3(step, 0, 0);
        S.IsDraggingArrow.touch();
        accepted += c.upParameters.width.cV() != width ? 1 : 0;
        ++steps;
        step = -step;
    }
    state.counters["triangles_per_arch"] = double(arches.upper.fn() + arches.lower.fn()) / 2;
    // Steps that were applied and rebuilt (a refused step would only be checked).
    state.counters["accepted"] = steps > 0 ? accepted / steps : 0;
    state.counters["goal_ms"] = 50;
}

// One drag step of a border point of the lower base along its wall: the
// point moved on the wall, the base rebuilt along the border and the border
// seated on the new rim, as each mouse move of a border drag runs it.
void borderPointDragStep(benchmark::State& state)
{
    static const archPair arches;
    virtualBaseComputation c(&arches.upper, &arches.lower);
    virtualBaseBorderModifier& M = *c.borderModifiers[1];
    M.ShowArrows = false;
    auto rayOnto = [](const p3& p, const p3& from) {
        ray3f r;
        const p3 d = (p - from).normalized();
        r.origin[0] = from.x, r.origin[1] = from.y, r.origin[2] = from.z;
        r.direction[0] = d.x, r.direction[1] = d.y, r.direction[2] = d.z;
        return r;
    };
    const auto cp = c.borderPolylines[1]->controlPoints[0];
    // From outside the arch: away from the base's middle, level with the point.
    const p3 out = p3(cp.position.x, cp.position.y, 0).normalized();
    ray3f r = rayOnto(cp.position, cp.position + out * 60.0f);
    M.onMouseDragEnter(0, 0, r);
    const p3 along(-out.y, out.x, 0.0f);
    float step = 0.3f;
    double steps = 0, moved = 0;
    for (auto _ : state) {
        const p3 at = c.borderPolylines[1]->controlPoints[std::size_t(M.selectedPoint)].position + along * step;
        r = rayOnto(at, at + out * 60.0f);
        const int before = M.IsDragging.cV();
        M.onMouseDrag(0, 0, r);
        moved += M.IsDragging.cV() != before ? 1 : 0;
        ++steps;
        step = -step;
    }
    M.onMouseDragLeave(0, 0, r);
    state.counters["triangles_per_arch"] = double(arches.lower.fn());
    state.counters["moved"] = steps > 0 ? moved / steps : 0;
    state.counters["goal_ms"] = 50;
}

// The closed arch-with-base model that save and export write, per jaw.
void closedModel(benchmark::State& state)
{
    static const archPair arches;
    const virtualBaseComputation c(&arches.upper, &arches.lower);
    double faces = 0;
    for (auto _ : state) {
        editMeshNode model;
        c.buildClosedModel(1, model);
        faces = model.fn();
    }
    state.counters["faces"] = faces;
}

} // namespace

BENCHMARK(arrowDragStep)->Unit(benchmark::kMillisecond);
BENCHMARK(borderPointDragStep)->Unit(benchmark::kMillisecond);
BENCHMARK(closedModel)->Unit(benchmark::kMillisecond);
