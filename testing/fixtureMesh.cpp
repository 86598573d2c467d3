/*
 * Joins and compacts indexed triangle meshes in place. Both methods rewrite face indices so that
 * they match the vertex array left behind.
 */
#include "testing/fixtureMesh.h"

namespace NUX::fixtures {

void fixtureMesh::append(const fixtureMesh& other)
{
    // Taken before the arrays grow, since it compares their sizes. An empty mesh passes (0 == 0),
    // so appending a labelled mesh to it keeps the labels.
    const bool keepLabels = labels.size() == faces.size() && other.labels.size() == other.faces.size();
    const auto base = static_cast<std::uint32_t>(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    for (const auto& f : other.faces) {
        faces.push_back({f[0] + base, f[1] + base, f[2] + base});
    }
    if (keepLabels) {
        labels.insert(labels.end(), other.labels.begin(), other.labels.end());
    } else {
        labels.clear();
    }
}

void fixtureMesh::removeUnusedVertices()
{
    // UINT32_MAX marks a vertex no face has used yet; kept vertices are numbered in order of first
    // use.
    std::vector<std::uint32_t> remap(vertices.size(), UINT32_MAX);
    std::vector<vec3f> kept;
    kept.reserve(vertices.size());
    for (auto& f : faces) {
        for (auto& v : f) {
            if (remap[v] == UINT32_MAX) {
                remap[v] = static_cast<std::uint32_t>(kept.size());
                kept.push_back(vertices[v]);
            }
            v = remap[v];
        }
    }
    vertices = std::move(kept);
}

} // namespace NUX::fixtures
