// mesh: the renderable mesh resource. Plain arrays of vertex attributes and
// face index lists, a bounding box, the vertex format and the GPU vertex
// buffer. cache() expands the faces into a triangle list on the renderer set
// with setRender; render() draws it. Copies are deep: nothing is shared
// between two meshes after a copy.
#pragma once

#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/point.h"
#include "engine_types/scene/color.h"
#include "engine_types/scene/renderer.h"
#include "engine_types/scene/texture.h"

#include <array>
#include <cstdint>
#include <vector>

namespace NUX::MESH {

// Per-vertex attributes; every non-empty array has one entry per position.
class vertexBufferContainer {
public:
    // One extra attribute channel in whichever width it needs.
    struct channelGroup {
        std::vector<MATH::point2<float>> values2;
        std::vector<MATH::point3<float>> values3;
        std::vector<MATH::point4<float>> values4;
    };
    static constexpr std::size_t channelGroupCount = 5;

    vertexBufferContainer() = default;
    vertexBufferContainer(const vertexBufferContainer&) = default;
    vertexBufferContainer& operator=(const vertexBufferContainer&) = default;
    virtual ~vertexBufferContainer() = default;

    void clear() { *this = vertexBufferContainer(); }

    std::vector<MATH::point2<float>> texCoords;
    std::vector<MATH::point3<float>> positions;
    std::vector<MATH::point4<float>> colorsRGBA; // float colours, 0..1
    std::vector<MATH::point3<float>> normals;
    std::vector<MATH::point3<float>> tangents;
    std::vector<MATH::point3<float>> binormals;
    std::array<channelGroup, channelGroupCount> channels;
    std::vector<CORE::color> colors; // byte colours; used when colorsRGBA is empty
    std::uint64_t userValue = 0;
};

// Faces as index lists into the vertex arrays: triangles, quads and
// polygons (each list one face), with optional per-face normals.
class faceContainer {
public:
    enum FACE_LIST : std::size_t { TRIANGLES = 0, QUADS = 1, POLYGONS = 2 };

    faceContainer() = default;
    faceContainer(const faceContainer&) = default;
    faceContainer& operator=(const faceContainer&) = default;
    virtual ~faceContainer() = default;

    void clear() { *this = faceContainer(); }

    std::array<std::vector<std::vector<std::uint32_t>>, 3> lists;
    std::vector<MATH::point3<float>> faceNormals;
    std::uint64_t userValue = 0;
};

class mesh : public CORE::resourceBase {
public:
    mesh() = default;
    mesh(const mesh&) = default;
    mesh& operator=(const mesh&) = default;
    ~mesh() override = default;

    // Uploads the faces as a triangle list (positions, and normals and
    // colours when every position has one) and the vertex declaration. False
    // without a renderer or when the upload fails. Corners whose index is
    // out of range drop their face; faces with fewer than three corners are
    // skipped.
    bool cache() override;
    bool isCached() const override { return cached_; }
    // Releases the GPU data; true when nothing is cached.
    bool discard() override;
    // Discards, then empties the containers and the box.
    bool clear() override;
    // Draws the cached triangles, caching first when needed.
    virtual void render();

    // The box of the positions.
    void computeBoundingBox();
    // Number of triangles the faces expand to (what render draws).
    std::uint32_t triangleCount() const;

    vertexBufferContainer vertices;
    faceContainer faces;
    MATH::axisAlignedBox3<float> box;
    RENDERING::vertexDeclaration declaration;
    RENDERING::vertexBuffer buffer;
    std::vector<std::uint64_t> values;
    std::uint32_t userValue = 0;

private:
    template <typename F>
    void forEachTriangle(F&& f) const;
};

} // namespace NUX::MESH
