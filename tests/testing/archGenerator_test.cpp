/*
 * Checks generated dental arches, single crowns and root models against the ground truth that
 * comes with them. The tests set parameters, let an archGenerator build a fixture, and then audit
 * its mesh for topology and compare its labels, margins, tooth frames and contacts with the
 * recorded values. Tests that need only the default shapes share meshes built once by cached,
 * while the others generate their own variant. Lengths are mostly judged in multiples of the
 * fixture's grid step, because a mesh cannot follow the ideal shape more closely than its
 * sampling.
 */
#include "tests/testing/fixtureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace fixtureTest;

// Sets the kind and the triangle target and leaves the other parameters at their defaults, so a
// test has to name only what it changes.
archParams smallParams(archKind kind, int triangles = 15000)
{
    archParams p;
    p.kind = kind;
    p.targetTriangles = triangles;
    return p;
}

// The upper and lower arch made by one generator.
struct generated {
    archFixture upper, lower;
};

// Builds the meshes on the first call and returns references that stay valid for the rest of the
// run. The first call pays for both kinds, whichever is asked for. The meshes are shared between
// tests, hence const.
const generated& cached(archKind kind)
{
    static const generated model = [] {
        archGenerator g(smallParams(archKind::model));
        return generated{g.arch(jaw::upper), g.arch(jaw::lower)};
    }();
    static const generated scan = [] {
        archGenerator g(smallParams(archKind::scan));
        return generated{g.arch(jaw::upper), g.arch(jaw::lower)};
    }();
    return kind == archKind::model ? model : scan;
}

void expectOutwardCrowns(const archFixture& a)
{
    for (const auto& t : a.teeth) {
        vec3 n;
        for (std::size_t f = 0; f < a.mesh.faces.size(); ++f) {
            if (a.mesh.labels[f] == t.fdi) {
                n += a.mesh.faceNormal(f);
            }
        }
        EXPECT_GT(dot(normalized(n), t.occlusal), 0.2) << "tooth " << t.fdi << " faces point inwards";
    }
}

TEST(archGenerator, modelIsClosedManifoldAndOutward)
{
    for (const auto* a : {&cached(archKind::model).upper, &cached(archKind::model).lower}) {
        const auto audit = meshAudit::of(a->mesh);
        EXPECT_TRUE(audit.isCleanManifold());
        EXPECT_TRUE(audit.isClosed());
        EXPECT_EQ(audit.components, 1u);
        EXPECT_EQ(audit.unusedVertices, 0u);
        EXPECT_GT(audit.signedVolume, 5000.0); // mm^3, outward normals
        expectOutwardCrowns(*a);
    }
}

TEST(archGenerator, scanHasOneOpenBorder)
{
    for (const auto* a : {&cached(archKind::scan).upper, &cached(archKind::scan).lower}) {
        const auto audit = meshAudit::of(a->mesh);
        EXPECT_TRUE(audit.isCleanManifold());
        EXPECT_EQ(audit.borderLoops, 1u);
        EXPECT_EQ(audit.components, 1u);
        expectOutwardCrowns(*a);
        // The border runs along the gingiva, beyond every margin seen from the teeth.
        const double towardsGum = a->which == jaw::upper ? 1.0 : -1.0;
        // Counts how many faces use an edge. The smaller index goes first so that neighbouring
        // faces, which run along their shared edge in opposite directions, hit the same key: (0,
        // 1, 2) and (2, 1, 3) both count {1, 2}. An edge counted once lies on the border.
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
        for (const auto& f : a->mesh.faces) {
            for (int k = 0; k < 3; ++k) {
                ++uses[{std::min(f[k], f[(k + 1) % 3]), std::max(f[k], f[(k + 1) % 3])}];
            }
        }
        // Multiplying z by towardsGum makes larger values mean further into the gum in both jaws.
        // The smallest border value can then be compared with the largest margin value.
        double innermostBorder = 1e9, outermostMargin = -1e9;
        for (const auto& [edge, n] : uses) {
            if (n == 1) {
                innermostBorder = std::min(innermostBorder, towardsGum * a->mesh.vertex(edge.first).z);
            }
        }
        for (const auto& t : a->teeth) {
            for (const auto& m : t.margin) {
                outermostMargin = std::max(outermostMargin, towardsGum * m.z);
            }
        }
        // The border point nearest to the teeth still lies more than 3 mm beyond the deepest
        // margin sample.
        EXPECT_GT(innermostBorder, outermostMargin + 3.0);
    }
}

