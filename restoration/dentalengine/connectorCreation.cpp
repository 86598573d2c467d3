/*
 * Builds the tube that connects two neighbouring crowns. Contact points are found first by casting
 * rays between the crowns; they and the contact faces must be in the creation descriptor before
 * the geometry is made. Cross-section outlines are then projected onto both crowns and joined into
 * a tube with a ring of middle vertices, and a second way of projecting takes over if the first
 * tube crosses itself. Separate helpers put the middle ring back halfway between the ends and
 * collect the faces enclosed by a loop of edges.
 */
#include "restoration/dentalengine/connectorCreation.h"

#include "engine_types/mesh/algo/selfIntersections.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace NUX::DENTALENGINE {

using MESH::editMesh;
using MESH::EDITING::editMeshNode;

namespace {

// Face normal of length twice the face area (fan of the polygon).
point3f areaNormal(const editMesh& m, ulong32 f)
{
    // Each fan triangle adds a cross product of twice its area, so a unit square gives length 1 +
    // 1 = 2. A face with fewer than three corners gives the zero vector.
    point3f n(0, 0, 0);
    const point3f& a = m.vPos(m.F2V(f, 0));
    for (ulong32 k = 1; k + 1 < m.F2VNUM(f); ++k)
        n += (m.vPos(m.F2V(f, k)) - a).cross(m.vPos(m.F2V(f, k + 1)) - a);
    return n;
}

// Live faces around each vertex.
std::vector<std::vector<ulong32>> vertexFaces(const editMesh& m)
{
    // The table is a snapshot: it must be built again after faces are deleted, or the deleted ones
    // still link their neighbours.
    std::vector<std::vector<ulong32>> vf(m.vn());
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        for (ulong32 k = 0; k < m.F2VNUM(f); ++k) vf[m.F2V(f, k)].push_back(f);
    }
    return vf;
}

// Adds the live faces that share a vertex with a selected face; returns
// whether the selection grew.
bool growOneRing(const editMesh& m, const std::vector<std::vector<ulong32>>& vf, std::vector<char>& selected)
{
    // New faces go into a copy, so those added in this pass do not spread further and the
    // selection grows by exactly one ring.
    std::vector<char> next = selected;
    bool grew = false;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (!selected[f]) continue;
        for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
            for (ulong32 g : vf[m.F2V(f, k)])
                if (!next[g]) next[g] = 1, grew = true;
    }
    selected.swap(next);
    return grew;
}

// Faces with an edge used by only one live face.
std::vector<char> borderFaces(const editMesh& m, const std::vector<std::vector<ulong32>>& vf)
{
    std::vector<char> border(m.fn(), 0);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        const ulong32 n = m.F2VNUM(f);
        for (ulong32 k = 0; k < n && !border[f]; ++k) {
            const ulong32 a = m.F2V(f, k), b = m.F2V(f, (k + 1) % n);
            // Every face on the edge a-b is listed at vertex a, so searching there is enough. The
            // face f counts itself once, and either direction of the edge counts, so a total below
            // 2 means no neighbour.
            int users = 0;
            for (ulong32 g : vf[a]) {
                const ulong32 gn = m.F2VNUM(g);
                for (ulong32 i = 0; i < gn; ++i) {
                    const ulong32 x = m.F2V(g, i), y = m.F2V(g, (i + 1) % gn);
                    if ((x == a && y == b) || (x == b && y == a)) ++users;
                }
            }
            if (users < 2) border[f] = 1;
        }
    }
    return border;
}

// Deleted faces keep their numbers, so flag arrays indexed by face and the contact face index stay
// usable after this call.
void deleteFaces(editMeshNode& node, const std::vector<char>& remove)
{
    editMesh& m = *node.getEditMesh();
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (remove[f] && !m.isFaceDeleted(f)) m.deleteFace(f);
    m.computeEVEF();
}

float largestExtent(const editMeshNode& crown)
{
    const MESH::meshBox box = crown.getEditMesh()->computeBoundingBox();
    if (box.isEmpty()) return 0.0f;
    const point3f d = box.max - box.min;
    float size = d.x;
    if (d.y > size) size = d.y;
    if (d.z > size) size = d.z;
    return size;
}

