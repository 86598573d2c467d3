#include "segmentation/gwCutToothAcceptPolyline.h"

#include "cadengine/checkFunctor.h"
#include "cadengine/gwCutToothBorderStitchingFunctor.h"
#include "cadengine/multipleBorderStitchingFunctor.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/loopTriangulation.h"
#include "engine_types/mesh/algo/selfIntersections.h"
#include "engine_types/system/callBack.h"
#include "engine_types/system/delegate.h"
#include "engine_types/text/textConversion.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/cad/cycleOutlines.h"
#include "framework_types/cad/surfaceRegions.h"
#include "framework_types/cad/teethDijkstraSegmentation.h"
#include "framework_types/modelSet.h"
#include "framework_types/workSheet.h"
#include "segmentation/toothMeasuring.h"
#include "segmentation/toothOutlineNetwork.h"
#include "segmentation/toothRoots.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <limits>
#include <map>
#include <set>
#include <iostream>
#include <thread>

#include <sched.h>

using NUX::ulong32;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;
using outlinePolyline = NUX::SEGMENTATION::outlinePolyline;
using pointList = std::vector<point3<float>>;
using matrix4f = NUX::MATH::matrix4<float>;
namespace CAD = NUX::CADENGINE;

namespace {

constexpr float outlineSpacing = 0.018f;
constexpr NUX::ulong32 allFilterSteps = 0xFFFFFFFFu;

// Processors the process may run on (its affinity mask), at least one: the
// side-by-side work below starts no more threads than can run at once, so a
// cut confined to one core does it all on the calling thread.
std::size_t usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::size_t(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The clean-up applied to the remainder and to the tooth-with-root meshes.
// The remainder keeps its holes (closing them would close the holes the
// teeth leave in the gum, which the gum filling has to find open); a tooth
// with its root has every hole the clean-up opens closed again.
void filterCutMesh(editMeshNode& mesh, bool closeHoles)
{
    const NUX::ulong32 steps = closeHoles ? allFilterSteps : allFilterSteps & ~NUX::ulong32(modelSet::FILTER_HOLES);
    modelSet::applyALotOfFilter(mesh, steps, true, false, 40, 80, 8, 1000, 5, 100.0f, nullptr);
}

// Keeps the largest edge-connected piece of the mesh.
void keepLargestPiece(editMeshNode& mesh)
{
    auto& m = *mesh.getEditMesh();
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    std::vector<std::uint8_t> all(m.fn(), 1);
    std::vector<double> areas;
    const std::vector<ulong32> piece = CAD::REGIONS::regionPieces(m, all, areas);
    if (areas.size() <= 1) return;
    for (ulong32 f = 0; f < m.fn(); ++f) all[f] = piece[f] == 0 ? 1 : 0;
    NUX::MESH::editMesh kept;
    CAD::REGIONS::extractFaces(m, all, kept);
    m = std::move(kept);
}

// Closest point to p on the closed polyline.
point3<float> closestOnLoop(const point3<float>& p, const pointList& loop)
{
    point3<float> best = loop.front();
    float bestD = FLT_MAX;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const point3<float> a = loop[i], ab = loop[(i + 1) % loop.size()] - a;
        const float l = ab.lengthSquared();
        const float t = l > 0 ? std::clamp((p - a).dot(ab) / l, 0.0f, 1.0f) : 0.0f;
        const point3<float> q = a + ab * t;
        const float d = q.distanceSquared(p);
        if (d < bestD) {
            bestD = d;
            best = q;
        }
    }
    return best;
}

// The cut follows the mesh's edges, within about half an edge of the drawn
// outline and zigzagging about it. Each vertex of the border between the
// tooth's faces (`mask`) and the rest moves onto the outline, as far as it
// can without turning or flattening a face around it (a move that would is
// halved, up to four times, else left out), so that tooth and gum part on
// the outline the user drew. Both sides share the vertices: they still meet.
void moveBorderOntoOutline(NUX::MESH::editMesh& m, const std::vector<std::uint8_t>& mask, const pointList& outline)
{
    if (outline.size() < 3) return;
    const auto loops = CAD::REGIONS::regionBoundaries(m, mask);
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    auto facesAround = [&](ulong32 v, std::vector<ulong32>& faces) {
        faces.clear();
        for (ulong32 i = 0; i < m.vENum(v); ++i) {
            const ulong32 e = m.vE(v, i);
            for (ulong32 k = 0; k < m.eFNum(e); ++k) {
                const ulong32 f = m.eF(e, k);
                if (!m.isFaceDeleted(f) && std::find(faces.begin(), faces.end(), f) == faces.end()) faces.push_back(f);
            }
        }
    };
    auto normalOf = [&](ulong32 f) {
        const point3<float> a = m.vPos(m.F2V(f, 0)), b = m.vPos(m.F2V(f, 1)), c = m.vPos(m.F2V(f, 2));
        return (b - a).cross(c - a);
    };
    std::vector<ulong32> faces;
    std::vector<point3<float>> before;
    for (const auto& loop : loops)
        for (ulong32 v : loop) {
            const point3<float> from = m.vPos(v);
            point3<float> step = closestOnLoop(from, outline) - from;
            facesAround(v, faces);
            before.clear();
            for (ulong32 f : faces) before.push_back(normalOf(f));
            for (int tries = 0; tries < 5; ++tries, step = step * 0.5f) {
                m.vPos(v) = from + step;
                bool fine = true;
                for (std::size_t i = 0; i < faces.size() && fine; ++i) {
                    const point3<float> n = normalOf(faces[i]);
                    // Kept turning the same way, and at least a fifth of its area.
                    fine = n.dot(before[i]) > 0.2f * before[i].lengthSquared() &&
                           n.lengthSquared() > 0.04f * before[i].lengthSquared();
                }
                if (fine) break;
                m.vPos(v) = from;
            }
        }
}

// Every edge on one or two faces walked in opposite directions, and at most
// two border edges at every vertex.
bool isManifold(editMeshNode& mesh)
{
    auto& m = *mesh.getEditMesh();
    m.computeEVEF();
    std::vector<std::uint8_t> borderAt(m.vn(), 0);
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e)) continue;
        ulong32 live[3], n = 0;
        for (ulong32 k = 0; k < m.eFNum(e); ++k)
            if (!m.isFaceDeleted(m.eF(e, k))) {
                if (n == 2) return false;
                live[n++] = m.eF(e, k);
            }
        if (n == 1)
            for (int i = 0; i < 2; ++i)
                if (++borderAt[m.eV(e, ulong32(i))] > 2) return false;
        if (n == 2) {
            // Orientation: the two faces walk the edge in opposite directions.
            auto forward = [&](ulong32 f) {
                const ulong32 c = m.F2VNUM(f);
                for (ulong32 i = 0; i < c; ++i)
                    if (m.F2V(f, i) == m.eV(e, 0) && m.F2V(f, (i + 1) % c) == m.eV(e, 1)) return true;
                return false;
            };
            if (forward(live[0]) == forward(live[1])) return false;
        }
    }
    return true;
}

// Closed (every edge on two faces), manifold and oriented, no face without
// area, no face crossing another.
bool soundClosedSurface(const editMeshNode& mesh)
{
    editMeshNode copy = mesh;
    auto& m = *copy.getEditMesh();
    if (m.liveFn() == 0 || !isManifold(copy)) return false;
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e)) continue;
        ulong32 live = 0;
        for (ulong32 k = 0; k < m.eFNum(e); ++k) live += m.isFaceDeleted(m.eF(e, k)) ? 0 : 1;
        if (live != 2) return false;
    }
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && !(CAD::REGIONS::faceArea(m, f) > 0.0)) return false;
    return NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(m).empty();
}

// When the tooth's one open border is the gum's border curve already (the
// same points, each within `tolerance`), its vertices take the curve's exact
// positions so that tooth and gum meet on one curve, and true is returned;
// otherwise nothing changes.
bool snapBorderOnto(editMeshNode& tooth, const pointList& curve, float tolerance)
{
    auto& m = *tooth.getEditMesh();
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    const auto loops = CAD::REGIONS::regionBoundaries(m, std::vector<std::uint8_t>(m.fn(), 1));
    if (loops.size() != 1 || loops.front().size() != curve.size()) return false;
    std::vector<point3<float>> target;
    std::vector<std::uint8_t> used(curve.size(), 0);
    for (ulong32 v : loops.front()) {
        std::size_t best = curve.size();
        float bestD = tolerance * tolerance;
        for (std::size_t i = 0; i < curve.size(); ++i) {
            const float d = curve[i].distanceSquared(m.vPos(v));
            if (!used[i] && d <= bestD) {
                bestD = d;
                best = i;
            }
        }
        if (best == curve.size()) return false;
        used[best] = 1;
        target.push_back(curve[best]);
    }
    for (std::size_t i = 0; i < target.size(); ++i) m.vPos(loops.front()[i]) = target[i];
    return true;
}

