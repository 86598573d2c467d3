// Data of one bridge connector: the cross-section shapes that draw the
// outline of the tube, the creation record (inputs and the data of both
// ends) and the geometry record (the tube and the control polylines that tie
// it to the two crowns). The ties travel inside the tube mesh as named
// auxiliary unsigned arrays, so a stored tube rebuilds the editable connector.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NUX::DENTALENGINE {

using MESH::point3f;

struct connectorCrossSectionDescriptor {
    std::vector<point3f> points;  // outline samples: centre plus offset
    std::vector<point3f> normals; // unit vector from the centre toward each sample
};

class connectorShapeInterface {
public:
    virtual ~connectorShapeInterface() = default;
    // Fills `out` with the outline around `centre` in the plane of the two
    // (unit, perpendicular) axes; false, `out` untouched, when the sample
    // count or a half-axis is below the shape's minimum.
    virtual bool generateCrossSectionShape(const point3f& verticalAxis, const point3f& horizontalAxis,
                                           const point3f& centre, float halfWidth, float halfHeight,
                                           unsigned sampleCount, connectorCrossSectionDescriptor& out) = 0;

    std::uint32_t minSampleCount = 0;
    std::uint32_t minSize = 0; // whole number, truncated toward zero

protected:
    connectorShapeInterface(unsigned minSamples, float minimumSize)
        : minSampleCount(minSamples), minSize(minimumSize > 0.0f ? std::uint32_t(minimumSize) : 0u)
    {
    }
    connectorShapeInterface(const connectorShapeInterface&) = default;
    connectorShapeInterface& operator=(const connectorShapeInterface&) = default;
    bool refuses(float halfWidth, float halfHeight, unsigned sampleCount) const;
};

// Ellipse with `sampleCount` samples, sample 0 on the horizontal axis,
// running toward the vertical axis.
class circularConnectorShape : public connectorShapeInterface {
public:
    circularConnectorShape(unsigned minSamples, float minimumSize) : connectorShapeInterface(minSamples, minimumSize) {}
    circularConnectorShape(const circularConnectorShape&) = default;
    circularConnectorShape& operator=(const circularConnectorShape&) = default;
    ~circularConnectorShape() override = default;
    bool generateCrossSectionShape(const point3f& verticalAxis, const point3f& horizontalAxis, const point3f& centre,
                                   float halfWidth, float halfHeight, unsigned sampleCount,
                                   connectorCrossSectionDescriptor& out) override;
};

// Rectangle, always eight samples (corners and edge midpoints).
class squareConnectorShape : public connectorShapeInterface {
public:
    squareConnectorShape(unsigned minSamples, float minimumSize) : connectorShapeInterface(minSamples, minimumSize) {}
    squareConnectorShape(const squareConnectorShape&) = default;
    squareConnectorShape& operator=(const squareConnectorShape&) = default;
    ~squareConnectorShape() override = default;
    bool generateCrossSectionShape(const point3f& verticalAxis, const point3f& horizontalAxis, const point3f& centre,
                                   float halfWidth, float halfHeight, unsigned sampleCount,
                                   connectorCrossSectionDescriptor& out) override;
};

struct connectorCreationDescriptor {
    MESH::EDITING::editMeshNode* crownMeshes[2] = {nullptr, nullptr}; // not owned
    point3f upDirection;
    float halfWidth = 0;
    float halfHeight = 0;
    std::uint32_t sampleCount = 0;
    point3f contactPoints[2];
    std::uint32_t contactFaces[2] = {0, 0};
    point3f endDirections[2]; // unit axis at each end, pointing into that end's crown
    point3f endCentres[2];
    std::u16string debugName;
};

class connectorGeometryDescriptor {
public:
    connectorGeometryDescriptor();
    connectorGeometryDescriptor(const connectorGeometryDescriptor& o) : connectorGeometryDescriptor() { copyFrom(o); }
    connectorGeometryDescriptor& operator=(const connectorGeometryDescriptor& o)
    {
        if (this != &o) copyFrom(o);
        return *this;
    }
    virtual ~connectorGeometryDescriptor() = default;

    virtual void clear();
    virtual void copyFrom(const connectorGeometryDescriptor& other);
    void saveToMeshAuxData();
    void loadFromMeshAuxData();

    MESH::EDITING::MODIFIER::polylineDescriptor controlPolylines[2];
    MESH::EDITING::editMeshNode connectorMesh; // caps on faces 0 and 1, one middle ring
    std::int32_t linkFaces[2] = {-1, -1};      // cap face of each end
    std::vector<std::uint32_t> controlPointConnVertIDs[2];
    std::vector<std::uint32_t> middleCtrlPoints;
};

// Named auxiliary unsigned arrays of a mesh (kept in a face channel, so they
// travel with copies and nxm files of the mesh; the mesh needs a face).
// Replaces the values of the first auxiliary array named exactly `name`, or
// adds one.
void setMeshAuxUIntArray(MESH::EDITING::editMeshNode& mesh, const std::string& name,
                         const std::vector<std::uint32_t>& values);
// Copies the first array named exactly `name` into `out`; false when none.
bool findMeshAuxUIntArray(const MESH::EDITING::editMeshNode& mesh, const std::string& name,
                          std::vector<std::uint32_t>& out);

} // namespace NUX::DENTALENGINE
