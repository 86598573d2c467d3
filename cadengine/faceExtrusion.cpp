/*
 * Lifts a set of faces off a mesh onto duplicated vertices and closes the gap with quads along the
 * set's border. Directed edges are counted first, then vertices copied, then each face is tested
 * for border edges on its old vertex ids before being remapped. The quads come last, from those
 * recorded ids.
 */
#include "cadengine/faceExtrusion.h"

#include <cstdint>
#include <unordered_map>

namespace NUX::CADENGINE {

ulong32 extrudeFaces(MESH::editMesh& mesh, const std::vector<ulong32>& faces)
{
    const ulong32 n = mesh.vn();
    std::vector<ulong32> copy(n, MESH::editMesh::invalid);
    std::vector<std::uint8_t> listed(mesh.fn(), 0);
    std::vector<ulong32> set;
    set.reserve(faces.size());
    for (ulong32 f : faces) {
        // A repeated face would count its edges twice, hiding its border, and be remapped twice,
        // indexing copy past its n entries.
        if (f >= mesh.fn() || mesh.isFaceDeleted(f) || listed[f]) continue;
        listed[f] = 1;
        set.push_back(f);
    }
    // Directed edge uses within the set: an edge used in both directions is
    // inside it, one used once is on its border.
    auto key = [](ulong32 a, ulong32 b) { return (std::uint64_t(a) << 32) | b; };
    std::unordered_map<std::uint64_t, ulong32> directed;
    directed.reserve(set.size() * 4);
    for (ulong32 f : set)
        for (ulong32 i = 0, k = mesh.F2VNUM(f); i < k; ++i) ++directed[key(mesh.F2V(f, i), mesh.F2V(f, (i + 1) % k))];
    for (ulong32 f : set)
        for (ulong32 i = 0; i < mesh.F2VNUM(f); ++i) {
            const ulong32 v = mesh.F2V(f, i);
            if (copy[v] == MESH::editMesh::invalid) {
                const MESH::point3f p = mesh.vPos(v);
                copy[v] = mesh.addVertex(p);
            }
        }
    std::vector<ulong32> walls;
    for (ulong32 f : set) {
        const ulong32 k = mesh.F2VNUM(f);
        for (ulong32 i = 0; i < k; ++i) {
            const ulong32 a = mesh.F2V(f, i), b = mesh.F2V(f, (i + 1) % k);
            if (directed.count(key(b, a)) == 0 && directed[key(a, b)] == 1) {
                walls.push_back(a);
                walls.push_back(b);
            }
        }
        for (ulong32 i = 0; i < k; ++i) mesh.F2V(f, i) = copy[mesh.F2V(f, i)];
    }
    for (std::size_t i = 0; i < walls.size(); i += 2) {
        const ulong32 a = walls[i], b = walls[i + 1];
        // The wall runs b' -> a' against the moved face's a' -> b'. In a mesh of one triangle (0,
        // 1, 2), the face becomes (3, 4, 5) and edge 0 -> 1 gets (4, 3, 0, 1).
        mesh.addQuadFace(copy[b], copy[a], a, b);
    }
    mesh.setNeedUpdateEVEF(true);
    return mesh.vn() - n;
}

} // namespace NUX::CADENGINE