// True when a face of the tube (its polygons fanned) crosses another.
bool tubeCrossesItself(const editMeshNode& tube)
{
    // The caps and sides are polygons, so a triangulated copy is tested and the tube is left as it
    // is. All vertices are copied, in order, so the face corners can be used unchanged.
    const editMesh& m = *tube.getEditMesh();
    editMesh fanned;
    for (ulong32 v = 0; v < m.vn(); ++v) fanned.addVertex(m.vPos(v));
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        for (ulong32 k = 1; k + 1 < m.F2VNUM(f); ++k)
            fanned.addTriFace(m.F2V(f, 0), m.F2V(f, k), m.F2V(f, k + 1));
    }
    fanned.computeEVEF();
    return !MESH::ALGO::CLEANING::findSelfIntersectingFaces(fanned).empty();
}

} // namespace

// Averages the vertices used by live faces, each counted once however many faces share it, so
// stray vertices do not pull the centre away. A mesh without any gives the origin.
point3f vertexCentroid(const editMeshNode& node)
{
    const editMesh& m = *node.getEditMesh();
    std::vector<char> used(m.vn(), 0);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        for (ulong32 k = 0; k < m.F2VNUM(f); ++k) used[m.F2V(f, k)] = 1;
    }
    point3f sum(0, 0, 0);
    ulong32 n = 0;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (used[v] && !m.isVertDeleted(v)) sum += m.vPos(v), ++n;
    return n ? sum / float(n) : sum;
}

// Works in three stages: a first hit on each crown, the mean of a strip around that hit, and a
// final ray through both means. The descriptor is written only after both crowns have succeeded,
// so a failure leaves it unchanged.
bool computeConnectorContactPoints(editMeshNode& crown0, editMeshNode& crown1, float scale,
                                   connectorCreationDescriptor& creation)
{
    editMeshNode* crowns[2] = {&crown0, &crown1};
    const point3f c[2] = {vertexCentroid(crown0), vertexCentroid(crown1)};
    const point3f up = creation.upDirection.normalized();
    auto fail = [] {
        std::cout << "failed" << std::endl;
        return false;
    };

    // First hits of the rays along the line of the centroids toward each
    // crown, moved up until they meet it. A ray starts at the other crown's
    // centroid, outside this crown: the midpoint of the centroids lies inside
    // the larger crown of a molar and a premolar, and a ray from there meets
    // that crown's far side first.
    point3f hit[2], dir[2];
    for (int j = 0; j < 2; ++j) {
        dir[j] = (c[j] - c[1 - j]).normalized();
        bool found = false;
        // Up to 31 rays are tried, their origins rising in steps of 0.2 * scale; with scale 1 the
        // last one starts 6 above the centroid.
        for (int attempt = 0; attempt <= 30 && !found; ++attempt) {
            const point3f origin = c[1 - j] + up * (0.2f * scale * float(attempt));
            ulong32 face = 0;
            float t = 0;
            found = crowns[j]->getRayIntersect(origin, dir[j], hit[j], face, t);
        }
        if (!found) return fail();
    }

    // Mean of a vertical strip of each crown's facing side around the hit.
    point3f strip[2];
    for (int j = 0; j < 2; ++j) {
        const editMesh& m = *crowns[j]->getEditMesh();
        // The strip is limited across the crown and in depth but not in height. With scale 1 a
        // vertex 0.4 to the side and 1.5 deep counts, and one 0.6 to the side does not.
        const point3f side = dir[j].cross(up).normalized();
        point3f sum(0, 0, 0);
        ulong32 n = 0;
        for (ulong32 v = 0; v < m.vn(); ++v) {
            if (m.isVertDeleted(v)) continue;
            const point3f d = m.vPos(v) - hit[j];
            if (std::fabs(d.dot(dir[j])) > 2.0f * scale) continue;
            if (std::fabs(d.dot(side)) > 0.5f * scale) continue;
            sum += m.vPos(v);
            ++n;
        }
        // A coarse mesh may have no vertex in the strip; stopping here also avoids dividing by
        // zero.
        if (n == 0) return fail();
        strip[j] = sum / float(n);
    }

    // The contacts lie on the line through both strip means; each ray starts
    // at the other crown's strip, so crowns that nearly touch still show
    // their facing sides.
    point3f contact[2];
    ulong32 faces[2] = {0, 0};
    for (int j = 0; j < 2; ++j) {
        float t = 0;
        if (!crowns[j]->getRayIntersect(strip[1 - j], (strip[j] - strip[1 - j]).normalized(), contact[j], faces[j], t))
            return fail();
    }
    for (int j = 0; j < 2; ++j) {
        creation.crownMeshes[j] = crowns[j];
        creation.contactPoints[j] = contact[j];
        creation.contactFaces[j] = faces[j];
    }
    return true;
}

