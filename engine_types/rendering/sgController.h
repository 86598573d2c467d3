// sgController: a window's scene graph. It creates the typed nodes under
// unique names, owns every node it created or was given (a storage of shared
// node pointers, so copies of the controller share the nodes), and updates
// and renders the graph from the named root with its rendering context.
// Creating under an empty or taken name gives null; a lookup of a missing
// name, or of a node of another kind, gives null.
#pragma once

#include "engine_types/scene/cameraNodes.h"
#include "engine_types/rendering/geometryInstance.h"
#include "engine_types/scene/node.h"
#include "engine_types/scene/particleSystem.h"
#include "engine_types/scene/renderState.h"
#include "engine_types/scene/resourceInstance.h"
#include "engine_types/scene/transformState.h"
#include "engine_types/system/sharedPointer.h"
#include "engine_types/system/storage.h"
#include "platform/os/osTypes.h"

#include <string>

namespace NUX::SYSTEM {
class winBase;
}

namespace NUX::SG {

#define NUX_SG_NODE_KINDS(X)                                                                                          \
    X(AlphaStateNode, RENDERING::RENDERSTATE::alphastate)                                                            \
    X(ClipPlaneStateNode, RENDERING::RENDERSTATE::clipPlanestate)                                                    \
    X(BlendStateNode, RENDERING::RENDERSTATE::blendstate)                                                            \
    X(CullStateNode, RENDERING::RENDERSTATE::cullstate)                                                              \
    X(LightingStateNode, RENDERING::RENDERSTATE::lightingstate)                                                      \
    X(LightStateNode, RENDERING::RENDERSTATE::lightstate)                                                            \
    X(ColorMaterialStateNode, RENDERING::RENDERSTATE::colorMaterialstate)                                            \
    X(MaterialStateNode, RENDERING::RENDERSTATE::materialstate)                                                      \
    X(ScissorStateNode, RENDERING::RENDERSTATE::scissorstate)                                                        \
    X(TextureStateNode, RENDERING::INSTANCING::textureInstance)                                                      \
    X(ViewportStateNode, RENDERING::RENDERSTATE::viewportstate)                                                      \
    X(ZbufferStateNode, RENDERING::RENDERSTATE::zbufferstate)                                                        \
    X(ColorBufferStateNode, RENDERING::RENDERSTATE::colorbufferstate)                                                \
    X(WireFrameStateNode, RENDERING::RENDERSTATE::wireframestate)                                                    \
    X(PointSizeStateNode, RENDERING::RENDERSTATE::pointSizestate)                                                    \
    X(FogStateNode, RENDERING::RENDERSTATE::fogState)                                                                \
    X(TransformStateNode, RENDERING::transformState)                                                                 \
    X(CameraStateNode, RENDERING::cameraState)                                                                       \
    X(GeometryNode, RENDERING::INSTANCING::geometryInstance)                                                         \
    X(FreeCamNode, CAM::freeCamNode)                                                                                 \
    X(FirstPersonCamNode, CAM::firstPersonCamNode)                                                                   \
    X(RenderTargetStateNode, RENDERING::INSTANCING::renderTargetInstance)                                            \
    X(ParticleSystemNode, RENDERING::INSTANCING::particleSystemInstance)                                             \
    X(PickRayNode, pickRayNode)                                                                                      \
    X(ShellNode, shellNode)

class sgController {
public:
    explicit sgController(SYSTEM::winBase* window, RENDERING::renderingContext* context = nullptr);
    sgController(const sgController& other) = default;
    sgController& operator=(const sgController& other) = default;
    virtual ~sgController();

// Per node kind: add<Kind> and get<Kind> by wide or narrow name (for
// instance addShellNode, getShellNode).
#define NUX_SG_DECLARE(stem, kind)                                                                                   \
    kind* add##stem(const wstring& name);                                                                            \
    kind* add##stem(const std::string& name);                                                                        \
    kind* get##stem(const wstring& name);                                                                            \
    const kind* get##stem(const wstring& name) const;                                                                \
    kind* get##stem(const std::string& name);                                                                        \
    const kind* get##stem(const std::string& name) const;
    NUX_SG_NODE_KINDS(NUX_SG_DECLARE)
#undef NUX_SG_DECLARE

    // The trackball is made with the controller's window and context.
    CAM::trackballNode* addTrackballNode(const wstring& name);
    CAM::trackballNode* addTrackballNode(const std::string& name);
    CAM::trackballNode* getTrackballNode(const wstring& name);
    const CAM::trackballNode* getTrackballNode(const wstring& name) const;
    CAM::trackballNode* getTrackballNode(const std::string& name);
    const CAM::trackballNode* getTrackballNode(const std::string& name) const;

    // Takes over a node made with new (null or a taken name: the node is
    // deleted and null returned).
    node* addNode(node* created, const wstring& name);
    node* addNode(node* created, const std::string& name);
    node* getNode(const wstring& name);
    const node* getNode(const wstring& name) const;
    node* getNode(const std::string& name);
    const node* getNode(const std::string& name) const;
    bool setRoot(const wstring& name);
    bool setRoot(const std::string& name);
    bool isValid(const wstring& name) const;
    bool isValid(const std::string& name) const;
    // Removes the node from the storage (a root that goes is unset). The
    // node lives on while a copy of the controller still holds it.
    bool erase(const wstring& name);
    bool erase(const std::string& name);

    // Updates / renders the graph from the root with the context; nothing
    // without a root or context.
    void update(SYSTEM::updateContext* updateContext = nullptr);
    void render();

    node* getRoot() const { return root_; }
    SYSTEM::winBase* getWindow() const { return window_; }
    RENDERING::renderingContext* getRenderingContext() const { return context_; }
    void setRenderingContext(RENDERING::renderingContext* context) { context_ = context; }
    int getNodeCount() const { return nodes_.getEntryCount(); }

private:
    template <typename K>
    K* store(K* created, const wstring& name);
    template <typename K>
    K* find(const wstring& name) const;

    SYSTEM::winBase* window_ = nullptr;
    CORE::storage<SYSTEM::sharedPointer<node>> nodes_;
    node* root_ = nullptr;
    RENDERING::renderingContext* context_ = nullptr;
};

} // namespace NUX::SG
