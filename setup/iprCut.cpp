#include "setup/iprCut.h"

#include "attachments/iprGeometry.h"
#include "engine_types/math/kdTree.h"
#include "framework_types/cad/iprPlaneCut.h"
#include "segmentation/toothMeasuring.h"
#include "segmentation/toothRoots.h"
#include "segmentation/toothSegmentationDescriptor.h"
#include "setup/vsLayerDescriptor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using NUX::MATH::matrix4;
using NUX::MATH::plane3;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

namespace {

void place(editMeshNode& mesh, const matrix4<float>& m)
{
    for (NUX::ulong32 v = 0; v < mesh.vn(); ++v)
        mesh.vPos(v) = m.transformPoint(mesh.vPos(v));
    mesh.clearAxisAlignedBoundingBoxVert();
}

// The plane with its unit normal, moved by distance along that normal.
plane3<float> shifted(plane3<float> plane, float distance)
{
    const float length = plane.normal.length();
    plane.normal = plane.normal / length;
    plane.constant = plane.constant / length - distance;
    return plane;
}

plane3<float> turned(const plane3<float>& plane)
{
    return {-plane.normal, -plane.constant};
}

// The smallest signed distance to `plane` of the crown's vertices that face
// the neighbour: those within a millimetre of the neighbour's closest
// approach. Without a neighbour model, of all its vertices.
float reachAtContact(const editMeshNode& placed, const editMeshNode& neighbour, const matrix4<float>& mn,
                     const plane3<float>& plane)
{
    std::vector<float> coordinates;
    for (NUX::ulong32 v = 0; v < neighbour.vn(); ++v)
        if (!neighbour.isVertexDeleted(v)) {
            const point3<float> p = mn.transformPoint(neighbour.vPos(v));
            coordinates.insert(coordinates.end(), {p.x, p.y, p.z});
        }
    NUX::MATH::SPATIAL::kdTree<float> tree(coordinates.data(), coordinates.size() / 3);
    std::vector<float> apart(placed.vn(), std::numeric_limits<float>::max());
    float closest = std::numeric_limits<float>::max();
    for (NUX::ulong32 v = 0; v < placed.vn(); ++v) {
        std::uint32_t index = 0;
        float d2 = 0.0f;
        if (!placed.isVertexDeleted(v) && tree.getClosestPoint(placed.vPos(v), index, d2)) {
            apart[v] = std::sqrt(d2);
            closest = std::min(closest, apart[v]);
        }
    }
    float nearest = std::numeric_limits<float>::max();
    for (NUX::ulong32 v = 0; v < placed.vn(); ++v)
        if (!placed.isVertexDeleted(v) && (tree.isEmpty() || apart[v] <= closest + 1.0f))
            nearest = std::min(nearest, plane.signedDistance(placed.vPos(v)));
    return nearest;
}

// The farthest a crown may stand short of the contact plane and still be
// reached by the strip.
constexpr float clearanceLimit = 1.0f;

// Cuts `amount` off the tooth placed by m on the neighbour's side of
// `contact` (normal towards the tooth), measured along the normal from the
// crown's own surface at the contact (its vertices facing the neighbour,
// placed by mn), wherever the plane lies against it. A crown standing more
// than clearanceLimit short of the plane is not reached. The result is back
// in the tooth's own frame.
bool cutSide(const editMeshNode& crown, const matrix4<float>& m, const editMeshNode& neighbour,
             const matrix4<float>& mn, const plane3<float>& contact, float amount, editMeshNode& result)
{
    editMeshNode copy = crown;
    place(copy, m);
    const plane3<float> unit = shifted(contact, 0.0f);
    const float nearest = reachAtContact(copy, neighbour, mn, unit);
    if (nearest == std::numeric_limits<float>::max() || nearest > clearanceLimit)
        return false;
    const plane3<float> cut = shifted(unit, amount + nearest);
    const std::uint32_t selected =
        NUX::ORTHOENGINE::selectFacesBehindPlane(cut, copy, false, 0xFF0000FFu, NUX::wstring(), NUX::wstring());
    if (selected == 0 || selected >= copy.fn())
        return false;
    if (!NUX::CADENGINE::computeIPR(copy, turned(cut), result, NUX::wstring()) || result.fn() == 0)
        return false;
    matrix4<float> inverse = m;
    if (!inverse.invert())
        return false;
    place(result, inverse);
    result.computeVertexFaceNormalizedNormals(true);
    return true;
}

} // namespace

bool computeIprCut(std::uint32_t jaw, const toothSegmentationDescriptor& segmentation, vsLayerDescriptor& layer,
                   const matrix4<float>& matrixA, const matrix4<float>& matrixB, const iprDescriptor::IprData& entry)
{
    if (entry.Who < 0 || entry.Who > 2)
        return false;
    const std::uint32_t a = entry.ToothAbsIndex0, b = entry.ToothAbsIndex1;
    constexpr auto count = static_cast<std::uint32_t>(vsLayerDescriptor::toothCount);
    if (a >= count || b >= count || a == b)
        return false;
    const int ia = static_cast<int>(a), ib = static_cast<int>(b);
    editMeshNode resultA = layer.teethModels[ia];
    editMeshNode resultB = layer.teethModels[ib];

    iprDescriptor::IprData record = entry;
    const point3<float> zero{0.0f, 0.0f, 0.0f};
    if (record.Plane.normal == zero) {
        // The plane at the real contact: the closest points of the two
        // crowns as they stand.
        matrix4<float> placement(true);
        if (!NUX::ORTHOENGINE::fitIprPlaneToCrowns(layer.teethModels[ia], layer.teethModels[ib], matrixA, matrixB,
                                                   record.Plane, placement))
            return false;
    }
    if (record.Plane.normal == zero)
        return false;
    // What each side loses, as the entry's text line shows it: all of the
    // Thickness on the one reduced tooth, half of it on each of two.
    const float amountA = record.Who == 0 ? record.Thickness : record.Who == 2 ? record.Thickness * 0.5f : 0.0f;
    const float amountB = record.Who == 1 ? record.Thickness : record.Who == 2 ? record.Thickness * 0.5f : 0.0f;
    // The contact plane with the strip's movement; its normal points from
    // tooth B towards tooth A.
    const plane3<float> contact = NUX::ORTHOENGINE::transformPlane(record.Plane, record.Transform);
    if (record.Who == 0 || record.Who == 2) {
        if (!cutSide(layer.teethModels[ia], matrixA, layer.teethModels[ib], matrixB, contact, amountA, resultA))
            return false;
    }
    if (record.Who == 1 || record.Who == 2) {
        if (!cutSide(layer.teethModels[ib], matrixB, layer.teethModels[ia], matrixA, turned(contact), amountB, resultB))
            return false;
    }

    layer.ipr.list.push_back(record);
    const point3<float> axis = jawAxis(static_cast<int>(jaw));
    for (std::uint32_t tooth : {a, b}) {
        const int t = static_cast<int>(tooth);
        layer.teethModels[t] = tooth == a ? resultA : resultB;
        layer.teethRootModels[t].clear();
        const rootDescriptor& root = segmentation.roots[tooth];
        buildToothRoot(t, root.Type, axis, layer.teethModels[t], root.rootModel, segmentation.localOrigo[tooth],
                       static_cast<float>(root.Length), layer.teethRootModels[t]);
        computeToothDimensions(static_cast<int>(jaw), layer.teethModels[t], segmentation.localOrigo[tooth],
                               layer.toothDimensions[tooth]);
    }
    return true;
}