// Status 1 means missing input or a contact face out of range, and leaves the old geometry alone;
// status 2 means the build failed, and leaves the geometry empty; 0 is success.
void makeConnectorGeometry(connectorGeometryRequest& request)
{
    request.status = 0;
    connectorCreationDescriptor* creation = request.creation;
    if (creation == nullptr || request.shape == nullptr) {
        request.status = 1;
        return;
    }
    for (int j = 0; j < 2; ++j)
        if (creation->crownMeshes[j] == nullptr ||
            creation->contactFaces[j] >= creation->crownMeshes[j]->getEditMesh()->fn()) {
            request.status = 1;
            return;
        }

    connectorGeometryDescriptor& g = request.geometry;
    // The build below writes straight into the connector mesh and middle points of this
    // descriptor, so results of an earlier request must go first.
    g.clear();
    std::vector<point3f> points[2];
    std::vector<std::uint32_t> faces[2], capPositions[2];
    std::vector<std::vector<std::uint32_t>> neighbours;
    connectorMidPlane plane;
    std::int32_t link[2] = {-1, -1};
    if (!buildConnectorGeometry(*creation, *request.shape, points, faces, g.connectorMesh, link, capPositions,
                                g.middleCtrlPoints, neighbours, plane)) {
        request.status = 2;
        g.clear();
        return;
    }
    for (int j = 0; j < 2; ++j) {
        g.linkFaces[j] = link[j];
        const std::size_t n = capPositions[j].size();
        g.controlPolylines[j].controlPoints.resize(n);
        g.controlPointConnVertIDs[j].resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Point i of an end sits at corner capPositions[j][i] of its cap. The same table also
            // reads the other way, from corner to point, because both orderings made in
            // buildConnectorTube are their own inverse.
            g.controlPointConnVertIDs[j][i] = capPositions[j][i];
            g.controlPolylines[j].controlPoints[i].faceIndex = faces[j][i];
            g.controlPolylines[j].controlPoints[i].position = points[j][i];
        }
    }
    g.connectorMesh.setVisible(false);
    g.connectorMesh.setActive(false);
    g.connectorMesh.setModifiable(false);
}

