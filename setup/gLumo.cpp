#include "setup/gLumo.h"

#include "engine_types/math/boundingVolume.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/timer.h"
#include "setup/myLaplacianSurface.h"
#include "setup/setupDescriptor.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <thread>

using NUX::ulong32;
using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;
using NUX::THIRD_PARTY::LUMO::myLaplacianSurface;

gLumo::gLumo()
{
    toothMatrices.fill(matrix4<float>::identity());
    solvedMatrices = toothMatrices;
}

gLumo::~gLumo() = default;

bool gLumo::isPrecomputed() const { return precomputed && loader != nullptr && loader->isLoaded(); }

bool gLumo::init(setupDescriptor* s)
{
    setup = s;
    toothMatrices.fill(matrix4<float>::identity());
    solvedMatrices = toothMatrices;
    changed = false;
    // The precomputation runs on its own thread; the caller waits for it.
    bool result = false;
    std::thread worker([this, &result] { precomputeThread(result); });
    worker.join();
    return result;
}

void gLumo::precomputeThread(bool& result)
{
    loader.reset();
    precomputed = false;
    if (setup == nullptr || !setup->segmentation.isValid()) {
        result = true; // no gingiva to deform
        return;
    }
    loader = std::make_unique<myLaplacianSurface>();
    precomputed = precompute(*loader);
    result = precomputed;
}

namespace {

float segmentDistance(const point3<float>& p, const point3<float>& a, const point3<float>& b)
{
    const point3<float> ab = b - a;
    const float length2 = ab.dot(ab);
    float u = length2 > 0.0f ? (p - a).dot(ab) / length2 : 0.0f;
    u = std::clamp(u, 0.0f, 1.0f);
    return p.distance(a + ab * u);
}

// The border (edges with one face) of a crown as segments, with their box.
struct crownBorder {
    std::vector<std::pair<point3<float>, point3<float>>> segments;
    point3<float> low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                      std::numeric_limits<float>::max()};
    point3<float> high{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                       -std::numeric_limits<float>::max()};

    bool near(const point3<float>& p, float d) const
    {
        return p.x >= low.x - d && p.y >= low.y - d && p.z >= low.z - d && p.x <= high.x + d && p.y <= high.y + d &&
               p.z <= high.z + d;
    }
};

crownBorder borderOf(editMeshNode& crown)
{
    crownBorder border;
    auto& m = *crown.getEditMesh();
    if (m.fn() == 0) return border;
    m.computeEdges(false);
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.eFNum(e) != 1) continue;
        const point3<float>& a = m.vPos(m.eV(e, 0));
        const point3<float>& b = m.vPos(m.eV(e, 1));
        border.segments.emplace_back(a, b);
        for (const auto* q : {&a, &b})
            for (int k = 0; k < 3; ++k) {
                border.low[k] = std::min(border.low[k], (*q)[k]);
                border.high[k] = std::max(border.high[k], (*q)[k]);
            }
    }
    return border;
}

// The vertices of a crown, with their box.
struct crownPoints {
    std::vector<point3<float>> points;
    point3<float> low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                      std::numeric_limits<float>::max()};
    point3<float> high{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                       -std::numeric_limits<float>::max()};

    bool near(const point3<float>& p, float d) const
    {
        return p.x >= low.x - d && p.y >= low.y - d && p.z >= low.z - d && p.x <= high.x + d && p.y <= high.y + d &&
               p.z <= high.z + d;
    }
};

crownPoints pointsOf(editMeshNode& crown)
{
    crownPoints result;
    result.points.reserve(crown.vn());
    for (ulong32 v = 0; v < crown.vn(); ++v) {
        const point3<float>& q = crown.vPos(v);
        result.points.push_back(q);
        for (int k = 0; k < 3; ++k) {
            result.low[k] = std::min(result.low[k], q[k]);
            result.high[k] = std::max(result.high[k], q[k]);
        }
    }
    return result;
}

} // namespace

void gLumo::markMargins(toothSegmentationDescriptor& seg, const std::vector<int>& teeth)
{
    // The gum's border vertices: its open edges, along the crown margins and
    // the scan's outer edge.
    auto& gm = *deformed->getEditMesh();
    std::vector<char> onBorder(gm.vn(), 0);
    for (ulong32 e = 0; e < gm.en(); ++e) {
        if (gm.eFNum(e) != 1) continue;
        for (ulong32 k = 0; k < 2; ++k)
            if (gm.eV(e, k) < onBorder.size()) onBorder[gm.eV(e, k)] = 1;
    }
    std::vector<crownBorder> borders(teeth.size());
    for (std::size_t i = 0; i < teeth.size(); ++i) borders[i] = borderOf(seg.teeth[teeth[i]]);
    std::vector<crownPoints> crowns(teeth.size());
    for (std::size_t i = 0; i < teeth.size(); ++i) crowns[i] = pointsOf(seg.teeth[teeth[i]]);

    const float tolerance = marginTolerance;
    papilla.assign(gm.vn(), 0);
    std::vector<std::pair<int, float>> on;
    for (ulong32 v = 0; v < gm.vn(); ++v) {
        if (onBorder[v] == 0) continue;
        const point3<float>& p = deformed->vPos(v);
        on.clear();
        for (std::size_t i = 0; i < teeth.size(); ++i) {
            if (borders[i].segments.empty() || !borders[i].near(p, interdentalZone)) continue;
            float d = std::numeric_limits<float>::max();
            for (const auto& [a, b] : borders[i].segments) d = std::min(d, segmentDistance(p, a, b));
            if (d <= interdentalZone) on.emplace_back(teeth[i], d);
        }
        if (on.empty()) continue;
        // A vertex on one crown's border and close to a neighbour's lies in
        // the contact zone between touching crowns, where the gum strip is
        // only a face or two wide: with both its sides tied it would turn
        // over as soon as the neighbours slide past each other. It stays free
        // and takes the blend of both teeth that the deformation gives it.
        float nearest = std::numeric_limits<float>::max();
        for (const auto& [t, d] : on) nearest = std::min(nearest, d);
        if (nearest > tolerance || on.size() > 1) continue;
        const int own = on.front().first;
        toothHandles[static_cast<std::size_t>(own)].push_back({v, p, 1.0f});
        // A handle this close to a neighbouring crown lies on the papilla
        // between the two.
        for (std::size_t i = 0; i < teeth.size() && papilla[v] == 0; ++i) {
            if (teeth[i] == own || !crowns[i].near(p, papillaZone)) continue;
            for (const auto& q : crowns[i].points)
                if (q.distanceSquared(p) < papillaZone * papillaZone) {
                    papilla[v] = 1;
                    break;
                }
        }
    }
}

// A tooth whose crown leaves no border on the gum: its handles are the gum
// vertices nearest to the control points of its cut outline.
void gLumo::markControlPoints(toothSegmentationDescriptor& seg, int m)
{
    const auto& cut = seg.cutOutlines[static_cast<std::size_t>(m)];
    auto& list = toothHandles[static_cast<std::size_t>(m)];
    list.reserve(cut.controlPoints.size());
    const auto outlineBox = cut.computeAxisAlignedBox3f();
    const NUX::MATH::sphere3<float> sphere(outlineBox.getCenter(), outlineBox.getRadius());
    deformed->deselectAllFaces();
    deformed->deselectAllVertices();
    deformed->getEditMesh()->deselectAllEdges();
    deformed->selectFacesWithSphere(sphere, false);
    // The candidate vertices: those of the faces near the outline.
    std::vector<ulong32> near;
    std::vector<char> seen(deformed->vn(), 0);
    for (ulong32 f = 0; f < deformed->fn(); ++f) {
        if (!deformed->isFaceSelected(f)) continue;
        for (ulong32 c = 0; c < deformed->f2vNum(f); ++c) {
            const ulong32 v = deformed->fV(f, c);
            if (v < seen.size() && seen[v] == 0) {
                seen[v] = 1;
                near.push_back(v);
            }
        }
    }
    std::vector<char> taken(deformed->vn(), 0);
    for (const auto& point : cut.controlPoints) {
        float best = std::numeric_limits<float>::max();
        ulong32 found = std::numeric_limits<ulong32>::max();
        for (const ulong32 v : near) {
            const float d = deformed->vPos(v).distanceSquared(point.position);
            if (d < best) {
                best = d;
                found = v;
            }
        }
        if (found == std::numeric_limits<ulong32>::max() || taken[found] != 0) continue;
        taken[found] = 1;
        list.push_back({found, deformed->vPos(found), 1.0f});
    }
    deformed->deselectAllFaces();
    deformed->deselectAllVertices();
    deformed->getEditMesh()->deselectAllEdges();
}

