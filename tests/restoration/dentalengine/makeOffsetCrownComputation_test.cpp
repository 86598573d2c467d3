/*
 * Takes a synthetic stump through the steps that lead to the outer crown shell and measures each
 * result geometrically. The trim moves the die surface slightly outwards, the insertion direction
 * is derived from the trimmed die, and the crown computation then fills a descriptor with inner
 * surface, border band and outer surface, in that order. The helpers at the top measure distances
 * independently of the library and weld the parts, so the tests can judge thickness and
 * closedness. Undercut removal and mill compensation are also tested on their own.
 */
#include "restoration/dentalengine/makeOffsetCrownComputation.h"

#include "framework_types/cad/millCompensation.h"
#include "framework_types/cad/undercutRemoval.h"
#include "platform/os/osEvent.h"
#include "tests/restoration/restorationFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

using namespace NUX::DENTALENGINE;
using NUX::MESH::EDITING::editMeshNode;
using NUX::MESH::point3f;
using restorationFixtures::preparedStump;

namespace {

float dot(point3f a, point3f b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float length(point3f a)
{
    return std::sqrt(dot(a, a));
}

float angleDeg(point3f a, point3f b)
{
    // Rounding can push the quotient just past 1 for parallel vectors, and acos would then return
    // NaN. Neither vector may have zero length.
    const float c = std::clamp(dot(a, b) / (length(a) * length(b)), -1.0f, 1.0f);
    return std::acos(c) * 180.0f / 3.14159265f;
}

// Distance from p to triangle abc.
float pointTriangle(point3f p, point3f a, point3f b, point3f c)
{
    // Finds which part of the triangle is nearest to p: a corner, an edge or the inside. d1 to d6
    // are the dot products of ab and ac with the vectors from a, b and c to p; their signs rule
    // out one region after another, and the first match returns.
    const point3f ab = b - a, ac = c - a, ap = p - a;
    const float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return length(ap);
    const point3f bp = p - b;
    const float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return length(bp);
    // Not positive when p lies on or beyond the line through a and b. With a (0,0,0), b (2,0,0), c
    // (0,2,0) and p (1,-1,0): d1 = 2, d2 = -2, d3 = -2, d4 = -2, so vc = -8. The foot lies at 2 /
    // (2 + 2) = 0.5 along ab, and the distance is 1.
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return length(p - (a + ab * (d1 / (d1 - d3))));
    const point3f cp = p - c;
    const float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return length(cp);
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return length(p - (a + ac * (d2 / (d2 - d6))));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return length(p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))));
    // The nearest point is inside the triangle, and va, vb, vc are its corner weights before
    // scaling. In the same triangle, p (0.5,0.5,3) gives va = 8, vb = 4, vc = 4, so the foot is a
    // + ab / 4 + ac / 4 = (0.5,0.5,0) and the distance is 3.
    const float denom = 1.0f / (va + vb + vc);
    return length(p - (a + ab * (vb * denom) + ac * (vc * denom)));
}

float distanceToSurface(point3f p, const editMeshNode& node)
{
    // Measures against every live face, without sign: the result does not tell inside from
    // outside. A mesh with no live face gives 1e30.
    const auto& m = *node.getEditMesh();
    float best = 1e30f;
    for (NUX::ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        // Splits a polygon into a fan from its corner 0, a quad into (0,1,2) and (0,2,3). This
        // covers the face properly only if it is convex.
        for (NUX::ulong32 k = 1; k + 1 < m.F2VNUM(f); ++k)
            best = std::min(best, pointTriangle(p, m.vPos(m.F2V(f, 0)), m.vPos(m.F2V(f, k)), m.vPos(m.F2V(f, k + 1))));
    }
    return best;
}

// The meshes joined, vertices at bit-identical positions welded.
NUX::fixtures::fixtureMesh weld(std::initializer_list<const editMeshNode*> parts)
{
    NUX::fixtures::fixtureMesh out;
    std::map<std::array<std::uint32_t, 3>, std::uint32_t> index;
    for (const editMeshNode* part : parts) {
        const auto f = restorationFixtures::toFixture(*part);
        // Translates the vertex numbers of this part to those of the joined mesh; it starts anew
        // for each part, while index spans all of them.
        std::vector<std::uint32_t> map;
        for (const auto& v : f.vertices) {
            std::array<std::uint32_t, 3> key;
            std::memcpy(key.data(), &v, sizeof(key));
            // emplace leaves an existing entry alone, so a position met before yields the number
            // it got the first time and no second vertex is added.
            auto [it, fresh] = index.emplace(key, std::uint32_t(out.vertices.size()));
            if (fresh)
                out.vertices.push_back(v);
            map.push_back(it->second);
        }
        for (const auto& t : f.faces)
            out.faces.push_back({map[t[0]], map[t[1]], map[t[2]]});
    }
    return out;
}

