/*
 * Provides the steps for turning triangle soups into sampled distance fields and back into
 * surfaces. closestTriangleTransform fills a grid with unsigned distances and nearest triangle
 * numbers, while marchingTetrahedra extracts the surface where a field changes sign, with negative
 * values inside, so a sign has to be put on the distances in between. windingNumbers::at tells
 * inside from outside of an oriented surface, and nearestTriangles answers distance queries at
 * free points. The last two build their index in the constructor and only read it in queries, so
 * the triangles must not change in the meantime.
 */
#include "clear_aligner/shellVolume.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace NUX::CLEAR_ALIGNER::VOLUME {

// Builds a right-handed orthonormal basis around up, which must not be zero. For up = (0, 0, 2) it
// gives ez = (0, 0, 1), ex = (0, -1, 0) and ey = (1, 0, 0).
frame::frame(const vec3& up)
{
    ez = up.normalized();
    // The helper axis must not be nearly parallel to ez, or the cross product below would shrink
    // towards zero and lose its direction.
    vec3 t = std::fabs(ez.x) < 0.9 ? vec3{1, 0, 0} : vec3{0, 1, 0};
    ex = t.cross(ez).normalized();
    // Already of unit length, as ez and ex are perpendicular unit vectors.
    ey = ez.cross(ex);
}

void grid::allocate(const vec3& lo, const vec3& hi, double step, float fill)
{
    h = step;
    origin = lo;
    // These count sample points, not cells: an extent of 1.0 with step 0.3 gives ceil(3.33) + 1 =
    // 5 samples, the last at 1.2 and so not short of hi. The minimum of 2 leaves at least one cell
    // even for a flat box. The step must be positive.
    nx = std::max(2, int(std::ceil((hi.x - lo.x) / h)) + 1);
    ny = std::max(2, int(std::ceil((hi.y - lo.y) / h)) + 1);
    nz = std::max(2, int(std::ceil((hi.z - lo.z) / h)) + 1);
    value.assign(std::size_t(nx) * ny * nz, fill);
    // -1 means that no triangle has been assigned to the sample yet.
    face.assign(value.size(), -1);
}

windingNumbers::windingNumbers(const soup& s, std::vector<std::uint32_t> triangles)
    : s_(s), triangles_(std::move(triangles))
{
    if (triangles_.empty())
        return;
    // Only ranges of more than 8 triangles are split, so after a split each leaf holds at least 4.
    // That bounds the leaves by a quarter of the triangles and the nodes by twice that.
    nodes_.reserve(2 * triangles_.size() / 4 + 1);
    build(0, std::uint32_t(triangles_.size()));
}

