/*
 * Finds the margin line of a crown on a scanned mesh from a few input points. First the
 * descriptor's precompute methods estimate curvature at two scales and derive concavity masks.
 * compute then stores its inputs in members, clears the results and runs the delegate, which
 * floods crown and surroundings against each other over the concavity and takes the longest border
 * loop of the crown's region. Curvature fields are indexed by vertex, so they must come from the
 * same mesh. Whatever stops the search leaves the results empty, which compute returns as false.
 */
#include "framework_types/smartMarginLineDetection.h"

#include "engine_types/mesh/algo/smoothing.h"
#include "engine_types/mesh/algo/curvature.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <queue>

using NUX::ulong32;
using NUX::MESH::editMesh;
using NUX::MESH::EDITING::editMeshNode;
using point3f = NUX::MATH::point3<float>;

namespace {

void computeField(const editMeshNode& mesh, float radius, NUX::MESH::ALGO::SURFACE::curvatureDescriptor& field,
                  std::vector<std::uint32_t>& vertices)
{
    // The estimate needs the adjacency: with a stale one it works on a copy,
    // so that the caller's mesh stays as it was.
    const editMesh& m = *mesh.getEditMesh();
    if (m.getNeedUpdateEVEF()) {
        editMesh copy = m;
        NUX::MESH::ALGO::SURFACE::computeCurvature(copy, field, radius);
    } else {
        NUX::MESH::ALGO::SURFACE::computeCurvatureOf(m, field, radius);
    }
    // The vertex list is copied out of the field, so both describe the same estimate.
    vertices.assign(field.vertices.begin(), field.vertices.end());
}

// One byte per vertex: 1 where the minimum curvature is below -threshold.
std::vector<std::uint8_t> concaveMask(const NUX::MESH::ALGO::SURFACE::curvatureDescriptor& field, double threshold)
{
    std::vector<std::uint8_t> mask(field.curvatures.size(), 0);
    // The comparison is strict: with a threshold of 0.5 a curvature of -0.6 is marked and -0.5 is
    // not. A NaN compares false and stays unmarked.
    for (std::size_t v = 0; v < mask.size(); ++v)
        mask[v] = double(field.curvatures[v].y) < -threshold ? 1 : 0;
    return mask;
}

// Grows the list as needed, so the slots can be filled in any order; a slot skipped on the way
// holds an empty mask.
void setMask(std::vector<std::vector<std::uint8_t>>& masks, std::size_t slot, std::vector<std::uint8_t> mask)
{
    if (masks.size() <= slot)
        masks.resize(slot + 1);
    masks[slot] = std::move(mask);
}

constexpr std::size_t ridgeSlot = 0;
constexpr std::size_t concaveSlot = 1;

bool fieldCovers(const NUX::MESH::ALGO::SURFACE::curvatureDescriptor& field, ulong32 vn)
{
    return field.curvatures.size() == vn;
}

// Scans all vertices and skips those not marked in used, which needs one entry per vertex. On
// equal distances the lowest index wins. With no marked vertex the result is editMesh::invalid,
// which callers must test before using it as an index.
ulong32 nearestVertex(const editMesh& m, const point3f& p, const std::vector<std::uint8_t>& used)
{
    ulong32 best = editMesh::invalid;
    float bestD = std::numeric_limits<float>::max();
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (!used[v])
            continue;
        const float d = m.vPos(v).distanceSquared(p);
        if (d < bestD) {
            bestD = d;
            best = v;
        }
    }
    return best;
}

} // namespace

void meshFeaturesDescriptor::clear()
{
    // Swapping with empty containers frees the memory as well, which matters for data sized by the
    // number of vertices.
    std::vector<std::uint32_t>().swap(firstVertices);
    firstCurvature = NUX::MESH::ALGO::SURFACE::curvatureDescriptor();
    std::vector<std::vector<std::uint8_t>>().swap(firstMasks);
    std::vector<std::uint32_t>().swap(secondVertices);
    secondCurvature = NUX::MESH::ALGO::SURFACE::curvatureDescriptor();
    std::vector<std::vector<std::uint8_t>>().swap(secondMasks);
    NUX::wstring().swap(name);
}

