#include "segmentation/toothRoots.h"

#include "framework_types/cad/borderExtrudeAndSmooth.h"
#include "framework_types/modelDataBase.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "segmentation/rootBorderStitchingComputation.h"
#include "segmentation/toothSegmentationDescriptor.h"
#include "testing/archGenerator.h"
#include "testing/meshAudit.h"
#include "tests/segmentation/testShapes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>
#include <numbers>

using NUX::MESH::meshBox;
using NUX::MESH::EDITING::editMeshNode;
using segtest::matrix4f;
using segtest::point3f;

namespace {

// A dome crown open at its base: semi-axes (rx, h, rz) above y = 0, with the
// border along y = 0 (a lower-jaw tooth: its root grows towards -y).
editMeshNode openCrown(float rx, float h, float rz, const point3f& at = {0, 0, 0})
{
    return segtest::openDome(rx, h, rz, at);
}

// Every directed edge of the live faces has exactly one reverse partner:
// closed, manifold and consistently oriented.
bool closedAndOriented(const editMeshNode& node)
{
    const auto& m = *node.getEditMesh();
    std::map<std::pair<NUX::ulong32, NUX::ulong32>, int> edges;
    for (NUX::ulong32 f = 0; f < m.fn(); ++f)
        for (NUX::ulong32 i = 0; i < m.fVNum(f); ++i)
            ++edges[{m.fV(f, i), m.fV(f, (i + 1) % m.fVNum(f))}];
    for (const auto& [e, n] : edges) {
        const auto it = edges.find({e.second, e.first});
        if (n != 1 || it == edges.end() || it->second != 1)
            return false;
    }
    return !edges.empty();
}

meshBox makeBox(const point3f& lo, const point3f& hi)
{
    meshBox b;
    b.add(lo);
    b.add(hi);
    return b;
}

} // namespace

