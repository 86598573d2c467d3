// State check and ray picking of editMeshNode.
#include "engine_types/mesh/editMeshNode.h"

#include <cmath>
#include <limits>

namespace NUX::MESH::EDITING {

// Delegates the storage check to the mesh and finds the nearest face hit by a ray. Picking tests
// each live face as a triangle fan and keeps the smallest non-negative ray parameter.
bool editMeshNode::checkState() const { return mesh_.checkMeshState(); }

bool editMeshNode::getRayIntersect(const point3f& origin, const point3f& dir, point3f& hit, ulong32& face,
                                   float& t) const
{
    float best = std::numeric_limits<float>::infinity();
    ulong32 bestFace = editMesh::invalid;
    for (ulong32 f = 0; f < mesh_.fn(); ++f) {
        if (mesh_.isFaceDeleted(f)) continue;
        const point3f& a = mesh_.vPos(mesh_.F2V(f, 0));
        for (ulong32 i = 1; i + 1 < mesh_.F2VNUM(f); ++i) {
            // Moller-Trumbore, both sides.
            const point3f e1 = mesh_.vPos(mesh_.F2V(f, i)) - a, e2 = mesh_.vPos(mesh_.F2V(f, i + 1)) - a;
            const point3f p = dir.cross(e2);
            const float det = e1.dot(p);
            // Written as a negated comparison so that a NaN determinant is rejected along with
            // rays parallel to the triangle.
            if (!(std::fabs(det) > 1e-20f)) continue;
            const float inv = 1.0f / det;
            const point3f s = origin - a;
            const float u = s.dot(p) * inv;
            if (u < 0 || u > 1) continue;
            const point3f q = s.cross(e1);
            const float v = dir.dot(q) * inv;
            if (v < 0 || u + v > 1) continue;
            const float d = e2.dot(q) * inv;
            // d counts in lengths of dir: with a direction of length 2, a hit 10 units away gives
            // 5.
            if (d >= 0 && d < best) {
                best = d;
                bestFace = f;
            }
        }
    }
    // Outputs are written only after a hit; a miss leaves them untouched.
    if (bestFace == editMesh::invalid) return false;
    t = best;
    face = bestFace;
    hit = origin + dir * best;
    return true;
}

} // namespace NUX::MESH::EDITING