TEST(archGenerator, labelsFollowTheCrowns)
{
    // One arch of either kind and either jaw, so two meshes cover both choices.
    for (const auto* a : {&cached(archKind::model).upper, &cached(archKind::scan).lower}) {
        ASSERT_EQ(a->mesh.labels.size(), a->mesh.faces.size());
        ASSERT_EQ(a->teeth.size(), 14u);
        // Label 0 is the gum; the other labels are tooth numbers.
        std::set<int> expected{0};
        for (const auto& t : a->teeth) {
            expected.insert(t.fdi);
        }
        std::set<int> seen(a->mesh.labels.begin(), a->mesh.labels.end());
        // Comparing sets catches both a tooth without faces and a label that belongs to no tooth.
        EXPECT_EQ(seen, expected);
        for (const auto& t : a->teeth) {
            const fixtureMesh part = withLabel(a->mesh, t.fdi);
            EXPECT_EQ(meshAudit::of(part).components, 1u) << "tooth " << t.fdi << " is not one patch";
            // Half the diagonal of the tooth's box, plus one grid step for the sampling. A box of
            // 6 x 6 x 7 has a diagonal of 11, so the limit is 5.5 plus the step.
            const double reach = 0.5 * length(t.size) + a->gridStep;
            for (const auto& v : part.vertices) {
                ASSERT_LT(distance(v.toDouble(), t.centre), reach) << "tooth " << t.fdi;
            }
        }
        EXPECT_EQ(meshAudit::of(withLabel(a->mesh, 0)).components, 1u) << "gingiva is not one patch";
    }
}

TEST(archGenerator, teethAreSizedAndFramedByPosition)
{
    const auto& upper = cached(archKind::model).upper;
    const auto& lower = cached(archKind::model).lower;
    const auto* u11 = upper.tooth(11);
    const auto* u16 = upper.tooth(16);
    const auto* l41 = lower.tooth(41);
    // tooth returns null for a tooth the arch does not have, so the pointers are checked before
    // they are used.
    ASSERT_TRUE(u11 && u16 && l41);
    EXPECT_NEAR(u11->size.x, 8.6, 0.6);
    EXPECT_NEAR(u16->size.x, 10.2, 0.7);
    EXPECT_LT(l41->size.x, u11->size.x);
    EXPECT_EQ(u16->type, toothType::molar);
    EXPECT_LT(u11->occlusal.z, -0.99); // upper teeth point down
    EXPECT_GT(l41->occlusal.z, 0.99);
    for (const auto* a : {&upper, &lower}) {
        for (const auto& t : a->teeth) {
            EXPECT_NEAR(length(t.mesial), 1, 1e-9);
            EXPECT_NEAR(dot(t.mesial, t.buccal), 0, 1e-9);
            EXPECT_NEAR(dot(t.mesial, t.occlusal), 0, 1e-9);
            // Mesial points to the midline, buccal away from the arch's inside.
            const double side = t.centre.x > 0 ? 1 : -1;
            // The sign folds both sides into one check: a tooth at x = -20 has side -1, and a
            // mesial x of 0.5 gives -0.5, which points to the midline.
            EXPECT_LE(side * t.mesial.x, 1e-9) << t.fdi;
            // The point (0, -30) serves as the inside of the arch; buccal must point away from it,
            // and height is ignored.
            EXPECT_GT(dot(t.buccal, vec3(t.centre.x, t.centre.y + 30, 0)), 0) << t.fdi;
            // Quadrants: 1/4 on the patient's right (x < 0), 2/3 on the left.
            const int q = t.fdi / 10;
            // The tens digit is the quadrant and the units digit the place in it: 26 is place 6 in
            // quadrant 2, so its x must be positive.
            EXPECT_EQ(q == 2 || q == 3, t.centre.x > 0) << t.fdi;
        }
    }
}

