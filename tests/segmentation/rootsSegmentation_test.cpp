#include "tests/segmentation/fixtureTeeth.h"
#include "tests/segmentation/testShapes.h"

#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/meshPostprocessing.h"
#include "engine_types/system/callBack.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/thread.h"
#include "framework_types/modelDataBase.h"
#include "segmentation/rootsSegmentation.h"
#include "segmentation/toothRoots.h"
#include "testing/archGenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

using NUX::MESH::EDITING::editMeshNode;
using NUX::ORTHOENGINE::rootsSegmentation;
using segtest::matrix4f;
using segtest::point3f;

namespace {

// Records what the worker reports, from whichever thread.
class progressLog : public NUX::SYSTEM::callBack {
  public:
    bool incrementOf(float step) override
    {
        std::lock_guard<std::mutex> lock(m);
        calls.push_back({true, step});
        return true;
    }
    bool setValue(float value) override
    {
        std::lock_guard<std::mutex> lock(m);
        calls.push_back({false, value});
        return true;
    }
    struct call {
        bool increment;
        float amount;
    };
    std::mutex m;
    std::vector<call> calls;
};

struct doneFlag {
    void done()
    {
        ++count;
        progressAtDone = log != nullptr ? log->calls.size() : 0;
    }
    std::atomic<int> count{0};
    progressLog* log = nullptr;
    std::size_t progressAtDone = 0;
};

// One segmentation over 16 crown and root slots.
struct run {
    editMeshNode crowns[16], roots[16];
    rootsSegmentation seg;
    run()
    {
        for (int i = 0; i < 16; ++i) {
            seg.crowns[i] = &crowns[i];
            seg.roots[i] = &roots[i];
        }
    }
    void go(bool onWorker = true)
    {
        if (!onWorker) {
            seg.segmentRoots();
            return;
        }
        ASSERT_TRUE(seg.start());
        ASSERT_TRUE(seg.worker->wait(300000));
    }
};

std::size_t borderLoops(editMeshNode mesh)
{
    std::vector<std::vector<NUX::ulong32>> loops;
    NUX::MESH::ALGO::HOLEFILLING::trivialHoleFilling(mesh, loops);
    return loops.size();
}

} // namespace

TEST(rootsSegmentation, auxiliaryMeasures)
{
    editMeshNode dome = segtest::openDome(2.0f, 5.0f, 2.0f, {3, 1, -2});
    editMeshNode closed = segtest::ellipsoid({1, 2, 1}, matrix4f::identity(), {0, 0, 0}, 16, 24);
    editMeshNode box = segtest::box({1, 1, 1});
    editMeshNode empty;
    EXPECT_TRUE(rootsSegmentation::hasBorderEdge(dome));
    EXPECT_FALSE(rootsSegmentation::hasBorderEdge(closed));
    EXPECT_FALSE(rootsSegmentation::hasBorderEdge(empty));
    EXPECT_NEAR(rootsSegmentation::computeMeshArea(box), 24.0f, 1e-4f);
    EXPECT_EQ(rootsSegmentation::computeMeshArea(empty), 0.0f);
    point3f c;
    EXPECT_TRUE(rootsSegmentation::getBorderCentroid(dome, c));
    EXPECT_LT(c.distance({3, 1, -2}), 1e-4f);
    EXPECT_TRUE(rootsSegmentation::isValidCentroid(c));
    EXPECT_FALSE(rootsSegmentation::getBorderCentroid(closed, c));
    EXPECT_FALSE(rootsSegmentation::isValidCentroid(c));
    EXPECT_FALSE(rootsSegmentation::isValidCentroid({0, std::numeric_limits<float>::max(), 0}));
}