TEST(toothRoots, rotationCentreAlongTheToothAxis)
{
    // Lower jaw: the axis points to -y. Crown from y = 0 (cervical) to 8
    // (occlusal), root box down to -12.
    const meshBox crown = makeBox({-3, 0, -3}, {3, 8, 3});
    const meshBox root = makeBox({-2, -12, -2}, {2, 8, 2});
    const point3f axis = jawAxis(1);
    const matrix4f M = matrix4f::identity();
    struct row {
        int type;
        float perc;
        point3f expected;
    } rows[] = {
        {0, 50.0f, {0, 4, 0}},   // middle of the crown
        {0, 0.0f, {0, 0, 0}},    // cervical end
        {0, 100.0f, {0, 8, 0}},  // occlusal end
        {1, 0.0f, {0, -12, 0}},  // apex end of the root
        {1, 50.0f, {0, -6, 0}},
        {1, 100.5f, {0, 4, 0}},  // out of range: the crown box centre
        {0, -1.0f, {0, 4, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << " " << r.perc);
        const point3f c = computeRotationCenter(r.type, root, crown, axis, M, r.perc);
        EXPECT_LT(c.distance(r.expected), 1e-4f);
    }
    // A tooth turned by its frame measures along its own axis; the upper
    // jaw's axis points the other way.
    const matrix4f tilted = matrix4f::rotation({0, 0, 1}, float(std::numbers::pi / 2));
    const point3f a = tilted.transformVector(jawAxis(0));
    ASSERT_LT(std::fabs(std::fabs(a.x) - 1.0f), 1e-5f);
    const point3f c = computeRotationCenter(0, meshBox(), makeBox({0, -3, -3}, {8, 3, 3}), jawAxis(0), tilted, 25.0f);
    // A quarter of the crown height from its root-side end, c0 + 4a.
    EXPECT_LT(c.distance(point3f{4, 0, 0} + a * 2.0f), 1e-4f);
    // Without a root box the root has no length.
    EXPECT_LT(computeRotationCenter(1, meshBox(), crown, axis, M, 30.0f).distance({0, 0, 0}), 1e-4f);
}

TEST(toothRoots, extrudedRootClosesTheCrownBelowItsBorder)
{
    const editMeshNode crown = openCrown(3.0f, 6.0f, 2.5f, {10, 1, -4});
    editMeshNode out;
    ASSERT_EQ(NUX::CADENGINE::borderExtrudeAndSmooth(crown, {10, 4, -4}, {0, 1, 0}, 9.0f, out, false, false),
              NUX::CADENGINE::BORDER_EXTRUDE_OK);
    EXPECT_TRUE(closedAndOriented(out));
    const meshBox box = out.getEditMesh()->computeBoundingBox();
    EXPECT_NEAR(box.min.y, 1.0f - 9.0f, 1e-4f);
    EXPECT_NEAR(box.max.y, 7.0f, 1e-4f);
    // The root stays within the crown's width.
    EXPECT_GE(box.min.x, 7.0f - 1e-4f);
    EXPECT_LE(box.max.x, 13.0f + 1e-4f);

    editMeshNode rootOnly;
    ASSERT_EQ(NUX::CADENGINE::borderExtrudeAndSmooth(crown, {10, 4, -4}, {0, 1, 0}, 9.0f, rootOnly, true, false),
              NUX::CADENGINE::BORDER_EXTRUDE_OK);
    EXPECT_EQ(rootOnly.fn(), out.fn() - crown.fn());

    // No border, no faces, bad parameters: nothing is built.
    EXPECT_EQ(NUX::CADENGINE::borderExtrudeAndSmooth(segtest::cylinder(2.0f, 2.0f), {0, 0, 0}, {0, 1, 0}, 5.0f, out, false,
                                                     false),
              NUX::CADENGINE::BORDER_EXTRUDE_NO_BORDER);
    EXPECT_EQ(out.fn(), 0u);
    EXPECT_EQ(NUX::CADENGINE::borderExtrudeAndSmooth(editMeshNode(), {0, 0, 0}, {0, 1, 0}, 5.0f, out, false, false),
              NUX::CADENGINE::BORDER_EXTRUDE_NO_FACES);
    EXPECT_EQ(NUX::CADENGINE::borderExtrudeAndSmooth(crown, {0, 0, 0}, {0, 0, 0}, 5.0f, out, false, false),
              NUX::CADENGINE::BORDER_EXTRUDE_BAD_INPUT);
    EXPECT_EQ(NUX::CADENGINE::borderExtrudeAndSmooth(crown, {0, 0, 0}, {0, 1, 0}, std::nanf(""), out, false, false),
              NUX::CADENGINE::BORDER_EXTRUDE_BAD_INPUT);
}

TEST(toothRoots, defaultRootsForEveryCrownKeepComputedCentres)
{
    toothSegmentationDescriptor r;
    r.teeth[3] = openCrown(3.0f, 7.0f, 3.0f, {-12, 0, 0});
    r.teeth[7] = openCrown(3.5f, 8.0f, 3.0f, {0, 0, 0});
    r.rotationCenters[7].RotationCenter = {5, 5, 5};
    r.rotationCenters[7].Perc = 20.0f;
    r.toothRoots[9] = segtest::box({1, 1, 1}); // no crown: its old root goes
    r.rotationCenters[9].RotationCenter = {1, 2, 3};
    r.roots[3].Length = 12.0f;
    buildDefaultRoots(r, 1);

    ASSERT_GT(r.toothRoots[3].fn(), r.teeth[3].fn());
    EXPECT_TRUE(closedAndOriented(r.toothRoots[3]));
    EXPECT_NEAR(r.toothRoots[3].getEditMesh()->computeBoundingBox().min.y, -12.0f, 1e-3f);
    EXPECT_EQ(r.rotationCenters[3].Type, 0);
    EXPECT_EQ(r.rotationCenters[3].Perc, 50.0f);
    EXPECT_LT(r.rotationCenters[3].RotationCenter.distance({-12, 3.5f, 0}), 1e-3f);
    EXPECT_GT(r.toothRoots[7].fn(), 0u);
    EXPECT_EQ(r.rotationCenters[7].RotationCenter, (point3f{5, 5, 5}));
    EXPECT_EQ(r.rotationCenters[7].Perc, 20.0f);
    EXPECT_EQ(r.toothRoots[9].fn(), 0u);
    EXPECT_EQ(r.rotationCenters[9].RotationCenter, (point3f{1, 2, 3}));

    // Moving the record carries the centres with the crowns.
    toothSegmentationDescriptor moved = r;
    const point3f t{2, -3, 4};
    moved.transform(1, matrix4f::translation(t));
    EXPECT_LT(moved.rotationCenters[3].RotationCenter.distance(r.rotationCenters[3].RotationCenter + t), 1e-3f);
    // Recomputed from the boxes with its own Type and Perc (20 % of the crown).
    EXPECT_LT(moved.rotationCenters[7].RotationCenter.distance(point3f{0, 1.6f, 0} + t), 1e-3f);
    // Without a crown mesh the stored centre moves with the record.
    EXPECT_EQ(moved.rotationCenters[9].RotationCenter, (point3f{1, 2, 3} + t));
}

TEST(toothRoots, manipulatorStateOfAToothSitsOnItsFrameAndCentre)
{
    toothSegmentationDescriptor r;
    r.localOrigo[6] = matrix4f::rotation({0, 0, 1}, float(std::numbers::pi / 6));
    r.rotationCenters[6].RotationCenter = {1, 2, 3};
    NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState state;
    state.current = {{9, 9, 9}};
    r.getToothManipulatorState(state, 6);
    const matrix4f m = state.getCurrentMatrix();
    EXPECT_LT(m.transformPoint({0, 0, 0}).distance({1, 2, 3}), 1e-5f);
    EXPECT_LT(m.transformVector({1, 0, 0}).distance(r.localOrigo[6].transformVector({1, 0, 0})), 1e-5f);
    EXPECT_EQ(state.reference.size(), 4u);

    r.getToothManipulatorState(state, 16);
    EXPECT_EQ(state.getCurrentMatrix(), matrix4f::identity());
}

// The crowns of a synthetic lower arch, cut out by their labels, each get a
// closed root reaching its length below the crown's border, and a centre on
// the crown's axis.
TEST(toothRoots, fixtureCrownsGetClosedRoots)
{
    using namespace NUX::fixtures;
    archParams params;
    params.seed = 3;
    params.targetTriangles = 30000;
    const archFixture arch = archGenerator(params).arch(jaw::lower);
    auto yUp = [](const vec3& v) { return point3f{float(v.x), float(v.z), float(-v.y)}; };
    toothSegmentationDescriptor r;
    std::vector<int> fdiOf(16, 0);
    for (std::size_t k = 0; k < arch.teeth.size() && k < 16; ++k) {
        const toothTruth& t = arch.teeth[k];
        const int i = t.fdi / 10 == 4 ? 8 - t.fdi % 10 : 7 + t.fdi % 10;
        fdiOf[i] = t.fdi;
        auto& m = *r.teeth[i].getEditMesh();
        std::vector<NUX::ulong32> map(arch.mesh.vertices.size(), 0xFFFFFFFFu);
        for (std::size_t f = 0; f < arch.mesh.faces.size(); ++f) {
            if (arch.mesh.labels[f] != t.fdi)
                continue;
            NUX::ulong32 v[3];
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t p = arch.mesh.faces[f][c];
                if (map[p] == 0xFFFFFFFFu)
                    map[p] = m.addVertex(yUp(arch.mesh.vertex(p)));
                v[c] = map[p];
            }
            m.addTriFace(v[0], v[1], v[2]);
        }
        // Frame rows: x vestibular to lingual, y the jaw axis's image (up).
        const point3f lingual = -yUp(t.buccal), up = yUp(t.occlusal);
        const point3f rows[3] = {lingual, up, lingual.cross(up)};
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c)
                r.localOrigo[i](a, c) = rows[a][c];
    }
    buildDefaultRoots(r, 1);
    for (int i = 0; i < 16; ++i) {
        if (fdiOf[i] == 0)
            continue;
        SCOPED_TRACE(fdiOf[i]);
        ASSERT_GT(r.toothRoots[i].fn(), r.teeth[i].fn());
        EXPECT_TRUE(closedAndOriented(r.toothRoots[i]));
        const meshBox crown = r.teeth[i].getEditMesh()->computeBoundingBox();
        const meshBox tooth = r.toothRoots[i].getEditMesh()->computeBoundingBox();
        EXPECT_GT(tooth.max.y - tooth.min.y, crown.max.y - crown.min.y + 4.0f);
        const point3f c = r.rotationCenters[i].RotationCenter;
        EXPECT_TRUE(c.y > crown.min.y && c.y < crown.max.y);
    }
}

