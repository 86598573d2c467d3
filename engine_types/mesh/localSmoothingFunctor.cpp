/*
 * Walks the edges around vertices to flatten neighbour lists, to smooth positions near seeds and
 * to weigh edges for path search. The smoothing overloads share one routine, which gathers the
 * region around a seed, runs its passes there and then goes on to the next seed. Positions change
 * in place, so later seeds start from what earlier ones left.
 */
#include "engine_types/mesh/localSmoothingFunctor.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace NUX::MESH {

void computeVVFunctor::operator()(const editMesh& mesh, std::vector<vvDesc>& desc,
                                  std::vector<ulong32>& neighbours) const
{
    const ulong32 vn = mesh.vn();
    // A first count lets the neighbour list be reserved once instead of growing during the fill.
    std::size_t total = 0;
    for (ulong32 v = 0; v < vn; ++v)
        if (!mesh.isVertDeleted(v)) total += mesh.V2ENUM(v);
    neighbours.clear();
    neighbours.reserve(total);
    desc.clear();
    desc.resize(vn);
    ulong32 offset = 0;
    for (ulong32 v = 0; v < vn; ++v) {
        if (mesh.isVertDeleted(v)) {
            desc[v] = {0, 0, 1.0f};
            continue;
        }
        const ulong32 count = mesh.V2ENUM(v);
        // Offsets are a running sum of the counts: live vertices with 3, 0 and 2 edges get offsets
        // 0, 3, 3 and weights 1/3, infinity and 1/2.
        desc[v] = {offset, count, count ? 1.0f / float(count) : std::numeric_limits<float>::infinity()};
        for (ulong32 i = 0; i < count; ++i) neighbours.push_back(mesh.getOppositeVertexFromEdge(v, mesh.V2E(v, i)));
        offset += count;
    }
}

} // namespace NUX::MESH