// The die after the margin-line step: its finalized trim.
editMeshNode trimmedDie(const restorationFixtures::stump& s)
{
    makeFinalizeTrimComputation trim;
    editMeshNode input = s.mesh;
    trim.Input = &input;
    trim.exec();
    EXPECT_EQ(trim.Status, 0);
    return trim.Result;
}

struct crownRun {
    offsetCrownDescriptor crown;
    point3f direction;
};

// Runs the whole chain on one stump, with the drill diameter and minimum thickness as the only
// free parameters. Failures inside are recorded but do not stop it, so callers check that the
// meshes are not empty.
crownRun runCrown(const restorationFixtures::stump& s, float drill, float minThickness)
{
    crownRun run;
    makeInsertionDirectionComputation id;
    editMeshNode die = trimmedDie(s);
    id.Input = &die;
    id.exec();
    EXPECT_EQ(id.Status, 0);
    run.direction = id.Direction;

    auto& c = run.crown;
    c.Interface.PreparationMesh = die;
    c.Interface.InsertionDirection = id.Direction;
    c.Interface.CementGapThickness = 0.08f;
    c.Interface.CementGapStart = 1.0f;
    c.Interface.DrillDiameter = drill;
    c.Border.HorizCrownBorder = 0.2f;
    c.Border.AngledCrownBorder = 0.3f;
    c.Border.AngleBorder = 60.0f;
    c.Border.VerticalCrownBorder = 0.0f;
    c.Border.InsertionDirection = id.Direction;
    c.Offset.Distance = minThickness;

    makeOffsetCrownComputation computation;
    // The computation writes straight into run.crown through this pointer; the returned run
    // therefore carries all three surfaces.
    computation.mOffsetCrown = &c;
    computation.execCrownBottomPreparation();
    EXPECT_EQ(computation.Status, 0);
    computation.computeBorder();
    computation.computeOffsetAndStitch();
    return run;
}

} // namespace

TEST(makeFinalizeTrimComputation, movesEveryVertexByTheOffsetAlongItsNormal)
{
    const auto s = preparedStump();
    makeFinalizeTrimComputation trim;
    NUX::OS::event done(false, true);
    trim.doneEvent = &done;
    // Without an input the run ends with Status 1 but still sets the event, so a thread waiting on
    // it is not left hanging.
    trim.exec();
    EXPECT_EQ(trim.Status, 1);
    EXPECT_TRUE(done.isSet());

    editMeshNode input = s.mesh;
    trim.Input = &input;
    trim.exec();
    ASSERT_EQ(trim.Status, 0);
    ASSERT_EQ(trim.Result.vn(), input.vn());
    for (NUX::ulong32 v = 0; v < input.vn(); ++v) {
        const point3f d = trim.Result.vPos(v) - input.vPos(v);
        ASSERT_NEAR(length(d), 0.001f, 1e-5f) << v;
        // Outwards: the die is convex about its axis.
        const point3f radial = input.vPos(v) - s.axis * dot(input.vPos(v), s.axis);
        // Close to the axis the radial part is too short to tell outwards from inwards, so these
        // vertices are passed over.
        if (length(radial) > 0.5f) {
            EXPECT_GT(dot(d, radial), 0.0f) << v;
        }
    }
    EXPECT_EQ(restorationFixtures::audit(trim.Result).borderLoops, 1u);
}

