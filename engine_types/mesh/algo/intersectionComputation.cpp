#include "engine_types/mesh/algo/intersectionComputation.h"

#include "engine_types/mesh/algo/meshDistance.h"

#include <algorithm>
#include <cmath>

namespace NUX::MESH::ALGO::MEASUREMENT::VOXEL {

bool intersectionComputation::convertToCPT(const EDITING::editMeshNode& node, const REMESHING::volumeDescriptor& vol,
                                           float distance, intersectionDescriptor& out, std::vector<point3f>& points,
                                           std::vector<int>& faces) const
{
    out.voxels.clear();
    points.clear();
    faces.clear();
    const editMesh& m = *node.getEditMesh();
    const std::uint64_t n[3] = {vol.nx, vol.ny, vol.nz};
    if (!(distance >= 0) || !(vol.h > 0) || n[0] == 0 || n[1] == 0 || n[2] == 0) return false;
    if (n[0] > 0xFFFFFFFFu / n[1] || n[0] * n[1] > 0xFFFFFFFFu / n[2]) return false;
    const DISTANCE::meshDistance target(m);
    if (target.isEmpty()) return false;

    // Candidates: the voxels whose centres lie in a face's box grown by the distance.
    std::vector<std::uint8_t> candidate(std::size_t(n[0] * n[1] * n[2]), 0);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        meshBox box;
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) box.add(m.vPos(m.F2V(f, i)));
        std::uint64_t lo[3], hi[3];
        bool empty = false;
        for (int c = 0; c < 3 && !empty; ++c) {
            const double a = std::ceil((double(box.min[c]) - distance - vol.origin[c]) / vol.h);
            const double b = std::floor((double(box.max[c]) + distance - vol.origin[c]) / vol.h);
            if (b < 0 || a > double(n[c] - 1) || a > b) {
                empty = true;
                break;
            }
            lo[c] = a < 0 ? 0 : std::uint64_t(a);
            hi[c] = std::min<std::uint64_t>(n[c] - 1, std::uint64_t(b));
        }
        if (empty) continue;
        for (std::uint64_t k = lo[2]; k <= hi[2]; ++k)
            for (std::uint64_t j = lo[1]; j <= hi[1]; ++j)
                for (std::uint64_t i = lo[0]; i <= hi[0]; ++i) candidate[(j + k * n[1]) * n[0] + i] = 1;
    }
    const double d2 = double(distance) * double(distance);
    for (std::size_t v = 0; v < candidate.size(); ++v) {
        if (!candidate[v]) continue;
        const std::uint64_t i = v % n[0], j = (v / n[0]) % n[1], k = v / (n[0] * n[1]);
        point3f centre;
        vol.getVoxelCenter(i, j, k, centre);
        point3f closest;
        ulong32 face = 0;
        if (!target.closestPoint(centre, closest, face)) continue;
        if (double(centre.distanceSquared(closest)) > d2) continue;
        out.voxels.push_back(ulong32(v));
        points.push_back(closest);
        faces.push_back(int(face));
    }
    return true;
}

} // namespace NUX::MESH::ALGO::MEASUREMENT::VOXEL
