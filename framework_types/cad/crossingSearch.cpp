/*
 * Finds crossing triangles a slab at a time, so that a caller with a limit can stop early. The
 * constructor sorts the triangles into slabs along the longest axis of their box; countUpTo then
 * searches slabs in order and remembers its position and the faces found. Later calls carry on
 * from that state instead of starting again.
 */
#include "framework_types/cad/crossingSearch.h"

#include "engine_types/mesh/algo/selfIntersections.h"

#include <algorithm>

namespace NUX::CADENGINE {

crossingSearch::crossingSearch(MESH::editMesh& m, unsigned slabs) : mesh_(m)
{
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    crossing_.assign(m.fn(), 0);
    // Only triangles are judged (as by the search of the whole mesh).
    std::vector<ulong32> triangles;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && m.F2VNUM(f) == 3) triangles.push_back(f);
    if (triangles.empty()) return;
    MESH::meshBox box;
    for (ulong32 f : triangles)
        for (ulong32 i = 0; i < 3; ++i) box.add(m.vPos(m.F2V(f, i)));
    int axis = 0;
    for (int c = 1; c < 3; ++c)
        if (box.max[c] - box.min[c] > box.max[axis] - box.min[axis]) axis = c;
    std::vector<float> lo(triangles.size()), hi(triangles.size()), centre(triangles.size());
    for (std::size_t k = 0; k < triangles.size(); ++k) {
        const ulong32 f = triangles[k];
        const float a = m.vPos(m.F2V(f, 0))[axis], b = m.vPos(m.F2V(f, 1))[axis], c = m.vPos(m.F2V(f, 2))[axis];
        lo[k] = std::min({a, b, c});
        hi[k] = std::max({a, b, c});
        centre[k] = 0.5f * (lo[k] + hi[k]);
    }
    const std::size_t parts = std::clamp<std::size_t>(slabs, 1, triangles.size());
    // Cuts at quantiles of the faces' centres; the outer slabs are open.
    std::vector<float> sorted = centre;
    std::sort(sorted.begin(), sorted.end());
    std::vector<float> cuts(parts + 1);
    cuts.front() = -std::numeric_limits<float>::infinity();
    cuts.back() = std::numeric_limits<float>::infinity();
    // Quantiles give the slabs similar numbers of face centres even when the mesh is unevenly
    // dense. With 12 triangles and 6 slabs the inner cuts are the sorted centres 2, 4, 6, 8 and
    // 10.
    for (std::size_t k = 1; k < parts; ++k) cuts[k] = sorted[k * sorted.size() / parts];
    slabs_.resize(parts);
    // Both comparisons are inclusive, so a face that only touches a cut goes into the slabs on
    // both sides and no pair meeting there is lost.
    for (std::size_t k = 0; k < triangles.size(); ++k)
        for (std::size_t s = 0; s < parts; ++s)
            if (hi[k] >= cuts[s] && lo[k] <= cuts[s + 1]) slabs_[s].push_back(triangles[k]);
    // A slab with a single face has no partner to cross.
    slabs_.erase(std::remove_if(slabs_.begin(), slabs_.end(), [](const auto& s) { return s.size() < 2; }),
                 slabs_.end());
}

std::size_t crossingSearch::countUpTo(std::size_t limit)
{
    while (found_ <= limit && next_ < slabs_.size()) {
        // A face lying in several slabs can be reported more than once; its flag makes it count
        // once.
        for (ulong32 f : MESH::ALGO::CLEANING::findSelfIntersectingFaces(mesh_, &slabs_[next_], 1))
            if (!crossing_[f]) {
                crossing_[f] = 1;
                ++found_;
            }
        ++next_;
    }
    return found_;
}

std::vector<ulong32> crossingSearch::faces()
{
    count();
    std::vector<ulong32> out;
    out.reserve(found_);
    for (ulong32 f = 0; f < ulong32(crossing_.size()); ++f)
        if (crossing_[f]) out.push_back(f);
    return out;
}

} // namespace NUX::CADENGINE
