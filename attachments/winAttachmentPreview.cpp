/*
 * Shows a private copy of a mesh, scaled to a fixed size, and turns it while the pointer moves
 * over the frame. Pointer events reach onEnter, which advances turnTime through update; place then
 * turns that time into a matrix on turnNode, the parent of the mesh. setMesh swaps the copy and
 * places it again at the angle already reached. The constructor's callbacks and node links are
 * undone in the destructor, so the two must be changed together.
 */
#include "attachments/winAttachmentPreview.h"

#include "engine_types/gui/widget.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"

#include <cmath>

using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

namespace {
// The pointer events come about once a frame: their share of the turn.
constexpr float frameTime = 16.0f;
} // namespace

winAttachmentPreview::winAttachmentPreview(NUX::GUI::widget* f, NUX::GUI::guiController*)
    : frame(f), previewMesh(std::make_unique<editMeshNode>())
{
    turnNode.connect(&view.root(), false);
    previewMesh->connect(&turnNode, false);
    view.background = {0, 0, 0};
    view.pitch = 0.0f;
    view.yaw = -1.5707964f;
    view.frame({0.0f, 0.0f, 0.0f}, 0.3f);
    view.surface = {150, 200, 240};
    if (frame == nullptr)
        return;
    // A frame that is not a canvas leaves the view unbound, yet its pointer events are still
    // registered.
    if (auto* c = dynamic_cast<NUX::GUI::canvas*>(frame))
        view.bind(c);
    NUX::SYSTEM::INPUT::inputEventDelegate enter(this, NUX::SYSTEM::stubOf<&winAttachmentPreview::onEnter>);
    NUX::SYSTEM::INPUT::inputEventDelegate leave(this, NUX::SYSTEM::stubOf<&winAttachmentPreview::onLeave>);
    frame->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_MOVE_ENTER, enter);
    // Moves share the enter handler, so each one advances the turn by another frameTime.
    frame->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_MOVE, enter);
    frame->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_MOVE_LEAVE, leave);
}

winAttachmentPreview::~winAttachmentPreview()
{
    // The frame outlives the preview: it must not call a destroyed one.
    if (frame != nullptr) {
        NUX::SYSTEM::INPUT::inputEventDelegate enter(this, NUX::SYSTEM::stubOf<&winAttachmentPreview::onEnter>);
        NUX::SYSTEM::INPUT::inputEventDelegate leave(this, NUX::SYSTEM::stubOf<&winAttachmentPreview::onLeave>);
        frame->unRegisterInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_MOVE_ENTER, enter);
        frame->unRegisterInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_MOVE, enter);
        frame->unRegisterInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_MOVE_LEAVE, leave);
    }
    // Members are destroyed in reverse order, the view first, so the nodes are detached while its
    // root still exists.
    view.unbind();
    previewMesh->disconnect();
    turnNode.disconnect();
}

void winAttachmentPreview::setMesh(const editMeshNode* mesh)
{
    // The old copy leaves the turn node before the next line destroys it.
    previewMesh->disconnect();
    previewMesh = std::make_unique<editMeshNode>();
    if (mesh != nullptr && mesh->fn() > 0) {
        *previewMesh = *mesh;
        previewMesh->disconnect();
        previewMesh->flag = true;
        previewMesh->computeVertexFaceNormalizedNormals(true);
        previewMesh->invalidateRenderData();
    }
    previewMesh->connect(&turnNode, false);
    place();
}

void winAttachmentPreview::update(float elapsed)
{
    // Time passed while not turning is dropped, so the turn resumes at the angle where it stopped.
    if (!turning)
        return;
    turnTime += elapsed;
    place();
}

void winAttachmentPreview::place()
{
    matrix4<float> m;
    // The result can be ignored, since a failed call leaves the identity in m.
    modelMatrix(m);
    turnNode.initWorldMatrix(m);
}

bool winAttachmentPreview::modelMatrix(matrix4<float>& out) const
{
    out = matrix4<float>(true);
    if (previewMesh->fn() == 0)
        return false;
    const NUX::MESH::meshBox box = previewMesh->computedBoundingBoxVert(true);
    const point3<float> c = (box.min + box.max) * 0.5f;
    // Fitting by the box diagonal keeps the box within a sphere of diameter 0.6 at every angle. A
    // diagonal of 12 gives a scale of 0.05.
    const float d = (box.max - box.min).length();
    // An empty box or one of no size shows nothing rather than a scale by
    // a division by zero.
    if (box.isEmpty() || !(d > 0.0f))
        return false;
    matrix4<float> turn(true), tilt(true);
    // turnTime / 600 is the angle in radians, converted here to degrees: one event of 16 adds
    // about 1.5°, and a full turn takes about 236 events.
    turn.setRotateDeg(turnTime / 600.0f * 180.0f / 3.14159265f, point3<float>(0, 1, 0));
    tilt.setRotateDeg(30.0f, point3<float>(1, 0, 0));
    // The factors apply from left to right. Centring comes first because c is in unscaled mesh
    // units, and the tilt precedes the turn so that the tilted shape revolves about the vertical
    // axis.
    out = matrix4<float>::translation(c * -1.0f) *
          matrix4<float>::scaling(point3<float>(-0.6f / d, 0.6f / d, 0.6f / d)) * tilt * turn;
    return true;
}

void winAttachmentPreview::onEnter(const NUX::SYSTEM::INPUT::inputEvent*)
{
    turning = true;
    update(frameTime);
}

void winAttachmentPreview::onLeave(const NUX::SYSTEM::INPUT::inputEvent*) { turning = false; }
