/*
 * Turns a tooth's crown bottom and parameters into the interface, border and minimum thickness
 * meshes. makeInterfaceRequest copies what is needed, computeCrownInterface works on that request
 * and its own locals, and storeInterface writes the outcome into a tooth record. Failure shows
 * only as missing faces, and storeInterface does not test for them, so a caller should ask
 * complete() first.
 */
#include "restoration/design/crownInterface.h"

#include "restoration/dentalengine/makeOffsetCrownComputation.h"
#include "restoration/job/toothTreatment.h"

namespace NUX::PONTICA {

bool crownInterfaceResult::complete() const
{
    return interface.getEditMesh()->liveFn() > 0 && border.getEditMesh()->liveFn() > 0 &&
           minimumThickness.getEditMesh()->liveFn() > 0;
}

crownInterfaceRequest makeInterfaceRequest(const toothKey& tooth, const toothTreatment& bottomOf,
                                           const toothTreatment& working)
{
    crownInterfaceRequest r;
    r.tooth = tooth;
    // Without a crown bottom the request keeps its default mesh, and computeCrownInterface then
    // returns early if that has no faces.
    if (!bottomOf.CrownBottom.meshes.empty())
        r.crownBottom = bottomOf.CrownBottom.meshes[0];
    r.insertionDirection = working.insertionDirection;
    const auto& p = working.parameters;
    r.drillDiameter = p.drillDiameter.value.cV();
    r.cementGapThickness = p.cementGapThickness.value.cV();
    r.cementGapStart = p.cementGapStart.value.cV();
    r.cementGapEnd = p.cementGapEnd.value.cV();
    r.extraCement = p.extraCement.value.cV();
    r.removeUndercuts = p.removeUndercuts.value.cV();
    r.removeUndercutsNearMargin = p.removeUndercutsNearMargin.value.cV();
    r.horizCrownBorder = p.horizCrownBorder.value.cV();
    r.angledCrownBorder = p.angledCrownBorder.value.cV();
    r.angleBorder = p.angleBorder.value.cV();
    r.verticalCrownBorder = p.verticalCrownBorder.value.cV();
    r.minThickness = p.minThickness.value.cV();
    return r;
}

crownInterfaceResult computeCrownInterface(const crownInterfaceRequest& request)
{
    using namespace DENTALENGINE;
    crownInterfaceResult out;
    // The key is set before the early return, so even an empty result can be matched to its tooth.
    out.tooth = request.tooth;
    if (request.crownBottom.getEditMesh()->liveFn() == 0)
        return out;
    offsetCrownDescriptor crown;
    auto& I = crown.Interface;
    I.PreparationMesh = request.crownBottom;
    I.InsertionDirection = request.insertionDirection;
    I.DrillDiameter = request.drillDiameter;
    I.CementGapThickness = request.cementGapThickness;
    I.CementGapStart = request.cementGapStart;
    I.CementGapEnd = request.cementGapEnd;
    I.RemoveUndercuts = request.removeUndercuts;
    I.RemoveUndercutsNearMargin = request.removeUndercutsNearMargin;
    I.ExtraCement = request.extraCement;
    I.AuxiliaryList.clear();
    auto& B = crown.Border;
    B.HorizCrownBorder = request.horizCrownBorder;
    B.AngledCrownBorder = request.angledCrownBorder;
    B.AngleBorder = request.angleBorder;
    B.VerticalCrownBorder = request.verticalCrownBorder;
    // The border leans along the direction of the die itself.
    MESH::EDITING::editMeshNode bottom = request.crownBottom;
    makeInsertionDirectionComputation direction;
    // Input is a non-const pointer and the request is const, hence the local copy.
    direction.Input = &bottom;
    direction.exec();
    // Any other status falls back to the zero vector. The interface keeps the requested direction,
    // so the two directions may differ.
    B.InsertionDirection = direction.Status == 0 ? direction.Direction : MATH::point3<float>(0, 0, 0);
    crown.Offset.Distance = request.minThickness;

    makeOffsetCrownComputation computation;
    computation.mOffsetCrown = &crown;
    // The order matters: the border is built from the inner surface, and the offset step offsets
    // that same surface and stitches it to the border band.
    computation.execCrownBottomPreparation();
    computation.computeBorder();
    computation.computeOffsetAndStitch();
    out.interface = I.InterfaceMesh;
    out.border = B.BorderMesh;
    out.minimumThickness = crown.Offset.OffsetMesh;
    return out;
}

void storeInterface(const crownInterfaceResult& result, toothTreatment& tooth)
{
    // Entry 0 is overwritten, not appended, so each of the three lists must already hold an entry.
    tooth.CrownInterface[0] = result.interface;
    tooth.CrownBorder[0] = result.border;
    tooth.CrownMinimumTickness[0] = result.minimumThickness;
}

} // namespace NUX::PONTICA
