// The block-out of undercutRemovalComputation (declared in
// framework_types/cadEngine.h).
//
// The blocked-out model is the model swept against the direction: the solid
// under a height field over a square grid across the direction, whose side
// hangs from the field's edge down past the model's lowest point. A grid
// node takes the highest point of the model within one cell of it (each
// model triangle clipped to the node's square), so the field's facets never
// dip under the model, every line along the direction over the model meets
// the field once, and the field cannot cross itself. The side (a skirt)
// follows the model's steep walls down to its base, where a field alone
// would end at the wall's top.
#include "framework_types/cadEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::point3f;

namespace {

// Grid spacing of the height field, in millimetres; coarser for a model
// so wide that the grid would pass this many nodes.
constexpr double finestCell = 0.1;
constexpr double mostNodes = 8e6;

struct local3 {
    double x, h, z; // across (u), along up, across (w)
};

// Highest point of triangle t within the square [x0, x1] x [z0, z1] (across
// the direction), or -infinity when they do not meet.
double highestInSquare(const local3 (&t)[3], double x0, double x1, double z0, double z1)
{
    local3 a[9], b[9];
    int n = 3;
    std::copy(t, t + 3, a);
    auto clip = [&](auto inside, auto cross) {
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const local3& p = a[i];
            const local3& q = a[(i + 1) % n];
            const bool pin = inside(p), qin = inside(q);
            if (pin)
                b[m++] = p;
            if (pin != qin)
                b[m++] = cross(p, q);
        }
        n = m;
        std::copy(b, b + m, a);
    };
    auto atX = [](double x) {
        return [x](const local3& p, const local3& q) {
            const double s = (x - p.x) / (q.x - p.x);
            return local3{x, p.h + s * (q.h - p.h), p.z + s * (q.z - p.z)};
        };
    };
    auto atZ = [](double z) {
        return [z](const local3& p, const local3& q) {
            const double s = (z - p.z) / (q.z - p.z);
            return local3{p.x + s * (q.x - p.x), p.h + s * (q.h - p.h), z};
        };
    };
    clip([x0](const local3& p) { return p.x >= x0; }, atX(x0));
    if (n)
        clip([x1](const local3& p) { return p.x <= x1; }, atX(x1));
    if (n)
        clip([z0](const local3& p) { return p.z >= z0; }, atZ(z0));
    if (n)
        clip([z1](const local3& p) { return p.z <= z1; }, atZ(z1));
    double top = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i)
        top = std::max(top, a[i].h);
    return top;
}

} // namespace

