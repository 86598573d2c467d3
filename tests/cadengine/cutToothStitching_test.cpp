/*
 * Cuts single teeth out of a generated lower arch and stitches each open crown to a gum border
 * curve. cutOf builds the crown with its two curves, the audit decides whether the crown is
 * usable, and the stitched result is judged by its open loops, their distance from the gum curve
 * and its manifoldness.
 */
#include "cadengine/gwCutToothBorderStitchingFunctor.h"
#include "tests/cadengine/cadTestMeshes.h"

#include "engine_types/mesh/algo/holeFilling.h"

#include <gtest/gtest.h>

#include <cmath>

using NUX::ulong32;
using NUX::CADENGINE::gwCutToothBorderStitchingFunctor;
using NUX::MESH::EDITING::editMeshNode;
using P = NUX::MATH::point3<float>;

namespace {

struct cutTooth {
    editMeshNode crown; // the faces of one tooth: open along its margin
    // Both curves come from the same margin points, so they have equal length and matching
    // indices.
    std::vector<P> outline, gumBorder;
};

cutTooth cutOf(const NUX::fixtures::archFixture& arch, const NUX::fixtures::toothTruth& t)
{
    NUX::fixtures::fixtureMesh f;
    f.vertices = arch.mesh.vertices;
    for (std::size_t i = 0; i < arch.mesh.faces.size(); ++i)
        if (arch.mesh.labels[i] == t.fdi) f.faces.push_back(arch.mesh.faces[i]);
    // All vertices of the arch were copied, so those that no face of this tooth uses are dropped
    // before the conversion.
    f.removeUnusedVertices();
    cutTooth c{cadTestMeshes::fromFixture(f), {}, {}};
    for (const auto& q : t.margin) {
        c.outline.push_back({float(q.x), float(q.y), float(q.z)});
        const auto g = q - t.occlusal * 0.5; // the gum border lies a little lower
        c.gumBorder.push_back({float(g.x), float(g.y), float(g.z)});
    }
    return c;
}

// Takes each loop vertex's distance to the nearest curve point, not to the segments between
// points, and returns the largest. An empty loop gives 0, an empty curve 1e30.
float farthestFromCurve(const editMeshNode& mesh, const std::vector<ulong32>& loop, const std::vector<P>& curve)
{
    float worst = 0;
    for (ulong32 v : loop) {
        const auto& p = mesh.getEditMesh()->vPos(v);
        float best = 1e30f;
        for (const P& q : curve) best = std::min(best, std::hypot(p.x - q.x, p.y - q.y, p.z - q.z));
        worst = std::max(worst, best);
    }
    return worst;
}

} // namespace

// Cut teeth, one with an extra hole in its crown, end with exactly one open
// border, on the gum's border curve, manifold and oriented.
TEST(cutToothStitching, toothEndsWithOneOpenBorderAlongTheGum)
{
    NUX::fixtures::archParams p;
    p.targetTriangles = 20000;
    const auto arch = NUX::fixtures::archGenerator(p).arch(NUX::fixtures::jaw::lower);
    int stitched = 0;
    for (std::size_t i = 0; i < arch.teeth.size(); ++i) {
        SCOPED_TRACE(arch.teeth[i].fdi);
        cutTooth c = cutOf(arch, arch.teeth[i]);
        // The coarse sampling can pinch a margin at a vertex; such crowns are skipped.
        const auto before = cadTestMeshes::audit(c.crown);
        if (before.nonManifoldVertices != 0 || before.borderLoops != 1) continue;
        ++stitched;
        // Only the first usable crown gets the extra hole; the others cover the plain case.
        if (stitched == 1) { // an extra hole away from the margin
            auto& m = *c.crown.getEditMesh();
            const auto& up = arch.teeth[i].occlusal;
            ulong32 top = 0;
            double best = -1e30;
            for (ulong32 f = 0; f < m.fn(); ++f) {
                const auto& q = m.vPos(m.F2V(f, 0));
                // Height is the projection on the occlusal direction, with a face's first corner
                // standing for the whole face.
                const double h = q.x * up.x + q.y * up.y + q.z * up.z;
                if (h > best) {
                    best = h;
                    top = f;
                }
            }
            m.deleteFace(top);
            // Adjacency is rebuilt after the deletion so that the audit sees two loops, the margin
            // and the new hole.
            c.crown.getEditMesh()->computeEVEF();
            ASSERT_EQ(cadTestMeshes::audit(c.crown).borderLoops, 2u);
        }
        // Copied before the call, so the checks below use the curves as built, whatever the call
        // does to its arguments.
        const std::vector<P> outline = c.outline, gumBorder = c.gumBorder;
        editMeshNode out;
        gwCutToothBorderStitchingFunctor stitch;
        // Tied to the grid step, so the tolerance follows the sampling density of the arch.
        stitch.tolerance = float(2 * arch.gridStep);
        stitch(c.crown, c.outline, c.gumBorder, 0.2f, out);
        EXPECT_EQ(c.outline.size(), outline.size());
        std::vector<std::vector<ulong32>> loops;
        // Called for the list of open border loops it writes to its second argument.
        NUX::MESH::ALGO::HOLEFILLING::trivialHoleFilling(out, loops);
        ASSERT_EQ(loops.size(), 1u);
        EXPECT_LT(farthestFromCurve(out, loops[0], gumBorder), 0.25f);
        const auto a = cadTestMeshes::audit(out);
        EXPECT_EQ(a.nonManifoldEdges + a.misorientedEdges + a.nonManifoldVertices, 0u);
    }
    // Guards against a run that passes only because nearly every crown was skipped.
    EXPECT_GE(stitched, 5);
}
