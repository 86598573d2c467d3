/*
 * Checks the jaw-level steps from treated teeth to merged restorations: finding neighbouring
 * pairs, stitching connectors and merging what belongs together. stitchJawConnectors stores its
 * results in the job, and mergeJaw then goes from that job to meshes in a separate working
 * treatment. A stitched or merged group is kept under its lowest slot or position, with the
 * members listed in indices. Failures are reported by slot or position, and the last test breaks
 * one connector and one tooth to see that the rest is still handled.
 */
#include "restoration/design/bridgeSteps.h"

#include "restoration/job/connectionDescriptor.h"
#include "restoration/job/toothTreatment.h"
#include "restoration/job/treatment.h"

#include "tests/restoration/dentalengine/bridgeFixture.h"

#include <gtest/gtest.h>

using namespace NUX::PONTICA;
using bridgeFixtures::bridgeFixture;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// A treated tooth of type `type` with a one-face reconstruction mesh.
void treated(treatment& job, std::uint64_t jaw, std::uint64_t p, int type = TRT_ANATOMIC_CROWN)
{
    toothTreatment& t = *job.tooth(jaw, p);
    t.reconstructionType = type;
    // The type decides where the mesh belongs: copings and reduced pontics get it in CrownShrink,
    // the other types in CrownAdapted.
    auto& m = *(type == TRT_COPING || type == TRT_REDUCED_PONTIC ? t.CrownShrink : t.CrownAdapted)[0].getEditMesh();
    m.addVertex({0, 0, 0});
    m.addVertex({1, 0, 0});
    m.addVertex({0, 1, 0});
    m.addTriFace(0, 1, 2);
}

using pairList = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

} // namespace

TEST(bridgeSteps, neighbourPairs)
{
    struct row {
        std::vector<std::uint32_t> upper;
        std::uint32_t missing; // a position of type 5 (16: none)
        pairList expected;
    };
    // Only directly adjacent positions pair up: 3 and 5 are not joined across the missing tooth 4,
    // while 7 and 8 are, although the midline (11 and 21) lies between them.
    for (const row& r : std::vector<row>{{{3, 4, 5}, 16, {{3, 4}, {4, 5}}},
                                         {{3, 5}, 4, {}},
                                         {{7, 8}, 16, {{7, 8}}},
                                         {{2, 9}, 16, {}}}) {
        treatment job;
        for (std::uint32_t p : r.upper) treated(job, 0, p);
        if (r.missing < 16) job.tooth(0, r.missing)->reconstructionType = TRT_MISSING_TOOTH;
        pairList pairs[2];
        EXPECT_EQ(findNeighbourPairs(job, pairs), !r.expected.empty());
        EXPECT_EQ(pairs[0], r.expected);
        EXPECT_TRUE(pairs[1].empty());
    }
    // A treated tooth without its mesh stops the search.
    treatment job;
    treated(job, 1, 3);
    treated(job, 1, 4);
    job.tooth(1, 5)->reconstructionType = TRT_COPING;
    pairList pairs[2];
    // The pair found before the stop stays in the list, so a false result does not mean that the
    // list is empty.
    EXPECT_FALSE(findNeighbourPairs(job, pairs));
    EXPECT_EQ(pairs[1], (pairList{{3, 4}}));
}

TEST(bridgeSteps, bridgeOfThreeAndASingleCrownGiveTwoSoundMergedJobs)
{
    // Upper positions 3, 4, 5 (15, 14, 13) joined by connectors in slots 3
    // and 4, and a single crown at position 10 (23).
    bridgeFixture f({15, 14, 13, 12, 11, 21, 22, 23}, {{0, 1}, {1, 2}}, 1.5f, true, 3.5f, true);
    treatment job;
    const std::uint32_t positions[4] = {3, 4, 5, 10};
    // Indices into the fixture's list of teeth; position 10 is tooth 23, the eighth entry, hence
    // 7.
    const std::size_t crownOf[4] = {0, 1, 2, 7};
    for (int k = 0; k < 4; ++k) {
        toothTreatment& t = *job.tooth(0, positions[k]);
        t.reconstructionType = TRT_ANATOMIC_CROWN;
        t.CrownAdapted[0] = *f.crowns[crownOf[k]];
    }
    for (std::uint32_t c : {3u, 4u}) {
        // Slot c connects the teeth at positions c and c + 1.
        job.connector(0, c)->indexTooth0 = c;
        job.connector(0, c)->indexTooth1 = c + 1;
    }
    jawConnectors connectors;
    for (int k = 0; k < 2; ++k) {
        // The slots hold plain pointers into the fixture, so the fixture must outlive them, and a
        // later change to its creations reaches the next stitching without refilling the slots.
        connectors.creations[3 + k] = f.creations[k].get();
        connectors.geometries[3 + k] = &f.requests[k]->geometry;
    }
    testing::internal::CaptureStdout();
    const stitchReport stitched = stitchJawConnectors(job, 0, connectors);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(stitched.ok());
    // Both connectors share tooth 4 and end up in one mesh. It is stored in slot 3 with both slots
    // listed, and slot 4 stays empty so that nothing is present twice.
    EXPECT_EQ(job.stitchedConnector(0, 3)->indices, (std::vector<std::uint32_t>{3, 4}));
    EXPECT_EQ(job.stitchedConnector(0, 4)->mesh[0].getEditMesh()->liveFn(), 0u);

    treatment working;
    const mergeReport merged = mergeJaw(job, working, 0);
    EXPECT_TRUE(merged.ok());
    int jobs = 0;
    for (std::uint64_t p = 0; p < 16; ++p) jobs += working.mergedJob(0, p)->mesh[0].getEditMesh()->liveFn() > 0;
    EXPECT_EQ(jobs, 2);
    EXPECT_EQ(working.mergedJob(0, 3)->indices, (std::vector<std::uint32_t>{3, 4, 5}));
    EXPECT_EQ(working.mergedJob(0, 10)->indices, (std::vector<std::uint32_t>{10}));
    for (std::uint64_t p : {3, 10}) {
        const auto report = NUX::fixtures::exactCheck(restorationFixtures::toFixture(working.mergedJob(0, p)->mesh[0]));
        EXPECT_TRUE(report.sound()) << p << " " << report;
        EXPECT_EQ(report.components, 1u) << p;
    }

    // A connector that cannot be stitched is named; its neighbour still is.
    f.creations[1]->contactFaces[0] = f.crowns[1]->getEditMesh()->fn() + 5;
    testing::internal::CaptureStdout();
    // creations[1] feeds slot 4, and its contact face now lies beyond the last face of its crown.
    const stitchReport broken = stitchJawConnectors(job, 0, connectors);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(broken.unstitched, (std::vector<std::uint32_t>{4}));
    // The second run replaces the earlier entry: slot 3 now lists itself alone instead of 3 and 4.
    EXPECT_EQ(job.stitchedConnector(0, 3)->indices, (std::vector<std::uint32_t>{3}));

    // A tooth with nothing to merge is named.
    job.tooth(0, 10)->CrownAdapted[0].clear();
    EXPECT_EQ(mergeJaw(job, working, 0).failed, (std::vector<std::uint32_t>{10}));
    // Position 10 held a merged crown from the first merge; a failed merge must not leave that old
    // mesh behind.
    EXPECT_EQ(working.mergedJob(0, 10)->mesh[0].getEditMesh()->liveFn(), 0u);
}