TEST(archGenerator, marginLiesWhereCrownMeetsGum)
{
    archParams p = smallParams(archKind::scan);
    p.gridStep = 0.6; // the crease between crown and gum needs a fine sampling
    const auto a = archGenerator(p).arch(jaw::lower);
    const double reach = 1.5 * a.gridStep;
    // The third argument limits a grid to the vertices of one label: all holds the whole mesh and
    // gum only label 0.
    const vertexGrid all(a.mesh, reach), gum(a.mesh, reach, 0);
    for (const auto& t : a.teeth) {
        ASSERT_GE(t.margin.size(), 24u);
        const vertexGrid tooth(a.mesh, reach, t.fdi);
        int onBoundary = 0;
        for (const auto& p : t.margin) {
            EXPECT_LT(all.nearest(p), 1.25 * a.gridStep) << "tooth " << t.fdi;
            // A sample counts when a tooth vertex and a gum vertex are both within reach, which
            // puts it at the change of label.
            onBoundary += tooth.nearest(p) < reach && gum.nearest(p) < reach ? 1 : 0;
        }
        // One sample in ten may miss, since next to a contact the margin can run along the
        // neighbouring crown instead of the gum. For 24 samples the limit is 21.6, cut to 21.
        EXPECT_GE(onBoundary, static_cast<int>(0.9 * t.margin.size())) << "tooth " << t.fdi;
        // Closed loop around the tooth: it turns once about the occlusal axis.
        double turn = 0;
        for (std::size_t k = 0; k < t.margin.size(); ++k) {
            // Removes the part along the occlusal axis, so the angles are measured in the plane
            // across the tooth.
            auto flat = [&](const vec3& v) { return v - t.occlusal * dot(v, t.occlusal); };
            const vec3 a0 = flat(t.margin[k] - t.centre), a1 = flat(t.margin[(k + 1) % t.margin.size()] - t.centre);
            // The signed angle between successive samples seen from the centre. With 24 evenly
            // spaced samples the steps are 15 degrees and add up to a full turn; a loop that does
            // not enclose the centre adds up to zero.
            turn += std::atan2(dot(cross(a0, a1), t.occlusal), dot(a0, a1));
        }
        // The loop may run either way round, so only the size of the turn is compared.
        EXPECT_NEAR(std::fabs(turn), 2 * 3.14159265358979, 0.1) << "tooth " << t.fdi;
    }
}

// The margin on the mesh lies on the border between the tooth's labelled
// faces and the others, sample for sample near the ideal crease.
TEST(archGenerator, meshMarginLiesOnTheLabelBorder)
{
    for (const archKind kind : {archKind::scan, archKind::model}) {
        archParams p = smallParams(kind);
        // Only the scan gets noise, so the margin on the mesh is tested on a rough surface and on
        // a smooth one.
        p.noise = kind == archKind::scan ? 0.03 : 0.0;
        const auto a = archGenerator(p).arch(jaw::lower);
        const double reach = 1.5 * a.gridStep;
        const vertexGrid gum(a.mesh, reach, 0);
        for (const auto& t : a.teeth) {
            // The next loop pairs the two lists by index, so their lengths must agree first.
            ASSERT_EQ(t.meshMargin.size(), t.margin.size());
            const vertexGrid tooth(a.mesh, reach, t.fdi);
            int between = 0;
            for (std::size_t k = 0; k < t.margin.size(); ++k) {
                const vec3& q = t.meshMargin[k];
                // On an edge between a tooth face and a gum face (or, where the
                // crowns touch, a neighbour's), near the ideal crease.
                between += tooth.nearest(q) < reach && gum.nearest(q) < reach ? 1 : 0;
                EXPECT_LT(length(q - t.margin[k]), 2.0 * a.gridStep) << "tooth " << t.fdi;
            }
            EXPECT_GE(between, static_cast<int>(0.9 * t.margin.size())) << "tooth " << t.fdi;
        }
    }
}

