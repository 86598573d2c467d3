/*
 * Small mesh operations that the aligner computations build on: moving a surface along its
 * normals, joining two surfaces into a shell, finding a closest point, remeshing a region and
 * dropping unused vertices. The offsetting and shelling operators copy their input into the output
 * node and then edit that copy, while the refinement and vertex removal change the mesh they are
 * given. Data kept per vertex travels with the mesh, so callers have to go on with the returned
 * arrays and drop their old vertex and face numbers.
 */
#include "clear_aligner/meshFunctors.h"

#include "cadengine/isotropicRefinementFunctor.h"
#include "engine_types/mesh/editMeshNode.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::point3f;
using MESH::EDITING::editMeshNode;

// Called on a shellingFunctor, this leaves the shell fields as they are too, since only members of
// the base are assigned.
void offsettingFunctor::init()
{
    offsetFactor = 1.0f;
    offsetCount = 3;
    offsetFlagB = false;
    debugFolder = u"c:/temp/";
    offsetFlagA = false;
}

int offsettingFunctor::operator()(const editMeshNode& in, editMeshNode& out,
                                  const userDefinedPostIterFunctor& afterIteration) const
{
    out = in;
    editMesh& m = *out.getEditMesh();
    if (m.liveFn() == 0) {
        out.clear();
        return 1;
    }
    const std::uint32_t steps = std::max<std::uint32_t>(1, offsetCount);
    // With offsetFactor 1.0 and offsetCount 3 each step moves a vertex by a third along its
    // normal; a negative factor moves it the other way. Normals are recomputed before each step,
    // so the path follows the surface as it bends.
    const float step = offsetFactor / float(steps);
    for (std::uint32_t s = 0; s < steps; ++s) {
        m.computeNormals(true);
        for (ulong32 v = 0; v < m.vn(); ++v) {
            const point3f& n = m.vNor(v);
            point3f& p = m.vPos(v);
            p = point3f(p.x + n.x * step, p.y + n.y * step, p.z + n.z * step);
        }
        afterIteration(out);
    }
    // The last normals were taken before the final move and the hook, so they no longer fit the
    // positions.
    m.computeNormals(true);
    return 0;
}

int shellingFunctor::operator()(const editMeshNode& first, const editMeshNode& second,
                                editMeshNode& out) const
{
    const editMesh& a = *first.getEditMesh();
    const editMesh& b = *second.getEditMesh();
    // out must be a different node from first and second, because it is emptied before they are
    // read.
    out.clear();
    if (a.liveFn() == 0 || b.liveFn() == 0)
        return 1;
    out = first;
    editMesh& m = *out.getEditMesh();
    // Vertices of deleted faces are copied too, so one constant shift maps all of second's
    // numbers: with 100 vertices in first, vertex 5 becomes 105.
    const ulong32 base = m.vn();
    for (ulong32 v = 0; v < b.vn(); ++v)
        m.addVertex(b.vPos(v));
    std::vector<ulong32> corners;
    for (ulong32 f = 0; f < b.fn(); ++f) {
        if (b.isFaceDeleted(f))
            continue;
        corners.clear();
        // Walking the corners backwards flips the face: 0, 1, 2 with base 100 is added as 102,
        // 101, 100.
        for (ulong32 k = b.F2VNUM(f); k-- > 0;)
            corners.push_back(base + b.F2V(f, k));
        m.addFace(corners.data(), ulong32(corners.size()));
    }
    m.computeEVEF();
    m.computeNormals(true);
    return 0;
}

bool getClosestPointFunctor::operator()(editMeshNode* mesh, const MATH::point3<float>& point, float& distance,
                                        MATH::point3<float>& closest, unsigned& face) const
{
    if (!mesh)
        return false;
    double r = double(initialRadius);
    for (std::uint32_t doublings = 0;; ++doublings) {
        float d = 0;
        point3f c(0, 0, 0);
        ulong32 f = 0;
        if (mesh->getClosestPoint(point, float(r), d, c, f)) {
            face = f;
            closest = c;
            distance = d;
            return true;
        }
        r *= 2;
        // The defaults search radii 1, 2, 4 and so on up to 256, nine searches in all. The fixed
        // bound ends the loop even when maxDoublings is huge.
        if (!(r < 4294967296.0) || doublings >= maxDoublings)
            return false;
    }
}

