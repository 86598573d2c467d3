#include "engine_types/mesh/algo/meshDistance.h"

#include "engine_types/mesh/algo/cgalSurfaceMesh.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

namespace NUX::MESH::ALGO::DISTANCE {

using namespace CGALBRIDGE;
using triangle = kernel::Triangle_3;
using triangleIt = std::vector<triangle>::const_iterator;
using primitive = CGAL::AABB_triangle_primitive<kernel, triangleIt>;
using tree = CGAL::AABB_tree<CGAL::AABB_traits<kernel, primitive>>;

struct meshDistance::impl {
    std::vector<triangle> triangles;
    std::vector<ulong32> faceOf;
    std::vector<std::array<ulong32, 3>> corners; // the target's vertex at each corner
    tree aabb;
    // Whether the target is closed is only needed by signedDistance. When the
    // target's adjacency is current it is read at once; otherwise its edges
    // are counted on first use, so that building the tree never copies the
    // mesh or builds its adjacency. A triangle face's edges are those of its
    // kept triangle; only what the triangles cannot tell is kept apart: the
    // edges of polygons (whose fan triangles are then left out of the count)
    // and of faces without area.
    bool countEdges = false;
    std::vector<bool> inPolygon; // by triangle: a fan triangle of a polygon
    mutable std::once_flag closedOnce;
    mutable bool closed = false;
    mutable std::vector<std::uint64_t> edges;

    // The face normal of triangle t, its length twice the area.
    vector3 normal(std::size_t t) const
    {
        const triangle& tr = triangles[t];
        return CGAL::cross_product(tr[1] - tr[0], tr[2] - tr[0]);
    }

    bool isClosed() const
    {
        std::call_once(closedOnce, [this] {
            if (!countEdges) return;
            for (std::size_t t = 0; t < corners.size(); ++t) {
                if (inPolygon[t]) continue;
                for (int i = 0; i < 3; ++i) {
                    const ulong32 a = corners[t][std::size_t(i)], b = corners[t][std::size_t((i + 1) % 3)];
                    edges.push_back(std::uint64_t(std::min(a, b)) << 32 | std::max(a, b));
                }
            }
            if (edges.empty()) return;
            std::sort(edges.begin(), edges.end());
            bool ok = true;
            for (std::size_t i = 0; i < edges.size() && ok;) {
                std::size_t j = i + 1;
                while (j < edges.size() && edges[j] == edges[i]) ++j;
                ok = j - i == 2;
                i = j;
            }
            closed = ok;
            std::vector<std::uint64_t>().swap(edges);
        });
        return closed;
    }

    // What signedDistanceWithin needs, made on its first call: the pseudo-
    // normals (when the target is closed and consistently oriented), a
    // coarse grid of chessboard steps to the nearest cell a triangle's box
    // touches (a lower bound of the distance at any point) and a bounding
    // volume hierarchy searched with the reach as the first bound.
    mutable std::once_flag nearOnce;
    mutable std::atomic<bool> nearReady{false}; // set once buildNear has run: no call_once per query
    mutable bool pseudo = false;
    mutable std::vector<std::array<float, 3>> edgeNormals;   // three per triangle: corners 0-1, 1-2, 2-0
    mutable std::vector<std::array<float, 3>> vertexNormals; // by the target's vertex
    mutable double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0}, cell = 1.0, perCell = 1.0;
    mutable int cells[3] = {0, 0, 0};
    mutable std::vector<std::uint8_t> steps;
    // A node's box; a leaf holds `count` triangles from `index` on in leaf
    // order, an inner node has its children next to it and at `index`.
    struct node {
        float lo[3], hi[3];
        std::uint32_t index, count;
    };
    mutable std::vector<node> nodes;
    mutable std::vector<std::uint32_t> leafTriangle;         // leaf order -> triangle
    mutable std::vector<std::array<float, 9>> leafCorners;  // leaf order -> its corners (floats, as read)
    mutable std::vector<std::array<double, 4>> leafPlanes;  // leaf order -> unit normal and offset
    mutable std::vector<std::array<float, 6>> leafBoxes;    // leaf order -> low and high corner

