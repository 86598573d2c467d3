// One jaw's virtual base parameters and the outline they give: seven points in
// the XY plane, symmetric about the y axis, the apex P0 on the y axis at the
// front, then the front, middle and back corners P1, P2, P3 on the +x side and
// their mirror images P4 (of P3), P5 (of P2), P6 (of P1). The outline is built
// as a sketch (straight for the upper jaw, the apex rounded by a tangent arc
// for the lower jaw) and extruded into the base prism.
#pragma once

#include "engine_types/math/point.h"
#include "virtual_base/virtualBaseModel.h"

#include <cstdint>
#include <vector>

namespace NUX::ORTHOENGINE {

class baseDescriptor {
public:
    // Lengths in millimetres, angles in degrees.
    float width = 100;       // distance between the back corners P3 and P4
    float backY = -20;       // y of the back edge P3-P4
    float rearDepth = 20;    // y extent of the rear sides P3-P2, P4-P5
    float middleDepth = 60;  // y extent of the middle sides P2-P1, P5-P6
    float spare = 0;         // kept at 0
    float zOffset = 0;       // z translation of the base mesh: < 0 lower jaw, > 0 upper
    float presetHeight = 35; // height used for zOffset when the jaw's preset switch is on
    float frontAngle = 45;   // front segments P1-P0, P6-P0 to the x axis
    float middleAngle = 90;  // middle sides to the x axis (90: parallel to y)
    float rearAngle = 90;    // rear sides to the x axis
    // The seven outline points last built for this descriptor, or empty.
    std::vector<MATH::point3<float>> points;

    baseDescriptor() = default;
    baseDescriptor(const baseDescriptor&) = default;
    baseDescriptor& operator=(const baseDescriptor&) = default;
    virtual ~baseDescriptor() = default;

    // The stored seven points shifted in y so that P3 lies on backY, or the
    // default heptagon when `points` does not hold exactly seven.
    virtual void getOutlinePoints(std::vector<MATH::point3<float>>& out) const;

    // The seven points from the parameters (z = 0). True when the outline is
    // valid: its front corners have not crossed the y axis (P1.x > 0). An
    // invalid outline is still filled in.
    bool computeOutline(std::vector<MATH::point3<float>>& out) const;

    // Into an empty representation: the x and y axes as sketch lines, the
    // seven points with their point elements and the segments (i, i+1 mod 7),
    // the cross segments (1, 6) and (2, 5), segment 0 of fixed direction, and
    // one virtualBaseModel polygon over 0..6. Returns the outline's validity.
    bool buildStraightBaseSketch(cadRep& rep) const;
    // The same, plus an arc from P1 to P6 tangent to segments 0 and 6 and two
    // polygons: A over 0..6, and B with the apex replaced by `arcCount` arc
    // points (indices 7.., walked from the P6 side), then 1..6.
    bool buildBaseSketch(cadRep& rep, std::uint32_t arcCount) const;

    // Open prisms of the outline (points, faces as extrudeOutline gives them):
    // the straight outline 200 along -z, or along the given vectors; the
    // rounded outline (its last polygon) 200 along +z.
    bool buildStraightBasePrism(cadRep& rep, std::vector<MATH::point3<float>>& points, prismFaces& faces) const;
    bool buildStraightBasePrismAlong(cadRep& rep, const std::vector<MATH::point3<float>>& vectors,
                                     std::vector<MATH::point3<float>>& points, prismFaces& faces) const;
    bool buildBasePrism(cadRep& rep, std::vector<MATH::point3<float>>& points, prismFaces& faces,
                        std::uint32_t arcCount) const;
};

// The upper jaw's base descriptor.
class upBaseDescriptor : public baseDescriptor {};
// The lower jaw's base descriptor.
class downBaseDescriptor : public baseDescriptor {};

} // namespace NUX::ORTHOENGINE
