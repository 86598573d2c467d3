#include "restoration/dentalengine/connectorModifier.h"

#include <algorithm>
#include <iostream>
#include <limits>

namespace NUX::DENTALENGINE {

using MESH::EDITING::editMeshNode;

void connectorModifier::set(connectorCreationDescriptor* creation, connectorGeometryDescriptor* geometry,
                            std::uint64_t tooth, std::uint64_t jaw_)
{
    creation_ = creation;
    geometry_ = geometry;
    toothIndex = tooth;
    jaw = jaw_;
    lastHits = 0;
}

void connectorModifier::clear()
{
    creation_ = nullptr;
    geometry_ = nullptr;
    lastHits = 0;
}

void connectorModifier::updateEnd(unsigned end)
{
    MESH::editMesh& m = *geometry_->connectorMesh.getEditMesh();
    const std::int32_t cap = geometry_->linkFaces[end];
    const auto& points = geometry_->controlPolylines[end].controlPoints;
    const auto& ids = geometry_->controlPointConnVertIDs[end];
    if (cap < 0 || ulong32(cap) >= m.fn())
        return;
    for (std::size_t i = 0; i < points.size() && i < ids.size(); ++i)
        if (ids[i] < m.F2VNUM(ulong32(cap)))
            m.vPos(m.F2V(ulong32(cap), ids[i])) = points[i].position;
    recentreMiddleRing(*creation_, *geometry_);
    geometry_->connectorMesh.invalidateRenderData();
}

bool connectorModifier::moveOutlinePoint(unsigned end, std::size_t i, const point3f& point, std::uint32_t face)
{
    if (!isSet() || end > 1 || creation_->crownMeshes[end] == nullptr)
        return false;
    auto& points = geometry_->controlPolylines[end].controlPoints;
    if (i >= points.size() || face >= creation_->crownMeshes[end]->getEditMesh()->fn())
        return false;
    points[i].position = point;
    points[i].faceIndex = face;
    updateEnd(end);
    recentreContact(end);
    return true;
}

void connectorModifier::recentreContact(unsigned end)
{
    // The end's contact goes to the crown point nearest the middle of its
    // outline, so it lies inside the region the outline now encloses: the
    // stitching opens the crown from there, and the next contact drag
    // slides the outline from there.
    const auto& points = geometry_->controlPolylines[end].controlPoints;
    if (points.empty())
        return;
    point3f centre(0, 0, 0);
    for (const auto& cp : points)
        centre = centre + cp.position * (1.0f / float(points.size()));
    float d = 0;
    point3f nearest;
    ulong32 face = 0;
    if (!creation_->crownMeshes[end]->getClosestPoint(centre, std::numeric_limits<float>::max(), d, nearest, face))
        return;
    creation_->contactPoints[end] = nearest;
    creation_->contactFaces[end] = std::uint32_t(face);
}

bool connectorModifier::moveEndPoint(unsigned end, const point3f& point, std::uint32_t face)
{
    if (!isSet() || end > 1 || creation_->crownMeshes[end] == nullptr)
        return false;
    const editMeshNode& crown = *creation_->crownMeshes[end];
    if (face >= crown.getEditMesh()->fn())
        return false;
    // The axis runs from the other end across the gap into this crown.
    const point3f axis = point - creation_->contactPoints[1 - end];
    if (axis.lengthSquared() == 0.0f)
        return false;
    const point3f direction = axis.normalized();
    const point3f shift = point - creation_->contactPoints[end];
    // The patch holds the whole outline: sized by the larger half-axis, so
    // that a tall outline is not refused for lying off a patch sized by its
    // width.
    const float size = 2.0f * std::max(creation_->halfWidth, creation_->halfHeight);
    editMeshNode patch(crown);
    cropAroundFace(patch, face, size, size);
    // The rays start on the far side of the gap, and never closer than the
    // outline's size: with crowns almost touching, a start just across the
    // gap can lie behind the crown's surface and miss it.
    const float back = std::max(axis.length(), size);
    auto& points = geometry_->controlPolylines[end].controlPoints;
    std::vector<point3f> hits(points.size());
    std::vector<ulong32> faces(points.size(), 0);
    std::uint32_t hit = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        float t = 0;
        if (patch.getRayIntersect(points[i].position + shift - direction * back, direction, hits[i], faces[i], t))
            ++hit;
    }
    if (hit != points.size()) {
        // Refused whole: the end and its outline stay where they were.
        lastHits = hit;
        std::cout << "connectorModifier onChangeEndPoint error during update: numHit " << hit << " / "
                  << points.size() << std::endl;
        return false;
    }
    creation_->contactPoints[end] = point;
    creation_->contactFaces[end] = face;
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i].position = hits[i];
        points[i].faceIndex = unsigned(faces[i]);
    }
    updateEnd(end);
    return true;
}

} // namespace NUX::DENTALENGINE
