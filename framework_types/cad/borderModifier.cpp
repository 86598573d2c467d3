/*
 * Grows a profiled band off the longest open margin of a mesh, and joins an open border to a given
 * curve. Both paths list the border loops through trivialHoleFilling, pick one (by vertex count
 * for the band, by average distance for the curve) and let borderStrip::zipRings put faces between
 * it and new vertices. The band is built on a working copy and then moved to a mesh of its own,
 * while the stitched strip stays in the result mesh.
 */
#include "framework_types/cad/borderModifier.h"

#include "framework_types/cad/borderStrip.h"

#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/smoothing.h"

#include <cmath>
#include <limits>

namespace NUX::CADENGINE {

using MATH::point3;
using MESH::editMesh;

namespace {

float dot(const point3<float>& a, const point3<float>& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A zero vector stays zero instead of dividing by zero; computeBorder relies on this to detect a
// missing insertion direction.
point3<float> normalized(const point3<float>& p)
{
    const float l = std::sqrt(dot(p, p));
    return l > 0.0f ? p * (1.0f / l) : point3<float>(0, 0, 0);
}

// Length here is the vertex count, not the distance round the loop. The first of equally long
// loops wins, and the result is empty when there is none.
std::vector<ulong32> longestLoop(editMesh& mesh)
{
    std::vector<std::vector<ulong32>> loops;
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(mesh, loops);
    std::vector<ulong32> best;
    for (auto& l : loops)
        if (l.size() > best.size())
            best = l;
    return best;
}

} // namespace

bool borderModifier::computeBorder(const MESH::EDITING::editMeshNode& inner, borderDescriptor& border)
{
    border.BorderMesh.clear();
    // The band is built onto a copy of the inner surface so that it is
    // oriented like it, then cut out.
    editMesh work = *inner.getEditMesh();
    std::vector<ulong32> loop = longestLoop(work);
    if (loop.size() < 3)
        return false;

    // Plain mean of the loop vertices, so a densely sampled stretch pulls the centre towards
    // itself.
    point3<float> loopCentre(0, 0, 0);
    for (ulong32 v : loop)
        loopCentre = loopCentre + work.vPos(v);
    loopCentre = loopCentre * (1.0f / float(loop.size()));
    point3<float> up = normalized(border.InsertionDirection.cV()) * -1.0f;
    if (dot(up, up) == 0.0f) {
        point3<float> c(0, 0, 0);
        ulong32 n = 0;
        for (ulong32 v = 0; v < work.vn(); ++v)
            if (!work.isVertDeleted(v)) {
                c = c + work.vPos(v);
                ++n;
            }
        up = normalized(c * (1.0f / float(std::max<ulong32>(n, 1))) - loopCentre);
    }

    const float horizontal = border.HorizCrownBorder.cV();
    const float angled = border.AngledCrownBorder.cV();
    const float vertical = border.VerticalCrownBorder.cV();
    const float angle = border.AngleBorder.cV() * 3.14159265358979f / 180.0f;
    std::vector<std::vector<point3<float>>> rings;
    // Each ring starts from the one before it, so the runs add up: horizontal 1, angled 2 at 30
    // degrees and vertical 0.5 end about 2.73 outwards and 1.5 up. The outward direction is taken
    // from the margin vertex each time, with its part along up removed, so corner i moves in one
    // plane through all runs.
    const auto addRing = [&](const auto& offset) {
        std::vector<point3<float>> ring;
        const auto& from = rings.empty() ? std::vector<point3<float>>() : rings.back();
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const point3<float> base = rings.empty() ? work.vPos(loop[i]) : from[i];
            point3<float> out = work.vPos(loop[i]) - loopCentre;
            out = normalized(out - up * dot(out, up));
            ring.push_back(base + offset(out));
        }
        rings.push_back(ring);
    };
    if (horizontal > 0.0f)
        addRing([&](const point3<float>& out) { return out * horizontal; });
    if (angled > 0.0f)
        addRing([&](const point3<float>& out) { return (out * std::cos(angle) + up * std::sin(angle)) * angled; });
    // The outward direction passed in is ignored; the captured up shifts each vertex equally.
    if (vertical > 0.0f)
        addRing([&](const point3<float>& up_) { (void)up_; return up * vertical; });
    if (rings.empty())
        return true;

