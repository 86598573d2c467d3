#include "setup/iprCut.h"

#include "attachments/iprGeometry.h"
#include "framework_types/cad/iprPlaneCut.h"
#include "segmentation/toothMeasuring.h"
#include "segmentation/toothRoots.h"
#include "segmentation/toothSegmentationDescriptor.h"
#include "setup/vsLayerDescriptor.h"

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

// Cuts away what lies behind `cut` (on the neighbour's side) of the tooth
// placed by m; the result back in the tooth's own frame.
bool cutSide(const editMeshNode& crown, const matrix4<float>& m, const plane3<float>& cut, editMeshNode& result)
{
    editMeshNode copy = crown;
    place(copy, m);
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
        matrix4<float> placement(true);
        if (!NUX::ORTHOENGINE::fitIprPlane(segmentation.userOutlines[a], segmentation.userOutlines[b], matrixA,
                                           matrixB, record.Plane, placement))
            return false;
    }
    if (record.Plane.normal == zero)
        return false;
    const float h = record.Thickness * 0.5f;
    // The contact plane with the strip's movement; its normal points from
    // tooth B towards tooth A.
    const plane3<float> contact = NUX::ORTHOENGINE::transformPlane(record.Plane, record.Transform);
    if (record.Who == 0 || record.Who == 2) {
        if (!cutSide(layer.teethModels[ia], matrixA, shifted(contact, h), resultA))
            return false;
    }
    if (record.Who == 1 || record.Who == 2) {
        if (!cutSide(layer.teethModels[ib], matrixB, shifted(turned(contact), h), resultB))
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
