#include "segmentation/teethSegmentationSmartMarginLine.h"

#include "engine_types/system/callBack.h"
#include "engine_types/mesh/algo/smoothing.h"
#include "framework_types/cad/outlineNetworkMerge.h"
#include "framework_types/cad/surfaceRegions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <queue>
#include <unordered_map>
#include <iostream>
#include <limits>

using NUX::ulong32;
using NUX::MESH::EDITING::editMeshNode;
using polyline = smartMarginLineDetection::polylineDescriptor;

namespace {

void report(NUX::SYSTEM::callBack* progress, float value)
{
    if (progress) progress->setValue(value);
}

constexpr float minimumPerimeterRatio = 2.0f;
// How far (mm) a crown may reach past its contact points along their line.
constexpr float contactReach = 0.6f;
// How far (mm over the surface) from a first border of the watershed the
// regions are grown again over the sharp crease: inside the first crowns,
// and inside the first gum (less: where the crease is faint, a crown would
// run down the gum).
constexpr float creaseReach = 2.0f;
constexpr float creaseReachIntoGum = 1.0f;
// Below its contacts' height by more than this, the crease pass gives a
// crown only gum within creaseReachIntoGum of its first region.
constexpr float creaseStripDepth = 4.75f;
// The edges' crease is followed only on meshes whose mean edge is shorter
// than this (mm): on coarser ones it zigzags over whole faces, and the root
// wall cannot follow such a border.
constexpr float creaseFinestEdge = 0.6f;

float lineLength(const polyline& line)
{
    float l = 0;
    const auto& cps = line.controlPoints;
    for (std::size_t i = 0; i < cps.size(); ++i) l += cps[i].position.distance(cps[(i + 1) % cps.size()].position);
    return l;
}

const char* jawLabel(unsigned int jaw)
{
    return jaw == 0 ? "Upper Jaw" : "Lower Jaw";
}


// A guide point the user moved (none of the first pass's guide points lies
// within this distance of it, mm) marks the crown: the outline is pulled out
// to take it in.
constexpr float movedGuideTolerance = 0.05f;
// How far (mm over the surface) the crown region reaches out to a moved
// guide point; one farther away is taken as misplaced and left out.
constexpr float guideReach = 10.0f;

ulong32 nearestUsedVertex(const NUX::MESH::editMesh& m, const std::vector<std::vector<ulong32>>& ring,
                          const NUX::MATH::point3<float>& p)
{
    ulong32 best = NUX::MESH::editMesh::invalid;
    float bestD = std::numeric_limits<float>::max();
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (ring[v].empty()) continue;
        const float d = m.vPos(v).distanceSquared(p);
        if (d < bestD) bestD = d, best = v;
    }
    return best;
}

// The watershed stops the crown at the crease between crown and gum, wherever
// the guide points are, so a moved guide point beyond the crease would be
// ignored. Each such point's nearest vertex is joined to the region by the
// shortest path over the mesh edges, widened by the path's one-ring so that
// the faces along it and around the point belong to the crown. True when the
// region grew.
bool reachMovedGuidePoints(const NUX::MESH::editMesh& m, const std::vector<std::vector<ulong32>>& ring,
                           const std::vector<NUX::MATH::point3<float>>& moved, std::vector<std::uint8_t>& region)
{
    bool grew = false;
    for (const auto& p : moved) {
        const ulong32 target = nearestUsedVertex(m, ring, p);
        if (target == NUX::MESH::editMesh::invalid || region[target]) continue;
        // Dijkstra from the whole region to the point.
        std::vector<float> dist(m.vn(), std::numeric_limits<float>::max());
        std::vector<ulong32> from(m.vn(), NUX::MESH::editMesh::invalid);
        using entry = std::pair<float, ulong32>;
        std::priority_queue<entry, std::vector<entry>, std::greater<entry>> queue;
        for (ulong32 v = 0; v < m.vn(); ++v)
            if (region[v]) dist[v] = 0.0f, queue.emplace(0.0f, v);
        while (!queue.empty()) {
            const auto [d, v] = queue.top();
            queue.pop();
            if (d > dist[v]) continue;
            if (v == target || d > guideReach) break;
            for (const ulong32 w : ring[v]) {
                const float nd = d + m.vPos(v).distance(m.vPos(w));
                if (nd < dist[w]) dist[w] = nd, from[w] = v, queue.emplace(nd, w);
            }
        }
        if (dist[target] > guideReach) continue;
        for (ulong32 v = target; v != NUX::MESH::editMesh::invalid && !region[v]; v = from[v]) {
            region[v] = 2; // on the path: its ring joins after the walk
        }
        for (ulong32 v = target; v != NUX::MESH::editMesh::invalid && region[v] == 2; v = from[v]) {
            region[v] = 1;
            for (const ulong32 w : ring[v])
                if (!region[w]) region[w] = 3;
        }
        for (auto& r : region)
            if (r == 3) r = 1;
        grew = true;
    }
    return grew;
}