    // Must be read before the first strip is added: faces from this index on are what gets cut out
    // as the band.
    const ulong32 firstNewFace = work.fn();
    std::vector<ulong32> current = loop;
    for (const auto& ring : rings) {
        std::vector<ulong32> added;
        for (const auto& p : ring)
            added.push_back(work.addVertex(p));
        borderStrip::zipRings(work, current, added);
        current = added;
    }

    // Cut the band out: its vertices keep their relative order, so the outer
    // ring keeps the largest indices.
    std::vector<ulong32> remap(work.vn(), editMesh::invalid);
    editMesh& band = *border.BorderMesh.getEditMesh();
    // Zero only marks a vertex as used by the band; the next loop replaces the mark with its new
    // index. Used vertices 4, 7 and 9 become 0, 1 and 2.
    for (ulong32 f = firstNewFace; f < work.fn(); ++f)
        for (ulong32 i = 0; i < work.F2VNUM(f); ++i)
            remap[work.F2V(f, i)] = 0;
    for (ulong32 v = 0; v < work.vn(); ++v)
        if (remap[v] == 0)
            remap[v] = band.addVertex(work.vPos(v));
    for (ulong32 f = firstNewFace; f < work.fn(); ++f) {
        std::vector<ulong32> corners;
        for (ulong32 i = 0; i < work.F2VNUM(f); ++i)
            corners.push_back(remap[work.F2V(f, i)]);
        band.addPolyFace(corners);
    }
    band.computeEVEF();
    border.BorderMesh.computeVertexFaceNormalizedNormals(true);
    return true;
}

// Loops are scored by the mean distance from their vertices to the nearest curve point, not to the
// segments between points, so a sparsely sampled curve scores worse even where it runs close by.
bool borderStitching(const MESH::EDITING::editMeshNode& mesh, const std::vector<point3<float>>& positions, float,
                     MESH::EDITING::editMeshNode& result, std::vector<ulong32>& stitched, float, int, int, int, int,
                     ulong32, int)
{
    result = mesh;
    stitched.clear();
    if (positions.size() < 3)
        return false;
    editMesh& m = *result.getEditMesh();
    std::vector<std::vector<ulong32>> loops;
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(m, loops);
    const std::vector<ulong32>* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (const auto& loop : loops) {
        if (loop.size() < 3)
            continue;
        double sum = 0;
        for (ulong32 v : loop) {
            float nearest = std::numeric_limits<float>::max();
            for (const auto& p : positions) {
                const point3<float> d = m.vPos(v) - p;
                nearest = std::min(nearest, dot(d, d));
            }
            // The root is taken per vertex so that lengths are averaged: squared distances 4 and
            // 16 give 3.
            sum += std::sqrt(nearest);
        }
        const float average = float(sum / double(loop.size()));
        if (average < bestDistance) {
            bestDistance = average;
            best = &loop;
        }
    }
    // Still null when no loop has at least three vertices; result is then the plain copy.
    if (best == nullptr)
        return false;
    const std::vector<ulong32> loop = *best;
    stitched = borderStrip::addAlignedRing(m, loop, positions);
    borderStrip::zipRings(m, loop, stitched);
    m.computeEVEF();
    return true;
}

void smoothSelectedVert(MESH::EDITING::editMeshNode& mesh, ulong32 iterations)
{
    MESH::ALGO::SMOOTHING::computeLaplacianSmooth(mesh, iterations, true);
}

} // namespace NUX::CADENGINE
