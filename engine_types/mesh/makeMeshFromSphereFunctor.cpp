/*
 * Builds one mesh out of many spheres by stamping a scaled, shifted copy of a template, either a
 * subdivided icosahedron or a cube, at each centre. The public overloads choose template and scale
 * factor, then go through a node, which is either the caller's or a temporary one that is written
 * to a file. Input is checked before any geometry is made, and the caller's node is cleared only
 * after the build has succeeded.
 */
#include "engine_types/mesh/makeMeshFromSphereFunctor.h"

#include <array>
#include <cmath>
#include <map>

namespace NUX::MESH::EDITING {

namespace {

// Face indices count from the template's own first vertex; build shifts them for each copy.
struct shape {
    std::vector<point3f> vertices;
    std::vector<std::array<ulong32, 3>> faces;
};

// Unit icosahedron subdivided twice (320 faces), outward-facing.
const shape& unitSphere()
{
    // The template is made on first use and shared by all later calls; initialization of a local
    // static is thread-safe in C++.
    static const shape s = [] {
        shape r;
        const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
        r.vertices = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                      {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
        r.faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9},  {5, 11, 4},
                   {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6},  {3, 6, 8},
                   {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
        for (int level = 0; level < 2; ++level) {
            // Neighbouring faces share an edge, so midpoints are remembered per level by their end
            // vertices. Without this each shared edge would get two vertices and the surface would
            // come apart at its seams.
            std::map<std::pair<ulong32, ulong32>, ulong32> mid;
            auto midpoint = [&](ulong32 a, ulong32 b) {
                // The smaller index goes first, because the two faces on an edge walk it in
                // opposite directions and must find the same entry.
                const auto key = std::minmax(a, b);
                const auto it = mid.find(key);
                if (it != mid.end()) return it->second;
                r.vertices.push_back((r.vertices[a] + r.vertices[b]) * 0.5f);
                return mid[key] = ulong32(r.vertices.size() - 1);
            };
            std::vector<std::array<ulong32, 3>> next;
            for (const auto& f : r.faces) {
                const ulong32 ab = midpoint(f[0], f[1]), bc = midpoint(f[1], f[2]), ca = midpoint(f[2], f[0]);
                // Three corner triangles and the middle one keep the parent's winding, so the
                // faces still point outward. Two levels take 20 faces to 80 and then 320, and 12
                // vertices to 42 and then 162.
                next.push_back({f[0], ab, ca});
                next.push_back({f[1], bc, ab});
                next.push_back({f[2], ca, bc});
                next.push_back({ab, bc, ca});
            }
            r.faces.swap(next);
        }
        // Corners and midpoints lie at different distances from the centre until this step; it
        // puts them all on the unit sphere, which build relies on when scaling by the radius.
        for (auto& v : r.vertices) v.normalize();
        return r;
    }();
    return s;
}

// Cube [-1, 1]^3, outward-facing.
const shape& unitBox()
{
    static const shape s = [] {
        shape r;
        // Bits 0, 1 and 2 of the index choose the signs of x, y and z: vertex 5 is (1, -1, 1). The
        // face table below depends on this numbering.
        for (int i = 0; i < 8; ++i) r.vertices.push_back({i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f});
        r.faces = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                   {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
        return r;
    }();
    return s;
}

// One copy of `unit` per sphere scaled by radius * factor; colours one per
// sphere or (a single entry) for all.
bool build(const sphereList& spheres, const std::vector<CORE::color>& colors, const shape& unit, float factor,
           float* pc, editMesh& out)
{
    if (spheres.empty() || (colors.size() != 1 && colors.size() != spheres.size())) return false;
    // Written as a negated comparison so that a NaN radius is refused as well as zero and negative
    // ones. One bad sphere rejects the whole list.
    for (const auto& s : spheres)
        if (!(s.radius > 0)) return false;
    editMesh m;
    m.vertexReserve(ulong32(spheres.size() * unit.vertices.size()));
    m.facesReserve(ulong32(spheres.size() * unit.faces.size()));
    for (std::size_t i = 0; i < spheres.size(); ++i) {
        const CORE::color& c = colors.size() == 1 ? colors[0] : colors[i];
        // Taken before this copy's vertices are added, so it is the offset of its first one: with
        // the 162-vertex sphere, the second copy starts at 162.
        const ulong32 base = m.vn();
        for (const point3f& v : unit.vertices) {
            const ulong32 k = m.addVertex(spheres[i].center + v * (spheres[i].radius * factor));
            m.vCol(k, 0) = vertexColor{c.r, c.g, c.b, c.a};
        }
        for (const auto& f : unit.faces) m.addTriFace(base + f[0], base + f[1], base + f[2]);
        // Progress counts finished copies, so four spheres report 25, 50, 75 and 100; it reaches
        // 100 before the adjacency and normals are computed. A null pointer turns reporting off.
        if (pc) *pc = 100.0f * float(i + 1) / float(spheres.size());
    }
    m.setVertexColorsAreUpdatedFlag(true);
    m.computeEVEF();
    m.computeNormals(true);
    out = std::move(m);
    return true;
}

bool intoNode(const sphereList& s, const std::vector<CORE::color>& c, const shape& unit, float factor, float* pc,
              editMeshNode& node)
{
    editMesh m;
    if (!build(s, c, unit, factor, pc, m)) return false;
    // The node's old content is dropped only now, so a refused input leaves it as it was.
    node.clear();
    *node.getEditMesh() = std::move(m);
    // build has already computed the normals of the mesh moved in, so the node is told that they
    // are current.
    node.setFaceNormalsAreUpdated(true);
    node.setVertexNormalsAreUpdated(true);
    return true;
}

bool intoFile(const sphereList& s, const std::vector<CORE::color>& c, const shape& unit, float factor, float* pc,
              const wstring& path)
{
    editMeshNode node;
    if (!intoNode(s, c, unit, factor, pc, node)) return false;
    // The last four characters, dot included, select the format; a shorter path matches none. Only
    // ASCII capitals are folded, so ".PLY" works like ".ply". An unknown ending is noticed after
    // the mesh has been built, and nothing is written.
    wstring ext = path.size() >= 4 ? path.substr(path.size() - 4) : wstring();
    for (auto& ch : ext)
        if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch - u'A' + u'a');
    if (ext == u".ply") return node.writePlyToFile(path, true, true);
    if (ext == u".stl") return node.writeStlToFile(path, true);
    if (ext == u".nxm") return node.writeNxmToFile(path);
    return false;
}

constexpr float circumscribed = 1.0f;
// A cube with half edge h has its corners at h * sqrt(3), so this factor puts them on the sphere:
// radius 2 gives h = 1.155 and corners at distance 2. A factor of 1 makes the cube enclose the
// sphere instead.
const float inscribedFactor = 1.0f / std::sqrt(3.0f);

} // namespace

// The colour is wrapped in a one-entry list, which build applies to all the spheres.
bool makeMeshFromSphereFunctor::_makeMeshFromSpheres(const sphereList& s, const CORE::color& c, const wstring& path,
                                                     float* pc) const
{
    return intoFile(s, {c}, unitSphere(), 1.0f, pc, path);
}
bool makeMeshFromSphereFunctor::_makeMeshFromSpheres(const sphereList& s, const CORE::color& c, editMeshNode& out,
                                                     float* pc) const
{
    return intoNode(s, {c}, unitSphere(), 1.0f, pc, out);
}
// The size test is stricter than the one in build, which would take a single entry for all
// spheres: three spheres with one colour fail here.
bool makeMeshFromSphereFunctor::_makeMeshFromSpheres(const sphereList& s, const std::vector<CORE::color>& c,
                                                     const wstring& path, float* pc) const
{
    return c.size() == s.size() && intoFile(s, c, unitSphere(), 1.0f, pc, path);
}
bool makeMeshFromSphereFunctor::_makeMeshFromSpheres(const sphereList& s, const std::vector<CORE::color>& c,
                                                     editMeshNode& out, float* pc) const
{
    return c.size() == s.size() && intoNode(s, c, unitSphere(), 1.0f, pc, out);
}

// Takes the same route as the sphere version with the cube template; `inscribed` decides whether
// the cube lies inside the sphere or around it.
bool makeMeshFromBoxFunctor::_makeMeshFromSpheres(const sphereList& s, const CORE::color& c, const wstring& path,
                                                  float* pc) const
{
    return intoFile(s, {c}, unitBox(), inscribed ? inscribedFactor : circumscribed, pc, path);
}
bool makeMeshFromBoxFunctor::_makeMeshFromSpheres(const sphereList& s, const CORE::color& c, editMeshNode& out,
                                                  float* pc) const
{
    return intoNode(s, {c}, unitBox(), inscribed ? inscribedFactor : circumscribed, pc, out);
}
// One colour per sphere is required here too, and is checked before any work starts.
bool makeMeshFromBoxFunctor::_makeMeshFromSpheres(const sphereList& s, const std::vector<CORE::color>& c,
                                                  const wstring& path, float* pc) const
{
    return c.size() == s.size() && intoFile(s, c, unitBox(), inscribed ? inscribedFactor : circumscribed, pc, path);
}
bool makeMeshFromBoxFunctor::_makeMeshFromSpheres(const sphereList& s, const std::vector<CORE::color>& c,
                                                  editMeshNode& out, float* pc) const
{
    return c.size() == s.size() && intoNode(s, c, unitBox(), inscribed ? inscribedFactor : circumscribed, pc, out);
}

} // namespace NUX::MESH::EDITING