// Places an outline in front of each contact, projects it and builds the tube, with a second
// attempt if that tube folds. The end centres and directions used are stored in the creation
// descriptor on the way.
bool buildConnectorGeometry(connectorCreationDescriptor& creation, connectorShapeInterface& shape,
                            std::vector<point3f> points[2], std::vector<std::uint32_t> faces[2], editMeshNode& tube,
                            std::int32_t linkFaces[2], std::vector<std::uint32_t> capPositions[2],
                            std::vector<std::uint32_t>& middleRing, std::vector<std::vector<std::uint32_t>>& neighbours,
                            connectorMidPlane& midPlane)
{
    const point3f* p = creation.contactPoints;
    const point3f up = creation.upDirection;
    bool projected[2] = {false, false};
    for (int j = 0; j < 2; ++j) {
        const point3f axis = (p[j] - p[1 - j]).normalized();
        // Removing the part of up that lies along the axis puts the outline in a plane across the
        // axis. Up must not be parallel to the axis, or nothing is left to normalise.
        const point3f vertical = (up - axis * up.dot(axis)).normalized();
        // The two axes are opposite while the vertical is the same, so the horizontals are
        // opposite too and the outlines mirror each other; buildConnectorTube pairs their points
        // in reverse order.
        const point3f horizontal = axis.cross(vertical);
        const float size = largestExtent(*creation.crownMeshes[j]);
        // The axis points towards crown j, so this moves the centre back out of the crown: a crown
        // with a longest side of 10 gets its outline 1 in front of the contact.
        creation.endCentres[j] = p[j] - axis * (0.1f * size);
        creation.endDirections[j] = axis;
        connectorCrossSectionDescriptor outline;
        shape.generateCrossSectionShape(vertical, horizontal, creation.endCentres[j], creation.halfWidth,
                                        creation.halfHeight, creation.sampleCount, outline);
        projected[j] = projectCrossSectionOnCrown(outline, *creation.crownMeshes[j], creation.contactFaces[j],
                                                  creation.halfWidth, creation.halfHeight, points[j], faces[j]);
    }
    if (!projected[0] || !projected[1]) return false;
    buildConnectorTube(p[0], p[1], points[0], points[1], tube, linkFaces[0], linkFaces[1], capPositions[0],
                       capPositions[1], middleRing, neighbours, midPlane);
    if (!tubeCrossesItself(tube)) return true;
    // Where a crown's facing side is narrower than the outline, points that
    // missed it were drawn in towards the centre and the tube folds: then
    // both ends are cast from halfway between the contacts along the axis,
    // so each outline point lands on both crowns on one line across the gap.
    const point3f middle = (p[0] + p[1]) * 0.5f;
    // Reuses the axes stored by the first attempt and replaces the end centres with the shared
    // middle. The projection and the tube builder both clear their outputs, so nothing of the
    // first tube remains.
    for (int j = 0; j < 2; ++j) {
        const point3f axis = creation.endDirections[j];
        const point3f vertical = (up - axis * up.dot(axis)).normalized();
        const point3f horizontal = axis.cross(vertical);
        creation.endCentres[j] = middle;
        connectorCrossSectionDescriptor outline;
        shape.generateCrossSectionShape(vertical, horizontal, middle, creation.halfWidth, creation.halfHeight,
                                        creation.sampleCount, outline);
        projected[j] = projectOutlineAlongAxis(outline, *creation.crownMeshes[j], axis, points[j], faces[j]);
    }
    if (!projected[0] || !projected[1]) return false;
    buildConnectorTube(p[0], p[1], points[0], points[1], tube, linkFaces[0], linkFaces[1], capPositions[0],
                       capPositions[1], middleRing, neighbours, midPlane);
    return true;
}

bool projectOutlineAlongAxis(const connectorCrossSectionDescriptor& outline, const editMeshNode& crown,
                             const point3f& axis, std::vector<point3f>& outPoints, std::vector<std::uint32_t>& outFaces)
{
    outPoints.clear();
    outFaces.clear();
    if (outline.points.empty()) return false;
    const editMesh& m = *crown.getEditMesh();
    point3f centre(0, 0, 0);
    for (const point3f& q : outline.points) centre += q;
    centre = centre / float(outline.points.size());
    // A hit counts where the ray meets the crown's outer side (the face looks
    // back along the ray), not its inside through an open margin.
    auto facing = [&](const point3f& origin, point3f& hit, ulong32& face) {
        float t = 0;
        // Only the sign of the dot product matters, so the area normal needs no normalising. The
        // range test comes first because the face is used as an index.
        return crown.getRayIntersect(origin, axis, hit, face, t) && face < m.fn() && areaNormal(m, face).dot(axis) < 0;
    };
    for (const point3f& q : outline.points) {
        // A point beyond the crown's side steps towards the outline's centre
        // until its ray meets the crown.
        bool found = false;
        point3f hit;
        ulong32 face = 0;
        // Step 0 casts from the point itself and step 20 from the centre, so a point 2 away from
        // the centre moves 0.1 at a time.
        for (int step = 0; step <= 20 && !found; ++step)
            found = facing(q + (centre - q) * (float(step) / 20.0f), hit, face);
        // Not even the centre meets the crown. The outputs then hold just the points found so far
        // and must not be used.
        if (!found) return false;
        outPoints.push_back(hit);
        outFaces.push_back(face);
    }
    return true;
}

