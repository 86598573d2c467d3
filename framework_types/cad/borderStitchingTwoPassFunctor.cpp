/*
 * Extends a mesh from one of its borders to a second curve by way of a first one. The work is done
 * on a copy of the input: both curves are resampled, the loop with most vertices near the first
 * curve is picked, and two rings with their strips are added in turn. The first ring is the border
 * from which the second strip starts, so the order of the strip calls matters.
 */
#include "framework_types/cad/borderStitchingTwoPassFunctor.h"

#include "engine_types/mesh/algo/holeFilling.h"
#include "framework_types/cad/borderStrip.h"
#include "framework_types/cad/refineBorderToStitch.h"

#include <algorithm>
#include <cmath>

namespace NUX::CADENGINE {

namespace {

using point = MATH::point3<float>;
using MESH::editMesh;

float d2(const point& a, const point& b) { return a.distanceSquared(b); }

point at(const editMesh& m, ulong32 v) { return m.vPos(v); }

std::vector<point> resample(const std::vector<point>& c, float step)
{
    std::vector<point> out;
    refineBorderToStitch(c, step, out);
    return out;
}

} // namespace

void borderStitchingTwoPassFunctor::operator()(const MESH::EDITING::editMeshNode& mesh,
                                               const std::vector<point>& first, const std::vector<point>& second,
                                               float step, float squaredTolerance, MESH::EDITING::editMeshNode& out,
                                               std::vector<std::uint32_t>& vertices) const
{
    out = mesh;
    vertices.clear();
    const std::vector<point> c1 = resample(first, step), c2 = resample(second, step);
    if (c1.size() < 3 || c2.size() < 3) return;
    editMesh& m = *out.getEditMesh();
    std::vector<std::vector<ulong32>> loops;
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(m, loops);
    std::size_t best = loops.size(), bestCount = 0;
    // Distances go to the points of the first curve as passed in, not to its segments. The strict
    // comparison keeps the earlier loop on a tie, and best stays at loops.size() when no loop has
    // a near vertex.
    for (std::size_t k = 0; k < loops.size(); ++k) {
        std::size_t count = 0;
        for (ulong32 v : loops[k])
            if (std::any_of(first.begin(), first.end(),
                            [&](const point& p) { return d2(p, at(m, v)) < squaredTolerance; }))
                ++count;
        if (count > bestCount) {
            best = k;
            bestCount = count;
        }
    }
    if (best == loops.size() || loops[best].size() < 3) return;
    const std::vector<ulong32> ring1 = borderStrip::addAlignedRing(m, loops[best], c1);
    borderStrip::zipRings(m, loops[best], ring1);
    const std::vector<ulong32> ring2 = borderStrip::addAlignedRing(m, ring1, c2);
    borderStrip::zipRings(m, ring1, ring2);
    // zipRings leaves the adjacency stale, so one rebuild follows both strips.
    m.computeEVEF();
    vertices.assign(ring2.begin(), ring2.end());
}

} // namespace NUX::CADENGINE