void cleanPatch(editMeshNode& mesh)
{
    mesh.removeDegenerateFace();
    mesh.removeUnReferenceVertex();
    mesh.removeFaceOutOfRangeArea(0.0f, FLT_MAX);
    mesh.getEditMesh()->compactVertices();
    mesh.getEditMesh()->compactFaces();
    mesh.computedBoundingBoxRef(true);
    mesh.computeVertexFaceNormalizedNormals(true);
    mesh.getEditMesh()->checkMeshState();
}

// The folds of a plug mended inside it: the crossing faces and the faces
// round them (one more ring per try, up to three; never a face on the plug's
// border) are taken out and the holes this leaves filled, faired, checked
// to cross nothing. `crossing` holds the plug's crossing faces. False, with
// the plug unchanged, when no try gives a plug free of crossings.
bool refoldPlugInside(editMeshNode& plug, const std::vector<ulong32>& crossing)
{
    const NUX::MESH::editMesh original = *plug.getEditMesh();
    std::vector<std::uint8_t> onBorder(original.vn(), 0);
    for (const auto& loop : CAD::REGIONS::regionBoundaries(original, std::vector<std::uint8_t>(original.fn(), 1)))
        for (ulong32 v : loop)
            onBorder[v] = 1;
    for (int rings = 1; rings <= 3; ++rings) {
        NUX::MESH::editMesh m = original;
        m.computeEVEF();
        std::vector<std::uint8_t> out(m.fn(), 0);
        for (ulong32 f : crossing)
            out[f] = 1;
        for (int r = 0; r < rings; ++r) {
            std::vector<std::uint8_t> atVertex(m.vn(), 0);
            for (ulong32 f = 0; f < m.fn(); ++f)
                if (out[f])
                    for (ulong32 i = 0; i < m.F2VNUM(f); ++i)
                        atVertex[m.F2V(f, i)] = 1;
            for (ulong32 f = 0; f < m.fn(); ++f)
                for (ulong32 i = 0; i < m.F2VNUM(f) && !out[f] && !m.isFaceDeleted(f); ++i)
                    out[f] = atVertex[m.F2V(f, i)];
        }
        std::vector<ulong32> kept;
        for (ulong32 f = 0; f < m.fn(); ++f) {
            bool border = false;
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i)
                border = border || onBorder[m.F2V(f, i)];
            if (out[f] && !border && !m.isFaceDeleted(f))
                m.deleteFace(f);
            else if (!m.isFaceDeleted(f))
                kept.push_back(f);
        }
        m.computeEVEF();
        // Faces on the border stay: when two faces that stay cross each
        // other, no refill of the holes can mend the plug (and the fill is
        // the costly part), so this try is given up at once.
        if (!NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(m, &kept).empty())
            continue;
        std::vector<std::vector<ulong32>> loops, inner;
        NUX::MESH::ALGO::HOLEFILLING::trivialHoleFilling(m, loops);
        for (auto& l : loops)
            if (std::none_of(l.begin(), l.end(), [&](ulong32 v) { return v < onBorder.size() && onBorder[v] != 0; }))
                inner.push_back(std::move(l));
        NUX::MESH::ALGO::HOLEFILLING::computeHoleFillingParams params;
        params.fair = true;
        params.maxHoleDiameter = 0.0f;
        params.maxHoleEdges = 0;
        const ulong32 firstNew = m.fn();
        if (inner.empty() ||
            NUX::MESH::ALGO::HOLEFILLING::fillLoops(m, inner, params) != NUX::MESH::ALGO::HOLEFILLING::HOLE_FILLING_OK)
            continue;
        m.computeEVEF();
        // The faces kept cross nothing among themselves (searched above) and
        // the fill adds faces without moving any: only pairs with a new face
        // can cross.
        std::vector<ulong32> made;
        for (ulong32 f = firstNew; f < m.fn(); ++f)
            if (!m.isFaceDeleted(f))
                made.push_back(f);
        if (!NUX::MESH::ALGO::CLEANING::findSelfIntersectingFacesNear(m, made).empty())
            continue;
        m.removeUnReferenceVertex();
        m.compact();
        *plug.getEditMesh() = std::move(m);
        return true;
    }
    return false;
}

// The closed loop `pts` seen along `up`, triangulated there (ears with the
// shortest diagonal first) into `triangles` (indices into `pts`, each
// walking the loop's own direction). Where the loop seen so is a simple
// polygon, triangles apart in that view cannot meet in space, and none has
// zero area. False when the view of the loop is not simple.
bool earsSeenAlong(const std::vector<point3<float>>& pts, const point3<float>& up,
                   std::vector<std::array<std::size_t, 3>>& triangles)
{
    triangles.clear();
    const std::size_t n = pts.size();
    if (n < 3)
        return false;
    const point3<float> helper = std::fabs(up.x) < 0.9f ? point3<float>(1, 0, 0) : point3<float>(0, 1, 0);
    point3<float> e1 = helper - up * helper.dot(up);
    e1 = e1 / e1.length();
    const point3<float> e2 = up.cross(e1);
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = pts[i].dot(e1);
        y[i] = pts[i].dot(e2);
    }
    auto cross = [&](std::size_t a, std::size_t b, std::size_t c) {
        return (x[b] - x[a]) * (y[c] - y[a]) - (y[b] - y[a]) * (x[c] - x[a]);
    };
    // A simple polygon only: no two edges that do not share a corner meet.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;
            const std::size_t a = i, b = (i + 1) % n, c = j, d = (j + 1) % n;
            const double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
            if (((d1 > 0) != (d2 > 0) || d1 == 0 || d2 == 0) && ((d3 > 0) != (d4 > 0) || d3 == 0 || d4 == 0))
                return false;
        }
    double area2 = 0;
    for (std::size_t i = 0; i < n; ++i)
        area2 += x[i] * y[(i + 1) % n] - x[(i + 1) % n] * y[i];
    const double sense = area2 > 0 ? 1.0 : -1.0;
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    while (order.size() > 3) {
        const std::size_t k = order.size();
        std::size_t best = k;
        float bestLength = FLT_MAX;
        for (std::size_t i = 0; i < k; ++i) {
            const std::size_t a = order[(i + k - 1) % k], c = order[i], b = order[(i + 1) % k];
            if (!(sense * cross(a, c, b) > 0))
                continue;
            bool ear = true;
            for (std::size_t j = 0; j < k && ear; ++j) {
                const std::size_t q = order[j];
                if (q == a || q == b || q == c)
                    continue;
                ear = !(sense * cross(a, c, q) >= 0 && sense * cross(c, b, q) >= 0 && sense * cross(b, a, q) >= 0);
            }
            if (!ear)
                continue;
            const float length = pts[a].distance(pts[b]);
            if (length < bestLength) {
                bestLength = length;
                best = i;
            }
        }
        if (best == k) {
            triangles.clear();
            return false;
        }
        triangles.push_back({order[(best + k - 1) % k], order[best], order[(best + 1) % k]});
        order.erase(order.begin() + std::ptrdiff_t(best));
    }
    if (!(sense * cross(order[0], order[1], order[2]) > 0)) {
        triangles.clear();
        return false;
    }
    triangles.push_back({order[0], order[1], order[2]});
    return true;
}

