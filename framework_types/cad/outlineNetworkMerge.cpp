/*
 * Turns tooth outlines, or ready face masks, into regions that share no face, and reads the border
 * loops of those regions back as polylines. Both entry points end in the same two steps: resolve
 * settles each face on at most one tooth, and fillResult writes loops and cycles from the settled
 * masks. Within resolve, the owner array and the masks hold the same assignment in two forms, so a
 * step that edits one has to bring the other in line before the next step reads it. Everything is
 * indexed by face or vertex slot and needs current edge adjacency, which is why both entry points
 * fetch that first.
 */
#include "framework_types/cad/outlineNetworkMerge.h"

#include "framework_types/cad/surfaceRegions.h"

#include <algorithm>
#include <iostream>
#include <limits>

namespace NUX::CADENGINE {

using MATH::point3;
using MESH::editMesh;
namespace R = REGIONS;
// Means gum in owner, not yet reached in label, and undecided in vertexOwner and keeper.
static constexpr ulong32 none = editMesh::invalid;

namespace {

using mask_t = std::vector<std::uint8_t>;

// The plain mean of the corners, not the area centre of a polygon.
point3<float> centroid(const editMesh& m, ulong32 f)
{
    point3<float> c(0, 0, 0);
    for (ulong32 i = 0; i < m.F2VNUM(f); ++i) c += m.vPos(m.F2V(f, i));
    return c / float(m.F2VNUM(f));
}

// Squared distance to the nearest point, enough for comparing. With no points it returns the
// largest float, so a region without border points counts as deeper than one that has them.
float distanceToPoints(const point3<float>& p, const std::vector<point3<float>>& pts)
{
    float best = std::numeric_limits<float>::max();
    for (const auto& q : pts) best = std::min(best, p.distanceSquared(q));
    return best;
}

// The mesh itself when its adjacency is current, else `copy` with it built.
const editMesh& currentAdjacency(const editMesh& mesh, editMesh& copy)
{
    // The returned reference is one of the two arguments, so the caller's copy has to outlive it.
    if (!mesh.getNeedUpdateEVEF()) return mesh;
    copy = mesh;
    copy.computeEVEF();
    return copy;
}

// Keeps the largest piece of the mask.
void keepLargestPiece(const editMesh& m, mask_t& mask)
{
    // Relies on regionPieces giving the largest piece number 0. An empty region stays empty.
    std::vector<double> areas;
    const std::vector<ulong32> piece = R::regionPieces(m, mask, areas);
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (mask[f] && piece[f] != 0) mask[f] = 0;
}

// Faces around vertex v.
template <typename F>
void forFacesAround(const editMesh& m, ulong32 v, F&& fn)
{
    // A face is reached through each of its edges at v, so a triangle is normally passed to fn
    // twice. Callbacks have to tolerate the repeat.
    for (ulong32 i = 0; i < m.vENum(v); ++i) {
        const ulong32 e = m.vE(v, i);
        if (m.isEdgeDeleted(e)) continue;
        for (ulong32 k = 0; k < m.eFNum(e); ++k) {
            const ulong32 f = m.eF(e, k);
            if (f < m.fn() && !m.isFaceDeleted(f)) fn(f);
        }
    }
}

// Vertices the region's border passes more than once.
std::vector<ulong32> pinches(const editMesh& m, const mask_t& mask)
{
    // A vertex may repeat within one loop or across two loops, so all loops are pooled and sorted
    // to bring repeats together. From 4 7 7 7 9 only 7 is returned, and once.
    std::vector<ulong32> seen, out;
    for (const auto& loop : R::regionBoundaries(m, mask)) seen.insert(seen.end(), loop.begin(), loop.end());
    std::sort(seen.begin(), seen.end());
    for (std::size_t i = 1; i < seen.size(); ++i)
        if (seen[i] == seen[i - 1] && (out.empty() || out.back() != seen[i])) out.push_back(seen[i]);
    return out;
}

} // namespace

// Each mask is either an empty vector or one byte per face slot, and borders has one entry per
// mask. The order matters: overlaps are settled first, then stray pieces become gum, enclosed gum
// is filled, touching regions are parted, and pinches go last because parting can create new ones.
// Empty vectors stay empty throughout, which fillResult uses to tell an absent tooth from a region
// that shrank to nothing.
void outlineNetworkMerge::resolve(const editMesh& m, std::vector<mask_t>& masks,
                                  const std::vector<std::vector<point3<float>>>& borders) const
{
    const std::size_t n = masks.size();
    const ulong32 fn = m.fn();
    // Contested faces go to the tooth they lie deeper inside.
    std::vector<ulong32> owner(fn, none);
    for (ulong32 f = 0; f < fn; ++f) {
        ulong32 first = none;
        bool contested = false;
        for (std::size_t t = 0; t < n; ++t) {
            if (masks[t].empty() || !masks[t][f]) continue;
            if (first == none) first = ulong32(t);
            else contested = true;
        }
        if (!contested) {
            owner[f] = first;
            continue;
        }
        const point3<float> c = centroid(m, f);
        // Starting below zero lets a face whose centre lies on a border point still find an owner.
        // With borders 2 and 3 units away the values are 4 and 9, so the second tooth gets the
        // face; a tie stays with the lower index.
        float deepest = -1;
        for (std::size_t t = 0; t < n; ++t) {
            if (masks[t].empty() || !masks[t][f]) continue;
            const float d = distanceToPoints(c, borders[t]);
            if (d > deepest) {
                deepest = d;
                owner[f] = ulong32(t);
            }
        }
    }
    // Copies owner into the mask of tooth t, overwriting whatever the mask held.
    auto rebuild = [&](std::size_t t) {
        for (ulong32 f = 0; f < fn; ++f) masks[t][f] = owner[f] == t ? 1 : 0;
    };
    // Gives faces the mask has lost back to the gum. Faces a mask gained would go unnoticed, so
    // between rebuild and release a mask may only shrink.
    auto release = [&](std::size_t t) {
        for (ulong32 f = 0; f < fn; ++f)
            if (owner[f] == t && !masks[t][f]) owner[f] = none;
    };
    auto onePiece = [&]() {
        for (std::size_t t = 0; t < n; ++t) {
            if (masks[t].empty()) continue;
            rebuild(t);
            keepLargestPiece(m, masks[t]);
            release(t);
        }
    };
    // Runs before the gum is split into pieces, so that scraps cut off from their tooth already
    // count as gum and can go to the tooth around them.
    onePiece();
    // Pieces of gum apart from the main gum and touching one tooth alone are
    // enclosed by it (pits the outline went around).
    {
        mask_t gum(fn, 0);
        for (ulong32 f = 0; f < fn; ++f) gum[f] = owner[f] == none && !m.isFaceDeleted(f) ? 1 : 0;
        std::vector<double> areas;
        const std::vector<ulong32> piece = R::regionPieces(m, gum, areas);
        // For each gum piece, the first tooth found across an edge; several is set once a second
        // tooth turns up. Contact at a corner alone does not count.
        std::vector<ulong32> touching(areas.size(), none);
        std::vector<std::uint8_t> several(areas.size(), 0);
        for (ulong32 f = 0; f < fn; ++f) {
            if (!gum[f]) continue;
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
                const ulong32 e = m.F2E(f, i);
                if (e >= m.en()) continue;
                for (ulong32 k = 0; k < m.eFNum(e); ++k) {
                    const ulong32 o = owner[m.eF(e, k)];
                    if (o == none) continue;
                    if (touching[piece[f]] == none) touching[piece[f]] = o;
                    else if (touching[piece[f]] != o) several[piece[f]] = 1;
                }
            }
        }
        // Piece 0, the largest, is exempt: with a single tooth on the jaw the main gum also
        // touches just that one and would be swallowed whole. A piece that touches no tooth stays
        // gum.
        for (ulong32 f = 0; f < fn; ++f)
            if (gum[f] && piece[f] != 0 && !several[piece[f]] && touching[piece[f]] != none)
                owner[f] = touching[piece[f]];
    }
    // Gum between touching teeth.
    for (std::uint32_t ring = 0; ring < bandRings; ++ring) {
        // Contact is looked for at vertices rather than edges, so two regions that meet in a
        // single corner are parted as well.
        std::vector<ulong32> vertexOwner(m.vn(), none);
        std::vector<std::uint8_t> shared(m.vn(), 0);
        for (ulong32 f = 0; f < fn; ++f) {
            if (owner[f] == none || m.isFaceDeleted(f)) continue;
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
                const ulong32 v = m.F2V(f, i);
                if (vertexOwner[v] == none) vertexOwner[v] = owner[f];
                else if (vertexOwner[v] != owner[f]) shared[v] = 1;
            }
        }
        // One-sided: the region with most faces round a shared vertex keeps
        // them (the first such on a tie) and the others give theirs to the
        // gum, so that the band opens on one side of the contact only.
        std::vector<ulong32> keeper(m.vn(), none);
        std::vector<std::pair<ulong32, int>> counts;
        for (ulong32 v = 0; v < m.vn(); ++v) {
            // Without oneSidedBand the keeper stays none, which no owned face matches, so in the
            // test below all sides release their faces at a shared vertex.
            if (!shared[v] || !oneSidedBand) continue;
            counts.clear();
            // Triangles are counted twice here, for all regions alike, so the comparison holds:
            // four triangles against two give 8 against 4.
            forFacesAround(m, v, [&](ulong32 f) {
                if (owner[f] == none) return;
                auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == owner[f]; });
                if (it == counts.end()) counts.emplace_back(owner[f], 1);
                else ++it->second;
            });
            int most = -1;
            for (const auto& [o, c] : counts)
                if (c > most) most = c, keeper[v] = o;
        }
        std::vector<ulong32> next = owner;
        for (ulong32 f = 0; f < fn; ++f) {
            if (owner[f] == none || m.isFaceDeleted(f)) continue;
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
                const ulong32 v = m.F2V(f, i);
                // One failing corner is enough, so a face its region keeps at one shared vertex
                // can still be lost at another.
                if (shared[v] && keeper[v] != owner[f]) next[f] = none;
            }
        }
        owner = std::move(next);
    }
    // One piece without pinched corners.
    for (std::size_t t = 0; t < n; ++t) {
        if (masks[t].empty()) continue;
        rebuild(t);
        // Clearing the faces round a pinch can split the region or pinch it elsewhere, hence the
        // repeated search. The limit bounds the work; a region still pinched after six passes is
        // left so.
        for (int pass = 0; pass < 6; ++pass) {
            keepLargestPiece(m, masks[t]);
            const std::vector<ulong32> pinched = pinches(m, masks[t]);
            if (pinched.empty()) break;
            for (ulong32 v : pinched) forFacesAround(m, v, [&](ulong32 f) { masks[t][f] = 0; });
        }
        // If the last pass ended by clearing faces, the region may have fallen apart since its
        // pieces were last checked.
        keepLargestPiece(m, masks[t]);
        release(t);
    }
    for (std::size_t t = 0; t < n; ++t)
        if (!masks[t].empty()) rebuild(t);
}