namespace NUX::MESH::ALGO::SMOOTHING {

void localSmoothingFunctor::vertexNeighbourAverage(const editMesh& mesh, ulong32 v, point3f& out)
{
    out = point3f(0, 0, 0);
    if (mesh.V2ENUM(v) == 0) return;
    float count = 0;
    for (ulong32 i = 0; i < mesh.V2ENUM(v); ++i) {
        const ulong32 e = mesh.V2E(v, i);
        if (mesh.isEdgeDeleted(e)) continue;
        // Adding both ends spares finding out which one is v, and counts v once per edge. With v
        // at 0 and neighbours at 1 and 3 on a line, the sum 4 over 4 points gives 1, while the
        // neighbours alone average 2.
        out += mesh.vPos(mesh.E2V(e, 0));
        out += mesh.vPos(mesh.E2V(e, 1));
        count += 2;
    }
    if (count != 0) out /= count;
}

void localSmoothingFunctor::smooth(editMesh& mesh, const std::vector<std::uint8_t>& mask,
                                   const std::vector<ulong32>& seeds, const float* radii, float radius,
                                   std::vector<std::uint8_t>& moved) const
{
    const ulong32 vn = mesh.vn();
    // Existing flags are kept when the vector already has entries, so results can accumulate over
    // several calls.
    moved.resize(vn, 0);
    std::vector<std::uint8_t> visited(vn, 0);
    std::vector<ulong32> list;
    list.reserve(vn);
    std::vector<point3f> centres;
    centres.reserve(seeds.size());
    // Centres are taken before anything moves, so an earlier seed cannot shift a later one's
    // sphere. An out-of-range seed gets a filler to keep the indices aligned with `seeds`.
    for (ulong32 s : seeds) centres.push_back(s < vn ? mesh.vPos(s) : point3f(0, 0, 0));

    for (std::size_t k = 0; k < seeds.size(); ++k) {
        const ulong32 s = seeds[k];
        const float r = radii ? radii[k] : radius;
        // A zero radius would make the factor 0 * (1/0); such seeds move nothing.
        if (s >= vn || !(r > 0)) continue;
        list.assign(1, s);
        visited[s] = 1;
        for (ulong32 step = 0; step < n_; ++step) {
            // The length is fixed before the scan because the scan appends to the list; without it
            // one step could run on through several rings.
            const std::size_t m = list.size();
            for (std::size_t j = 0; j < m; ++j) {
                const ulong32 v = list[j];
                for (ulong32 i = 0; i < mesh.V2ENUM(v); ++i) {
                    const ulong32 e = mesh.V2E(v, i);
                    for (ulong32 end = 0; end < 2; ++end) {
                        const ulong32 w = mesh.E2V(e, end);
                        if (!visited[w]) {
                            visited[w] = 1;
                            list.push_back(w);
                        }
                    }
                }
            }
        }
        const float inv = 1.0f / r;
        for (ulong32 pass = 0; pass < n_; ++pass) {
            for (ulong32 v : list) {
                // Vertices beyond the end of the mask count as masked out.
                if (v >= mask.size() || mask[v] == 0) continue;
                const float d2 = (mesh.vPos(v) - centres[k]).lengthSquared();
                if (!(r * r >= d2)) continue;
                const float d = d2 > 0 ? std::sqrt(d2) : 0.0f;
                point3f a;
                vertexNeighbourAverage(mesh, v, a);
                point3f& p = mesh.vPos(v);
                // With r = 2 and d = 0.5 the vertex goes 75% of the way to the average; at d = r
                // it stays. Since positions are updated in place, later vertices of the same pass
                // already see this move, so the list order affects the result.
                p += (a - p) * (1.0f - d * inv);
                moved[v] = 1;
            }
        }
        // Clearing just the gathered vertices readies the flags for the next seed without a sweep
        // over the whole mesh.
        for (ulong32 v : list) visited[v] = 0;
    }
}

void localSmoothingFunctor::localSmoothing(editMesh& mesh, const std::vector<std::uint8_t>& mask,
                                           const std::vector<ulong32>& seeds, float radius,
                                           std::vector<std::uint8_t>& moved) const
{
    smooth(mesh, mask, seeds, nullptr, radius, moved);
}

void localSmoothingFunctor::localSmoothing(editMesh& mesh, const std::vector<std::uint8_t>& mask,
                                           const std::vector<ulong32>& seeds, std::vector<float>& radii,
                                           std::vector<std::uint8_t>& moved) const
{
    if (radii.size() < seeds.size()) {
        // Cutting the seeds to the number of radii keeps smooth from reading past the end of the
        // radius array.
        const std::vector<ulong32> some(seeds.begin(), seeds.begin() + std::ptrdiff_t(radii.size()));
        smooth(mesh, mask, some, radii.data(), 0, moved);
        return;
    }
    smooth(mesh, mask, seeds, radii.data(), 0, moved);
}

void localSmoothingFunctor::localSmoothing(editMesh& mesh, const std::vector<ulong32>& seeds, float radius) const
{
    // Every vertex is allowed to move, and the record of moved vertices is discarded.
    const std::vector<std::uint8_t> mask(mesh.vn(), 1);
    std::vector<std::uint8_t> moved;
    smooth(mesh, mask, seeds, nullptr, radius, moved);
}

} // namespace NUX::MESH::ALGO::SMOOTHING

namespace NUX::MESH::ALGO::PATH {

float edgeLengthWeight::operator()(const editMesh* mesh, ulong32 e) const
{
    return mesh->vPos(mesh->E2V(e, 0)).distance(mesh->vPos(mesh->E2V(e, 1)));
}

// The value vector needs an entry for both end vertices, as it is indexed without a check. Between
// 0 and 1, higher values make an edge cheaper: a = b = 1 gives 0.1 * 0.1 * 0.5 = 0.005, while a =
// 1, b = 0 gives 0.05.
float userDefinedEdgeWeight::operator()(const editMesh* mesh, ulong32 e) const
{
    const float a = (*values_)[mesh->E2V(e, 0)];
    const float b = (*values_)[mesh->E2V(e, 1)];
    if (a == 0.0f && b == 0.0f) return 4.0f;
    if (a == FLT_MAX || b == FLT_MAX) return fallbackWeight;
    return float((1.0 - 0.9 * double(b)) * (1.0 - 0.9 * double(a)) * 0.5);
}

} // namespace NUX::MESH::ALGO::PATH