int undercutRemovalComputation::exec()
{
    resultMesh.clear();
    if (!isInputValid() || inputMesh->getEditMesh()->liveFn() == 0) {
        result = UNDERCUT_REMOVAL_INVALID_INPUT;
        return 1;
    }
    const editMesh& in = *inputMesh->getEditMesh();
    // Frame (u, up, w) with u x w = up, so that counter-clockwise cells in
    // (u, w) face up.
    const point3f up = (-direction).normalized();
    const point3f helper = std::abs(up.x) < 0.9f ? point3f(1, 0, 0) : point3f(0, 1, 0);
    const point3f u = (helper - up * helper.dot(up)).normalized();
    const point3f w = up.cross(u);
    auto local = [&](const point3f& p) { return local3{p.dot(u), p.dot(up), p.dot(w)}; };

    // The faces that take part: every live one, or with a selection those
    // whose corners are all selected.
    auto selected = [&](ulong32 v) { return !selection || (v < selection->size() && (*selection)[v] != 0); };
    std::vector<ulong32> faces;
    double x0 = 1e300, x1 = -1e300, z0 = 1e300, z1 = -1e300, lowest = 1e300;
    for (ulong32 f = 0; f < in.fn(); ++f) {
        if (in.isFaceDeleted(f) || in.F2VNUM(f) < 3)
            continue;
        bool use = true;
        for (ulong32 k = 0; k < in.F2VNUM(f) && use; ++k)
            use = selected(in.F2V(f, k));
        if (!use)
            continue;
        faces.push_back(f);
        for (ulong32 k = 0; k < in.F2VNUM(f); ++k) {
            const local3 p = local(in.vPos(in.F2V(f, k)));
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
            lowest = std::min(lowest, p.h);
        }
    }
    if (faces.empty() || !std::isfinite(x1 - x0) || !std::isfinite(z1 - z0)) {
        result = UNDERCUT_REMOVAL_INVALID_INPUT;
        return 1;
    }
    double cell = finestCell;
    while ((x1 - x0 + 5 * cell) * (z1 - z0 + 5 * cell) > mostNodes * cell * cell)
        cell *= 1.5;
    // Two nodes beyond the model on every side: the outermost ones never
    // take a height.
    const double ox = x0 - 2 * cell, oz = z0 - 2 * cell;
    const long nx = long(std::ceil((x1 - ox) / cell)) + 3, nz = long(std::ceil((z1 - oz) / cell)) + 3;
    constexpr double none = -std::numeric_limits<double>::infinity();
    std::vector<double> height(std::size_t(nx) * std::size_t(nz), none);
    auto node = [nx](long i, long j) { return std::size_t(j) * std::size_t(nx) + std::size_t(i); };

    for (ulong32 f : faces) {
        const local3 p0 = local(in.vPos(in.F2V(f, 0)));
        for (ulong32 k = 1; k + 1 < in.F2VNUM(f); ++k) {
            const local3 t[3] = {p0, local(in.vPos(in.F2V(f, k))), local(in.vPos(in.F2V(f, k + 1)))};
            const double lx = std::min({t[0].x, t[1].x, t[2].x}), hx = std::max({t[0].x, t[1].x, t[2].x});
            const double lz = std::min({t[0].z, t[1].z, t[2].z}), hz = std::max({t[0].z, t[1].z, t[2].z});
            const long i0 = std::max(0L, long(std::floor((lx - ox) / cell)) - 1);
            const long i1 = std::min(nx - 1, long(std::ceil((hx - ox) / cell)) + 1);
            const long j0 = std::max(0L, long(std::floor((lz - oz) / cell)) - 1);
            const long j1 = std::min(nz - 1, long(std::ceil((hz - oz) / cell)) + 1);
            for (long j = j0; j <= j1; ++j)
                for (long i = i0; i <= i1; ++i) {
                    const double cx = ox + cell * double(i), cz = oz + cell * double(j);
                    if (cx + cell < lx || cx - cell > hx || cz + cell < lz || cz - cell > hz)
                        continue;
                    double& top = height[node(i, j)];
                    top = std::max(top, highestInSquare(t, cx - cell, cx + cell, cz - cell, cz + cell));
                }
        }
    }

    // A cell whose four corners have a height is part of the field; every
    // point of the model lies under such a cell, since each corner's square
    // covers the whole cell.
    auto has = [&](long i, long j) { return height[node(i, j)] != none; };
    auto inField = [&](long i, long j) {
        return i >= 0 && j >= 0 && i + 1 < nx && j + 1 < nz && has(i, j) && has(i + 1, j) && has(i, j + 1) &&
               has(i + 1, j + 1);
    };
    // A node where only two diagonally opposite cells of its four belong to
    // the field would join two stretches of the skirt in one column: the
    // missing corner of one of the other two takes the highest height round
    // it, which only adds to the block-out. Until no such node is left.
    for (bool again = true; again;) {
        again = false;
        for (long j = 1; j + 1 < nz; ++j)
            for (long i = 1; i + 1 < nx; ++i) {
                const bool a = inField(i - 1, j - 1), b = inField(i, j - 1), c = inField(i - 1, j), d = inField(i, j);
                if (!((a && d && !b && !c) || (b && c && !a && !d)))
                    continue;
                const long ci = a ? i : i - 1, cj = j - 1;
                for (long cj2 = cj; cj2 <= cj + 1; ++cj2)
                    for (long ci2 = ci; ci2 <= ci + 1; ++ci2) {
                        if (has(ci2, cj2))
                            continue;
                        double top = none;
                        for (long dj = -1; dj <= 1; ++dj)
                            for (long di = -1; di <= 1; ++di)
                                top = std::max(top, height[node(ci2 + di, cj2 + dj)]);
                        height[node(ci2, cj2)] = top;
                    }
                again = true;
            }
    }

    editMesh& m = *resultMesh.getEditMesh();
    std::vector<ulong32> vertexOf(height.size(), editMesh::invalid);
    auto vertex = [&](long i, long j) {
        ulong32& v = vertexOf[node(i, j)];
        if (v == editMesh::invalid) {
            const double x = ox + cell * double(i), z = oz + cell * double(j), h = height[node(i, j)];
            v = m.addVertex(u * float(x) + up * float(h) + w * float(z));
        }
        return v;
    };
    // The field's border, each edge directed as its cell runs round (the
    // field on its left), and each border node's outward direction across
    // the direction.
    struct borderEdge {
        long i0, j0, i1, j1;
    };
    std::vector<borderEdge> border;
    std::unordered_map<std::size_t, std::pair<double, double>> outward;
    auto addBorder = [&](long i0, long j0, long i1, long j1) {
        border.push_back({i0, j0, i1, j1});
        const double ex = double(i1 - i0), ez = double(j1 - j0);
        for (const std::size_t n : {node(i0, j0), node(i1, j1)}) {
            auto& o = outward[n];
            o.first += ez, o.second -= ex;
        }
    };
    for (long j = 0; j + 1 < nz; ++j)
        for (long i = 0; i + 1 < nx; ++i) {
            if (!inField(i, j))
                continue;
            const ulong32 a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
            m.addTriFace(a, b, c);
            m.addTriFace(a, c, d);
            if (!inField(i, j - 1))
                addBorder(i, j, i + 1, j);
            if (!inField(i + 1, j))
                addBorder(i + 1, j, i + 1, j + 1);
            if (!inField(i, j + 1))
                addBorder(i + 1, j + 1, i, j + 1);
            if (!inField(i - 1, j))
                addBorder(i, j + 1, i, j);
        }

    // The skirt: from each border node a column of vertices down to a cell
    // below the model's lowest point, in as many rows for every column (so
    // that neighbouring columns pair up), each row at most two cells high.
    // The skirt leans outward a little (never more than a quarter cell in
    // all), so that no face of it stands exactly along the direction and
    // lines along the direction beside the field meet it once; two columns
    // across a notch one cell wide stay half a cell apart.
    const double bottom = lowest - cell;
    double highest = bottom;
    for (const auto& [n, o] : outward)
        highest = std::max(highest, height[n]);
    const long rows = std::max(1L, long(std::ceil((highest - bottom) / (2 * cell))));
    const double lean = std::min(0.002, 0.25 * cell / std::max(cell, highest - bottom));
    std::unordered_map<std::size_t, ulong32> columnOf; // first vertex below the field
    auto column = [&](long i, long j) {
        const std::size_t n = node(i, j);
        const auto found = columnOf.find(n);
        if (found != columnOf.end())
            return found->second;
        const auto& o = outward[n];
        const double len = std::hypot(o.first, o.second);
        const double ux = len > 0 ? o.first / len : 0, uz = len > 0 ? o.second / len : 0;
        const double top = height[n];
        const ulong32 first = m.vn();
        for (long k = 1; k <= rows; ++k) {
            const double h = top - (top - bottom) * double(k) / double(rows), out = lean * (top - h);
            const double x = ox + cell * double(i) + ux * out, z = oz + cell * double(j) + uz * out;
            m.addVertex(u * float(x) + up * float(h) + w * float(z));
        }
        columnOf.emplace(n, first);
        return first;
    };
    for (const auto& e : border) {
        const ulong32 ca = column(e.i0, e.j0), cb = column(e.i1, e.j1);
        auto at = [&](long i, long j, ulong32 c, long k) { return k == 0 ? vertex(i, j) : c + ulong32(k - 1); };
        for (long k = 0; k < rows; ++k) {
            const ulong32 a0 = at(e.i0, e.j0, ca, k), a1 = at(e.i0, e.j0, ca, k + 1);
            const ulong32 b0 = at(e.i1, e.j1, cb, k), b1 = at(e.i1, e.j1, cb, k + 1);
            m.addTriFace(b0, a0, a1);
            m.addTriFace(b0, a1, b1);
        }
    }
    m.computeEVEF();
    m.computeNormals(true);
    m.invalidateAllRenderFlags();
    result = UNDERCUT_REMOVAL_OK;
    return 0;
}

} // namespace NUX::CADENGINE