// Only the largest vertex-connected piece of the region stays.
void keepLargestPiece(const std::vector<std::vector<ulong32>>& ring, std::vector<std::uint8_t>& region)
{
    std::vector<ulong32> piece(region.size(), ulong32(-1));
    std::vector<std::size_t> sizes;
    for (ulong32 s = 0; s < region.size(); ++s) {
        if (!region[s] || piece[s] != ulong32(-1)) continue;
        const ulong32 id = ulong32(sizes.size());
        std::size_t n = 0;
        std::vector<ulong32> stack = {s};
        piece[s] = id;
        while (!stack.empty()) {
            const ulong32 v = stack.back();
            stack.pop_back();
            ++n;
            for (const ulong32 w : ring[v])
                if (region[w] && piece[w] == ulong32(-1)) piece[w] = id, stack.push_back(w);
        }
        sizes.push_back(n);
    }
    if (sizes.size() < 2) return;
    const ulong32 best = ulong32(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    for (ulong32 v = 0; v < region.size(); ++v)
        if (region[v] && piece[v] != best) region[v] = 0;
}

// The outline of a crown region, as the detection gives it: the longest
// border loop of the faces wholly inside the region, each control point with
// the inside face of the edge leaving it.
void regionOutline(const NUX::MESH::editMesh& m, const std::vector<std::uint8_t>& region,
                   smartMarginLineDetection::polylineDescriptor& line, smartMarginLineDetection::indexPairs& pairs,
                   std::vector<unsigned int>& indices)
{
    std::vector<std::uint8_t> faces(m.fn(), 0);
    std::unordered_map<std::uint64_t, ulong32> faceOf; // directed edge -> its inside face
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || m.F2VNUM(f) < 3) continue;
        bool inside = true;
        for (ulong32 i = 0; i < m.F2VNUM(f) && inside; ++i) inside = region[m.F2V(f, i)] != 0;
        if (!inside) continue;
        faces[f] = 1;
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i)
            faceOf[(std::uint64_t(m.F2V(f, i)) << 32) | m.F2V(f, (i + 1) % m.F2VNUM(f))] = f;
    }
    const auto loops = NUX::CADENGINE::REGIONS::regionBoundaries(m, faces);
    line.clear();
    pairs.clear();
    indices.clear();
    if (loops.empty() || loops.front().size() < 3) return;
    const auto& loop = loops.front();
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const ulong32 a = loop[i], b = loop[(i + 1) % loop.size()];
        auto it = faceOf.find((std::uint64_t(a) << 32) | b);
        if (it == faceOf.end()) it = faceOf.find((std::uint64_t(b) << 32) | a);
        line.controlPoints.emplace_back(m.vPos(a), it == faceOf.end() ? 0u : it->second, 0u);
        indices.push_back(a);
        pairs.emplace_back(a, b);
    }
}

} // namespace

