// The key of whole fixture arches: encloses the arch without undercut, lies
// close to its upper envelope and has no more faces than twice the arch's.
#include "cadengine/boundingKeyComputation.h"
#include "boundingKeyMeshes.h"
#include "cadTestMeshes.h"
#include "testing/shellCheck.h"

#include <gtest/gtest.h>

using namespace boundingKeyMeshes;
using NUX::CADENGINE::boundingKeyComputation;

// Runs each jaw's arch through compute along that jaw's own direction, then has checkShell measure
// the key against its input. A failed ASSERT ends the whole test, so a failure on the lower jaw
// leaves the upper one unchecked.
TEST(BoundingKeyArch, WholeArchKeysEncloseWithoutUndercutAndStayClose)
{
    NUX::fixtures::archParams params;
    params.seed = 5;
    params.targetTriangles = 60000;
    NUX::fixtures::archGenerator gen(params);
    for (auto [which, dir] : {std::pair{NUX::fixtures::jaw::lower, point3f(0, 0, 1)},
                              std::pair{NUX::fixtures::jaw::upper, point3f(0, 0, -1)}}) {
        const editMeshNode in = cadTestMeshes::fromFixture(gen.arch(which).mesh);
        editMeshNode out;
        boundingKeyComputation k;
        ASSERT_TRUE(k.compute(in, dir, out));
        const editMesh& key = *out.getEditMesh();
        // fn() counts deleted slots too, so they are skipped before the corner count is read.
        for (ulong32 f = 0; f < key.fn(); ++f) {
            if (key.isFaceDeleted(f)) continue;
            ASSERT_EQ(key.F2VNUM(f), 3u);
        }
        const auto r = NUX::fixtures::checkShell(*in.getEditMesh(), key, dir, 1e-3f);
        EXPECT_EQ(r.linesCrossedTwice, 0u) << r;
        EXPECT_EQ(r.verticesUncovered, 0u) << r;
        EXPECT_EQ(r.verticesAbove, 0u) << r;
        EXPECT_LE(r.medianGap, 0.1) << r;
        EXPECT_LE(r.p95Gap, 0.3) << r;
        // The gap limits above would say little if drawn from a handful of samples.
        EXPECT_GT(r.gapSamples, 1000u) << r;
        // Only live faces count: an arch with 60000 allows its key 120000.
        EXPECT_LE(key.liveFn(), 2 * in.getEditMesh()->liveFn());
    }
}