// Cuts the crown down to a patch around the contact that faces one way and hangs together, then
// casts the outline onto it. Rays thus cannot land on a far side or on a separate piece facing the
// same way.
bool projectCrossSectionOnCrown(const connectorCrossSectionDescriptor& outline, const editMeshNode& crown,
                                std::uint32_t contactFace, float halfWidth, float halfHeight,
                                std::vector<point3f>& outPoints, std::vector<std::uint32_t>& outFaces)
{
    // A refused outline, or a patch reduced to nothing, gives no projection.
    if (outline.points.empty() || contactFace >= crown.getEditMesh()->fn()) return false;
    editMeshNode patch(crown);
    cropAroundFace(patch, contactFace, halfWidth, halfHeight);
    editMesh& m = *patch.getEditMesh();
    // Cropping eats inwards from the rim of its region, so a contact close to an open border can
    // lose its own face.
    if (m.isFaceDeleted(contactFace)) return false;

    auto vf = vertexFaces(m);
    std::vector<char> ring(m.fn(), 0);
    ring[contactFace] = 1;
    // The contact face and the faces touching it give a mean direction in which larger faces weigh
    // more, so one small tilted face has little effect.
    growOneRing(m, vf, ring);
    point3f n(0, 0, 0);
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (ring[f]) n += areaNormal(m, f);
    n.normalize();

    // The cosine of 40 degrees is about 0.766: a face tilted by 30 degrees (0.866) stays and one
    // tilted by 50 (0.643) goes. The contact face is exempt because it seeds the search below.
    const float cosLimit = std::cos(40.0f * 3.14159265f / 180.0f);
    std::vector<char> remove(m.fn(), 0);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || f == contactFace) continue;
        if (areaNormal(m, f).normalized().dot(n) <= cosLimit) remove[f] = 1;
    }
    deleteFaces(patch, remove);

    // The table must be rebuilt here, or growth would pass through the faces just deleted.
    vf = vertexFaces(m);
    std::vector<char> connected(m.fn(), 0);
    connected[contactFace] = 1;
    // Growth ends by itself once a pass adds nothing; the step count is only an upper bound.
    for (int step = 0; step < 10000 && growOneRing(m, vf, connected); ++step) {
    }
    for (ulong32 f = 0; f < m.fn(); ++f) remove[f] = !connected[f];
    deleteFaces(patch, remove);
    // n is the outward mean normal of the patch, so the rays run along -n, into the crown.
    return projectPointsOnMesh(outline.points, outline.normals, -n, patch, outPoints, outFaces);
}

// Selects rings around the seed until their area reaches a target, trims the selection and deletes
// all the rest. A seed out of range leaves the mesh as it is.
bool cropAroundFace(editMeshNode& node, std::uint32_t seedFace, float size1, float size2)
{
    editMesh& m = *node.getEditMesh();
    if (seedFace >= m.fn()) return true;
    // The area wanted is r squared: sizes 2 and 3 give r = 4.5 and a target of 20.25.
    const float r = float(1.5 * double(std::max(size1, size2)));
    m.computeEVEF();
    const auto vf = vertexFaces(m);
    std::vector<char> selected(m.fn(), 0);
    selected[seedFace] = 1;
    auto area = [&] {
        double a = 0;
        for (ulong32 f = 0; f < m.fn(); ++f)
            if (selected[f]) a += 0.5 * areaNormal(m, f).length();
        return a;
    };
    double current = area();
    while (double(r) * r > current) {
        // Ends the search when the connected piece is used up before the target is reached; the
        // test on next does the same when a ring adds no area.
        if (!growOneRing(m, vf, selected)) break;
        const double next = area();
        if (next == current) break;
        current = next;
    }
    const auto border = borderFaces(m, vf);
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (border[f]) selected[f] = 0;
    // From here on the flags mean faces to delete. Growing them twice takes two more rings off the
    // rim of the kept region, so the patch ends up smaller than the area reached above.
    for (ulong32 f = 0; f < m.fn(); ++f) selected[f] = !selected[f] && !m.isFaceDeleted(f);
    growOneRing(m, vf, selected);
    growOneRing(m, vf, selected);
    deleteFaces(node, selected);
    return true;
}

