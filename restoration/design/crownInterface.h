// The inner side of a crown on a prepared tooth, computed from the tooth's
// crown bottom, insertion direction and interface parameters: the interface
// surface (cement gap, drill compensation, undercut removal), the crown
// border band and the minimum-thickness shell. The inputs are copied into a
// request, so the computation can run on a worker while the page goes on
// editing its working copy.
#pragma once

#include "restoration/design/toothComputationRun.h"

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"

namespace NUX::PONTICA {

class toothTreatment;

struct crownInterfaceRequest {
    toothKey tooth;
    MESH::EDITING::editMeshNode crownBottom;
    MATH::point3<float> insertionDirection{0, 0, 0};
    float drillDiameter = 0, cementGapThickness = 0, cementGapStart = 0, cementGapEnd = 0, extraCement = 0;
    bool removeUndercuts = false, removeUndercutsNearMargin = false;
    float horizCrownBorder = 0, angledCrownBorder = 0, angleBorder = 0, verticalCrownBorder = 0;
    float minThickness = 0;
};

struct crownInterfaceResult {
    toothKey tooth;
    MESH::EDITING::editMeshNode interface, border, minimumThickness;
    // All three meshes have faces.
    bool complete() const;
};

// The request of one tooth: the crown bottom of `bottomOf` (the job's
// tooth), direction and parameters of `working` (the page's copy).
crownInterfaceRequest makeInterfaceRequest(const toothKey& tooth, const toothTreatment& bottomOf,
                                           const toothTreatment& working);

// Runs the interface, the border and the stitched minimum-thickness shell;
// the border follows the direction computed from the crown bottom itself
// (none when that cannot be computed).
crownInterfaceResult computeCrownInterface(const crownInterfaceRequest& request);

// The three results into a tooth record (its mesh lists).
void storeInterface(const crownInterfaceResult& result, toothTreatment& tooth);

} // namespace NUX::PONTICA
