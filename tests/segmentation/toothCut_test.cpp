#include "tests/segmentation/segmentationArches.h"

#include "testing/meshAudit.h"
#include "tests/engine_types/mesh/algo/algoFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using namespace segarch;
namespace fx = NUX::fixtures;

TEST(toothCut, explore)
{
    fx::archParams p;
    p.kind = fx::archKind::model;
    p.targetTriangles = 60000;
    const jawCase c = makeCase(fx::archGenerator(p).arch(fx::jaw::lower));
    std::printf("grid %.3f\n", c.arch.gridStep);
    roadResult r = runRoad(c);
    std::printf("result %d outlines %.2fs cut %.2fs nothing %zu\n", int(r.result), r.outlineSeconds, r.cutSeconds,
                r.enclosingNothing.size());
    const figures f = measure(c, r.jawRecord);
    std::printf("share %.4f worst %.4f merged %d lost %d margin95 %.3f within %.3f\n", f.areaShare,
                f.worstToothShare, f.mergedTeeth, f.lostTeeth, f.margin95, f.marginWithin03);
    for (int t = 0; t < 16; ++t) {
        const auto& tm = r.jawRecord.teeth[t];
        if (tm.getEditMesh()->fn() == 0) continue;
        const auto a = algoFixtures::audit(*tm.getEditMesh());
        std::vector<float> d;
        for (const auto& q : c.margin[t]) {
            std::vector<point3f> line;
            for (auto& cp : r.firstOutlines[t].controlPoints) line.push_back(cp.position);
            d.push_back(loopDistance(q, line));
        }
        std::sort(d.begin(), d.end());
        std::printf("tooth %d faces %u loops %zu nme %zu mis %zu nmv %zu deg %zu comps %zu median %.2f p90 %.2f\n", t, tm.getEditMesh()->fn(), a.borderLoops,
                    a.nonManifoldEdges, a.misorientedEdges, a.nonManifoldVertices, a.degenerateFaces, a.components, d.empty() ? 0 : d[d.size()/2], d.empty() ? 0 : d[d.size()*9/10]);
    }
    const auto g = algoFixtures::audit(*r.jawRecord.gingiva[0].getEditMesh());
    std::printf("gum faces %u loops %zu clean %d\n", r.jawRecord.gingiva[0].getEditMesh()->fn(), g.borderLoops,
                int(g.isCleanManifold()));
}

TEST(toothCut, exploreOutlines)
{
    fx::archParams p;
    p.kind = fx::archKind::model;
    p.targetTriangles = 60000;
    const jawCase c = makeCase(fx::archGenerator(p).arch(fx::jaw::lower));
    editMeshNode mesh = c.mesh;
    std::array<polyline, 16> guides = c.measuring, outlines;
    marginLinePrecomputeData data;
    computeInitialPolylines(mesh, 1, guides, data, outlines, nullptr);
    for (int t = 0; t < 16; ++t) {
        std::size_t vm = 0;
        if (t < int(data.toothVertexMasks.size()))
            for (auto b : data.toothVertexMasks[t]) vm += b;
        std::printf("tooth %d guide %zu outline %zu mask %zu area %.1f\n", t, c.measuring[t].controlPoints.size(),
                    outlines[t].controlPoints.size(), vm, c.crownArea[t]);
    }
    toothSegmentationDescriptor w;
    w.userOutlines = outlines;
    std::vector<unsigned> nothing;
    mergeUserOutlines(w, 1, c.mesh, nothing);
    for (unsigned n : nothing) std::printf("nothing %u\n", n);
    for (std::size_t k = 0; k < w.trimLineManager.polylines.size(); ++k)
        std::printf("net %zu %zu\n", k, w.trimLineManager.polylines[k].controlPoints.size());
}

TEST(toothCut, exploreRegion)
{
    namespace R = NUX::CADENGINE::REGIONS;
    fx::archParams p;
    p.kind = fx::archKind::model;
    p.targetTriangles = 60000;
    const jawCase c = makeCase(fx::archGenerator(p).arch(fx::jaw::lower));
    editMeshNode mesh = c.mesh;
    std::array<polyline, 16> guides = c.measuring, outlines;
    marginLinePrecomputeData data;
    computeInitialPolylines(mesh, 1, guides, data, outlines, nullptr);
    const auto& m = *c.mesh.getEditMesh();
    R::vertexLocator loc(m);
    for (int t : {4, 5, 9}) {
        std::vector<point3f> pts;
        for (auto& cp : outlines[t].controlPoints) pts.push_back(cp.position);
        auto loop = R::edgeLoopThrough(m, loc, pts, true);
        auto mask = R::enclosedRegion(m, loop);
        std::size_t n = 0;
        for (auto b : mask) n += b;
        std::set<ulong32> uniq(loop.begin(), loop.end());
        std::printf("t %d pts %zu loop %zu uniq %zu region %zu\n", t, pts.size(), loop.size(), uniq.size(), n);
        if (loop.size() > 2) {
            ulong32 f0 = 0;
            auto side = R::splitByLoop(m, loop, f0);
            std::size_t s1 = 0, s2 = 0;
            for (auto s : side) { s1 += s == 1; s2 += s == 2; }
            std::printf("  split %zu %zu\n", s1, s2);
        }
    }
}

TEST(toothCut, exploreMolar)
{
    fx::archParams p;
    p.kind = fx::archKind::model;
    p.targetTriangles = 60000;
    const jawCase c = makeCase(fx::archGenerator(p).arch(fx::jaw::lower));
    editMeshNode mesh = c.mesh;
    marginLinePrecomputeData data;
    data.precomputeCurvature(mesh);
    data.precomputeNCurvature(mesh);
    for (float lift : {-1.0f, 0.0f, 1.0f, 2.0f, 3.0f}) {
        polyline in = c.measuring[2];
        for (auto& cp : in.controlPoints) cp.position.y += lift;
        teethSegmentationSmartMarginLine d;
        d.setNeedFilterBySphere(true);
        polyline out;
        smartMarginLineDetection::indexPairs pairs;
        std::vector<unsigned> idx;
        d.compute(mesh, data, in, 1, 2, out, pairs, idx);
        std::size_t n = 0;
        for (auto b : d.vertexMask) n += b;
        std::printf("lift %.1f outline %zu mask %zu\n", lift, out.controlPoints.size(), n);
    }
    for (auto& cp : c.measuring[2].controlPoints) std::printf("cp %.2f %.2f %.2f\n", cp.position.x, cp.position.y, cp.position.z);
}