TEST(makeInsertionDirectionComputation, followsTheStumpAxis)
{
    // Opposite axes are both included, so a direction that ignores the mesh cannot pass. The
    // origin lies away from zero to show that the position of the die does not matter.
    for (point3f axis : {point3f(0, 0, 1), point3f(0, 1, 0), point3f(0, -1, 0), point3f(0.3f, 1, 0.2f),
                         point3f(-0.5f, -0.2f, 1)}) {
        const auto s = preparedStump(axis, {1, 2, 3});
        editMeshNode die = trimmedDie(s);
        makeInsertionDirectionComputation id;
        id.Input = &die;
        id.exec();
        ASSERT_EQ(id.Status, 0);
        // The crown moves onto the die against its axis.
        EXPECT_LT(angleDeg(id.Direction, s.axis * -1.0f), 5.0f) << axis.x << " " << axis.y << " " << axis.z;
        EXPECT_NEAR(length(id.Direction), 1.0f, 1e-4f);
    }
    // A second, smaller border loop (a hole in the side wall) is not the margin.
    auto holed = preparedStump({0, 1, 0});
    // The rings have 48 vertices, with two triangles between neighbouring columns, so face 2 * 48
    // * 8 + 10 = 778 lies well up the wall. Removing it opens a loop of its own, apart from the
    // margin.
    holed.mesh.getEditMesh()->deleteFace(2 * 48 * 8 + 10);
    holed.mesh.getEditMesh()->computeEVEF();
    ASSERT_EQ(restorationFixtures::audit(holed.mesh).borderLoops, 2u);
    makeInsertionDirectionComputation two;
    two.Input = &holed.mesh;
    two.exec();
    ASSERT_EQ(two.Status, 0);
    EXPECT_LT(angleDeg(two.Direction, point3f(0, -1, 0)), 5.0f);

    makeInsertionDirectionComputation none;
    none.exec();
    EXPECT_EQ(none.Status, 1);
    // A closed mesh has no border loop: no result, Direction as constructed.
    auto closed = preparedStump();
    // Closes the margin with a single polygon over the first ring, vertices 47 down to 0. The loop
    // condition compares before it decrements, so the unsigned counter can count down through 0.
    closed.mesh.getEditMesh()->addPolyFace([&] {
        std::vector<NUX::ulong32> cap;
        for (NUX::ulong32 k = 48; k-- > 0;)
            cap.push_back(k);
        return cap;
    }());
    closed.mesh.getEditMesh()->computeEVEF();
    makeInsertionDirectionComputation noLoop;
    noLoop.Input = &closed.mesh;
    noLoop.exec();
    EXPECT_EQ(noLoop.Status, 2);
    // The zero vector is no usable direction; a caller has to look at Status before taking it.
    EXPECT_EQ(noLoop.Direction, point3f(0, 0, 0));
}

