#include "engine_types/mesh/algo/meshCleaning.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>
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

// Labels each live face with the index of its edge-connected piece
// (deleted faces keep `invalid`); `sizes` receives each piece's face count.
std::vector<ulong32> labelFacePieces(const editMesh& m, std::vector<ulong32>& sizes)
{
    const ulong32 nf = m.fn();
    std::vector<ulong32> piece(nf, editMesh::invalid), stack;
    sizes.clear();
    for (ulong32 s = 0; s < nf; ++s) {
        if (m.isFaceDeleted(s) || piece[s] != editMesh::invalid) continue;
        const ulong32 id = ulong32(sizes.size());
        sizes.push_back(0);
        piece[s] = id;
        stack.push_back(s);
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
    return piece;
}

} // namespace

ulong32 removeUnreferencedVertices(editMesh& m) { return m.removeUnReferenceVertex(); }

ulong32 removeIsolatedPieces(editMesh& m, ulong32 minFaces)
{
    ensureAdjacency(m);
    const ulong32 nf = m.fn();
    std::vector<ulong32> sizes;
    const std::vector<ulong32> piece = labelFacePieces(m, sizes);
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
    // Each live face's sorted corners in one array; faces sorted by them (and
    // by index), so that of faces with the same corners the first one stays.
    std::vector<ulong32> corners, start, order;
    corners.reserve(3 * std::size_t(m.fn()));
    start.reserve(std::size_t(m.fn()) + 1);
    order.reserve(m.fn());
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        start.push_back(ulong32(corners.size()));
        order.push_back(f);
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) corners.push_back(m.F2V(f, i));
        std::sort(corners.begin() + start.back(), corners.end());
    }
    start.push_back(ulong32(corners.size()));
    std::vector<ulong32> live(order.size());
    std::iota(live.begin(), live.end(), 0);
    auto less = [&](ulong32 a, ulong32 b) {
        return std::lexicographical_compare(corners.begin() + start[a], corners.begin() + start[a + 1],
                                            corners.begin() + start[b], corners.begin() + start[b + 1]);
    };
    std::sort(live.begin(), live.end(), [&](ulong32 a, ulong32 b) {
        if (less(a, b)) return true;
        if (less(b, a)) return false;
        return a < b;
    });
    std::vector<ulong32> duplicates;
    for (std::size_t k = 1; k < live.size(); ++k)
        if (!less(live[k - 1], live[k])) duplicates.push_back(order[live[k]]);
    std::sort(duplicates.begin(), duplicates.end());
    for (ulong32 f : duplicates) m.deleteFace(f);
    return ulong32(duplicates.size());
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

namespace {

// Faces around v grouped into fans joined through the edges at v; returns
// the fans (each a list of faces).
std::vector<std::vector<ulong32>> fansAround(const editMesh& m, ulong32 v)
{
    std::vector<ulong32> faces;
    for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
        const ulong32 e = m.V2E(v, i);
        if (m.isEdgeDeleted(e)) continue;
        for (ulong32 k = 0; k < m.E2FNUM(e); ++k) faces.push_back(m.eF(e, k));
    }
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    std::vector<std::size_t> parent(faces.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](std::size_t a) {
        while (parent[a] != a) a = parent[a] = parent[parent[a]];
        return a;
    };
    auto slot = [&](ulong32 f) { return std::size_t(std::lower_bound(faces.begin(), faces.end(), f) - faces.begin()); };
    for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
        const ulong32 e = m.V2E(v, i);
        if (m.isEdgeDeleted(e) || m.E2FNUM(e) < 2) continue;
        const std::size_t a = find(slot(m.eF(e, 0)));
        for (ulong32 k = 1; k < m.E2FNUM(e); ++k) parent[find(slot(m.eF(e, k)))] = a;
    }
    std::map<std::size_t, std::vector<ulong32>> groups;
    for (std::size_t i = 0; i < faces.size(); ++i) groups[find(i)].push_back(faces[i]);
    std::vector<std::vector<ulong32>> out;
    for (auto& [root, g] : groups) out.push_back(std::move(g));
    return out;
}

double signedVolume(const editMesh& m, const std::vector<ulong32>& faces)
{
    double v = 0;
    for (ulong32 f : faces)
        for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i) {
            const point3f a = m.vPos(m.F2V(f, 0)), b = m.vPos(m.F2V(f, i)), c = m.vPos(m.F2V(f, i + 1));
            v += double(a.dot(b.cross(c))) / 6.0;
        }
    return v;
}

} // namespace

ulong32 splitNonManifoldVertices(editMesh& m)
{
    ensureAdjacency(m);
    ulong32 copies = 0;
    const ulong32 nv = m.vn();
    for (ulong32 v = 0; v < nv; ++v) {
        if (m.isVertDeleted(v) || m.V2ENUM(v) == 0) continue;
        const auto fans = fansAround(m, v);
        for (std::size_t g = 1; g < fans.size(); ++g) {
            const point3f p = m.vPos(v);
            const ulong32 w = m.addVertex(p);
            for (ulong32 f : fans[g])
                for (ulong32 i = 0; i < m.F2VNUM(f); ++i)
                    if (m.F2V(f, i) == v) m.F2V(f, i) = w;
            ++copies;
        }
    }
    if (copies) m.computeEVEF();
    return copies;
}