namespace {

// An outline with neither a mask nor fallback points gets no cycle, so cycle numbers can lag
// behind outline numbers and cycleOutline maps them back.
void fillResult(const editMesh& m, const std::vector<mask_t>& masks,
                const std::vector<outlineNetworkMergeResult::polylineDescriptor>& fallback, bool verbose,
                outlineNetworkMergeResult& r)
{
    for (std::size_t t = 0; t < masks.size(); ++t) {
        const bool hasOutline = t < fallback.size() && !fallback[t].controlPoints.empty();
        if (masks[t].empty() && !hasOutline) continue;
        std::vector<std::vector<ulong32>> loops;
        if (!masks[t].empty()) loops = R::regionBoundaries(m, masks[t]);
        mergeMultiplePolylineDescriptor::cycle cycle;
        // No loops also covers a mask of full size without any face set, which gets a cycle even
        // without a fallback. The empty vertex list keeps polylineVertices in step with polylines,
        // since cycles store indices valid for both.
        if (loops.empty()) {
            r.enclosingNothing.push_back(std::uint32_t(t));
            if (verbose) std::cout << "outlineNetworkMerge outline " << t << " encloses nothing\n";
            cycle.polylines.push_back(std::uint32_t(r.polylines.size()));
            r.polylines.push_back(hasOutline ? fallback[t] : outlineNetworkMergeResult::polylineDescriptor());
            r.polylineVertices.emplace_back();
        }
        for (const auto& loop : loops) {
            outlineNetworkMergeResult::polylineDescriptor line;
            for (ulong32 v : loop) {
                unsigned int face = outlineNetworkMergeResult::polylineDescriptor::polylineControlPoint::invalidFace;
                // Ties the control point to a face inside the region; of several round the vertex,
                // the last one visited stays.
                forFacesAround(m, v, [&](ulong32 f) {
                    if (masks[t][f]) face = f;
                });
                line.controlPoints.emplace_back(m.vPos(v), face, 0u);
            }
            cycle.polylines.push_back(std::uint32_t(r.polylines.size()));
            r.polylines.push_back(std::move(line));
            r.polylineVertices.push_back(loop);
        }
        r.cycles.push_back(std::move(cycle));
        r.cycleOutline.push_back(std::uint32_t(t));
    }
    r.regions = masks;
}

} // namespace

