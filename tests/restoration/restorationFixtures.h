// Shared by the restoration tests: a private scratch folder, the synthetic
// prepared stump (a tapered die with a rounded top, open at its margin), a
// library crown from the arch fixtures, and conversions to the engine mesh.
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "platform/os/osText.h"
#include "testing/crownFixture.h"
#include "testing/meshAudit.h"

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace restorationFixtures {

using NUX::ulong32;
using NUX::MESH::EDITING::editMeshNode;
using NUX::MESH::point3f;

// A fresh folder removed with the object.
class scratchFolder {
public:
    explicit scratchFolder(const std::string& tag)
    {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("nux_restoration_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~scratchFolder() { std::filesystem::remove_all(path_); }
    scratchFolder(const scratchFolder&) = delete;
    scratchFolder& operator=(const scratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::u16string wstr() const
    {
        const std::string s = str();
        return std::u16string(s.begin(), s.end());
    }

private:
    std::filesystem::path path_;
};

inline std::u16string wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

inline editMeshNode fromFixture(const NUX::fixtures::fixtureMesh& f)
{
    editMeshNode node;
    auto& m = *node.getEditMesh();
    for (const auto& v : f.vertices)
        m.addVertex({v.x, v.y, v.z});
    for (const auto& t : f.faces)
        m.addTriFace(t[0], t[1], t[2]);
    m.computeEVEF();
    return node;
}

// Live faces (fanned), all vertices kept, then unused ones dropped.
inline NUX::fixtures::fixtureMesh toFixture(const editMeshNode& node)
{
    const auto& m = *node.getEditMesh();
    NUX::fixtures::fixtureMesh f;
    for (ulong32 v = 0; v < m.vn(); ++v)
        f.vertices.push_back({m.vPos(v).x, m.vPos(v).y, m.vPos(v).z});
    for (ulong32 i = 0; i < m.fn(); ++i) {
        if (m.isFaceDeleted(i))
            continue;
        for (ulong32 k = 1; k + 1 < m.F2VNUM(i); ++k)
            f.faces.push_back({m.F2V(i, 0), m.F2V(i, k), m.F2V(i, k + 1)});
    }
    f.removeUnusedVertices();
    return f;
}

inline NUX::fixtures::meshAudit audit(const editMeshNode& node)
{
    return NUX::fixtures::meshAudit::of(toFixture(node));
}

// The meshes joined, vertices at bit-identical positions welded.
inline NUX::fixtures::fixtureMesh weld(std::initializer_list<const editMeshNode*> parts)
{
    NUX::fixtures::fixtureMesh out;
    std::map<std::array<std::uint32_t, 3>, std::uint32_t> index;
    for (const editMeshNode* part : parts) {
        const auto f = toFixture(*part);
        std::vector<std::uint32_t> map;
        for (const auto& v : f.vertices) {
            const float p[3] = {float(v.x), float(v.y), float(v.z)};
            std::array<std::uint32_t, 3> key;
            std::memcpy(key.data(), p, sizeof(key));
            auto [it, fresh] = index.emplace(key, std::uint32_t(out.vertices.size()));
            if (fresh)
                out.vertices.push_back(v);
            map.push_back(it->second);
        }
        for (const auto& t : f.faces)
            out.faces.push_back({map[t[0]], map[t[1]], map[t[2]]});
    }
    return out;
}

// A unit-length direction.
inline point3f unit(point3f p)
{
    const float l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    return {p.x / l, p.y / l, p.z / l};
}

// A prepared tooth: a die tapering by `taperDeg` from radius r0 at the margin
// (height 0) to the shoulder at height h, closed by a dome; outward
// oriented, its one border loop the margin. The die's axis (margin towards
// the top) is `axis`, its margin centre `origin`.
struct stump {
    editMeshNode mesh;
    point3f axis;
    point3f origin;
};

inline stump preparedStump(point3f axis = {0, 0, 1}, point3f origin = {0, 0, 0}, float r0 = 3.0f, float h = 4.0f,
                           float taperDeg = 6.0f, ulong32 segments = 48, ulong32 rings = 16)
{
    axis = unit(axis);
    // An orthonormal frame (u, w, axis).
    const point3f helper = std::fabs(axis.x) < 0.9f ? point3f(1, 0, 0) : point3f(0, 1, 0);
    auto cross = [](point3f a, point3f b) {
        return point3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    };
    const point3f u = unit(cross(helper, axis));
    const point3f w = cross(axis, u);
    const float pi = 3.14159265358979f;
    const float top = r0 - h * std::tan(taperDeg * pi / 180.0f);

    stump s;
    s.axis = axis;
    s.origin = origin;
    auto& m = *s.mesh.getEditMesh();
    auto place = [&](float radius, float height, float phi) {
        return origin + u * (radius * std::cos(phi)) + w * (radius * std::sin(phi)) + axis * height;
    };
    // Side rings from the margin up, then dome rings to the pole.
    const ulong32 domeRings = 6;
    ulong32 ringCount = 0;
    for (ulong32 r = 0; r <= rings; ++r, ++ringCount) {
        const float t = float(r) / float(rings);
        for (ulong32 k = 0; k < segments; ++k)
            m.addVertex(place(r0 + (top - r0) * t, h * t, 2 * pi * float(k) / float(segments)));
    }
    for (ulong32 r = 1; r < domeRings; ++r, ++ringCount) {
        const float a = 0.5f * pi * float(r) / float(domeRings);
        for (ulong32 k = 0; k < segments; ++k)
            m.addVertex(place(top * std::cos(a), h + 0.6f * top * std::sin(a), 2 * pi * float(k) / float(segments)));
    }
    const ulong32 pole = m.addVertex(origin + axis * (h + 0.6f * top));
    for (ulong32 r = 0; r + 1 < ringCount; ++r)
        for (ulong32 k = 0; k < segments; ++k) {
            const ulong32 a = r * segments + k, b = r * segments + (k + 1) % segments;
            const ulong32 c = (r + 1) * segments + k, d = (r + 1) * segments + (k + 1) % segments;
            m.addTriFace(a, b, d);
            m.addTriFace(a, d, c);
        }
    const ulong32 last = (ringCount - 1) * segments;
    for (ulong32 k = 0; k < segments; ++k)
        m.addTriFace(last + k, last + (k + 1) % segments, pole);
    m.computeEVEF();
    return s;
}

// A library crown of an FDI tooth with `features` vertices painted as
// feature points (red 255, green and blue below 255).
inline editMeshNode libraryCrown(int fdi, int features, unsigned seed = 1)
{
    const auto shape = NUX::fixtures::toothShape::forTooth(fdi);
    const auto crown =
        NUX::fixtures::buildCrownFixture(shape, [](double) { return 0.0; }, NUX::fixtures::mat3{}, {0, 0, 0}, 0.6);
    editMeshNode node = fromFixture(crown.mesh);
    std::mt19937 rng(seed);
    for (int i = 0; i < features; ++i) {
        const ulong32 v = rng() % node.vn();
        node.vCol(v, editMeshNode::VERTEX_COLOR_LAYER_0) = {255, 0, 0, 255};
    }
    node.getEditMesh()->setVertexColorsAreUpdatedFlag(true);
    return node;
}

} // namespace restorationFixtures
