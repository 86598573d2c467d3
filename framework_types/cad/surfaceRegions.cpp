/*
 * Turns points near a mesh into paths or loops along its edges, and loops into sets of faces.
 * vertexLocator snaps each point to a vertex, edgeLoopThrough joins the vertices by shortest edge
 * paths, and the region functions mark loop edges as cuts and grow over shared edges without
 * crossing one. The face masks that result can go on to regionBoundaries, regionPieces and
 * extractFaces. Masks and labels hold one entry per face and cuts one per edge, so they fit only
 * the mesh they were made for. The walks read the mesh's edge and face adjacency, which must be up
 * to date.
 */
#include "framework_types/cad/surfaceRegions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <unordered_map>

namespace NUX::CADENGINE::REGIONS {

using MESH::editMesh;
using MESH::point3f;
static constexpr ulong32 none = editMesh::invalid;

// --- vertexLocator ------------------------------------------------------------

vertexLocator::vertexLocator(const editMesh& mesh) : mesh_(mesh)
{
    MESH::meshBox box;
    ulong32 live = 0;
    for (ulong32 v = 0; v < mesh.vn(); ++v)
        if (!mesh.isVertDeleted(v)) {
            box.add(mesh.vPos(v));
            ++live;
        }
    // Without live vertices the grid stays empty and nearest() returns none.
    if (live == 0) return;
    const point3f ext = box.max - box.min;
    // The padding gives a flat mesh some volume, so the cell size does not collapse. 4000 vertices
    // in a box of 10 by 10 by 10 give cells about 1 wide, 10 along each axis.
    const double volume = std::max(1e-9, double(ext.x + 1e-3f) * double(ext.y + 1e-3f) * double(ext.z + 1e-3f));
    // About four vertices per cell.
    cell_ = float(std::max(1e-4, std::cbrt(volume * 4.0 / double(live))));
    origin_ = box.min;
    for (int c = 0; c < 3; ++c) dims_[c] = std::max(1, int(std::floor(ext[c] / cell_)) + 1);
    const std::size_t cells = std::size_t(dims_[0]) * std::size_t(dims_[1]) * std::size_t(dims_[2]);
    std::vector<ulong32> cellOf(mesh.vn(), none);
    // A counting sort: start_ first holds each cell's count one place further on, then the running
    // sums, so cell c owns the items from start_[c] up to, but not including, start_[c + 1].
    // Counts 2, 0, 3 become 0, 2, 2, 5.
    start_.assign(cells + 1, 0);
    for (ulong32 v = 0; v < mesh.vn(); ++v) {
        if (mesh.isVertDeleted(v)) continue;
        const point3f q = mesh.vPos(v) - origin_;
        int i[3];
        // The clamp catches a vertex on the upper face of the box that rounding would put one cell
        // too far.
        for (int c = 0; c < 3; ++c) i[c] = std::clamp(int(std::floor(q[c] / cell_)), 0, dims_[c] - 1);
        cellOf[v] = ulong32((std::size_t(i[2]) * dims_[1] + i[1]) * dims_[0] + i[0]);
        ++start_[cellOf[v] + 1];
    }
    for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
    items_.resize(live);
    // A copy that advances as the cells fill; start_ itself must stay intact for nearest().
    std::vector<ulong32> fill(start_.begin(), start_.end() - 1);
    for (ulong32 v = 0; v < mesh.vn(); ++v)
        if (cellOf[v] != none) items_[fill[cellOf[v]]++] = v;
}

// Searches the grid in cubic shells of growing r around the cell of p; a point outside the box
// starts from the closest border cell. Of equally near vertices the first one met is returned.
ulong32 vertexLocator::nearest(const point3f& p) const
{
    if (items_.empty()) return none;
    const point3f q = p - origin_;
    int centre[3];
    for (int c = 0; c < 3; ++c) centre[c] = std::clamp(int(std::floor(q[c] / cell_)), 0, dims_[c] - 1);
    float best = std::numeric_limits<float>::max();
    ulong32 found = none;
    const int maxRing = std::max({dims_[0], dims_[1], dims_[2]});
    // A hit at r 0 need not be final, since a vertex just across the cell wall may be nearer. The
    // search goes on until the best distance is at most r cells.
    for (int r = 0; r <= maxRing; ++r) {
        for (int z = centre[2] - r; z <= centre[2] + r; ++z) {
            if (z < 0 || z >= dims_[2]) continue;
            for (int y = centre[1] - r; y <= centre[1] + r; ++y) {
                if (y < 0 || y >= dims_[1]) continue;
                for (int x = centre[0] - r; x <= centre[0] + r; ++x) {
                    if (x < 0 || x >= dims_[0]) continue;
                    // Keeps to the shell itself; the cells inside it were read at smaller r.
                    if (std::max({std::abs(x - centre[0]), std::abs(y - centre[1]), std::abs(z - centre[2])}) != r)
                        continue;
                    const std::size_t c = (std::size_t(z) * dims_[1] + y) * dims_[0] + x;
                    for (ulong32 k = start_[c]; k < start_[c + 1]; ++k) {
                        const float d = mesh_.vPos(items_[k]).distanceSquared(p);
                        if (d < best) {
                            best = d;
                            found = items_[k];
                        }
                    }
                }
            }
        }
        // Every cell of the next ring lies at least r cells away from p's cell.
        if (found != none && std::sqrt(best) <= float(r) * cell_) break;
    }
    return found;
}

// --- shortest paths -----------------------------------------------------------

namespace {

// Looks through the edges around a, skipping deleted ones, and returns none when a and b share no
// live edge.
ulong32 edgeBetween(const editMesh& m, ulong32 a, ulong32 b)
{
    for (ulong32 i = 0; i < m.vENum(a); ++i) {
        const ulong32 e = m.vE(a, i);
        if (!m.isEdgeDeleted(e) && m.getOppositeVertexFromEdge(a, e) == b) return e;
    }
    return none;
}

// An edge whose faces are all deleted does not count even if it still exists itself, so paths stay
// on the live surface.
bool edgeLive(const editMesh& m, ulong32 e)
{
    if (m.isEdgeDeleted(e)) return false;
    for (ulong32 k = 0; k < m.eFNum(e); ++k)
        if (!m.isFaceDeleted(m.eF(e, k))) return true;
    return false;
}

// A* search state reused between the searches of one loop.
struct pathSearch {
    const editMesh& m;
    std::vector<float> dist;
    // stamp tells which search last wrote dist and from for a vertex. A new search just raises
    // round and need not clear arrays as long as the mesh; 0 means never touched.
    std::vector<ulong32> from, stamp;
    ulong32 round = 0;