bool gLumo::precompute(myLaplacianSurface& lap)
{
    if (setup == nullptr || deformed == nullptr) {
        std::cout << "gLumo::precompute, no setup or no mesh to deform" << std::endl;
        return false;
    }
    toothSegmentationDescriptor& seg = setup->segmentation;
    editMeshNode& gum = seg.gingiva[0];
    gum.getEditMesh()->computeEdges(false);
    gum.getEditMesh()->computeVE(true);
    lap.handles.reserve(gum.vn());
    lap.anchors.reserve(gum.vn());
    if (!lap.load(pluginFolder)) {
        return false;
    }
    deformed->clear();
    // The deformed mesh becomes a copy of the gingiva but keeps its render
    // mode and flags, which its owner links to the settings.
    const auto shading = deformed->renderStates.shading.cV();
    const auto displayFlags = deformed->renderStates.displayFlags.cV();
    *deformed = gum;
    deformed->renderStates.shading = shading;
    deformed->renderStates.displayFlags = displayFlags;
    deformed->getEditMesh()->computeEdges(false);
    deformed->getEditMesh()->computeVE(true);
    lap.setMesh(deformed);

    NUX::SYSTEM::timer clock;
    clock.start();
    std::cout << "mark vertex" << std::endl;
    std::vector<point3<float>> centres;
    std::vector<int> teeth;
    for (auto& list : toothHandles) list.clear();
    for (int m = 0; m < toothCount; ++m) {
        if (seg.cutOutlines[static_cast<std::size_t>(m)].controlPoints.empty()) {
            continue;
        }
        const NUX::MESH::meshBox box = seg.teeth[m].computedBoundingBoxRef(false);
        centres.push_back(box.isEmpty() ? point3<float>(0, 0, 0) : (box.min + box.max) * 0.5f);
        seg.toothRoots[m].getEditMesh()->computeEdges(false);
        seg.toothRoots[m].getEditMesh()->computeVE(true);
        teeth.push_back(m);
    }
    markMargins(seg, teeth);
    for (const int m : teeth)
        if (toothHandles[static_cast<std::size_t>(m)].empty()) markControlPoints(seg, m);
    std::vector<char> isHandle(deformed->vn(), 0);
    for (const auto& list : toothHandles)
        for (const auto& h : list)
            if (isHandle[h.vertex] == 0) {
                isHandle[h.vertex] = 1;
                lap.handles.push_back(h.vertex);
            }

    // Anchors: every vertex at least anchorRadius from every tooth centre.
    const float radius = anchorRadius.cV();
    for (ulong32 j = 0; j < deformed->vn(); ++j) {
        const point3<float>& p = deformed->vPos(j);
        bool nearTooth = false;
        for (const auto& c : centres) {
            if (p.distance(c) < radius) {
                nearTooth = true;
                break;
            }
        }
        if (!nearTooth) lap.anchors.push_back(j);
    }
    anchorList = lap.anchors;
    solvedHandles.clear();
    for (const auto& list : toothHandles)
        for (const auto& h : list) solvedHandles.emplace_back(h.vertex, h.rest);

    clock.start();
    std::cout << "precompute ... " << std::flush;
    const bool ok = lap.precompute() && computeInfluences(lap);
    std::cout << "done in " << clock.elapsed() << "   " << std::boolalpha << ok << std::endl;
    return ok;
}

bool gLumo::computeInfluences(myLaplacianSurface& lap)
{
    const ulong32 n = deformed->vn();
    restPositions.resize(n);
    for (ulong32 v = 0; v < n; ++v) restPositions[v] = deformed->vPos(v);
    std::vector<char> fixed(n, 0);
    for (const auto* list : {&lap.handles, &lap.anchors})
        for (const ulong32 v : *list) fixed[v] = 1;

    std::vector<int> teeth;
    for (int t = 0; t < toothCount; ++t)
        if (!toothHandles[static_cast<std::size_t>(t)].empty()) teeth.push_back(t);
    std::array<std::vector<float>, toothCount> field;
    // Three teeth per solve: tooth k of the group moves its handles by one
    // unit along axis k, everything else constrained stays.
    bool ok = true;
    for (std::size_t g = 0; g < teeth.size() && ok; g += 3) {
        for (ulong32 v = 0; v < n; ++v) deformed->vPos(v) = restPositions[v];
        for (std::size_t k = 0; k < 3 && g + k < teeth.size(); ++k)
            for (const auto& h : toothHandles[static_cast<std::size_t>(teeth[g + k])])
                deformed->vPos(h.vertex)[static_cast<int>(k)] += h.weight;
        ok = lap.solve();
        for (std::size_t k = 0; k < 3 && g + k < teeth.size() && ok; ++k) {
            auto& f = field[static_cast<std::size_t>(teeth[g + k])];
            f.assign(n, 0.0f);
            for (ulong32 v = 0; v < n; ++v)
                if (fixed[v] == 0)
                    f[v] = std::clamp(deformed->vPos(v)[static_cast<int>(k)] - restPositions[v][static_cast<int>(k)],
                                      0.0f, 1.0f);
            // Constrained vertices take exactly their share.
            for (const auto& h : toothHandles[static_cast<std::size_t>(teeth[g + k])]) f[h.vertex] = h.weight;
        }
    }
    for (ulong32 v = 0; v < n; ++v) deformed->vPos(v) = restPositions[v];
    buildUntangling(fixed);
    influenceStart.assign(1, 0);
    influenceTooth.clear();
    influenceWeight.clear();
    if (!ok) return false;
    // Influences below this move a vertex by well under a micrometre.
    constexpr float negligible = 1e-5f;
    influenceStart.reserve(n + 1);
    for (ulong32 v = 0; v < n; ++v) {
        for (const int t : teeth) {
            const float w = field[static_cast<std::size_t>(t)][v];
            if (w > negligible) {
                influenceTooth.push_back(static_cast<std::uint8_t>(t));
                influenceWeight.push_back(w);
            }
        }
        influenceStart.push_back(static_cast<ulong32>(influenceTooth.size()));
    }
    return true;
}

float gLumo::influence(ulong32 v, int tooth) const
{
    if (v + 1 >= influenceStart.size()) return 0.0f;
    for (ulong32 k = influenceStart[v]; k < influenceStart[v + 1]; ++k)
        if (influenceTooth[k] == tooth) return influenceWeight[k];
    return 0.0f;
}

point3<float> gLumo::blendedPosition(ulong32 v) const
{
    const point3<float>& rest = restPositions[v];
    point3<float> p = rest;
    for (ulong32 k = influenceStart[v]; k < influenceStart[v + 1]; ++k) {
        const auto& m = toothMatrices[influenceTooth[k]];
        p += (m.transformPoint(rest) - rest) * influenceWeight[k];
    }
    return p;
}

void gLumo::moveHandles(int tooth)
{
    for (const auto& h : toothHandles[static_cast<std::size_t>(tooth)]) {
        if (h.vertex < deformed->vn() && h.vertex < restPositions.size()) deformed->vPos(h.vertex) = blendedPosition(h.vertex);
    }
}

void gLumo::blend()
{
    std::array<bool, toothCount> moved{};
    for (int t = 0; t < toothCount; ++t)
        moved[static_cast<std::size_t>(t)] = !(toothMatrices[static_cast<std::size_t>(t)] == matrix4<float>::identity());
    const ulong32 n = static_cast<ulong32>(restPositions.size());
    for (ulong32 v = 0; v < n; ++v) {
        const point3<float>& rest = restPositions[v];
        point3<float> p = rest;
        for (ulong32 k = influenceStart[v]; k < influenceStart[v + 1]; ++k) {
            const std::uint8_t t = influenceTooth[k];
            if (!moved[t]) continue;
            p += (toothMatrices[t].transformPoint(rest) - rest) * influenceWeight[k];
        }
        deformed->vPos(v) = p;
    }
    // A second unfolding goes on where the sweeps of the first stopped (kept
    // only where it leaves fewer faces turned or crossing), before parting
    // crossings takes the room it would need.
    const bool folded = unfold();
    if (folded) unfold(true);
    const bool crossed = uncross();
    if (!folded && !crossed) return;
    // Parting crossings can leave room for a fold to open further, and the
    // room a fold needs can now be had without passing gum through gum: one
    // more round where the first met either, its unfolding kept only where
    // it leaves fewer faces turned or crossing. Before it, patches of free
    // gum around the pairs left crossing move together; that is kept only
    // when the round then ends with no more faces turned over than it does
    // without them.
    std::vector<point3<float>> unsmoothed;
    const NUX::MESH::editMesh& cm = *deformed->getEditMesh();
    const auto turnedOver = [&] {
        std::size_t turned = 0;
        for (ulong32 f = 0; f < restNormals.size(); ++f) {
            const point3<float>& a = cm.vPos(cm.F2V(f, 0));
            const point3<float> normal = (cm.vPos(cm.F2V(f, 1)) - a).cross(cm.vPos(cm.F2V(f, 2)) - a);
            if (restAreas[f] > 0.0f && normal.dot(restNormals[f]) <= 0.0f) ++turned;
        }
        return turned;
    };
    if (crossed) {
        unsmoothed.resize(n);
        for (ulong32 v = 0; v < n; ++v) unsmoothed[v] = cm.vPos(v);
    }
    bool smoothed = crossed && smoothOut();
    smoothed = (crossed && pushApart()) || smoothed;
    unfold(true);
    uncross();
    if (smoothed) {
        const std::size_t turnedSmoothed = turnedOver();
        std::vector<point3<float>> withPatches(n);
        for (ulong32 v = 0; v < n; ++v) withPatches[v] = cm.vPos(v);
        for (ulong32 v = 0; v < n; ++v) deformed->vPos(v) = unsmoothed[v];
        unfold(true);
        uncross();
        if (turnedSmoothed <= turnedOver())
            for (ulong32 v = 0; v < n; ++v) deformed->vPos(v) = withPatches[v];
    }
    refold(turnedOver());
    // What the unfolding left crossing is pushed apart up to twice more
    // (which turns no face over), single corners parting what that frees.
    for (int round = 0; round < 2 && pushApart(); ++round) uncross();
}

