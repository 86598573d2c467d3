// The automatic first outlines on synthetic arches: every measured tooth's
// outline alone bounds a region of the arch (so the network and the cut
// take exactly what it encloses), and that region holds its own crown, from
// the tall incisors down to their margin, without a neighbour's crown or
// much gum; the outlines run on the true margin (the crease between crown
// and gum as the mesh has it).
#include "tests/segmentation/segmentationArches.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace segarch;
namespace fx = NUX::fixtures;
namespace R = NUX::CADENGINE::REGIONS;

TEST(firstOutlines, eachOutlineAloneBoundsItsCrown)
{
    struct variant {
        const char* name;
        fx::jaw which;
        fx::archKind kind;
        bool spacing;
        double contactGap;
        double within; // least share of true margin samples within 0.3 mm of their outline
    };
    const std::vector<variant> table = {
        {"upper scan", fx::jaw::upper, fx::archKind::scan, false, 0.08, 0.92},
        {"lower model, tight contacts", fx::jaw::lower, fx::archKind::model, false, 0.02, 0.86},
        // Apart neighbours: mesio-distal points at quite different heights.
        {"lower scan spaced", fx::jaw::lower, fx::archKind::scan, true, 0.08, 0.90},
    };
    for (const auto& v : table) {
        SCOPED_TRACE(v.name);
        fx::archParams p;
        p.seed = 11;
        p.kind = v.kind;
        p.targetTriangles = 60000;
        p.contactGap = v.contactGap;
        p.variant.spacing = v.spacing;
        const jawCase c = makeCase(fx::archGenerator(p).arch(v.which));
        editMeshNode mesh = c.mesh;
        std::array<polyline, 16> guides = c.measuring, outlines;
        marginLinePrecomputeData data;
        computeInitialPolylines(mesh, unsigned(c.jaw), guides, data, outlines, nullptr);

        const auto& m = *c.mesh.getEditMesh();
        const R::vertexLocator locator(m);
        std::size_t samples = 0, near = 0;
        for (const auto& t : c.arch.teeth) {
            const int pos = position(t.fdi);
            SCOPED_TRACE(t.fdi);
            ASSERT_FALSE(outlines[std::size_t(pos)].controlPoints.empty());
            std::vector<point3f> points;
            for (const auto& cp : outlines[std::size_t(pos)].controlPoints) points.push_back(cp.position);
            for (const auto& q : c.margin[std::size_t(pos)]) {
                ++samples;
                near += loopDistance(q, points) <= 0.3f ? 1 : 0;
            }
            const auto loop = R::edgeLoopThrough(m, locator, points, true);
            const auto inside = R::enclosedRegion(m, loop);
            std::map<int, double> byTruth;
            for (ulong32 f = 0; f < m.fn(); ++f)
                if (inside[f]) byTruth[c.faceLabel[f]] += R::faceArea(m, f);
            const double crown = c.crownArea[std::size_t(pos)];
            EXPECT_GT(byTruth[pos], 0.8 * crown); // coarse crowns (about 1 mm sampling) lose their rim
            EXPECT_LT(byTruth[-1], 0.1 * crown);
            for (const int q : {pos - 1, pos + 1})
                if (q >= 0 && q < 16 && c.crownArea[std::size_t(q)] > 0) {
                    EXPECT_LT(byTruth[q], 0.05 * c.crownArea[std::size_t(q)]);
                }
        }
        const double within = samples > 0 ? double(near) / double(samples) : 0.0;
        std::printf("%s: true margin within 0.3 mm of the outlines %.3f\n", v.name, within);
        EXPECT_GE(within, v.within);
    }
}