    explicit pathSearch(const editMesh& mesh)
        : m(mesh), dist(mesh.vn()), from(mesh.vn(), none), stamp(mesh.vn(), 0)
    {
    }

    // Vertices after s up to and including t; empty when t cannot be reached.
    bool run(ulong32 s, ulong32 t, std::vector<ulong32>& out)
    {
        ++round;
        using item = std::pair<float, ulong32>;
        // A* ordered by the length so far plus the straight distance to t. No edge path is shorter
        // than the straight distance, so the path to t is the shortest one when t is taken from
        // the queue.
        std::priority_queue<item, std::vector<item>, std::greater<item>> open;
        const point3f target = m.vPos(t);
        stamp[s] = round;
        dist[s] = 0;
        from[s] = none;
        open.push({m.vPos(s).distance(target), s});
        while (!open.empty()) {
            const auto [f, v] = open.top();
            open.pop();
            if (v == t) break;
            // The tolerance absorbs the rounding from adding and subtracting the straight
            // distance. An outdated entry that slips through costs time but does not change the
            // result.
            if (f - m.vPos(v).distance(target) > dist[v] + 1e-6f) continue; // stale entry
            for (ulong32 i = 0; i < m.vENum(v); ++i) {
                const ulong32 e = m.vE(v, i);
                if (!edgeLive(m, e)) continue;
                const ulong32 w = m.getOppositeVertexFromEdge(v, e);
                const float d = dist[v] + m.vPos(v).distance(m.vPos(w));
                if (stamp[w] != round || d < dist[w]) {
                    stamp[w] = round;
                    dist[w] = d;
                    from[w] = v;
                    open.push({d + m.vPos(w).distance(target), w});
                }
            }
        }
        // Nothing is appended on failure. On success the chain is read back from t and reversed; s
        // is left out because the caller's list already ends with it.
        if (stamp[t] != round) return false;
        std::vector<ulong32> back;
        for (ulong32 v = t; v != s; v = from[v]) back.push_back(v);
        out.insert(out.end(), back.rbegin(), back.rend());
        return true;
    }
};

// Cuts out the detours: while a vertex repeats, of the two loops it closes
// the shorter one goes.
void removeRepeats(std::vector<ulong32>& loop, bool closed)
{
    // A cut shifts the positions stored in seen, so the scan starts over with a fresh map. It ends
    // because each cut removes at least one vertex.
    for (bool again = true; again;) {
        again = false;
        std::unordered_map<ulong32, std::size_t> seen;
        for (std::size_t j = 0; j < loop.size(); ++j) {
            const auto [it, fresh] = seen.emplace(loop[j], j);
            if (fresh) continue;
            // In the closed loop 5, 1, 2, 1, 7, 8 the 1 repeats at i 1 and j 3: inner is 2 and
            // outer 4, so 1, 2 goes and 5, 1, 7, 8 stays. An open path drops the inner part
            // whatever its length, as it must keep both ends.
            const std::size_t i = it->second, inner = j - i, outer = loop.size() - inner;
            if (closed && inner > outer)
                loop = std::vector<ulong32>(loop.begin() + std::ptrdiff_t(i), loop.begin() + std::ptrdiff_t(j));
            else
                loop.erase(loop.begin() + std::ptrdiff_t(i), loop.begin() + std::ptrdiff_t(j));
            again = true;
            break;
        }
    }
}

} // namespace

// Returns an empty list when fewer than two hits remain, a leg has no path or the result is too
// short. A closed loop does not repeat its first vertex at the end. Two points whose paths there
// and back coincide give no ring: a, b, c, b collapses to a, b and is rejected.
std::vector<ulong32> edgeLoopThrough(const editMesh& mesh, const vertexLocator& locator,
                                     const std::vector<point3f>& points, bool closed)
{
    std::vector<ulong32> hits;
    for (const point3f& p : points) {
        const ulong32 v = locator.nearest(p);
        // Neighbouring points can snap to one vertex, which would make an empty leg: hits 4, 4, 9,
        // 4 become 4, 9, 4, and 4, 9 for a closed loop.
        if (v != none && (hits.empty() || hits.back() != v)) hits.push_back(v);
    }
    if (closed)
        while (hits.size() > 1 && hits.back() == hits.front()) hits.pop_back();
    if (hits.size() < 2) return {};
    pathSearch search(mesh);
    std::vector<ulong32> loop{hits.front()};
    // A closed loop has one leg more, from the last hit back to the first, which the modulo below
    // selects.
    const std::size_t legs = closed ? hits.size() : hits.size() - 1;
    for (std::size_t k = 0; k < legs; ++k)
        if (!search.run(hits[k], hits[(k + 1) % hits.size()], loop)) return {};
    if (closed) loop.pop_back(); // the first vertex again
    removeRepeats(loop, closed);
    if (loop.size() < (closed ? 3u : 2u)) return {};
    return loop;
}

// --- regions ------------------------------------------------------------------

double faceArea(const editMesh& m, ulong32 f)
{
    double a = 0;
    const point3f& p0 = m.vPos(m.F2V(f, 0));
    // Adds up a fan of triangles from the first corner, which is exact for flat convex faces.
    for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i)
        a += 0.5 * double((m.vPos(m.F2V(f, i)) - p0).cross(m.vPos(m.F2V(f, i + 1)) - p0).length());
    return a;
}