bool teethSegmentationSmartMarginLine::compute(editMeshNode& mesh, const marginLinePrecomputeData& data,
                                               const polylineDescriptor& input, unsigned int jaw, unsigned int tooth,
                                               polylineDescriptor& output, indexPairs& pairs,
                                               std::vector<unsigned int>& indices)
{
    mesh_ = &mesh;
    precompute = &data;
    setInputPointsAreMesioDistal(false);
    setPrecomputeReuse(true);
    labels[2] = jawLabel(jaw);
    index = tooth;
    output.clear();
    pairs.clear();
    indices.clear();

    // Guide points the user moved from where the first pass left them. One
    // moved inward (toward the other guide point) would put the detection's
    // bound beyond the contacts onto the crown itself, and the rest of the
    // mesh would flood the crown from there: the detection runs from the
    // first pass's point, and the crown is then cut where its outline,
    // pulled in on that side by as much as the point moved, would end.
    const polylineDescriptor* first = tooth < data.inputPolylines.size() ? &data.inputPolylines[tooth] : nullptr;
    const bool paired = first && first->controlPoints.size() == input.controlPoints.size();
    polylineDescriptor detectFrom = input;
    std::vector<NUX::MATH::point3<float>> grownTo;
    struct cut {
        NUX::MATH::point3<float> from, outward; // the first pass's point, away from the other point
        float by;                               // how far the point moved inward
    };
    std::vector<cut> cuts;
    for (std::size_t i = 0; i < input.controlPoints.size(); ++i) {
        const auto& p = input.controlPoints[i].position;
        bool kept = false;
        if (first)
            for (const auto& q : first->controlPoints) kept = kept || q.position.distance(p) <= movedGuideTolerance;
        if (kept) continue;
        if (paired && input.controlPoints.size() == 2) {
            const auto& q = first->controlPoints[i].position;
            const auto& other = input.controlPoints[1 - i].position;
            const NUX::MATH::point3<float> outward = (q - other).normalized();
            if ((p - q).dot(outward) < 0.0f) {
                detectFrom.controlPoints[i].position = q;
                cuts.push_back({q, outward, -(p - q).dot(outward)});
                continue;
            }
        }
        grownTo.push_back(p);
    }

    auto run = [&](float lift) {
        const NUX::MATH::point3<float> occlusal(0.0f, jaw == 0 ? -1.0f : 1.0f, 0.0f);
        inputLine = detectFrom;
        for (auto& cp : inputLine.controlPoints) cp.position += occlusal * lift;
        vertexMask = tooth < data.toothVertexMasks.size() ? data.toothVertexMasks[tooth] : std::vector<std::uint8_t>();
        resultLine.clear();
        resultPairs.clear();
        resultIndices.clear();
        computeMarginLineDelegate();
    };
    run(0.0f);
    // As in the whole-jaw pass: a crown held back in a deep fissure near its
    // seed is detected again from the guide points lifted toward the
    // occlusal side (the first lift that gives a long enough outline).
    if (detectFrom.controlPoints.size() == 2) {
        const float width = detectFrom.controlPoints[0].position.distance(detectFrom.controlPoints[1].position);
        for (int lift = 1; lift <= 4 && lineLength(resultLine) < minimumPerimeterRatio * width; ++lift)
            run(float(lift));
        if (lineLength(resultLine) < minimumPerimeterRatio * width) run(0.0f);
    }
    inputLine = input;

    const auto& m = *mesh.getEditMesh();
    if ((!grownTo.empty() || !cuts.empty()) && !resultLine.controlPoints.empty() && vertexMask.size() == m.vn()) {
        const auto rings = NUX::MESH::ALGO::SMOOTHING::vertexRings(m);
        bool changed = false;
        for (const auto& c : cuts) {
            float extent = -std::numeric_limits<float>::max();
            for (const unsigned int v : resultIndices) extent = std::max(extent, (m.vPos(v) - c.from).dot(c.outward));
            for (ulong32 v = 0; v < m.vn(); ++v)
                if (vertexMask[v] && (m.vPos(v) - c.from).dot(c.outward) > extent - c.by) vertexMask[v] = 0, changed = true;
        }
        if (!cuts.empty()) keepLargestPiece(rings, vertexMask);
        changed = reachMovedGuidePoints(m, rings, grownTo, vertexMask) || changed;
        if (changed) regionOutline(m, vertexMask, resultLine, resultPairs, resultIndices);
    }
    output = resultLine;
    pairs = resultPairs;
    indices = resultIndices;
    return !output.controlPoints.empty();
}

unsigned int orthoMarginLinePlugin::set(teethSegmentationSmartMarginLine& d, editMeshNode& mesh, unsigned int jaw,
                                        const std::vector<polyline>& inputs, marginLinePrecomputeData& data,
                                        NUX::SYSTEM::callBack* progress)
{
    const std::size_t n = inputs.size();
    data.inputPolylines = inputs;
    data.outlines.assign(n, polyline());
    data.indexPairs.assign(n, {});
    data.indices.assign(n, {});
    data.toothVertexMasks.assign(n, {});

    float value = 0.0f;
    report(progress, value);
    d.mesh_ = &mesh;
    d.precompute = &data;
    d.labels[2] = jawLabel(jaw);
    d.setPrecomputeReuse(true);
    d.setRefineInput(false);
    d.initPrecompute();
    const auto begin = std::chrono::steady_clock::now();
    if (d.verbose) std::cout << "orthoMarginLinePlugin::set (begin)\n";

    // Every run below reads the same mesh: its vertex rings are built once.
    const std::vector<std::vector<ulong32>> rings = NUX::MESH::ALGO::SMOOTHING::vertexRings(*mesh.getEditMesh());
    d.sharedRings = &rings;

    value = 10.0f;
    report(progress, value);
    std::size_t a = 0;
    for (const auto& in : inputs) a += in.controlPoints.empty() ? 0 : 1;
    const float step = a == 0 ? 90.0f : 90.0f / float(a);
    unsigned int found = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (inputs[i].controlPoints.empty()) continue;
        d.index = unsigned(i);
        d.inputLine = inputs[i];
        d.setPerToothRun(false);
        auto run = [&] {
            d.resultLine.clear();
            d.resultPairs.clear();
            d.resultIndices.clear();
            d.computeMarginLineDelegate();
        };
        run();
        // A crown held back in a deep fissure near its seed comes out much
        // shorter around than it is wide: its mesio-distal points are moved
        // toward the occlusal side, a millimetre at a time, until it does not.
        if (inputs[i].controlPoints.size() == 2) {
            const float width =
                inputs[i].controlPoints[0].position.distance(inputs[i].controlPoints[1].position);
            const NUX::MATH::point3<float> occlusal(0.0f, jaw == 0 ? -1.0f : 1.0f, 0.0f);
            for (int lift = 1; lift <= 4 && lineLength(d.resultLine) < minimumPerimeterRatio * width; ++lift) {
                d.inputLine = inputs[i];
                for (auto& cp : d.inputLine.controlPoints) cp.position += occlusal * float(lift);
                run();
            }
            if (lineLength(d.resultLine) < minimumPerimeterRatio * width) {
                d.inputLine = inputs[i];
                run();
            }
        }
        data.inputPolylines[i] = d.inputLine;
        data.outlines[i] = d.resultLine;
        for (const auto& [u, v] : d.resultPairs) data.indexPairs[i].push_back((std::uint64_t(u) << 32) | v);
        data.indices[i].assign(d.resultIndices.begin(), d.resultIndices.end());
        data.toothVertexMasks[i] = d.vertexMask;
        value += step;
        report(progress, value);
        if (!data.outlines[i].controlPoints.empty()) ++found;
        if (d.verbose) std::cout << "teethSegmentationSmartMarginLine::set progress status " << value << "\n";
    }
    d.sharedRings = nullptr;
    if (d.verbose)
        std::cout << "orthoMarginLinePlugin::set (end), took "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin)
                         .count()
                  << " msecs\n";
    report(progress, 100.0f);
    return found;
}

