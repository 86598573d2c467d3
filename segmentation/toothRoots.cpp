#include "segmentation/toothRoots.h"

#include "engine_types/mesh/algo/meshPostprocessing.h"
#include "engine_types/mesh/algo/selfIntersections.h"
#include "framework_types/cad/surfaceRegions.h"
#include "framework_types/cad/borderExtrudeAndSmooth.h"
#include "framework_types/cad/crossingSearch.h"
#include "framework_types/modelDataBase.h"
#include "segmentation/rootBorderStitchingComputation.h"
#include "segmentation/toothSegmentationDescriptor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>

using NUX::MESH::meshBox;
using NUX::MESH::EDITING::editMeshNode;
using point3f = NUX::MATH::point3<float>;
using matrix4f = NUX::MATH::matrix4<float>;

namespace {

// Where the infinite line start + t·dir meets the box: of its entry and exit
// points the one nearest to start. None when the line misses the box.
std::optional<point3f> nearestBoxHit(const point3f& start, const point3f& dir, const meshBox& box)
{
    if (box.isEmpty())
        return std::nullopt;
    double lo = -std::numeric_limits<double>::infinity();
    double hi = std::numeric_limits<double>::infinity();
    for (int c = 0; c < 3; ++c) {
        const double s = start[c], d = dir[c];
        if (std::fabs(d) < 1e-12) {
            if (s < box.min[c] || s > box.max[c])
                return std::nullopt;
            continue;
        }
        double t0 = (box.min[c] - s) / d, t1 = (box.max[c] - s) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
    }
    if (lo > hi)
        return std::nullopt;
    const double t = std::fabs(lo) <= std::fabs(hi) ? lo : hi;
    return point3f{float(start.x + t * dir.x), float(start.y + t * dir.y), float(start.z + t * dir.z)};
}

float diagonal(const meshBox& box)
{
    return box.isEmpty() ? 0.0f : box.min.distance(box.max);
}

// Roots with more crossing faces than this are not given to the local repair.
constexpr std::size_t mostFoldsRepaired = 600;

// The search for the faces of the mesh that cross another face, on its
// adjacency built afresh.
NUX::CADENGINE::crossingSearch crossingsOf(editMeshNode& rootMesh)
{
    auto& m = *rootMesh.getEditMesh();
    if (m.liveFn() > 0)
        m.computeEVEF();
    return NUX::CADENGINE::crossingSearch(m);
}

// Closed and a disc round every vertex: the faces at each vertex, in their
// own order, form one cycle (each corner's next neighbour leads to the next
// face, once round).
bool closedFansEverywhere(const editMeshNode& mesh)
{
    const auto& m = *mesh.getEditMesh();
    std::vector<std::vector<std::pair<NUX::ulong32, NUX::ulong32>>> fans(m.vn());
    for (NUX::ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const NUX::ulong32 n = m.fVNum(f);
        for (NUX::ulong32 i = 0; i < n; ++i)
            fans[m.fV(f, i)].emplace_back(m.fV(f, (i + 1) % n), m.fV(f, (i + n - 1) % n));
    }
    std::vector<std::pair<NUX::ulong32, NUX::ulong32>> next; // sorted by the first corner
    for (const auto& fan : fans) {
        if (fan.empty())
            continue;
        next = fan;
        std::sort(next.begin(), next.end());
        for (std::size_t k = 1; k < next.size(); ++k)
            if (next[k].first == next[k - 1].first)
                return false;
        NUX::ulong32 at = fan.front().first;
        for (std::size_t k = 0; k < fan.size(); ++k) {
            const auto it = std::lower_bound(next.begin(), next.end(), std::make_pair(at, NUX::ulong32(0)));
            if (it == next.end() || it->first != at)
                return false; // an open fan: a border
            at = it->second;
            if (at == fan.front().first && k + 1 != fan.size())
                return false; // back at the start before the last face: two fans
        }
        if (at != fan.front().first)
            return false;
    }
    return true;
}

// The box of the corners of the live faces.
meshBox boxOfFaces(const NUX::MESH::editMesh& m)
{
    meshBox box;
    for (NUX::ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            for (NUX::ulong32 i = 0; i < m.F2VNUM(f); ++i)
                box.add(m.vPos(m.F2V(f, i)));
    return box;
}

// Where the root meets a jagged crown border its faces can still cross the
// crown's or each other: those folds (`faces`, the crossing faces of the
// mesh as it is, at most mostFoldsRepaired) are cut out and the holes
// filled again (a patch goes in only where it crosses nothing). The repair
// is taken only when it leaves one closed surface crossing nothing, bar
// small closed pieces it parted off (they go), no smaller than the crown
// (`crownArea`) and reaching about as far; otherwise the root stays as
// built. The number of
// faces still crossing is returned.
std::size_t repairRootFolds(editMeshNode& rootMesh, const std::vector<NUX::ulong32>& faces, double crownArea)
{
    auto& m = *rootMesh.getEditMesh();
    const std::size_t crossing = faces.size();
    if (crossing == 0)
        return 0;
    NUX::MESH::editMesh before = m;
    const auto report = NUX::MESH::ALGO::CLEANING::repairFolds(m, 4, &faces);
    if (report.intersectingFaces == 0)
        return 0;
    m.computeEVEF();
    std::vector<std::uint8_t> all(m.fn(), 1);
    std::vector<double> areas;
    const std::vector<NUX::ulong32> piece = NUX::CADENGINE::REGIONS::regionPieces(m, all, areas);
    double total = 0.0;
    for (double a : areas)
        total += a;
    // A repair that closed the surface up by cutting the crown away leaves
    // less than the crown's area, one that cut the root away (capping the
    // crown) a much smaller box: neither is a repair.
    const meshBox boxBefore = boxOfFaces(before), boxAfter = boxOfFaces(m);
    const bool shrunk = boxAfter.isEmpty() ||
                        boxAfter.min.distance(boxAfter.max) < 0.95f * boxBefore.min.distance(boxBefore.max);
    if (report.intersectingFacesLeft > 0 || report.openHoles > 0 || areas.empty() || areas[0] < 0.9 * total ||
        areas[0] < crownArea || shrunk) {
        m = std::move(before);
        return report.intersectingFaces;
    }
    // Small closed pieces the repair parted from the tooth go.
    if (areas.size() > 1) {
        for (NUX::ulong32 f = 0; f < m.fn(); ++f)
            all[f] = piece[f] == 0 ? 1 : 0;
        NUX::MESH::editMesh kept;
        NUX::CADENGINE::REGIONS::extractFaces(m, all, kept);
        m = std::move(kept);
    }
    m.removeUnReferenceVertex();
    m.compact();
    rootMesh.clearAxisAlignedBoundingBoxRef();
    rootMesh.clearAxisAlignedBoundingBoxVert();
    return 0;
}

// The root's crossing faces repaired when there are few enough; the number
// still crossing.
std::size_t repairWhereFew(editMeshNode& rootMesh, double crownArea)
{
    NUX::CADENGINE::crossingSearch search = crossingsOf(rootMesh);
    const std::size_t crossing = search.countUpTo(mostFoldsRepaired);
    // Widespread folds are beyond a local repair (and slow to try).
    if (crossing > mostFoldsRepaired)
        return search.count();
    return repairRootFolds(rootMesh, search.faces(), crownArea);
}

point3f centreOfVertices(const editMeshNode& mesh)
{
    const auto& m = *mesh.getEditMesh();
    point3f c{0.0f, 0.0f, 0.0f};
    NUX::ulong32 count = 0;
    for (NUX::ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v)) {
            c += m.vPos(v);
            ++count;
        }
    return count ? c / float(count) : c;
}

// The mean of the vertices on the crown's border edges.
std::optional<point3f> centreOfBorder(const editMeshNode& mesh)
{
    const auto& m = *mesh.getEditMesh();
    std::map<std::pair<NUX::ulong32, NUX::ulong32>, int> edges;
    for (NUX::ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const NUX::ulong32 n = m.fVNum(f);
        for (NUX::ulong32 i = 0; i < n; ++i) {
            const NUX::ulong32 a = m.fV(f, i), b = m.fV(f, (i + 1) % n);
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
    }
    point3f c{0.0f, 0.0f, 0.0f};
    std::size_t count = 0;
    for (const auto& [e, k] : edges)
        if (k == 1) {
            c += m.vPos(e.first) + m.vPos(e.second);
            count += 2;
        }
    if (count == 0)
        return std::nullopt;
    return c / float(count);
}

double areaOf(const editMeshNode& mesh)
{
    const auto& m = *mesh.getEditMesh();
    double area = 0.0;
    for (NUX::ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            area += NUX::CADENGINE::REGIONS::faceArea(m, f);
    return area;
}

meshBox boxOf(const editMeshNode& mesh)
{
    return mesh.getEditMesh()->computeBoundingBox();
}

// The crown with the narrow slits of its border zipped shut. Where a tooth
// was parted from a neighbour it touched, its wall can keep strips of
// surface with slits between them reaching far up the crown; a root band
// spanning such a slit lies across the strips and cuts them. A border
// vertex whose corner is a notch (the crown's faces round it leave a gap
// of less than maxGap) between neighbours closer than maxWidth gets the
// triangle that closes the notch; the neighbours' corners grow by it, so a
// slit closes from its tip down until it widens. Nothing changes where the
// border is not one simple loop of the longest kind. False when no slit was
// found (zipped is then the crown as it is).
bool zipNarrowSlits(const editMeshNode& crown, editMeshNode& zipped)
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double maxGap = pi / 6.0;
    zipped = crown;
    auto& m = *zipped.getEditMesh();
    // Border half-edges a->b (in the faces' own order) and each corner's angle sum.
    std::map<std::pair<NUX::ulong32, NUX::ulong32>, int> directed;
    std::vector<double> cornerSum(m.vn(), 0.0);
    std::set<std::pair<NUX::ulong32, NUX::ulong32>> edges;
    auto key = [](NUX::ulong32 a, NUX::ulong32 b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
    auto angleAt = [&](NUX::ulong32 v, NUX::ulong32 a, NUX::ulong32 b) {
        const point3f x = m.vPos(a) - m.vPos(v), y = m.vPos(b) - m.vPos(v);
        const float lx = x.length(), ly = y.length();
        if (!(lx > 0.0f) || !(ly > 0.0f))
            return 0.0;
        return std::acos(std::clamp(double(x.dot(y)) / (double(lx) * double(ly)), -1.0, 1.0));
    };
    for (NUX::ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const NUX::ulong32 n = m.fVNum(f);
        for (NUX::ulong32 i = 0; i < n; ++i) {
            const NUX::ulong32 a = m.fV(f, (i + n - 1) % n), v = m.fV(f, i), b = m.fV(f, (i + 1) % n);
            ++directed[{v, b}];
            edges.insert(key(v, b));
            cornerSum[v] += angleAt(v, a, b);
        }
    }
    std::map<NUX::ulong32, NUX::ulong32> next, prev;
    for (const auto& [e, k] : directed) {
        if (directed.count({e.second, e.first}) != 0)
            continue;
        if (k != 1 || next.count(e.first) != 0 || prev.count(e.second) != 0)
            return false; // a vertex where the border touches itself
        next[e.first] = e.second;
        prev[e.second] = e.first;
    }
    if (next.empty())
        return false;
    // Only the longest loop is the one the root grows from.
    std::set<NUX::ulong32> longest;
    {
        std::set<NUX::ulong32> seen;
        for (const auto& [v0, unused] : next) {
            if (seen.count(v0) != 0)
                continue;
            std::set<NUX::ulong32> loop;
            for (NUX::ulong32 v = v0; seen.insert(v).second; v = next[v])
                loop.insert(v);
            if (loop.size() > longest.size())
                longest = std::move(loop);
        }
    }
    double perimeter = 0.0;
    for (NUX::ulong32 v : longest)
        perimeter += double(m.vPos(v).distance(m.vPos(next[v])));
    const double maxWidth = 2.0 * perimeter / double(longest.size());
    std::size_t left = longest.size();
    bool zippedAny = false;
    // Notches are closed sharpest first.
    for (bool found = true; found && left > 12;) {
        found = false;
        NUX::ulong32 best = 0;
        double bestGap = maxGap;
        for (NUX::ulong32 v : longest) {
            const NUX::ulong32 a = prev[v], b = next[v];
            const double gap = 2 * pi - cornerSum[v];
            if (gap >= bestGap || a == b || edges.count(key(a, b)) != 0 ||
                double(m.vPos(a).distance(m.vPos(b))) > maxWidth)
                continue;
            best = v;
            bestGap = gap;
            found = true;
        }
        if (!found)
            break;
        const NUX::ulong32 v = best, a = prev[v], b = next[v];
        m.addTriFace(v, a, b);
        edges.insert(key(a, b));
        cornerSum[v] = 2 * pi;
        cornerSum[a] += angleAt(a, b, v);
        cornerSum[b] += angleAt(b, v, a);
        next[a] = b;
        prev[b] = a;
        longest.erase(v);
        --left;
        zippedAny = true;
    }
    if (!zippedAny)
        return false;
    m.computeEVEF();
    zipped.clearAxisAlignedBoundingBoxRef();
    zipped.clearAxisAlignedBoundingBoxVert();
    return true;
}

} // namespace

point3f jawAxis(int jaw)
{
    return jaw == 0 ? point3f{0.0f, 1.0f, 0.0f} : point3f{0.0f, -1.0f, 0.0f};
}

point3f computeRotationCenter(int type, const meshBox& rootBox, const meshBox& crownBox, const point3f& axis,
                              const matrix4f& localOrigo, float perc)
{
    const point3f c0 = crownBox.isEmpty() ? point3f{0.0f, 0.0f, 0.0f} : (crownBox.min + crownBox.max) * 0.5f;
    if (!(perc >= 0.0f && perc <= 100.0f) || crownBox.isEmpty())
        return c0;
    point3f a = localOrigo.transformVector(axis);
    const float len = a.length();
    if (!(len > 0.0f))
        return c0;
    a = a / len;
    // Both start points lie outside both boxes, one on each side (twice the
    // root box diagonal, or the crown's when that is larger).
    const float L = 2.0f * std::max(diagonal(rootBox), diagonal(crownBox)) + 1.0f;
    const point3f D = nearestBoxHit(c0 - a * L, a, crownBox).value_or(c0);
    const point3f C = nearestBoxHit(c0 + a * L, a, crownBox).value_or(c0);
    const point3f A = nearestBoxHit(c0 + a * L, a, rootBox).value_or(C);
    const float h = D.distance(C);
    const float r = C.distance(A);
    if (type == 1)
        return A - a * (perc / 100.0f * r);
    return C - a * (perc / 100.0f * h);
}

void buildToothRoot(int tooth, int rootType, const point3f& axis, const editMeshNode& crown,
                    const modelDataBase& rootModel, const matrix4f& localOrigo, float length, editMeshNode& rootMesh)
{
    rootMesh = editMeshNode();
    if (crown.fn() == 0)
        return;
    if (rootType != 0) {
        // The root model's meshes as one mesh (normally there is one).
        editMeshNode model;
        for (const editMeshNode& part : rootModel.meshes) {
            if (part.fn() == 0)
                continue;
            if (model.fn() == 0) {
                model = part;
                continue;
            }
            const auto& src = *part.getEditMesh();
            auto& dst = *model.getEditMesh();
            const NUX::ulong32 base = dst.vn();
            for (NUX::ulong32 v = 0; v < src.vn(); ++v)
                dst.addVertex(src.vPos(v));
            std::vector<NUX::ulong32> corners;
            for (NUX::ulong32 f = 0; f < src.fn(); ++f) {
                if (src.isFaceDeleted(f))
                    continue;
                corners.clear();
                for (NUX::ulong32 i = 0; i < src.F2VNUM(f); ++i)
                    corners.push_back(base + src.F2V(f, i));
                dst.addPolyFace(corners);
            }
            dst.removeUnReferenceVertex();
        }
        NUX::ORTHOENGINE::rootBorderStitchingComputation::roothBorderStitchingParams params;
        params.toothIndex = tooth;
        if (NUX::ORTHOENGINE::rootBorderStitchingComputation::borderStitching(params, -axis, crown, model,
                                                                              rootMesh) !=
            NUX::ORTHOENGINE::ROOT_BORDER_STITCHING_OK) {
            std::printf("buildToothRoot: tooth %d: the root model cannot be joined to the crown; no root built\n",
                        tooth);
            rootMesh = editMeshNode();
            return;
        }
        if (const std::size_t crossing = repairWhereFew(rootMesh, areaOf(crown)))
            std::printf("buildToothRoot: tooth %d: %zu faces of the tooth with its root cross\n", tooth, crossing);
        return;
    }
    point3f d = localOrigo.transformVector(axis);
    const float len = d.length();
    if (len > 0.0f)
        d = d / len;
    // The root is grown round an axis through the crown box's centre; where
    // that crosses itself even after the fold repair, round one through the
    // centre of the crown's vertices or of its border instead, and the one
    // with the fewest crossing faces is kept.
    const meshBox box = boxOf(crown);
    const double crownArea = areaOf(crown);
    std::vector<point3f> origins{(box.min + box.max) * 0.5f, centreOfVertices(crown)};
    if (const auto c = centreOfBorder(crown))
        origins.push_back(*c);
    // The root kept is the first with the fewest crossing faces. A count only
    // decides where it could beat the best so far, so a search stops as soon
    // as it shows that it cannot (the roots kept are the same as when every
    // count is taken in full).
    // Every origin is tried first with the first ring following the
    // border's scallops, then (where each such root crosses) with it level
    // under the border's lowest point, then following the scallops again
    // deeper under the border and drawn further in (where a deep scallop's
    // band, steep and near the crown's wall, cuts through it).
    static const NUX::CADENGINE::firstRingShape deeper[] = {{2.0f, 0.95f}, {3.0f, 0.8f}};
    const std::size_t plain = 2 * origins.size();
    const std::size_t attempts = plain + std::size(deeper) * origins.size();
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::size_t fewest = none;
    // Where every root crosses, the same again from the crown with its
    // border's narrow slits zipped shut (the zip's faces join the tooth).
    editMeshNode zipped;
    const editMeshNode* from = &crown;
    for (std::size_t attempt = 0; fewest != 0; ++attempt) {
        if (attempt == attempts) {
            if (from != &crown || !zipNarrowSlits(crown, zipped))
                break;
            from = &zipped;
            attempt = 0;
        }
        const point3f& origin = origins[attempt % origins.size()];
        const bool scallops = attempt < origins.size() || attempt >= plain;
        const NUX::CADENGINE::firstRingShape shape =
            attempt < plain ? NUX::CADENGINE::firstRingShape{} : deeper[(attempt - plain) / origins.size()];
        editMeshNode candidate;
        if (NUX::CADENGINE::borderExtrudeAndSmooth(*from, origin, -d, length, candidate, false, false, false,
                                                   scallops, shape) != NUX::CADENGINE::BORDER_EXTRUDE_OK)
            continue;
        NUX::CADENGINE::crossingSearch ringSearch = crossingsOf(candidate);
        std::size_t crossing = ringSearch.countUpTo(mostFoldsRepaired);
        if (crossing <= mostFoldsRepaired) {
            crossing = repairRootFolds(candidate, ringSearch.faces(), crownArea);
        } else {
            // Folds everywhere: the border turns back round the axis, and the
            // rings along it fold. The band charted along the border folds
            // far less there; it is taken when it crosses less (not
            // repaired: what crossings it keeps lie where the band meets
            // the crown, which the local repair rarely mends).
            const std::size_t limit = fewest == none ? none : fewest - 1;
            editMeshNode charted;
            std::size_t chartedCrossing = none; // none: not to be taken
            if (NUX::CADENGINE::borderExtrudeAndSmooth(*from, origin, -d, length, charted, false, false, true,
                                                       scallops, shape) == NUX::CADENGINE::BORDER_EXTRUDE_OK &&
                closedFansEverywhere(charted)) {
                chartedCrossing = crossingsOf(charted).countUpTo(limit);
                if (chartedCrossing > limit)
                    chartedCrossing = none; // it cannot beat the best so far
            }
            if (chartedCrossing <= mostFoldsRepaired) {
                // Fewer than the rings have.
                crossing = chartedCrossing;
                candidate = std::move(charted);
            } else if (chartedCrossing != none) {
                // The rings are kept unless the band crosses less.
                crossing = ringSearch.countUpTo(chartedCrossing);
                if (crossing > chartedCrossing) {
                    crossing = chartedCrossing;
                    candidate = std::move(charted);
                }
            } else {
                crossing = ringSearch.countUpTo(limit);
            }
        }
        if (crossing < fewest) {
            fewest = crossing;
            rootMesh = std::move(candidate);
        }
    }
    if (fewest > 0 && fewest != std::numeric_limits<std::size_t>::max())
        std::printf("buildToothRoot: tooth %d: %zu faces of the tooth with its root cross\n", tooth, fewest);
}

void buildDefaultRoots(toothSegmentationDescriptor& record, int jaw)
{
    const point3f axis = jawAxis(jaw);
    for (int i = 0; i < toothSegmentationDescriptor::toothCount; ++i) {
        editMeshNode& root = record.toothRoots[i];
        root = editMeshNode();
        const editMeshNode& crown = record.teeth[i];
        if (crown.fn() == 0)
            continue;
        rootDescriptor& r = record.roots[i];
        buildToothRoot(i, r.Type, axis, crown, r.rootModel, record.localOrigo[i], static_cast<float>(r.Length),
                       root);
        toothRotationCenterDescriptor& c = record.rotationCenters[i];
        if (!c.isComputed()) {
            c.Type = toothRotationCenterDescriptor::CENTER_ON_CROWN;
            c.Perc = toothRotationCenterDescriptor::defaultPerc;
            c.RotationCenter = computeRotationCenter(c.Type, boxOf(root), boxOf(crown), axis, record.localOrigo[i],
                                                     c.Perc);
        }
    }
}

void recomputeRotationCenters(toothSegmentationDescriptor& record, int jaw)
{
    const point3f axis = jawAxis(jaw);
    for (int i = 0; i < toothSegmentationDescriptor::toothCount; ++i) {
        const editMeshNode& crown = record.teeth[i];
        if (crown.fn() == 0)
            continue;
        toothRotationCenterDescriptor& c = record.rotationCenters[i];
        c.RotationCenter = computeRotationCenter(c.Type, boxOf(record.toothRoots[i]), boxOf(crown), axis,
                                                 record.localOrigo[i], c.Perc);
    }
}

void buildJawMeshNode(const editMeshNode* base, const std::vector<const editMeshNode*>& teeth,
                      const std::vector<matrix4f>& matrices, editMeshNode& out,
                      const NUX::MESH::vertexColor& baseColour, const NUX::MESH::vertexColor& teethColour)
{
    std::vector<const editMeshNode*> meshes;
    std::vector<matrix4f> placed;
    if (base != nullptr) {
        meshes.push_back(base);
        placed.push_back(matrix4f::identity());
    }
    for (std::size_t k = 0; k < teeth.size(); ++k) {
        meshes.push_back(teeth[k]);
        placed.push_back(k < matrices.size() ? matrices[k] : matrix4f::identity());
    }
    const NUX::ulong32 baseFaces = base != nullptr ? base->getEditMesh()->liveFn() : 0;
    out.clear();
    NUX::MESH::ALGO::POSTPROCESSING::buildFrom(meshes, placed, out);
    out.setVertexColor(baseColour);
    // The teeth's faces follow the base's: their corners take the teeth colour.
    auto& m = *out.getEditMesh();
    const NUX::ulong32 layer = m.getVertexColorLayer();
    for (NUX::ulong32 f = baseFaces; f < m.fn(); ++f)
        for (NUX::ulong32 i = 0; i < m.F2VNUM(f); ++i)
            m.vCol(m.F2V(f, i), layer) = teethColour;
    out.computeVertexFaceNormalizedNormals(true);
}