namespace {

point3f yUpOf(const NUX::fixtures::vec3& v)
{
    return {float(v.x), float(v.z), float(-v.y)};
}

// The faces of `mesh` labelled `label`, in the jaw frame (y up).
editMeshNode labelledPart(const NUX::fixtures::fixtureMesh& mesh, int label)
{
    editMeshNode node;
    auto& m = *node.getEditMesh();
    std::vector<NUX::ulong32> map(mesh.vertices.size(), 0xFFFFFFFFu);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (mesh.labels[f] != label)
            continue;
        NUX::ulong32 v[3];
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t p = mesh.faces[f][c];
            if (map[p] == 0xFFFFFFFFu)
                map[p] = m.addVertex(yUpOf(mesh.vertex(p)));
            v[c] = map[p];
        }
        m.addTriFace(v[0], v[1], v[2]);
    }
    return node;
}

NUX::fixtures::meshAudit auditOf(const editMeshNode& node)
{
    NUX::fixtures::fixtureMesh f;
    const auto& m = *node.getEditMesh();
    for (NUX::ulong32 v = 0; v < m.vn(); ++v)
        f.vertices.push_back({m.vPos(v).x, m.vPos(v).y, m.vPos(v).z});
    for (NUX::ulong32 i = 0; i < m.fn(); ++i) {
        if (m.isFaceDeleted(i))
            continue;
        for (NUX::ulong32 k = 1; k + 1 < m.fVNum(i); ++k)
            f.faces.push_back({m.fV(i, 0), m.fV(i, k), m.fV(i, k + 1)});
    }
    f.removeUnusedVertices();
    return NUX::fixtures::meshAudit::of(f);
}