// The directions a loop is looked at along to triangulate it flat: `up`,
// the normal of the loop's mean plane (Newell's, on the side of `up`), and
// each of them tipped by 15, 30 or 45 degrees eight ways round: a hole under
// a tilted or crowded tooth seldom looks simple along the jaw axis alone.
std::vector<point3<float>> viewsOfLoop(const std::vector<point3<float>>& pts, const point3<float>& up)
{
    point3<float> normal(0, 0, 0);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const point3<float>& a = pts[i];
        const point3<float>& b = pts[(i + 1) % pts.size()];
        normal += point3<float>((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    std::vector<point3<float>> axes{up};
    if (normal.length() > 0) {
        normal = normal / normal.length();
        axes.push_back(normal.dot(up) < 0 ? normal * -1.0f : normal);
    }
    std::vector<point3<float>> views = axes;
    for (const point3<float>& a : axes) {
        const point3<float> helper = std::fabs(a.x) < 0.9f ? point3<float>(1, 0, 0) : point3<float>(0, 1, 0);
        point3<float> e1 = helper - a * helper.dot(a);
        e1 = e1 / e1.length();
        const point3<float> e2 = a.cross(e1);
        for (const float degrees : {15.0f, 30.0f, 45.0f})
            for (int k = 0; k < 8; ++k) {
                const float tip = degrees * 3.14159265f / 180.0f, turn = float(k) * 3.14159265f / 4.0f;
                views.push_back(a * std::cos(tip) + (e1 * std::cos(turn) + e2 * std::sin(turn)) * std::sin(tip));
            }
    }
    return views;
}

// A plug's border when it is one loop of three or more vertices, and whether
// the plug's faces walk it forward (new faces over it must walk it alike).
bool plugBorderLoop(const NUX::MESH::editMesh& pm, std::vector<ulong32>& loop, bool& forward)
{
    auto loops = CAD::REGIONS::regionBoundaries(pm, std::vector<std::uint8_t>(pm.fn(), 1));
    if (loops.size() != 1 || loops.front().size() < 3)
        return false;
    loop = std::move(loops.front());
    forward = false;
    for (ulong32 f = 0; f < pm.fn() && !forward; ++f) {
        if (pm.isFaceDeleted(f))
            continue;
        const ulong32 c = pm.F2VNUM(f);
        for (ulong32 i = 0; i < c; ++i)
            forward = forward || (pm.F2V(f, i) == loop[0] && pm.F2V(f, (i + 1) % c) == loop[1]);
    }
    return true;
}

// The loop's points in the order the plug's faces walk it.
std::vector<point3<float>> walkedPoints(const NUX::MESH::editMesh& pm, const std::vector<ulong32>& loop, bool forward)
{
    const std::size_t n = loop.size();
    std::vector<point3<float>> pts(n);
    for (std::size_t i = 0; i < n; ++i)
        pts[i] = pm.vPos(loop[forward ? i : n - 1 - i]);
    return pts;
}

// The last resort for a folded plug: its border loop triangulated flat as
// seen along one of the loop's views, the triangles lifted back onto the
// loop's own points. False, with the plug unchanged, when no view of the
// loop is simple or every result crosses itself.
bool flatPlug(editMeshNode& plug, const point3<float>& up)
{
    const auto& pm = *plug.getEditMesh();
    std::vector<ulong32> loop;
    bool forward = false;
    if (!plugBorderLoop(pm, loop, forward))
        return false;
    const std::size_t n = loop.size();
    const std::vector<point3<float>> pts = walkedPoints(pm, loop, forward);
    std::vector<std::array<std::size_t, 3>> triangles;
    for (const point3<float>& view : viewsOfLoop(pts, up)) {
        if (!earsSeenAlong(pts, view, triangles))
            continue;
        NUX::MESH::editMesh out;
        std::vector<ulong32> vertex(n);
        for (std::size_t i = 0; i < n; ++i)
            vertex[i] = out.addVertex(pts[i]);
        for (const auto& t : triangles)
            out.addTriFace(vertex[t[0]], vertex[t[1]], vertex[t[2]]);
        out.computeEVEF();
        if (!NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(out).empty())
            continue;
        *plug.getEditMesh() = std::move(out);
        return true;
    }
    return false;
}

// A folded plug spanned afresh over its border loop by the hole filling:
// the least-weight triangulation of the loop, refined to its edge lengths,
// each patch checked to cross nothing before it goes in; it walks the loop
// as the plug's faces did. False, with the plug unchanged, when the border
// is not one loop, the fill leaves it open, or the patch has a face without
// area or crosses itself.
bool refilledOverBorder(editMeshNode& plug)
{
    const auto& pm = *plug.getEditMesh();
    std::vector<ulong32> loop;
    bool forward = false;
    if (!plugBorderLoop(pm, loop, forward))
        return false;
    const std::size_t n = loop.size();
    NUX::MESH::editMesh m;
    std::vector<ulong32> corners(n);
    const std::vector<point3<float>> pts = walkedPoints(pm, loop, forward);
    for (std::size_t i = 0; i < n; ++i)
        corners[i] = m.addVertex(pts[i]);
    // One polygon walking the loop backwards stands for the far side: the
    // fill closes the hole it leaves, walking the loop forwards.
    m.addPolyFace(std::vector<ulong32>(corners.rbegin(), corners.rend()));
    m.computeEVEF();
    NUX::MESH::ALGO::HOLEFILLING::computeHoleFillingParams params;
    params.maxHoleDiameter = 0.0f;
    params.maxHoleEdges = 0;
    params.relaxationPasses = 0;
    if (NUX::MESH::ALGO::HOLEFILLING::computeTriangulateHole(m, params) != NUX::MESH::ALGO::HOLEFILLING::HOLE_FILLING_OK)
        return false;
    m.deleteFace(0);
    bool walksForward = false;
    for (ulong32 f = 1; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        if (m.F2VNUM(f) != 3 || !(CAD::REGIONS::faceArea(m, f) > 0.0))
            return false;
        for (ulong32 i = 0; i < 3; ++i)
            walksForward = walksForward || (m.F2V(f, i) == corners[0] && m.F2V(f, (i + 1) % 3) == corners[1]);
    }
    m.computeEVEF();
    if (!walksForward || !NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(m).empty())
        return false;
    m.removeUnReferenceVertex();
    m.compact();
    *plug.getEditMesh() = std::move(m);
    return true;
}

// A folded plug spanned afresh over its border loop on its own: the loop's
// least-weight triangulation, refined, faired and remeshed to even
// triangles, each of those steps left out in turn when the result crosses
// itself (the bare triangulation last). A result goes in only when it has
// no face without area, crosses nothing and is one oriented disc walking
// the loop as the plug's faces did. False, with the plug unchanged, when
// the border is not one loop or no result does.
bool spannedOverBorder(editMeshNode& plug)
{
    namespace HF = NUX::MESH::ALGO::HOLEFILLING;
    const auto& pm = *plug.getEditMesh();
    std::vector<ulong32> loop;
    bool forward = false;
    if (!plugBorderLoop(pm, loop, forward))
        return false;
    const std::size_t n = loop.size();
    const std::vector<point3<float>> pts = walkedPoints(pm, loop, forward);
    // Refined coarsely (the remeshing evens the triangles out afterwards):
    // the fairing's cost grows fast with the points it moves.
    constexpr double density = 1.5;
    const std::array<HF::loopSurfaceParams, 4> attempts{{{true, true, true, density},
                                                          {true, true, false, density},
                                                          {true, false, false, density},
                                                          {false, false, false, density}}};
    for (const auto& attempt : attempts) {
        NUX::MESH::editMesh m;
        if (!HF::loopSurface(pts, attempt, m))
            continue;
        // Oriented disc: no half-edge twice, the loop's own edges walked
        // forward once each and never backwards, every other edge both ways.
        std::set<std::pair<ulong32, ulong32>> halfEdges;
        bool oriented = true;
        for (ulong32 f = 0; f < m.fn() && oriented; ++f)
            for (ulong32 i = 0; i < 3 && oriented; ++i)
                oriented = halfEdges.insert({m.F2V(f, i), m.F2V(f, (i + 1) % 3)}).second;
        std::size_t open = 0;
        for (const auto& [a, b] : halfEdges)
            if (!halfEdges.count({b, a})) {
                ++open;
                oriented = oriented && a < n && b == (a + 1) % n;
            }
        if (!oriented || open != n)
            continue;
        if (!NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(m).empty())
            continue;
        *plug.getEditMesh() = std::move(m);
        return true;
    }
    return false;
}

// The folds of a plug that reach its border mended where they are: the
// crossing faces (`crossing`) with one more ring round them per try (up to
// three), border faces included, are taken out; each piece so taken out
// whose boundary is one simple loop is triangulated again flat along it
// (earsSeenAlong, over the loop's views), or with `leastWeight`, where no
// view is simple, by the loop's least-weight triangulation (no new vertex),
// which keeps the plug's border where it ran; a piece that cannot be stays.
// The first try that leaves fewer crossing faces is taken, and `crossing`
// becomes what may still cross (the new faces' crossings and the old
// crossing faces kept); false, with the plug unchanged, when none does.
// With `exact`, where `crossing` held every crossing face of the plug,
// `exact` gets every crossing face of the result, as a search of the whole
// plug would find them: a pair of old faces that crosses now crossed before
// (nothing of theirs moved), so only the new faces' neighbourhood and the
// old crossing faces kept are searched.
bool flattenFolds(editMeshNode& plug, std::vector<ulong32>& crossing, const point3<float>& up,
                  std::vector<ulong32>* exact = nullptr, bool leastWeight = false)
{
    const NUX::MESH::editMesh original = *plug.getEditMesh();
    const ulong32 fn = original.fn();
    for (int rings = 0; rings <= 3; ++rings) {
        NUX::MESH::editMesh m = original;
        std::vector<std::uint8_t> out(fn, 0);
        for (ulong32 f : crossing)
            out[f] = 1;
        for (int r = 0; r < rings; ++r) {
            std::vector<std::uint8_t> atVertex(m.vn(), 0);
            for (ulong32 f = 0; f < fn; ++f)
                if (out[f])
                    for (ulong32 i = 0; i < m.F2VNUM(f); ++i)
                        atVertex[m.F2V(f, i)] = 1;
            for (ulong32 f = 0; f < fn; ++f)
                for (ulong32 i = 0; i < m.F2VNUM(f) && !out[f] && !m.isFaceDeleted(f); ++i)
                    out[f] = atVertex[m.F2V(f, i)];
        }
        // Pieces of the faces taken out, joined across edges (only their
        // own half-edges are needed to join them and find their boundaries).
        std::map<std::pair<ulong32, ulong32>, ulong32> halfEdge; // (from, to) -> face
        for (ulong32 f = 0; f < fn; ++f)
            if (out[f] && !m.isFaceDeleted(f))
                for (ulong32 i = 0, c = m.F2VNUM(f); i < c; ++i)
                    halfEdge[{m.F2V(f, i), m.F2V(f, (i + 1) % c)}] = f;
        std::vector<int> piece(fn, -1);
        int pieces = 0;
        for (ulong32 f0 = 0; f0 < fn; ++f0) {
            if (!out[f0] || piece[f0] >= 0 || m.isFaceDeleted(f0))
                continue;
            std::vector<ulong32> stack{f0};
            piece[f0] = pieces;
            while (!stack.empty()) {
                const ulong32 f = stack.back();
                stack.pop_back();
                for (ulong32 i = 0, c = m.F2VNUM(f); i < c; ++i) {
                    const auto it = halfEdge.find({m.F2V(f, (i + 1) % c), m.F2V(f, i)});
                    if (it != halfEdge.end() && out[it->second] && piece[it->second] < 0) {
                        piece[it->second] = pieces;
                        stack.push_back(it->second);
                    }
                }
            }
            ++pieces;
        }
        std::vector<std::array<ulong32, 3>> added;
        std::vector<std::uint8_t> mended(std::size_t(pieces), 0);
        for (int k = 0; k < pieces; ++k) {
            bool ok = true;
            // The piece's boundary: its half-edges without a twin in the piece,
            // chained from each one's end; one simple loop, or the try is given up.
            std::map<ulong32, ulong32> nextOf;
            std::size_t count = 0;
            for (ulong32 f = 0; f < fn && ok; ++f) {
                if (piece[f] != k)
                    continue;
                for (ulong32 i = 0, c = m.F2VNUM(f); i < c; ++i) {
                    const ulong32 a = m.F2V(f, i), b = m.F2V(f, (i + 1) % c);
                    const auto twin = halfEdge.find({b, a});
                    if (twin != halfEdge.end() && piece[twin->second] == k)
                        continue;
                    ok = nextOf.emplace(a, b).second;
                    ++count;
                }
            }
            if (!ok || count < 3)
                continue;
            std::vector<ulong32> loop{nextOf.begin()->first};
            while (loop.size() <= count) {
                const auto it = nextOf.find(loop.back());
                if (it == nextOf.end() || it->second == loop.front())
                    break;
                loop.push_back(it->second);
            }
            if (loop.size() != count)
                continue;
            std::vector<point3<float>> pts;
            for (ulong32 v : loop)
                pts.push_back(m.vPos(v));
            std::vector<std::array<std::size_t, 3>> triangles;
            for (const point3<float>& view : viewsOfLoop(pts, up))
                if (earsSeenAlong(pts, view, triangles))
                    break;
            if (triangles.empty() && leastWeight) {
                NUX::MESH::editMesh disc;
                if (NUX::MESH::ALGO::HOLEFILLING::loopSurface(pts, {false, false, false, 1.0}, disc) &&
                    disc.vn() == pts.size())
                    for (ulong32 f = 0; f < disc.fn(); ++f)
                        if (!disc.isFaceDeleted(f))
                            triangles.push_back({disc.F2V(f, 0), disc.F2V(f, 1), disc.F2V(f, 2)});
            }
            if (triangles.empty())
                continue;
            mended[std::size_t(k)] = 1;
            for (const auto& t : triangles)
                added.push_back({loop[t[0]], loop[t[1]], loop[t[2]]});
        }
        if (added.empty())
            continue;
        for (ulong32 f = 0; f < fn; ++f)
            if (piece[f] >= 0 && mended[std::size_t(piece[f])] && !m.isFaceDeleted(f))
                m.deleteFace(f);
        const ulong32 firstNew = m.fn();
        for (const auto& t : added)
            m.addTriFace(t[0], t[1], t[2]);
        // A new face may not repeat a half-edge of the faces kept (the plug
        // stays oriented and manifold).
        std::set<std::pair<ulong32, ulong32>> fresh;
        bool manifold = true;
        for (ulong32 f = firstNew; f < m.fn() && manifold; ++f)
            for (ulong32 i = 0; i < 3 && manifold; ++i)
                manifold = fresh.insert({m.F2V(f, i), m.F2V(f, (i + 1) % 3)}).second;
        for (ulong32 f = 0; f < firstNew && manifold; ++f)
            if (!m.isFaceDeleted(f))
                for (ulong32 i = 0, c = m.F2VNUM(f); i < c && manifold; ++i)
                    manifold = fresh.count({m.F2V(f, i), m.F2V(f, (i + 1) % c)}) == 0;
        if (!manifold)
            continue;
        m.computeEVEF();
        // What crosses now: a new face, or a face that crossed before and
        // stays (counted whether or not what it crossed is still there).
        std::vector<ulong32> made;
        for (ulong32 f = firstNew; f < m.fn(); ++f)
            made.push_back(f);
        std::set<ulong32> left;
        const std::vector<ulong32> newCrossing = NUX::MESH::ALGO::CLEANING::findSelfIntersectingFacesNear(m, made);
        for (ulong32 f : newCrossing)
            left.insert(f);
        std::vector<ulong32> oldKept;
        for (ulong32 f : crossing)
            if (!m.isFaceDeleted(f)) {
                left.insert(f);
                oldKept.push_back(f);
            }
        if (left.size() >= crossing.size())
            continue;
        // Face numbers after the compaction: live faces keep their order.
        std::vector<ulong32> renumbered(m.fn(), 0);
        for (ulong32 f = 0, live = 0; f < m.fn(); ++f)
            if (!m.isFaceDeleted(f))
                renumbered[f] = live++;
        crossing.clear();
        for (ulong32 f : left)
            crossing.push_back(renumbered[f]);
        m.removeUnReferenceVertex();
        m.compact();
        if (exact) {
            for (ulong32& f : oldKept)
                f = renumbered[f];
            *exact = NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(m, &oldKept);
            for (ulong32 f : newCrossing)
                exact->push_back(renumbered[f]);
            std::sort(exact->begin(), exact->end());
            exact->erase(std::unique(exact->begin(), exact->end()), exact->end());
        }
        *plug.getEditMesh() = std::move(m);
        return true;
    }
    return false;
}

// Folds a tooth with its root keeps where its wall meets the crown are
// flattened where they are, pass after pass while that helps; the surface
// stays closed, manifold and oriented (each piece taken out is a disc, put
// back as a disc on the same loop). True when no face crosses another at
// the end.
bool flattenRootFolds(editMeshNode& root, const point3<float>& up)
{
    auto& m = *root.getEditMesh();
    if (m.liveFn() == 0)
        return true;
    m.computeEVEF();
    std::vector<ulong32> crossing = NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(m);
    bool changed = false;
    std::vector<ulong32> exact;
    for (int pass = 0; pass < 4 && !crossing.empty() && flattenFolds(root, crossing, up, &exact); ++pass) {
        changed = true;
        m.computeEVEF();
        crossing = std::move(exact);
    }
    if (changed)
        cleanPatch(root);
    return crossing.empty();
}

// Crossing faces the flattening cannot triangulate again (slivers whose
// corners nearly coincide, as the stitch leaves at a hole border and the
// guided fill in a plug) can often be untangled by turning an inner edge of
// a crossing face: the two faces across the edge take the other diagonal of
// their quad, when both keep area and turn the way they did and that
// diagonal is no edge yet. A turn is kept when fewer faces cross the two;
// one at a time, up to `turns`. No vertex moves and no border edge turns.
// `crossing` holds the mesh's crossing faces and is left as what still
// crosses near them.
void flipCrossingEdges(NUX::MESH::editMesh& m, std::vector<ulong32>& crossing, int turns)
{
    auto normalOf = [&](ulong32 a, ulong32 b, ulong32 c) {
        return (m.vPos(b) - m.vPos(a)).cross(m.vPos(c) - m.vPos(a));
    };
    for (int turn = 0; turn < turns && !crossing.empty(); ++turn) {
        if (m.getNeedUpdateEVEF()) m.computeEVEF();
        bool turned = false;
        for (std::size_t k = 0; k < crossing.size() && !turned; ++k) {
            const ulong32 f = crossing[k];
            if (m.isFaceDeleted(f) || m.F2VNUM(f) != 3) continue;
            for (ulong32 i = 0; i < 3 && !turned; ++i) {
                const ulong32 e = m.F2E(f, i);
                if (e >= m.en() || m.eFNum(e) != 2) continue;
                const ulong32 g = m.eF(e, 0) == f ? m.eF(e, 1) : m.eF(e, 0);
                if (g == f || m.isFaceDeleted(g) || m.F2VNUM(g) != 3) continue;
                const ulong32 a = m.F2V(f, i), b = m.F2V(f, (i + 1) % 3), c = m.F2V(f, (i + 2) % 3);
                ulong32 d = NUX::MESH::editMesh::invalid;
                for (ulong32 j = 0; j < 3; ++j)
                    if (m.F2V(g, j) == b && m.F2V(g, (j + 1) % 3) == a) d = m.F2V(g, (j + 2) % 3);
                if (d == NUX::MESH::editMesh::invalid || d == c) continue;
                bool joined = false;
                for (ulong32 j = 0; j < m.vENum(c) && !joined; ++j) {
                    const ulong32 ce = m.vE(c, j);
                    joined = !m.isEdgeDeleted(ce) && (m.eV(ce, 0) == d || m.eV(ce, 1) == d);
                }
                if (joined) continue;
                const point3<float> before = normalOf(a, b, c) + normalOf(b, a, d);
                const point3<float> n1 = normalOf(c, a, d), n2 = normalOf(c, d, b);
                const float least = 1e-3f * before.length();
                if (!(n1.length() > least) || !(n2.length() > least) || n1.dot(before) <= 0 ||
                    n2.dot(before) <= 0)
                    continue;
                ulong32 oldF[3], oldG[3];
                for (ulong32 j = 0; j < 3; ++j) oldF[j] = m.F2V(f, j), oldG[j] = m.F2V(g, j);
                namespace CLEANING = NUX::MESH::ALGO::CLEANING;
                const std::vector<ulong32> near = CLEANING::findSelfIntersectingFacesNear(m, {f, g});
                m.F2V(f, 0) = c, m.F2V(f, 1) = a, m.F2V(f, 2) = d;
                m.F2V(g, 0) = c, m.F2V(g, 1) = d, m.F2V(g, 2) = b;
                m.setNeedUpdateEVEF(true);
                const std::vector<ulong32> after = CLEANING::findSelfIntersectingFacesNear(m, {f, g});
                if (after.size() < near.size()) {
                    turned = true;
                    continue;
                }
                for (ulong32 j = 0; j < 3; ++j) m.F2V(f, j) = oldF[j], m.F2V(g, j) = oldG[j];
                m.setNeedUpdateEVEF(true);
                m.computeEVEF();
            }
        }
        if (!turned) break;
        m.computeEVEF();
        crossing = NUX::MESH::ALGO::CLEANING::findSelfIntersectingFacesNear(m, crossing);
    }
}

// Where the gum's stitched hole borders of two neighbouring teeth come
// close, the stitch can leave thin faces that cross; and a crown whose
// border took the gum's border positions (a move of up to a hundredth of a
// millimetre) can fold its thin faces along the rim into each other. They
// are flattened where they are, pass after pass while that helps, and what
// still crosses has its inner edges turned (flipCrossingEdges). The borders
// stay where they ran (tooth and gum meet on them). Only the band of faces
// within `rings` rings of a border is searched: nothing further in changed
// (four for the stitched gum; one for a crown, where only border vertices
// moved). True when a face changed (its normals are then stale).
bool flattenBorderFolds(editMeshNode& mesh, const point3<float>& up, int rings)
{
    auto& m = *mesh.getEditMesh();
    if (m.liveFn() == 0)
        return false;
    m.computeEVEF();
    std::vector<std::uint8_t> near(m.vn(), 0), inBand(m.fn(), 0);
    for (const auto& loop : CAD::REGIONS::regionBoundaries(m, std::vector<std::uint8_t>(m.fn(), 1)))
        for (ulong32 v : loop)
            near[v] = 1;
    for (int ring = 0; ring < rings; ++ring) {
        for (ulong32 f = 0; f < m.fn(); ++f)
            for (ulong32 i = 0; i < m.F2VNUM(f) && !inBand[f] && !m.isFaceDeleted(f); ++i)
                inBand[f] = near[m.F2V(f, i)];
        for (ulong32 f = 0; f < m.fn(); ++f)
            if (inBand[f])
                for (ulong32 i = 0; i < m.F2VNUM(f); ++i)
                    near[m.F2V(f, i)] = 1;
    }
    std::vector<ulong32> band;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (inBand[f])
            band.push_back(f);
    std::vector<ulong32> crossing = NUX::MESH::ALGO::CLEANING::findSelfIntersectingFacesNear(m, band);
    if (crossing.empty())
        return false;
    for (int pass = 0; pass < 4 && !crossing.empty() && flattenFolds(mesh, crossing, up); ++pass)
        m.computeEVEF();
    if (!crossing.empty()) {
        crossing = NUX::MESH::ALGO::CLEANING::findSelfIntersectingFacesNear(m, crossing);
        flipCrossingEdges(m, crossing, 12);
    }
    return true;
}

// A plug whose patch crosses itself (the guided fill can fold where its
// rings meet) is mended inside, else flattened where it folds (pass after
// pass while that helps, then its crossing faces' inner edges turned, then
// flattened again with the pieces no view shows simple given their loop's
// least-weight triangulation, as over a border that zigzags across the
// plug), else spanned afresh over its border (on its own, then by the hole
// filling), else triangulated flat as a whole; its border stays the gum's.
// False, with the plug unchanged, when it does not cross itself or nothing
// mends any of it.
bool refillFoldedPlug(editMeshNode& plug, const point3<float>& up)
{
    auto& pm = *plug.getEditMesh();
    if (pm.liveFn() == 0)
        return false;
    pm.computeEVEF();
    std::vector<ulong32> crossing = NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(pm);
    if (crossing.empty())
        return false;
    if (refoldPlugInside(plug, crossing))
        return true;
    bool changed = false;
    std::vector<ulong32> exact;
    for (int pass = 0; pass < 4 && !crossing.empty() && flattenFolds(plug, crossing, up, &exact); ++pass) {
        changed = true;
        pm.computeEVEF();
        crossing = std::move(exact);
    }
    if (!crossing.empty()) {
        const std::size_t before = crossing.size();
        pm.computeEVEF();
        flipCrossingEdges(pm, crossing, 64);
        changed = changed || crossing.size() < before;
    }
    if (!crossing.empty()) {
        pm.computeEVEF();
        crossing = NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(pm);
        for (int pass = 0; pass < 4 && !crossing.empty() && flattenFolds(plug, crossing, up, &exact, true); ++pass) {
            changed = true;
            pm.computeEVEF();
            crossing = std::move(exact);
        }
    }
    return crossing.empty() || spannedOverBorder(plug) || refilledOverBorder(plug) || flatPlug(plug, up) || changed;
}

void cleanGum(editMeshNode& mesh)
{
    auto& m = *mesh.getEditMesh();
    mesh.removeDegenerateFace();
    m.computeEdges(false);
    m.computeVE(true);
    mesh.removeUnReferenceVertex();
    mesh.removeFaceOutOfRangeArea(0.0f, FLT_MAX);
    m.computeEdges(false);
    m.computeVE(true);
    mesh.removeUnReferenceVertex();
    m.compactVertices();
    m.compactFaces();
    mesh.computedBoundingBoxRef(true);
    mesh.computeVertexFaceNormalizedNormals(true);
    m.checkMeshState();
}

point3<float> centreOf(const pointList& pts)
{
    point3<float> c(0, 0, 0);
    for (const auto& p : pts) c += p;
    return pts.empty() ? c : c / float(pts.size());
}

point3<float> centreOf(const editMeshNode& mesh)
{
    const auto& m = *mesh.getEditMesh();
    point3<float> c(0, 0, 0);
    ulong32 n = 0;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v)) {
            c += m.vPos(v);
            ++n;
        }
    return n ? c / float(n) : c;
}

