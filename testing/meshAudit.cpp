/*
 * Measures the connectivity of a triangle mesh by sorting its half-edges, so that all uses of one
 * undirected edge lie next to each other. The length of such a run tells a border edge (one), an
 * interior edge (two) and a non-manifold edge (more). Disjoint sets joined during that walk then
 * yield the components, border loops and vertex fans. Everything works on vertex indices, so
 * coincident vertices with different indices count as separate.
 */
#include "testing/meshAudit.h"

#include <algorithm>
#include <unordered_set>

namespace NUX::fixtures {

namespace {

// Disjoint sets over 0 to n - 1, each element starting alone. Two elements belong together exactly
// when find returns the same root.
struct unionFind {
    std::vector<std::uint32_t> parent;
    explicit unionFind(std::size_t n)
    {
        parent.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            parent.push_back(static_cast<std::uint32_t>(i));
        }
    }
    std::uint32_t find(std::uint32_t a)
    {
        while (parent[a] != a) {
            // Points the element at its grandparent, which shortens the chain for later searches
            // without changing the root.
            parent[a] = parent[parent[a]];
            a = parent[a];
        }
        return a;
    }
    void join(std::uint32_t a, std::uint32_t b) { parent[find(a)] = find(b); }
};

struct halfEdge {
    std::uint32_t lo, hi, face;
    bool forward; // walks lo -> hi
};

std::vector<halfEdge> sortedHalfEdges(const fixtureMesh& mesh)
{
    std::vector<halfEdge> he;
    he.reserve(mesh.faces.size() * 3);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const auto& t = mesh.faces[f];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = t[k], b = t[(k + 1) % 3];
            // lo and hi ignore direction so both faces of an edge get the same key; forward keeps
            // the direction for the orientation test.
            he.push_back({std::min(a, b), std::max(a, b), static_cast<std::uint32_t>(f), a < b});
        }
    }
    std::sort(he.begin(), he.end(), [](const halfEdge& a, const halfEdge& b) {
        return a.lo != b.lo ? a.lo < b.lo : (a.hi != b.hi ? a.hi < b.hi : a.face < b.face);
    });
    return he;
}

// v must be a corner of face f, as anything not matched by the first two corners yields 2.
int cornerOf(const fixtureMesh& mesh, std::uint32_t f, std::uint32_t v)
{
    const auto& t = mesh.faces[f];
    return t[0] == v ? 0 : (t[1] == v ? 1 : 2);
}

} // namespace