// Gives one result for each point, in the same order, which is why misses are not skipped: first a
// direct ray, then rays from origins moved inwards, then the nearest vertex. normals needs an
// entry for every point.
bool projectPointsOnMesh(const std::vector<point3f>& points, const std::vector<point3f>& normals,
                         const point3f& direction, const editMeshNode& mesh, std::vector<point3f>& outPoints,
                         std::vector<std::uint32_t>& outFaces)
{
    const float big = std::numeric_limits<float>::max();
    // These values stay in a slot when the mesh has no live face to fall back on.
    outPoints.assign(points.size(), point3f(big, big, big));
    outFaces.assign(points.size(), 0xFFFFFFFFu);
    const editMesh& m = *mesh.getEditMesh();
    for (std::size_t i = 0; i < points.size(); ++i) {
        point3f hit;
        ulong32 face = 0;
        float t = 0;
        if (mesh.getRayIntersect(points[i], direction, hit, face, t)) {
            outPoints[i] = hit;
            outFaces[i] = face;
            continue;
        }
        // Step the origin toward the outline centre until the ray meets the patch.
        const int retries = 201;
        point3f origin = points[i];
        bool found = false;
        for (int c = 1; c <= retries && !found; ++c) {
            // The offset is measured from the original point, not added up, so try 1 is 0.03
            // inwards and try 201 is 6.03.
            origin = points[i] - normals[i] * (0.03f * float(c));
            if (mesh.getRayIntersect(origin, direction, hit, face, t)) {
                outPoints[i] = hit;
                outFaces[i] = face;
                found = true;
            }
        }
        if (found) continue;
        std::cout << "find closest( " << retries << " iters" << std::endl;
        const point3f d = direction.normalized();
        float best = big;
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f)) continue;
            for (ulong32 k = 0; k < m.F2VNUM(f); ++k) {
                const point3f& v = m.vPos(m.F2V(f, k));
                const point3f rel = v - origin;
                // Taking out the part along the ray leaves the distance from the ray's line: with
                // d = (0, 0, 1), an offset of (3, 4, 5) counts as 9 + 16 = 25. The origin is the
                // last one tried above.
                const float dist = (rel - d * rel.dot(d)).lengthSquared();
                if (dist < best) best = dist, outPoints[i] = v, outFaces[i] = f;
            }
        }
    }
    return true;
}