// Two crowns both nearest to one tube: the nearer keeps it, the other takes
// its next nearest. Debris (small, open) and a large closed piece go; a
// tube open at both ends keeps only its crown-side opening.
TEST(rootsSegmentation, matchingByBorderCentres)
{
    run r;
    r.crowns[3] = segtest::openDome(1.8f, 6.0f, 1.8f, {4, 0, 0}); // the farther tooth comes first
    r.crowns[5] = segtest::openDome(1.8f, 6.0f, 1.8f, {0, 0, 0});
    r.crowns[9] =
        segtest::ellipsoid({1, 2, 1}, matrix4f::identity(), {-20, 4, 0}, 16, 24); // closed: no centre
    std::vector<const editMeshNode*> parts;
    const editMeshNode a = segtest::tube({0.6f, 0, 0}, 0.5f, -10.0f, 1.0f, 0.5f, true); // open both ends
    const editMeshNode b = segtest::tube({8.5f, 0, 0}, 0.5f, -10.0f, 1.0f, 0.4f);
    const editMeshNode debris = segtest::tube({5.5f, 0, 0}, 0.5f, -3.0f, 0.3f, 0.2f);
    const editMeshNode ball = segtest::ellipsoid({2, 2, 2}, matrix4f::identity(), {4, -16, 0}, 16, 24);
    const editMeshNode nearTheClosedCrown = segtest::tube({-20, 0, 0}, 1.9f, -10.0f, 0.8f, 0.4f);
    for (const editMeshNode* p : {&a, &b, &debris, &ball, &nearTheClosedCrown})
        parts.push_back(p);
    NUX::MESH::ALGO::POSTPROCESSING::buildFrom(parts, {}, r.seg.rootsMesh);
    r.roots[7] = segtest::box({1, 1, 1}); // an old root of a tooth without a crown goes
    r.go(false);

    ASSERT_GT(r.roots[5].fn(), 0u);
    ASSERT_GT(r.roots[3].fn(), 0u);
    const auto box5 = r.roots[5].getEditMesh()->computeBoundingBox();
    const auto box3 = r.roots[3].getEditMesh()->computeBoundingBox();
    EXPECT_NEAR((box5.min.x + box5.max.x) * 0.5f, 0.6f, 0.05f);
    EXPECT_NEAR((box3.min.x + box3.max.x) * 0.5f, 8.5f, 0.05f);
    // The lower opening of the open tube was closed; the upper one stays.
    EXPECT_EQ(borderLoops(r.roots[5]), 1u);
    EXPECT_EQ(borderLoops(r.roots[3]), 1u);
    EXPECT_NEAR(box5.min.y, -10.0f, 1e-4f);
    EXPECT_TRUE(segtest::audit(r.roots[5]).isCleanManifold());
    for (int i : {0, 7, 9, 15})
        EXPECT_EQ(r.roots[i].fn(), 0u) << i;
}

// A roots model that lies wholly inside the crowns leaves nothing; the run
// still reports its end, also without a progress sink.
TEST(rootsSegmentation, modelInsideTheCrownsLeavesNoRoot)
{
    for (bool withProgress : {true, false}) {
        SCOPED_TRACE(withProgress);
        run r;
        std::vector<editMeshNode> inner;
        for (int i : {4, 5, 6}) {
            r.crowns[i] = segtest::openDome(3.0f, 7.0f, 3.0f, {float(7 * i), 0, 0});
            editMeshNode shrunk = r.crowns[i];
            auto& m = *shrunk.getEditMesh();
            for (NUX::ulong32 v = 0; v < m.vn(); ++v)
                m.vPos(v) =
                    point3f{float(7 * i), 3.5f, 0} + (m.vPos(v) - point3f{float(7 * i), 3.5f, 0}) * 0.6f;
            inner.push_back(shrunk);
            r.roots[i] = segtest::box({1, 1, 1});
        }
        std::vector<const editMeshNode*> parts;
        for (const editMeshNode& p : inner)
            parts.push_back(&p);
        NUX::MESH::ALGO::POSTPROCESSING::buildFrom(parts, {}, r.seg.rootsMesh);
        ASSERT_GT(rootsSegmentation::computeMeshArea(r.seg.rootsMesh), 60.0f);
        progressLog log;
        doneFlag flag;
        if (withProgress) {
            r.seg.progress = &log;
            flag.log = &log;
        }
        r.seg.onDone = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
            new NUX::SYSTEM::delegate(&flag, NUX::SYSTEM::stubOf<&doneFlag::done>));
        r.go();
        EXPECT_EQ(flag.count.load(), 1);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(r.roots[i].fn(), 0u) << i;
        if (withProgress) {
            // 1 at the start, six steps of 16, 99 at the end, before onDone.
            ASSERT_EQ(log.calls.size(), 8u);
            EXPECT_FALSE(log.calls.front().increment);
            EXPECT_EQ(log.calls.front().amount, 1.0f);
            for (std::size_t k = 1; k + 1 < log.calls.size(); ++k) {
                EXPECT_TRUE(log.calls[k].increment);
                EXPECT_EQ(log.calls[k].amount, 16.0f);
            }
            EXPECT_FALSE(log.calls.back().increment);
            EXPECT_EQ(log.calls.back().amount, 99.0f);
            EXPECT_EQ(flag.progressAtDone, 8u);
        }
    }
}