void marginLinePrecomputeData::clear()
{
    meshFeaturesDescriptor::clear();
    std::vector<std::uint8_t>().swap(jawVertexMask);
    std::vector<std::vector<std::uint8_t>>().swap(toothVertexMasks);
    std::vector<NUX::MESH::EDITING::MODIFIER::polylineDescriptor>().swap(inputPolylines);
    std::vector<NUX::MESH::EDITING::MODIFIER::polylineDescriptor>().swap(outlines);
    std::vector<std::vector<std::uint64_t>>().swap(indexPairs);
    std::vector<std::vector<std::uint32_t>>().swap(indices);
}

bool smartMarginLineDetection::compute(NUX::MESH::EDITING::editMeshNode& mesh, const marginLinePrecomputeData& data,
                                       const polylineDescriptor& input, unsigned int jaw, unsigned int index_,
                                       std::vector<unsigned int>& indices)
{
    // This form drops the line and the pairs and hands back just the loop's vertex indices.
    polylineDescriptor output;
    indexPairs pairs;
    const bool found = compute(mesh, data, input, jaw, index_, output, pairs, indices);
    return found && !indices.empty();
}

bool smartMarginLineDetection::compute(NUX::MESH::EDITING::editMeshNode& mesh, const marginLinePrecomputeData& data,
                                       const polylineDescriptor& input, unsigned int jaw, unsigned int index_,
                                       polylineDescriptor& output, indexPairs& pairs,
                                       std::vector<unsigned int>& indices)
{
    // Only the addresses are kept. filterByInverseCurvature reads precompute later, so the data
    // must live as long as this object may be asked to filter.
    mesh_ = &mesh;
    precompute = &data;
    flags[mesioDistalFlag] = false;
    labels[2] = "Lower Jaw";
    if (jaw == 0)
        labels[2] = "Upper Jaw";
    index = index_;
    inputLine = input;
    // The previous results go first, since the delegate returns early in several cases and would
    // otherwise leave an older line to be taken as the new one.
    resultLine.clear();
    resultPairs.clear();
    resultIndices.clear();
    computeMarginLineDelegate();
    output = resultLine;
    pairs = resultPairs;
    indices = resultIndices;
    return !resultLine.controlPoints.empty();
}


void meshFeaturesDescriptor::precomputeCurvature(const editMeshNode& mesh)
{
    // Radius 0 here, neighbourhoodRadius in precomputeNCurvature: the two fields describe the same
    // vertices at two scales, and the delegate averages them.
    computeField(mesh, 0.0f, firstCurvature, firstVertices);
}

void meshFeaturesDescriptor::precomputeRidges(const editMeshNode&, const double& ridge)
{
    // Reads the stored field, not the mesh, so precomputeCurvature has to run before; otherwise
    // the mask is empty. The same order holds for the N methods and the second field.
    setMask(firstMasks, ridgeSlot, concaveMask(firstCurvature, ridge));
}

void meshFeaturesDescriptor::precomputeCurvC(const double& curvature)
{
    setMask(firstMasks, concaveSlot, concaveMask(firstCurvature, curvature));
}

void meshFeaturesDescriptor::precomputeNCurvature(const editMeshNode& mesh)
{
    computeField(mesh, neighbourhoodRadius, secondCurvature, secondVertices);
}

void meshFeaturesDescriptor::precomputeNRidges(const editMeshNode&, const double& ridge)
{
    setMask(secondMasks, ridgeSlot, concaveMask(secondCurvature, ridge));
}

void meshFeaturesDescriptor::precomputeNCurvC(const double& curvature)
{
    setMask(secondMasks, concaveSlot, concaveMask(secondCurvature, curvature));
}

