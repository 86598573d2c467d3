/*
 * Checks the plain records behind an aligner job: which settings survive a reset, how a packed
 * type word splits, and who deletes the meshes. Ownership is tested by counting live meshes and
 * comparing pointers, so no aligner is computed here. The records hold raw mesh pointers, and only
 * those in a job's ownedMeshes are deleted with it.
 */
#include "clear_aligner/alignerJobRecords.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using NUX::MESH::EDITING::editMeshNode;

// Counts live instances in the caller's integer, which is held by reference and so must outlive
// every mesh. The overriding destructor also counts deletions made through an editMeshNode
// pointer.
struct countedMesh : editMeshNode {
    explicit countedMesh(int& n) : alive(n) { ++alive; }
    ~countedMesh() override { --alive; }
    int& alive;
};

TEST(alignerJobRecords, defaultsAndResetKeepTheJobSettings)
{
    testClearAligner a;
    EXPECT_EQ(a.resultCode, 4);
    EXPECT_EQ(a.seedFace, INT_MAX);
    EXPECT_FLOAT_EQ(a.thickness, 0.5f);
    EXPECT_FLOAT_EQ(a.offsetAuxGeom, 0.1f);
    EXPECT_EQ(a.undercutMode, 0);

    editMeshNode model;
    a.debugFolder = u"c:/test/";
    a.undercutMode = 1;
    a.assignInputs({&model}, {0x0000000200000004ull}, {}, 12, {{0, 0, -1}}, true, 0.7f, 0.2f, 2, 0.1f, 0.3f,
                   nullptr);
    a.resultCode = 0;
    a.getResult().getEditMesh()->addVertex({1, 2, 3});
    EXPECT_EQ(a.seedFace, 12);
    EXPECT_TRUE(a.removeUndercuts);
    EXPECT_FLOAT_EQ(a.milling, 0.3f);

    // The reset undoes what assignInputs and the result brought in, but keeps undercutMode and
    // debugFolder, which were set directly on the record.
    a.reset();
    EXPECT_EQ(a.resultCode, 4);
    EXPECT_EQ(a.undercutMode, 1);
    EXPECT_EQ(a.debugFolder, u"c:/test/");
    EXPECT_TRUE(a.inputMeshes.empty());
    EXPECT_EQ(a.getResult().vn(), 0u);
    EXPECT_FLOAT_EQ(a.offsetAuxGeom, 0.1f);
    EXPECT_FALSE(a.removeUndercuts);
}

TEST(alignerJobRecords, inputDescriptorWordAndReset)
{
    NUX::CADENGINE::shrinkWrappingInputDescriptor d;
    // The low 32 bits give the type and the high 32 bits the subtype: 0x00000002 and 0x00000004
    // read as subtype 2, type 4.
    d.setTypeWord(0x0000000200000004ull);
    EXPECT_EQ(d.inputType, 4);
    EXPECT_EQ(d.inputSubType, 2);
    d.vertexOffsets.assign(10, 0.5f);
    d.auxOffset = 3;
    d.reset();
    EXPECT_EQ(d.inputType, 1);
    EXPECT_EQ(d.inputSubType, 0);
    EXPECT_TRUE(d.vertexOffsets.empty());
    EXPECT_EQ(d.mesh, nullptr);
    EXPECT_EQ(d.auxOffset, 0);
}

TEST(alignerJobRecords, aJobDeletesItsOwnMeshesOnlyAndTheRecordNone)
{
    int alive = 0;
    {
        countedMesh keep(alive);
        {
            testClearAligner a;
            a.inputMeshes = {&keep};
        }
        EXPECT_EQ(alive, 1);
        {
            NUX::CLEAR_ALIGNER::alignerConstructionType job;
            // The null entry checks that the job's destructor copes with an empty slot; the count
            // rises from 1 to 3.
            job.ownedMeshes = {new countedMesh(alive), nullptr, new countedMesh(alive)};
            // The first mesh is in both lists yet must be deleted once, while keep is only an
            // input and must survive.
            job.aligner.inputMeshes = {job.ownedMeshes[0], &keep};
            EXPECT_EQ(alive, 3);
        }
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

// A copied job computes on its own copies of the meshes it owns, so that
// deleting the original leaves it nothing dangling; inputs it does not own
// are shared.
TEST(alignerJobRecords, aCopiedJobsInputsAreItsOwnMeshes)
{
    editMeshNode shared;
    auto original = std::make_unique<NUX::CLEAR_ALIGNER::alignerConstructionType>();
    original->ownedMeshes = {new editMeshNode, new editMeshNode};
    original->ownedMeshes[1]->getEditMesh()->addVertex({1, 2, 3});
    // The inputs are in another order than the owned meshes, so a copy has to match them by
    // pointer, not by position.
    original->aligner.inputMeshes = {original->ownedMeshes[1], &shared, original->ownedMeshes[0]};
    NUX::CLEAR_ALIGNER::alignerConstructionType copy(*original);
    NUX::CLEAR_ALIGNER::alignerConstructionType assigned;
    assigned = *original;
    // Destroying the original first means the checks below read only what the copies hold.
    original.reset();
    for (const auto* job : {&copy, &assigned}) {
        ASSERT_EQ(job->aligner.inputMeshes.size(), 3u);
        EXPECT_EQ(job->aligner.inputMeshes[0], job->ownedMeshes[1]);
        EXPECT_EQ(job->aligner.inputMeshes[1], &shared);
        EXPECT_EQ(job->aligner.inputMeshes[2], job->ownedMeshes[0]);
        EXPECT_EQ(job->aligner.inputMeshes[0]->getEditMesh()->vn(), 1u);
    }
}

} // namespace