std::uint32_t windingNumbers::build(std::uint32_t first, std::uint32_t count)
{
    // The node takes its number before its children exist, so the root is 0 and no child can be.
    // at() relies on this when it reads left == 0 as a leaf. The node is addressed through
    // nodes_[id] throughout, because push_back in the recursion may move the array.
    const std::uint32_t id = std::uint32_t(nodes_.size());
    nodes_.push_back({});
    const auto& P = s_.points;
    vec3 centre{0, 0, 0}, areaNormal{0, 0, 0}, lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    double area = 0;
    for (std::uint32_t i = first; i < first + count; ++i) {
        const auto& t = s_.triangles[triangles_[i]];
        // Half the cross product has the triangle's area as its length. The sum of these vectors
        // is what the far approximation in at() needs, and the lengths weight the centre.
        const vec3 n = (P[t[1]] - P[t[0]]).cross(P[t[2]] - P[t[0]]) * 0.5;
        const double a = n.norm();
        areaNormal = areaNormal + n;
        centre = centre + (P[t[0]] + P[t[1]] + P[t[2]]) * (a / 3);
        area += a;
        for (auto v : t)
            lo = {std::min(lo.x, P[v].x), std::min(lo.y, P[v].y), std::min(lo.z, P[v].z)},
            hi = {std::max(hi.x, P[v].x), std::max(hi.y, P[v].y), std::max(hi.z, P[v].z)};
    }
    // With no area there are no weights to divide by, so the middle of the box stands in.
    centre = area > 0 ? centre * (1 / area) : (lo + hi) * 0.5;
    double radius = 0;
    for (std::uint32_t i = first; i < first + count; ++i)
        for (auto v : s_.triangles[triangles_[i]])
            radius = std::max(radius, (P[v] - centre).norm());
    nodes_[id].centre = centre;
    nodes_[id].areaNormal = areaNormal;
    nodes_[id].radius = radius;
    nodes_[id].first = first;
    nodes_[id].count = count;
    constexpr std::uint32_t leaf = 8;
    if (count <= leaf)
        return id;
    // Split at the median along the box's longest side.
    const vec3 d = hi - lo;
    // Ties go to the earlier axis. The key below is the sum of the three corners, which sorts like
    // the centroid without the division.
    const int axis = d.x >= d.y && d.x >= d.z ? 0 : d.y >= d.z ? 1 : 2;
    auto key = [&](std::uint32_t t) {
        const auto& c = s_.triangles[t];
        const vec3 m = P[c[0]] + P[c[1]] + P[c[2]];
        return axis == 0 ? m.x : axis == 1 ? m.y : m.z;
    };
    const std::uint32_t half = count / 2;
    // Reorders only this node's own range, so the first and count of its ancestors and siblings
    // still describe the right triangles.
    std::nth_element(triangles_.begin() + first, triangles_.begin() + first + half,
                     triangles_.begin() + first + count,
                     [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    const std::uint32_t left = build(first, half);
    const std::uint32_t right = build(first + half, count - half);
    nodes_[id].left = left;
    nodes_[id].right = right;
    return id;
}

// Sums the signed solid angles of the triangles as seen from p and divides by the full sphere. For
// a closed surface with outward-facing triangles the result is close to 1 inside and 0 outside.
// Without triangles it is 0.
double windingNumbers::at(const vec3& p) const
{
    if (nodes_.empty())
        return 0;
    const auto& P = s_.points;
    double sum = 0; // solid angle
    // The tree is split at medians, so its depth is below 64.
    std::uint32_t stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const node& n = nodes_[stack[--top]];
        const vec3 d = n.centre - p;
        const double r = d.norm();
        // A node more than twice its radius away is treated as one flat patch at its centre. An
        // area of 1 facing p at distance 10 adds 1 * 10 / 1000 = 0.01. The r > 0 test prevents a
        // division by zero when a node has shrunk to a point.
        if (r > 2 * n.radius && r > 0) {
            sum += n.areaNormal.dot(d) / (r * r * r);
            continue;
        }
        if (n.left == 0) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
                const auto& t = s_.triangles[triangles_[i]];
                const vec3 a = P[t[0]] - p, b = P[t[1]] - p, c = P[t[2]] - p;
                const double la = a.norm(), lb = b.norm(), lc = c.norm();
                // num / den is the tangent of half the triangle's solid angle. atan2 keeps the
                // right quadrant when den is negative, which happens for triangles that fill more
                // than half the view.
                const double num = a.dot(b.cross(c));
                const double den = la * lb * lc + a.dot(b) * lc + a.dot(c) * lb + b.dot(c) * la;
                sum += 2 * std::atan2(num, den);
            }
            continue;
        }
        stack[top++] = n.left;
        stack[top++] = n.right;
    }
    return sum / (4 * M_PI);
}

