// The block-out of undercutRemovalComputation (declared in
// framework_types/cadEngine.h).
//
// The blocked-out model is the surface of the model swept against the
// direction, sampled as a height field over a square grid across the
// direction: a grid node takes the highest point of the model within one
// cell of it (each model triangle clipped to the node's square), so the
// field's facets never dip under the model, every line along the direction
// over the model meets the field once, and the field cannot cross itself.
#include "framework_types/cadEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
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
    double x0 = 1e300, x1 = -1e300, z0 = 1e300, z1 = -1e300;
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
        }
    }
    if (faces.empty() || !std::isfinite(x1 - x0) || !std::isfinite(z1 - z0)) {
        result = UNDERCUT_REMOVAL_INVALID_INPUT;
        return 1;
    }
    double cell = finestCell;
    while ((x1 - x0 + 3 * cell) * (z1 - z0 + 3 * cell) > mostNodes * cell * cell)
        cell *= 1.5;
    const double ox = x0 - cell, oz = z0 - cell;
    const long nx = long(std::ceil((x1 - ox) / cell)) + 2, nz = long(std::ceil((z1 - oz) / cell)) + 2;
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
    for (long j = 0; j + 1 < nz; ++j)
        for (long i = 0; i + 1 < nx; ++i) {
            if (height[node(i, j)] == none || height[node(i + 1, j)] == none ||
                height[node(i, j + 1)] == none || height[node(i + 1, j + 1)] == none)
                continue;
            const ulong32 a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
            m.addTriFace(a, b, c);
            m.addTriFace(a, c, d);
        }
    m.computeEVEF();
    m.computeNormals(true);
    m.invalidateAllRenderFlags();
    result = UNDERCUT_REMOVAL_OK;
    return 0;
}

} // namespace NUX::CADENGINE
