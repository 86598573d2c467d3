#include "framework_types/cad/borderStitchingFunctor.h"

#include "framework_types/cad/borderStrip.h"

#include <algorithm>

namespace NUX::CADENGINE {

namespace {

// True when every curve point lies within 1e-4 of an edge of the closed loop.
bool onLoop(const MESH::editMesh& m, const std::vector<ulong32>& loop, const std::vector<MATH::point3<float>>& curve)
{
    constexpr float near2 = 1e-8f;
    for (const auto& p : curve) {
        bool found = false;
        for (std::size_t i = 0; i < loop.size() && !found; ++i) {
            const MATH::point3<float> a = m.vPos(loop[i]), ab = m.vPos(loop[(i + 1) % loop.size()]) - a;
            const float l = ab.lengthSquared();
            const float t = l > 0 ? std::clamp((p - a).dot(ab) / l, 0.0f, 1.0f) : 0.0f;
            found = (a + ab * t).distanceSquared(p) < near2;
        }
        if (!found) return false;
    }
    return true;
}

} // namespace

borderStitchingFunctor::border_stitching_ret_t
borderStitchingFunctor::operator()(MESH::EDITING::editMeshNode& node, const std::vector<std::uint32_t>& loopIn,
                                   std::vector<MATH::point3<float>> curve, const std::vector<unsigned char>& mask,
                                   std::vector<std::uint32_t>& border, std::uint32_t& cap, float squaredTolerance,
                                   std::uint32_t capBorder, std::uint32_t, std::uint32_t, std::uint32_t,
                                   std::uint32_t, std::uint32_t) const
{
    border.clear();
    cap = MESH::editMesh::invalid;
    MESH::editMesh& m = *node.getEditMesh();
    m.computeVE(true);

    std::vector<MATH::point3<float>> kept;
    kept.reserve(curve.size());
    for (std::size_t i = 0; i < curve.size(); ++i) {
        if (i < mask.size() && mask[i] == 0) continue;
        if (kept.empty() || curve[i] != kept.back()) kept.push_back(curve[i]);
    }
    while (kept.size() > 1 && kept.back() == kept.front()) kept.pop_back();
    if (kept.size() < 3) return BORDER_STITCHING_BAD_CURVE;

    std::vector<ulong32> loop(loopIn.begin(), loopIn.end());
    if (!borderStrip::orientBorderLoop(m, loop)) return BORDER_STITCHING_BAD_LOOP;
    std::size_t near = 0;
    for (ulong32 v : loop)
        if (std::any_of(kept.begin(), kept.end(),
                        [&](const MATH::point3<float>& p) { return p.distanceSquared(m.vPos(v)) < squaredTolerance; }))
            ++near;
    if (2 * near < loop.size()) return BORDER_STITCHING_FAR_LOOP;

    // A curve that already runs along the loop (every point on one of its
    // edges, as when the loop was cut along that curve) is joined by taking
    // the loop itself: a strip between two coincident curves would be made
    // of faces without area.
    std::vector<ulong32> ring;
    if (onLoop(m, loop, kept)) ring = loop;
    else {
        ring = borderStrip::addAlignedRing(m, loop, kept);
        for (ulong32 v : ring) {
            m.vCol(v, 0) = m.vCol(loop[0], 0);
            m.vCol(v, 1) = m.vCol(loop[0], 1);
        }
        borderStrip::zipRings(m, loop, ring);
    }
    if (capBorder != 0 && method == HOLE_FILLING_METHOD_POLYGON) {
        cap = m.fn();
        m.addPolyFace(ring);
    }
    m.computeEdges(false);
    m.computeVE(true);
    border.assign(ring.begin(), ring.end());
    return BORDER_STITCHING_OK;
}

} // namespace NUX::CADENGINE
