// Building a bridge connector between two crowns of one jaw: the contact
// points on the facing sides, a frame and an outline at each end, the
// outlines projected onto the crowns and joined by a capped tube.
#pragma once

#include "restoration/dentalengine/connectorGeometry.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace NUX::DENTALENGINE {

// One creation: inputs (not owned), the geometry built and its status:
// 0 built, 1 invalid input (a crown missing, a contact face out of range),
// 2 building failed.
struct connectorGeometryRequest {
    connectorCreationDescriptor* creation = nullptr;
    connectorShapeInterface* shape = nullptr;
    connectorGeometryDescriptor geometry;
    std::int32_t status = 2;
};

struct connectorMidPlane {
    point3f normal; // from contact point 0 toward contact point 1
    point3f origin; // halfway between them
};

// Mean position of the vertices that are not deleted and have an edge.
point3f vertexCentroid(const MESH::EDITING::editMeshNode& mesh);

// Contact points and faces of a connector between crown0 and crown1 (reads
// only upDirection); false, with the console line "failed" and the record
// unchanged, when no contact is found.
bool computeConnectorContactPoints(MESH::EDITING::editMeshNode& crown0, MESH::EDITING::editMeshNode& crown1,
                                   float scale, connectorCreationDescriptor& creation);

void makeConnectorGeometry(connectorGeometryRequest& request);

bool buildConnectorGeometry(connectorCreationDescriptor& creation, connectorShapeInterface& shape,
                            std::vector<point3f> points[2], std::vector<std::uint32_t> faces[2],
                            MESH::EDITING::editMeshNode& tube, std::int32_t linkFaces[2],
                            std::vector<std::uint32_t> capPositions[2], std::vector<std::uint32_t>& middleRing,
                            std::vector<std::vector<std::uint32_t>>& neighbours, connectorMidPlane& midPlane);

// The outline's points cast along `axis` onto the crown's outer side (a point
// whose ray misses steps towards the outline's centre); false, both lists
// empty, when one still misses.
bool projectOutlineAlongAxis(const connectorCrossSectionDescriptor& outline, const MESH::EDITING::editMeshNode& crown,
                             const point3f& axis, std::vector<point3f>& outPoints,
                             std::vector<std::uint32_t>& outFaces);

bool projectCrossSectionOnCrown(const connectorCrossSectionDescriptor& outline,
                                const MESH::EDITING::editMeshNode& crown, std::uint32_t contactFace, float halfWidth,
                                float halfHeight, std::vector<point3f>& outPoints,
                                std::vector<std::uint32_t>& outFaces);

// Deletes the faces of `mesh` outside a patch grown around the seed face to
// about (1.5 max(size1, size2))^2 of area, less its outer two rings and the
// faces at the mesh border.
bool cropAroundFace(MESH::EDITING::editMeshNode& mesh, std::uint32_t seedFace, float size1, float size2);

bool projectPointsOnMesh(const std::vector<point3f>& points, const std::vector<point3f>& normals,
                         const point3f& direction, const MESH::EDITING::editMeshNode& mesh,
                         std::vector<point3f>& outPoints, std::vector<std::uint32_t>& outFaces);

// Tube with caps on faces 0 (end 1) and 1 (end 0) and one middle ring.
void buildConnectorTube(const point3f& contact0, const point3f& contact1, const std::vector<point3f>& end0Points,
                        const std::vector<point3f>& end1Points, MESH::EDITING::editMeshNode& tube,
                        std::int32_t& linkFace0, std::int32_t& linkFace1, std::vector<std::uint32_t>& capPositions0,
                        std::vector<std::uint32_t>& capPositions1, std::vector<std::uint32_t>& middleRing,
                        std::vector<std::vector<std::uint32_t>>& neighbours, connectorMidPlane& midPlane);

// Moves every middle-ring vertex to the midpoint of its two cap neighbours.
bool recentreMiddleRing(const connectorCreationDescriptor& creation, connectorGeometryDescriptor& geometry);

// Faces of the region enclosed by a closed chain of vertex paths, flooded
// from a seed face inside it without crossing the chain's edges. loop = the
// paths' vertices (each path without its last), reversed; edgePairs = the
// consecutive vertex pairs that share an edge. The region's faces end up
// selected. A chain with a gap lets the flood reach the whole connected mesh.
void facesInsideLoop(MESH::EDITING::editMeshNode& mesh, const std::vector<std::vector<std::uint32_t>>& paths,
                     std::uint32_t seedFace, std::vector<std::uint32_t>& loop, std::vector<std::uint32_t>& faces,
                     std::vector<std::pair<std::uint32_t, std::uint32_t>>& edgePairs);

// Exists for the engine's computation interface; nothing constructs it.
class makeConnectorCreationComputation {
public:
    virtual ~makeConnectorCreationComputation() = default;
    virtual void setCallBack(void* callBack) { callBack_ = callBack; }
    virtual void setComputationDoneEvent(void*) {}
    virtual void* getComputationDoneEvent() { return nullptr; }

private:
    void* callBack_ = nullptr;
};

} // namespace NUX::DENTALENGINE