namespace {

// Per vertex, the summed bend (radians) of its edges where the surface
// turns toward its normals: the crease between crown and gum as the mesh
// itself has it, one edge wide, where the curvature fields spread it over
// their patches.
std::vector<float> concaveCrease(const NUX::MESH::editMesh& m)
{
    using point3f = NUX::MATH::point3<float>;
    std::vector<point3f> normal(m.fn(), point3f(0, 0, 0));
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || m.F2VNUM(f) < 3) continue;
        const point3f a = m.vPos(m.F2V(f, 0)), b = m.vPos(m.F2V(f, 1)), c = m.vPos(m.F2V(f, 2));
        const point3f n = (b - a).cross(c - a);
        const float l = n.length();
        if (l > 0) normal[f] = n / l;
    }
    std::vector<float> crease(m.vn(), 0.0f);
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e) || m.eFNum(e) != 2) continue;
        const ulong32 f0 = m.eF(e, 0), f1 = m.eF(e, 1);
        if (f0 >= m.fn() || f1 >= m.fn() || m.isFaceDeleted(f0) || m.isFaceDeleted(f1)) continue;
        const float bend = std::acos(std::clamp(normal[f0].dot(normal[f1]), -1.0f, 1.0f));
        // Concave where f1's corners lie on the side f0's normal points to.
        const point3f a = m.vPos(m.eV(e, 0));
        float side = 0;
        for (ulong32 i = 0; i < m.F2VNUM(f1); ++i) side += normal[f0].dot(m.vPos(m.F2V(f1, i)) - a);
        if (side <= 0 || !std::isfinite(bend)) continue;
        crease[m.eV(e, 0)] += bend;
        crease[m.eV(e, 1)] += bend;
    }
    return crease;
}