namespace {

// Takes the list as closed, so the edge from its last to its first vertex is marked too. Two
// successive vertices without a live edge between them mark nothing, and a growth can pass there.
std::vector<std::uint8_t> loopEdges(const editMesh& m, const std::vector<ulong32>& loop)
{
    std::vector<std::uint8_t> cut(m.en(), 0);
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const ulong32 e = edgeBetween(m, loop[k], loop[(k + 1) % loop.size()]);
        if (e != none) cut[e] = 1;
    }
    return cut;
}

// Gives value to the faces reachable from seed without crossing a cut. A seed that is out of
// range, deleted or already on a side changes nothing, so an earlier flood is not overwritten.
void flood(const editMesh& m, const std::vector<std::uint8_t>& cut, ulong32 seed, std::uint8_t value,
           std::vector<std::uint8_t>& side)
{
    if (seed >= m.fn() || m.isFaceDeleted(seed) || side[seed] != 0) return;
    std::vector<ulong32> stack{seed};
    side[seed] = value;
    while (!stack.empty()) {
        const ulong32 f = stack.back();
        stack.pop_back();
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
            const ulong32 e = m.F2E(f, i);
            if (e >= m.en() || cut[e]) continue;
            for (ulong32 k = 0; k < m.eFNum(e); ++k) {
                const ulong32 g = m.eF(e, k);
                // Marking on push, not on pop, keeps a face from entering the stack twice. Faces
                // that touch in a vertex only are not connected.
                if (g < m.fn() && side[g] == 0 && !m.isFaceDeleted(g)) {
                    side[g] = value;
                    stack.push_back(g);
                }
            }
        }
    }
}

} // namespace