// Sorts the triangles into a uniform cell grid over the points' box. The lower limit on the cell
// size prevents a division by zero, and without points the lists stay empty, which distance()
// checks for.
nearestTriangles::nearestTriangles(const soup& s, double cell) : s_(s), cell_(std::max(cell, 1e-6))
{
    if (s.points.empty())
        return;
    vec3 hi = s.points[0];
    lo_ = hi;
    for (const auto& p : s.points) {
        lo_ = {std::min(lo_.x, p.x), std::min(lo_.y, p.y), std::min(lo_.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const double extent[3] = {hi.x - lo_.x, hi.y - lo_.y, hi.z - lo_.z};
    for (int k = 0; k < 3; ++k)
        n_[k] = int(extent[k] / cell_) + 1;
    // Gives the cells that the triangle's box overlaps. Clamping keeps a point on the upper border
    // inside the last cell despite rounding.
    auto cellRange = [&](const std::array<std::uint32_t, 3>& t, int c0[3], int c1[3]) {
        for (int k = 0; k < 3; ++k) {
            auto at = [&](std::uint32_t v) { return k == 0 ? s.points[v].x : k == 1 ? s.points[v].y : s.points[v].z; };
            const double o = k == 0 ? lo_.x : k == 1 ? lo_.y : lo_.z;
            c0[k] = std::clamp(int((std::min({at(t[0]), at(t[1]), at(t[2])}) - o) / cell_), 0, n_[k] - 1);
            c1[k] = std::clamp(int((std::max({at(t[0]), at(t[1]), at(t[2])}) - o) / cell_), 0, n_[k] - 1);
        }
    };
    bound_.reserve(s.triangles.size());
    for (const auto& t : s.triangles) {
        const vec3 c = (s.points[t[0]] + s.points[t[1]] + s.points[t[2]]) * (1.0 / 3);
        // A ball around the centroid that holds all three corners, and therefore the whole
        // triangle; distance() uses it as a cheap rejection test.
        const double r = std::max({(s.points[t[0]] - c).norm(), (s.points[t[1]] - c).norm(), (s.points[t[2]] - c).norm()});
        bound_.push_back({c.x, c.y, c.z, r});
    }
    // The cell lists share one array: cell c owns list_ from start_[c] up to start_[c + 1], so one
    // extra entry closes the last cell. The first pass counts and the second fills. With 2 and 1
    // triangles in two cells, start_ goes from 0, 2, 1 to 0, 2, 3; filling leaves 2, 3, 3, and the
    // shift restores 0, 2, 3.
    start_.assign(std::size_t(n_[0]) * n_[1] * n_[2] + 1, 0);
    int c0[3], c1[3];
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint32_t t = 0; t < s.triangles.size(); ++t) {
            cellRange(s.triangles[t], c0, c1);
            for (int z = c0[2]; z <= c1[2]; ++z)
                for (int y = c0[1]; y <= c1[1]; ++y)
                    for (int x = c0[0]; x <= c1[0]; ++x) {
                        const std::size_t c = (std::size_t(z) * n_[1] + y) * n_[0] + x;
                        if (pass == 0)
                            ++start_[c + 1];
                        else
                            list_[start_[c]++] = t;
                    }
        }
        if (pass == 0) {
            for (std::size_t c = 1; c < start_.size(); ++c)
                start_[c] += start_[c - 1];
            list_.resize(start_.back());
        } else {
            // The fill advanced each start to the next cell's.
            for (std::size_t c = start_.size() - 1; c > 0; --c)
                start_[c] = start_[c - 1];
            start_[0] = 0;
        }
    }
}

// Returns the distance to the nearest triangle closer than reach. If there is none it returns
// reach and leaves closest and *triangle untouched, so a caller has to compare the result with
// reach before using them.
double nearestTriangles::distance(const vec3& p, double reach, vec3& closest, std::uint32_t* triangle) const
{
    if (list_.empty())
        return reach;
    const double at[3] = {p.x - lo_.x, p.y - lo_.y, p.z - lo_.z};
    int c0[3], c1[3];
    for (int k = 0; k < 3; ++k) {
        c0[k] = std::max(0, int(std::floor((at[k] - reach) / cell_)));
        c1[k] = std::min(n_[k] - 1, int(std::floor((at[k] + reach) / cell_)));
        // The search box misses the grid on this axis, so no triangle can be within reach.
        if (c0[k] > c1[k])
            return reach;
    }
    double best = reach * reach, bestNorm = reach;
    for (int z = c0[2]; z <= c1[2]; ++z)
        for (int y = c0[1]; y <= c1[1]; ++y)
            for (int x = c0[0]; x <= c1[0]; ++x) {
                const std::size_t c = (std::size_t(z) * n_[1] + y) * n_[0] + x;
                for (std::uint32_t i = start_[c]; i < start_[c + 1]; ++i) {
                    const std::uint32_t t = list_[i];
                    // Triangles whose ball lies farther than the best so far
                    // (among them those met again in another cell) are skipped.
                    const auto& b = bound_[t];
                    const double bx = p.x - b[0], by = p.y - b[1], bz = p.z - b[2];
                    // No point of the ball is nearer to p than the centre distance minus the
                    // radius. With a best of 2 and a radius of 1, a centre 3 away cannot improve
                    // the result and the exact test is saved.
                    const double reachOfBall = bestNorm + b[3];
                    if (bx * bx + by * by + bz * bz >= reachOfBall * reachOfBall)
                        continue;
                    const auto& tri = s_.triangles[t];
                    vec3 w;
                    const vec3 q = closestOnTriangle(p, s_.points[tri[0]], s_.points[tri[1]], s_.points[tri[2]], w);
                    const vec3 d = q - p;
                    const double d2 = d.dot(d);
                    if (d2 < best) {
                        best = d2, bestNorm = std::sqrt(d2), closest = q;
                        if (triangle != nullptr)
                            *triangle = t;
                    }
                }
            }
    return std::sqrt(best);
}

// Writes unsigned distances below band and the matching triangle numbers. The grid should come
// fresh from allocate with a fill of at least band: a smaller fill would reject valid distances,
// and a voxel that already has a face would not be queued as a seed. Voxels not reached keep their
// fill and -1.
void closestTriangleTransform(const soup& s, double band, grid& g)
{
    std::deque<std::size_t> queue;
    auto dist = [&](std::size_t t, const vec3& p) {
        const auto& tri = s.triangles[t];
        vec3 w;
        return (closestOnTriangle(p, s.points[tri[0]], s.points[tri[1]], s.points[tri[2]], w) - p).norm();
    };
    // Seed: the corners of the cells each triangle's box touches; the
    // propagation below carries the nearest triangles on from there.
    for (std::size_t t = 0; t < s.triangles.size(); ++t) {
        const auto& tri = s.triangles[t];
        vec3 lo = s.points[tri[0]], hi = lo;
        for (int k = 1; k < 3; ++k) {
            const vec3& p = s.points[tri[k]];
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        // Rounding down at the low end and up at the high end takes in the corners of the touched
        // cells. The limits clip triangles that stick out of the grid, and the loops stay empty
        // for those entirely outside.
        int i0 = std::max(0, int(std::floor((lo.x - g.origin.x) / g.h)));
        int j0 = std::max(0, int(std::floor((lo.y - g.origin.y) / g.h)));
        int k0 = std::max(0, int(std::floor((lo.z - g.origin.z) / g.h)));
        int i1 = std::min(g.nx - 1, int(std::ceil((hi.x - g.origin.x) / g.h)));
        int j1 = std::min(g.ny - 1, int(std::ceil((hi.y - g.origin.y) / g.h)));
        int k1 = std::min(g.nz - 1, int(std::ceil((hi.z - g.origin.z) / g.h)));
        for (int k = k0; k <= k1; ++k)
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) {
                    std::size_t v = g.index(i, j, k);
                    // Compared as stored (float): ties between triangles that
                    // share the closest point must not count as improvements.
                    float d = float(dist(t, g.position(i, j, k)));
                    if (d < g.value[v] && d < band) {
                        // Queued on its first triangle only. Later seeds may still replace the
                        // entry, and the queue reads the final one when the voxel's turn comes.
                        if (g.face[v] < 0)
                            queue.push_back(v);
                        g.value[v] = d;
                        g.face[v] = std::int32_t(t);
                    }
                }
    }
    // Propagate each voxel's nearest triangle to its neighbours.
    const std::size_t sy = std::size_t(g.nx), sz = std::size_t(g.nx) * g.ny;
    while (!queue.empty()) {
        std::size_t v = queue.front();
        queue.pop_front();
        // Undoes the index with x running fastest: for nx = 4 and ny = 3, v = 17 gives k = 1, j =
        // 1, i = 1.
        int k = int(v / sz), j = int(v / sy % std::size_t(g.ny));
        int i = int(v - std::size_t(k) * sz - std::size_t(j) * sy);
        const int nb[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const auto& o : nb) {
            int a = i + o[0], b = j + o[1], c = k + o[2];
            if (a < 0 || b < 0 || c < 0 || a >= g.nx || b >= g.ny || c >= g.nz)
                continue;
            std::size_t n = g.index(a, b, c);
            if (g.face[n] == g.face[v])
                continue;
            // Measured afresh from the neighbour to the triangle itself, so no error builds up
            // along the path. A voxel is queued again only when its stored value drops, so the
            // loop comes to an end.
            float d = float(dist(std::size_t(g.face[v]), g.position(a, b, c)));
            if (d < g.value[n] && d < band) {
                g.value[n] = d;
                g.face[n] = g.face[v];
                queue.push_back(n);
            }
        }
    }
}

namespace {

// Open-addressing map from a grid edge key to its surface vertex; keys are
// never removed, so linear probing with doubling stays simple.
class edgeTable {
  public:
    edgeTable() : keys_(1 << 16, empty), values_(keys_.size()) {}
    // The value stored for key; fresh keys get `value`.
    std::uint32_t& at(std::uint64_t key, std::uint32_t value)
    {
        // Keeps the table at most half full, so a probe always meets a free slot and slot() ends.
        // Growing replaces the arrays, so a returned reference is good only until the next call.
        if (2 * (used_ + 1) > keys_.size())
            grow();
        std::size_t i = slot(key);
        if (keys_[i] == empty) {
            keys_[i] = key;
            values_[i] = value;
            ++used_;
        }
        return values_[i];
    }

  private:
    // Marks a free slot, so this value can never serve as a key.
    static constexpr std::uint64_t empty = ~std::uint64_t(0);
    std::size_t slot(std::uint64_t key) const
    {
        // The size is a power of two, which lets a mask replace the modulo. The low bits of the
        // product depend only on the low bits of the key, so the slot is taken from bit 20
        // upwards.
        const std::size_t mask = keys_.size() - 1;
        std::size_t i = std::size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (keys_[i] != empty && keys_[i] != key)
            i = (i + 1) & mask;
        return i;
    }
    void grow()
    {
        std::vector<std::uint64_t> keys(keys_.size() * 2, empty);
        std::vector<std::uint32_t> values(keys.size());
        keys.swap(keys_);
        values.swap(values_);
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != empty) {
                // The keys are distinct, so each probe ends at a free slot of the larger table.
                std::size_t j = slot(keys[i]);
                keys_[j] = keys[i];
                values_[j] = values[i];
            }
    }
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> values_;
    std::size_t used_ = 0;
};

} // namespace

