/*
 * Walks the faces or edges of an editMesh in single passes, to measure them, list them or delete
 * those that fail a test. Both area sums go through faceArea, which covers the whole polygon,
 * while the zero-area count looks at one triangle per face. The edge checks rest on the adjacency:
 * the edge counter rebuilds it when stale, the manifold check takes it as it stands. Functions
 * that fill a list clear it first.
 */
#include "engine_types/mesh/meshFunctors.h"

#include <cmath>
#include <numbers>

namespace NUX::MESH::ALGO {

namespace {
// Adds the cross products of the corner fan as vectors, then halves the length of the sum: a unit
// square gives two vectors of length 1, so 0.5 * 2 = 1.
float faceArea(const editMesh& m, ulong32 f)
{
    point3f n(0, 0, 0);
    const point3f& a = m.vPos(m.F2V(f, 0));
    for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i)
        n += (m.vPos(m.F2V(f, i)) - a).cross(m.vPos(m.F2V(f, i + 1)) - a);
    return 0.5f * n.length();
}
} // namespace

ulong32 CLEANING::countZeroAreaFacesFunctor::operator()(const editMesh& m, float x) const
{
    ulong32 n = 0;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        const point3f &a = m.vPos(m.F2V(f, 0)), &b = m.vPos(m.F2V(f, 1)), &c = m.vPos(m.F2V(f, 2));
        const float area = 0.5f * (b - a).cross(c - a).length();
        // x is a length, so it is squared to compare with an area: x = 0.1 counts areas up to
        // 0.01.
        if (x * x >= area) ++n;
    }
    return n;
}

ulong32 CLEANING::countZeroLengthEdgesFunctor::operator()(editMesh& m, float x) const
{
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    ulong32 n = 0;
    for (ulong32 e = 0; e < m.en(); ++e) {
        const point3f& u = m.vPos(m.E2V(e, 1));
        const point3f& w = m.vPos(m.E2V(e, 0));
        // The comparison is strict, so x = 0 counts no edge, not even one whose ends coincide.
        if (x * x > (w - u).lengthSquared()) ++n;
    }
    return n;
}

// The mesh is const and nothing is rebuilt here, so the caller brings the adjacency up to date
// first. A mesh without edges gives true.
bool SURFACE::isMeshManifoldFunctor::operator()(const editMesh& m, std::vector<ulong32>& out) const
{
    out.clear();
    for (ulong32 e = 0; e < m.en(); ++e)
        if (m.E(e).faceWord >= 0x0C000000u) out.push_back(e);
    return out.empty();
}

float SURFACE::areaFacesFunctor::operator()(const editMesh& m) const
{
    float s = 0;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f)) s += faceArea(m, f);
    return s;
}

float SURFACE::areaSelFacesFunctor::operator()(const editMesh& m) const
{
    float s = 0;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && m.isFaceSelected(f)) s += faceArea(m, f);
    return s;
}

void SELECTION::removeFacesOutsideNormalConeFunctor::operator()(editMesh& m, const point3f& direction, float degrees)
{
    const float limit = degrees * float(std::numbers::pi / 180.0);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        point3f n = m.fNor(f);
        const float len = n.length();
        // A zero normal stays zero: its dot product is 0 and its angle 90 degrees, so only a wider
        // cone keeps that face.
        if (len > 0) n /= len;
        if (std::acos(n.dot(direction)) >= limit) m.deleteFace(f);
    }
}

void SELECTION::selectValidFacesFunctor::operator()(const EDITING::editMeshNode& node, std::vector<ulong32>& out) const
{
    out.clear();
    ulong32 live = 0;
    for (ulong32 f = 0; f < node.fn(); ++f) live += node.isFaceDeleted(f) ? 0 : 1;
    out.reserve(live);
    for (ulong32 f = 0; f < node.fn(); ++f)
        if (!node.isFaceDeleted(f)) out.push_back(f);
}

} // namespace NUX::MESH::ALGO