void gLumo::refold(std::size_t turned)
{
    // Where faces are still turned over, the parted gum may now give the
    // fold the room an unguarded unfolding needs: one more unfolding and
    // uncrossing, kept only when it leaves fewer faces turned over.
    if (turned == 0) return;
    const NUX::MESH::editMesh& cm = *deformed->getEditMesh();
    const ulong32 n = deformed->vn();
    std::vector<point3<float>> was(n);
    for (ulong32 v = 0; v < n; ++v) was[v] = cm.vPos(v);
    unfold();
    uncross();
    std::size_t now = 0;
    for (ulong32 f = 0; f < restNormals.size(); ++f) {
        const point3<float>& a = cm.vPos(cm.F2V(f, 0));
        const point3<float> normal = (cm.vPos(cm.F2V(f, 1)) - a).cross(cm.vPos(cm.F2V(f, 2)) - a);
        if (restAreas[f] > 0.0f && normal.dot(restNormals[f]) <= 0.0f) ++now;
    }
    if (now >= turned)
        for (ulong32 v = 0; v < n; ++v) deformed->vPos(v) = was[v];
}

void gLumo::setToothMatrix(int tooth, const matrix4<float>& matrix, bool force)
{
    if (tooth < 0 || tooth >= toothCount) return;
    if (force) changed = true;
    auto& stored = toothMatrices[static_cast<std::size_t>(tooth)];
    if (matrix == stored) return;
    stored = matrix;
    changed = true;
    // Without a precomputed deformation the handles stay: moving them alone
    // would tear the gingiva.
    if (deformed != nullptr && isPrecomputed()) moveHandles(tooth);
}

bool gLumo::apply(bool rebuildFaceTree)
{
    bool ok = true;
    if (changed && deformed != nullptr && isPrecomputed()) {
        if (deformed->vn() == restPositions.size() && influenceStart.size() == restPositions.size() + 1) {
            blend();
            for (auto& [v, p] : solvedHandles)
                if (v < deformed->vn()) p = deformed->vPos(v);
            solvedMatrices = toothMatrices;
            deformed->computeVertexFaceNormalizedNormals(true);
            if (rebuildFaceTree) deformed->computeFABBTree(40);
            deformed->getEditMesh()->invalidateAllRenderFlags();
        } else {
            // Put the handles back where the last good update had them.
            for (const auto& [v, p] : solvedHandles)
                if (v < deformed->vn()) deformed->vPos(v) = p;
            toothMatrices = solvedMatrices;
            std::cout << "gLumo::apply, the gum no longer matches its precomputation; it is left as it was"
                      << std::endl;
            ok = false;
        }
    }
    changed = false;
    return ok;
}

void gLumo::release()
{
    loader.reset();
    precomputed = false;
    deformed = nullptr;
    changed = false;
    for (auto& list : toothHandles) std::vector<handle>().swap(list);
    std::vector<NUX::ulong32>().swap(anchorList);
    solvedHandles.clear();
    std::vector<point3<float>>().swap(restPositions);
    std::vector<ulong32>().swap(influenceStart);
    std::vector<std::uint8_t>().swap(influenceTooth);
    std::vector<float>().swap(influenceWeight);
    std::vector<ulong32>().swap(vertexFaceStart);
    std::vector<ulong32>().swap(vertexFace);
    std::vector<char>().swap(unfoldable);
    std::vector<char>().swap(papilla);
    std::vector<std::uint8_t>().swap(handleTooth);
    std::vector<std::array<ulong32, 2>>().swap(slideAlong);
    std::vector<point3<float>>().swap(restNormals);
    std::vector<float>().swap(restAreas);
    toothMatrices.fill(matrix4<float>::identity());
    solvedMatrices = toothMatrices;
}

void gLumo::buildUntangling(const std::vector<char>& fixed)
{
    const ulong32 n = deformed->vn();
    const ulong32 faces = deformed->fn();
    unfoldable.assign(n, 0);
    for (ulong32 v = 0; v < n; ++v) unfoldable[v] = fixed[v] == 0 ? 1 : 0;
    handleTooth.assign(n, 0xFF);
    for (int t = 0; t < toothCount; ++t)
        for (const auto& h : toothHandles[static_cast<std::size_t>(t)])
            if (h.vertex < n && h.weight == 1.0f) handleTooth[h.vertex] = static_cast<std::uint8_t>(t);
    // Two handles of one tooth joined by a gum border edge: the edge lies on
    // that crown's border, and either may slide along it.
    slideAlong.assign(n, {noVertex, noVertex});
    {
        const NUX::MESH::editMesh& gm = *deformed->getEditMesh();
        const auto add = [&](ulong32 v, ulong32 u) {
            auto& along = slideAlong[v];
            if (along[0] == noVertex)
                along[0] = u;
            else if (along[1] == noVertex && along[0] != u)
                along[1] = u;
        };
        for (ulong32 e = 0; e < gm.en(); ++e) {
            if (gm.eFNum(e) != 1) continue;
            const ulong32 a = gm.eV(e, 0), b = gm.eV(e, 1);
            if (a >= n || b >= n || handleTooth[a] == 0xFF || handleTooth[a] != handleTooth[b]) continue;
            add(a, b);
            add(b, a);
        }
    }
    restNormals.resize(faces);
    restAreas.resize(faces);
    vertexFaceStart.assign(n + 1, 0);
    for (ulong32 f = 0; f < faces; ++f) {
        const point3<float>& a = restPositions[deformed->fV(f, 0)];
        const point3<float> normal = (restPositions[deformed->fV(f, 1)] - a).cross(restPositions[deformed->fV(f, 2)] - a);
        restAreas[f] = normal.length();
        restNormals[f] = restAreas[f] > 0.0f ? normal * (1.0f / restAreas[f]) : point3<float>(0, 0, 0);
        for (ulong32 c = 0; c < 3; ++c) ++vertexFaceStart[deformed->fV(f, c) + 1];
    }
    for (ulong32 v = 0; v < n; ++v) vertexFaceStart[v + 1] += vertexFaceStart[v];
    vertexFace.assign(vertexFaceStart[n], 0);
    {
        std::vector<ulong32> fill(vertexFaceStart.begin(), vertexFaceStart.end() - 1);
        for (ulong32 f = 0; f < faces; ++f)
            for (ulong32 c = 0; c < 3; ++c) vertexFace[fill[deformed->fV(f, c)]++] = f;
    }
}

bool gLumo::upright(ulong32 f) const
{
    const NUX::MESH::editMesh& cm = *deformed->getEditMesh();
    // Upright: the face keeps its side and at least a small share of its
    // area as seen along its normal at rest.
    constexpr float leastShare = 1e-2f;
    if (restAreas[f] <= 0.0f) return true; // no side to keep
    const point3<float>& a = cm.vPos(cm.F2V(f, 0));
    const point3<float> normal = (cm.vPos(cm.F2V(f, 1)) - a).cross(cm.vPos(cm.F2V(f, 2)) - a);
    return normal.dot(restNormals[f]) > leastShare * restAreas[f];
}