// Crowns grown all at once, competing with each other and with the gum: a
// watershed over the concavity of the precomputed fields, seeded per tooth
// by the core of its crown (between its mesio-distal points, near their
// line, not far below their height) and for the gum by what lies well
// below every contact or far to the side of every crown, and by the mesh's
// own border. Per vertex the tooth (0..n-1), or n for the gum.
std::vector<ulong32> competingCrowns(const NUX::MESH::editMesh& m, const marginLinePrecomputeData& data,
                                     const std::vector<polyline>& inputs, unsigned int jaw)
{
    const ulong32 nv = m.vn();
    const std::size_t n = inputs.size();
    const ulong32 gum = ulong32(n), none = 0xFFFFFFFFu;
    std::vector<ulong32> label(nv, none);
    const auto& k1 = data.firstCurvature.curvatures;
    const auto& k2 = data.secondCurvature.curvatures;
    if (k1.size() != nv || k2.size() != nv) return {};
    const NUX::MATH::point3<float> up(0.0f, jaw == 0 ? -1.0f : 1.0f, 0.0f);
    struct tooth {
        NUX::MATH::point3<float> a, axis;
        float width = 0, height = 0;
    };
    std::vector<tooth> teeth(n);
    bool any = false;
    for (std::size_t t = 0; t < n; ++t) {
        if (inputs[t].controlPoints.size() != 2) continue;
        tooth& d = teeth[t];
        d.a = inputs[t].controlPoints[0].position;
        const auto b = inputs[t].controlPoints[1].position;
        // Along the occlusal plane: the two points of a crown standing apart
        // from its neighbour can lie at quite different heights.
        NUX::MATH::point3<float> md = b - d.a;
        md = md - up * md.dot(up);
        d.width = md.length();
        if (d.width <= 0.1f) continue;
        d.axis = md / d.width;
        d.height = 0.5f * (d.a + b).dot(up);
        any = true;
    }
    if (!any) return {};
    std::vector<std::vector<ulong32>> ring = NUX::MESH::ALGO::SMOOTHING::vertexRings(m);
    for (ulong32 v = 0; v < nv; ++v) {
        if (ring[v].empty()) continue;
        const auto p = m.vPos(v);
        bool farBelowAll = true, farAsideAll = true;
        for (std::size_t t = 0; t < n; ++t) {
            const tooth& d = teeth[t];
            if (d.width <= 0) continue;
            const float along = (p - d.a).dot(d.axis) / d.width;
            NUX::MATH::point3<float> side = p - d.a - d.axis * (along * d.width);
            side = side - up * side.dot(up);
            const float lateral = side.length();
            const float h = p.dot(up) - d.height;
            if (along > 0.2f && along < 0.8f && lateral < 0.3f * d.width && h > -1.5f) label[v] = ulong32(t);
            if (along > -0.5f && along < 1.5f) {
                // Incisors and canines reach 1.4 widths below their
                // contacts: gum seeds lie well below that.
                if (h > -std::max(6.0f, 1.25f * d.width + 2.5f)) farBelowAll = false;
                if (lateral < std::max(0.8f * d.width, 6.0f)) farAsideAll = false;
            }
        }
        if (label[v] == none && (farBelowAll || farAsideAll)) label[v] = gum;
    }
    // The mesh's border is gum.
    for (ulong32 e = 0; e < m.en(); ++e)
        if (!m.isEdgeDeleted(e) && m.eFNum(e) == 1)
            for (int i = 0; i < 2; ++i)
                if (label[m.eV(e, ulong32(i))] == none) label[m.eV(e, ulong32(i))] = gum;
    using entry = std::pair<float, ulong32>;
    std::priority_queue<entry, std::vector<entry>, std::greater<entry>> front;
    auto height = [&](ulong32 v) {
        const float h = -0.5f * (k1[v].y + k2[v].y);
        return std::isfinite(h) ? h : 0.0f;
    };
    for (ulong32 v = 0; v < nv; ++v)
        if (label[v] != none) front.emplace(height(v), v);
    // A crown ends at its contact points along their line: beyond them lie
    // its neighbours, or a gap, even where no crease parts them.
    auto beyondContacts = [&](ulong32 t, ulong32 w) {
        const tooth& d = teeth[t];
        const float along = (m.vPos(w) - d.a).dot(d.axis);
        return along < -contactReach || along > d.width + contactReach;
    };
    auto flood = [&](auto&& heightOf) {
        while (!front.empty()) {
            const ulong32 v = front.top().second;
            front.pop();
            for (ulong32 w : ring[v])
                if (label[w] == none && (label[v] == gum || !beyondContacts(label[v], w))) {
                    label[w] = label[v];
                    front.emplace(heightOf(w), w);
                }
        }
    };
    flood(height);
    double edgeSum = 0;
    std::size_t edges = 0;
    for (ulong32 e = 0; e < m.en(); ++e)
        if (!m.isEdgeDeleted(e)) edgeSum += m.vPos(m.eV(e, 0)).distance(m.vPos(m.eV(e, 1))), ++edges;
    if (edges == 0 || edgeSum / double(edges) >= double(creaseFinestEdge)) return label;
    // The smoothed concavity puts the borders near the crease but spreads its
    // crest over a patch, and in the narrow groove beside a contact it has no
    // clear crest: the vertices near a border are labelled again by a second
    // flood from the labels around them, over the crease as the mesh's own
    // edges bend, which meets on the crease itself.
    std::vector<float> reach(nv, std::numeric_limits<float>::max());
    for (ulong32 v = 0; v < nv; ++v)
        for (ulong32 w : ring[v])
            if (label[w] != label[v]) {
                reach[v] = 0.0f;
                front.emplace(0.0f, v);
                break;
            }
    while (!front.empty()) {
        const auto [d, v] = front.top();
        front.pop();
        if (d > reach[v]) continue;
        for (ulong32 w : ring[v]) {
            const float nd = d + m.vPos(v).distance(m.vPos(w));
            if (nd < reach[w] && nd < creaseReach) reach[w] = nd, front.emplace(nd, w);
        }
    }
    const std::vector<ulong32> first = label;
    for (ulong32 v = 0; v < nv; ++v)
        if (reach[v] < (first[v] == gum ? creaseReachIntoGum : creaseReach) && !ring[v].empty()) label[v] = none;
    const std::vector<float> crease = concaveCrease(m);
    for (ulong32 v = 0; v < nv; ++v) {
        if (label[v] == none) continue;
        bool edge = false;
        for (ulong32 w : ring[v]) edge = edge || label[w] == none;
        if (edge) front.emplace(crease[v], v);
    }
    // Gum the first flood gave is taken by a crown deep below its contacts
    // only near that crown's own first region: the crease beside a
    // neighbour's border or along the gum's own folds would otherwise lead
    // it down the gum in a thin strip. Higher up, beside a gap, the crease
    // finds the crown's flank the first flood left to the gum.
    std::vector<std::vector<ulong32>> near(nv);
    {
        std::vector<float> dist(nv, std::numeric_limits<float>::max());
        std::vector<ulong32> touched;
        std::priority_queue<entry, std::vector<entry>, std::greater<entry>> q;
        for (ulong32 t = 0; t < gum; ++t) {
            for (ulong32 v : touched) dist[v] = std::numeric_limits<float>::max();
            touched.clear();
            for (ulong32 v = 0; v < nv; ++v) {
                if (first[v] != t) continue;
                bool edge = label[v] == none;
                for (ulong32 w : ring[v]) edge = edge || label[w] == none;
                if (edge) dist[v] = 0.0f, touched.push_back(v), q.emplace(0.0f, v);
            }
            while (!q.empty()) {
                const auto [d, v] = q.top();
                q.pop();
                if (d > dist[v]) continue;
                if (label[v] == none && first[v] == gum) near[v].push_back(t);
                for (ulong32 w : ring[v]) {
                    if (label[w] != none) continue;
                    const float nd = d + m.vPos(v).distance(m.vPos(w));
                    if (nd < dist[w] && nd <= creaseReachIntoGum) {
                        if (dist[w] == std::numeric_limits<float>::max()) touched.push_back(w);
                        dist[w] = nd, q.emplace(nd, w);
                    }
                }
            }
        }
    }
    auto nearOwn = [&](ulong32 t, ulong32 w) {
        return first[w] != gum || m.vPos(w).dot(up) - teeth[t].height > -creaseStripDepth ||
               std::find(near[w].begin(), near[w].end(), t) != near[w].end();
    };
    while (!front.empty()) {
        const ulong32 v = front.top().second;
        front.pop();
        for (ulong32 w : ring[v])
            if (label[w] == none && (label[v] == gum || (!beyondContacts(label[v], w) && nearOwn(label[v], w)))) {
                label[w] = label[v];
                front.emplace(crease[w], w);
            }
    }
    // What the second flood did not reach (a crown's band cut off by its
    // contact bound or far from its own region) keeps its first label.
    for (ulong32 v = 0; v < nv; ++v)
        if (label[v] == none) label[v] = first[v];
    return label;
}