struct crownAndRoot {
    editMeshNode crown, root;
    point3f apex;
};

// Teeth of a synthetic arch with the roots the fixture grows under them.
std::vector<crownAndRoot> fixtureTeeth(NUX::fixtures::jaw which, const std::vector<int>& fdis)
{
    using namespace NUX::fixtures;
    archParams params;
    params.seed = 7;
    params.targetTriangles = 30000;
    const archGenerator generator(params);
    const archFixture arch = generator.arch(which);
    const rootsFixture roots = generator.roots(which, 20000);
    std::vector<crownAndRoot> out;
    for (int fdi : fdis) {
        crownAndRoot t;
        t.crown = labelledPart(arch.mesh, fdi);
        t.root = labelledPart(roots.mesh, fdi);
        for (const rootTruth& r : roots.roots)
            if (r.fdi == fdi)
                t.apex = yUpOf(r.apex);
        out.push_back(std::move(t));
    }
    return out;
}

} // namespace

// A crown with an imported root model (root Type 1) becomes one closed,
// manifold, outward-oriented tooth that reaches the root's apex, in either
// jaw (the root plane is placed from the other end of the border).
TEST(toothRoots, importedRootModelIsJoinedToTheCrown)
{
    struct jawCase {
        NUX::fixtures::jaw which;
        int jaw;
        std::vector<int> fdis;
    };
    const std::vector<jawCase> cases{{NUX::fixtures::jaw::lower, 1, {45, 36}},
                                     {NUX::fixtures::jaw::upper, 0, {11}}};
    for (const jawCase& c : cases)
        for (const crownAndRoot& t : fixtureTeeth(c.which, c.fdis)) {
            ASSERT_GT(t.crown.fn(), 100u);
            ASSERT_GT(t.root.fn(), 100u);
            modelDataBase model;
            model.meshes.push_back(t.root);
            editMeshNode tooth;
            buildToothRoot(9, 1, jawAxis(c.jaw), t.crown, model, matrix4f::identity(), 10.0f, tooth);
            ASSERT_GT(tooth.fn(), t.crown.fn() + t.root.fn());
            const NUX::fixtures::meshAudit audit = auditOf(tooth);
            EXPECT_TRUE(audit.isClosed()) << audit.borderEdges;
            EXPECT_EQ(audit.nonManifoldEdges, 0u);
            EXPECT_EQ(audit.misorientedEdges, 0u);
            EXPECT_EQ(audit.nonManifoldVertices, 0u);
            EXPECT_EQ(audit.components, 1u);
            EXPECT_GT(audit.signedVolume, 0.0);
            const meshBox box = tooth.getEditMesh()->computeBoundingBox();
            const meshBox crownBox = t.crown.getEditMesh()->computeBoundingBox();
            if (c.jaw == 1) {
                EXPECT_NEAR(box.min.y, t.apex.y, 0.5f);
                EXPECT_NEAR(box.max.y, crownBox.max.y, 1e-4f);
            } else {
                EXPECT_NEAR(box.max.y, t.apex.y, 0.5f);
                EXPECT_NEAR(box.min.y, crownBox.min.y, 1e-4f);
            }
        }
}