TEST(makeOffsetCrownComputation, crownOnAPreparedStumpIsAClosedShellOfMinimumThickness)
{
    const float minThickness = 0.6f;
    const auto s = preparedStump({0.2f, -1, 0.1f}, {5, 0, -2});
    crownRun run = runCrown(s, 0.8f, minThickness);
    const auto& c = run.crown;
    ASSERT_GT(c.Interface.InterfaceMesh.fn(), 0u);
    ASSERT_GT(c.Border.BorderMesh.fn(), 0u);
    ASSERT_GT(c.Offset.OffsetMesh.fn(), 0u);
    EXPECT_LT(angleDeg(run.direction, s.axis * -1.0f), 5.0f);

    // Margin band on the die, the rest a cement gap away from it (drill
    // compensation only widens the gap).
    const editMeshNode die = trimmedDie(s);
    const auto& inner = *c.Interface.InterfaceMesh.getEditMesh();
    int onDie = 0, gapped = 0;
    for (NUX::ulong32 v = 0; v < inner.vn(); ++v) {
        const float d = distanceToSurface(inner.vPos(v), die);
        const float height = dot(inner.vPos(v) - s.origin, s.axis);
        // The cement gap starts around 1.0 from the margin. Heights from 0.5 to 1.5 are the
        // transition and are left unchecked; below, the surface must lie on the die, above, it
        // must keep nearly the full gap of 0.08.
        if (height < 0.5f) {
            EXPECT_LT(d, 1e-3f) << "margin band vertex " << v;
            ++onDie;
        } else if (height > 1.5f) {
            EXPECT_GT(d, 0.07f) << "vertex " << v;
            ++gapped;
        }
    }
    // Both zones must have been met, or the distance checks above would have passed on nothing.
    EXPECT_GT(onDie, 0);
    EXPECT_GT(gapped, 0);
    // The inner surface faces the die.
    editMeshNode facing = c.Interface.InterfaceMesh;
    // Done on a copy because the descriptor is const here and the normals are stored in the node.
    facing.computeVertexFaceNormalizedNormals(true);
    for (NUX::ulong32 v = 0; v < inner.vn(); ++v) {
        const point3f p = inner.vPos(v) - s.origin;
        const point3f radial = p - s.axis * dot(p, s.axis);
        if (length(radial) > 1.0f) {
            // Radial points away from the axis, so a negative product means that the normal looks
            // inwards, at the die. The welded shell needs this: the inner surface bounds the crown
            // material from the other side.
            ASSERT_LT(dot(facing.vNor(v), radial), 0.0f) << v;
        }
    }

    // Inner surface, border band and outer surface weld into one closed,
    // outward-oriented manifold.
    const auto shell = weld({&c.Interface.InterfaceMesh, &c.Border.BorderMesh, &c.Offset.OffsetMesh});
    const auto a = NUX::fixtures::meshAudit::of(shell);
    EXPECT_TRUE(a.isClosed()) << a.borderEdges << " border edges";
    EXPECT_TRUE(a.isCleanManifold()) << a.nonManifoldEdges << " " << a.misorientedEdges << " "
                                     << a.nonManifoldVertices << " " << a.degenerateFaces;
    EXPECT_EQ(a.components, 1u);
    EXPECT_GT(a.signedVolume, 0.0);

    // The outer surface keeps the minimum thickness over the inner one away
    // from the rim, where the border band takes over.
    float thinnest = 1e30f;
    const auto& outer = *c.Offset.OffsetMesh.getEditMesh();
    for (NUX::ulong32 v = 0; v < outer.vn(); ++v)
        if (dot(outer.vPos(v) - s.origin, s.axis) > 1.5f)
            thinnest = std::min(thinnest, distanceToSurface(outer.vPos(v), c.Interface.InterfaceMesh));
    // For a minimum thickness of 0.6 the thinnest place has to lie between 0.57 and 0.72. The
    // upper limit catches a shell that is thick enough only because it stands off too far
    // everywhere.
    EXPECT_GE(thinnest, 0.95f * minThickness);
    EXPECT_LE(thinnest, 1.2f * minThickness);
}

TEST(makeOffsetCrownComputation, descriptorlessRunsAndEmptyPreparation)
{
    makeOffsetCrownComputation computation;
    // With no descriptor set, the preparation reports Status 1 and the two later calls must return
    // without touching anything.
    computation.execCrownBottomPreparation();
    EXPECT_EQ(computation.Status, 1);
    computation.computeBorder();
    computation.computeOffsetAndStitch();

    offsetCrownDescriptor crown;
    computation.mOffsetCrown = &crown;
    computation.execCrownBottomPreparation();
    // An empty preparation mesh is not reported as an error: Status is 0 and the surfaces just
    // stay empty. Callers have to test the face count as well.
    EXPECT_EQ(computation.Status, 0);
    EXPECT_EQ(crown.Interface.InterfaceMesh.fn(), 0u);
    computation.computeBorder();
    computation.computeOffsetAndStitch();
    EXPECT_EQ(crown.Border.BorderMesh.fn(), 0u);
}