template <typename F>
void forFacesAround(const NUX::MESH::editMesh& m, ulong32 v, F&& fn)
{
    for (ulong32 i = 0; i < m.vENum(v); ++i) {
        const ulong32 e = m.vE(v, i);
        if (m.isEdgeDeleted(e)) continue;
        for (ulong32 k = 0; k < m.eFNum(e); ++k) {
            const ulong32 f = m.eF(e, k);
            if (f < m.fn() && !m.isFaceDeleted(f)) fn(f);
        }
    }
}

// A crown joined to its neighbour by a bridge over an open embrasure (the
// sampled surface closes the narrow gap at the contact, leaving a tunnel
// below it) keeps a second border loop around the bridge once the crowns
// are parted there. A single outline cannot bound such a region, so the
// loop around the bridge is joined to the one along the gum by the
// shortest slit of faces across the crown's side under the contact, which
// is hidden in the embrasure. Afterwards the region is one piece with one
// border loop, which is returned; when that cannot be reached the region
// is left as it was and its longest border loop is returned.
std::vector<ulong32> singleBorder(const NUX::MESH::editMesh& m, std::vector<std::uint8_t>& mask)
{
    namespace R = NUX::CADENGINE::REGIONS;
    constexpr ulong32 invalid = NUX::MESH::editMesh::invalid;
    const ulong32 fn = m.fn();
    // Everything below walks the region's own faces, never the whole mesh.
    std::vector<ulong32> faces;
    for (ulong32 f = 0; f < fn; ++f)
        if (mask[f] && !m.isFaceDeleted(f)) faces.push_back(f);
    const std::vector<ulong32> originalFaces = faces;
    auto across = [&](ulong32 f, auto&& fn_) {
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
            const ulong32 e = m.F2E(f, i);
            if (e >= m.en()) continue;
            for (ulong32 k = 0; k < m.eFNum(e); ++k) {
                const ulong32 g = m.eF(e, k);
                if (g != f && g < fn && mask[g]) fn_(g);
            }
        }
    };
    std::vector<ulong32> mark(fn, 0), parent(fn, invalid);
    ulong32 round = 0;
    auto keepLargest = [&]() {
        ++round;
        std::vector<ulong32> best;
        double bestArea = -1;
        for (ulong32 f : faces) {
            if (!mask[f] || mark[f] == round) continue;
            std::vector<ulong32> piece{f};
            mark[f] = round;
            double area = 0;
            for (std::size_t head = 0; head < piece.size(); ++head) {
                area += R::faceArea(m, piece[head]);
                across(piece[head], [&](ulong32 g) {
                    if (mark[g] != round) {
                        mark[g] = round;
                        piece.push_back(g);
                    }
                });
            }
            if (area > bestArea) {
                bestArea = area;
                best.swap(piece);
            }
        }
        for (ulong32 f : faces) mask[f] = 0;
        for (ulong32 f : best) mask[f] = 1;
        faces.swap(best);
    };
    // Border loops, each as the region's faces walk it, longest first.
    auto borders = [&]() { return R::regionBoundaries(m, mask, &faces); };
    auto longestOfOriginal = [&]() {
        for (ulong32 f : faces) mask[f] = 0;
        faces = originalFaces;
        for (ulong32 f : faces) mask[f] = 1;
        std::vector<std::vector<ulong32>> loops = borders();
        return loops.empty() ? std::vector<ulong32>() : loops.front();
    };
    // Each pass joins one loop or opens the pinches; a crown touching two
    // neighbours over several bridges needs a few.
    for (int pass = 0; pass < 32; ++pass) {
        keepLargest();
        std::vector<std::vector<ulong32>> loops = borders();
        if (loops.empty()) return longestOfOriginal();
        // Pinched corners (a vertex the border passes twice) first.
        std::vector<ulong32> seen;
        for (const auto& loop : loops) seen.insert(seen.end(), loop.begin(), loop.end());
        std::sort(seen.begin(), seen.end());
        bool pinched = false;
        for (std::size_t i = 1; i < seen.size(); ++i)
            if (seen[i] == seen[i - 1]) {
                forFacesAround(m, seen[i], [&](ulong32 f) { mask[f] = 0; });
                pinched = true;
            }
        if (pinched) continue;
        if (loops.size() == 1) return loops.front();
        // The slit from the shortest loop to the longest, breadth first over
        // the region's faces.
        ++round;
        for (ulong32 v : loops.front())
            forFacesAround(m, v, [&](ulong32 f) {
                if (mask[f]) mark[f] = round; // the faces along the longest loop
            });
        std::size_t shortest = loops.size() - 1;
        for (std::size_t k = 1; k < loops.size(); ++k)
            if (loops[k].size() < loops[shortest].size()) shortest = k;
        std::vector<ulong32> queue;
        for (ulong32 v : loops[shortest])
            forFacesAround(m, v, [&](ulong32 f) {
                if (mask[f] && parent[f] == invalid) {
                    parent[f] = f;
                    queue.push_back(f);
                }
            });
        ulong32 reached = invalid;
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const ulong32 f = queue[head];
            if (mark[f] == round) {
                reached = f;
                break;
            }
            across(f, [&](ulong32 g) {
                if (parent[g] == invalid) {
                    parent[g] = f;
                    queue.push_back(g);
                }
            });
        }
        std::vector<ulong32> slit;
        for (ulong32 f = reached; f != invalid; f = parent[f] == f ? invalid : parent[f]) slit.push_back(f);
        for (ulong32 f : queue) parent[f] = invalid;
        if (slit.empty()) return longestOfOriginal();
        for (ulong32 f : slit) mask[f] = 0;
    }
    return longestOfOriginal();
}

} // namespace

