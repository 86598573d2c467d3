/*
 * Checks the table of heights for each technique type and the choice of one table row per jaw from
 * measured crowns. fillTechniqueTable has to come first: it sets the type and puts the row back to
 * 5. computeBracketHeights then lets the chosen teeth vote for a row, except for type 7, which
 * uses each tooth's own measurement. It writes 16 heights, with -1 where a tooth gets none.
 */
#include "attachments/techniqueDescriptor.h"
#include "segmentation/toothDimensionDescriptor.h"

#include <gtest/gtest.h>

namespace {

// One jaw's input, indexed by position 0 to 15. Nothing is extracted or chosen at the start, so a
// tooth has to go through crown before it can vote.
struct jawInput {
    bool extracted[16] = {};
    bool chosen[16] = {};
    toothDimensionDescriptor dimensions[16];
    // Crown height on the vestibular side (twice the half height measured).
    void crown(int position, float height, float lingual = 0.0f)
    {
        dimensions[position].vestibular.Height = height;
        dimensions[position].lingual.Height = lingual;
        chosen[position] = true;
    }
};

} // namespace

TEST(techniqueDescriptor, tablesAndRows)
{
    techniqueDescriptor t;
    EXPECT_EQ(t.type, 8);
    EXPECT_EQ(t.rowOfJaw[0], 5);
    struct cell {
        int type, jaw, row, column;
        float height;
    } cells[] = {{0, 0, 0, 0, 2}, {0, 1, 4, 6, 3}, {1, 0, 0, 4, 6}, {2, 1, 3, 2, 4}, {3, 0, 2, 6, 4.75f},
                 {3, 1, 2, 6, 4.75f}, {4, 0, 1, 1, 3.5f}, {5, 0, 0, 1, 4.5f}, {6, 1, 4, 1, 2.5f}, {7, 0, 2, 3, 0}};
    for (const cell& c : cells) {
        t.fillTechniqueTable(c.type);
        EXPECT_EQ(t.heights[c.jaw][c.row][c.column], c.height) << c.type << " " << c.row << " " << c.column;
    }
    // A type beyond the list keeps the heights.
    t.fillTechniqueTable(5);
    // Rows other than 5 are put in first, so the check shows that even an unlisted type such as 9
    // resets the row, while the heights keep type 5's values.
    t.rowOfJaw = {1, 2};
    t.fillTechniqueTable(9);
    EXPECT_EQ(t.type, 9);
    EXPECT_EQ(t.rowOfJaw[0], 5);
    EXPECT_EQ(t.heights[0][0][1], 4.5f);
    EXPECT_FALSE(t.hasColumn(0, 0));
    EXPECT_FALSE(t.hasColumn(1, 15));
    EXPECT_TRUE(t.hasColumn(1, 7));
}

TEST(techniqueDescriptor, chosenTeethPickTheRowEveryToothGetsIt)
{
    struct row {
        const char* what;
        int side;
        std::vector<std::pair<int, float>> crowns; // position, crown height
        int expectedRow;
    } rows[] = {
        // Upper jaw, type 0; positions 5 and 10 are the canines (column 4).
        {"canines of row C", 0, {{5, 10.0f}, {10, 10.0f}}, 2},
        {"majority wins", 0, {{5, 10.0f}, {10, 12.0f}, {7, 10.0f}}, 2},
        // Half height 5.25 lies as near B (5.5) as C (5): a tie votes for both, the first wins.
        {"tie votes for both rows, first wins", 0, {{5, 10.5f}}, 1},
        {"lingual side measured", 1, {{5, 0.0f}}, 4},
    };
    for (const row& r : rows) {
        techniqueDescriptor t;
        t.fillTechniqueTable(0);
        jawInput in;
        // With side 1 the vestibular height is 0 and the lingual one 8, so the measured half
        // height is 4.
        for (auto [position, height] : r.crowns) in.crown(position, height, r.side == 1 ? 8.0f : 0.0f);
        in.extracted[3] = true;
        float out[16];
        ASSERT_TRUE(t.computeBracketHeights(0, r.side, in.extracted, in.chosen, in.dimensions, out)) << r.what;
        EXPECT_EQ(t.rowOfJaw[0], r.expectedRow) << r.what;
        EXPECT_EQ(t.rowOfJaw[1], 5);
        for (int i = 0; i < 16; ++i) {
            // The expected height is read from the descriptor's own table, so this checks the row
            // and the tooth-to-column mapping; sample table values are checked in the test above.
            const auto c = techniqueDescriptor::columnOfTooth[0][i];
            const float expected = (c == -1 || i == 3) ? -1.0f : t.heights[0][r.expectedRow][c];
            EXPECT_EQ(out[i], expected) << r.what << " position " << i;
        }
    }
}

TEST(techniqueDescriptor, noVoteAndMeasuredHeights)
{
    techniqueDescriptor t;
    t.fillTechniqueTable(2);
    jawInput in;
    in.crown(0, 9.0f); // third molar: no column, no vote
    // A chosen tooth that is also extracted casts no vote, so nobody votes here. The call then
    // returns false, keeps row 5 and still fills the output with -1.
    in.crown(6, 9.0f);
    in.extracted[6] = true;
    float out[16];
    EXPECT_FALSE(t.computeBracketHeights(1, 0, in.extracted, in.chosen, in.dimensions, out));
    EXPECT_EQ(t.rowOfJaw[1], 5);
    for (float h : out) EXPECT_EQ(h, -1.0f);

    // Type 7 takes every tooth's own half height, chosen or not.
    t.fillTechniqueTable(7);
    jawInput measured;
    // These heights halve exactly in binary, so plain equality works: position 4 has height 7 and
    // must give 3.5.
    for (int i = 0; i < 16; ++i) measured.dimensions[i].vestibular.Height = 6.0f + 0.25f * float(i);
    measured.extracted[9] = true;
    ASSERT_TRUE(t.computeBracketHeights(0, 0, measured.extracted, measured.chosen, measured.dimensions, out));
    EXPECT_EQ(t.rowOfJaw[0], 5);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], (i == 0 || i == 15 || i == 9) ? -1.0f : 3.0f + 0.125f * float(i)) << i;
}