ulong32 orientConsistently(editMesh& m, ulong32* nonOrientable)
{
    ensureAdjacency(m);
    const ulong32 nf = m.fn();
    // flip[f]: 0 keep, 1 flip relative to the seed of its piece; -1 unvisited.
    std::vector<signed char> flip(nf, -1);
    ulong32 flipped = 0, bad = 0;
    std::vector<ulong32> piece, stack;
    auto sameWay = [&](ulong32 f, ulong32 g, ulong32 e) {
        const ulong32 a = m.E2V(e, 0), b = m.E2V(e, 1);
        auto walks = [&](ulong32 h) {
            const ulong32 n = m.F2VNUM(h);
            for (ulong32 i = 0; i < n; ++i)
                if (m.F2V(h, i) == a && m.F2V(h, (i + 1) % n) == b) return true;
            return false;
        };
        return walks(f) == walks(g);
    };
    for (ulong32 s = 0; s < nf; ++s) {
        if (m.isFaceDeleted(s) || flip[s] >= 0) continue;
        piece.clear();
        bool conflict = false;
        flip[s] = 0;
        stack.push_back(s);
        while (!stack.empty()) {
            const ulong32 f = stack.back();
            stack.pop_back();
            piece.push_back(f);
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
                const ulong32 e = m.F2E(f, i);
                if (e == editMesh::invalid || m.E2FNUM(e) != 2) continue;
                const ulong32 g = m.eF(e, 0) == f ? m.eF(e, 1) : m.eF(e, 0);
                if (g == f) continue;
                const auto want = static_cast<signed char>(flip[f] ^ (sameWay(f, g, e) ? 1 : 0));
                if (flip[g] < 0) {
                    flip[g] = want;
                    stack.push_back(g);
                } else if (flip[g] != want) {
                    conflict = true;
                }
            }
        }
        if (conflict) {
            ++bad;
            continue;
        }
        // Keep the orientation of the larger area; a closed piece faces outward.
        double keepArea = 0, flipArea = 0;
        bool closed = true;
        for (ulong32 f : piece) {
            (flip[f] ? flipArea : keepArea) += double(polygonArea(m, f));
            for (ulong32 i = 0; i < m.F2VNUM(f) && closed; ++i) {
                const ulong32 e = m.F2E(f, i);
                closed = e != editMesh::invalid && m.E2FNUM(e) == 2;
            }
        }
        bool invert = flipArea > keepArea;
        if (closed) {
            std::vector<ulong32> kept, turned;
            for (ulong32 f : piece) (flip[f] ? turned : kept).push_back(f);
            invert = signedVolume(m, kept) - signedVolume(m, turned) < 0;
        }
        for (ulong32 f : piece)
            if ((flip[f] != 0) != invert) {
                editMesh::reverseFaceOrder(m, f);
                ++flipped;
            }
    }
    if (flipped) m.computeEVEF();
    if (nonOrientable) *nonOrientable = bad;
    return flipped;
}

meshRepairReport repairMesh(editMesh& m, ulong32 minPieceFaces, bool splitVertices)
{
    meshRepairReport r;
    ensureAdjacency(m);
    r.degenerateFaces = removeDegenerateFaces(m, -1.0f); // repeated corners only
    r.duplicateFaces = removeDuplicateFaces(m);
    r.nonManifoldFaces = removeNonManifoldFaces(m);
    if (r.degenerateFaces + r.duplicateFaces + r.nonManifoldFaces) m.computeEVEF();
    if (splitVertices) r.splitVertices = splitNonManifoldVertices(m);
    r.flippedFaces = orientConsistently(m, &r.nonOrientablePieces);
    if (minPieceFaces > 1) {
        // The largest piece always stays, however small the mesh.
        const ulong32 nf = m.fn();
        std::vector<ulong32> sizes;
        const std::vector<ulong32> piece = labelFacePieces(m, sizes);
        const auto largest = std::max_element(sizes.begin(), sizes.end());
        for (std::size_t id = 0; id < sizes.size(); ++id)
            if (sizes[id] < minPieceFaces && sizes.begin() + std::ptrdiff_t(id) != largest) {
                ++r.smallPieces;
                r.smallPieceFaces += sizes[id];
            }
        if (r.smallPieces) {
            for (ulong32 f = 0; f < nf; ++f)
                if (piece[f] != editMesh::invalid && sizes[piece[f]] < minPieceFaces &&
                    sizes.begin() + std::ptrdiff_t(piece[f]) != largest)
                    m.deleteFace(f);
            m.computeEVEF();
        }
    }
    m.removeUnReferenceVertex();
    ensureAdjacency(m);
    return r;
}

bool isCleanManifold(editMesh& m)
{
    ensureAdjacency(m);
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e) || m.E2FNUM(e) <= 1) continue;
        if (m.E2FNUM(e) > 2) return false;
        const ulong32 a = m.E2V(e, 0), b = m.E2V(e, 1);
        int forward = 0;
        for (ulong32 k = 0; k < 2; ++k) {
            const ulong32 f = m.eF(e, k), n = m.F2VNUM(f);
            for (ulong32 i = 0; i < n; ++i)
                if (m.F2V(f, i) == a && m.F2V(f, (i + 1) % n) == b) ++forward;
        }
        if (forward != 1) return false;
    }
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v) && m.V2ENUM(v) > 0 && fansAround(m, v).size() > 1) return false;
    return true;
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