// to = from, for a node not used afterwards: the node is copied without its
// mesh data, which then moves over.
void takeOver(editMeshNode& to, editMeshNode& from)
{
    NUX::MESH::editMesh data = std::move(*from.getEditMesh());
    from.getEditMesh()->clear();
    to = from;
    *to.getEditMesh() = std::move(data);
}

// `from.cloneTo(&to, files)` for a list that is reset right after: the
// nodes are copied without their mesh data, which then moves over.
void handOver(modelDataBase& from, modelDataBase& to, std::vector<NUX::wstring>& files)
{
    std::vector<NUX::MESH::editMesh> data(from.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = std::move(*from[int(i)].getEditMesh());
        from[int(i)].getEditMesh()->clear();
    }
    from.cloneTo(&to, files);
    for (std::size_t i = 0; i < data.size() && i < to.size(); ++i) *to[int(i)].getEditMesh() = std::move(data[i]);
}

// Progress that reports a value only when it differs from the last one.
struct progressSink {
    NUX::SYSTEM::callBack* sink = nullptr;
    float current = -1.0f;
    void set(float v)
    {
        if (v == current) return;
        current = v;
        if (sink) sink->setValue(v);
    }
};

// Where a cut passed a vertex of the gum twice, the gum can keep a small
// hole that belongs to no tooth; such holes (border loops that run along no
// tooth's border and are less than half as long as the shortest) are closed
// by a fan, so the gum ends with one hole per tooth.
void closeStrayHoles(editMeshNode& gum, const std::vector<pointList>& teethBorders)
{
    namespace HF = NUX::MESH::ALGO::HOLEFILLING;
    std::size_t shortest = std::numeric_limits<std::size_t>::max();
    for (const auto& b : teethBorders)
        if (!b.empty()) shortest = std::min(shortest, b.size());
    if (shortest == std::numeric_limits<std::size_t>::max()) return; // no tooth, no hole of a tooth
    std::vector<std::vector<ulong32>> loops;
    HF::trivialHoleFilling(gum, loops);
    auto& m = *gum.getEditMesh();
    std::vector<point3<float>> toothPoints;
    for (const auto& b : teethBorders) toothPoints.insert(toothPoints.end(), b.begin(), b.end());
    std::sort(toothPoints.begin(), toothPoints.end(),
              [](const point3<float>& a, const point3<float>& b) { return a.x < b.x; });
    auto onTooth = [&](const point3<float>& p) {
        auto it = std::lower_bound(toothPoints.begin(), toothPoints.end(), p.x - 0.05f,
                                   [](const point3<float>& a, float x) { return a.x < x; });
        for (; it != toothPoints.end() && it->x <= p.x + 0.05f; ++it)
            if (it->distanceSquared(p) < 0.0025f) return true;
        return false;
    };
    std::vector<std::vector<ulong32>> stray;
    for (const auto& loop : loops) {
        if (loop.size() < 3 || 2 * loop.size() >= shortest) continue;
        std::size_t shared = 0;
        for (ulong32 v : loop) shared += onTooth(m.vPos(v)) ? 1 : 0;
        if (2 * shared < loop.size()) stray.push_back(loop);
    }
    if (stray.empty()) return;
    const ulong32 before = m.fn();
    HF::addPolyFaces(gum, stray);
    m.computeEVEF();
    for (ulong32 f = before; f < m.fn(); ++f) m.selectFace(f, true);
    m.midpointTriangulate(true, true);
    for (ulong32 f = 0; f < m.fn(); ++f) m.selectFace(f, false);
    gum.computeVertexFaceNormalizedNormals(true);
}