    void buildNear() const;
    void buildHierarchy() const;
    float lowerBound(const double q[3]) const;
    // The closest triangle to q nearer than sqrt(bound2): its index, closest
    // point, feature (see closestFeature) and squared distance. `seed` (a
    // leaf-order index, or past the end) is tried first: a near one bounds
    // the search at once; it is set to the triangle found.
    bool nearest(const double q[3], double bound2, std::size_t& t, double p[3], int& feature, double& d2,
                 std::uint32_t& seed) const;
    // Whether q, whose closest point p lies on triangle t, is inside: by the
    // pseudo-normal of `feature` when there are pseudo-normals and a feature
    // is given (0 or more), else by the ray parity or the face's side.
    bool inside(const point& q, const point& p, std::size_t t, int feature) const;
    // `clear`, when given, receives a distance within which no triangle lies
    // (see signedDistanceWithin); the search then reaches `ahead` further.
    float withinReach(const point& q, float reach, bool far, std::uint32_t& seed, float* clear = nullptr,
                      float ahead = 0) const;
    void ready() const;
};

namespace {

// Closest point `out` of `p` on the triangle with corners t[0..2], t[3..5],
// t[6..8], its squared distance `d2`, and the feature it lies on: 0-2 the
// corner, 3-5 the edge after that corner (0-1, 1-2, 2-0), 6 the face.
int closestFeature(const double p[3], const double* t, double out[3], double& d2)
{
    const double *a = t, *b = t + 3, *c = t + 6;
    double ab[3], ac[3], ap[3], bp[3], cp[3];
    for (int k = 0; k < 3; ++k) {
        ab[k] = b[k] - a[k];
        ac[k] = c[k] - a[k];
        ap[k] = p[k] - a[k];
        bp[k] = p[k] - b[k];
        cp[k] = p[k] - c[k];
    }
    auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    auto done = [&](int feature) {
        d2 = 0;
        for (int k = 0; k < 3; ++k) d2 += (p[k] - out[k]) * (p[k] - out[k]);
        return feature;
    };
    auto set = [&](const double* o, const double* dir, double s) {
        for (int k = 0; k < 3; ++k) out[k] = o[k] + dir[k] * s;
    };
    const double d1 = dot(ab, ap), d2c = dot(ac, ap);
    if (d1 <= 0 && d2c <= 0) return set(a, ab, 0), done(0);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return set(b, ab, 0), done(1);
    const double vc = d1 * d4 - d3 * d2c;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return set(a, ab, d1 / (d1 - d3)), done(3);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return set(c, ab, 0), done(2);
    const double vb = d5 * d2c - d1 * d6;
    if (vb <= 0 && d2c >= 0 && d6 <= 0) return set(a, ac, d2c / (d2c - d6)), done(5);
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const double bc[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
        return set(b, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6))), done(4);
    }
    const double den = 1.0 / (va + vb + vc);
    for (int k = 0; k < 3; ++k) out[k] = a[k] + ab[k] * (vb * den) + ac[k] * (vc * den);
    return done(6);
}

vector3 unit(const vector3& v)
{
    const double l = std::sqrt(v.squared_length());
    return l > 0 ? v / l : v;
}

} // namespace

