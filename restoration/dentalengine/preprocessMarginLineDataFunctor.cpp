/*
 * Fills the margin line data in two series of the same order, the plain one and the N one:
 * curvature, then ridges with FirstValue, then CurvC with SecondValue. The short call forwards to
 * the full one.
 */
#include "restoration/dentalengine/preprocessMarginLineDataFunctor.h"

#include "platform/os/osText.h"

namespace NUX::DENTALENGINE {

unsigned preprocessMarginLineDataFunctor::operator()(const MESH::EDITING::editMeshNode& mesh, unsigned jaw,
                                                      marginLinePrecomputeData& data, SYSTEM::callBack* callBack)
{
    return (*this)(mesh, jaw, {}, std::string(), false, data, callBack);
}

unsigned preprocessMarginLineDataFunctor::operator()(
    const MESH::EDITING::editMeshNode& mesh, unsigned, const std::vector<MESH::EDITING::MODIFIER::polylineDescriptor>& polylines,
    const std::string& name, bool, marginLinePrecomputeData& data, SYSTEM::callBack*)
{
    // Clearing comes before the test for faces, so that a return of 1 leaves nothing from an
    // earlier mesh.
    data.clear();
    if (mesh.getEditMesh()->liveFn() == 0)
        return 1;
    data.name = OS::fromUtf8(name);
    data.precomputeCurvature(mesh);
    data.precomputeRidges(mesh, FirstValue);
    data.precomputeCurvC(SecondValue);
    data.precomputeNCurvature(mesh);
    data.precomputeNRidges(mesh, FirstValue);
    data.precomputeNCurvC(SecondValue);
    data.inputPolylines = polylines;
    // One empty mask per polyline, so index i means the same tooth in both lists.
    data.toothVertexMasks.assign(polylines.size(), {});
    return 0;
}

} // namespace NUX::DENTALENGINE