// Extracts the surface between negative (inside) and positive samples as triangles with shared
// vertices. With a second field of the same size the larger value counts, so inside means inside
// both fields and the result bounds their intersection. Whatever out held before is discarded.
void marchingTetrahedra(const grid& g, soup& out, const std::vector<float>* other)
{
    out.points.clear();
    out.triangles.clear();
    edgeTable edgeVertex;
    const std::uint64_t total = g.size();
    // Values are kept a thousandth of a voxel off 0, so that no crossing
    // point rounds onto a grid corner (where the points of several edges
    // would coincide and their triangles lose their area).
    const float least = float(1e-3 * g.h);
    // An exact 0 becomes positive and so counts as outside.
    auto nudged = [&](float x) { return std::fabs(x) < least ? (x < 0 ? -least : least) : x; };
    auto val = [&](std::size_t v) {
        return other ? std::max(nudged(g.value[v]), nudged((*other)[v])) : nudged(g.value[v]);
    };
    // One vertex per crossed grid edge, shared by every tetrahedron on it:
    // where the maximum of the linear interpolants of the fields reaches 0
    // (the nearest crossing of a field that is positive at the outside end).
    auto vertexOn = [&](std::size_t a, const vec3& pa, std::size_t b, const vec3& pb) {
        // The smaller index goes first, so both directions of an edge give the same key. Keys stay
        // distinct while total squared fits in 64 bits.
        std::uint64_t key = a < b ? a * total + b : b * total + a;
        std::uint32_t& slot = edgeVertex.at(key, std::uint32_t(out.points.size()));
        // Stored numbers are below the current point count, so equality means the key is new and
        // its point must be added now.
        if (slot == out.points.size()) {
            const bool aIn = val(a) < 0;
            const std::size_t in = aIn ? a : b, outside = aIn ? b : a;
            double t = 1;
            for (int field = 0; field < (other ? 2 : 1); ++field) {
                const std::vector<float>& f = field == 0 ? g.value : *other;
                const double fi = nudged(f[in]), fo = nudged(f[outside]);
                // Going from -1 inside to 3 outside crosses at -1 / (-1 - 3) = 0.25. If the other
                // field goes from -1 to 1 it crosses at 0.5, and the smaller t wins because the
                // intersection ends at the first crossing.
                if (fo > 0)
                    t = std::min(t, fi / (fi - fo));
            }
            out.points.push_back(aIn ? pa + (pb - pa) * t : pb + (pa - pb) * t);
        }
        return slot;
    };
    // Six tetrahedra around the cube diagonal 0-7; the same split in every
    // cube, so neighbouring cubes agree on their shared faces.
    static const int tets[6][4] = {{0, 1, 3, 7}, {0, 3, 2, 7}, {0, 2, 6, 7},
                                   {0, 6, 4, 7}, {0, 4, 5, 7}, {0, 5, 1, 7}};
    std::size_t idx[8];
    vec3 pos[8];
    float f[8];
    for (int k = 0; k + 1 < g.nz; ++k)
        for (int j = 0; j + 1 < g.ny; ++j)
            for (int i = 0; i + 1 < g.nx; ++i) {
                bool anyIn = false, anyOut = false;
                for (int c = 0; c < 8; ++c) {
                    // The bits of c are the corner's offsets in x, y and z, so corner 5 lies one
                    // step along x and z. The table of tetrahedra uses the same numbering.
                    idx[c] = g.index(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1));
                    f[c] = val(idx[c]);
                    (f[c] < 0 ? anyIn : anyOut) = true;
                }
                // Without a sign change there is no surface in the cube; this skips most of the
                // work in uniform regions.
                if (!anyIn || !anyOut)
                    continue;
                for (int c = 0; c < 8; ++c)
                    pos[c] = g.position(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1));
                for (const auto& t : tets) {
                    int in[4], outv[4], ni = 0, no = 0;
                    for (int c : t)
                        (f[c] < 0 ? in[ni++] : outv[no++]) = c;
                    if (ni == 0 || no == 0)
                        continue;
                    vec3 cin{0, 0, 0}, cout{0, 0, 0};
                    for (int q = 0; q < ni; ++q)
                        cin = cin + pos[in[q]] * (1.0 / ni);
                    for (int q = 0; q < no; ++q)
                        cout = cout + pos[outv[q]] * (1.0 / no);
                    // Points from the inside corners to the outside ones and fixes which way the
                    // triangles face.
                    vec3 outward = cout - cin;
                    // Oriented by the midpoints of the crossed edges: the
                    // crossing points themselves may coincide (a value at or
                    // near 0 puts them on a corner) and give no normal.
                    auto emit = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, const vec3& ma,
                                    const vec3& mb, const vec3& mc) {
                        // Exchanging two corners reverses the winding, so the normal ends up on
                        // the positive side.
                        if ((mb - ma).cross(mc - ma).dot(outward) < 0)
                            std::swap(b, c);
                        out.triangles.push_back({a, b, c});
                    };
                    auto e = [&](int a, int b) { return vertexOn(idx[a], pos[a], idx[b], pos[b]); };
                    auto mid = [&](int a, int b) { return (pos[a] + pos[b]) * 0.5; };
                    // One corner alone on its side is cut off by a single triangle across its
                    // three edges.
                    if (ni == 1 || no == 1) {
                        int apex = ni == 1 ? in[0] : outv[0];
                        const int* others = ni == 1 ? outv : in;
                        emit(e(apex, others[0]), e(apex, others[1]), e(apex, others[2]), mid(apex, others[0]),
                             mid(apex, others[1]), mid(apex, others[2]));
                    } else {
                        // A two-against-two split cuts four edges. Taken in this order,
                        // neighbouring points share a tetrahedron corner, so a, b, c, d go round
                        // the quad and the diagonal a-c divides it without crossing.
                        std::uint32_t a = e(in[0], outv[0]), b = e(in[0], outv[1]);
                        std::uint32_t c = e(in[1], outv[1]), d = e(in[1], outv[0]);
                        const vec3 ma = mid(in[0], outv[0]), mb = mid(in[0], outv[1]);
                        const vec3 mc = mid(in[1], outv[1]), md = mid(in[1], outv[0]);
                        emit(a, b, c, ma, mb, mc);
                        emit(a, c, d, ma, mc, md);
                    }
                }
            }
}

} // namespace NUX::CLEAR_ALIGNER::VOLUME