// The guided fill leaves a hole open when it cannot close it or cannot match
// it to its outline; such a hole (the border loop of the gum nearest to the
// tooth's outline) gets a plain triangulated patch and its loop as the gum
// border, so that one awkward border does not stop the whole cut. A hole
// counts as missing when its border curve is empty or no patch lies near
// the outline's centre.
void completeMissingHoles(editMeshNode& gum, const std::vector<pointList>& outlines, std::vector<pointList>& borders,
                          std::vector<editMeshNode>& plugs)
{
    namespace HF = NUX::MESH::ALGO::HOLEFILLING;
    if (borders.size() != outlines.size()) return;
    // The gum's border loops (its adjacency is built when stale; nothing else changes).
    std::vector<std::vector<ulong32>> loops;
    HF::trivialHoleFilling(gum, loops);
    const auto& gm = *gum.getEditMesh();
    for (std::size_t k = 0; k < outlines.size(); ++k) {
        if (outlines[k].size() < 3 || plugs.size() >= outlines.size()) continue;
        const point3<float> c = centreOf(outlines[k]);
        NUX::MESH::meshBox box;
        for (const auto& q : outlines[k]) box.add(q);
        const float diagonal = (box.max - box.min).length();
        bool found = !borders[k].empty();
        if (found) {
            found = false;
            for (const auto& plug : plugs) found = found || centreOf(plug).distance(c) < 0.25f * diagonal;
        }
        if (found) continue;
        // The gum's loop nearest to the outline.
        std::size_t best = loops.size();
        float bestD = FLT_MAX;
        for (std::size_t l = 0; l < loops.size(); ++l) {
            if (loops[l].size() > 4 * outlines[k].size() + 16) continue; // the scan's own border
            pointList pts;
            for (ulong32 v : loops[l]) pts.push_back(gm.vPos(v));
            const float d = centreOf(pts).distance(c);
            if (d < bestD) {
                bestD = d;
                best = l;
            }
        }
        if (best == loops.size() || bestD > 0.5f * diagonal) continue;
        pointList loopPoints;
        for (ulong32 v : loops[best]) loopPoints.push_back(gm.vPos(v));
        editMeshNode filled = gum;
        auto& m = *filled.getEditMesh();
        const ulong32 before = m.fn();
        // Only this hole is filled (filling every hole of the gum to keep one
        // patch costs a pass over each of them).
        HF::computeHoleFillingParams hp;
        hp.maxHoleDiameter = 1.5f * diagonal;
        hp.maxHoleEdges = 0;
        hp.relaxationPasses = 0;
        {
            NUX::MESH::meshBox loopBox;
            for (const auto& q : loopPoints) loopBox.add(q);
            if ((loopBox.max - loopBox.min).length() > hp.maxHoleDiameter) continue;
        }
        HF::fillLoops(m, HF::splitPinchedLoop(loops[best]), hp);
        if (m.getNeedUpdateEVEF()) m.computeEVEF();
        // The new faces of the hole: the piece of new faces nearest to the loop's centre.
        const point3<float> lc = centreOf(loopPoints);
        std::vector<std::uint8_t> mask(m.fn(), 0);
        for (ulong32 f = before; f < m.fn(); ++f) mask[f] = m.isFaceDeleted(f) ? 0 : 1;
        std::vector<double> areas;
        const std::vector<ulong32> piece = NUX::CADENGINE::REGIONS::regionPieces(m, mask, areas);
        ulong32 nearest = 0xFFFFFFFFu;
        float nearestD = FLT_MAX;
        for (ulong32 f = before; f < m.fn(); ++f) {
            if (!mask[f]) continue;
            point3<float> fc(0, 0, 0);
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) fc += m.vPos(m.F2V(f, i));
            const float d = (fc / float(m.F2VNUM(f))).distance(lc);
            if (d < nearestD) {
                nearestD = d;
                nearest = piece[f];
            }
        }
        if (nearest == 0xFFFFFFFFu) continue;
        for (ulong32 f = 0; f < m.fn(); ++f) mask[f] = mask[f] && piece[f] == nearest ? 1 : 0;
        editMeshNode patch;
        NUX::CADENGINE::REGIONS::extractFaces(m, mask, *patch.getEditMesh());
        if (patch.getEditMesh()->liveFn() == 0) continue;
        plugs.push_back(std::move(patch));
        borders[k] = loopPoints;
    }
}

} // namespace

