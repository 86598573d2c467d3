// Root of a tooth grown from its crown: the open cut border of the crown
// mesh is extruded into a tapered, closed root.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>

namespace NUX::CADENGINE {

enum borderExtrudeAndSmooth_ret_t : std::int32_t {
    BORDER_EXTRUDE_OK = 0,
    BORDER_EXTRUDE_NO_FACES = 1,  // the crown mesh has no live face
    BORDER_EXTRUDE_NO_BORDER = 2, // the crown mesh has no open border
    BORDER_EXTRUDE_BAD_INPUT = 3, // zero direction, or a length that is not a positive number
};

// out = the crown's live faces followed by the root grown from the crown's
// longest border loop against `direction` (the crown's occlusal direction,
// normalised here) by `length`. Where the loop goes once round the axis
// through `origin`, a band triangulated on a chart of the wall (angle round
// the axis, height) joins the border, however jagged, to a first ring below
// its lowest point, evenly spaced in angle and drawn in; below it the root is
// a stack of planar rings at the same angles, tapering to a third. With
// followScallops the band's chart never steps back round the axis (so no
// zigzag of the border folds it) and the first ring follows the border's
// scallops a little below them, flattening out ring by ring further down:
// the band stays narrow, its triangles small and off the crown. Otherwise
// the loop is smoothed along itself and copied downward in tapering rings.
// Either way an apex vertex at `length` below the border's lowest point closes
// it. The crown's other borders (holes where it touched a neighbour) are
// closed by fans, so the result is closed and oriented like the crown. With
// rootOnly, out holds the root part alone (its open end on the crown border,
// the other holes left as they are). verbose prints one line per run.
// With chartAlongBorder, a border that turns back round the axis (so that
// the chart of angles folds) gets its band on a chart whose first coordinate
// is the length along the border, before the rings along the loop are used.
// `shape` shapes the first ring on the chart of angles with followScallops:
// how far under the border it lies and how far it is drawn in.
// On any result other than BORDER_EXTRUDE_OK out is empty.
struct firstRingShape {
    float gap = 1.0f;      // under the lowest border point near its angle, in mean border edges
    float drawnIn = 0.95f; // its radius against the border's, smoothed over the angle
};
borderExtrudeAndSmooth_ret_t borderExtrudeAndSmooth(const MESH::EDITING::editMeshNode& crown,
                                                    const MATH::point3<float>& origin,
                                                    const MATH::point3<float>& direction, float length,
                                                    MESH::EDITING::editMeshNode& out, bool rootOnly, bool verbose,
                                                    bool chartAlongBorder = false, bool followScallops = true,
                                                    const firstRingShape& shape = firstRingShape{});

} // namespace NUX::CADENGINE