// Each outline becomes a loop of mesh edges, seeds the faces on its inner side, and all seeds grow
// together up to the cut edges. An outline with points but no loop keeps an empty mask and ends up
// in enclosingNothing.
bool outlineNetworkMerge::operator()(const MESH::EDITING::editMeshNode& mesh,
                                     const std::vector<polylineDescriptor>& outlines,
                                     outlineNetworkMergeResult& result) const
{
    result = outlineNetworkMergeResult();
    // The mesh is only read; it is copied only to build a stale adjacency.
    editMesh copy;
    const editMesh& m = currentAdjacency(*mesh.getEditMesh(), copy);
    if (m.liveFn() == 0) return false;
    const R::vertexLocator locator(m);
    const std::size_t n = outlines.size();
    std::vector<mask_t> masks(n);
    std::vector<std::vector<point3<float>>> borders(n);
    std::vector<std::vector<ulong32>> loops(n);
    for (std::size_t t = 0; t < n; ++t) {
        if (outlines[t].controlPoints.empty()) continue;
        for (const auto& cp : outlines[t].controlPoints) borders[t].push_back(cp.position);
        loops[t] = R::edgeLoopThrough(m, locator, borders[t], true);
    }
    // Every outline cuts; each region grows from its outline's inner side.
    const std::vector<std::uint8_t> cut = R::loopEdgeMask(m, loops);
    std::vector<ulong32> label(m.fn(), none);
    std::vector<mask_t> enclosed(n);
    const float up = crownDirection.length();
    for (std::size_t t = 0; t < n; ++t) {
        if (loops[t].empty()) continue;
        std::vector<ulong32> left, right;
        R::loopSides(m, loops[t], left, right);
        enclosed[t] = R::enclosedRegion(m, loops[t]);
        bool leftInside = true;
        if (std::any_of(enclosed[t].begin(), enclosed[t].end(), [](std::uint8_t b) { return b != 0; })) {
            std::size_t in = 0;
            for (ulong32 f : left) in += enclosed[t][f];
            // A majority vote, as the faces beside the loop need not all agree: with 25 of 40 left
            // faces enclosed, 50 >= 40 picks the left.
            leftInside = 2 * in >= left.size();
        } else {
            // The zero size is read further down as the sign that this outline does not part the
            // surface and needs the box test.
            enclosed[t].clear();
            if (up > 0) {
                // Compares the mean height of both sides along crownDirection. Its length scales
                // both alike, so it need not be normalised, and the divisor of at least 1 covers a
                // side without faces.
                double l = 0, r = 0;
                for (ulong32 f : left) l += centroid(m, f).dot(crownDirection);
                for (ulong32 f : right) r += centroid(m, f).dot(crownDirection);
                leftInside = l / double(std::max<std::size_t>(1, left.size())) >=
                             r / double(std::max<std::size_t>(1, right.size()));
            }
        }
        // A face beside two outlines stays with the one of lower index.
        for (ulong32 f : leftInside ? left : right)
            if (label[f] == none) label[f] = ulong32(t);
    }
    R::growLabels(m, cut, label);
    for (std::size_t t = 0; t < n; ++t) {
        if (loops[t].empty()) continue;
        // Where the outline alone does not part the surface, the region stays
        // near it: within its box, widened toward the occlusal side.
        MESH::meshBox box;
        for (const auto& p : borders[t]) box.add(p);
        const float margin = 1.5f;
        masks[t].assign(m.fn(), 0);
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (label[f] != t) continue;
            if (!enclosed[t].empty()) {
                // Both tests must hold: a grown face outside the enclosed part is dropped, and an
                // enclosed face that another outline's growth reached is not claimed.
                masks[t][f] = enclosed[t][f];
                continue;
            }
            const point3<float> c = centroid(m, f);
            bool near = true;
            for (int k = 0; k < 3 && near; ++k) {
                // For a direction of (0,0,2) the box grows by 16.5 towards +z and by 1.5 on the
                // other sides; without a direction it grows by 15 all round.
                const float reach = up > 0 ? margin + 15.0f * std::max(0.0f, crownDirection[k] / up) : 15.0f;
                const float reachDown = up > 0 ? margin + 15.0f * std::max(0.0f, -crownDirection[k] / up) : 15.0f;
                near = c[k] >= box.min[k] - reachDown && c[k] <= box.max[k] + reach;
            }
            masks[t][f] = near ? 1 : 0;
        }
    }
    // A face carries one label, so these masks cannot overlap; the contest by depth matters for
    // masks passed in by a caller.
    resolve(m, masks, borders);
    for (std::size_t t = 0; t < outlines.size(); ++t)
        if (outlines[t].controlPoints.empty()) masks[t].clear();
    fillResult(m, masks, outlines, verbose, result);
    return true;
}

// The masks are taken by value because resolve rewrites them.
bool outlineNetworkMerge::operator()(const MESH::EDITING::editMeshNode& mesh, std::vector<mask_t> masks,
                                     const std::vector<polylineDescriptor>& fallback,
                                     outlineNetworkMergeResult& result) const
{
    result = outlineNetworkMergeResult();
    editMesh copy;
    const editMesh& m = currentAdjacency(*mesh.getEditMesh(), copy);
    if (m.liveFn() == 0) return false;
    std::vector<std::vector<point3<float>>> borders(masks.size());
    for (std::size_t t = 0; t < masks.size(); ++t) {
        // A mask that does not fit the mesh is treated as absent, so its tooth appears only
        // through its fallback outline.
        if (masks[t].size() != m.fn()) {
            masks[t].clear();
            continue;
        }
        // Borders are taken before overlaps are settled, so depth is measured against each region
        // as it was handed in.
        for (const auto& loop : R::regionBoundaries(m, masks[t]))
            for (ulong32 v : loop) borders[t].push_back(m.vPos(v));
    }
    resolve(m, masks, borders);
    fillResult(m, masks, fallback, verbose, result);
    return true;
}

} // namespace NUX::CADENGINE
