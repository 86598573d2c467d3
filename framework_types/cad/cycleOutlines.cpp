/*
 * Turns the pieces of each outline cycle into one closed outline tied to mesh faces. Pieces are
 * gathered by index, split into loops that close on themselves and one chain of the open rest, and
 * the longest loop is kept. Each of its points then gets a face through the nearest mesh vertex.
 * Results stay aligned with the cycles, so a cycle that fails still holds its place with an empty
 * outline.
 */
#include "framework_types/cad/cycleOutlines.h"

#include "framework_types/cad/surfaceRegions.h"

#include <algorithm>
#include <limits>

namespace NUX::CADENGINE {

using MATH::point3;

std::vector<point3<float>> chainPieces(const std::vector<const outlinePolyline*>& pieces, float minSpacing)
{
    std::vector<point3<float>> out;
    const float gap2 = minSpacing * minSpacing;
    auto push = [&](const point3<float>& p) {
        // The distance is measured to the last point kept, not to the last one offered, so a run
        // of tiny steps is thinned rather than lost: with spacing 1, points at 0, 0.6 and 1.2 keep
        // 0 and 1.2. The strict test also drops exact repeats when the spacing is 0.
        if (out.empty() || out.back().distanceSquared(p) > gap2) out.push_back(p);
    };
    std::vector<const outlinePolyline*> left;
    // Null and empty pieces are left out here because the search below reads the front and back
    // point of each piece.
    for (const outlinePolyline* piece : pieces)
        if (piece && !piece->controlPoints.empty()) left.push_back(piece);
    for (bool first = true; !left.empty(); first = false) {
        // The first piece as it comes; then the one with an end nearest to the chain's end.
        std::size_t pick = 0;
        bool reversed = false;
        if (!first) {
            float best = std::numeric_limits<float>::max();
            for (std::size_t i = 0; i < left.size(); ++i) {
                const float f = out.back().distanceSquared(left[i]->controlPoints.front().position);
                const float b = out.back().distanceSquared(left[i]->controlPoints.back().position);
                if (std::min(f, b) < best) {
                    best = std::min(f, b);
                    pick = i;
                    // The piece is walked backwards when its far end is the nearer one; equal
                    // distances keep its own direction.
                    reversed = b < f;
                }
            }
        }
        const auto& cps = left[pick]->controlPoints;
        for (std::size_t i = 0; i < cps.size(); ++i) push(cps[reversed ? cps.size() - 1 - i : i].position);
        left.erase(left.begin() + std::ptrdiff_t(pick));
    }
    while (out.size() > 1 && out.back().distanceSquared(out.front()) <= gap2) out.pop_back();
    return out;
}

bool isClosedPiece(const outlinePolyline& piece)
{
    const auto& cps = piece.controlPoints;
    if (cps.size() < 3) return false;
    float step = 0;
    for (std::size_t i = 1; i < cps.size(); ++i) step = std::max(step, cps[i].position.distance(cps[i - 1].position));
    // The tolerance scales with the piece's own sampling: a unit square given by four corners has
    // a longest step of 1 and a closing gap of 1, within 1.5, so it is closed.
    return cps.back().position.distance(cps.front().position) <= 1.5f * step;
}

std::vector<std::vector<point3<float>>> cycleLoops(const std::vector<const outlinePolyline*>& pieces, float minSpacing)
{
    std::vector<std::vector<point3<float>>> loops;
    std::vector<const outlinePolyline*> open;
    for (const outlinePolyline* p : pieces) {
        if (!p || p->controlPoints.empty()) continue;
        if (isClosedPiece(*p)) loops.push_back(chainPieces({p}, minSpacing));
        else open.push_back(p);
    }
    if (!open.empty()) loops.push_back(chainPieces(open, minSpacing));
    return loops;
}

static float loopLength(const std::vector<point3<float>>& loop)
{
    float l = 0;
    // The closing edge back to the first point is counted, and an empty loop has length 0.
    for (std::size_t i = 0; i < loop.size(); ++i) l += loop[i].distance(loop[(i + 1) % loop.size()]);
    return l;
}

bool computePolylineFromCycle(const MESH::EDITING::editMeshNode& mesh,
                              const std::vector<mergeMultiplePolylineDescriptor::cycle>& cycles,
                              const std::vector<const outlinePolyline*>& polylines,
                              const std::vector<const outlinePolyline*>& edges, std::vector<outlinePolyline>& out,
                              double minSpacing)
{
    // The output is replaced before any input piece is read, so the polylines and edges must not
    // point into it.
    out.assign(cycles.size(), outlinePolyline());
    // The mesh is only read; it is copied only to build a stale adjacency.
    MESH::editMesh copy;
    if (mesh.getEditMesh()->getNeedUpdateEVEF()) {
        copy = *mesh.getEditMesh();
        copy.computeEVEF();
    }
    const MESH::editMesh& m = mesh.getEditMesh()->getNeedUpdateEVEF() ? copy : *mesh.getEditMesh();
    const REGIONS::vertexLocator locator(m);
    bool complete = true;
    for (std::size_t c = 0; c < cycles.size(); ++c) {
        std::vector<const outlinePolyline*> pieces;
        for (std::uint32_t i : cycles[c].polylines)
            if (i < polylines.size()) pieces.push_back(polylines[i]);
        for (std::uint32_t i : cycles[c].edges)
            if (i < edges.size()) pieces.push_back(edges[i]);
        std::vector<point3<float>> points;
        // The strict comparison keeps the earlier of two equally long loops, and a loop of zero
        // length never replaces the empty start.
        for (auto& loop : cycleLoops(pieces, float(minSpacing)))
            if (loopLength(loop) > loopLength(points)) points = std::move(loop);
        if (points.size() < 3) {
            complete = false;
            continue;
        }
        for (const auto& p : points) {
            unsigned int face = outlinePolyline::polylineControlPoint::invalidFace;
            const ulong32 v = locator.nearest(p);
            // The search goes through the edges around the vertex and ends at the first live face.
            // A vertex without one leaves the point with invalidFace.
            for (ulong32 i = 0; v != MESH::editMesh::invalid && i < m.vENum(v) && face == outlinePolyline::polylineControlPoint::invalidFace; ++i) {
                const ulong32 e = m.vE(v, i);
                for (ulong32 k = 0; k < m.eFNum(e); ++k)
                    if (!m.isFaceDeleted(m.eF(e, k))) {
                        face = m.eF(e, k);
                        break;
                    }
            }
            out[c].controlPoints.emplace_back(p, face, 0u);
        }
    }
    return complete;
}

} // namespace NUX::CADENGINE
