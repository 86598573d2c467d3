// The strip models the IPR tool shows between the two teeth it reduces: the
// default model (one mesh "blade.nxm" turning about its z axis) and the saw
// strip ("saw/strip.nxm" with "saw/pins.nxm" and "saw/holder.nxm" moving
// back and forth along x), read from the "blade" folder next to the
// executable. "blade/bladeType.xml" chooses between them (readBladeType).
// The models give the matrix of every mesh for a frame; the drawing itself
// belongs to the workspace that shows them.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/meshTypes.h"
#include "engine_types/scene/renderer.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class applicationInterface;

namespace NUX::ORTHOENGINE {

class bladeInterface {
public:
    bladeInterface() = default;
    bladeInterface(const bladeInterface&) = default;
    bladeInterface& operator=(const bladeInterface&) = default;
    virtual ~bladeInterface() = default;

    // Stores the application; the models also set their mesh paths from the
    // application folder.
    virtual bool setApplication(applicationInterface* application);
    // Meshes and paths into other.
    virtual void cloneTo(bladeInterface& other) const;
    // Reads the meshes (a file that cannot be read gives an empty mesh),
    // colours them and restarts the animation. Not reported.
    virtual void load(const MESH::vertexColor& colour, const wstring& name);
    // The world matrix of each mesh (main mesh first) for one frame: the
    // animation advances by tick.
    virtual std::vector<MATH::matrix4<float>> frameMatrices(std::uint32_t jaw, float thickness,
                                                            const MATH::matrix4<float>& placement,
                                                            const MATH::matrix4<float>& movement,
                                                            const MATH::matrix4<float>& jawBase,
                                                            const MATH::matrix4<float>& view, std::uint32_t tick);
    // The union of the meshes' boxes.
    MESH::meshBox getBoundingBox();
    // Gives every mesh the renderer and the strip's drawing states: its grey
    // opaque material, drawn on both sides.
    virtual void setRender(RENDERING::renderer* renderer);
    // Draws the meshes of one frame on the context, each at its
    // frameMatrices matrix (jaw base identity; `view` after them); `point`
    // is not used. The animation advances by tick.
    virtual void render(std::uint32_t jaw, const MATH::point3<float>& point, float thickness,
                        const MATH::matrix4<float>& placement, const MATH::matrix4<float>& movement,
                        RENDERING::renderingContext* context, const MATH::matrix4<float>& view, std::uint32_t tick);
    // The same meshes into a depth ordering, each last in the order (type
    // 0x7FFFFFFF), for a translucent pass.
    virtual void insertToDepthOrdering(std::uint32_t jaw, const MATH::point3<float>& point, float thickness,
                                       const MATH::matrix4<float>& placement, const MATH::matrix4<float>& movement,
                                       RENDERING::renderer::depthOrderingVector& list,
                                       RENDERING::renderingContext* context, const MATH::matrix4<float>& view,
                                       std::uint32_t tick);

    applicationInterface* application = nullptr;
    RENDERING::renderer* renderer = nullptr;
    std::uint32_t counter = 0;
    MESH::EDITING::editMeshNode mainMesh;
    std::vector<MESH::EDITING::editMeshNode> extraMeshes;
    wstring mainPath;
    std::vector<wstring> extraPaths;
};

class bladeDefault : public bladeInterface {
public:
    bool setApplication(applicationInterface* application) override;
    void load(const MESH::vertexColor& colour, const wstring& name) override;
    std::vector<MATH::matrix4<float>> frameMatrices(std::uint32_t jaw, float thickness,
                                                    const MATH::matrix4<float>& placement,
                                                    const MATH::matrix4<float>& movement,
                                                    const MATH::matrix4<float>& jawBase,
                                                    const MATH::matrix4<float>& view, std::uint32_t tick) override;
    // One turn plus five degrees per 80000 ticks about z.
    MATH::matrix4<float> spinMatrix(std::uint32_t tick);
};

class bladeSaw : public bladeInterface {
public:
    bool setApplication(applicationInterface* application) override;
    void load(const MESH::vertexColor& colour, const wstring& name) override;
    std::vector<MATH::matrix4<float>> frameMatrices(std::uint32_t jaw, float thickness,
                                                    const MATH::matrix4<float>& placement,
                                                    const MATH::matrix4<float>& movement,
                                                    const MATH::matrix4<float>& jawBase,
                                                    const MATH::matrix4<float>& view, std::uint32_t tick) override;
    // The stroke: a triangle wave between -3 and 3 along x, one stroke per
    // 3000 ticks, turned half a turn for the lower jaw.
    MATH::matrix4<float> sawMatrix(std::uint32_t jaw, std::uint32_t tick);

    bool direction = true;
    float offset = 0.0f;
};

// The strip model the application folder's "blade/bladeType.xml" chooses.
std::unique_ptr<bladeInterface> makeBlade(const wstring& applicationFolder);

} // namespace NUX::ORTHOENGINE