// Returns 0 when ready, 1 without mesh or data, and 2 when either field does not have one value
// per vertex. Only the sizes are compared, so a field from another mesh with as many vertices
// passes.
int smartMarginLineDetection::initPrecompute()
{
    if (mesh_ == nullptr || precompute == nullptr)
        return 1;
    const ulong32 vn = mesh_->vn();
    if (!fieldCovers(precompute->firstCurvature, vn) || !fieldCovers(precompute->secondCurvature, vn))
        return 2;
    return 0;
}

void smartMarginLineDetection::computeMarginLineDelegate()
{
    if (initPrecompute() != 0) {
        std::printf("smartMarginLineDetection::computeMarginLineDelegate: %s tooth %u: no curvature precomputed "
                    "for this mesh, no line detected\n",
                    labels[2].c_str(), index);
        return;
    }
    if (inputLine.controlPoints.empty())
        return;
    const editMesh& m = *mesh_->getEditMesh();
    const ulong32 nv = m.vn(), nf = m.fn();

    // Vertices on live faces, and the vertex rings through the faces.
    const bool ownRing = !sharedRings || sharedRings->size() != nv;
    // Shared rings spare the rebuilding for each tooth, but serve only if they have one entry per
    // vertex. ownRings is declared out here because ring may refer to it until the end of the
    // method.
    std::vector<std::vector<ulong32>> ownRings;
    if (ownRing)
        ownRings = NUX::MESH::ALGO::SMOOTHING::vertexRings(m);
    const std::vector<std::vector<ulong32>>& ring = ownRing ? ownRings : *sharedRings;
    // A vertex with an empty ring lies on no face. It can neither be the seed nor get a label, so
    // stray points do not affect the result.
    std::vector<std::uint8_t> used(nv, 0);
    for (ulong32 v = 0; v < nv; ++v)
        used[v] = ring[v].empty() ? 0 : 1;

    // Sphere around the input points: their centre, with a radius that covers
    // a crown whose mesio-distal points they are (twice that without the
    // sphere filter).
    point3f centre(0.0f, 0.0f, 0.0f);
    for (const auto& cp : inputLine.controlPoints)
        centre += cp.position;
    centre = centre / float(inputLine.controlPoints.size());
    float spread = 0.0f;
    for (const auto& cp : inputLine.controlPoints)
        spread = std::max(spread, cp.position.distance(centre));
    // A single input point has spread 0, and the minimum radius then gives the crown room to
    // flood.
    float radius = std::max(sphereRadiusFactor * spread, minimumSphereRadius);
    if (!flags[sphereFilterFlag])
        radius *= 2.0f;
    point7 = centre;

    // The centre of the points usually floats off the surface, so the flood needs the nearest
    // vertex that lies on a face.
    const ulong32 seed = nearestVertex(m, centre, used);
    if (seed == editMesh::invalid)
        return;

    // Marker-controlled watershed over the concavity: the crown floods from
    // the seed, the rest of the mesh from every vertex outside the sphere (or
    // outside the vertex mask), both in order of increasing concavity, so the
    // two meet on the crest of the crease between crown and gum even where
    // the crease is faint.
    const auto& k1 = precompute->firstCurvature.curvatures;
    const auto& k2 = precompute->secondCurvature.curvatures;
    // A mask of another size is ignored, as its entries could not be matched to the vertices.
    const bool useMask = flags[vertexMaskFlag] && vertexMask.size() == nv;
    enum : std::uint8_t { unset = 0, crown = 1, outside = 2 };
    std::vector<std::uint8_t> label(nv, unset);
    using entry = std::pair<float, ulong32>;
    // With std::greater the lowest height leaves first. Equal heights are ordered by vertex index,
    // so the same input gives the same line.
    std::priority_queue<entry, std::vector<entry>, std::greater<entry>> front;
    auto height = [&](ulong32 v) {
        // Concave spots have negative curvature, so the sign is turned to make creases high:
        // values of -0.8 and -0.4 give a height of 0.6.
        const float h = -0.5f * (k1[v].y + k2[v].y);
        return std::isfinite(h) ? h : 0.0f; // keeps the queue's order well defined
    };
    // Two input points are the crown's mesio-distal (contact) points: what
    // lies beyond either of them along their line belongs to the neighbours.
    const bool twoPoints = inputLine.controlPoints.size() == 2 && spread > 0.0f;
    // With two points the centre is their midpoint and spread half their distance, so dividing by
    // 2 * spread gives a unit vector. For points at x = 0 and x = 8 the centre is 4, spread 4 and
    // md (1, 0, 0); a vertex is beyond when it is more than 4 + contactClearance from the centre
    // along x. The test spread > 0 avoids a division by zero for coinciding points.
    const point3f md = twoPoints ? (inputLine.controlPoints[1].position - inputLine.controlPoints[0].position) /
                                       (2.0f * spread)
                                 : point3f(0.0f, 0.0f, 0.0f);
    auto beyondContacts = [&](ulong32 v) {
        return twoPoints && std::fabs((m.vPos(v) - centre).dot(md)) > spread + contactClearance;
    };
    for (ulong32 v = 0; v < nv; ++v) {
        if (!used[v])
            continue;
        if (m.vPos(v).distance(centre) > radius || beyondContacts(v) || (useMask && vertexMask[v] == 0))
            label[v] = outside;
    }
    // Only outside vertices next to the rest can flood anything: the others
    // would leave the queue without labelling a vertex.
    for (ulong32 v = 0; v < nv; ++v) {
        if (label[v] != outside)
            continue;
        for (ulong32 w : ring[v])
            if (label[w] != outside) {
                front.emplace(height(v), v);
                break;
            }
    }
    // The sphere, the contact limits or the mask may already have claimed the seed. The crown then
    // has nowhere to start from, and no line is given.
    if (label[seed] != unset) {
        std::printf("smartMarginLineDetection::computeMarginLineDelegate: %s tooth %u: the crown's seed lies "
                    "outside the allowed vertices\n",
                    labels[2].c_str(), index);
        return;
    }
    // The crown floods from the patch of surface nearest to the centre, not
    // a single vertex: the nearest point of a posterior crown is often in a
    // fissure, which alone would hold the crown front back.
    const float seedReach = m.vPos(seed).distance(centre) + seedPatchRadius;
    for (ulong32 v = 0; v < nv; ++v)
        if (used[v] && label[v] == unset && m.vPos(v).distance(centre) <= seedReach) {
            label[v] = crown;
            front.emplace(height(v), v);
        }
    // A vertex gets its label when first reached and is queued at that moment, so it enters the
    // queue once and the loop ends. The lowest vertex spreads first, so both fronts fill the flat
    // areas before either climbs a crease, and the label arriving first there stays.
    while (!front.empty()) {
        const ulong32 v = front.top().second;
        front.pop();
        for (ulong32 w : ring[v])
            if (label[w] == unset) {
                label[w] = label[v];
                front.emplace(height(w), w);
            }
    }
    // Vertices no front reached, such as those of a separate piece of mesh, stay unset and count
    // as not crown.
    std::vector<std::uint8_t> region(nv, 0);
    for (ulong32 v = 0; v < nv; ++v)
        region[v] = label[v] == crown ? 1 : 0;

    // Directed edges of the faces wholly inside the region; those without
    // their reverse form the region's border.
    std::map<std::pair<ulong32, ulong32>, ulong32> halfEdges;
    for (ulong32 f = 0; f < nf; ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const ulong32 n = m.F2VNUM(f);
        bool inside = n >= 3;
        for (ulong32 i = 0; i < n && inside; ++i)
            inside = region[m.F2V(f, i)] != 0;
        if (!inside)
            continue;
        for (ulong32 i = 0; i < n; ++i)
            halfEdges[{m.F2V(f, i), m.F2V(f, (i + 1) % n)}] = f;
    }
    // A multimap, because a border that touches itself at a vertex has several edges starting
    // there.
    std::multimap<ulong32, std::pair<ulong32, ulong32>> next; // start -> (end, face)
    for (const auto& [e, f] : halfEdges)
        if (halfEdges.find({e.second, e.first}) == halfEdges.end())
            next.emplace(e.first, std::make_pair(e.second, f));

    // Chain the border into loops; the longest is the margin (the others
    // circle concave pits inside the crown, such as fissures).
    std::vector<ulong32> bestLoop, bestFaces;
    float bestLength = 0.0f;
    while (!next.empty()) {
        std::vector<ulong32> loop, faces;
        auto it = next.begin();
        const ulong32 start = it->first;
        ulong32 v = start;
        float length = 0.0f;
        // Follows the edges from end to start until the walk is back at its first vertex or finds
        // no edge to go on with. Each edge is removed when used, so the outer loop always
        // finishes.
        while (it != next.end()) {
            // The pair is copied before the erase, which invalidates the iterator.
            const auto [to, face] = it->second;
            next.erase(it);
            loop.push_back(v);
            faces.push_back(face);
            length += m.vPos(v).distance(m.vPos(to));
            v = to;
            if (v == start)
                break;
            it = next.find(v);
        }
        // Chains that did not close, or have fewer than three vertices, are dropped. Length is
        // measured in space, not in number of vertices, so a finely meshed pit does not beat the
        // margin.
        if (v == start && loop.size() >= 3 && length > bestLength) {
            bestLength = length;
            bestLoop = std::move(loop);
            bestFaces = std::move(faces);
        }
    }

    // The member now holds the crown's region in place of any mask given before, and it does so
    // even when no loop was found.
    vertexMask = region;
    if (bestLoop.empty())
        return;
    for (std::size_t i = 0; i < bestLoop.size(); ++i) {
        // Each control point sits exactly on a vertex and carries the face inside the region whose
        // border edge starts there.
        resultLine.controlPoints.emplace_back(m.vPos(bestLoop[i]), bestFaces[i], 0u);
        resultIndices.push_back(bestLoop[i]);
        // The modulo closes the ring: for four vertices the last pair joins number 3 to number 0,
        // while the line itself does not repeat its first point.
        resultPairs.emplace_back(bestLoop[i], bestLoop[(i + 1) % bestLoop.size()]);
    }
}