namespace {

struct fixtureJaw {
    NUX::fixtures::archFixture arch;
    NUX::fixtures::rootsFixture roots;
};

fixtureJaw makeJaw(NUX::fixtures::jaw which)
{
    NUX::fixtures::archParams params;
    // Seeds whose crowns, cut out by label, are open only along the margin.
    params.seed = which == NUX::fixtures::jaw::lower ? 5 : 2;
    params.targetTriangles = 30000;
    const NUX::fixtures::archGenerator generator(params);
    return fixtureJaw{generator.arch(which), generator.roots(which, 20000, 3)};
}

} // namespace

// The roots model of a synthetic jaw (lower, then upper), with debris and closed balls
// among its tubes, split per tooth on the worker: every tooth with a crown
// gets its own tube (reaching that tube's apex, open once towards the crown),
// nothing else; a tooth whose crown is left out gets nothing, and nobody
// takes its tube. Each tooth stitched to its root is closed, manifold and
// outward oriented.
TEST(rootsSegmentation, fixtureRootsModelSplitPerTooth)
{
    for (const int jawIndex : {1, 0}) {
        SCOPED_TRACE(jawIndex);
        const fixtureJaw jaw = makeJaw(jawIndex == 0 ? NUX::fixtures::jaw::upper : NUX::fixtures::jaw::lower);
        ASSERT_GE(jaw.roots.debrisPieces, 3);
        ASSERT_EQ(jaw.roots.closedPieces, 3);
        run r;
        std::vector<int> fdiAt(16, 0);
        for (const auto& t : jaw.arch.teeth) {
            const int i = segtest::positionOf(t.fdi);
            fdiAt[i] = t.fdi;
            r.crowns[i] = segtest::labelled(jaw.arch.mesh, [&](int label) { return label == t.fdi; });
            segtest::closeSmallHoles(r.crowns[i]);
            const NUX::fixtures::meshAudit crown = segtest::audit(r.crowns[i]);
            ASSERT_EQ(crown.borderLoops, 1u) << t.fdi;
            ASSERT_TRUE(crown.isCleanManifold()) << t.fdi;
        }
        const int leftOutFdi = jawIndex == 0 ? 14 : 44;
        const int leftOut = segtest::positionOf(leftOutFdi);
        ASSERT_EQ(fdiAt[leftOut], leftOutFdi);
        r.crowns[leftOut] = editMeshNode();
        r.seg.rootsMesh = segtest::labelled(jaw.roots.mesh, [](int) { return true; });
        progressLog log;
        r.seg.progress = &log;
        r.go();
        EXPECT_EQ(log.calls.back().amount, 99.0f);

        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(fdiAt[i]);
            if (fdiAt[i] == 0 || i == leftOut) {
                EXPECT_EQ(r.roots[i].fn(), 0u);
                continue;
            }
            ASSERT_GT(r.roots[i].fn(), 100u);
            const NUX::fixtures::meshAudit a = segtest::audit(r.roots[i]);
            EXPECT_EQ(a.components, 1u);
            EXPECT_EQ(a.borderLoops, 1u);
            EXPECT_TRUE(a.isCleanManifold());
            point3f apex;
            for (const auto& truth : jaw.roots.roots)
                if (truth.fdi == fdiAt[i])
                    apex = segtest::yUp(truth.apex);
            // Its own tube: it ends at that tube's apex, and nothing of it lies
            // near a closed ball.
            const auto box = r.roots[i].getEditMesh()->computeBoundingBox();
            EXPECT_NEAR(jawIndex == 0 ? box.max.y : box.min.y, apex.y, 0.05f);
            float nearestApex = std::numeric_limits<float>::max();
            const auto& m = *r.roots[i].getEditMesh();
            for (NUX::ulong32 v = 0; v < m.vn(); ++v)
                nearestApex = std::min(nearestApex, m.vPos(v).distance(apex));
            EXPECT_LT(nearestApex, 0.05f);
            for (const auto& c : jaw.roots.closedCentres)
                for (NUX::ulong32 v = 0; v < m.vn(); ++v)
                    ASSERT_GT(m.vPos(v).distance(segtest::yUp(c)), float(jaw.roots.closedRadius) + 0.5f);

            // Stitched to its crown: one closed, manifold, outward tooth.
            modelDataBase model;
            model.meshes.push_back(r.roots[i]);
            editMeshNode tooth;
            buildToothRoot(i, 1, jawAxis(jawIndex), r.crowns[i], model, matrix4f::identity(), 10.0f, tooth);
            const NUX::fixtures::meshAudit t = segtest::audit(tooth);
            EXPECT_TRUE(t.isClosed()) << t.borderEdges;
            EXPECT_TRUE(t.isCleanManifold());
            EXPECT_EQ(t.components, 1u);
            EXPECT_GT(t.signedVolume, 0.0);
        }
    }
}