// A crown alone: manifold, outward, open only along its margin, with edges
// near the requested length and its border on the arch's margin polyline.
TEST(archGenerator, crownAloneIsCutAlongTheMargin)
{
    archParams p = smallParams(archKind::scan);
    p.variant.malocclusion = true; // turned frames, reflections on one side
    // The arch and the crowns come from the same generator, so the arch's margins can serve as the
    // reference for the crowns' borders.
    const archGenerator g(p);
    const archFixture a = g.arch(jaw::upper);
    for (int fdi : {11, 23, 14, 26}) {
        SCOPED_TRACE(fdi);
        const crownFixture c = g.crown(jaw::upper, fdi, 0.2);
        ASSERT_EQ(c.fdi, fdi);
        const meshAudit audit = meshAudit::of(c.mesh);
        EXPECT_TRUE(audit.isCleanManifold());
        EXPECT_EQ(audit.borderLoops, 1u);
        EXPECT_EQ(audit.components, 1u);
        EXPECT_EQ(audit.degenerateFaces, 0u);
        const toothTruth& t = *a.tooth(fdi);
        // Outward: the normals point away from the crown centre on the whole.
        double outward = 0, longest = 0;
        for (std::size_t f = 0; f < c.mesh.faces.size(); ++f) {
            // Adds up how far the normals point away from the centre. A hollow in the surface may
            // count negative, so only the total is tested.
            outward += dot(c.mesh.faceNormal(f), c.mesh.faceCentroid(f) - t.centre);
            const auto& tri = c.mesh.faces[f];
            for (int k = 0; k < 3; ++k) {
                longest = std::max(longest, distance(c.mesh.vertex(tri[k]), c.mesh.vertex(tri[(k + 1) % 3])));
            }
        }
        EXPECT_GT(outward, 0.0);
        // 0.2 is the edge length asked for; an edge may be up to twice that.
        EXPECT_LT(longest, 2 * 0.2);
        // Every margin sample lies on the crown's border.
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
        for (const auto& tri : c.mesh.faces) {
            for (int k = 0; k < 3; ++k) {
                // minmax orders the two indices, so the key does not depend on the winding.
                ++uses[std::minmax(tri[k], tri[(k + 1) % 3])];
            }
        }
        std::vector<std::pair<vec3, vec3>> border;
        for (const auto& [e, n] : uses) {
            if (n == 1) {
                border.emplace_back(c.mesh.vertex(e.first), c.mesh.vertex(e.second));
            }
        }
        for (const vec3& m : t.margin) {
            double nearest = 1e9;
            for (const auto& [b0, b1] : border) {
                const vec3 d = b1 - b0;
                // Projects the sample onto the border edge and clamps to its ends. For an edge
                // from (0, 0, 0) to (2, 0, 0) and a sample at (3, 1, 0), u is 6 / 4 = 1.5, clamped
                // to 1, so the distance is taken to the second end.
                const double u = std::clamp(dot(m - b0, d) / dot(d, d), 0.0, 1.0);
                nearest = std::min(nearest, distance(m, b0 + d * u));
            }
            EXPECT_LT(nearest, 0.01);
        }
        // The world box holds every vertex and the crown's ground-truth sizes are sane.
        for (const vec3f& v : c.mesh.vertices) {
            for (int k = 0; k < 3; ++k) {
                // The vertices are stored in single precision, so the box gets a small allowance
                // for rounding.
                EXPECT_GE(v.toDouble()[k], c.boxMin[k] - 1e-4);
                EXPECT_LE(v.toDouble()[k], c.boxMax[k] + 1e-4);
            }
        }
        // Width is compared with the tooth's size along x and height with its size along z, for
        // both faces of the crown.
        for (const crownSideSizes* s : {&c.buccal, &c.lingual}) {
            EXPECT_GT(s->width, 0.5 * t.size.x);
            EXPECT_LT(s->width, 1.05 * t.size.x);
            EXPECT_GT(s->height, 0.3 * t.size.z);
            EXPECT_LT(s->height, 1.2 * t.size.z);
        }
    }
    // An unknown tooth number gives an empty mesh and no failure.
    EXPECT_TRUE(g.crown(jaw::upper, 99, 0.2).mesh.faces.empty());
}