std::vector<std::uint8_t> loopEdgeMask(const editMesh& m, const std::vector<std::vector<ulong32>>& loops)
{
    std::vector<std::uint8_t> cut(m.en(), 0);
    for (const auto& loop : loops) {
        const std::vector<std::uint8_t> one = loopEdges(m, loop);
        for (ulong32 e = 0; e < m.en(); ++e) cut[e] |= one[e];
    }
    return cut;
}

// Lists the live faces along the loop, left where the face's corner order runs the loop's way and
// right otherwise. For face (4, 7, 9) the step 4 to 7 puts it on the left, the step 7 to 4 on the
// right. A face with several loop edges is listed once for each.
void loopSides(const editMesh& m, const std::vector<ulong32>& loop, std::vector<ulong32>& left,
               std::vector<ulong32>& right)
{
    left.clear();
    right.clear();
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const ulong32 a = loop[k], b = loop[(k + 1) % loop.size()];
        const ulong32 e = edgeBetween(m, a, b);
        if (e == none) continue;
        for (ulong32 j = 0; j < m.eFNum(e); ++j) {
            const ulong32 f = m.eF(e, j);
            if (f >= m.fn() || m.isFaceDeleted(f)) continue;
            bool forward = false;
            const ulong32 n = m.F2VNUM(f);
            for (ulong32 i = 0; i < n; ++i) forward = forward || (m.F2V(f, i) == a && m.F2V(f, (i + 1) % n) == b);
            (forward ? left : right).push_back(f);
        }
    }
}

// Spreads the given labels breadth-first, one ring of faces per round; faces that no label reaches
// stay none. In a strip of faces 0 to 5 with 0 and 5 labelled, 1 and 2 take the label of 0, and 3
// and 4 that of 5. When two fronts reach a face in the same round, the one earlier in the frontier
// wins.
void growLabels(const editMesh& m, const std::vector<std::uint8_t>& cut, std::vector<ulong32>& label)
{
    std::vector<ulong32> frontier, next;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (label[f] != none && !m.isFaceDeleted(f)) frontier.push_back(f);
    while (!frontier.empty()) {
        next.clear();
        for (ulong32 f : frontier)
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
                const ulong32 e = m.F2E(f, i);
                if (e >= m.en() || cut[e]) continue;
                for (ulong32 k = 0; k < m.eFNum(e); ++k) {
                    const ulong32 g = m.eF(e, k);
                    if (g < m.fn() && label[g] == none && !m.isFaceDeleted(g)) {
                        label[g] = label[f];
                        next.push_back(g);
                    }
                }
            }
        frontier.swap(next);
    }
}

std::vector<std::uint8_t> splitByLoop(const editMesh& m, const std::vector<ulong32>& loop, ulong32 seedFace)
{
    return splitByLoops(m, {loop}, seedFace);
}

// Returns 2 for the seed's side, 1 for the other faces reached from the loops and 0 for surfaces
// that hold neither the seed nor a loop edge. If the loops do not separate the seed's surface, all
// of it gets 2.
std::vector<std::uint8_t> splitByLoops(const editMesh& m, const std::vector<std::vector<ulong32>>& loops,
                                       ulong32 seedFace)
{
    std::vector<std::uint8_t> side(m.fn(), 0);
    const std::vector<std::uint8_t> cut = loopEdgeMask(m, loops);
    flood(m, cut, seedFace, 2, side);
    // The seed's side has to be filled before this. These floods start on both sides of each cut
    // and skip the faces that already hold 2.
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (!cut[e]) continue;
        for (ulong32 k = 0; k < m.eFNum(e); ++k) flood(m, cut, m.eF(e, k), 1, side);
    }
    return side;
}