float gLumo::shownShare(ulong32 f) const
{
    if (restAreas[f] <= 0.0f) return 1.0f;
    const NUX::MESH::editMesh& cm = *deformed->getEditMesh();
    const point3<float>& a = cm.vPos(cm.F2V(f, 0));
    const point3<float> normal = (cm.vPos(cm.F2V(f, 1)) - a).cross(cm.vPos(cm.F2V(f, 2)) - a);
    return normal.dot(restNormals[f]) / restAreas[f];
}

int gLumo::turnedScore(const std::vector<ulong32>& faces) const
{
    int turned = 0;
    for (const ulong32 h : faces) turned += (shownShare(h) <= 0.0f ? 1 << 16 : 0) + (upright(h) ? 0 : 1);
    return turned;
}

void gLumo::facesAround(const std::vector<ulong32>& vertices, std::vector<char>& seenFace,
                        std::vector<ulong32>& faces) const
{
    faces.clear();
    for (const ulong32 v : vertices)
        for (ulong32 k = vertexFaceStart[v]; k < vertexFaceStart[v + 1]; ++k)
            if (seenFace[vertexFace[k]] == 0) {
                seenFace[vertexFace[k]] = 1;
                faces.push_back(vertexFace[k]);
            }
    for (const ulong32 h : faces) seenFace[h] = 0;
}

namespace {

// The point (u, w) of the box |u|, |w| <= box that maximises the least of
// the linear functions c[i] + a[i] u + b[i] w, and that least value. Small
// problem (a vertex's faces): every corner of the feasible polytope is tried
// (three functions equal, two equal on a side of the box, the box's corners).
float maxMin(const std::vector<float>& c, const std::vector<float>& a, const std::vector<float>& b, float box,
             float& bestU, float& bestW)
{
    const std::size_t n = c.size();
    float best = -std::numeric_limits<float>::max();
    const auto consider = [&](double u, double w) {
        if (!(std::abs(u) <= box * 1.0001 && std::abs(w) <= box * 1.0001)) return;
        u = std::clamp(u, double(-box), double(box));
        w = std::clamp(w, double(-box), double(box));
        double least = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < n; ++i) least = std::min(least, c[i] + a[i] * u + b[i] * w);
        if (least > best) {
            best = float(least);
            bestU = float(u);
            bestW = float(w);
        }
    };
    consider(0.0, 0.0);
    for (const float u : {-box, box})
        for (const float w : {-box, box}) consider(u, w);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            // f_i = f_j on the box's sides.
            const double dc = double(c[i]) - c[j], da = double(a[i]) - a[j], db = double(b[i]) - b[j];
            for (const float s : {-box, box}) {
                if (db != 0.0) consider(s, -(dc + da * s) / db);
                if (da != 0.0) consider(-(dc + db * s) / da, s);
            }
            for (std::size_t k = j + 1; k < n; ++k) {
                // f_i = f_j = f_k.
                const double ec = double(c[i]) - c[k], ea = double(a[i]) - a[k], eb = double(b[i]) - b[k];
                const double det = da * eb - db * ea;
                if (std::abs(det) < 1e-12) continue;
                consider((-dc * eb + db * ec) / det, (-da * ec + dc * ea) / det);
            }
        }
    return best;
}

// The point s of [0, 1] that maximises the least of c[i] + a[i] s, and
// that least value.
float maxMinAlong(const std::vector<float>& c, const std::vector<float>& a, float& bestS)
{
    float best = -std::numeric_limits<float>::max();
    const auto consider = [&](double s) {
        if (!(s >= 0.0 && s <= 1.0)) return;
        double least = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < c.size(); ++i) least = std::min(least, c[i] + a[i] * s);
        if (least > best) {
            best = float(least);
            bestS = float(s);
        }
    };
    consider(0.0);
    consider(1.0);
    for (std::size_t i = 0; i < c.size(); ++i)
        for (std::size_t j = i + 1; j < c.size(); ++j)
            if (a[i] != a[j]) consider((double(c[j]) - c[i]) / (double(a[i]) - a[j]));
    return best;
}

} // namespace

// A dense grid over the gum around some faces: each cell lists the faces
// whose box met it when they were entered. A face is entered again whenever
// its box reaches other cells, so every face entered is listed in the cells
// its box meets now; stale entries only cost a test.
struct gLumo::faceCells {
    point3<float> origin;
    float cell = 1.0f;
    int size[3] = {1, 1, 1};
    std::vector<std::vector<ulong32>> lists;
    std::vector<std::array<int, 6>> entered; // per face, the cell box it was last entered in
    std::vector<char> marked;                // per face, the faces given to a count
    std::vector<char> seen;                  // per face, scratch for gathering each face once

    // Over the gum a few millimetres around the focus faces: every face
    // whose box meets that room is entered, in cells of about two edges of
    // the focus (no more than a quarter million cells). Gum moved beyond the
    // room by the repair is taken by the outer cells.
    void build(const NUX::MESH::editMesh& cm, ulong32 faces, const std::vector<ulong32>& focus)
    {
        constexpr float room = 3.0f;
        point3<float> lo(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::max());
        point3<float> hi = lo * -1.0f;
        double edges = 0.0;
        for (const ulong32 f : focus) {
            for (ulong32 c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], cm.vPos(cm.F2V(f, c))[k]);
                    hi[k] = std::max(hi[k], cm.vPos(cm.F2V(f, c))[k]);
                }
            edges += cm.vPos(cm.F2V(f, 0)).distance(cm.vPos(cm.F2V(f, 1)));
        }
        if (focus.empty()) lo = hi = point3<float>(0, 0, 0);
        cell = std::max(focus.empty() ? 1.0f : float(2.0 * edges / double(focus.size())), 0.05f);
        for (int k = 0; k < 3; ++k) {
            lo[k] -= room;
            hi[k] += room;
        }
        const auto fit = [&] {
            for (int k = 0; k < 3; ++k) size[k] = std::max(1, int(std::ceil((hi[k] - lo[k]) / cell)));
        };
        fit();
        while (double(size[0]) * size[1] * size[2] > double(1 << 18)) {
            cell *= 1.25f;
            fit();
        }
        origin = lo;
        lists.assign(std::size_t(size[0]) * size[1] * size[2], {});
        entered.assign(faces, {0, 0, 0, -1, -1, -1});
        marked.assign(faces, 0);
        seen.assign(faces, 0);
        for (ulong32 f = 0; f < faces; ++f) {
            bool meets = true;
            for (int k = 0; k < 3 && meets; ++k) {
                const float a = cm.vPos(cm.F2V(f, 0))[k], b = cm.vPos(cm.F2V(f, 1))[k], c = cm.vPos(cm.F2V(f, 2))[k];
                meets = std::max({a, b, c}) >= lo[k] && std::min({a, b, c}) <= hi[k];
            }
            if (meets) enter(cm, f);
        }
    }

    // Whether face f was entered (its box met the room at some time).
    bool holds(ulong32 f) const { return entered[f][3] >= 0; }

    void boxOf(const NUX::MESH::editMesh& cm, ulong32 f, std::array<int, 6>& box) const
    {
        point3<float> t[3];
        for (ulong32 c = 0; c < 3; ++c) t[c] = cm.vPos(cm.F2V(f, c));
        for (int k = 0; k < 3; ++k) {
            const float low = std::min({t[0][k], t[1][k], t[2][k]}), high = std::max({t[0][k], t[1][k], t[2][k]});
            box[k] = std::clamp(int(std::floor((low - origin[k]) / cell)), 0, size[k] - 1);
            box[k + 3] = std::clamp(int(std::floor((high - origin[k]) / cell)), 0, size[k] - 1);
        }
    }

    // Enters face f in the cells its box meets now, unless it is there.
    void enter(const NUX::MESH::editMesh& cm, ulong32 f)
    {
        std::array<int, 6> box;
        boxOf(cm, f, box);
        const auto& was = entered[f];
        if (box[0] >= was[0] && box[1] >= was[1] && box[2] >= was[2] && box[3] <= was[3] && box[4] <= was[4] &&
            box[5] <= was[5])
            return;
        for (int x = box[0]; x <= box[3]; ++x)
            for (int y = box[1]; y <= box[4]; ++y)
                for (int z = box[2]; z <= box[5]; ++z) {
                    auto& list = lists[(std::size_t(x) * size[1] + y) * size[2] + z];
                    if (list.empty() || list.back() != f) list.push_back(f);
                }
        entered[f] = box;
    }

    // The faces listed in the cells face f's box meets now, each once.
    void gather(const NUX::MESH::editMesh& cm, ulong32 f, std::vector<ulong32>& met)
    {
        std::array<int, 6> box;
        boxOf(cm, f, box);
        met.clear();
        for (int x = box[0]; x <= box[3]; ++x)
            for (int y = box[1]; y <= box[4]; ++y)
                for (int z = box[2]; z <= box[5]; ++z)
                    for (const ulong32 g : lists[(std::size_t(x) * size[1] + y) * size[2] + z])
                        if (seen[g] == 0) {
                            seen[g] = 1;
                            met.push_back(g);
                        }
        for (const ulong32 g : met) seen[g] = 0;
    }
};

