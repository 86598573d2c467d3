// sceneView: a 3D view shown in a canvas widget. It draws its scene graph
// through an OpenGL renderer that uses the desktop window's context, under a
// camera orbiting a centre: left drags turn the view, the wheel zooms, right
// drags go to the attached manipulator, a left click picks the nearest face
// of the pickable meshes. The view's own pointer handlers are registered on
// the canvas by bind and taken back by unbind (or on destruction).
// GL is touched only inside the canvas's drawing, on the GUI thread.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/scene/color.h"
#include "engine_types/scene/node.h"
#include "engine_types/system/delegate.h"
#include "engine_types/system/sharedPointer.h"
#include "platform/os/osTypes.h"

#include <memory>
#include <vector>

namespace NUX::RENDERING {
class renderGL;
class renderingContext;
class transformState;
} // namespace NUX::RENDERING
namespace NUX::MESH::EDITING {
class editMeshNode;
namespace MANIPULATOR {
class manipulator;
}
} // namespace NUX::MESH::EDITING
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}

namespace NUX::GUI {

class canvas;

class sceneView {
public:
    sceneView();
    sceneView(const sceneView&) = delete;
    sceneView& operator=(const sceneView&) = delete;
    virtual ~sceneView();

    // Shows the view in `view` (replacing its render hook); false for null.
    bool bind(canvas* view);
    void unbind();
    // Nodes hung under the root are drawn, depth first.
    SG::node& root() { return root_; }
    // Aims the camera at a sphere so that it fills the view.
    void frame(const MATH::point3<float>& centre, float radius);
    // A mesh the click picks on, placed by `placement` (null: as it stands).
    void addPickable(MESH::EDITING::editMeshNode* mesh, const RENDERING::transformState* placement = nullptr);
    // Forgets `mesh` as a pick target (nothing when it is not one).
    void removePickable(const MESH::EDITING::editMeshNode* mesh);
    // Right drags go to `m` (not owned; null: none). It is drawn by the
    // caller hanging it under root().
    void setManipulator(MESH::EDITING::MANIPULATOR::manipulator* m) { manipulator_ = m; }
    MESH::EDITING::MANIPULATOR::manipulator* getManipulator() const { return manipulator_; }
    // The face under window position (x, y) (origin top left) in the last
    // frame's view; false when none. Sets the pick results below, with the
    // keys held at the click (GUI::MOD_* bits).
    bool pickAt(float x, float y, std::int32_t modifiers = 0);
    RENDERING::renderGL* getRenderer() { return gl_.get(); }
    std::uint64_t getFrameCount() const { return frames_; }

    // Orbit: angles in radians about the vertical and above the horizontal,
    // distance from the centre. The vertical (unit) is +z unless a page shows
    // a case whose arches stand along another axis; yaw 0 then looks from the
    // image of -y under the least rotation from +z onto it.
    float yaw = 0.0f, pitch = 0.35f, distance = 100.0f;
    MATH::point3<float> vertical{0.0f, 0.0f, 1.0f};
    // The unit direction from the centre towards the eye.
    MATH::point3<float> eyeDirection() const;
    // Sets yaw and pitch so that the eye lies along `towardsEye` from the
    // centre (short of the vertical itself); nothing for a null direction.
    void lookFrom(const MATH::point3<float>& towardsEye);
    float fieldOfView = 40.0f;
    CORE::color background{25, 30, 45};
    CORE::color surface{235, 215, 195};
    // The last pick: the mesh, its face and the world point.
    MESH::EDITING::editMeshNode* pickedMesh = nullptr;
    ulong32 pickedFace = 0;
    MATH::point3<float> pickedPoint{0.0f, 0.0f, 0.0f};
    std::int32_t pickedModifiers = 0;
    // Invoked with the view after every successful pick.
    SYSTEM::sharedPointer<SYSTEM::delegate> pickCallback;

private:
    struct pickable {
        MESH::EDITING::editMeshNode* mesh;
        const RENDERING::transformState* placement;
    };
    void draw(float x, float y, float width, float height);
    void onDragEnter(const SYSTEM::INPUT::inputEvent* e);
    void onDrag(const SYSTEM::INPUT::inputEvent* e);
    void onDragLeave(const SYSTEM::INPUT::inputEvent* e);
    void onClick(const SYSTEM::INPUT::inputEvent* e);
    void onMove(const SYSTEM::INPUT::inputEvent* e);
    void onWheel(const SYSTEM::INPUT::inputEvent* e);

    std::unique_ptr<RENDERING::renderGL> gl_;
    std::unique_ptr<RENDERING::renderingContext> context_;
    SG::node root_;
    canvas* view_ = nullptr;
    std::vector<pickable> pickables_;
    std::vector<std::pair<std::int32_t, SYSTEM::INPUT::inputEventDelegate>> handlers_;
    MESH::EDITING::MANIPULATOR::manipulator* manipulator_ = nullptr;
    MATH::point3<float> centre_{0.0f, 0.0f, 0.0f};
    float radius_ = 30.0f;
    // The view rectangle of the last frame (window pixels, top left).
    float viewX_ = 0.0f, viewY_ = 0.0f, viewW_ = 0.0f, viewH_ = 0.0f;
    float lastX_ = 0.0f, lastY_ = 0.0f;
    int dragButton_ = -1;
    bool manipulatorDrag_ = false;
    std::uint64_t frames_ = 0;
};

} // namespace NUX::GUI