// Marks with 1 the pieces the loops cut off and leaves the main piece at 0. Growths from the faces
// along the loops take turns, and the work stops when at most one still runs, so a large main
// piece is not walked to its end. With one start each in pieces of 300 and 50000 faces, the small
// one ends in the second turn, when the large one has expanded 512.
std::vector<std::uint8_t> cutOffPieces(const editMesh& m, const std::vector<std::vector<ulong32>>& loops)
{
    const ulong32 fn = m.fn();
    std::vector<std::uint8_t> out(fn, 0);
    const std::vector<std::uint8_t> cut = loopEdgeMask(m, loops);
    // Pieces numbered from 1 in the order their first face is met along the loops.
    std::vector<ulong32> piece(fn, 0);
    struct grower {
        std::vector<ulong32> queue;
        std::size_t head = 0;
        bool done() const { return head == queue.size(); }
    };
    std::vector<grower> pieces;
    auto start = [&](ulong32 f) {
        if (f >= fn || m.isFaceDeleted(f) || piece[f] != 0) return;
        pieces.emplace_back();
        // Piece p is grown by pieces[p - 1]; 0 means not reached.
        piece[f] = ulong32(pieces.size());
        pieces.back().queue.push_back(f);
    };
    for (ulong32 e = 0; e < m.en(); ++e)
        if (cut[e])
            for (ulong32 k = 0; k < m.eFNum(e); ++k) start(m.eF(e, k));
    // Starts that turn out to lie in one piece are merged as their growths meet.
    std::vector<ulong32> alias(pieces.size() + 1);
    for (std::size_t i = 0; i < alias.size(); ++i) alias[i] = ulong32(i);
    // Follows the links from a merged number to the one that took it over, shortening them on the
    // way.
    auto root = [&](ulong32 p) {
        while (alias[p] != p) p = alias[p] = alias[alias[p]];
        return p;
    };
    constexpr std::size_t round = 256;
    std::size_t running = pieces.size();
    while (running > 1) {
        running = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            grower& g = pieces[i];
            if (g.done()) continue;
            // A grower with faces left is its own root, since being taken over empties its queue.
            const ulong32 id = root(ulong32(i + 1));
            for (std::size_t steps = 0; steps < round && !g.done(); ++steps) {
                const ulong32 f = g.queue[g.head++];
                for (ulong32 j = 0; j < m.F2VNUM(f); ++j) {
                    const ulong32 e = m.F2E(f, j);
                    if (e >= m.en() || cut[e]) continue;
                    for (ulong32 k = 0; k < m.eFNum(e); ++k) {
                        const ulong32 h = m.eF(e, k);
                        if (h >= fn || m.isFaceDeleted(h)) continue;
                        if (piece[h] == 0) {
                            piece[h] = id;
                            g.queue.push_back(h);
                        } else if (root(piece[h]) != id) {
                            // Two starts in one piece: the other's growth continues as this one's.
                            const ulong32 other = root(piece[h]);
                            // Only the faces not yet expanded move over, and setting head to the
                            // end stops the other grower. Faces it has already numbered keep that
                            // number and reach id through root.
                            alias[other] = id;
                            grower& o = pieces[other - 1];
                            g.queue.insert(g.queue.end(), o.queue.begin() + std::ptrdiff_t(o.head), o.queue.end());
                            o.head = o.queue.size();
                        }
                    }
                }
            }
            // A finished growth has no uncut edge leading out of it, so starts in the same piece
            // have met by then. That makes it right to stop with one growth still running: it is a
            // piece of its own.
            if (!g.done()) ++running;
        }
    }
    // The piece still growing (or, when all stopped, the one holding most faces) stays.
    std::vector<std::size_t> size(pieces.size() + 1, 0);
    for (ulong32 f = 0; f < fn; ++f)
        if (piece[f] != 0) ++size[root(piece[f])];
    ulong32 kept = 0;
    // At most one growth is unfinished here. Its face count is partial, so it is kept without
    // comparing sizes.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (!pieces[i].done()) kept = root(ulong32(i + 1));
    std::size_t distinct = 0;
    for (std::size_t i = 1; i < size.size(); ++i) {
        if (size[i] == 0) continue;
        ++distinct;
        // Once all growths have finished the counts are complete and the largest piece is kept,
        // the lowest number on a tie.
        if (kept == 0 || (pieces[kept - 1].done() && size[i] > size[kept])) kept = ulong32(i);
    }
    if (distinct < 2) return out;
    // Faces still at 0 belong to the unfinished piece or to surfaces the loops do not touch, and
    // stay unmarked.
    for (ulong32 f = 0; f < fn; ++f)
        if (piece[f] != 0 && root(piece[f]) != kept) out[f] = 1;
    return out;
}