TEST(makeOffsetCrownComputation, undercutRemovalKeepsTheMarginBandUnlessAsked)
{
    // Widening towards the top: the whole side is an overhang.
    const auto s = preparedStump({0, 0, 1}, {0, 0, 0}, 2.5f, 4.0f, -8.0f);
    for (bool nearMargin : {false, true}) {
        offsetCrownDescriptor crown;
        crown.Interface.PreparationMesh = s.mesh;
        crown.Interface.InsertionDirection = {0, 0, -1};
        crown.Interface.CementGapThickness = 0.05f;
        crown.Interface.CementGapStart = 0.6f;
        crown.Interface.RemoveUndercuts = true;
        crown.Interface.RemoveUndercutsNearMargin = nearMargin;
        // Differs from crown in RemoveUndercuts alone, so any vertex that ends up elsewhere was
        // moved by the block-out.
        offsetCrownDescriptor plain = crown;
        plain.Interface.RemoveUndercuts = false;
        makeOffsetCrownComputation a, b;
        a.mOffsetCrown = &crown;
        b.mOffsetCrown = &plain;
        a.execCrownBottomPreparation();
        b.execCrownBottomPreparation();
        const auto& blocked = *crown.Interface.InterfaceMesh.getEditMesh();
        const auto& open = *plain.Interface.InterfaceMesh.getEditMesh();
        // The loop compares vertices by index, which makes sense only if both runs keep the same
        // numbering.
        ASSERT_EQ(blocked.vn(), open.vn());
        int bandMoved = 0, sideMoved = 0;
        for (NUX::ulong32 v = 0; v < blocked.vn(); ++v) {
            const bool moved = length(blocked.vPos(v) - open.vPos(v)) > 1e-4f;
            // The stump stands upright on z, so z is the height over the margin. Below 0.3 a
            // vertex is well inside the 0.6 band; the zone is judged by the unblocked surface, as
            // blocking may shift the other one.
            if (open.vPos(v).z < 0.3f)
                bandMoved += moved ? 1 : 0;
            else if (open.vPos(v).z < 3.0f)
                sideMoved += moved ? 1 : 0;
        }
        // More than 192 vertices, which is more than four full rings of 48.
        EXPECT_GT(sideMoved, 48 * 4) << nearMargin;
        if (nearMargin)
            EXPECT_GT(bandMoved, 0);
        else
            EXPECT_EQ(bandMoved, 0);
    }
}

TEST(undercutRemoval, blockOutLeavesNoOverhang)
{
    // A die that widens towards its top: every side vertex is in undercut.
    const auto s = preparedStump({0, 0, 1}, {0, 0, 0}, 2.5f, 4.0f, -8.0f);
    std::vector<std::uint8_t> flags;
    ASSERT_TRUE(NUX::CADENGINE::undercutRemoval::markVertexInUdercut(s.mesh, s.axis, flags));
    // More than ten full rings of the side wall have to be marked.
    EXPECT_GT(std::count(flags.begin(), flags.end(), 1), 48 * 10);
    std::vector<point3f> positions;
    ASSERT_TRUE(NUX::CADENGINE::undercutRemoval::removeUndercuts(s.mesh, s.axis, positions));
    editMeshNode blocked = s.mesh;
    for (NUX::ulong32 v = 0; v < blocked.vn(); ++v)
        blocked.vPos(v) = positions[v];
    // No side vertex now lies inside the wall above it.
    const auto radius = [&](NUX::ulong32 v) { return std::hypot(positions[v].x, positions[v].y); };
    // Vertex v + 48 sits in the same column one ring higher. A lower vertex must be at least as
    // far out as the one above it, otherwise a crown pulled off along the axis would catch there.
    for (NUX::ulong32 v = 0; v < 48 * 16; ++v)
        EXPECT_GE(radius(v) + 1e-4f, radius(v + 48)) << v;
    // A zero vector gives no direction to look for undercuts along and is refused.
    EXPECT_FALSE(NUX::CADENGINE::undercutRemoval::removeUndercuts(s.mesh, {0, 0, 0}, positions));
}

TEST(millCompensation, sharpDieEdgesMoveOutFlatWallsStay)
{
    const auto s = preparedStump();
    editMeshNode die = s.mesh;
    // Needed by the check below, which measures the shift of a vertex against its normal.
    die.computeVertexFaceNormalizedNormals(true);
    std::vector<point3f> positions;
    std::vector<std::uint8_t> flags;
    // A tool wider than the die's top curvature cannot follow it.
    ASSERT_TRUE(NUX::CADENGINE::millCompensation().compensate(die, 4.0f, positions, flags));
    int moved = 0;
    for (NUX::ulong32 v = 0; v < die.vn(); ++v) {
        // The flags and the positions have to agree: an unflagged vertex keeps its position
        // exactly, and a flagged one moves out of the die, leaving room for the tool.
        if (!flags[v]) {
            EXPECT_EQ(positions[v], die.vPos(v));
            continue;
        }
        ++moved;
        EXPECT_GT(dot(positions[v] - die.vPos(v), die.vNor(v)), 0.0f);
    }
    EXPECT_GT(moved, 0);
    EXPECT_FALSE(NUX::CADENGINE::millCompensation().compensate(die, 0.0f, positions, flags));
    // A diameter of 0 is refused, and the positions left from the earlier call are cleared so that
    // they cannot be mistaken for a result.
    EXPECT_TRUE(positions.empty());
}