void meshDistance::impl::buildHierarchy() const
{
    const std::size_t nt = triangles.size();
    std::vector<std::array<float, 6>> box(nt);   // per triangle: low and high corner
    std::vector<std::array<float, 3>> centre(nt);
    for (std::size_t t = 0; t < nt; ++t)
        for (int k = 0; k < 3; ++k) {
            // The corners came from floats: their boxes are exact in float.
            const float a = float(triangles[t][0][k]), b = float(triangles[t][1][k]), c = float(triangles[t][2][k]);
            box[t][k] = std::min({a, b, c});
            box[t][k + 3] = std::max({a, b, c});
            centre[t][k] = 0.5f * (box[t][k] + box[t][k + 3]);
        }
    leafTriangle.resize(nt);
    for (std::size_t t = 0; t < nt; ++t) leafTriangle[t] = std::uint32_t(t);
    nodes.clear();
    nodes.reserve(nt / 2 + 1);
    constexpr std::uint32_t leafSize = 4;
    // Splits at the median of the centres along the longest side of their box.
    auto build = [&](auto&& self, std::uint32_t begin, std::uint32_t end) -> void {
        const std::size_t here = nodes.size();
        nodes.push_back({});
        node n{};
        float clo[3], chi[3];
        for (int k = 0; k < 3; ++k) {
            n.lo[k] = clo[k] = std::numeric_limits<float>::max();
            n.hi[k] = chi[k] = -std::numeric_limits<float>::max();
        }
        for (std::uint32_t i = begin; i < end; ++i) {
            const std::uint32_t t = leafTriangle[i];
            for (int k = 0; k < 3; ++k) {
                n.lo[k] = std::min(n.lo[k], box[t][k]);
                n.hi[k] = std::max(n.hi[k], box[t][k + 3]);
                clo[k] = std::min(clo[k], centre[t][k]);
                chi[k] = std::max(chi[k], centre[t][k]);
            }
        }
        if (end - begin <= leafSize) {
            n.index = begin;
            n.count = end - begin;
            nodes[here] = n;
            return;
        }
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (chi[k] - clo[k] > chi[axis] - clo[axis]) axis = k;
        const std::uint32_t mid = begin + (end - begin) / 2;
        std::nth_element(leafTriangle.begin() + begin, leafTriangle.begin() + mid, leafTriangle.begin() + end,
                         [&](std::uint32_t x, std::uint32_t y) { return centre[x][axis] < centre[y][axis]; });
        self(self, begin, mid);
        n.index = std::uint32_t(nodes.size());
        n.count = 0;
        self(self, mid, end);
        nodes[here] = n;
    };
    if (nt > 0) build(build, 0, std::uint32_t(nt));
    leafCorners.clear();
    leafCorners.reserve(nt);
    leafPlanes.clear();
    leafPlanes.reserve(nt);
    leafBoxes.clear();
    leafBoxes.reserve(nt);
    for (std::size_t i = 0; i < nt; ++i) {
        const std::array<float, 6>& b = box[leafTriangle[i]];
        leafBoxes.push_back(b);
        const triangle& t = triangles[leafTriangle[i]];
        const vector3 n = unit(normal(leafTriangle[i]));
        leafPlanes.push_back({n.x(), n.y(), n.z(), -(n * (t[0] - CGAL::ORIGIN))});
        leafCorners.push_back({float(t[0][0]), float(t[0][1]), float(t[0][2]), float(t[1][0]), float(t[1][1]),
                               float(t[1][2]), float(t[2][0]), float(t[2][1]), float(t[2][2])});
    }
}