TEST(archGenerator, neighboursTouchWithASmallGap)
{
    archParams p = smallParams(archKind::model, 8000);
    archGenerator g(p);
    const auto a = g.arch(jaw::upper);
    // Writing i + 1 on the left avoids size() - 1, which would wrap round for an empty list.
    for (std::size_t i = 0; i + 1 < a.teeth.size(); ++i) {
        const auto& t0 = a.teeth[i];
        const auto& t1 = a.teeth[i + 1];
        // Arch order runs right to left: t1 lies mesial of t0 on the right side.
        const vec3 c0 = t0.centre.x < 0 ? t0.mesialContact : t0.distalContact;
        // The contacts that face each other depend on the side. On the right the mesial one of t0
        // meets the distal one of t1, and on the left it is the reverse. Across the midline t0 is
        // still right and t1 already left, so two mesial contacts meet.
        const vec3 c1 = t1.centre.x < 0 ? t1.distalContact : t1.mesialContact;
        const double gap = distance(c0, c1);
        EXPECT_GT(gap, 0.02) << t0.fdi << "-" << t1.fdi;
        // The limit allows 30 percent over the requested gap plus 0.03; a requested gap of 0.1 may
        // come out as large as 0.16.
        EXPECT_LT(gap, p.contactGap * 1.3 + 0.03) << t0.fdi << "-" << t1.fdi;
        EXPECT_LT(nearestVertex(a.mesh, c0), 1.0 * a.gridStep);
    }
    for (const auto& t : a.teeth) {
        // In a full arch the central incisors are each other's mesial neighbours, so no tooth
        // lacks one.
        EXPECT_TRUE(t.mesialNeighbour);
        // Place 7 is the last in the quadrant, so nothing stands behind it.
        EXPECT_EQ(t.distalNeighbour, t.fdi % 10 != 7);
    }
}

TEST(archGenerator, sameSeedSameMeshOtherSeedOtherMesh)
{
    archParams p = smallParams(archKind::scan, 6000);
    // Noise and a hole are switched on so that the comparison also covers the random parts.
    p.noise = 0.02;
    p.holes = 1;
    const auto a = archGenerator(p).arch(jaw::lower);
    // A new generator with equal parameters, so the match cannot come from state kept in the first
    // one.
    const auto b = archGenerator(p).arch(jaw::lower);
    EXPECT_EQ(a.mesh.vertices, b.mesh.vertices);
    EXPECT_EQ(a.mesh.faces, b.mesh.faces);
    EXPECT_EQ(a.mesh.labels, b.mesh.labels);
    p.seed = 2;
    const auto c = archGenerator(p).arch(jaw::lower);
    EXPECT_NE(a.mesh.vertices, c.mesh.vertices);
}

TEST(archGenerator, sizeParameterScalesTriangleCount)
{
    std::size_t previous = 0;
    for (int target : {4000, 16000, 64000}) {
        archParams p = smallParams(archKind::scan, target);
        const auto a = archGenerator(p).arch(jaw::upper);
        EXPECT_NEAR(static_cast<double>(a.mesh.faces.size()), target, 0.25 * target);
        // The targets grow fourfold. The 25 percent tolerance alone would let the ratio drop to
        // 12000 / 5000 = 2.4, so this is the tighter check. In the first round previous is 0 and
        // the mesh only has to be non-empty.
        EXPECT_GT(a.mesh.faces.size(), previous * 3);
        previous = a.mesh.faces.size();
    }
}

TEST(archGenerator, missingTeethHaveNoFaces)
{
    archParams p = smallParams(archKind::model, 10000);
    // Two of these stand in the upper jaw and one in the lower, which leaves 12 and 13 of 14
    // teeth.
    p.variant.missing = {16, 35, 12};
    archGenerator g(p);
    const auto upper = g.arch(jaw::upper);
    const auto lower = g.arch(jaw::lower);
    EXPECT_EQ(upper.teeth.size(), 12u);
    EXPECT_EQ(lower.teeth.size(), 13u);
    EXPECT_EQ(upper.tooth(16), nullptr);
    EXPECT_EQ(lower.tooth(35), nullptr);
    EXPECT_EQ(std::count(upper.mesh.labels.begin(), upper.mesh.labels.end(), 16), 0);
    EXPECT_EQ(std::count(upper.mesh.labels.begin(), upper.mesh.labels.end(), 12), 0);
    EXPECT_EQ(std::count(lower.mesh.labels.begin(), lower.mesh.labels.end(), 35), 0);
    // An arch reports only the missing teeth of its own jaw; sets make the order irrelevant.
    EXPECT_EQ(std::set<int>(upper.missing.begin(), upper.missing.end()), (std::set<int>{12, 16}));
    const auto audit = meshAudit::of(upper.mesh);
    EXPECT_TRUE(audit.isCleanManifold());
    // The gum has to close over the gaps, or a missing tooth would leave a hole.
    EXPECT_TRUE(audit.isClosed());
    // The neighbours of a gap have no neighbour on that side.
    EXPECT_FALSE(upper.tooth(15)->distalNeighbour);
    EXPECT_FALSE(upper.tooth(17)->mesialNeighbour);
}

