// The distance read out under the pointer on the pages that colour models
// by their distance to others: the measured value where the pointer meets
// a model, and a handle for the 3D view that hands the page the pointer's
// moves (the view gives its handle every move; this one takes no drags).
#pragma once

#include "engine_types/mesh/manipulator/manipulator.h"

#include <functional>

#include <vector>

namespace NUX::GUI {
class sceneView;
}
namespace NUX::COMMON {
class displaySG;
class gVolumeDistance;
} // namespace NUX::COMMON
namespace NUX::MESH::EDITING {
class editMeshNode;
}
namespace NUX::MESH::ALGO::MEASUREMENT {
class volumeDistance;
}
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}

namespace pointerReadout {

// The measured distance at world point p on face `face` of `mesh`: the
// distances of the face's corners, weighted by where p lies in the face as
// the model stands. FLT_MAX when a corner lies beyond the measuring range;
// NaN when the mesh is not measured or the face does not exist.
float distanceAt(const NUX::MESH::ALGO::MEASUREMENT::volumeDistance& distance,
                 const NUX::MESH::EDITING::editMeshNode* mesh, unsigned int face, const NUX::MATH::point3<float>& p);

// A mesh where the page draws it.
struct placedMesh {
    const NUX::MESH::EDITING::editMeshNode* mesh = nullptr;
    NUX::MATH::matrix4<float> world = NUX::MATH::matrix4<float>(true);
};

// The nearest of `meshes` under window position (x, y) of the view's last
// frame: its index, face and world point. Only these meshes count (the view
// itself picks among every mesh any page made pickable). False: none.
bool pick(NUX::GUI::sceneView& view, const std::vector<placedMesh>& meshes, float x, float y, std::size_t& index,
          unsigned int& face, NUX::MATH::point3<float>& at);

// The read-out of a distance page at window position (x, y): the smallest
// distance of the measured model of `scene` under the pointer into the
// panel's tool tip, then a line "<caption>: <distance at the pointer>".
// Nothing while the panel is hidden or its computation runs. Returns the
// distance at the pointer (FLT_MAX beyond the range), NaN when nothing
// measured is there or the tool tip is off.
float readOut(NUX::COMMON::gVolumeDistance& panel, NUX::COMMON::displaySG& scene, NUX::GUI::sceneView& view, float x,
              float y, const NUX::wstring& caption);

// Calls `moved` with the window position of every pointer move the view
// hands it.
class pointerMoves : public NUX::MESH::EDITING::MANIPULATOR::manipulator {
  public:
    pointerMoves();
    using manipulator::onMouseMove;
    void onMouseMove(const NUX::SYSTEM::INPUT::inputEvent& event) override;
    std::function<void(float x, float y)> moved;
};

} // namespace pointerReadout