unsigned isotropicRefinementSubsetFunctor::operator()(editMeshNode& mesh,
                                                      std::vector<dataExchange::xyzw_impl<float>>& vertexData,
                                                      const std::vector<unsigned>& faces, float length,
                                                      std::vector<unsigned>& out) const
{
    out.clear();
    editMesh& m = *mesh.getEditMesh();
    std::vector<ulong32> vertices;
    // The box starts inverted so that the first corner sets both ends. It is taken before
    // remeshing, as the listed face numbers may not survive it.
    point3f lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (unsigned f : faces) {
        if (f >= m.fn() || m.isFaceDeleted(f))
            continue;
        for (ulong32 k = 0; k < m.F2VNUM(f); ++k) {
            const ulong32 v = m.F2V(f, k);
            vertices.push_back(v);
            const point3f& p = m.vPos(v);
            lo = point3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = point3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
    }
    if (vertices.empty())
        return 0;
    // Neighbouring faces share corners, so each vertex is reduced to one entry.
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    std::vector<std::array<float, 4>> attributes(vertexData.size());
    for (std::size_t i = 0; i < vertexData.size(); ++i)
        attributes[i] = {vertexData[i].x, vertexData[i].y, vertexData[i].z, vertexData[i].w};
    isotropicRefinementFunctor()(mesh, attributes, vertices, {}, 1, length, length, 0, false, false, false);
    vertexData.resize(attributes.size());
    for (std::size_t i = 0; i < attributes.size(); ++i)
        vertexData[i] = {attributes[i][0], attributes[i][1], attributes[i][2], attributes[i][3]};
    const float g = std::max(0.0f, length);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        for (ulong32 k = 0; k < m.F2VNUM(f); ++k) {
            const point3f& p = m.vPos(m.F2V(f, k));
            // One corner inside the grown box is enough, so faces near the region that were not
            // listed can be returned as well. With a box ending at x = 10 and length 0.5, a corner
            // at 10.4 passes and one at 10.6 fails.
            if (p.x >= lo.x - g && p.y >= lo.y - g && p.z >= lo.z - g && p.x <= hi.x + g && p.y <= hi.y + g &&
                p.z <= hi.z + g) {
                out.push_back(f);
                break;
            }
        }
    }
    return unsigned(out.size());
}

void removeUnrefVertAndUpdateMapFunctor::operator()(editMeshNode& mesh,
                                                    std::vector<unsigned char>& flags) const
{
    removeUnrefVertRemapInfo info;
    (*this)(mesh, info, flags);
}

void removeUnrefVertAndUpdateMapFunctor::operator()(editMeshNode& mesh, removeUnrefVertRemapInfo& info,
                                                    std::vector<unsigned char>& flags) const
{
    editMesh& m = *mesh.getEditMesh();
    std::vector<std::uint8_t> used(m.vn(), 0);
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
                used[m.F2V(f, k)] = 1;
    // Survivors keep their order.
    info.remapTable.assign(m.vn(), editMesh::invalid);
    std::vector<unsigned char> kept;
    std::uint32_t next = 0;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (!used[v] || m.isVertDeleted(v))
            continue;
        // With vertices 1 and 3 of five unused, the table reads 0, invalid, 1, invalid, 2. These
        // numbers must agree with the order compact() leaves, and the loop has to run before it,
        // while the old numbering still holds.
        info.remapTable[v] = next++;
        // A flags array that is too short counts as zero for the missing vertices.
        kept.push_back(v < flags.size() ? flags[v] : 0);
    }
    m.compact();
    flags.swap(kept);
}

} // namespace NUX::CADENGINE