// Marks the side of the loop with the smaller area. The mask stays all zero when the loop has
// fewer than three vertices, its first two share no live edge, that edge has no live face or the
// loop does not separate the surface.
std::vector<std::uint8_t> enclosedRegion(const editMesh& m, const std::vector<ulong32>& loop)
{
    const ulong32 fn = m.fn();
    std::vector<std::uint8_t> mask(fn, 0);
    if (loop.size() < 3) return mask;
    const ulong32 e = edgeBetween(m, loop[0], loop[1]);
    if (e == none) return mask;
    ulong32 seed = none;
    for (ulong32 k = 0; k < m.eFNum(e) && seed == none; ++k)
        if (!m.isFaceDeleted(m.eF(e, k))) seed = m.eF(e, k);
    if (seed == none) return mask;
    // The seed's side and the far side grow from the faces along the loop,
    // all pieces together (starts that meet merge), in rounds of a few
    // hundred faces each, and stop as soon as the smaller side is known: once
    // one side is complete and the other, still growing, is already larger.
    const std::vector<std::uint8_t> cut = loopEdges(m, loop);
    std::vector<ulong32> piece(fn, 0);
    struct grower {
        std::vector<ulong32> queue;
        std::size_t head = 0;
        double area = 0;
        bool done() const { return head == queue.size(); }
    };
    std::vector<grower> pieces;
    auto start = [&](ulong32 f) {
        if (f >= fn || m.isFaceDeleted(f) || piece[f] != 0) return;
        pieces.emplace_back();
        piece[f] = ulong32(pieces.size());
        pieces.back().queue.push_back(f);
        pieces.back().area = faceArea(m, f);
    };
    // The seed has to start first: it then owns number 1, and root(1) names its side whatever
    // merges follow.
    start(seed);
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const ulong32 le = edgeBetween(m, loop[k], loop[(k + 1) % loop.size()]);
        if (le == none) continue;
        for (ulong32 j = 0; j < m.eFNum(le); ++j) start(m.eF(le, j));
    }
    std::vector<ulong32> alias(pieces.size() + 1);
    for (std::size_t i = 0; i < alias.size(); ++i) alias[i] = ulong32(i);
    auto root = [&](ulong32 p) {
        while (alias[p] != p) p = alias[p] = alias[alias[p]];
        return p;
    };
    constexpr std::size_t round = 256;
    // Side 2 is the seed's piece, side 1 all the others.
    int inner = 0;
    for (;;) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            grower& g = pieces[i];
            if (g.done()) continue;
            const ulong32 id = root(ulong32(i + 1));
            for (std::size_t steps = 0; steps < round && !g.done(); ++steps) {
                const ulong32 f = g.queue[g.head++];
                for (ulong32 j = 0; j < m.F2VNUM(f); ++j) {
                    const ulong32 fe = m.F2E(f, j);
                    if (fe >= m.en() || cut[fe]) continue;
                    for (ulong32 k = 0; k < m.eFNum(fe); ++k) {
                        const ulong32 h = m.eF(fe, k);
                        if (h >= fn || m.isFaceDeleted(h)) continue;
                        if (piece[h] == 0) {
                            piece[h] = id;
                            g.queue.push_back(h);
                            // Counted when queued, so the area of a running growth is a lower
                            // bound for its piece.
                            g.area += faceArea(m, h);
                        } else if (root(piece[h]) != id) {
                            const ulong32 other = root(piece[h]);
                            alias[other] = id;
                            grower& o = pieces[other - 1];
                            g.queue.insert(g.queue.end(), o.queue.begin() + std::ptrdiff_t(o.head), o.queue.end());
                            o.head = o.queue.size();
                            // The area moves along with the queue because the totals below read
                            // roots only.
                            g.area += o.area;
                            o.area = 0;
                        }
                    }
                }
            }
        }
        const ulong32 seedRoot = root(1);
        double seedArea = 0, farArea = 0;
        bool seedRunning = false, farRunning = false;
        std::size_t farPieces = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const ulong32 r = ulong32(i + 1);
            if (root(r) != r) continue;
            const bool running = !pieces[i].done();
            if (r == seedRoot) {
                seedArea = pieces[i].area;
                seedRunning = running;
            } else {
                farArea += pieces[i].area;
                farRunning = farRunning || running;
                ++farPieces;
            }
        }
        if (farPieces == 0) return mask; // the loop does not separate its piece of the surface
        if (seedRunning && farRunning) continue;
        if (!seedRunning && !farRunning) {
            if (farArea <= 0 || seedArea <= 0) return mask;
            // On equal areas the far side is chosen.
            inner = farArea <= seedArea ? 1 : 2;
            break;
        }
        if (seedRunning) {
            if (farArea <= 0) return mask;
            // The far side is complete and the seed's area can only grow, so the far side is known
            // to be the smaller. While it is still the larger, another round follows.
            if (farArea <= seedArea) {
                inner = 1;
                break;
            }
        } else {
            if (seedArea <= 0) return mask;
            // Strict, unlike the test above: at equality the far side may turn out to be complete,
            // and a tie goes to it. A complete seed side of 12.0 is settled once the far side has
            // reached 12.5.
            if (farArea > seedArea) {
                inner = 2;
                break;
            }
        }
    }
    const ulong32 seedRoot = root(1);
    // The chosen side is a completed one, so all its faces have been reached even when the other
    // side stopped early.
    for (ulong32 f = 0; f < fn; ++f)
        if (piece[f] != 0) mask[f] = (root(piece[f]) == seedRoot ? 2 : 1) == inner ? 1 : 0;
    return mask;
}