// Without crown merging the result is the root and the bridge, open along
// the crown's border; a closed crown, or an empty root model, gives nothing.
TEST(toothRoots, rootStitchingWithoutCrownAndItsFailures)
{
    const std::vector<crownAndRoot> teeth = fixtureTeeth(NUX::fixtures::jaw::lower, {45});
    const crownAndRoot& t = teeth.front();
    NUX::ORTHOENGINE::rootBorderStitchingComputation s;
    s.params.mergeCrown = false;
    editMeshNode out;
    ASSERT_EQ(s.exec({0, 1, 0}, t.crown, t.root, out), NUX::ORTHOENGINE::ROOT_BORDER_STITCHING_OK);
    const NUX::fixtures::meshAudit audit = auditOf(out);
    EXPECT_EQ(audit.borderLoops, 1u);
    EXPECT_TRUE(audit.isCleanManifold());
    // Its border is the crown's border, point for point.
    std::vector<std::vector<NUX::ulong32>> crownLoops, outLoops;
    editMeshNode crown = t.crown;
    NUX::MESH::ALGO::HOLEFILLING::trivialHoleFilling(crown, crownLoops);
    NUX::MESH::ALGO::HOLEFILLING::trivialHoleFilling(out, outLoops);
    ASSERT_EQ(crownLoops.size(), 1u);
    ASSERT_EQ(outLoops.size(), 1u);
    ASSERT_EQ(outLoops[0].size(), crownLoops[0].size());
    std::set<std::tuple<float, float, float>> crownBorder;
    for (NUX::ulong32 v : crownLoops[0])
        crownBorder.emplace(crown.vPos(v).x, crown.vPos(v).y, crown.vPos(v).z);
    for (NUX::ulong32 v : outLoops[0])
        EXPECT_EQ(crownBorder.count({out.vPos(v).x, out.vPos(v).y, out.vPos(v).z}), 1u);

    editMeshNode untouched = t.crown;
    const editMeshNode closed = segtest::cylinder(2.0f, 2.0f);
    EXPECT_EQ(s.exec({0, 1, 0}, closed, t.root, untouched), NUX::ORTHOENGINE::ROOT_BORDER_STITCHING_NO_BORDER);
    EXPECT_EQ(untouched.fn(), t.crown.fn());

    editMeshNode tooth = t.crown;
    buildToothRoot(2, 1, jawAxis(1), t.crown, modelDataBase(), matrix4f::identity(), 10.0f, tooth);
    EXPECT_EQ(tooth.fn(), 0u);
}