class gwCutToothAcceptPolyline::worker : public NUX::SYSTEM::thread {
public:
    worker(gwCutToothAcceptPolyline& owner, std::function<void(cutResult)> done)
        : owner_(owner), done_(std::move(done))
    {
    }
    ~worker() override { wait(); }
    void run() override
    {
        const cutResult r = owner_.segmentTeeth(owner_.pending_);
        if (done_) done_(r);
    }

private:
    gwCutToothAcceptPolyline& owner_;
    std::function<void(cutResult)> done_;
};

gwCutToothAcceptPolyline::gwCutToothAcceptPolyline() = default;

gwCutToothAcceptPolyline::~gwCutToothAcceptPolyline()
{
    worker_.reset();
}

bool gwCutToothAcceptPolyline::start(const cutInput& input, std::function<void(cutResult)> done)
{
    worker_.reset(); // waits for the previous one
    pending_ = input;
    worker_ = std::make_unique<worker>(*this, std::move(done));
    return worker_->resume();
}

bool gwCutToothAcceptPolyline::wait(NUX::long32 timeoutMs)
{
    return !worker_ || !worker_->isStarted() || worker_->wait(timeoutMs);
}

void gwCutToothAcceptPolyline::report(messageKind kind, const NUX::wstring& message) const
{
    if (messageSink) messageSink(kind, message);
    else {
        std::string u;
        NUX::IO::utf16ToUtf8(message, u);
        std::cout << "gwCutToothAcceptPolyline " << u << "\n";
    }
}

