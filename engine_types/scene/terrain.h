// Terrain: height, shade, shadow and colour maps over the engine's value grid,
// and the terrain node that turns its height map into a grid mesh and draws it
// with up to two textures, and the terrain tile node (a spatial node holding
// one tile's triangles). Nothing in the suite draws terrain; the types keep
// the engine's shape.
#pragma once

#include "engine_types/scene/color.h"

#include <algorithm>
#include <cstdint>

// Grid helpers for colours, channel by channel; declared before the grid so
// its operations find them.
namespace NUX::SYSTEM::mapDetail {
inline CORE::color mapMin(const CORE::color& a, const CORE::color& b)
{
    return {std::min(a.r, b.r), std::min(a.g, b.g), std::min(a.b, b.b), std::min(a.a, b.a)};
}
inline CORE::color mapMax(const CORE::color& a, const CORE::color& b)
{
    return {std::max(a.r, b.r), std::max(a.g, b.g), std::max(a.b, b.b), std::max(a.a, b.a)};
}
inline std::uint8_t lerpByte(std::uint8_t v, std::uint8_t lo, std::uint8_t hi, std::uint8_t nlo, std::uint8_t nhi)
{
    if (hi == lo)
        return nlo;
    const double t = (double(v) - lo) / (double(hi) - lo);
    const double r = nlo * (1.0 - t) + nhi * t;
    return std::uint8_t(r < 0 ? 0 : (r > 255 ? 255 : r + 0.5));
}
inline CORE::color mapLerp(const CORE::color& v, const CORE::color& lo, const CORE::color& hi,
                           const CORE::color& nlo, const CORE::color& nhi)
{
    return {lerpByte(v.r, lo.r, hi.r, nlo.r, nhi.r), lerpByte(v.g, lo.g, hi.g, nlo.g, nhi.g),
            lerpByte(v.b, lo.b, hi.b, nlo.b, nhi.b), lerpByte(v.a, lo.a, hi.a, nlo.a, nhi.a)};
}
inline void addTo(double* sum, const CORE::color& c)
{
    sum[0] += c.r;
    sum[1] += c.g;
    sum[2] += c.b;
    sum[3] += c.a;
}
inline CORE::color fromSum(const double* sum, int n, const CORE::color&)
{
    auto byte = [&](int i) { return std::uint8_t(sum[i] / n + 0.5); };
    return {byte(0), byte(1), byte(2), byte(3)};
}
} // namespace NUX::SYSTEM::mapDetail

#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/spatialNode.h"
#include "engine_types/system/flags.h"
#include "engine_types/math/valueMap.h"
#include "engine_types/scene/resourceInstance.h"
#include "engine_types/scene/renderer.h"

#include <vector>

namespace NUX::TERRAIN {
namespace MAP {

// Heights on a grid of unit cells; keeps the grid mesh built from them.
class heightMap : public SYSTEM::map<float> {
public:
    using base = SYSTEM::map<float>;
    heightMap() = default;
    heightMap(const heightMap&) = default;
    heightMap& operator=(const heightMap&) = default;
    ~heightMap() override = default;

    using base::set;
    bool set(int index, float value) override;
    bool set(MAP_LEVEL level, float value) override;
    bool set(unsigned int x, unsigned int y, float value) override;
    void clear() override;
    using base::clone;
    virtual bool clone(heightMap& target) const;

    // Positions (x, height, y), normals and triangle indices of the grid.
    void buildMesh();

    std::vector<MATH::point3<float>> positions;
    std::vector<MATH::point3<float>> normals;
    std::vector<std::uint32_t> indices;
};

class shadeMap : public SYSTEM::map<float> {};
class shadowMap : public SYSTEM::map<float> {};
class colorMap : public SYSTEM::map<CORE::color> {};

} // namespace MAP

// One tile of a subdivided terrain: its triangles (three corners each in
// `corners`), drawn from a vertex buffer uploaded at the first render after a
// change. update refits the box and bounding sphere when the corners changed
// (`version` differs from the uploaded one), then updates the children.
class tNode : public MATH::SPATIAL::spatialNode {
public:
    tNode();
    tNode(const tNode&) = default;
    tNode& operator=(const tNode&) = default;
    ~tNode() override;

    void update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext) override;
    void render(RENDERING::renderingContext* context) override;
    void discard(RENDERING::renderer* renderer) override;

    // Level of detail shown, and the height error allowed at that level.
    SYSTEM::fieldBase<unsigned int> detailLevel;
    RENDERING::fieldFloat maxError;
    // Bumped by whoever changes `corners`.
    std::uint64_t version = 1;
    RENDERING::vertexBuffer vertices;
    SYSTEM::flags<int> options;
    MATH::sphere3<float> bounds;
    std::vector<MATH::point3<float>> corners;
    std::vector<std::uint64_t> neighbours;
    std::vector<std::uint32_t> heights;
    std::uint32_t renderCount = 0;
    std::uint32_t uploadedTriangles = 0;
    std::uint32_t values[8] = {};

private:
    std::uint64_t fittedVersion_ = 0;
    std::uint64_t uploadedVersion_ = 0;
};

class terrain : public SG::node {
public:
    terrain();
    terrain(const terrain&) = default;
    terrain& operator=(const terrain&) = default;
    ~terrain() override;

    // Rebuilds the grid mesh and box when the height map changed.
    void update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext) override;
    // Draws the grid with its textures.
    void render(RENDERING::renderingContext* context) override;

    std::uint32_t tileSize = 16;
    RENDERING::fieldFloat heightScale;
    std::uint32_t values[4] = {};
    std::vector<MATH::point3<float>> tileCentres;
    std::vector<std::uint32_t> visibleTiles;
    std::uint64_t builtVersion = 0;
    std::uint32_t triangleCount = 0;
    RENDERING::indexBuffer indices;
    RENDERING::vertexDeclaration declaration;
    MATH::axisAlignedBox3<float> box;
    MAP::heightMap heights;
    std::uint64_t version = 1;
    bool built = false;
    RENDERING::INSTANCING::textureInstance baseTexture;
    RENDERING::INSTANCING::textureInstance detailTexture;

private:
    RENDERING::vertexBuffer vertices_;
};

} // namespace NUX::TERRAIN