// Lays out the topology first with all vertices at the origin, then places the two cap rings from
// the projected points, and last the middle ring, which is computed from the caps.
void buildConnectorTube(const point3f& contact0, const point3f& contact1, const std::vector<point3f>& end0Points,
                        const std::vector<point3f>& end1Points, editMeshNode& tube, std::int32_t& linkFace0,
                        std::int32_t& linkFace1, std::vector<std::uint32_t>& capPositions0,
                        std::vector<std::uint32_t>& capPositions1, std::vector<std::uint32_t>& middleRing,
                        std::vector<std::vector<std::uint32_t>>& neighbours, connectorMidPlane& midPlane)
{
    // Cylinder of N sides and two segments: rings 0 (cap face 0), 1 (middle)
    // and 2 (cap face 1). Vertex i of cap face 1 and vertex (N - i) mod N of
    // cap face 0 lie on the same side.
    const ulong32 n = ulong32(end0Points.size());
    tube.clear();
    editMesh& m = *tube.getEditMesh();
    for (ulong32 k = 0; k < 3 * n; ++k) m.addVertex(point3f(0, 0, 0));
    std::vector<ulong32> cap0(n), cap1(n);
    for (ulong32 i = 0; i < n; ++i) {
        // Cap 0 runs backwards so that it crosses each shared edge against the direction of the
        // side quad; cap 1 does so in rising order. This keeps the orientation of the closed tube
        // consistent.
        cap0[i] = (n - i) % n;
        cap1[i] = 2 * n + i;
    }
    // The caps must be added before the sides: the link faces below and recentreMiddleRing rely on
    // their being faces 0 and 1.
    m.addPolyFace(cap0);
    m.addPolyFace(cap1);
    for (ulong32 r = 0; r < 2; ++r)
        for (ulong32 s = 0; s < n; ++s) {
            const ulong32 s1 = (s + 1) % n;
            m.addQuadFace(r * n + s, r * n + s1, (r + 1) * n + s1, (r + 1) * n + s);
        }

    capPositions0.resize(n);
    for (ulong32 i = 0; i < n; ++i) {
        capPositions0[i] = (n - i) % n;
        // End 0 goes on ring 2, which is cap face 1, hence linkFace0 = 1 below. With 8 points,
        // side 1 joins point 7 of end 0 to point 5 of end 1.
        m.vPos(cap1[i]) = end0Points[capPositions0[i]];
    }
    const ulong32 n1 = ulong32(end1Points.size());
    capPositions1.resize(n1);
    for (ulong32 i = 0; i < n1; ++i) {
        // The remainder of a negative number is negative in C++, so n1 is added before the second
        // remainder: with n1 = 8 and i = 6, -2 becomes 6.
        const std::int64_t k = ((std::int64_t(n1 / 2) - std::int64_t(i)) % std::int64_t(n1) + n1) % n1;
        capPositions1[i] = std::uint32_t(k);
        // The rings are sized by end 0, so this keeps a longer end 1 from indexing past the cap.
        if (i < n) m.vPos(cap0[i]) = end1Points[capPositions1[i]];
    }
    linkFace0 = 1;
    linkFace1 = 0;

    m.computeEVEF();
    middleRing.clear();
    neighbours.clear();
    for (ulong32 v = n; v < 2 * n; ++v) {
        middleRing.push_back(v);
        std::vector<std::uint32_t> caps;
        for (ulong32 e = 0; e < m.vENum(v); ++e) {
            const ulong32 w = m.getOppositeVertexFromEdge(v, m.vE(v, e));
            // Edges to the two neighbours within the middle ring are left out, which leaves one
            // vertex on each cap. After sorting, the one on ring 0 comes first.
            if (w < n || w >= 2 * n) caps.push_back(w);
        }
        std::sort(caps.begin(), caps.end());
        if (caps.size() >= 2) m.vPos(v) = (m.vPos(caps[0]) + m.vPos(caps[1])) * 0.5f;
        neighbours.push_back(std::move(caps));
    }
    // The plane lies halfway between the contacts, at right angles to the line joining them; its
    // normal points from contact 0 to contact 1.
    midPlane.normal = (contact1 - contact0).normalized();
    midPlane.origin = (contact0 + contact1) * 0.5f;
    m.computeVABBTree(40);
    m.invalidateAllRenderFlags();
    m.computeNormals(true);
}

// Puts each middle vertex back halfway between its two cap neighbours, for use after cap vertices
// have moved. The caps themselves are not touched.
bool recentreMiddleRing(const connectorCreationDescriptor&, connectorGeometryDescriptor& geometry)
{
    editMesh& m = *geometry.connectorMesh.getEditMesh();
    m.computeEVEF();
    std::vector<char> onCap(m.vn(), 0);
    // Faces 0 and 1 are the caps only as long as the mesh keeps the face order of
    // buildConnectorTube.
    for (ulong32 f = 0; f < 2 && f < m.fn(); ++f)
        for (ulong32 k = 0; k < m.F2VNUM(f); ++k) onCap[m.F2V(f, k)] = 1;
    for (std::uint32_t v : geometry.middleCtrlPoints) {
        if (v >= m.vn()) continue;
        std::vector<ulong32> caps;
        for (ulong32 e = 0; e < m.vENum(v); ++e) {
            const ulong32 w = m.getOppositeVertexFromEdge(v, m.vE(v, e));
            if (onCap[w]) caps.push_back(w);
        }
        std::sort(caps.begin(), caps.end());
        if (caps.size() >= 2) m.vPos(v) = (m.vPos(caps[0]) + m.vPos(caps[1])) * 0.5f;
    }
    m.computeFABBTree(40);
    m.invalidateAllRenderFlags();
    m.computeNormals(true);
    return true;
}