// Chains the outer half-edges of the masked faces into loops that run the way the faces do. A
// given faces list limits which faces are scanned, while mask still decides what counts as a
// neighbour; a face listed twice would add its half-edges twice. For masked faces (0, 1, 2) and
// (0, 2, 3), edge 0-2 is shared and the loop is 0, 1, 2, 3 from some start vertex.
std::vector<std::vector<ulong32>> regionBoundaries(const editMesh& m, const std::vector<std::uint8_t>& mask,
                                                   const std::vector<ulong32>* faces)
{
    // Half-edges of the masked faces whose edge has no other masked face.
    std::unordered_multimap<ulong32, std::pair<ulong32, std::size_t>> outgoing; // start -> (end, id)
    std::size_t count = 0;
    const std::size_t total = faces ? faces->size() : m.fn();
    for (std::size_t at = 0; at < total; ++at) {
        const ulong32 f = faces ? (*faces)[at] : ulong32(at);
        if (f >= m.fn() || !mask[f] || m.isFaceDeleted(f)) continue;
        const ulong32 n = m.F2VNUM(f);
        for (ulong32 i = 0; i < n; ++i) {
            const ulong32 e = m.F2E(f, i);
            bool shared = false;
            if (e < m.en())
                for (ulong32 k = 0; k < m.eFNum(e); ++k) {
                    const ulong32 g = m.eF(e, k);
                    shared = shared || (g != f && g < m.fn() && mask[g] && !m.isFaceDeleted(g));
                }
            if (!shared) outgoing.emplace(m.F2V(f, i), std::make_pair(m.F2V(f, (i + 1) % n), count++));
        }
    }
    // Kept per half-edge and not per vertex, because several half-edges leave a vertex where the
    // region touches itself.
    std::vector<std::uint8_t> used(count, 0);
    std::vector<std::vector<ulong32>> loops;
    for (auto& [start, half] : outgoing) {
        if (used[half.second]) continue;
        std::vector<ulong32> loop{start};
        used[half.second] = 1;
        ulong32 at = half.first;
        // Takes whichever unused half-edge comes first at each vertex, so a loop can pass such a
        // touching vertex twice. A chain that finds no way on is kept as it stands.
        while (at != start) {
            loop.push_back(at);
            bool moved = false;
            auto range = outgoing.equal_range(at);
            for (auto it = range.first; it != range.second; ++it)
                if (!used[it->second.second]) {
                    used[it->second.second] = 1;
                    at = it->second.first;
                    moved = true;
                    break;
                }
            if (!moved) break;
        }
        loops.push_back(std::move(loop));
    }
    // The order among loops of equal length, like the start vertex of each, follows the hash table
    // and must not be relied on.
    std::sort(loops.begin(), loops.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return loops;
}

// Numbers the connected pieces of the mask by falling area, 0 being the largest, and fills areas
// in the same order. Deleted faces and faces outside the mask get none.
std::vector<ulong32> regionPieces(const editMesh& m, const std::vector<std::uint8_t>& mask, std::vector<double>& areas)
{
    std::vector<ulong32> piece(m.fn(), none);
    areas.clear();
    for (ulong32 s = 0; s < m.fn(); ++s) {
        if (!mask[s] || m.isFaceDeleted(s) || piece[s] != none) continue;
        const ulong32 id = ulong32(areas.size());
        double area = 0;
        std::vector<ulong32> stack{s};
        piece[s] = id;
        while (!stack.empty()) {
            const ulong32 f = stack.back();
            stack.pop_back();
            area += faceArea(m, f);
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
                const ulong32 e = m.F2E(f, i);
                if (e >= m.en()) continue;
                for (ulong32 k = 0; k < m.eFNum(e); ++k) {
                    const ulong32 g = m.eF(e, k);
                    if (g < m.fn() && mask[g] && piece[g] == none && !m.isFaceDeleted(g)) {
                        piece[g] = id;
                        stack.push_back(g);
                    }
                }
            }
        }
        areas.push_back(area);
    }
    // order lists the provisional numbers by area, and rank is its inverse. Areas 2, 9, 5 give
    // order 1, 2, 0, rank 2, 0, 1 and sorted 9, 5, 2. The stable sort leaves equal areas in the
    // order of their first faces.
    std::vector<ulong32> order(areas.size());
    for (ulong32 i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](ulong32 a, ulong32 b) { return areas[a] > areas[b]; });
    std::vector<ulong32> rank(order.size());
    std::vector<double> sorted(order.size());
    for (ulong32 r = 0; r < order.size(); ++r) {
        rank[order[r]] = r;
        sorted[r] = areas[order[r]];
    }
    for (ulong32& p : piece)
        if (p != none) p = rank[p];
    areas = sorted;
    return piece;
}