meshAudit meshAudit::of(const fixtureMesh& mesh)
{
    meshAudit a;
    const auto he = sortedHalfEdges(mesh);
    unionFind faceSets(mesh.faces.size());
    // One element per face corner, numbered face * 3 + k. Corners at the same vertex are joined
    // only across a two-face edge, so each set is one fan of faces around that vertex.
    unionFind corners(mesh.faces.size() * 3);
    unionFind borderSets(mesh.vertices.size());
    std::vector<char> onBorder(mesh.vertices.size(), 0);

    for (std::size_t i = 0; i < he.size();) {
        std::size_t j = i;
        while (j < he.size() && he[j].lo == he[i].lo && he[j].hi == he[i].hi) {
            ++j;
        }
        const std::size_t n = j - i;
        if (n == 1) {
            ++a.borderEdges;
            // Loops are counted as connected sets of border vertices, so two holes that touch at a
            // vertex count as one.
            borderSets.join(he[i].lo, he[i].hi);
            onBorder[he[i].lo] = onBorder[he[i].hi] = 1;
        } else if (n == 2) {
            const auto& e0 = he[i];
            const auto& e1 = he[i + 1];
            // Consistently oriented neighbours walk their shared edge in opposite directions.
            if (e0.forward == e1.forward) {
                ++a.misorientedEdges;
            }
            faceSets.join(e0.face, e1.face);
            for (std::uint32_t v : {e0.lo, e0.hi}) {
                corners.join(e0.face * 3 + cornerOf(mesh, e0.face, v), e1.face * 3 + cornerOf(mesh, e1.face, v));
            }
        } else {
            // The faces still count as one component, but their corners are not joined here, so
            // the ends of this edge may also show up as non-manifold vertices.
            ++a.nonManifoldEdges;
            const std::uint32_t first = he[i].face;
            for (auto it = he.begin() + static_cast<std::ptrdiff_t>(i + 1); it != he.begin() + static_cast<std::ptrdiff_t>(j); ++it) {
                faceSets.join(first, it->face);
            }
        }
        i = j;
    }

    // Holds the first fan seen at each vertex. A different root later means a second fan, and
    // UINT32_MAX left at the end means no face uses the vertex.
    std::vector<std::uint32_t> fanRoot(mesh.vertices.size(), UINT32_MAX);
    std::vector<char> bad(mesh.vertices.size(), 0);
    for (std::size_t fi = 0; fi < mesh.faces.size(); ++fi) {
        const auto f = static_cast<std::uint32_t>(fi);
        const auto& t = mesh.faces[fi];
        // The area test is exact: a thin sliver with any non-zero normal length passes.
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2] || length(mesh.faceNormal(f)) == 0.0) {
            ++a.degenerateFaces;
        }
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t root = corners.find(f * 3 + k);
            if (fanRoot[t[k]] == UINT32_MAX) {
                fanRoot[t[k]] = root;
            } else if (fanRoot[t[k]] != root) {
                bad[t[k]] = 1;
            }
        }
        const vec3 p0 = mesh.vertex(t[0]), p1 = mesh.vertex(t[1]), p2 = mesh.vertex(t[2]);
        // Signed volume of the tetrahedron from the origin to this face. The sum is independent of
        // the origin only for a closed, consistently oriented mesh.
        a.signedVolume += dot(p0, cross(p1, p2)) / 6.0;
    }
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        a.nonManifoldVertices += bad[v] ? 1 : 0;
        a.unusedVertices += fanRoot[v] == UINT32_MAX ? 1 : 0;
    }
    std::unordered_set<std::uint32_t> loops, comps;
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        if (onBorder[v]) {
            loops.insert(borderSets.find(static_cast<std::uint32_t>(v)));
        }
    }
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        comps.insert(faceSets.find(static_cast<std::uint32_t>(f)));
    }
    a.borderLoops = loops.size();
    a.components = comps.size();
    return a;
}

std::vector<int> faceComponents(const fixtureMesh& mesh, bool sameLabel, int* count)
{
    // Without one label per face the request for equal labels is ignored and shared edges alone
    // decide.
    const bool useLabels = sameLabel && mesh.labels.size() == mesh.faces.size();
    const auto he = sortedHalfEdges(mesh);
    unionFind sets(mesh.faces.size());
    for (std::size_t i = 0; i < he.size();) {
        std::size_t j = i;
        while (j < he.size() && he[j].lo == he[i].lo && he[j].hi == he[i].hi) {
            ++j;
        }
        const std::uint32_t first = he[i].face;
        for (auto it = he.begin() + static_cast<std::ptrdiff_t>(i + 1); it != he.begin() + static_cast<std::ptrdiff_t>(j); ++it) {
            if (!useLabels || mesh.labels[first] == mesh.labels[it->face]) {
                sets.join(first, it->face);
            }
        }
        i = j;
    }
    std::vector<int> result(mesh.faces.size(), -1);
    std::vector<int> ids(mesh.faces.size(), -1);
    int n = 0;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const auto r = sets.find(static_cast<std::uint32_t>(f));
        // Roots are arbitrary face numbers, so components are renumbered from 0 in the order of
        // their first face.
        if (ids[r] < 0) {
            ids[r] = n++;
        }
        result[f] = ids[r];
    }
    if (count) {
        *count = n;
    }
    return result;
}

} // namespace NUX::fixtures