bool gLumo::unfold(bool guarded)
{
    const NUX::MESH::editMesh& cm = *deformed->getEditMesh();
    const ulong32 faces = static_cast<ulong32>(restNormals.size());
    const ulong32 n = deformed->vn();
    if (faces != deformed->fn() || unfoldable.size() != n) return false;
    // How much of its rest area face f shows along its rest normal (1 at
    // rest, negative when turned over).
    const auto share = [&](ulong32 f) {
        if (restAreas[f] <= 0.0f) return 1.0f;
        const point3<float>& a = cm.vPos(cm.F2V(f, 0));
        const point3<float> normal = (cm.vPos(cm.F2V(f, 1)) - a).cross(cm.vPos(cm.F2V(f, 2)) - a);
        return normal.dot(restNormals[f]) / restAreas[f];
    };
    // The free vertices a few rings around the turned faces: the region that
    // may make room for them.
    constexpr int rings = 4;
    std::vector<char> inRegion(n, 0);
    std::vector<ulong32> region;
    for (ulong32 f = 0; f < faces; ++f)
        if (!upright(f))
            for (ulong32 c = 0; c < 3; ++c) {
                const ulong32 v = cm.F2V(f, c);
                if (inRegion[v] == 0) {
                    inRegion[v] = 1;
                    region.push_back(v);
                }
            }
    if (region.empty()) return false;
    for (int r = 0, begin = 0; r < rings; ++r) {
        const int end = int(region.size());
        for (int i = begin; i < end; ++i)
            for (ulong32 k = vertexFaceStart[region[i]]; k < vertexFaceStart[region[i] + 1]; ++k)
                for (ulong32 c = 0; c < 3; ++c) {
                    const ulong32 u = cm.F2V(vertexFace[k], c);
                    if (inRegion[u] == 0) {
                        inRegion[u] = 1;
                        region.push_back(u);
                    }
                }
        begin = end;
    }
    const auto slides = [&](ulong32 v) {
        return v < slideAlong.size() && slideAlong[v][0] != noVertex && handleTooth[v] != 0xFF;
    };
    std::vector<ulong32> movable;
    for (const ulong32 v : region)
        if (unfoldable[v] != 0 || (v < papilla.size() && papilla[v] != 0) || slides(v)) movable.push_back(v);
    std::vector<ulong32> regionFaces;
    {
        std::vector<char> seen(faces, 0);
        for (const ulong32 v : region)
            for (ulong32 k = vertexFaceStart[v]; k < vertexFaceStart[v + 1]; ++k)
                if (seen[vertexFace[k]] == 0) {
                    seen[vertexFace[k]] = 1;
                    regionFaces.push_back(vertexFace[k]);
                }
    }
    const auto turnedInRegion = [&] {
        int turned = 0;
        for (const ulong32 f : regionFaces)
            if (!upright(f)) ++turned;
        return turned;
    };

    // Gauss-Seidel sweeps: each free vertex whose faces show less than the
    // wanted share of their rest area (well above zero, so the faces next to
    // a fold give room before they are about to turn themselves) moves,
    // within a small box in its rest tangent plane, to
    // where the least share of its faces is largest. Such a move never lowers
    // the least share around the vertex, so room spreads outwards from the
    // turned faces through their free corners. The best state met is kept.
    constexpr float wanted = 0.3f;
    constexpr int sweeps = 40;
    std::vector<point3<float>> start(movable.size());
    for (std::size_t i = 0; i < movable.size(); ++i) start[i] = cm.vPos(movable[i]);
    std::vector<point3<float>> best = start;
    std::vector<float> c, a, b;
    const auto sweepAll = [&](bool sliding) {
        for (std::size_t i = 0; i < movable.size(); ++i) deformed->vPos(movable[i]) = start[i];
        best = start;
        int bestTurned = turnedInRegion();
        for (int sweep = 0; sweep < sweeps && bestTurned > 0; ++sweep) {
            bool moved = false;
            for (const ulong32 v : movable) {
                const bool slider = unfoldable[v] == 0 && !(v < papilla.size() && papilla[v] != 0);
                if (slider && !sliding) continue;
                const ulong32 first = vertexFaceStart[v], last = vertexFaceStart[v + 1];
                float least = std::numeric_limits<float>::max();
                for (ulong32 k = first; k < last; ++k) least = std::min(least, share(vertexFace[k]));
                if (least >= wanted) continue;
                if (slider) {
                    // A margin handle slides along its crown's border: to a point
                    // of one of its two border edges, as its tooth places them,
                    // short of the far end.
                    const auto& m = toothMatrices[handleTooth[v]];
                    const point3<float> home = m.transformPoint(restPositions[v]);
                    float bestLeast = least;
                    point3<float> bestAt = cm.vPos(v);
                    for (const ulong32 u : slideAlong[v]) {
                        if (u == noVertex) continue;
                        const point3<float> along = m.transformVector(restPositions[u] - restPositions[v]) * slideReach;
                        c.clear();
                        a.clear();
                        for (ulong32 k = first; k < last; ++k) {
                            const ulong32 f = vertexFace[k];
                            if (restAreas[f] <= 0.0f) continue;
                            ulong32 corner = 0;
                            while (cm.F2V(f, corner) != v) ++corner;
                            const point3<float>& q = cm.vPos(cm.F2V(f, (corner + 1) % 3));
                            const point3<float>& r = cm.vPos(cm.F2V(f, (corner + 2) % 3));
                            const point3<float> g = (q - r).cross(restNormals[f]) * (1.0f / restAreas[f]);
                            // The share at home and its change over the reach.
                            c.push_back(((q - home).cross(r - home)).dot(restNormals[f]) / restAreas[f]);
                            a.push_back(g.dot(along));
                        }
                        float s = 0.0f;
                        const float reached = maxMinAlong(c, a, s);
                        if (reached > bestLeast + 1e-4f) {
                            bestLeast = reached;
                            bestAt = home + along * s;
                        }
                    }
                    if (bestLeast > least + 1e-4f) {
                        deformed->vPos(v) = bestAt;
                        moved = true;
                    }
                    continue;
                }
                // The rest tangent plane and a box a quarter of the shortest edge.
                point3<float> normal(0, 0, 0);
                float shortest = std::numeric_limits<float>::max();
                for (ulong32 k = first; k < last; ++k) {
                    const ulong32 f = vertexFace[k];
                    normal += restNormals[f] * restAreas[f];
                    for (ulong32 e = 0; e < 3; ++e) {
                        const ulong32 u = cm.F2V(f, e);
                        if (u != v) shortest = std::min(shortest, restPositions[u].distance(restPositions[v]));
                    }
                }
                if (normal.normalize() <= 0.0f || !(shortest > 0.0f)) continue;
                point3<float> e1 = std::abs(normal.x) < 0.9f ? point3<float>(1, 0, 0) : point3<float>(0, 1, 0);
                e1 = (e1 - normal * e1.dot(normal)).normalized();
                const point3<float> e2 = normal.cross(e1);
                const point3<float> p = cm.vPos(v);
                c.clear();
                a.clear();
                b.clear();
                for (ulong32 k = first; k < last; ++k) {
                    const ulong32 f = vertexFace[k];
                    if (restAreas[f] <= 0.0f) continue;
                    ulong32 corner = 0;
                    while (cm.F2V(f, corner) != v) ++corner;
                    const point3<float>& q = cm.vPos(cm.F2V(f, (corner + 1) % 3));
                    const point3<float>& r = cm.vPos(cm.F2V(f, (corner + 2) % 3));
                    // ((q - p) x (r - p)) . n0 = g . p + (q x r) . n0, g = (q - r) x n0
                    const point3<float> g = (q - r).cross(restNormals[f]) * (1.0f / restAreas[f]);
                    c.push_back(share(f));
                    a.push_back(g.dot(e1));
                    b.push_back(g.dot(e2));
                }
                if (c.empty()) continue;
                float u = 0.0f, w = 0.0f;
                const float reached = maxMin(c, a, b, 0.25f * shortest, u, w);
                if (reached <= least + 1e-4f) continue;
                deformed->vPos(v) = p + e1 * u + e2 * w;
                moved = true;
            }
            const int turned = turnedInRegion();
            if (turned < bestTurned) {
                bestTurned = turned;
                for (std::size_t i = 0; i < movable.size(); ++i) best[i] = cm.vPos(movable[i]);
            }
            if (!moved) break;
        }
        for (std::size_t i = 0; i < movable.size(); ++i) deformed->vPos(movable[i]) = best[i];
        return bestTurned;
    };
    // First with the margin handles in place, then letting them slide; the
    // second is kept only when it leaves fewer faces turned or crossing
    // around the fold (sliding can make room at one place and pass gum
    // through gum at another).
    faceCells cells;
    bool indexed = false;
    const auto crossingsInRegion = [&] {
        if (!indexed) cells.build(cm, faces, regionFaces);
        indexed = true;
        return crossingsAround(regionFaces, cells);
    };
    const int startScore = guarded ? turnedInRegion() + crossingsInRegion() : 0;
    const int fixedTurned = sweepAll(false);
    int score = fixedTurned;
    if (fixedTurned > 0 || guarded) score += crossingsInRegion();
    if (fixedTurned > 0) {
        const std::vector<point3<float>> fixedBest = best;
        const int slidTurned = sweepAll(true);
        const int slidScore = slidTurned + crossingsInRegion();
        if (slidScore > score)
            for (std::size_t i = 0; i < movable.size(); ++i) deformed->vPos(movable[i]) = fixedBest[i];
        else
            score = slidScore;
    }
    if (guarded && score >= startScore)
        for (std::size_t i = 0; i < movable.size(); ++i) deformed->vPos(movable[i]) = start[i];
    return true;
}