// Copies the marked live faces with their corner order and numbers the vertices anew by first use.
// out is cleared before m is read, so the two must be different meshes.
void extractFaces(const editMesh& m, const std::vector<std::uint8_t>& mask, editMesh& out)
{
    out.clear();
    std::vector<ulong32> map(m.vn(), none);
    std::vector<ulong32> corners;
    ulong32 faces = 0;
    for (ulong32 f = 0; f < m.fn(); ++f) faces += mask[f] && !m.isFaceDeleted(f) ? 1 : 0;
    out.facesReserve(faces);
    out.vertexReserve(std::min(m.vn(), faces));
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (!mask[f] || m.isFaceDeleted(f)) continue;
        corners.clear();
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
            const ulong32 v = m.F2V(f, i);
            // A corner already copied is looked up in map, so neighbouring faces stay joined
            // instead of getting vertices of their own.
            if (map[v] == none) {
                map[v] = out.addVertex(m.vPos(v));
                out.vNor(map[v]) = m.vNor(v);
                out.vCol(map[v], 0) = m.vCol(v, 0);
                out.vCol(map[v], 1) = m.vCol(v, 1);
            }
            corners.push_back(map[v]);
        }
        out.addFace(corners.data(), ulong32(corners.size()));
    }
    // Comes after the last face is added, so that the adjacency covers the whole extracted piece.
    out.computeEVEF();
}

} // namespace NUX::CADENGINE::REGIONS
