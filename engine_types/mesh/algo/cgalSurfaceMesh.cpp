/*
 * Copies meshes between the engine's editMesh and CGAL's Surface_mesh, in both directions, and
 * cuts pinched vertices apart on the CGAL side. On the way in, a vertex is created when the first
 * face using it is met, so the new numbering follows the faces and not the source. A caller that
 * has to find its way back to the source passes a map.
 */
#include "engine_types/mesh/algo/cgalSurfaceMesh.h"

#include <CGAL/Polygon_mesh_processing/manifoldness.h>

#include <unordered_map>

namespace NUX::MESH::ALGO::CGALBRIDGE {

void toSurfaceMesh(const editMesh& in, surfaceMesh& out, conversionMap* map, const std::vector<ulong32>* faces)
{
    out.clear();
    const ulong32 nv = in.vn(), nf = in.fn();
    // A few faces of a large mesh (a hole's surroundings) map their vertices
    // through a small table instead of one entry per mesh vertex.
    std::vector<ulong32> editToSmDense;
    std::unordered_map<ulong32, ulong32> editToSmSparse;
    // For example, 100 listed faces of a mesh with 1000 vertices take the small table (800 <
    // 1000), while 125 faces already use the dense array.
    const bool sparse = faces && faces->size() * 8 < std::size_t(nv);
    if (!sparse) editToSmDense.assign(nv, editMesh::invalid);
    auto slot = [&](ulong32 v) -> ulong32& {
        return sparse ? editToSmSparse.try_emplace(v, editMesh::invalid).first->second : editToSmDense[v];
    };
    std::vector<vertexIndex> corners;
    if (map) {
        map->vertexToEdit.clear();
        map->faceToEdit.clear();
        map->skippedFaces = 0;
    }
    const std::size_t count = faces ? faces->size() : nf;
    // Room for what is copied, unless a few faces of a large mesh are.
    out.reserve(sparse ? 0 : nv, sparse ? 0 : 3 * count / 2, sparse ? 0 : count);
    for (std::size_t k = 0; k < count; ++k) {
        const ulong32 f = faces ? (*faces)[k] : ulong32(k);
        if (f >= nf || in.isFaceDeleted(f)) continue;
        corners.clear();
        const ulong32 n = in.F2VNUM(f);
        for (ulong32 i = 0; i < n; ++i) {
            const ulong32 v = in.F2V(f, i);
            ulong32& sm = slot(v);
            if (sm == editMesh::invalid) {
                // The output was cleared, so new vertices number 0, 1, 2 and so on, and the push
                // below keeps vertexToEdit[sm] the source of vertex sm.
                sm = ulong32(out.add_vertex(toPoint(in.vPos(v))));
                if (map) map->vertexToEdit.push_back(v);
            }
            corners.push_back(vertexIndex(sm));
        }
        const faceIndex fi = out.add_face(corners);
        // A refused face gets no entry in faceToEdit, which keeps that list parallel to the face
        // indices. Vertices created for its corners stay in the output and in the map.
        if (fi == surfaceMesh::null_face()) {
            if (map) ++map->skippedFaces;
            continue;
        }
        if (map) map->faceToEdit.push_back(f);
    }
}

std::size_t splitNonManifoldVertices(surfaceMesh& mesh)
{
    return CGAL::Polygon_mesh_processing::duplicate_non_manifold_vertices(mesh);
}

void fromSurfaceMesh(const surfaceMesh& in, editMesh& out)
{
    out.clear();
    out.vertexReserve(ulong32(in.number_of_vertices()));
    out.facesReserve(ulong32(in.number_of_faces()));
    // Sized by num_vertices(), which counts removed vertices too, because indices of live vertices
    // can lie beyond number_of_vertices() until garbage is collected.
    std::vector<ulong32> smToEdit(in.num_vertices(), editMesh::invalid);
    for (vertexIndex v : in.vertices()) smToEdit[std::size_t(v)] = out.addVertex(toPoint3f(in.point(v)));
    std::vector<ulong32> corners;
    for (faceIndex f : in.faces()) {
        corners.clear();
        for (vertexIndex v : CGAL::vertices_around_face(in.halfedge(f), in)) corners.push_back(smToEdit[std::size_t(v)]);
        out.addFace(corners.data(), ulong32(corners.size()));
    }
    out.computeEVEF();
}

} // namespace NUX::MESH::ALGO::CGALBRIDGE