namespace {

double orientation(const point3<float>& a, const point3<float>& b, const point3<float>& c, const point3<float>& d)
{
    const double ax = double(a.x) - d.x, ay = double(a.y) - d.y, az = double(a.z) - d.z;
    const double bx = double(b.x) - d.x, by = double(b.y) - d.y, bz = double(b.z) - d.z;
    const double cx = double(c.x) - d.x, cy = double(c.y) - d.y, cz = double(c.z) - d.z;
    return ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
}

bool segmentCrossesTriangle(const point3<float>& p, const point3<float>& q, const point3<float>* t)
{
    const double sp = orientation(t[0], t[1], t[2], p), sq = orientation(t[0], t[1], t[2], q);
    if ((sp > 0 && sq > 0) || (sp < 0 && sq < 0) || (sp == 0 && sq == 0)) return false;
    const double s0 = orientation(p, q, t[0], t[1]), s1 = orientation(p, q, t[1], t[2]), s2 = orientation(p, q, t[2], t[0]);
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

// Two triangles with no corner in common cross when an edge of one passes
// through the other.
bool trianglesCross(const point3<float>* a, const point3<float>* b)
{
    for (int k = 0; k < 3; ++k)
        if (segmentCrossesTriangle(a[k], a[(k + 1) % 3], b) || segmentCrossesTriangle(b[k], b[(k + 1) % 3], a))
            return true;
    return false;
}

// Whether gum faces f and g pass through each other beyond what they share.
// Faces with an edge in common are left to the unfolding (they overlap only
// when one has turned over onto the other); faces with one corner in common
// cross when the edge of one opposite that corner passes through the other.
bool facesCross(const NUX::MESH::editMesh& cm, ulong32 f, ulong32 g)
{
    if (f == g) return false;
    int shared = 0, fi = -1, gi = -1;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            if (cm.F2V(f, ulong32(i)) == cm.F2V(g, ulong32(k))) {
                ++shared;
                fi = i;
                gi = k;
            }
    if (shared > 1) return false;
    point3<float> a[3], b[3];
    for (ulong32 c = 0; c < 3; ++c) {
        a[c] = cm.vPos(cm.F2V(f, c));
        b[c] = cm.vPos(cm.F2V(g, c));
    }
    if (shared == 0) return trianglesCross(a, b);
    return segmentCrossesTriangle(a[(fi + 1) % 3], a[(fi + 2) % 3], b) ||
           segmentCrossesTriangle(b[(gi + 1) % 3], b[(gi + 2) % 3], a);
}

// Adds the corners of face f not yet in seenVertex to vertices.
void addCorners(const NUX::MESH::editMesh& cm, ulong32 f, std::vector<ulong32>& vertices, std::vector<char>& seenVertex)
{
    for (ulong32 c = 0; c < 3; ++c) {
        const ulong32 u = cm.F2V(f, c);
        if (seenVertex[u] == 0) {
            seenVertex[u] = 1;
            vertices.push_back(u);
        }
    }
}

// Grows a face set by the given number of rings over the vertex-face table,
// starting from vertices (each marked in seenVertex): every face around a
// vertex of the last ring not yet in seenFace is marked and appended to faces,
// and its new corners form the next ring. The marks stay set for the caller
// to clear.
void growRings(const NUX::MESH::editMesh& cm, const std::vector<ulong32>& vertexFaceStart,
               const std::vector<ulong32>& vertexFace, int rings, std::vector<ulong32>& vertices,
               std::vector<char>& seenVertex, std::vector<ulong32>& faces, std::vector<char>& seenFace)
{
    for (int r = 0, begin = 0; r < rings; ++r) {
        const int end = int(vertices.size());
        for (int i = begin; i < end; ++i)
            for (ulong32 k = vertexFaceStart[vertices[i]]; k < vertexFaceStart[vertices[i] + 1]; ++k) {
                const ulong32 f = vertexFace[k];
                if (seenFace[f] != 0) continue;
                seenFace[f] = 1;
                faces.push_back(f);
                addCorners(cm, f, vertices, seenVertex);
            }
        begin = end;
    }
}

} // namespace

namespace {

// Whether the boxes of faces f and g meet.
bool boxesMeet(const NUX::MESH::editMesh& cm, ulong32 f, ulong32 g)
{
    const point3<float>&a0 = cm.vPos(cm.F2V(f, 0)), &a1 = cm.vPos(cm.F2V(f, 1)), &a2 = cm.vPos(cm.F2V(f, 2));
    const point3<float>&b0 = cm.vPos(cm.F2V(g, 0)), &b1 = cm.vPos(cm.F2V(g, 1)), &b2 = cm.vPos(cm.F2V(g, 2));
    for (int k = 0; k < 3; ++k)
        if (std::max({a0[k], a1[k], a2[k]}) < std::min({b0[k], b1[k], b2[k]}) ||
            std::max({b0[k], b1[k], b2[k]}) < std::min({a0[k], a1[k], a2[k]}))
            return false;
    return true;
}

} // namespace

int gLumo::crossingsAround(const std::vector<ulong32>& faces, faceCells& cells) const
{
    const NUX::MESH::editMesh& cm = *deformed->getEditMesh();
    // Every gum face whose box meets a given one's is tested: gum that the
    // blend dragged through other gum may lie far from it over the surface.
    // Pairs of two given faces are counted once.
    for (const ulong32 f : faces) cells.enter(cm, f);
    for (const ulong32 f : faces) cells.marked[f] = 2;
    int count = 0;
    std::vector<ulong32> met;
    for (const ulong32 f : faces) {
        cells.gather(cm, f, met);
        for (const ulong32 g : met) {
            if (g == f || (cells.marked[g] == 2 && g < f)) continue;
            if (boxesMeet(cm, f, g) && facesCross(cm, f, g)) ++count;
        }
    }
    for (const ulong32 f : faces) cells.marked[f] = 0;
    return count;
}

std::vector<std::pair<ulong32, ulong32>> gLumo::strainedCrossings(faceCells& cells) const
{
    // Gum passes through other gum only around faces the blend strained (an
    // edge stretched or shrunk by a good part of its length); there every
    // face the blend moved is tested against the gum whose box meets its
    // own, near it over the surface or not (the gum dragged under a contact
    // through its neighbour's side lies far from it over the surface).
    const NUX::MESH::editMesh& cm = *deformed->getEditMesh();
    const ulong32 faces = static_cast<ulong32>(restNormals.size());
    constexpr float stretched = (1.0f + 0.25f) * (1.0f + 0.25f), shrunk = (1.0f - 0.25f) * (1.0f - 0.25f);
    std::vector<ulong32> strained;
    for (ulong32 f = 0; f < faces; ++f)
        for (ulong32 c = 0; c < 3; ++c) {
            const ulong32 a = cm.F2V(f, c), b = cm.F2V(f, (c + 1) % 3);
            const float rest = restPositions[a].distanceSquared(restPositions[b]);
            const float now = cm.vPos(a).distanceSquared(cm.vPos(b));
            if (now > stretched * rest || now < shrunk * rest) {
                strained.push_back(f);
                break;
            }
        }
    if (strained.empty()) return {};
    // Moved: a corner off its rest place by more than a micrometre.
    constexpr float still = 1e-3f * 1e-3f;
    const ulong32 n = deformed->vn();
    std::vector<char> movedVertex(n, 0), moved(faces, 0);
    for (ulong32 v = 0; v < n; ++v) movedVertex[v] = cm.vPos(v).distanceSquared(restPositions[v]) > still ? 1 : 0;
    for (ulong32 f = 0; f < faces; ++f)
        moved[f] = movedVertex[cm.F2V(f, 0)] | movedVertex[cm.F2V(f, 1)] | movedVertex[cm.F2V(f, 2)];
    cells.build(cm, faces, strained);
    std::vector<std::pair<ulong32, ulong32>> pairs;
    std::vector<ulong32> met;
    for (ulong32 f = 0; f < faces; ++f) {
        if (moved[f] == 0 || !cells.holds(f)) continue;
        cells.gather(cm, f, met);
        for (const ulong32 g : met) {
            if (g == f || (moved[g] != 0 && g < f)) continue;
            if (boxesMeet(cm, f, g) && facesCross(cm, f, g)) pairs.emplace_back(f, g);
        }
    }
    return pairs;
}

bool gLumo::uncross()
{
    const NUX::MESH::editMesh& cm = *deformed->getEditMesh();
    const ulong32 faces = static_cast<ulong32>(restNormals.size());
    if (faces != deformed->fn() || unfoldable.size() != deformed->vn()) return false;
    // Of each pair of crossing faces where the blend strained the gum, a free
    // corner is moved to where its ring's mean move takes it, back along its own
    // move, the centre of its ring, or to where one of its teeth alone
    // would take it (a margin handle, papilla ones included, along one of
    // its crown's border edges), when that turns none of its faces over and
    // leaves fewer crossings around it.
    constexpr int passes = 4;
    bool found = false;
    // The crossing pairs between the faces around v and the gum whose box
    // meets theirs.
    faceCells cells;
    std::vector<ulong32> ownFaces;
    const auto crossingsAround = [&](ulong32 v) {
        ownFaces.assign(vertexFace.begin() + vertexFaceStart[v], vertexFace.begin() + vertexFaceStart[v + 1]);
        return this->crossingsAround(ownFaces, cells);
    };

    for (int pass = 0; pass < passes; ++pass) {
        const std::vector<std::pair<ulong32, ulong32>> pairs = strainedCrossings(cells);
        if (pairs.empty()) return found;
        found = true;
        bool changedAny = false;
        for (const auto& [f, g] : pairs) {
            if (!facesCross(cm, f, g)) continue; // parted by an earlier move
            bool parted = false;
            for (const ulong32 face : {f, g}) {
                for (ulong32 c = 0; c < 3 && !parted; ++c) {
                    const ulong32 v = cm.F2V(face, c);
                    // A margin handle may give way too, along its crown's
                    // border edges; a papilla handle without such an edge
                    // towards its ring's mean move only and no farther than
                    // the unfolding lets it (a quarter of its shortest
                    // edge), so it stays by its crown.
                    const bool slider = unfoldable[v] == 0 && !onPapilla(v) &&
                                        slideAlong[v][0] != noVertex && handleTooth[v] != 0xFF;
                    if (unfoldable[v] == 0 && !onPapilla(v) && !slider) continue;
                    const point3<float> start = cm.vPos(v);
                    const point3<float>& rest = restPositions[v];
                    // The crossings around its start, counted when a first
                    // candidate keeps its faces upright.
                    int before = -1;
                    // First where its neighbours' mean move takes it (the
                    // move smoothed over its ring: a strip sheared past the
                    // gum beside it follows that gum again) and half way
                    // there; then, for a free vertex, back along its own
                    // move, or to where one of its teeth alone would take
                    // it.
                    point3<float> shift(0, 0, 0);
                    float ring = 0.0f, shortest = std::numeric_limits<float>::max();
                    for (ulong32 k = vertexFaceStart[v]; k < vertexFaceStart[v + 1]; ++k)
                        for (ulong32 e = 0; e < 3; ++e) {
                            const ulong32 u = cm.F2V(vertexFace[k], e);
                            if (u == v) continue;
                            shift += cm.vPos(u) - restPositions[u];
                            ring += 1.0f;
                            shortest = std::min(shortest, restPositions[u].distance(rest));
                        }
                    std::vector<point3<float>> candidates;
                    // A margin handle, on the papilla too, only slides along
                    // its crown's border.
                    const bool slides = slider || (onPapilla(v) && v < slideAlong.size() &&
                                                   handleTooth[v] != 0xFF && slideAlong[v][0] != noVertex);
                    if (slides) {
                        const auto& m = toothMatrices[handleTooth[v]];
                        const point3<float> home = m.transformPoint(rest);
                        for (const float share : {1.0f, 0.5f})
                            for (const ulong32 u : slideAlong[v])
                                if (u != noVertex)
                                    candidates.push_back(
                                        home + m.transformVector(restPositions[u] - rest) * (slideReach * share));
                        candidates.push_back(home);
                    } else if (ring > 0.0f) {
                        const point3<float> smooth = rest + shift * (1.0f / ring);
                        candidates.push_back(smooth);
                        candidates.push_back((smooth + start) * 0.5f);
                    }
                    if (unfoldable[v] != 0 && ring > 0.0f) {
                        // Or, for a free vertex, the centre of its ring as
                        // it stands (a strip sheared into long faces
                        // straightens out).
                        point3<float> centre(0, 0, 0);
                        for (ulong32 k = vertexFaceStart[v]; k < vertexFaceStart[v + 1]; ++k)
                            for (ulong32 e = 0; e < 3; ++e) {
                                const ulong32 u = cm.F2V(vertexFace[k], e);
                                if (u != v) centre += cm.vPos(u);
                            }
                        centre = centre * (1.0f / ring);
                        candidates.push_back(centre);
                        candidates.push_back((centre + start) * 0.5f);
                    }
                    if (unfoldable[v] != 0) {
                        for (const float share : {0.5f, 0.25f, 0.0f})
                            candidates.push_back(rest + (start - rest) * share);
                        for (ulong32 k = influenceStart[v]; k < influenceStart[v + 1]; ++k)
                            candidates.push_back(toothMatrices[influenceTooth[k]].transformPoint(rest));
                    }
                    const float reach =
                        unfoldable[v] != 0 || slides ? std::numeric_limits<float>::max() : 0.25f * shortest;
                    for (auto candidate : candidates) {
                        const float away = candidate.distance(start);
                        if (away > reach) candidate = start + (candidate - start) * (reach / away);
                        deformed->vPos(v) = candidate;
                        bool fine = true;
                        for (ulong32 k = vertexFaceStart[v]; k < vertexFaceStart[v + 1] && fine; ++k)
                            fine = upright(vertexFace[k]);
                        if (fine && before < 0) {
                            deformed->vPos(v) = start;
                            before = crossingsAround(v);
                            deformed->vPos(v) = candidate;
                        }
                        if (fine && before == 0) break; // nothing to part here
                        if (fine) fine = crossingsAround(v) < before;
                        if (fine) {
                            parted = true;
                            changedAny = true;
                            break;
                        }
                    }
                    if (!parted) deformed->vPos(v) = start;
                }
                if (parted) break;
            }
        }
        if (!changedAny) return found;
    }
    return found;
}

bool gLumo::smoothOut()
{
    const NUX::MESH::editMesh& cm = *deformed->getEditMesh();
    const ulong32 faces = static_cast<ulong32>(restNormals.size());
    const ulong32 n = deformed->vn();
    if (faces != deformed->fn() || unfoldable.size() != n) return false;
    // Where single corners could not part a crossing pair, the free gum
    // around it moves together: its move (from rest) is smoothed over the
    // free vertices one to a few rings around the pair, with the gum beyond
    // and every handle and anchor held, so a strip sheared past the gum
    // beside it follows its surroundings again. No vertex step turns one of
    // its faces over; the patch (all or part of the way) is kept where it
    // leaves fewer faces crossing and no more turned over around it.
    faceCells cells;
    const std::vector<std::pair<ulong32, ulong32>> pairs = strainedCrossings(cells);
    if (pairs.empty()) return false;
    constexpr int widest = 4;
    constexpr int sweeps = 20;
    bool changedAny = false;
    std::vector<char> seenVertex(n, 0), seenFace(faces, 0);
    std::vector<ulong32> vertices, patchFaces, movable, around;
    std::vector<point3<float>> start, smoothed;
    std::vector<float> shares;
    const auto shown = [&](ulong32 f) { return shownShare(f); };
    // Vertices of patches that could not part their pair at any width: a
    // pair with all its corners among them is not tried again.
    std::vector<char> tried(n, 0);
    for (const auto& [f, g] : pairs) {
        if (!facesCross(cm, f, g)) continue; // parted by an earlier patch
        bool fresh = false;
        for (const ulong32 face : {f, g})
            for (ulong32 c = 0; c < 3; ++c) fresh = fresh || tried[cm.F2V(face, c)] == 0;
        if (!fresh) continue;
        bool parted = false;
        for (int rings = 1; rings <= widest; ++rings) {
            vertices.clear();
            patchFaces.clear();
            addCorners(cm, f, vertices, seenVertex);
            addCorners(cm, g, vertices, seenVertex);
            growRings(cm, vertexFaceStart, vertexFace, rings, vertices, seenVertex, patchFaces, seenFace);
            movable.clear();
            for (const ulong32 v : vertices)
                if (unfoldable[v] != 0) movable.push_back(v);
            for (const ulong32 u : vertices) seenVertex[u] = 0;
            for (const ulong32 h : patchFaces) seenFace[h] = 0;
            if (movable.empty()) continue;
            // The faces that move: those around a movable vertex.
            facesAround(movable, seenFace, around);
            const auto turnedAround = [&] { return turnedScore(around); };
            const int turnedBefore = turnedAround();
            const int before = crossingsAround(around, cells);
            if (before == 0) break;
            start.resize(movable.size());
            for (std::size_t i = 0; i < movable.size(); ++i) start[i] = cm.vPos(movable[i]);
            for (int sweep = 0; sweep < sweeps; ++sweep)
                for (const ulong32 v : movable) {
                    point3<float> shift(0, 0, 0);
                    float count = 0.0f;
                    for (ulong32 k = vertexFaceStart[v]; k < vertexFaceStart[v + 1]; ++k)
                        for (ulong32 c = 0; c < 3; ++c) {
                            const ulong32 u = cm.F2V(vertexFace[k], c);
                            if (u == v) continue;
                            shift += cm.vPos(u) - restPositions[u];
                            count += 1.0f;
                        }
                    if (count == 0.0f) continue;
                    shares.clear();
                    for (ulong32 k = vertexFaceStart[v]; k < vertexFaceStart[v + 1]; ++k)
                        shares.push_back(shown(vertexFace[k]));
                    // A step that would turn one of its faces over (or turn
                    // one further that is not upright) is halved, and then
                    // not taken.
                    const point3<float> from = cm.vPos(v);
                    const point3<float> to = restPositions[v] + shift * (1.0f / count);
                    for (const float share : {1.0f, 0.5f, 0.0f}) {
                        deformed->vPos(v) = from + (to - from) * share;
                        bool fine = true;
                        for (ulong32 k = vertexFaceStart[v]; k < vertexFaceStart[v + 1] && fine; ++k)
                            fine = upright(vertexFace[k]) || shares[k - vertexFaceStart[v]] <= 1e-2f;
                        if (fine) break;
                    }
                }
            // All the way or part of the way to the smoothed patch.
            smoothed.resize(movable.size());
            for (std::size_t i = 0; i < movable.size(); ++i) smoothed[i] = cm.vPos(movable[i]);
            bool kept = false;
            for (const float share : {1.0f, 0.5f, 0.25f}) {
                for (std::size_t i = 0; i < movable.size(); ++i)
                    deformed->vPos(movable[i]) = start[i] + (smoothed[i] - start[i]) * share;
                const int turned = turnedAround();
                if (turned >> 16 <= turnedBefore >> 16 && (turned & 0xFFFF) <= (turnedBefore & 0xFFFF) &&
                    crossingsAround(around, cells) < before) {
                    kept = true;
                    break;
                }
            }
            if (kept) {
                changedAny = parted = true;
                break;
            }
            for (std::size_t i = 0; i < movable.size(); ++i) deformed->vPos(movable[i]) = start[i];
        }
        if (!parted)
            for (const ulong32 v : vertices) tried[v] = 1;
    }
    return changedAny;
}

bool gLumo::pushApart()
{
    const NUX::MESH::editMesh& cm = *deformed->getEditMesh();
    const ulong32 faces = static_cast<ulong32>(restNormals.size());
    const ulong32 n = deformed->vn();
    if (faces != deformed->fn() || unfoldable.size() != n) return false;
    // Where gum still passes through gum (typically the moved crown's side
    // of the gum dragged through its neighbour's side under their contact),
    // the free corners of one face that lie past the other face's plane, or
    // closer to it than a small gap, are pushed back along its normal to the
    // side they lay on at rest, and the free gum two rings around them
    // follows part of the way, with every handle and anchor held. Kept where
    // it leaves fewer faces crossing and no more turned over around it.
    faceCells cells;
    const std::vector<std::pair<ulong32, ulong32>> pairs = strainedCrossings(cells);
    if (pairs.empty()) return false;
    constexpr float gap = 0.02f;
    constexpr float deepest = 1.5f; // corners farther past the plane are not this face's
    constexpr int rings = 2;
    const auto centroid = [&](ulong32 f, bool rest) {
        point3<float> c(0, 0, 0);
        for (ulong32 k = 0; k < 3; ++k) c += rest ? restPositions[cm.F2V(f, k)] : cm.vPos(cm.F2V(f, k));
        return c * (1.0f / 3.0f);
    };
    bool changedAny = false;
    std::vector<char> seenVertex(n, 0), seenFace(faces, 0);
    std::vector<ulong32> vertices, patchFaces, movable, around;
    std::vector<float> weight;
    std::vector<point3<float>> start;
    for (const auto& [f, g] : pairs) {
        if (!facesCross(cm, f, g)) continue; // parted by an earlier push
        bool parted = false;
        for (int turn = 0; turn < 2 && !parted; ++turn) {
            const ulong32 mover = turn == 0 ? f : g, other = turn == 0 ? g : f;
            const point3<float>& a = cm.vPos(cm.F2V(other, 0));
            point3<float> normal = (cm.vPos(cm.F2V(other, 1)) - a).cross(cm.vPos(cm.F2V(other, 2)) - a);
            if (normal.normalize() <= 0.0f) continue;
            // The side of the other face's plane the mover lay on at rest.
            const float restSide = (centroid(mover, true) - centroid(other, true)).dot(restNormals[other]);
            if (restSide == 0.0f) continue;
            if (restSide < 0.0f) normal = normal * -1.0f;
            const point3<float> centre = centroid(other, false);
            point3<float> push(0, 0, 0);
            vertices.clear();
            for (ulong32 c = 0; c < 3; ++c) {
                const ulong32 v = cm.F2V(mover, c);
                const float d = (cm.vPos(v) - centre).dot(normal);
                if (unfoldable[v] == 0 || d >= gap || d < -deepest) continue;
                push += normal * (gap - d);
                vertices.push_back(v);
            }
            if (vertices.empty()) continue;
            push = push * (1.0f / float(vertices.size()));
            for (const ulong32 v : vertices) seenVertex[v] = 1;
            // The pushed corners take the whole push, each further ring half
            // as much.
            const std::size_t pushed = vertices.size();
            std::vector<std::size_t> ringEnds{pushed};
            for (int r = 0; r < rings; ++r) {
                growRings(cm, vertexFaceStart, vertexFace, 1, vertices, seenVertex, patchFaces, seenFace);
                ringEnds.push_back(vertices.size());
            }
            for (const ulong32 u : vertices) seenVertex[u] = 0;
            for (const ulong32 h : patchFaces) seenFace[h] = 0;
            patchFaces.clear();
            movable.clear();
            weight.clear();
            for (std::size_t i = 0, r = 0; i < vertices.size(); ++i) {
                while (i >= ringEnds[r]) ++r;
                if (unfoldable[vertices[i]] == 0) continue;
                movable.push_back(vertices[i]);
                weight.push_back(std::ldexp(1.0f, -int(r)));
            }
            facesAround(movable, seenFace, around);
            const auto turnedAround = [&] { return turnedScore(around); };
            const int turnedBefore = turnedAround();
            const int before = crossingsAround(around, cells);
            if (before == 0) break;
            start.resize(movable.size());
            for (std::size_t i = 0; i < movable.size(); ++i) start[i] = cm.vPos(movable[i]);
            for (const float share : {1.5f, 1.0f, 0.5f, 0.25f}) {
                for (std::size_t i = 0; i < movable.size(); ++i)
                    deformed->vPos(movable[i]) = start[i] + push * (weight[i] * share);
                const int turned = turnedAround();
                if (turned >> 16 <= turnedBefore >> 16 && (turned & 0xFFFF) <= (turnedBefore & 0xFFFF) &&
                    crossingsAround(around, cells) < before) {
                    parted = changedAny = true;
                    break;
                }
            }
            if (!parted)
                for (std::size_t i = 0; i < movable.size(); ++i) deformed->vPos(movable[i]) = start[i];
        }
    }
    return changedAny;
}
