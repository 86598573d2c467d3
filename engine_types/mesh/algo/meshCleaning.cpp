#include "engine_types/mesh/algo/meshCleaning.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <unordered_set>

namespace NUX::MESH::ALGO::CLEANING {

namespace {

void ensureAdjacency(editMesh& m)
{
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
}

float polygonArea(const editMesh& m, ulong32 f)
{
    point3f n(0, 0, 0);
    const point3f& a = m.vPos(m.F2V(f, 0));
    for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i)
        n += (m.vPos(m.F2V(f, i)) - a).cross(m.vPos(m.F2V(f, i + 1)) - a);
    return 0.5f * n.length();
}

bool isNearlyZeroArea(const editMesh& m, ulong32 f)
{
    float longest = 0;
    for (ulong32 i = 0; i < m.F2VNUM(f); ++i)
        longest = std::max(longest, (m.vPos(m.F2V(f, i)) - m.vPos(m.F2V(f, (i + 1) % m.F2VNUM(f)))).lengthSquared());
    return polygonArea(m, f) <= 1e-6f * longest;
}

} // namespace

ulong32 removeUnreferencedVertices(editMesh& m) { return m.removeUnReferenceVertex(); }

ulong32 removeIsolatedPieces(editMesh& m, ulong32 minFaces)
{
    ensureAdjacency(m);
    const ulong32 nf = m.fn();
    std::vector<ulong32> piece(nf, editMesh::invalid), stack;
    std::vector<ulong32> sizes;
    for (ulong32 s = 0; s < nf; ++s) {
        if (m.isFaceDeleted(s) || piece[s] != editMesh::invalid) continue;
        const ulong32 id = ulong32(sizes.size());
        sizes.push_back(0);
        stack.push_back(s);
        piece[s] = id;
        while (!stack.empty()) {
            const ulong32 f = stack.back();
            stack.pop_back();
            ++sizes[id];
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
                const ulong32 e = m.F2E(f, i);
                if (e == editMesh::invalid) continue;
                for (ulong32 k = 0; k < m.E2FNUM(e); ++k) {
                    const ulong32 g = m.eF(e, k);
                    if (piece[g] == editMesh::invalid && !m.isFaceDeleted(g)) {
                        piece[g] = id;
                        stack.push_back(g);
                    }
                }
            }
        }
    }
    ulong32 n = 0;
    for (ulong32 f = 0; f < nf; ++f)
        if (piece[f] != editMesh::invalid && sizes[piece[f]] < minFaces) {
            m.deleteFace(f);
            ++n;
        }
    return n;
}

ulong32 removeDegenerateFaces(editMesh& m, float maxArea)
{
    ensureAdjacency(m);
    ulong32 n = 0;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        bool repeated = false;
        for (ulong32 i = 0; i < m.F2VNUM(f) && !repeated; ++i)
            for (ulong32 j = i + 1; j < m.F2VNUM(f) && !repeated; ++j) repeated = m.F2V(f, i) == m.F2V(f, j);
        const float area = repeated ? 0.0f : polygonArea(m, f);
        if (repeated || !(area > maxArea)) {
            m.deleteFace(f);
            ++n;
        }
    }
    return n;
}

ulong32 removeDuplicateFaces(editMesh& m)
{
    ensureAdjacency(m);
    std::map<std::vector<ulong32>, ulong32> seen;
    ulong32 n = 0;
    std::vector<ulong32> key;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        key.assign(m.F2VNUM(f), 0);
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) key[i] = m.F2V(f, i);
        std::sort(key.begin(), key.end());
        if (!seen.emplace(key, f).second) {
            m.deleteFace(f);
            ++n;
        }
    }
    return n;
}

ulong32 removeNonManifoldFaces(editMesh& m)
{
    ensureAdjacency(m);
    auto joined = [&](ulong32 f) {
        ulong32 s = 0;
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
            const ulong32 e = m.F2E(f, i);
            s += (e != editMesh::invalid && m.E2FNUM(e) == 2) ? 1 : 0;
        }
        return s;
    };
    ulong32 n = 0;
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e) || m.E2FNUM(e) <= 2) continue;
        std::vector<ulong32> faces;
        for (ulong32 k = 0; k < m.E2FNUM(e); ++k) faces.push_back(m.eF(e, k));
        std::vector<ulong32> score(faces.size());
        for (std::size_t k = 0; k < faces.size(); ++k) score[k] = joined(faces[k]);
        std::vector<std::size_t> order(faces.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return score[a] != score[b] ? score[a] > score[b] : faces[a] < faces[b];
        });
        for (std::size_t k = 2; k < order.size(); ++k) {
            m.deleteFace(faces[order[k]]);
            ++n;
        }
    }
    return n;
}

namespace ZERO_AREA {

ulong32 smoothZeroAreaFaces(editMesh& m, float weight, ulong32 passes)
{
    ensureAdjacency(m);
    weight = std::clamp(std::isnan(weight) ? 0.0f : weight, 0.0f, 1.0f);
    std::vector<ulong32> bad;
    auto collect = [&] {
        bad.clear();
        for (ulong32 f = 0; f < m.fn(); ++f)
            if (!m.isFaceDeleted(f) && isNearlyZeroArea(m, f)) bad.push_back(f);
    };
    collect();
    for (ulong32 pass = 0; pass < passes && !bad.empty() && weight > 0; ++pass) {
        std::unordered_set<ulong32> verts;
        for (ulong32 f : bad)
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) verts.insert(m.F2V(f, i));
        std::vector<std::pair<ulong32, point3f>> moves;
        for (ulong32 v : verts) {
            point3f sum(0, 0, 0);
            ulong32 count = 0;
            bool border = false;
            for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
                const ulong32 e = m.V2E(v, i);
                border = border || m.E2FNUM(e) != 2;
                sum += m.vPos(m.getOppositeVertexFromEdge(v, e));
                ++count;
            }
            if (border || count == 0) continue;
            moves.emplace_back(v, m.vPos(v) + (sum / float(count) - m.vPos(v)) * weight);
        }
        for (const auto& [v, p] : moves) m.vPos(v) = p;
        collect();
    }
    return ulong32(bad.size());
}

ulong32 smoothZeroAreaFaces(EDITING::editMeshNode& node, float weight, ulong32 passes)
{
    return smoothZeroAreaFaces(*node.getEditMesh(), weight, passes);
}

} // namespace ZERO_AREA

} // namespace NUX::MESH::ALGO::CLEANING