bool smartMarginLineDetection::filterByInverseCurvature(const editMeshNode& mesh, const polylineDescriptor& line,
                                                        bool inverse, const NUX::wstring&, std::vector<float>& values,
                                                        std::vector<std::uint8_t>& keep)
{
    // The defaults are set before any test, so a false result with no curvature at hand leaves all
    // points kept with value 0.
    values.assign(line.controlPoints.size(), 0.0f);
    keep.assign(line.controlPoints.size(), 1);
    const editMesh& m = *mesh.getEditMesh();
    if (precompute == nullptr || precompute->firstCurvature.curvatures.size() != m.vn() || m.vn() == 0)
        return false;
    // Only vertices of live faces may be matched, so a point is not compared with the curvature of
    // a stray vertex.
    std::vector<std::uint8_t> used(m.vn(), 0);
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i)
                used[m.F2V(f, i)] = 1;
    for (std::size_t i = 0; i < line.controlPoints.size(); ++i) {
        const ulong32 v = nearestVertex(m, line.controlPoints[i].position, used);
        if (v == editMesh::invalid)
            return false;
        const float k = precompute->firstCurvature.curvatures[v].y;
        values[i] = inverse ? -k : k;
        // A point is kept when its value is negative. Curvature -0.3 is kept without inverse; with
        // inverse it becomes 0.3 and is rejected, while 0.3 is kept. Exactly 0 is rejected either
        // way.
        keep[i] = values[i] < 0.0f ? 1 : 0;
    }
    return true;
}
