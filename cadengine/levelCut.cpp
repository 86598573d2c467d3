#include "cadengine/levelCut.h"

#include "cadengine/retriangulation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::point3f;
using MESH::EDITING::editMeshNode;

namespace {

MESH::vertexColor lerp(const MESH::vertexColor& a, const MESH::vertexColor& b, double t)
{
    auto mix = [t](std::uint8_t x, std::uint8_t y) {
        return std::uint8_t(std::lround(double(x) + (double(y) - double(x)) * t));
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

struct cutList {
    std::vector<ulong32> edges;
    std::vector<point3f> points;
    std::vector<MESH::vertexColor> colours;
};

// Cuts across axis k at the levels in rounds; one call is one pass. Returns
// whether anything was cut.
bool cutPass(editMeshNode& node, std::vector<std::uint8_t>& active, ulong32& oldCount, std::vector<std::uint8_t>& flags,
             int k, double tolerance, const std::vector<float>& levels, bool cutBorder)
{
    editMesh& m = *node.getEditMesh();
    bool cutAny = false;
    cutList cuts;
    std::vector<ulong32> created;
    const bool sorted = std::is_sorted(levels.begin(), levels.end());
    // An edge crossing several levels is split at one per round; its pieces,
    // and the new edges between vertices on different levels, meet the other
    // levels in the next rounds, until a round cuts nothing. Each round
    // removes crossings; the cap only guards against float noise.
    const std::size_t maxRounds = levels.size() < 2 ? 1 : 2 * levels.size() + 2;
    for (std::size_t round = 0; round < maxRounds; ++round) {
        std::vector<std::uint8_t> border(m.vn(), 0);
        if (!cutBorder)
            for (ulong32 v = 0; v < m.vn(); ++v) {
                if (m.isVertDeleted(v)) continue;
                for (ulong32 i = 0; i < m.V2ENUM(v) && !border[v]; ++i)
                    border[v] = m.isEdgeBorder(m.V2E(v, i)) ? 1 : 0;
            }
        cuts.edges.clear();
        cuts.points.clear();
        cuts.colours.clear();
        cuts.edges.reserve(m.en());
        for (ulong32 e = 0; e < m.en(); ++e) {
            if (m.isEdgeDeleted(e)) continue;
            const ulong32 a = m.E2V(e, 0), b = m.E2V(e, 1);
            if (a >= oldCount || b >= oldCount || !active[a] || !active[b]) continue;
            if (border[a] && border[b]) continue;
            const bool aLower = !(m.vPos(a)[k] > m.vPos(b)[k]);
            const ulong32 lo = aLower ? a : b, hi = aLower ? b : a;
            const double cLo = m.vPos(lo)[k], cHi = m.vPos(hi)[k];
            bool listed = false;
            // Sorted levels: start at the first one above the lower end.
            std::size_t first = 0;
            if (sorted)
                first = std::size_t(std::upper_bound(levels.begin(), levels.end(), float(cLo)) - levels.begin());
            for (std::size_t li = first; li < levels.size(); ++li) {
                const double l = levels[li];
                if (sorted && !(l < cHi)) break;
                if (!(cLo < l && l < cHi)) continue;
                const double diff = l - cLo, span = cHi - cLo;
                if (!(diff > tolerance && span - diff > tolerance)) continue;
                if (listed) break;
                listed = true;
                const float t = float(diff / span);
                const point3f d = m.vPos(hi) - m.vPos(lo);
                cuts.edges.push_back(e);
                cuts.points.push_back(m.vPos(lo) + d.normalized() * (d.length() * t));
                cuts.colours.push_back(lerp(node.vCol(lo), node.vCol(hi), t));
            }
        }
        if (cuts.edges.empty()) break;
        splitEdgesAndRetriangulate(cuts.edges, cuts.points, node, created);
        flags.resize(m.vn(), 0);
        for (std::size_t i = 0; i < created.size() && i < cuts.points.size(); ++i) {
            const ulong32 v = created[i];
            m.vPos(v) = cuts.points[i];
            node.vCol(v) = cuts.colours[i];
            flags[v] = std::uint8_t(k + 1);
        }
        active.resize(m.vn(), 1);
        oldCount = m.vn();
        cutAny = true;
        // Adjacency is current after a re-triangulation; rebuild it otherwise
        // (a split that left no polygon to re-triangulate).
        m.computeVE(true);
    }
    return cutAny;
}

} // namespace

void cutAcrossAxis(editMeshNode& node, const std::vector<std::uint8_t>& mask, const point3f& axis, float step,
                   const std::vector<float>& levels, std::vector<std::uint8_t>& flags, ulong32 passes, bool cutBorder,
                   double relativeTolerance)
{
    editMesh& m = *node.getEditMesh();
    m.computeEdges(false);
    m.computeVE(true);
    flags.resize(m.vn(), 0);
    if (!(step != 0.0f) || !std::isfinite(step)) {
        std::printf("cutAcrossAxis: step %g refused, nothing cut\n", double(step));
        return;
    }
    std::vector<std::uint8_t> active(mask);
    active.resize(m.vn(), 0);
    int k = 0;
    for (int c = 0; c < 3; ++c)
        if (axis[c] != 0.0f) k = c;
    ulong32 oldCount = m.vn();
    const double tolerance = relativeTolerance / std::fabs(double(step));
    for (ulong32 pass = 0;; ++pass) {
        if (!cutPass(node, active, oldCount, flags, k, tolerance, levels, cutBorder)) break;
        if (pass >= passes) break;
    }
}


} // namespace NUX::CADENGINE