// Marks the edges along the paths as a barrier and floods outwards from the seed face until it
// meets them. Earlier face, vertex and edge selections on the mesh are cleared, and the barrier
// edges and faces found end up selected.
void facesInsideLoop(editMeshNode& node, const std::vector<std::vector<std::uint32_t>>& paths, std::uint32_t seedFace,
                     std::vector<std::uint32_t>& loop, std::vector<std::uint32_t>& faces,
                     std::vector<std::pair<std::uint32_t, std::uint32_t>>& edgePairs)
{
    loop.clear();
    faces.clear();
    edgePairs.clear();
    loop.reserve(131072);
    edgePairs.reserve(131072);
    editMesh& m = *node.getEditMesh();
    m.computeEVEF();
    for (auto& b : m.faceFlags()) b = std::uint8_t(b & ~editMesh::face::FACE_SELECTED);
    for (auto& b : m.vertFlags()) b = std::uint8_t(b & ~editMesh::vert::VERT_SELECTED);
    m.deselectAllEdges();

    auto sharedEdge = [&](ulong32 a, ulong32 b) {
        for (ulong32 k = 0; k < m.vENum(a); ++k)
            if (m.getOppositeVertexFromEdge(a, m.vE(a, k)) == b) return m.vE(a, k);
        return editMesh::invalid;
    };
    std::vector<char> barrier(m.en(), 0);
    for (const auto& path : paths) {
        if (path.empty()) continue;
        // The last vertex of each path is left out, so where one path ends at the start of the
        // next, the shared vertex is listed once.
        for (std::size_t i = 0; i + 1 < path.size(); ++i) loop.push_back(path[i]);
        for (std::size_t i = 0; i < path.size(); ++i) {
            // The remainder also tries the step from the last vertex back to the first, which
            // closes a single path. If the path already repeats its first vertex, a == b and the
            // step is skipped.
            const ulong32 a = path[i], b = path[(i + 1) % path.size()];
            if (a >= m.vn() || b >= m.vn() || a == b) continue;
            const ulong32 e = sharedEdge(a, b);
            // Consecutive vertices without a common edge set no barrier, so the fill can pass
            // between them.
            if (e == editMesh::invalid) continue;
            edgePairs.emplace_back(a, b);
            barrier[e] = 1;
            m.edgeFlags()[e] |= editMesh::edge::EDGE_SELECTED;
        }
    }
    std::reverse(loop.begin(), loop.end());

    // With an unusable seed the loop and edge pairs are still returned, and only the faces stay
    // empty.
    if (seedFace >= m.fn() || m.isFaceDeleted(seedFace)) return;
    std::vector<char> filled(m.fn(), 0);
    std::vector<ulong32> stack{seedFace};
    filled[seedFace] = 1;
    while (!stack.empty()) {
        const ulong32 f = stack.back();
        stack.pop_back();
        faces.push_back(f);
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
            const ulong32 e = m.F2E(f, i);
            // The fill crosses edges, not corners, so a closed chain of barrier edges is enough to
            // hold it.
            if (e >= m.en() || barrier[e]) continue;
            for (ulong32 k = 0; k < m.eFNum(e); ++k) {
                const ulong32 g = m.eF(e, k);
                // Marking a face when it is pushed, not when it is popped, puts it on the stack
                // and in the result only once.
                if (g < m.fn() && !filled[g] && !m.isFaceDeleted(g)) filled[g] = 1, stack.push_back(g);
            }
        }
    }
    std::sort(faces.begin(), faces.end());
    for (ulong32 f : faces) m.selectFace(f, true);
}

} // namespace NUX::DENTALENGINE