// The stitching's parameter record starts with the values the root builder
// relies on.
TEST(toothRoots, rootStitchingParameterDefaults)
{
    const NUX::ORTHOENGINE::rootBorderStitchingComputation stitching;
    const auto& p = stitching.params;
    EXPECT_EQ(p.axis.x, 0.0f);
    EXPECT_EQ(p.axis.y, 1.0f);
    EXPECT_EQ(p.axis.z, 0.0f);
    EXPECT_EQ(p.selectionRings, 5u);
    EXPECT_EQ(p.smoothBeforeRefine, 20u);
    EXPECT_EQ(p.smoothAfterRefine, 5u);
    EXPECT_EQ(p.refineEdgeLength, 0.3f);
    EXPECT_EQ(p.stitchParameter, 10.0f);
    EXPECT_TRUE(p.mergeCrown);
    EXPECT_FALSE(p.debugColours);
    EXPECT_EQ(p.toothIndex, 0);
}

// The jaw mesh holds the base's faces in the base colour followed by every
// tooth's faces, moved by its matrix, in the teeth colour.
TEST(toothRoots, jawMeshHoldsEveryToothInItsColour)
{
    const NUX::MESH::vertexColor gum{200, 100, 100, 255}, teeth{250, 250, 240, 255};
    const editMeshNode base = segtest::box({20, 2, 10}, matrix4f::identity(), {0, -4, 0});
    std::vector<editMeshNode> crowns;
    std::vector<matrix4f> matrices;
    for (int k = 0; k < 4; ++k) {
        crowns.push_back(openCrown(2.0f + 0.5f * k, 6.0f, 2.0f, {0, 0, 0}));
        matrices.push_back(matrix4f::rotation({0, 1, 0}, 0.3f * float(k)) *
                           matrix4f::translation({-12.0f + 8.0f * float(k), 0, 3}));
    }
    std::vector<const editMeshNode*> list;
    for (const editMeshNode& c : crowns)
        list.push_back(&c);

    struct variant {
        bool withBase;
        std::size_t teeth;
    } variants[] = {{true, 4}, {false, 4}, {true, 0}};
    for (const variant& v : variants) {
        SCOPED_TRACE(testing::Message() << v.withBase << " " << v.teeth);
        editMeshNode jaw = segtest::box({1, 1, 1}); // replaced whole
        const std::vector<const editMeshNode*> some(list.begin(), list.begin() + long(v.teeth));
        buildJawMeshNode(v.withBase ? &base : nullptr, some, matrices, jaw, gum, teeth);
        const auto& m = *jaw.getEditMesh();
        NUX::ulong32 f = 0;
        auto expectPart = [&](const editMeshNode& part, const matrix4f& M, const NUX::MESH::vertexColor& colour) {
            const auto& p = *part.getEditMesh();
            for (NUX::ulong32 g = 0; g < p.fn(); ++g, ++f) {
                ASSERT_LT(f, m.fn());
                ASSERT_EQ(m.F2VNUM(f), p.F2VNUM(g));
                for (NUX::ulong32 i = 0; i < p.F2VNUM(g); ++i) {
                    const NUX::ulong32 w = m.F2V(f, i);
                    ASSERT_LT(m.vPos(w).distance(M.transformPoint(p.vPos(p.F2V(g, i)))), 1e-4f);
                    ASSERT_EQ(m.vCol(w, m.getVertexColorLayer()), colour);
                }
            }
        };
        if (v.withBase)
            expectPart(base, matrix4f::identity(), gum);
        for (std::size_t k = 0; k < v.teeth; ++k)
            expectPart(crowns[k], matrices[k], teeth);
        EXPECT_EQ(f, m.fn());
        EXPECT_TRUE(m.hasVC());
    }
}