unsigned int partTouchingOutlines(const editMeshNode& mesh, marginLinePrecomputeData& data, unsigned int jaw)
{
    const auto& m = *mesh.getEditMesh();
    const std::vector<ulong32> crowns = competingCrowns(m, data, data.inputPolylines, jaw);
    std::vector<std::vector<std::uint8_t>> masks(data.toothVertexMasks.size());
    for (std::size_t t = 0; t < masks.size(); ++t) {
        const auto& vm = data.toothVertexMasks[t];
        if (t >= data.inputPolylines.size() || data.inputPolylines[t].controlPoints.empty()) continue;
        masks[t].assign(m.fn(), 0);
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f)) continue;
            // The watershed labels the vertices on the crest of the crease
            // last, to either side: toward the gum a face is the crown's when
            // most of its vertices are, so the border runs along the crest
            // rather than a face inside it. Toward a neighbouring crown all
            // must be, which keeps the two regions apart.
            ulong32 in = 0, neighbour = 0;
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
                const ulong32 v = m.F2V(f, i);
                if (crowns.empty()) in += vm.size() == m.vn() && vm[v] != 0 ? 1 : 0;
                else if (crowns[v] == t) ++in;
                else if (crowns[v] < masks.size()) ++neighbour;
            }
            const bool majority = !crowns.empty() && neighbour == 0 && 2 * in > m.F2VNUM(f);
            masks[t][f] = in == m.F2VNUM(f) || majority ? 1 : 0;
        }
    }
    NUX::CADENGINE::outlineNetworkMergeResult merged;
    NUX::CADENGINE::outlineNetworkMerge merge;
    merge.oneSidedBand = true;
    if (!merge(mesh, masks, data.outlines, merged)) return 0;
    unsigned int changed = 0;
    for (std::size_t c = 0; c < merged.cycles.size(); ++c) {
        const std::uint32_t t = merged.cycleOutline[c];
        std::vector<std::uint8_t> region = merged.regions[t];
        if (region.size() != m.fn()) continue;
        const std::vector<ulong32> loop = singleBorder(m, region);
        if (loop.size() < 3) continue; // region lost: the detected outline stays
        merged.regions[t] = region;
        polyline outline;
        for (ulong32 v : loop) {
            unsigned int face = polyline::polylineControlPoint::invalidFace;
            forFacesAround(m, v, [&](ulong32 f) {
                if (region[f]) face = f;
            });
            outline.controlPoints.emplace_back(m.vPos(v), face, 0u);
        }
        data.outlines[t] = std::move(outline);
        data.indices[t].assign(loop.begin(), loop.end());
        data.indexPairs[t].clear();
        for (std::size_t i = 0; i < loop.size(); ++i)
            data.indexPairs[t].push_back((std::uint64_t(loop[i]) << 32) | loop[(i + 1) % loop.size()]);
        std::vector<std::uint8_t> vm(m.vn(), 0);
        for (ulong32 f = 0; f < m.fn(); ++f)
            if (merged.regions[t][f])
                for (ulong32 i = 0; i < m.F2VNUM(f); ++i) vm[m.F2V(f, i)] = 1;
        data.toothVertexMasks[t] = std::move(vm);
        ++changed;
    }
    return changed;
}