bool meshDistance::impl::nearest(const double q[3], double bound2, std::size_t& t, double p[3], int& feature,
                                 double& d2, std::uint32_t& seed) const
{
    const float qf[3] = {float(q[0]), float(q[1]), float(q[2])};
    auto boxDistance2 = [&qf](const node& n) {
        float s = 0;
        for (int k = 0; k < 3; ++k) {
            const float d = qf[k] < n.lo[k] ? n.lo[k] - qf[k] : (qf[k] > n.hi[k] ? qf[k] - n.hi[k] : 0.0f);
            s += d * d;
        }
        // Below the exact distance by more than float rounding: never prunes a nearer triangle.
        return double(s) * (1.0 - 1e-5);
    };
    double best = bound2;
    bool found = false;
    auto test = [&](std::uint32_t i) {
        // The distances to the triangle's box and to its plane bound the
        // distance to the triangle.
        {
            const std::array<float, 6>& b = leafBoxes[i];
            float s = 0;
            for (int k = 0; k < 3; ++k) {
                const float d = qf[k] < b[k] ? b[k] - qf[k] : (qf[k] > b[k + 3] ? qf[k] - b[k + 3] : 0.0f);
                s += d * d;
            }
            if (double(s) * (1.0 - 1e-5) >= best) return;
        }
        const std::array<double, 4>& plane = leafPlanes[i];
        const double h = plane[0] * q[0] + plane[1] * q[1] + plane[2] * q[2] + plane[3];
        if (h * h * (1.0 - 1e-9) >= best) return;
        double corners[9], out[3], e2;
        for (int k = 0; k < 9; ++k) corners[k] = leafCorners[i][std::size_t(k)];
        const int f = closestFeature(q, corners, out, e2);
        if (e2 < best) {
            best = e2;
            found = true;
            t = leafTriangle[i];
            seed = i;
            feature = f;
            p[0] = out[0], p[1] = out[1], p[2] = out[2];
        }
    };
    if (seed < leafCorners.size()) test(seed);
    std::uint32_t stack[128];
    double stackDistance[128];
    int top = 0;
    if (nodes.empty()) return false;
    stack[0] = 0;
    stackDistance[top++] = boxDistance2(nodes[0]);
    while (top > 0) {
        --top;
        if (stackDistance[top] >= best) continue;
        const node& n = nodes[stack[top]];
        if (n.count > 0) {
            for (std::uint32_t i = n.index; i < n.index + n.count; ++i) test(i);
            continue;
        }
        const std::uint32_t left = std::uint32_t(&n - nodes.data()) + 1, right = n.index;
        const double dl = boxDistance2(nodes[left]), dr = boxDistance2(nodes[right]);
        // The nearer child is searched first: pushed last.
        const bool leftFirst = dl <= dr;
        const std::uint32_t first = leftFirst ? left : right, second = leftFirst ? right : left;
        const double df = leftFirst ? dl : dr, ds = leftFirst ? dr : dl;
        if (ds < best && top < 128) {
            stack[top] = second;
            stackDistance[top++] = ds;
        }
        if (df < best && top < 128) {
            stack[top] = first;
            stackDistance[top++] = df;
        }
    }
    d2 = best;
    return found;
}

