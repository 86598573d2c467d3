/*
 * Splits the mesh's faces into a flat triangle list and manages the GPU copy of it.
 * forEachTriangle alone decides which faces count and how they split, so triangleCount and cache
 * agree on the number of corners. cache uploads through render_ and sets cached_, render caches on
 * demand and then draws, and discard releases the buffers and drops the flag. While cached_ is set
 * cache returns early, so an edit to the vertices or faces reaches the GPU only after a discard.
 */
#include "engine_types/mesh/mesh.h"

namespace NUX::MESH {

// Splits a face as a fan around its first corner: {4, 5, 6, 7} calls f with (4, 5, 6) and (4, 6,
// 7). One index out of range drops the whole face, so f may index the positions without a check of
// its own.
template <typename F>
void mesh::forEachTriangle(F&& f) const
{
    const std::size_t nv = vertices.positions.size();
    for (const auto& list : faces.lists)
        for (const auto& face : list) {
            if (face.size() < 3) continue;
            bool inRange = true;
            for (std::uint32_t v : face) inRange = inRange && v < nv;
            if (!inRange) continue;
            for (std::size_t i = 1; i + 1 < face.size(); ++i) f(face[0], face[i], face[i + 1]);
        }
}

std::uint32_t mesh::triangleCount() const
{
    std::uint32_t n = 0;
    forEachTriangle([&](std::uint32_t, std::uint32_t, std::uint32_t) { ++n; });
    return n;
}

void mesh::computeBoundingBox()
{
    box.setNull();
    for (const auto& p : vertices.positions) box.add(p);
}

bool mesh::cache()
{
    if (render_ == nullptr) return false;
    if (cached_) return true;
    const std::size_t nv = vertices.positions.size();
    // An attribute of the wrong length is left out as a whole, because corner() indexes it with
    // position indices. Byte colours count only when there are no usable float colours.
    const bool normals = vertices.normals.size() == nv && nv != 0;
    const bool rgba = vertices.colorsRGBA.size() == nv && nv != 0;
    const bool bytes = !rgba && vertices.colors.size() == nv && nv != 0;
    std::vector<float> pos, nor, col;
    const std::uint32_t tris = triangleCount();
    pos.reserve(std::size_t(tris) * 9);
    if (normals) nor.reserve(std::size_t(tris) * 9);
    if (rgba || bytes) col.reserve(std::size_t(tris) * 12);
    auto corner = [&](std::uint32_t v) {
        const auto& p = vertices.positions[v];
        pos.insert(pos.end(), {p.x, p.y, p.z});
        if (normals) {
            const auto& n = vertices.normals[v];
            nor.insert(nor.end(), {n.x, n.y, n.z});
        }
        if (rgba) {
            const auto& c = vertices.colorsRGBA[v];
            col.insert(col.end(), {c.x, c.y, c.z, c.w});
        } else if (bytes) {
            const auto& c = vertices.colors[v];
            // Bytes become floats in 0..1, so 255 gives 1.0 and 51 gives 0.2, and both colour
            // sources share one four-component format.
            col.insert(col.end(), {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f});
        }
    };
    forEachTriangle([&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        corner(a);
        corner(b);
        corner(c);
    });

    declaration.components.clear();
    declaration.components[RENDERING::VC_POSITION] = 3;
    if (normals) declaration.components[RENDERING::VC_NORMAL] = 3;
    if (!col.empty()) declaration.components[RENDERING::VC_COLOR] = 4;
    bool ok = render_->cacheVertexDeclaration(&declaration);
    ok = ok && render_->cacheVertexBufferElement(&buffer, RENDERING::VC_POSITION, pos.data(),
                                                 std::uint32_t(pos.size()));
    if (normals)
        ok = ok && render_->cacheVertexBufferElement(&buffer, RENDERING::VC_NORMAL, nor.data(),
                                                     std::uint32_t(nor.size()));
    if (!col.empty())
        ok = ok && render_->cacheVertexBufferElement(&buffer, RENDERING::VC_COLOR, col.data(),
                                                     std::uint32_t(col.size()));
    if (!ok) {
        // Nothing half-uploaded stays behind.
        render_->discardVertexBuffer(&buffer);
        render_->discardVertexDeclaration(&declaration);
        return false;
    }
    // The list has no index buffer: two triangles make six vertices.
    buffer.vertexCount = tris * 3;
    cached_ = true;
    return true;
}

bool mesh::discard()
{
    if (!cached_) return true;
    // The GPU data cannot be released here, so cached_ stays set and a later call can still do it.
    if (render_ == nullptr) return false;
    render_->discardVertexBuffer(&buffer);
    render_->discardVertexDeclaration(&declaration);
    cached_ = false;
    return true;
}

bool mesh::clear()
{
    // The arrays are emptied even when this fails; the result tells only whether the GPU data was
    // released.
    const bool ok = discard();
    vertices.clear();
    faces.clear();
    box.setNull();
    values.clear();
    return ok;
}

void mesh::render()
{
    if (render_ == nullptr) return;
    if (!cached_ && !cache()) return;
    if (buffer.vertexCount == 0) return;
    render_->renderGeometry(RENDERING::PT_TRIANGLES, &buffer, 0, buffer.vertexCount);
}

} // namespace NUX::MESH
