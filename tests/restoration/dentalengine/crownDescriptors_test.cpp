/*
 * Pins down the data side of the crown steps: default parameters, what clear empties and what it
 * leaves, and that a copied descriptor owns its meshes. Two small helpers that work on a prepared
 * stump, the mill compensation and the margin line precomputation, are checked for their return
 * values on empty and on real input.
 */
#include "restoration/dentalengine/crownDescriptors.h"

#include "framework_types/cad/millCompensation.h"
#include "tests/restoration/restorationFixtures.h"

#include <gtest/gtest.h>

using namespace NUX::DENTALENGINE;

TEST(crownDescriptors, defaultsAndClear)
{
    interfaceDescriptor i;
    EXPECT_EQ(i.InsertionDirection, NUX::MESH::point3f(0, -1, 0));
    EXPECT_EQ(i.DrillDiameter.cV(), 0.0f);
    EXPECT_FLOAT_EQ(i.CementGapThickness.cV(), 0.2f);
    EXPECT_FLOAT_EQ(i.CementGapStart.cV(), 1.0f);
    EXPECT_EQ(i.ExtraCement.cV(), 0.0f);
    EXPECT_FALSE(i.RemoveUndercuts.cV());
    EXPECT_FALSE(i.RemoveUndercutsNearMargin.cV());
    EXPECT_EQ(i.PreparationMesh.fn() + i.InterfaceMesh.fn(), 0u);

    const auto stump = restorationFixtures::preparedStump();
    reducedCrownDescriptor r;
    r.Interface.PreparationMesh = stump.mesh;
    r.Interface.InterfaceMesh = stump.mesh;
    // Differs from the default of 0.2, so that a clear which reset the parameters would be noticed
    // below.
    r.Interface.CementGapThickness = 0.05f;
    r.Border.BorderMesh = stump.mesh;
    r.Offset.OffsetMesh = stump.mesh;
    r.Offset.Points.push_back({1, 2, 3});
    r.Offset.VertexIndices.push_back(4);
    r.AnatomicCrown = stump.mesh;
    r.ReducedCrown = stump.mesh;
    r.ReductionFlags.push_back(1);
    EXPECT_EQ(&r.getCrown(), &r.ReducedCrown);
    // Called through the base type, clear empties the meshes and point lists of Interface, Border
    // and Offset. The parameters stay, and so do the anatomic crown, the reduced crown and the
    // flags that the reduced descriptor holds.
    static_cast<toothPreparationDescriptor&>(r).clear();
    EXPECT_EQ(r.Interface.InterfaceMesh.fn() + r.Interface.PreparationMesh.fn(), 0u);
    EXPECT_EQ(r.Border.BorderMesh.fn() + r.Offset.OffsetMesh.fn(), 0u);
    EXPECT_TRUE(r.Offset.Points.empty() && r.Offset.VertexIndices.empty());
    EXPECT_FLOAT_EQ(r.Interface.CementGapThickness.cV(), 0.05f);
    EXPECT_GT(r.AnatomicCrown.fn(), 0u);
    EXPECT_GT(r.ReducedCrown.fn(), 0u);
    EXPECT_EQ(r.ReductionFlags.size(), 1u);
}

TEST(crownDescriptors, copiesAreDeep)
{
    offsetCrownDescriptor a;
    a.Offset.OffsetMesh = restorationFixtures::preparedStump().mesh;
    offsetCrownDescriptor b(a);
    // Written through the copy only; a mesh shared by both would show the new position in a as
    // well.
    b.Offset.OffsetMesh.vPos(0) = {7, 7, 7};
    EXPECT_NE(a.Offset.OffsetMesh.vPos(0), b.Offset.OffsetMesh.vPos(0));
    EXPECT_EQ(&b.getCrown(), &b.Offset.OffsetMesh);
}

TEST(crownDescriptors, threeArgumentCompensateReturnsTheFullResult)
{
    NUX::CADENGINE::millCompensation mill;
    std::vector<NUX::MESH::point3f> positions;
    NUX::MESH::EDITING::editMeshNode empty;
    EXPECT_FALSE(mill.compensate(empty, 1.0f, positions));
    const auto stump = restorationFixtures::preparedStump();
    EXPECT_TRUE(mill.compensate(stump.mesh, 1.0f, positions));
    EXPECT_EQ(positions.size(), stump.mesh.vn());
}

#include "restoration/dentalengine/preprocessMarginLineDataFunctor.h"

TEST(preprocessMarginLineDataFunctor, defaultsAndPrecompute)
{
    preprocessMarginLineDataFunctor f;
    EXPECT_EQ(f.FirstValue, 1.5);
    // This is 0.1f widened to double. The comparison is exact, so a plain 0.1 would fail.
    EXPECT_EQ(f.SecondValue, 0.10000000149011612);
    marginLinePrecomputeData data;
    NUX::MESH::EDITING::editMeshNode empty;
    // Here 1 reports failure and 0 success, the reverse of the bool that compensate returns.
    EXPECT_EQ(f(empty, 0, data, nullptr), 1u);
    const auto stump = restorationFixtures::preparedStump();
    EXPECT_EQ(f(stump.mesh, 1, data, nullptr), 0u);
    EXPECT_FALSE(data.firstVertices.empty());
    EXPECT_EQ(data.firstMasks.size(), 2u);
}
