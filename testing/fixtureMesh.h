// Indexed triangle mesh as the fixtures produce it: float vertices (what the
// files hold), counter-clockwise faces seen from outside, and one label per face.
#pragma once

#include "testing/fixtureMath.h"

#include <array>
#include <cstdint>
#include <vector>

namespace NUX::fixtures {

struct fixtureMesh {
    std::vector<vec3f> vertices;
    std::vector<std::array<std::uint32_t, 3>> faces;
    // One entry per face, or empty when the mesh carries no labels.
    std::vector<int> labels;

    std::size_t triangleCount() const { return faces.size(); }
    vec3 vertex(std::uint32_t i) const { return vertices[i].toDouble(); }
    // Area-weighted normal (length = twice the area).
    vec3 faceNormal(std::size_t f) const
    {
        const auto& t = faces[f];
        const vec3 a = vertex(t[0]), b = vertex(t[1]), c = vertex(t[2]);
        return cross(b - a, c - a);
    }
    vec3 faceCentroid(std::size_t f) const
    {
        const auto& t = faces[f];
        return (vertex(t[0]) + vertex(t[1]) + vertex(t[2])) / 3.0;
    }
    // Appends another mesh (labels kept when both carry them).
    void append(const fixtureMesh& other);
    // Drops vertices no face uses; face indices are renumbered.
    void removeUnusedVertices();
};

} // namespace NUX::fixtures
