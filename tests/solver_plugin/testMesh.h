// Test-only triangle mesh behind the mesh accessor, with the adjacency the
// solver needs, and generators for the surfaces the solver tests and the
// benchmark deform: a flat grid and a gingiva-like horseshoe strip.
#pragma once

#include "engine_types/mesh/meshInterfaceDLL.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace NUX::TESTING {

class vectorMesh : public MESH::meshInterfaceDLL {
public:
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<ulong32, 3>> faces;
    std::vector<std::array<ulong32, 2>> edgeVertices;
    std::vector<std::vector<ulong32>> edgeFaces;
    std::vector<std::vector<ulong32>> vertexEdges;

    // Builds the edge, vertex-edge and edge-face tables from the faces.
    void buildAdjacency()
    {
        edgeVertices.clear();
        edgeFaces.clear();
        vertexEdges.assign(positions.size(), {});
        std::unordered_map<std::uint64_t, ulong32> index;
        for (ulong32 f = 0; f < faces.size(); ++f) {
            for (int c = 0; c < 3; ++c) {
                const ulong32 a = faces[f][c];
                const ulong32 b = faces[f][(c + 1) % 3];
                const std::uint64_t key = (std::uint64_t(std::min(a, b)) << 32) | std::max(a, b);
                auto [it, added] = index.try_emplace(key, static_cast<ulong32>(edgeVertices.size()));
                if (added) {
                    edgeVertices.push_back({a, b});
                    edgeFaces.emplace_back();
                    vertexEdges[a].push_back(it->second);
                    vertexEdges[b].push_back(it->second);
                }
                edgeFaces[it->second].push_back(f);
            }
        }
    }

    void getvPos(ulong32 v, float& x, float& y, float& z) const override
    {
        x = positions[v][0];
        y = positions[v][1];
        z = positions[v][2];
    }
    void setvPos(ulong32 v, float x, float y, float z) override { positions[v] = {x, y, z}; }
    ulong32& vE(ulong32 v, ulong32 i) override { return vertexEdges[v][i]; }
    const ulong32& vE(ulong32 v, ulong32 i) const override { return vertexEdges[v][i]; }
    ulong32 vENum(ulong32 v) const override { return static_cast<ulong32>(vertexEdges[v].size()); }
    ulong32& eV(ulong32 e, ulong32 i) override { return edgeVertices[e][i]; }
    ulong32 eV(ulong32 e, ulong32 i) const override { return edgeVertices[e][i]; }
    ulong32 eF(ulong32 e, ulong32 i) const override { return edgeFaces[e][i] & 0x3FFFFFFu; }
    ulong32 eFNum(ulong32 e) const override { return static_cast<ulong32>(edgeFaces[e].size()); }
    ulong32 fn() const override { return static_cast<ulong32>(faces.size()); }
    ulong32 vn() const override { return static_cast<ulong32>(positions.size()); }
    bool hasVN() const override { return false; }
    bool hasFN() const override { return false; }
    bool hasVC() const override { return false; }
    bool hasBBRef() const override { return false; }
    bool hasBBVert() const override { return false; }
    bool hasFF() const override { return false; }
    ulong32 f2fNum(ulong32) const override { return 0; }
    ulong32 f2f(ulong32, ulong32) const override { return 0xFFFFFFFFu; }
    ulong32& fV0(ulong32 f) override { return faces[f][0]; }
    const ulong32& fV0(ulong32 f) const override { return faces[f][0]; }
    ulong32& fV1(ulong32 f) override { return faces[f][1]; }
    const ulong32& fV1(ulong32 f) const override { return faces[f][1]; }
    ulong32& fV2(ulong32 f) override { return faces[f][2]; }
    const ulong32& fV2(ulong32 f) const override { return faces[f][2]; }
    ulong32& fV(ulong32 f, ulong32 i) override { return faces[f][i]; }
    const ulong32& fV(ulong32 f, ulong32 i) const override { return faces[f][i]; }
    ulong32 f2vNum(ulong32) const override { return 3; }
    bool hasFaceFlags() const override { return false; }
};

// Quads of a (columns x rows) vertex lattice split along the diagonal from
// (i, j) to (i + 1, j + 1), so the triangulation is mirror-symmetric about
// the lattice diagonal.
inline void triangulateLattice(vectorMesh& mesh, int columns, int rows)
{
    auto id = [&](int i, int j) { return static_cast<ulong32>(j * columns + i); };
    for (int j = 0; j + 1 < rows; ++j) {
        for (int i = 0; i + 1 < columns; ++i) {
            mesh.faces.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            mesh.faces.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    }
    mesh.buildAdjacency();
}

// Flat grid in the z = 0 plane; vertex (i, j) has index j * size + i.
inline vectorMesh makeGrid(int size, float spacing)
{
    vectorMesh mesh;
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            mesh.positions.push_back({i * spacing, j * spacing, 0.0f});
        }
    }
    triangulateLattice(mesh, size, size);
    return mesh;
}

// Gingiva-like strip (millimetres): `along` vertices around a parabolic arch
// of about 50 mm span, `across` vertices over a 10 mm wide ridge 4 mm high.
// Vertex (i, j) has index j * along + i; j = 0 is the outer border, j =
// across - 1 the inner border where the teeth stand.
inline vectorMesh makeHorseshoe(int along, int across)
{
    vectorMesh mesh;
    const double pi = std::acos(-1.0);
    for (int j = 0; j < across; ++j) {
        const double v = double(j) / (across - 1);
        for (int i = 0; i < along; ++i) {
            const double t = -1.0 + 2.0 * i / (along - 1);
            const double cx = 25.0 * t;
            const double cy = 30.0 * (1.0 - t * t);
            // Unit normal of the arch curve (x, y) = (25 t, 30 (1 - t^2)).
            double nx = 60.0 * t;
            double ny = 25.0;
            const double len = std::sqrt(nx * nx + ny * ny);
            nx /= len;
            ny /= len;
            const double offset = 10.0 * (0.5 - v);
            mesh.positions.push_back({float(cx + offset * nx), float(cy + offset * ny), float(4.0 * std::sin(pi * v))});
        }
    }
    triangulateLattice(mesh, along, across);
    return mesh;
}

} // namespace NUX::TESTING