TEST(archGenerator, malocclusionMovesTeethOntoTheirIdealPlaces)
{
    archParams p = smallParams(archKind::scan, 40000);
    p.variant.malocclusion = true;
    archGenerator g(p);
    for (jaw j : {jaw::upper, jaw::lower}) {
        const auto mal = g.arch(j);
        const auto ideal = g.idealArch(j);
        const auto audit = meshAudit::of(mal.mesh);
        EXPECT_TRUE(audit.isCleanManifold());
        EXPECT_EQ(audit.borderLoops, 1u);
        int moved = 0;
        for (const auto& t : mal.teeth) {
            // A determinant of +1 rules out a mirrored tooth.
            EXPECT_NEAR(determinant(t.toIdeal.rotation), 1.0, 1e-9);
            const auto* target = ideal.tooth(t.fdi);
            ASSERT_NE(target, nullptr);
            EXPECT_LT(distance(t.toIdeal.apply(t.centre), target->centre), 1e-6);
            const double angle = rotationAngle(t.toIdeal.rotation);
            // Teeth turned by less than 3 degrees are skipped and do not count as moved.
            if (angle < 3 * 3.14159265 / 180) {
                continue;
            }
            ++moved;
            // Crown vertices well above the margin land on the ideal crown.
            const fixtureMesh crown = withLabel(mal.mesh, t.fdi);
            double worst = 0;
            for (const auto& v : crown.vertices) {
                // Takes only vertices that lie more than 15 percent of the tooth's height from the
                // centre towards the biting surface. Lower down the crown runs into the gum, whose
                // shape differs between the two arches.
                if (dot(v.toDouble() - t.centre, t.occlusal) > 0.15 * t.size.z) {
                    // Distances go to vertices of the same tooth only, so landing on a neighbour
                    // does not count. The two meshes are sampled differently, so even a perfect
                    // placement leaves a distance below the grid step's scale.
                    worst = std::max(worst, nearestVertex(ideal.mesh, t.toIdeal.apply(v.toDouble()), t.fdi));
                }
            }
            EXPECT_LT(worst, 1.5 * mal.gridStep) << "tooth " << t.fdi;
        }
        EXPECT_GE(moved, 5);
    }
}

TEST(archGenerator, crowdingAndSpacingVariants)
{
    archParams p = smallParams(archKind::model, 12000);
    p.variant.crowding = true;
    archGenerator crowded(p);
    const auto c = crowded.arch(jaw::lower);
    const auto audit = meshAudit::of(c.mesh);
    EXPECT_TRUE(audit.isCleanManifold());
    EXPECT_TRUE(audit.isClosed());
    for (const auto& t : c.teeth) {
        EXPECT_EQ(meshAudit::of(withLabel(c.mesh, t.fdi)).components, 1u) << t.fdi;
        // Place 2 is the lateral incisor, 32 and 42 in this jaw; crowding must shift it by more
        // than 0.5.
        if (t.fdi % 10 == 2) {
            EXPECT_GT(length(t.toIdeal.translation), 0.5) << "lateral incisor " << t.fdi << " left in line";
        }
    }

    archParams s = smallParams(archKind::model, 8000);
    s.variant.spacing = true;
    const auto spaced = archGenerator(s).arch(jaw::upper);
    double widest = 0;
    for (std::size_t i = 0; i + 1 < spaced.teeth.size(); ++i) {
        const auto& t0 = spaced.teeth[i];
        const auto& t1 = spaced.teeth[i + 1];
        const vec3 c0 = t0.centre.x < 0 ? t0.mesialContact : t0.distalContact;
        const vec3 c1 = t1.centre.x < 0 ? t1.distalContact : t1.mesialContact;
        // Only the widest gap is tested, since spacing need not open every contact.
        widest = std::max(widest, distance(c0, c1));
    }
    EXPECT_GT(widest, 0.35);
}