void meshDistance::impl::buildNear() const
{
    const std::size_t nt = triangles.size();
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::numeric_limits<double>::max();
        hi[k] = -std::numeric_limits<double>::max();
    }
    for (const triangle& t : triangles)
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], t[i][k]);
                hi[k] = std::max(hi[k], t[i][k]);
            }

    // Pseudo-normals: a triangle edge is met by one other in the opposite
    // direction (an edge left alone by a degenerate neighbour keeps its own
    // face's normal); anything else falls back to the ray parity.
    pseudo = isClosed();
    if (pseudo) {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> halves;
        halves.reserve(nt * 3);
        for (std::size_t t = 0; t < nt; ++t)
            for (std::uint32_t e = 0; e < 3; ++e) {
                const ulong32 a = corners[t][e], b = corners[t][(e + 1) % 3];
                halves.emplace_back(std::uint64_t(std::min(a, b)) << 32 | std::max(a, b), std::uint32_t(t * 3 + e));
            }
        std::sort(halves.begin(), halves.end());
        edgeNormals.assign(nt * 3, {0, 0, 0});
        auto store = [this](std::uint32_t slot, const vector3& n) {
            edgeNormals[slot] = {float(n.x()), float(n.y()), float(n.z())};
        };
        for (std::size_t i = 0; i < halves.size() && pseudo;) {
            std::size_t j = i + 1;
            while (j < halves.size() && halves[j].first == halves[i].first) ++j;
            const std::uint32_t s = halves[i].second;
            if (j - i == 1) {
                store(s, unit(normal(s / 3)));
            } else if (j - i == 2) {
                const std::uint32_t o = halves[i + 1].second;
                if (corners[s / 3][s % 3] == corners[o / 3][o % 3]) pseudo = false; // same direction twice
                const vector3 n = unit(normal(s / 3)) + unit(normal(o / 3));
                store(s, n);
                store(o, n);
            } else {
                pseudo = false;
            }
            i = j;
        }
        if (pseudo) {
            ulong32 top = 0;
            for (const auto& c : corners) top = std::max({top, c[0], c[1], c[2]});
            std::vector<vector3> sum(std::size_t(top) + 1, vector3(0, 0, 0));
            for (std::size_t t = 0; t < nt; ++t) {
                const vector3 n = unit(normal(t));
                for (int i = 0; i < 3; ++i) {
                    const vector3 u = triangles[t][(i + 1) % 3] - triangles[t][i];
                    const vector3 v = triangles[t][(i + 2) % 3] - triangles[t][i];
                    const double l = std::sqrt(u.squared_length() * v.squared_length());
                    if (!(l > 0)) continue;
                    sum[corners[t][i]] = sum[corners[t][i]] + n * std::acos(std::clamp((u * v) / l, -1.0, 1.0));
                }
            }
            vertexNormals.resize(sum.size());
            for (std::size_t v = 0; v < sum.size(); ++v)
                vertexNormals[v] = {float(sum[v].x()), float(sum[v].y()), float(sum[v].z())};
        } else {
            std::vector<std::array<float, 3>>().swap(edgeNormals);
        }
    }

    buildHierarchy();

    // The grid: at most 64 cells along the longest side.
    const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    cell = extent > 0 ? extent / 64.0 : 1.0;
    perCell = 1.0 / cell;
    for (int k = 0; k < 3; ++k) cells[k] = std::max(1, int(std::ceil((hi[k] - lo[k]) / cell)) + 1);
    const int nx = cells[0], ny = cells[1], nz = cells[2];
    steps.assign(std::size_t(nx) * ny * nz, 255);
    auto index = [&](double x, int k) { return std::clamp(int(std::floor((x - lo[k]) / cell)), 0, cells[k] - 1); };
    for (const triangle& t : triangles) {
        int a[3], b[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = index(std::min({t[0][k], t[1][k], t[2][k]}), k);
            b[k] = index(std::max({t[0][k], t[1][k], t[2][k]}), k);
        }
        for (int z = a[2]; z <= b[2]; ++z)
            for (int y = a[1]; y <= b[1]; ++y)
                for (int x = a[0]; x <= b[0]; ++x) steps[(std::size_t(z) * ny + y) * nx + x] = 0;
    }
    // Two raster passes over the 26 neighbours give the exact chessboard distance.
    for (int pass = 0; pass < 2; ++pass) {
        const int dir = pass == 0 ? 1 : -1;
        for (int zi = 0; zi < nz; ++zi)
            for (int yi = 0; yi < ny; ++yi)
                for (int xi = 0; xi < nx; ++xi) {
                    const int z = pass == 0 ? zi : nz - 1 - zi, y = pass == 0 ? yi : ny - 1 - yi,
                              x = pass == 0 ? xi : nx - 1 - xi;
                    std::uint8_t& here = steps[(std::size_t(z) * ny + y) * nx + x];
                    if (here == 0) continue;
                    int best = here;
                    // The neighbours already visited in this pass's order.
                    for (int dz = -1; dz <= 0; ++dz)
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) {
                                if (dz == 0 && (dy > 0 || (dy == 0 && dx >= 0))) continue;
                                const int X = x + dir * dx, Y = y + dir * dy, Z = z + dir * dz;
                                if (X < 0 || Y < 0 || Z < 0 || X >= nx || Y >= ny || Z >= nz) continue;
                                best = std::min(best, steps[(std::size_t(Z) * ny + Y) * nx + X] + 1);
                            }
                    here = std::uint8_t(std::min(best, 255));
                }
    }
}

float meshDistance::impl::lowerBound(const double q[3]) const
{
    int i[3];
    double outside = 0;
    for (int k = 0; k < 3; ++k) {
        // By the reciprocal: a point its rounding puts in the neighbouring
        // cell lies on their common face, where both cells' bounds hold.
        const double f = (q[k] - lo[k]) * perCell;
        if (!(f >= 0 && f < cells[k])) {
            // Outside the grid: the distance to the triangles' box.
            for (int c = 0; c < 3; ++c) {
                const double d = std::max({lo[c] - q[c], 0.0, q[c] - hi[c]});
                outside += d * d;
            }
            return float(std::sqrt(outside));
        }
        i[k] = int(f);
    }
    const int s = steps[(std::size_t(i[2]) * cells[1] + i[1]) * cells[0] + i[0]];
    return s == 0 ? 0.0f : float((s - 1) * cell);
}

