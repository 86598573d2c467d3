/*
 * Turns layers of sampled values into an indexed triangle mesh of their zero surface. Two
 * neighbouring layers are held at a time, each with a table of the vertices already placed on its
 * grid edges, and the pair swaps roles as the walk climbs in k. Cubes and tetrahedra look their
 * vertices up in those tables, so neighbours share indices instead of making copies. Each triangle
 * is turned towards the positive side just before it is stored.
 */
#include "testing/marchingTetrahedra.h"

#include <algorithm>
#include <cmath>

namespace NUX::fixtures {

namespace {

// The six tetrahedra of a cube as corner masks (bit 0 = +x, bit 1 = +y, bit 2 = +z),
// each a monotone path from corner 0 to corner 7.
constexpr int kTets[6][4] = {
    {0, 1, 3, 7}, {0, 1, 5, 7}, {0, 2, 3, 7}, {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 6, 7},
};

} // namespace

fixtureMesh marchingTetrahedra(const sampleGrid& grid, const layerSampler& sampler)
{
    fixtureMesh mesh;
    const int nx = grid.nx, ny = grid.ny, nz = grid.nz;
    // Fewer than two samples on an axis leave no cube to walk, so the mesh stays empty.
    if (nx < 2 || ny < 2 || nz < 2) {
        return mesh;
    }
    const std::size_t layerSize = static_cast<std::size_t>(nx) * ny;
    const float eps = static_cast<float>(0.02 * grid.step);
    std::vector<float> values[2] = {std::vector<float>(layerSize), std::vector<float>(layerSize)};
    // Seven slots per grid point, one for each direction mask 1 to 7 towards higher i, j and k; -1
    // means no vertex is there yet.
    std::vector<std::int32_t> edges[2] = {std::vector<std::int32_t>(layerSize * 7, -1),
                                          std::vector<std::int32_t>(layerSize * 7, -1)};
    // NaN also becomes +eps and so counts as outside. With a positive step no sample stays zero,
    // so a corner is clearly negative or positive and edgeVertex never divides by zero.
    auto sample = [&](int k, std::vector<float>& out) {
        sampler(k, out.data());
        for (float& v : out) {
            if (std::fabs(v) < eps || std::isnan(v)) {
                v = eps;
            }
        }
    };
    sample(0, values[0]);
    int lower = 0;

    for (int k = 0; k + 1 < nz; ++k) {
        const int upper = 1 - lower;
        sample(k + 1, values[upper]);
        // After a swap this table still holds the vertices of an older layer, which must not be
        // reused here.
        std::fill(edges[upper].begin(), edges[upper].end(), -1);

        for (int j = 0; j + 1 < ny; ++j) {
            for (int i = 0; i + 1 < nx; ++i) {
                float v[8];
                int negatives = 0;
                for (int c = 0; c < 8; ++c) {
                    const int ci = i + (c & 1), cj = j + ((c >> 1) & 1), cl = (c >> 2) & 1;
                    v[c] = values[cl ? upper : lower][static_cast<std::size_t>(cj) * nx + ci];
                    negatives += v[c] < 0 ? 1 : 0;
                }
                if (negatives == 0 || negatives == 8) {
                    continue;
                }
                auto cornerPoint = [&](int c) { return grid.point(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1)); };
                // Vertex on the edge between corners a and b (a's mask a subset of b's).
                auto edgeVertex = [&](int a, int b) -> std::uint32_t {
                    // Puts the lower corner first, so each tetrahedron that meets this edge finds
                    // the same slot. Corners of one tetrahedron lie on a monotone path, so one
                    // mask always contains the other.
                    if ((a & b) != a) {
                        std::swap(a, b);
                    }
                    // The direction from a to b picks the slot: a = 1 and b = 5 give d = 4, which
                    // is slot 3 of the grid point at i + 1 in the lower layer.
                    const int d = b & ~a;
                    const int bi = i + (a & 1), bj = j + ((a >> 1) & 1), bl = (a >> 2) & 1;
                    auto& slot = edges[bl ? upper : lower][(static_cast<std::size_t>(bj) * nx + bi) * 7 + (d - 1)];
                    if (slot < 0) {
                        const float fa = v[a], fb = v[b];
                        // Linear zero crossing, for signs that differ: fa = -1 and fb = 3 give t =
                        // 0.25, a quarter of the way from a to b.
                        const double t = fa / static_cast<double>(fa - fb);
                        const vec3 pa = cornerPoint(a), pb = cornerPoint(b);
                        slot = static_cast<std::int32_t>(mesh.vertices.size());
                        mesh.vertices.emplace_back(pa + (pb - pa) * t);
                    }
                    return static_cast<std::uint32_t>(slot);
                };
                for (const auto& tet : kTets) {
                    int neg[4], pos[4], nn = 0, np = 0;
                    for (int c : tet) {
                        if (v[c] < 0) {
                            neg[nn++] = c;
                        } else {
                            pos[np++] = c;
                        }
                    }
                    if (nn == 0 || np == 0) {
                        continue;
                    }
                    // From the centroid of the negative corners to that of the positive ones; emit
                    // uses it to orient the triangles.
                    vec3 dir;
                    for (int q = 0; q < np; ++q) {
                        dir += cornerPoint(pos[q]) / np;
                    }
                    for (int q = 0; q < nn; ++q) {
                        dir -= cornerPoint(neg[q]) / nn;
                    }
                    // Swapping two corners reverses the winding, so the normal points to the
                    // positive side whatever order the caller used.
                    auto emit = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
                        const vec3 pa = mesh.vertex(a);
                        const vec3 n = cross(mesh.vertex(b) - pa, mesh.vertex(c) - pa);
                        if (dot(n, dir) < 0) {
                            std::swap(b, c);
                        }
                        mesh.faces.push_back({a, b, c});
                    };
                    // One corner is cut off from the other three, and its three edges cross the
                    // surface in a single triangle.
                    if (nn == 1 || np == 1) {
                        const int lone = nn == 1 ? neg[0] : pos[0];
                        const int* others = nn == 1 ? pos : neg;
                        emit(edgeVertex(lone, others[0]), edgeVertex(lone, others[1]), edgeVertex(lone, others[2]));
                    } else {
                        // Two against two cuts a quadrilateral. In the order ac, ad, bd, bc
                        // neighbouring points share a tetrahedron corner, so the outline does not
                        // cross itself, and it is split along ac to bd.
                        const std::uint32_t ac = edgeVertex(neg[0], pos[0]), ad = edgeVertex(neg[0], pos[1]);
                        const std::uint32_t bd = edgeVertex(neg[1], pos[1]), bc = edgeVertex(neg[1], pos[0]);
                        emit(ac, ad, bd);
                        emit(ac, bd, bc);
                    }
                }
            }
        }
        // The upper samples and edge table serve as the lower ones of the next slab, which joins
        // the slabs without duplicate vertices.
        lower = upper;
    }
    return mesh;
}

} // namespace NUX::fixtures
