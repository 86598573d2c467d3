/*
 * Generates the closed outlines used at a connector's ends and keeps a connector's link data
 * together with its mesh. A shape first checks the requested sizes and sample count, then replaces
 * the outline's points and normals with offsets laid around the centre along the two given axes.
 * The geometry descriptor packs its index lists into float channels on the faces of its own mesh
 * and reads them back from there. Saving therefore needs a mesh that already has faces, and
 * loading needs the mesh to be in place first.
 */
#include "restoration/dentalengine/connectorGeometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iostream>
#include <numbers>

namespace NUX::DENTALENGINE {

namespace {

// Swapping with empty temporaries releases the old storage, which clear() alone would keep. The
// previous outline is lost, so the shapes call this only after their size check has passed.
void resetOutline(connectorCrossSectionDescriptor& out, std::size_t n)
{
    std::vector<point3f>().swap(out.points);
    std::vector<point3f>().swap(out.normals);
    out.points.assign(n, point3f(0, 0, 0));
    out.normals.assign(n, point3f(0, 0, 0));
}

// Indexed by connector end. These strings are the lookup keys on the mesh, so changing one makes
// arrays saved under the old key unfindable.
const char* const tieNames[2] = {"ControlPointConnVertID_0", "ControlPointConnVertID_1"};

} // namespace

// Values equal to the minimum are accepted. On refusal the callers return false and leave the
// output outline as it was.
bool connectorShapeInterface::refuses(float halfWidth, float halfHeight, unsigned sampleCount) const
{
    const float minimum = float(minSize);
    return sampleCount < minSampleCount || halfWidth < minimum || halfHeight < minimum;
}

bool circularConnectorShape::generateCrossSectionShape(const point3f& verticalAxis, const point3f& horizontalAxis,
                                                       const point3f& centre, float halfWidth, float halfHeight,
                                                       unsigned sampleCount, connectorCrossSectionDescriptor& out)
{
    if (refuses(halfWidth, halfHeight, sampleCount)) return false;
    resetOutline(out, sampleCount);
    // Reached only if the minimum sample count permits 0; the result is then an empty outline, and
    // the division below is skipped.
    if (sampleCount == 0) return true;
    // The last sample stops one step short of the full turn, so the first point is not repeated.
    // With 4 samples and half sizes 2 and 1, the offsets are about +2 horizontal, +1 vertical, -2
    // horizontal and -1 vertical.
    const float step = 2.0f * std::numbers::pi_v<float> / float(sampleCount);
    for (unsigned i = 0; i < sampleCount; ++i) {
        const float theta = float(i) * step;
        const point3f offset =
            horizontalAxis * (std::cos(theta) * halfWidth) + verticalAxis * (std::sin(theta) * halfHeight);
        out.points[i] = centre + offset;
        // This is the direction away from the centre. With unequal half sizes it differs from the
        // ellipse's perpendicular except on the two axes.
        out.normals[i] = offset.normalized();
    }
    return true;
}

// The sample count only takes part in the check; the outline has 8 points whatever count is asked
// for.
bool squareConnectorShape::generateCrossSectionShape(const point3f& verticalAxis, const point3f& horizontalAxis,
                                                     const point3f& centre, float halfWidth, float halfHeight,
                                                     unsigned sampleCount, connectorCrossSectionDescriptor& out)
{
    if (refuses(halfWidth, halfHeight, sampleCount)) return false;
    // Corners alternate with edge midpoints, in order around the rectangle, as (horizontal,
    // vertical) factors. Half sizes 2 and 1 turn {1, -1} into +2 horizontal and -1 vertical.
    static const float corners[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    resetOutline(out, 8);
    for (unsigned i = 0; i < 8; ++i) {
        const point3f offset =
            horizontalAxis * (corners[i][0] * halfWidth) + verticalAxis * (corners[i][1] * halfHeight);
        out.points[i] = centre + offset;
        out.normals[i] = offset.normalized();
    }
    return true;
}

// An auxiliary unsigned array lives in a face channel of the mesh named
// "aux:" + name, so that it is copied with the mesh and written to and read
// from its nxm file: value 0 holds the count, values 1.. the entries, each
// stored bit for bit in a float slot; the channel's component count is the
// smallest that holds them. Faces added later only append zero slots.
namespace {

const std::string auxPrefix = "aux:";

// Comparing the length first makes this an exact match, and comparing in two pieces avoids
// building the joined name for each channel.
const MESH::editMesh::channel* findAuxChannel(const MESH::editMesh& m, const std::string& name)
{
    for (const auto& c : m.faceChannels())
        if (c.name.size() == auxPrefix.size() + name.size() && c.name.compare(0, auxPrefix.size(), auxPrefix) == 0 &&
            c.name.compare(auxPrefix.size(), std::string::npos, name) == 0)
            return &c;
    return nullptr;
}

} // namespace

void setMeshAuxUIntArray(MESH::EDITING::editMeshNode& mesh, const std::string& name,
                         const std::vector<std::uint32_t>& values)
{
    if (name.empty()) return;
    MESH::editMesh& m = *mesh.getEditMesh();
    const std::size_t faces = m.fn();
    const std::size_t slots = values.size() + 1;
    // Rounds up: 10 values need 11 slots, so 4 faces get (11 + 3) / 4 = 3 components, giving 12
    // floats with the last left zero.
    const std::size_t components = faces == 0 ? 0 : std::max<std::size_t>(1, (slots + faces - 1) / faces);
    if (components == 0 || components > 64) {
        std::cout << "setMeshAuxUIntArray: no room for \"" << name << "\" on a mesh of " << faces << " faces"
                  << std::endl;
        return;
    }
    // The cast is valid because the mesh is not const here. Reusing the channel keeps one per
    // name, and its component count is reset because the list or the face count may have changed.
    auto* found = const_cast<MESH::editMesh::channel*>(findAuxChannel(m, name));
    MESH::editMesh::channel& c = found ? *found : m.addFaceChannel(auxPrefix + name, ulong32(components));
    c.components = ulong32(components);
    c.values.assign(faces * components, 0.0f);
    // A numeric conversion to float would round integers above 2^24, such as 16777217; copying the
    // bits keeps them exact.
    c.values[0] = std::bit_cast<float>(std::uint32_t(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) c.values[i + 1] = std::bit_cast<float>(values[i]);
}

// On false, `out` keeps its earlier contents, so callers must empty it beforehand if they need to
// tell.
bool findMeshAuxUIntArray(const MESH::EDITING::editMeshNode& mesh, const std::string& name,
                          std::vector<std::uint32_t>& out)
{
    const MESH::editMesh::channel* c = name.empty() ? nullptr : findAuxChannel(*mesh.getEditMesh(), name);
    if (c == nullptr || c->values.empty()) return false;
    const std::uint32_t count = std::bit_cast<std::uint32_t>(c->values[0]);
    // Widening before adding 1 keeps a count of 0xFFFFFFFF from wrapping to 0 where size_t has 64
    // bits.
    if (std::size_t(count) + 1 > c->values.size()) return false; // not an array written here
    out.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) out[i] = std::bit_cast<std::uint32_t>(c->values[i + 1]);
    return true;
}

connectorGeometryDescriptor::connectorGeometryDescriptor()
{
    clear();
}

void connectorGeometryDescriptor::clear()
{
    connectorMesh.clear();
    for (int j = 0; j < 2; ++j) {
        controlPolylines[j].clear();
        // -1 means no link face; 0 is a valid face index.
        linkFaces[j] = -1;
        controlPointConnVertIDs[j].clear();
    }
    middleCtrlPoints.clear();
}

void connectorGeometryDescriptor::copyFrom(const connectorGeometryDescriptor& other)
{
    if (this == &other) return;
    for (int j = 0; j < 2; ++j) {
        linkFaces[j] = other.linkFaces[j];
        controlPointConnVertIDs[j] = other.controlPointConnVertIDs[j];
        controlPolylines[j] = other.controlPolylines[j];
    }
    connectorMesh = other.connectorMesh;
    middleCtrlPoints = other.middleCtrlPoints;
}

void connectorGeometryDescriptor::saveToMeshAuxData()
{
    setMeshAuxUIntArray(connectorMesh, tieNames[0], controlPointConnVertIDs[0]);
    setMeshAuxUIntArray(connectorMesh, tieNames[1], controlPointConnVertIDs[1]);
    setMeshAuxUIntArray(connectorMesh, "MiddleCtrlPoint", middleCtrlPoints);
    // An unset link of -1 is stored as 0xFFFFFFFF and becomes -1 again when loaded. The control
    // polylines are not saved.
    setMeshAuxUIntArray(connectorMesh, "FLINK", {std::uint32_t(linkFaces[0]), std::uint32_t(linkFaces[1])});
}

void connectorGeometryDescriptor::loadFromMeshAuxData()
{
    // Everything is reset first because a failed lookup leaves its target untouched; an absent
    // array thus ends up empty instead of keeping old indices.
    linkFaces[0] = linkFaces[1] = -1;
    controlPointConnVertIDs[0].clear();
    controlPointConnVertIDs[1].clear();
    middleCtrlPoints.clear();
    findMeshAuxUIntArray(connectorMesh, tieNames[0], controlPointConnVertIDs[0]);
    findMeshAuxUIntArray(connectorMesh, tieNames[1], controlPointConnVertIDs[1]);
    findMeshAuxUIntArray(connectorMesh, "MiddleCtrlPoint", middleCtrlPoints);
    std::vector<std::uint32_t> link;
    if (findMeshAuxUIntArray(connectorMesh, "FLINK", link) && link.size() >= 2) {
        linkFaces[0] = std::int32_t(link[0]);
        linkFaces[1] = std::int32_t(link[1]);
    }
}

} // namespace NUX::DENTALENGINE