bool meshDistance::impl::inside(const point& pq, const point& closest, std::size_t t, int feature) const
{
    if (feature >= 0 && pseudo) {
        const vector3 d = pq - closest;
        if (feature == 6) return d * normal(t) < 0;
        const std::array<float, 3>& n =
            feature < 3 ? vertexNormals[corners[t][std::size_t(feature)]] : edgeNormals[t * 3 + std::size_t(feature - 3)];
        return d.x() * n[0] + d.y() * n[1] + d.z() * n[2] < 0;
    }
    if (isClosed()) {
        // Parity of crossings along a few fixed, skewed directions; the majority decides.
        static const double dirs[3][3] = {{0.5773, 0.5774, 0.5775}, {-0.7071, 0.1, 0.7}, {0.3, -0.9, 0.31}};
        int votes = 0;
        for (const auto& dv : dirs) {
            const kernel::Ray_3 ray(pq, vector3(dv[0], dv[1], dv[2]));
            votes += (aabb.number_of_intersected_primitives(ray) % 2) ? 1 : 0;
        }
        return votes >= 2;
    }
    return (pq - closest) * normal(t) < 0;
}

meshDistance::meshDistance(const editMesh& m) : impl_(std::make_unique<impl>())
{
    const bool adjacency = !m.getNeedUpdateEVEF();
    if (adjacency) {
        impl_->closed = m.liveFn() > 0;
        for (ulong32 e = 0; e < m.en() && impl_->closed; ++e)
            if (!m.isEdgeDeleted(e) && m.E2FNUM(e) != 2) impl_->closed = false;
    }
    impl_->triangles.reserve(m.fn());
    impl_->faceOf.reserve(m.fn());
    impl_->corners.reserve(m.fn());
    impl_->countEdges = !adjacency;
    if (!adjacency) impl_->inPolygon.reserve(m.fn());
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        const ulong32 n = m.F2VNUM(f);
        auto keepEdges = [&] {
            for (ulong32 i = 0; i < n; ++i) {
                const ulong32 a = m.F2V(f, i), b = m.F2V(f, (i + 1) % n);
                impl_->edges.push_back(std::uint64_t(std::min(a, b)) << 32 | std::max(a, b));
            }
        };
        if (!adjacency && n != 3) keepEdges();
        const point a = toPoint(m.vPos(m.F2V(f, 0)));
        for (ulong32 i = 1; i + 1 < n; ++i) {
            const triangle t(a, toPoint(m.vPos(m.F2V(f, i))), toPoint(m.vPos(m.F2V(f, i + 1))));
            if (t.is_degenerate()) {
                if (!adjacency && n == 3) keepEdges();
                continue;
            }
            impl_->triangles.push_back(t);
            impl_->faceOf.push_back(f);
            impl_->corners.push_back({m.F2V(f, 0), m.F2V(f, i), m.F2V(f, i + 1)});
            if (!adjacency) impl_->inPolygon.push_back(n != 3);
        }
    }
    impl_->aabb.insert(impl_->triangles.cbegin(), impl_->triangles.cend());
    if (!impl_->triangles.empty()) impl_->aabb.accelerate_distance_queries();
}

meshDistance::~meshDistance() = default;

bool meshDistance::isEmpty() const { return impl_->triangles.empty(); }

bool meshDistance::closestPoint(const point3f& q, point3f& closest, ulong32& face) const
{
    if (isEmpty()) return false;
    const auto [p, it] = impl_->aabb.closest_point_and_primitive(toPoint(q));
    closest = toPoint3f(p);
    face = impl_->faceOf[std::size_t(it - impl_->triangles.cbegin())];
    return true;
}

float meshDistance::distance(const point3f& q) const
{
    if (isEmpty()) return std::numeric_limits<float>::infinity();
    return float(std::sqrt(impl_->aabb.squared_distance(toPoint(q))));
}

