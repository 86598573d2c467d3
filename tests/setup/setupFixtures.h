// Small records for the setup tests: a segmentation whose teeth 3 and 4 are
// closed boxes touching at x = 0 (tooth 3 on the +x side), moved tooth
// states, placed parts and an IPR entry between the two boxes.
#pragma once

#include "segmentation/toothSegmentationDescriptor.h"
#include "setup/vsLayerDescriptor.h"
#include "tests/framework_types/cad/closedBox.h"

namespace setuptest {

using point3f = NUX::MATH::point3<float>;
using matrix4f = NUX::MATH::matrix4<float>;

inline toothSegmentationDescriptor boxTeeth()
{
    toothSegmentationDescriptor s;
    s.teeth[3] = cuttest::closedBox({0, 0, -1}, {4, 3, 1}, 4);
    s.teeth[4] = cuttest::closedBox({-4, 0, -1}, {0, 3, 1}, 4);
    return s;
}

inline iprDescriptor::IprData boxIpr(float thickness, int who)
{
    iprDescriptor::IprData e;
    e.ToothAbsIndex0 = 3;
    e.ToothAbsIndex1 = 4;
    e.Plane = {{1, 0, 0}, 0};
    e.Thickness = thickness;
    e.Who = who;
    return e;
}

inline void move(vsLayerDescriptor& layer, int tooth, const point3f& by)
{
    layer.toothStates[tooth].transform(matrix4f::translation(by));
}

inline attachmentDescriptor attachmentOn(int jaw, int tooth, const char16_t* file = u"attachment/rect.nxm")
{
    attachmentDescriptor a;
    a.FileName = file;
    a.IndexGroup = jaw;
    a.Index = tooth;
    a.Plane = {{0, 0, 1}, -1.0f};
    a.TraMatrix = matrix4f::translation({float(tooth), 0, 1});
    a.rebuildShapeState();
    return a;
}

inline bracketDescriptor bracketOn(int jaw, int tooth)
{
    bracketDescriptor b;
    static_cast<attachmentDescriptor&>(b) = attachmentOn(jaw, tooth, u"brackets/a.nxm");
    b.Brand = u"Brand";
    b.Model = u"Model";
    return b;
}

inline float minX(const NUX::MESH::EDITING::editMeshNode& m)
{
    return cuttest::extent(m).first.x;
}
inline float maxX(const NUX::MESH::EDITING::editMeshNode& m)
{
    return cuttest::extent(m).second.x;
}

} // namespace setuptest
