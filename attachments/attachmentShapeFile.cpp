/*
 * Builds closed solids from two stacked vertex grids, and writes a mesh out together with a 4x4
 * matrix. makeShape lays down the base grid first, so the base is a plain index range that it can
 * select at the end. writeShapeFile works on a copy of the node it is given, so the caller's shape
 * is neither moved nor given a channel.
 */
#include "attachments/attachmentShapeFile.h"


#include <algorithm>
#include <cmath>
#include <vector>

using NUX::MESH::EDITING::editMeshNode;
using point3f = NUX::MATH::point3<float>;

namespace attachmentShapeFile {

editMeshNode makeShape(profile kind, float width, float height, float depth, int nx, int nz)
{
    // At least two vertices each way: u and v divide by nx - 1 and nz - 1, which would be zero for
    // a count of 1.
    nx = std::max(nx, 2);
    nz = std::max(nz, 2);
    editMeshNode node;
    auto* mesh = node.getEditMesh();
    auto heightAt = [&](float u, float v) {
        switch (kind) {
        // The middle of a side has u * u + v * v = 1 and gets 0.2 of the height. A corner has 2,
        // where the formula gives -0.6, so the floor of 0.2 keeps the top above the base.
        case profile::dome: return height * std::max(0.2f, 1.0f - 0.8f * (u * u + v * v));
        // Runs from 0.3 of the height at u = -1 to the full height at u = 1 (0.3 + 0.35 * 2).
        case profile::wedge: return height * (0.3f + 0.35f * (u + 1.0f));
        default: return height;
        }
    };
    // Base grid then top grid, row-major in z then x.
    for (int layer = 0; layer < 2; ++layer) {
        for (int k = 0; k < nz; ++k) {
            for (int i = 0; i < nx; ++i) {
                const float u = 2.0f * float(i) / float(nx - 1) - 1.0f;
                const float v = 2.0f * float(k) / float(nz - 1) - 1.0f;
                const float y = layer == 0 ? 0.0f : heightAt(u, v);
                mesh->addVertex(point3f{0.5f * width * u, y, 0.5f * depth * v});
            }
        }
    }
    // Must match the order of the addVertex calls above. With nx = 3 and nz = 2, id(1, 2, 1) is 6
    // + 3 + 2 = 11, the last of 12 vertices.
    const auto id = [&](int layer, int i, int k) { return std::uint32_t(layer * nx * nz + k * nx + i); };
    for (int k = 0; k + 1 < nz; ++k) {
        for (int i = 0; i + 1 < nx; ++i) {
            // Base faces look down (-y), top faces up.
            mesh->addTriFace(id(0, i, k), id(0, i + 1, k), id(0, i + 1, k + 1));
            mesh->addTriFace(id(0, i, k), id(0, i + 1, k + 1), id(0, i, k + 1));
            mesh->addTriFace(id(1, i, k), id(1, i + 1, k + 1), id(1, i + 1, k));
            mesh->addTriFace(id(1, i, k), id(1, i, k + 1), id(1, i + 1, k + 1));
        }
    }
    // Border loop of the grid, counter-clockwise seen from +y.
    std::vector<std::pair<int, int>> loop;
    for (int i = 0; i + 1 < nx; ++i) loop.emplace_back(i, 0);
    for (int k = 0; k + 1 < nz; ++k) loop.emplace_back(nx - 1, k);
    for (int i = nx - 1; i > 0; --i) loop.emplace_back(i, nz - 1);
    for (int k = nz - 1; k > 0; --k) loop.emplace_back(0, k);
    for (std::size_t a = 0; a < loop.size(); ++a) {
        const auto [i0, k0] = loop[a];
        const auto [i1, k1] = loop[(a + 1) % loop.size()];
        mesh->addTriFace(id(0, i0, k0), id(1, i0, k0), id(1, i1, k1));
        mesh->addTriFace(id(0, i0, k0), id(1, i1, k1), id(0, i1, k1));
    }
    for (int v = 0; v < nx * nz; ++v) node.selectVert(std::uint32_t(v));
    node.computeVertexFaceNormalizedNormals(true);
    return node;
}

bool writeShapeFile(const editMeshNode& shape, const NUX::MATH::matrix4<float>& reference,
                    const std::filesystem::path& path, const std::string& tag)
{
    editMeshNode out = shape;
    auto* mesh = out.getEditMesh();
    for (std::uint32_t v = 0; v < mesh->vn(); ++v) mesh->vPos(v) = reference.transformPoint(mesh->vPos(v));
    auto& channel = mesh->addVertexChannel(tag, 16);
    // One copy of the matrix per vertex, 16 floats each.
    channel.values.assign(std::size_t(mesh->vn()) * 16, 0.0f);
    for (std::uint32_t v = 0; v < mesh->vn(); ++v)
        std::copy(reference.m, reference.m + 16, channel.values.begin() + std::ptrdiff_t(v) * 16);
    out.computeVertexFaceNormalizedNormals(true);
    return out.writeNxmToFile(path.u16string(), true, false, true, true, false);
}

} // namespace attachmentShapeFile
