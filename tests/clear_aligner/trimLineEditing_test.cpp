// The trim-line pages' direction, seed and undo history: the default
// direction per arch, the labels of a normalised direction, the seed face
// and its arrow, and an undo history that keeps real changes only.
#include "clear_aligner/trimLineEditing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace NUX::CLEAR_ALIGNER;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;
using polyline = trimLineHistory::polyline;

polyline lineOf(std::initializer_list<point3<float>> points)
{
    polyline l;
    for (const auto& p : points)
        l.controlPoints.push_back({p, 0u, 0u});
    return l;
}

TEST(trimLineEditing, defaultDirectionAndLabelsOfANormalisedDirection)
{
    EXPECT_EQ(defaultInsertionDirection(0).y, 1.0f);
    EXPECT_EQ(defaultInsertionDirection(1).y, -1.0f);
    EXPECT_EQ(defaultInsertionDirection(2).y, -1.0f);
    struct row {
        point3<float> in, stored;
        const char16_t *x, *y, *z;
    } rows[] = {
        {{0, 0, 2}, {0, 0, 1}, u"X: 0", u"Y: 0", u"Z: 1"},
        {{1, 1, 0}, {0.70710677f, 0.70710677f, 0}, u"X: 0.71", u"Y: 0.71", u"Z: 0"},
        {{0, -3, 0}, {0, -1, 0}, u"X: 0", u"Y: -1", u"Z: 0"},
    };
    for (auto r : rows) {
        const directionLabels l = labelsOf(r.in);
        EXPECT_FLOAT_EQ(r.in.x, r.stored.x);
        EXPECT_FLOAT_EQ(r.in.y, r.stored.y);
        EXPECT_FLOAT_EQ(r.in.z, r.stored.z);
        EXPECT_EQ(l.x, r.x);
        EXPECT_EQ(l.y, r.y);
        EXPECT_EQ(l.z, r.z);
    }
}

TEST(trimLineEditing, seedOnTheLowestFaceOfTheUpperArchAndTheHighestOfTheLowerWithItsArrow)
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    // Faces at heights 0, 5, -5 and again 5 (a tie: the first one wins).
    for (float y : {0.f, 5.f, -5.f, 5.f}) {
        const unsigned a = m.addVertex({0, y, 0}), b = m.addVertex({1, y, 0}), c = m.addVertex({0, y, 1});
        m.addTriFace(a, b, c);
    }
    EXPECT_EQ(findSeedFace(n, 0), 2u);
    EXPECT_EQ(findSeedFace(n, 1), 1u);
    EXPECT_EQ(findSeedFace(editMeshNode(), 0), ~0u);
    EXPECT_FLOAT_EQ(seedPointOf(n, 2).y, -5.0f);

    const arrowPlacement a = seedArrowOf({1, 2, 3}, {0, 1, 0});
    EXPECT_FLOAT_EQ(a.position.y, 2.0f - 15.0f);
    EXPECT_EQ(a.direction.y, 1.0f);
    EXPECT_EQ(a.length, 13.500001f);
    EXPECT_GT(a.length, 13.5f);
}

TEST(trimLineEditing, anArrowIsItsShaftWithBarbsBehindTheTipOnEverySide)
{
    // Along an axis and slanted: the strip runs from the tail to the tip,
    // and every barb ends behind the tip, off the shaft, on its own side.
    for (const point3<float>& tip : {point3<float>(0, 0, 8), point3<float>(3, -4, 2)}) {
        const point3<float> from(1, 1, 1);
        const auto strip = arrowStrip(from, tip);
        ASSERT_EQ(strip.size(), 10u);
        EXPECT_EQ(strip[0], from);
        point3<float> d = tip - from;
        const float length = d.length();
        d.normalize();
        point3<float> sum(0, 0, 0);
        for (std::size_t i = 1; i < strip.size(); i += 2)
            EXPECT_EQ(strip[i], tip) << i;
        for (std::size_t i = 2; i < strip.size(); i += 2) {
            const point3<float> barb = strip[i] - tip;
            EXPECT_NEAR(barb.dot(d), -0.25f * length, 1e-4f) << i;
            const point3<float> off = barb - d * barb.dot(d);
            EXPECT_NEAR(off.length(), 0.125f * length, 1e-4f) << i;
            sum = sum + off;
        }
        EXPECT_NEAR(sum.length(), 0.0f, 1e-4f) << "barbs on opposite sides";
    }
    EXPECT_TRUE(arrowStrip({1, 2, 3}, {1, 2, 3}).empty());
}

TEST(trimLineEditing, onlyRealChangesAreRecordedAndUndoneAndRedone)
{
    trimLineHistory h;
    const polyline loaded = lineOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    EXPECT_TRUE(h.record(loaded));
    // The same points again (an edit that moved nothing): no record.
    EXPECT_FALSE(h.record(lineOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}})));
    EXPECT_EQ(h.undoCount(), 1u);
    polyline line;
    EXPECT_FALSE(h.undo(line));

    const polyline moved = lineOf({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}});
    EXPECT_TRUE(h.record(moved));
    EXPECT_EQ(h.undoCount(), 2u);
    EXPECT_EQ(h.redoCount(), 0u);
    ASSERT_TRUE(h.undo(line));
    EXPECT_EQ(line.controlPoints[2].position.y, 1.0f);
    EXPECT_EQ(h.undoCount(), 1u);
    EXPECT_EQ(h.redoCount(), 1u);
    ASSERT_TRUE(h.redo(line));
    EXPECT_EQ(line.controlPoints[2].position.y, 2.0f);
    EXPECT_FALSE(h.redo(line));

    // A new edit after an undo drops what could be redone.
    ASSERT_TRUE(h.undo(line));
    EXPECT_TRUE(h.record(lineOf({{0, 0, 0}})));
    EXPECT_EQ(h.redoCount(), 0u);
    EXPECT_EQ(h.undoCount(), 2u);

    // Clearing an empty line twice records it once.
    EXPECT_TRUE(h.record(polyline()));
    EXPECT_FALSE(h.record(polyline()));
    EXPECT_EQ(h.undoCount(), 3u);
    h.clear();
    EXPECT_EQ(h.undoCount() + h.redoCount(), 0u);
}

} // namespace