unsigned int computeAutomaticMarginLines(const std::vector<double>& parameters, editMeshNode& mesh, unsigned int jaw,
                                         const std::vector<polyline>& inputs, const NUX::wstring& debugFolder,
                                         marginLinePrecomputeData& data, NUX::SYSTEM::callBack* progress)
{
    report(progress, 1.0f);
    const double curvature = parameters.size() > 0 ? parameters[0] : 0.6;
    const double ridge = parameters.size() > 1 ? parameters[1] : 0.1;
    data.precomputeCurvature(mesh);
    data.precomputeNCurvature(mesh);
    data.precomputeRidges(mesh, ridge);
    data.precomputeCurvC(curvature);
    data.precomputeNRidges(mesh, ridge);
    data.precomputeNCurvC(curvature);

    editMeshNode clone = mesh;
    clone.getEditMesh()->computeEVEF();
    clone.computeFABBTree(40);

    teethSegmentationSmartMarginLine d;
    d.verbose = false;
    d.debugFolder = debugFolder;
    d.setInputPointsAreMesioDistal(true);
    d.setCanUseVMask(false);
    d.setNeedFilterBySphere(true);
    const unsigned int found = orthoMarginLinePlugin::set(d, clone, jaw, inputs, data, progress);
    partTouchingOutlines(clone, data, jaw);
    d.getVMask(data.jawVertexMask);
    report(progress, 100.0f);
    return found;
}

unsigned int computeInitialPolylines(editMeshNode& mesh, unsigned int jaw, std::array<polyline, 16>& guides,
                                     marginLinePrecomputeData& data, std::array<polyline, 16>& workingOutlines,
                                     NUX::SYSTEM::callBack* progress, jawFrameEstimate* frame)
{
    const jawFrameEstimate estimate = estimateJawFrame(*mesh.getEditMesh(), jaw);
    if (frame) *frame = estimate;
    if (!estimate.inFrame) {
        report(progress, 100.0f);
        return 0;
    }
    const std::vector<polyline> inputs(guides.begin(), guides.end());
    const unsigned int found =
        computeAutomaticMarginLines({0.6, 0.1}, mesh, jaw, inputs, u"d:/bug/ml/", data, progress);
    for (std::size_t t = 0; t < guides.size(); ++t) {
        if (t < data.inputPolylines.size()) guides[t] = data.inputPolylines[t];
        if (workingOutlines[t].controlPoints.empty() && t < data.outlines.size())
            workingOutlines[t] = data.outlines[t];
    }
    report(progress, 100.0f);
    return found;
}

bool runSmartMarginLine(editMeshNode& mesh, unsigned int jaw, unsigned int tooth, const polyline& guide,
                        marginLinePrecomputeData& data, polyline& workingOutline)
{
    if (tooth >= data.outlines.size()) {
        data.outlines.resize(tooth + 1);
        data.indexPairs.resize(tooth + 1);
        data.indices.resize(tooth + 1);
    }
    teethSegmentationSmartMarginLine d;
    polyline out;
    smartMarginLineDetection::indexPairs pairs;
    std::vector<unsigned int> indices;
    if (!d.compute(mesh, data, guide, jaw, tooth, out, pairs, indices)) return false;
    data.outlines[tooth] = out;
    data.indexPairs[tooth].clear();
    for (const auto& [u, v] : pairs) data.indexPairs[tooth].push_back((std::uint64_t(u) << 32) | v);
    data.indices[tooth].assign(indices.begin(), indices.end());
    workingOutline = out;
    return true;
}