NUX::wstring gwCutToothAcceptPolyline::text(const cutInput& input, std::size_t number) const
{
    if (input.application) return input.application->getText(number);
    return u"#" + NUX::IO::toUtf16(std::to_string(number));
}

gwCutToothAcceptPolyline::cutResult gwCutToothAcceptPolyline::segmentTeeth(cutInput& in)
{
    auto T0 = std::chrono::steady_clock::now();
    stepTimes.clear();
    auto LAP = [&](const char* what) {
        const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
        stepTimes.emplace_back(what, at);
        if (verbose) std::cout << "gwCutToothAcceptPolyline::segmentTeeth " << what << " done after " << at << " s\n";
    };
    failedTooth = 0xFFFFFFFFu;
    failedCrownNumber = 0;
    droppedFiles.clear();
    cutTeeth.clear();
    filledHoles = refinedBorders = 0;
    progressSink progress{in.progress};
    if (!in.working || !in.jawRecord || !in.archMesh || in.working->gingiva.size() == 0) {
        progress.set(100);
        return CUT_INVALID_INPUT;
    }
    toothSegmentationDescriptor& W = *in.working;
    toothSegmentationDescriptor& J = *in.jawRecord;
    const int jaw = in.jaw;
    const point3<float> A = jawAxis(jaw);
    constexpr int count = toothSegmentationDescriptor::toothCount;

    // 1-3. Outlines of the cycles.
    progress.set(1);
    std::vector<const outlinePolyline*> polylines;
    for (const auto& p : W.trimLineManager.polylines) polylines.push_back(&p);
    const std::vector<const outlinePolyline*> edges = computeEdgeVector(W.trimLineManager);
    std::vector<CAD::mergeMultiplePolylineDescriptor::cycle> cycles;
    for (const auto& c : W.cycles) cycles.push_back({c.polylines, c.edges});
    std::vector<outlinePolyline> computed;
    const editMeshNode& workingArch = W.gingiva[0];
    CAD::computePolylineFromCycle(workingArch, cycles, polylines, edges, computed, outlineSpacing);
    LAP("cycle outlines");

    // 4. Cut outlines and the curves B.
    for (auto& o : W.cutOutlines) o.clear();
    std::vector<unsigned int> S;
    J.getSegmentedTeeth(S);
    std::vector<pointList> B(S.size());
    for (std::size_t k = 0; k < S.size(); ++k) {
        if (k >= computed.size()) continue; // no cycle: the tooth's cut fails below
        W.cutOutlines[S[k]] = computed[k];
        for (const auto& cp : computed[k].controlPoints) B[k].push_back(cp.position);
    }

    // 5-6.
    for (int t = 0; t < count; ++t) {
        W.teeth[t].clear();
        W.toothRoots[t].clear();
        W.extractionPlugs[t].clear();
    }
    editMeshNode R = workingArch;
    CAD::checkFunctor check;
    check.maxHoleSize = 10;
    check.verbose = false;
    check.zeroAreaThreshold = 0.0f;
    check(R);
    LAP("check");

    // 7. One tooth after the other from the remainder. The remainder stays
    // one mesh with its adjacency: each tooth's faces are deleted from it in
    // place, and it is compacted once after the last tooth, instead of
    // copying the whole arch per tooth.
    auto& rm = *R.getEditMesh();
    if (rm.getNeedUpdateEVEF()) rm.computeEVEF();
    // Deletes the faces, and the vertices left without a live face (so that
    // no later outline snaps onto a vertex of a tooth already cut).
    auto removeFaces = [&](const std::vector<std::uint8_t>& mask) {
        std::vector<ulong32> touched;
        for (ulong32 f = 0; f < rm.fn(); ++f) {
            if (!mask[f] || rm.isFaceDeleted(f)) continue;
            for (ulong32 i = 0; i < rm.F2VNUM(f); ++i) touched.push_back(rm.F2V(f, i));
            rm.deleteFace(f);
        }
        for (ulong32 v : touched) {
            if (rm.isVertDeleted(v)) continue;
            bool live = false;
            for (ulong32 i = 0; i < rm.vENum(v) && !live; ++i) live = rm.eFNum(rm.vE(v, i)) > 0;
            if (!live) rm.deleteVertex(v);
        }
    };
    const std::size_t cycleCount = std::max<std::size_t>(1, W.cycles.size());
    for (std::size_t p = 0; p < S.size(); ++p) {
        const unsigned int t = S[p];
        progress.set(float((p + 1) * 90 / cycleCount));
        std::vector<const outlinePolyline*> borders;
        std::vector<bool> closedBorders;
        if (p < W.cycles.size()) {
            for (std::uint32_t i : W.cycles[p].polylines) {
                if (i >= polylines.size()) continue;
                borders.push_back(polylines[i]);
                bool alone = false;
                for (const auto& c : W.cycles)
                    if (std::find(c.polylines.begin(), c.polylines.end(), i) != c.polylines.end()) {
                        alone = c.polylines.size() == 1 && c.edges.empty();
                        break;
                    }
                closedBorders.push_back(alone);
            }
            for (std::uint32_t e : W.cycles[p].edges) {
                if (e >= edges.size()) continue;
                borders.push_back(edges[e]);
                closedBorders.push_back(false);
            }
        }
        // The tooth: what its loops cut off the remainder, all but the largest piece.
        std::vector<std::uint8_t> toothMask;
        std::vector<std::uint32_t> cutLoop;
        bool found = false;
        if (!borders.empty() && CAD::teethDijkstraCutOff(rm, borders, closedBorders, toothMask, cutLoop))
            found = std::any_of(toothMask.begin(), toothMask.end(), [](std::uint8_t b) { return b != 0; });
        // A tooth without a face that has area (or a loop that parts nothing) fails.
        if (found) {
            found = false;
            for (ulong32 f = 0; f < rm.fn() && !found; ++f) found = toothMask[f] && CAD::REGIONS::faceArea(rm, f) > 0;
        }
        if (!found) {
            failedTooth = t;
            failedCrownNumber = crownNumbers(jaw, in.numbering, {t}).front();
            report(MESSAGE_INFORMATION, text(in, 330) + u"\n" + text(in, 63) + u" " +
                                            NUX::IO::toUtf16(std::to_string(failedCrownNumber)));
            progress.set(100);
            return CUT_TOOTH_FAILED;
        }
        if (p < B.size()) moveBorderOntoOutline(rm, toothMask, B[p]);
        editMeshNode& tooth = W.teeth[int(t)];
        CAD::REGIONS::extractFaces(rm, toothMask, *tooth.getEditMesh());
        tooth.computeVertexFaceNormalizedNormals(true);
        removeFaces(toothMask);
        // A bridge of surface between this tooth and an earlier one, parted
        // from both, comes off with the tooth as a piece of its own; where the
        // cut touched itself at a vertex, the smaller fans there go.
        keepLargestPiece(tooth);
        if (tooth.removeNotManifoldVertices() > 0) {
            tooth.getEditMesh()->compact();
            keepLargestPiece(tooth);
        }
        cutTeeth.push_back(t);
        // The gum's hole is where the tooth came off: its border along the gum
        // is the curve the hole filling matches, which the cycle's outline
        // only approximates where it was snapped onto the mesh.
        const auto& tm = *tooth.getEditMesh();
        const auto loops = CAD::REGIONS::regionBoundaries(tm, std::vector<std::uint8_t>(tm.fn(), 1));
        if (!loops.empty()) {
            B[p].clear();
            for (ulong32 v : loops.front()) B[p].push_back(tm.vPos(v));
        }
    }

    // The gum: the largest piece of what the teeth left (pieces the cuts
    // parted from it, such as a strip between two teeth, go).
    {
        std::vector<std::uint8_t> live(rm.fn(), 1);
        std::vector<double> areas;
        const std::vector<ulong32> piece = CAD::REGIONS::regionPieces(rm, live, areas);
        for (ulong32 f = 0; f < rm.fn(); ++f) live[f] = piece[f] == 0 ? 1 : 0;
        editMeshNode rest;
        CAD::REGIONS::extractFaces(rm, live, *rest.getEditMesh());
        takeOver(R, rest);
    }
    LAP("teeth");
    // 8-10. The gum.
    closeStrayHoles(R, B);
    filterCutMesh(R, false);
    CAD::multipleBorderStitchingFunctor filler;
    filler.verbose = false;
    filler.tolerance = 2.0f;
    editMeshNode X, Y;
    std::vector<editMeshNode> H;
    std::vector<pointList> F;
    LAP("filter");
    filler(R, B, -A, *in.archMesh, X, Y, H, F, 0.2f, nullptr);
    filledHoles = H.size();
    refinedBorders = F.size();
    if (verbose) {
        editMeshNode rr = R;
        std::vector<std::vector<ulong32>> loops;
        NUX::MESH::ALGO::HOLEFILLING::trivialHoleFilling(rr, loops);
        std::cout << "gwCutToothAcceptPolyline::segmentTeeth gum border loops";
        for (auto& l : loops) std::cout << " " << l.size();
        std::cout << "\ngwCutToothAcceptPolyline::segmentTeeth tooth borders";
        for (auto& b : B) std::cout << " " << b.size();
        std::cout << "\ngwCutToothAcceptPolyline::segmentTeeth gum borders after filling";
        for (auto& b : F) std::cout << " " << b.size();
        std::cout << "\n";
    }
    if (H.size() < B.size() && F.size() == B.size()) completeMissingHoles(Y, B, F, H);
    const bool everyBorder = std::all_of(F.begin(), F.end(), [](const pointList& f) { return !f.empty(); });
    if (H.size() != B.size() || F.size() != B.size() || !everyBorder) {
        std::cout << "gwCutToothAcceptPolyline [warning] filledHoles.size() " << H.size() << "\n"
                  << "gwCutToothAcceptPolyline [warning] refinedBorder.size() " << F.size() << "\n"
                  << "gwCutToothAcceptPolyline [warning] gumHoleFillingBorder.size() " << B.size() << "\n";
        progress.set(99);
        report(MESSAGE_ERROR, text(in, 461));
        progress.set(100);
        return CUT_HOLE_FILLING_FAILED;
    }

    LAP("fill");
    // 11. Plugs: the patches come in fill order; each goes to the tooth
    // whose outline lies nearest to it.
    std::vector<std::uint8_t> taken(S.size(), 0);
    {
        // Folded plugs are mended, side by side.
        std::atomic<std::size_t> next{0};
        auto worker = [&] {
            for (std::size_t h = next++; h < H.size(); h = next++) {
                cleanPatch(H[h]);
                if (refillFoldedPlug(H[h], A))
                    cleanPatch(H[h]);
            }
        };
        const std::size_t threads = std::min<std::size_t>(H.size(), usableCores());
        std::vector<std::thread> pool;
        for (std::size_t i = 1; i < threads; ++i)
            pool.emplace_back(worker);
        worker();
        for (std::thread& th : pool)
            th.join();
    }
    for (std::size_t h = 0; h < H.size(); ++h) {
        const point3<float> c = centreOf(H[h]);
        std::size_t best = 0;
        float bestD = FLT_MAX;
        for (std::size_t k = 0; k < S.size(); ++k) {
            if (taken[k]) continue;
            const float d = centreOf(F[k]).distanceSquared(c);
            if (d < bestD) {
                bestD = d;
                best = k;
            }
        }
        taken[best] = 1;
        W.extractionPlugs[int(S[best])] = H[h];
        W.extractionPlugs[int(S[best])].setVertexColor(in.gingivaColour);
    }
    // 12.
    for (auto& o : W.cutOutlines) o.clear();
    for (std::size_t k = 0; k < S.size(); ++k)
        for (const auto& q : F[k]) W.cutOutlines[S[k]].controlPoints.emplace_back(q, 0xFFFFFFFFu, 0xFFFFFFFFu);
    // 13.
    flattenBorderFolds(Y, A, 4);
    cleanGum(Y);
    progress.set(92);
    takeOver(W.gingiva[0], Y);
    W.gingiva[0].setVertexColor(in.gingivaColour);

    LAP("gum");
    // 14. Default frames of new teeth.
    for (unsigned int t : S) {
        if (!(W.localOrigo[t] == matrix4f::identity())) continue;
        W.rotationCenters[t].Type = 0;
        W.rotationCenters[t].RotationCenter = {0, 0, 0};
        W.rotationCenters[t].Perc = 50.0f;
        W.localOrigo[t] = matrix4f::identity();
        W.dimensions[t].onNew();
        matrix4f F1 = matrix4f::identity();
        const auto& md = in.measuring[t].controlPoints;
        if (md.size() >= 2) {
            point3<float> n;
            F1 = computeOutwardFacingRotation(md[0].position, md[1].position, n);
        }
        point3<float> n2;
        const matrix4f F2 = computeNormalFitRotation(jaw, W.teeth[int(t)], n2);
        W.localOrigo[t] = F1 * F2;
    }

    // 15. Stitching, roots and centres.
    CAD::gwCutToothBorderStitchingFunctor stitch;
    stitch.tolerance = 1.0f;
    stitch.verbose = false;
    // Each tooth's stitch, root and centre touch only that tooth's meshes and
    // records (and read the curves and the jaw's roots), so the teeth are
    // worked on side by side.
    auto finishTooth = [&](std::size_t k) {
        const unsigned int t = S[k];
        // A tooth whose border is the gum's border already needs no strip
        // between the two (it would be one of faces without area).
        if (!snapBorderOnto(W.teeth[int(t)], F[k], 0.01f)) {
            editMeshNode stitched;
            stitch(W.teeth[int(t)], B[k], F[k], 0.2f, stitched);
            // A stitch that would leave the tooth non-manifold is not taken: the
            // cut tooth's border already lies on the gum's hole.
            stitched.getEditMesh()->midpointTriangulate(false, true); // the caps of closed loops
            if (stitched.getEditMesh()->liveFn() > 0 && isManifold(stitched)) W.teeth[int(t)] = stitched;
        } else if (flattenBorderFolds(W.teeth[int(t)], A, 1)) {
            W.teeth[int(t)].computeVertexFaceNormalizedNormals(true);
        }
        const modelDataBase& rootModel = J.roots[t].rootModel;
        buildToothRoot(int(t), J.roots[t].Type, A, W.teeth[int(t)], rootModel, W.localOrigo[t],
                       float(J.roots[t].Length), W.toothRoots[int(t)]);
        // The clean-up can make a root that crossed nothing cross itself
        // (its relaxation of thin faces moves vertices): the root as built
        // is kept then, when it is closed and sound.
        const editMeshNode built = W.toothRoots[int(t)];
        filterCutMesh(W.toothRoots[int(t)], true);
        if (!flattenRootFolds(W.toothRoots[int(t)], A) && soundClosedSurface(built)) W.toothRoots[int(t)] = built;
        if (!W.rotationCenters[t].isComputed()) {
            W.rotationCenters[t].Type = 0;
            W.rotationCenters[t].Perc = 50.0f;
            W.rotationCenters[t].RotationCenter =
                computeRotationCenter(0, W.toothRoots[int(t)].getEditMesh()->computeBoundingBox(),
                                      W.teeth[int(t)].getEditMesh()->computeBoundingBox(), A, W.localOrigo[t], 50.0f);
        }
    };
    {
        // The largest teeth first, so that no large one is left to run alone at the end.
        std::vector<std::size_t> order(S.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return W.teeth[int(S[a])].fn() > W.teeth[int(S[b])].fn();
        });
        std::atomic<std::size_t> next{0};
        auto worker = [&] {
            for (std::size_t k = next++; k < order.size(); k = next++) finishTooth(order[k]);
        };
        const std::size_t threads = std::min<std::size_t>(S.size(), usableCores());
        std::vector<std::thread> pool;
        for (std::size_t i = 1; i < threads; ++i) pool.emplace_back(worker);
        worker();
        for (std::thread& th : pool) th.join();
    }
    for (unsigned int t : S) {
        W.teeth[int(t)].setVertexColor(in.teethColour);
        W.toothRoots[int(t)].setVertexColor(in.teethColour);
    }

    LAP("stitch");
    // 16. Measure every tooth.
    computeJawDimensions(W, jaw);
    progress.set(95);

    LAP("measure");
    // 17. Into the jaw's record.
    for (int t = 0; t < count; ++t) {
        J.cutOutlines[t] = W.cutOutlines[t];
        J.localOrigo[t] = W.localOrigo[t];
        J.rotationCenters[t] = W.rotationCenters[t];
        J.dimensions[t].copyDimensions(W.dimensions[t]);
    }
    J.cycles = W.cycles;
    J.trimLineManager.clear();
    J.trimLineManager = W.trimLineManager;
    progress.set(98);
    handOver(W.teeth, J.teeth, droppedFiles);
    handOver(W.toothRoots, J.toothRoots, droppedFiles);
    handOver(W.extractionPlugs, J.extractionPlugs, droppedFiles);
    handOver(W.gingiva, J.gingiva, droppedFiles);

    // 18. The auxiliary gingiva model is trimmed by the page (it needs the
    // Boolean difference, which lives outside this library).

    LAP("record");
    // 19-23.
    progress.set(99);
    W.onNew();
    report(MESSAGE_QUESTION, text(in, 458));
    progress.set(100);
    return CUT_OK;
}