TEST(archGenerator, holesAndNoiseKeepTheScanManifold)
{
    archParams p = smallParams(archKind::scan, 10000);
    // Same seed and size without holes or noise, as a reference to show that the two settings
    // change the mesh.
    const auto plain = archGenerator(p).arch(jaw::upper);
    p.holes = 3;
    p.noise = 0.03;
    const auto a = archGenerator(p).arch(jaw::upper);
    const auto audit = meshAudit::of(a.mesh);
    EXPECT_TRUE(audit.isCleanManifold());
    // Three holes and the outer border make four loops.
    EXPECT_EQ(audit.borderLoops, 4u);
    EXPECT_EQ(audit.components, 1u);
    EXPECT_NE(plain.mesh.vertices, a.mesh.vertices);
}

TEST(archGenerator, rootsAreOpenTubesWithDebris)
{
    archParams p = smallParams(archKind::scan, 8000);
    archGenerator g(p);
    const auto roots = g.roots(jaw::lower, 12000);
    const auto crowns = g.arch(jaw::lower);
    ASSERT_EQ(roots.roots.size(), crowns.teeth.size());
    EXPECT_GE(roots.debrisPieces, 3);
    const auto audit = meshAudit::of(roots.mesh);
    EXPECT_TRUE(audit.isCleanManifold());
    // A root and a piece of debris are one component apiece, but only roots are open. With 14
    // roots and 3 pieces that makes 17 components and 14 border loops.
    EXPECT_EQ(audit.components, roots.roots.size() + static_cast<std::size_t>(roots.debrisPieces));
    EXPECT_EQ(audit.borderLoops, roots.roots.size());
    for (const auto& r : roots.roots) {
        const auto tube = meshAudit::of(withLabel(roots.mesh, r.fdi));
        EXPECT_EQ(tube.components, 1u);
        EXPECT_EQ(tube.borderLoops, 1u);
        const auto* t = crowns.tooth(r.fdi);
        ASSERT_NE(t, nullptr);
        // The occlusal axis points out of the gum, so a negative projection lies on the root side
        // of the crown.
        EXPECT_LT(dot(r.apex - t->centre, t->occlusal), -10.0); // apex deep under the crown
    }
    // In the root model label 0 marks the debris, not the gum.
    const auto debris = meshAudit::of(withLabel(roots.mesh, 0));
    EXPECT_TRUE(debris.isClosed());
    EXPECT_EQ(debris.components, static_cast<std::size_t>(roots.debrisPieces));
    EXPECT_GT(debris.signedVolume, 0);
}

// Closed balls on request: larger than debris, outward, apart from the rest,
// and the rest of the model exactly as without them.
TEST(archGenerator, rootsWithClosedPieces)
{
    archGenerator g(smallParams(archKind::scan, 8000));
    const auto plain = g.roots(jaw::lower, 12000);
    const auto roots = g.roots(jaw::lower, 12000, 3);
    ASSERT_EQ(roots.closedPieces, 3);
    ASSERT_EQ(roots.closedCentres.size(), 3u);
    // The closed balls carry label -1, which keeps them apart from roots and debris.
    const auto balls = meshAudit::of(withLabel(roots.mesh, -1));
    EXPECT_TRUE(balls.isClosed());
    EXPECT_TRUE(balls.isCleanManifold());
    EXPECT_EQ(balls.components, 3u);
    // Three balls of radius 2 have a volume of about 100.5 together. Flat facets cut off a little,
    // and the tolerance of 6 makes room for that.
    EXPECT_NEAR(balls.signedVolume, 3 * 4.0 / 3.0 * 3.14159265358979 * 8.0, 6.0); // three balls of radius 2 (faceted)
    const auto all = meshAudit::of(roots.mesh);
    EXPECT_EQ(all.components, roots.roots.size() + static_cast<std::size_t>(roots.debrisPieces) + 3u);
    EXPECT_EQ(roots.debrisPieces, plain.debrisPieces);
    const std::size_t n = plain.mesh.vertices.size();
    // std::equal below reads n vertices from the second list without checking its length, so the
    // list must be at least that long.
    ASSERT_GT(roots.mesh.vertices.size(), n);
    // The balls are appended after the other vertices, so the first n match the model without
    // them.
    EXPECT_TRUE(std::equal(plain.mesh.vertices.begin(), plain.mesh.vertices.end(), roots.mesh.vertices.begin()));
    // A request for 99 is capped at the number of roots.
    EXPECT_EQ(g.roots(jaw::lower, 12000, 99).closedPieces, static_cast<int>(roots.roots.size()));
}

} // namespace
