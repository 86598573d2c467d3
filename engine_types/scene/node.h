// Scene-graph nodes: a node is a link-graph node whose slaves are its
// children. update and render walk the subtree depth first, children in their
// slave order. A plain node invokes its delegates: the first (update)
// delegate on update, the render delegate on render, each without argument,
// before its children.
#pragma once

#include "engine_types/scene/renderFields.h"
#include "engine_types/system/delegate.h"
#include "engine_types/system/linkerBase.h"
#include "engine_types/system/sharedPointer.h"
#include "platform/os/osTypes.h"

#include <cstdint>

namespace NUX::SYSTEM {
class updateContext;
}
namespace NUX::RENDERING {
class renderingContext;
}

namespace NUX::SG {

class node : public SYSTEM::linkerBase<SYSTEM::dummyLinkerType> {
public:
    node();
    // Shares the delegates (counts rise), copies flag, text and value; the
    // copy starts unlinked.
    node(const node& other) = default;
    node& operator=(const node& other) = default;
    ~node() override;

    virtual void update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext);
    virtual void render(RENDERING::renderingContext* context);

    // While false the node and its subtree are neither updated nor rendered.
    SYSTEM::fieldBase<bool> flag;
    SYSTEM::sharedPointer<SYSTEM::delegate> updateDelegate;
    SYSTEM::sharedPointer<SYSTEM::delegate> renderDelegate;
    wstring text;
    std::uint64_t value = 0;

protected:
    // The subtree walk that node kinds run inside their own state changes.
    void updateChildren(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext);
    void renderChildren(RENDERING::renderingContext* context);
};

// Turns a screen position into a ray through the scene on every update,
// from the camera and viewport in force where the node hangs.
class pickRayNode : public node {
public:
    pickRayNode();
    pickRayNode(const pickRayNode&) = default;
    pickRayNode& operator=(const pickRayNode&) = default;
    ~pickRayNode() override;

    void update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext) override;
    void render(RENDERING::renderingContext* context) override;

    // True once a ray was computed for the current position.
    SYSTEM::fieldBase<bool> valid;
    SYSTEM::fieldBase<MATH::point3<float>> origin;
    SYSTEM::fieldBase<MATH::point3<float>> direction;
    // Screen position in pixels, origin top left.
    SYSTEM::fieldBase<float> screenX;
    SYSTEM::fieldBase<float> screenY;
    std::uint64_t updateCount = 0;
    bool enabled = true;
};

// A switchable group: its subtree is updated and rendered while `active` is
// true. Counts the rendering passes that reached its subtree.
class shellNode : public node {
public:
    shellNode();
    shellNode(const shellNode&) = default;
    shellNode& operator=(const shellNode&) = default;
    ~shellNode() override;

    void update(RENDERING::renderingContext* context, SYSTEM::updateContext* updateContext) override;
    void render(RENDERING::renderingContext* context) override;

    std::uint64_t renderCount = 0;
    SYSTEM::fieldBase<bool> active;
};

} // namespace NUX::SG
