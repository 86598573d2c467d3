// The preview of the shape chosen in a part tool panel: a copy of the
// shape's mesh shown centred and fitted in the panel's preview frame,
// turning about the vertical axis while the pointer is over it.
#pragma once

#include "engine_types/gui/sceneView.h"
#include "engine_types/math/matrix.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/scene/transformState.h"

#include <memory>

namespace NUX::GUI {
class guiController;
class widget;
} // namespace NUX::GUI
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}
class applicationInterface;

class winAttachmentPreview {
public:
    // Shows itself in `frame` when it is a canvas.
    winAttachmentPreview(NUX::GUI::widget* frame, NUX::GUI::guiController* gui);
    winAttachmentPreview(const winAttachmentPreview&) = delete;
    winAttachmentPreview& operator=(const winAttachmentPreview&) = delete;
    virtual ~winAttachmentPreview();

    // A copy of the mesh (null or empty: nothing is shown).
    void setMesh(const NUX::MESH::EDITING::editMeshNode* mesh);
    const NUX::MESH::EDITING::editMeshNode& mesh() const { return *previewMesh; }
    // Adds the frame time while turning, and turns the shown mesh.
    void update(float elapsed);
    // Turn × 30° about X × centring × fit to 0.6 (mirrored in X); false,
    // identity, for an empty mesh, which shows nothing.
    bool modelMatrix(NUX::MATH::matrix4<float>& out) const;

    applicationInterface* application = nullptr;
    NUX::GUI::widget* frame = nullptr;
    bool turning = false;
    float turnTime = 0.0f;

private:
    void onEnter(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onLeave(const NUX::SYSTEM::INPUT::inputEvent* event);
    void place();
    // The mesh hangs under the turn node in the preview's own 3D view.
    std::unique_ptr<NUX::MESH::EDITING::editMeshNode> previewMesh;
    NUX::RENDERING::transformState turnNode;
    NUX::GUI::sceneView view;
};