float meshDistance::signedDistance(const point3f& q) const
{
    if (isEmpty()) return std::numeric_limits<float>::infinity();
    const point pq = toPoint(q);
    const auto [p, it] = impl_->aabb.closest_point_and_primitive(pq);
    const float d = float(std::sqrt(CGAL::squared_distance(pq, p)));
    return impl_->inside(pq, p, std::size_t(it - impl_->triangles.cbegin()), -1) ? -d : d;
}

float meshDistance::impl::withinReach(const point& pq, float reach, bool far, std::uint32_t& seed, float* clear,
                                     float ahead) const
{
    // Every bound handed out as `clear` sits a millionth below what was
    // proved: float rounding can never make it exceed the true distance.
    auto below = [](double x) { return float(x * (1 - 1e-6)); };
    const double q[3] = {pq.x(), pq.y(), pq.z()};
    if (!far) {
        const float coarse = lowerBound(q);
        if (coarse > reach) {
            if (clear) *clear = below(coarse);
            return std::numeric_limits<float>::infinity();
        }
    }
    // Only triangles nearer than just beyond the reach are searched.
    const double searched = double(reach) + double(clear ? std::max(0.0f, ahead) : 0.0f);
    const double bound = far ? std::numeric_limits<double>::infinity() : searched * (1 + 1e-6) + 1e-9;
    std::size_t t = 0;
    double p[3], d2 = 0;
    int feature = 6;
    if (!nearest(q, bound * bound, t, p, feature, d2, seed)) {
        if (clear) *clear = below(searched);
        return std::numeric_limits<float>::infinity();
    }
    if (clear) *clear = below(std::sqrt(d2));
    const float d = float(std::sqrt(d2));
    // The side only matters near the surface; far points count as outside.
    if (d > reach) return far ? d : std::numeric_limits<float>::infinity();
    return inside(pq, point(p[0], p[1], p[2]), t, feature) ? -d : d;
}

void meshDistance::impl::ready() const
{
    if (!nearReady.load(std::memory_order_acquire))
        std::call_once(nearOnce, [this] {
            buildNear();
            nearReady.store(true, std::memory_order_release);
        });
}

float meshDistance::signedDistanceWithin(const point3f& q, float reach, bool far, std::uint32_t* seed) const
{
    if (isEmpty()) return std::numeric_limits<float>::infinity();
    impl_->ready();
    std::uint32_t none = ~std::uint32_t(0);
    return impl_->withinReach(toPoint(q), reach, far, seed != nullptr ? *seed : none);
}

float meshDistance::signedDistanceWithin(const point3f& q, float reach, float ahead, std::uint32_t& seed,
                                         float& clear) const
{
    clear = std::numeric_limits<float>::infinity();
    if (isEmpty()) return std::numeric_limits<float>::infinity();
    impl_->ready();
    return impl_->withinReach(toPoint(q), reach, false, seed, &clear, ahead);
}

bool meshDistance::bounds(point3f& lo, point3f& hi) const
{
    if (isEmpty()) return false;
    impl_->ready();
    lo = point3f(float(impl_->lo[0]), float(impl_->lo[1]), float(impl_->lo[2]));
    hi = point3f(float(impl_->hi[0]), float(impl_->hi[1]), float(impl_->hi[2]));
    return true;
}

bool colourByDistance(editMesh& mesh, const editMesh& target, float range, ulong32 layer)
{
    if (!(range > 0)) return false;
    const meshDistance dist(target);
    if (dist.isEmpty()) return false;
    auto& ch = mesh.addVertexChannel("distance", 1);
    for (ulong32 v = 0; v < mesh.vn(); ++v) {
        if (mesh.isVertDeleted(v)) continue;
        const float d = dist.signedDistance(mesh.vPos(v));
        ch.values[v] = d;
        const float s = std::clamp(d / range, -1.0f, 1.0f);
        vertexColor c;
        c.r = std::uint8_t(255 * std::max(0.0f, s));
        c.b = std::uint8_t(255 * std::max(0.0f, -s));
        c.g = std::uint8_t(255 * (1.0f - std::fabs(s)));
        c.a = 255;
        mesh.vCol(v, layer) = c;
    }
    mesh.setVertexColorsAreUpdatedFlag(true);
    return true;
}

} // namespace NUX::MESH::ALGO::DISTANCE
