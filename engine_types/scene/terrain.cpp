/*
 * Turns a height grid into an indexed triangle mesh and draws it, and draws separate terrain tiles
 * from their own triangle lists. Setting a height or clearing the map empties `positions`, which
 * terrain::update takes as the signal to rebuild mesh and box. It then raises `version`, and the
 * next render uploads the buffers again. tNode compares version numbers in the same way, with one
 * remembered for its bounds and another for its upload. In both nodes update prepares the CPU side
 * and render does the uploading.
 */
#include "engine_types/scene/terrain.h"

#include "engine_types/scene/renderingContext.h"

namespace NUX::TERRAIN {
namespace MAP {

bool heightMap::set(int index, float value)
{
    // Only `positions` marks the mesh as stale; the old normals and indices stay until buildMesh
    // replaces them.
    positions.clear();
    return base::set(index, value);
}

bool heightMap::set(MAP_LEVEL level, float value)
{
    positions.clear();
    return base::set(level, value);
}

bool heightMap::set(unsigned int x, unsigned int y, float value)
{
    positions.clear();
    return base::set(x, y, value);
}

void heightMap::clear()
{
    base::clear();
    positions.clear();
    normals.clear();
    indices.clear();
}

bool heightMap::clone(heightMap& target) const
{
    // The assignment copies the built mesh along with the heights, so a current mesh needs no
    // rebuild in the target.
    target = *this;
    return true;
}

void heightMap::buildMesh()
{
    positions.clear();
    normals.clear();
    indices.clear();
    const unsigned w = getWidth(), h = getHeight();
    // A grid needs two points each way to form a cell; a smaller one leaves all three lists empty.
    if (w < 2 || h < 2)
        return;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            positions.emplace_back(float(x), at(x, y), float(y));
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            // The height difference between both neighbours, with the point itself standing in at
            // a border. Inside the grid it spans two cells, hence the 2.0 below: a rise of 1 per
            // cell gives dx = 2 and the direction (-2, 2, 0).
            const float dx = at(x + 1 < w ? x + 1 : x, y) - at(x > 0 ? x - 1 : x, y);
            const float dy = at(x, y + 1 < h ? y + 1 : y) - at(x, y > 0 ? y - 1 : y);
            normals.push_back(MATH::point3<float>(-dx, 2.0f, -dy).normalized());
        }
    for (unsigned y = 0; y + 1 < h; ++y)
        for (unsigned x = 0; x + 1 < w; ++x) {
            // Corners of one cell in row order. With w = 3, cell (1, 0) has a = 1, b = 2, c = 4, d
            // = 5 and yields triangles 1, 4, 2 and 2, 4, 5.
            const std::uint32_t a = y * w + x, b = a + 1, c = a + w, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
}

} // namespace MAP

tNode::tNode() : detailLevel(0u), maxError(0.0f) {}
tNode::~tNode() = default;

void tNode::update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext)
{
    // `fittedVersion_` starts at 0 and `version` at 1, so the first update fits the bounds.
    if (fittedVersion_ != version) {
        box.setNull();
        for (const auto& p : corners)
            box.add(p);
        bounds = box.isNull() ? MATH::sphere3<float>() : MATH::sphere3<float>(box.getCenter(), box.getRadius());
        fittedVersion_ = version;
    }
    spatialNode::update(context, updateContext);
}

void tNode::render(RENDERING::renderingContext* context)
{
    RENDERING::renderer* r = context != nullptr ? context->getRenderer() : nullptr;
    // Leftover corners are ignored: 7 corners make 2 triangles, uploaded as 18 floats.
    const auto triangles = std::uint32_t(corners.size() / 3);
    if (r != nullptr && triangles != 0) {
        if (uploadedVersion_ != version) {
            std::vector<float> data;
            data.reserve(std::size_t(triangles) * 9);
            for (std::size_t i = 0; i < std::size_t(triangles) * 3; ++i)
                data.insert(data.end(), {corners[i].x, corners[i].y, corners[i].z});
            if (r->cacheVertexBufferElement(&vertices, RENDERING::VC_POSITION, data.data(),
                                            std::uint32_t(data.size()))) {
                vertices.vertexCount = triangles * 3;
                // Recorded only on success, so a failed upload draws nothing and is tried again at
                // the next render.
                uploadedVersion_ = version;
                uploadedTriangles = triangles;
            }
        }
        if (uploadedVersion_ == version) {
            r->renderGeometry(RENDERING::PT_TRIANGLES, &vertices, 0, uploadedTriangles * 3);
            ++renderCount;
        }
    }
    spatialNode::render(context);
}

void tNode::discard(RENDERING::renderer* renderer)
{
    if (renderer != nullptr && uploadedVersion_ != 0) {
        renderer->discardVertexBuffer(&vertices);
        // 0 means nothing is uploaded, which makes a later render fill the buffer again.
        uploadedVersion_ = 0;
        uploadedTriangles = 0;
    }
    spatialNode::discard(renderer);
}

terrain::terrain() : heightScale(1.0f) {}
terrain::~terrain() = default;

void terrain::update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext)
{
    if (!flag.cV())
        return;
    if (heights.positions.empty() && heights.getWidth() >= 2 && heights.getHeight() >= 2) {
        heights.buildMesh();
        box.setNull();
        for (const auto& p : heights.positions)
            box.add(MATH::point3<float>(p.x, p.y * heightScale.cV(), p.z));
        triangleCount = std::uint32_t(heights.indices.size() / 3);
        built = false;
        ++version;
    }
    node::update(context, updateContext);
}

void terrain::render(RENDERING::renderingContext* context)
{
    if (!flag.cV())
        return;
    RENDERING::renderer* r = context != nullptr ? context->getRenderer() : nullptr;
    if (r != nullptr && !heights.positions.empty()) {
        if (!built || builtVersion != version) {
            std::vector<float> data;
            data.reserve(heights.positions.size() * 3);
            for (const auto& p : heights.positions) {
                data.push_back(p.x);
                // Scaled in the uploaded copy only; `heights.positions` keeps the raw heights.
                data.push_back(p.y * heightScale.cV());
                data.push_back(p.z);
            }
            r->cacheVertexBufferElement(&vertices_, RENDERING::VC_POSITION, data.data(), std::uint32_t(data.size()));
            r->cacheIndexBuffer(&indices, heights.indices.data(), std::uint32_t(heights.indices.size()));
            built = true;
            builtVersion = version;
        }
        baseTexture.render(context);
        r->renderIndexedGeometry(RENDERING::PT_TRIANGLES, &vertices_, &indices);
    }
    node::render(context);
}

} // namespace NUX::TERRAIN
