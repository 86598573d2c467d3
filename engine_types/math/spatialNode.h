// spatialNode: a node of the link graph that carries a box, the base of the
// nodes of a spatial subdivision (the terrain's tiles). Its slaves are its
// children; update, render and discard pass on to the children that are
// spatial nodes, render only while the node's box is not null. A copy starts
// unlinked (as link nodes do) with the box and both values.
#pragma once

#include "engine_types/math/boundingVolume.h"
#include "engine_types/system/linkerBase.h"

#include <cstdint>

namespace NUX::RENDERING {
class renderingContext;
class renderer;
} // namespace NUX::RENDERING
namespace NUX::SYSTEM {
class updateContext;
}

namespace NUX::MATH::SPATIAL {

class spatialNode : public SYSTEM::linkerBase<SYSTEM::dummyLinkerType> {
  public:
    spatialNode() = default;
    spatialNode(const spatialNode&) = default;
    spatialNode& operator=(const spatialNode&) = default;
    ~spatialNode() override = default;

    virtual void update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext);
    virtual void render(RENDERING::renderingContext* context);
    // Releases what the node holds on the renderer.
    virtual void discard(RENDERING::renderer* renderer);

    // The box of the node's subtree.
    axisAlignedBox3<float> box;
    // Depth in the subdivision and position among its level's nodes.
    std::uint32_t level = 0;
    std::uint32_t index = 0;

  protected:
    template <typename F> void forChildren(F&& f)
    {
        for (link* slave : slavesSnapshot())
            if (auto* child = dynamic_cast<spatialNode*>(slave))
                f(*child);
    }
};

} // namespace NUX::MATH::SPATIAL
