/*
 * Pins down how measured teeth are kept in slots: which tooth is proposed next, which slot is
 * armed for it, when a choice of teeth is refused, what is stored, and when two stored records
 * differ enough to matter. The tests need no window or files; two small helpers build polylines
 * and filled slots in memory. A slot counts as measured when it is enabled and its line has
 * exactly two points, and the cases vary one of these conditions at a time. The arming test reuses
 * its slots between calls, so the order of those calls matters.
 */
#include "analysis/teethMeasureSlots.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using NUX::MESH::EDITING::MODIFIER::polylineDescriptor;
using point3f = NUX::MATH::point3<float>;

// Points lie 7.5 apart along x with y and z fixed, so the default start gives x = 0 and 7.5 for
// two points. A count of 0 gives an empty line, which serves as a removed measure further down.
polylineDescriptor line(int points, float x = 0.0f)
{
    polylineDescriptor p;
    for (int i = 0; i < points; ++i)
        p.controlPoints.emplace_back(point3f{x + 7.5f * float(i), 1.0f, 2.0f}, 0u, 0u);
    return p;
}

// Slots that measured the given teeth completely, in order, the rest empty.
teethSlots::slots measured(const std::vector<int>& teeth)
{
    teethSlots::slots s{};
    // The slot follows the position in the list, not the tooth: {3, 7} fills slots 0 and 1. The
    // list must not be longer than the slots, as nothing checks it here.
    for (std::size_t i = 0; i < teeth.size(); ++i)
        s[i] = {line(2, float(i) * 10.0f), teeth[i], true};
    return s;
}

} // namespace

TEST(teethSlots, theNextToothFollowsTheHighestMeasuredOneOrFillsTheFirstGap)
{
    struct row {
        std::vector<int> teeth;
        int proposed;
    };
    std::vector<int> all;
    for (int t = 0; t < 16; ++t)
        all.push_back(t);
    // After {3, 7} comes 8, one past the highest. Tooth 15 has no successor, so {14, 15} falls
    // back to the lowest free tooth, 0, and {0, 1, 15} to 2. With all sixteen measured the answer
    // is -1.
    const row rows[] = {
        {{}, 0}, {{3, 7}, 8}, {{14, 15}, 0}, {{0, 1, 15}, 2}, {{15}, 0}, {{5}, 6}, {all, -1},
    };
    for (const row& r : rows)
        EXPECT_EQ(teethSlots::proposeNextTooth(measured(r.teeth)), r.proposed) << r.teeth.size() << " teeth";

    // Incomplete or disabled slots choose nothing.
    teethSlots::slots s = measured({3});
    // If the one-point slot or the disabled one counted, the proposal would be 10 or 13 instead of
    // 4.
    s[1] = {line(1), 9, true};
    s[2] = {line(2), 12, false};
    EXPECT_EQ(teethSlots::proposeNextTooth(s), 4);
}

TEST(teethSlots, oneSlotIsAlwaysArmedWithTheProposedTooth)
{
    // Nothing stored: slot 0 is enabled with tooth 0.
    teethSlots::slots s{};
    int index = -1;
    EXPECT_EQ(teethSlots::activateNextSlot(s, index), teethSlots::armed::enabledEmptySlot);
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(s[0].enabled);
    EXPECT_EQ(s[0].tooth, 0);
    // Armed once: it stays the armed slot and nothing else is enabled.
    EXPECT_EQ(teethSlots::activateNextSlot(s, index), teethSlots::armed::proposedOnIncomplete);
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(s[1].enabled);

    // Teeth 3 and 7 stored in slots 3 and 7: slot 0 is armed with tooth 8.
    teethSlots::slots stored{};
    stored[3] = {line(2), 3, true};
    stored[7] = {line(2), 7, true};
    EXPECT_EQ(teethSlots::activateNextSlot(stored, index), teethSlots::armed::enabledEmptySlot);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(stored[0].tooth, 8);

    // A slot with one point always shows the proposed tooth.
    stored[0].line = line(1);
    // Tooth 2 is put in on purpose: reading 8 afterwards proves that the call writes the proposal
    // again.
    stored[0].tooth = 2;
    EXPECT_EQ(teethSlots::activateNextSlot(stored, index), teethSlots::armed::proposedOnIncomplete);
    EXPECT_EQ(stored[0].tooth, 8);

    // Every tooth measured: nothing is armed.
    std::vector<int> all;
    for (int t = 0; t < 16; ++t)
        all.push_back(t);
    teethSlots::slots full = measured(all);
    EXPECT_EQ(teethSlots::activateNextSlot(full, index), teethSlots::armed::nothing);
    // The earlier calls left 0 in index, so -1 shows that the call overwrites it even when it arms
    // nothing.
    EXPECT_EQ(index, -1);
}

TEST(teethSlots, aToothChosenTwiceIsRefusedAndOnlyCompleteMeasuresAreStored)
{
    std::array<int, 16> counts{};
    EXPECT_TRUE(teethSlots::validateToothChoice(measured({4, 5}), &counts));
    EXPECT_EQ(counts[4], 1);
    EXPECT_FALSE(teethSlots::validateToothChoice(measured({4, 6, 6}), &counts));
    EXPECT_EQ(counts[6], 2);
    // A second slot of the same tooth that is incomplete or disabled is no conflict.
    teethSlots::slots s = measured({6});
    s[1] = {line(1), 6, true};
    s[2] = {line(2), 6, false};
    EXPECT_TRUE(teethSlots::validateToothChoice(s));

    s[3] = {line(2, 40.0f), 9, true};
    // Three points are no measure either, so tooth 10 stays out of the record while tooth 9 goes
    // in.
    s[4] = {line(3), 10, true};
    const measurementTeethData r = teethSlots::recordOf(s);
    std::vector<int> teeth;
    EXPECT_EQ(r.listMeasuredTeeth(teeth), 2u);
    EXPECT_EQ(teeth, (std::vector<int>{6, 9}));
    // The record is indexed by tooth, not by slot: the line from slot 3 is found under 9.
    EXPECT_EQ(r.teeth[9], s[3].line);
}

TEST(teethSlots, outlinesAreClearedOnlyWhenAMeasureMovedMoreThanATenth)
{
    measurementTeethData before;
    before.teeth[4] = line(2);
    struct row {
        const char* what;
        float dx;
        int points;
        bool moved;
    };
    const row rows[] = {
        {"unchanged", 0.0f, 2, false}, {"0.05 mm", 0.05f, 2, false}, {"0.2 mm", 0.2f, 2, true},
        {"removed", 0.0f, 0, true},    {"one point more", 0.0f, 3, true},
    };
    for (const row& r : rows) {
        measurementTeethData after = before;
        after.teeth[4] = line(r.points);
        // The removed row has no control point 0, so shifting it would read past the end of an
        // empty list.
        if (r.points > 0)
            after.teeth[4].controlPoints[0].position.x += r.dx;
        EXPECT_EQ(teethSlots::measuresMoved(before, after), r.moved) << r.what;
    }
    measurementTeethData added = before;
    added.teeth[11] = line(2);
    EXPECT_TRUE(teethSlots::measuresMoved(before, added));
}
