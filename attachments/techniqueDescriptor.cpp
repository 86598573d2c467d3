/*
 * Turns measured crown heights into bracket heights for one jaw at a time. fillTechniqueTable
 * loads the heights of a technique and has to run before computeBracketHeights, which reads them.
 * There each chosen tooth votes for the row nearest to half its crown height, and the winning row
 * supplies the heights of the whole jaw. Type 7 has no table and gives each tooth half its own
 * crown height instead. The row picked stays in rowOfJaw until the next computation for that jaw
 * or the next table fill.
 */
#include "attachments/techniqueDescriptor.h"

#include "segmentation/toothDimensionDescriptor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using table = float[2][5][7];

// [type][jaw][row][column], columns second molar .. central incisor.
constexpr table tables[7] = {
    {{{2, 4, 5, 5.5f, 6, 5.5f, 6}, {2, 3.5f, 4.5f, 5, 5.5f, 5, 5.5f}, {2, 3, 4, 4.5f, 5, 4.5f, 5},
      {2, 2.5f, 3.5f, 4, 4.5f, 4, 4.5f}, {2, 2, 3, 3.5f, 4, 3.5f, 4}},
     {{3.5f, 3.5f, 4.5f, 5, 5.5f, 5, 5}, {3, 3, 4, 4.5f, 5, 4.5f, 4.5f}, {2.5f, 2.5f, 3.5f, 4, 4.5f, 4, 4},
      {2, 2, 3, 3.5f, 4, 3.5f, 3.5f}, {2, 2, 2.5f, 3, 3.5f, 3, 3}}},
    {{{3.5f, 4, 4.5f, 5, 6, 5, 5}, {3, 3.5f, 4, 4.5f, 5.5f, 4.5f, 4.5f}, {2.5f, 3, 3.5f, 4, 5, 4, 4},
      {2, 2.5f, 3, 3.5f, 4.5f, 3.5f, 3.5f}, {2, 2, 2.5f, 3, 4, 3, 3}},
     {{4, 4, 4.5f, 4.5f, 5.5f, 5, 5}, {3.5f, 3.5f, 4, 4, 5, 4.5f, 4.5f}, {3, 3, 3.5f, 3.5f, 4.5f, 4, 4},
      {2.5f, 2.5f, 3, 3, 4, 3.5f, 3.5f}, {2, 2, 2.5f, 2.5f, 3.5f, 3, 3}}},
    {{{4.5f, 5, 5.5f, 5.5f, 6, 5, 5.5f}, {4, 4.5f, 5, 5, 5.5f, 4.5f, 5}, {3.5f, 4, 4.5f, 4.5f, 5, 4, 4.5f},
      {3, 3.5f, 3.5f, 4, 4.5f, 3.5f, 4}, {2.5f, 3, 3, 3.5f, 4, 3, 3.5f}},
     {{5, 5, 5.5f, 5.5f, 6, 5, 5}, {4.5f, 4.5f, 5, 5, 5.5f, 4.5f, 4.5f}, {4, 4, 4.5f, 4.5f, 5, 4, 4},
      {3.5f, 3.5f, 4, 4, 4.5f, 3.5f, 3.5f}, {3, 3, 3.5f, 3.5f, 4, 3, 3}}},
    {{{5.25f, 5.25f, 5.25f, 5.5f, 6, 5.5f, 5.75f}, {4.75f, 4.75f, 4.75f, 5, 5.5f, 5, 5.25f},
      {4.25f, 4.25f, 4.25f, 4.5f, 5, 4.5f, 4.75f}, {3.75f, 3.75f, 3.75f, 4, 4.5f, 4, 4.25f},
      {3.25f, 3.25f, 3.25f, 3.5f, 4, 3.5f, 3.75f}},
     {{5.25f, 5.25f, 5.25f, 5.5f, 6, 5.5f, 5.75f}, {4.75f, 4.75f, 4.75f, 5, 5.5f, 5, 5.25f},
      {4.25f, 4.25f, 4.25f, 4.5f, 5, 4.5f, 4.75f}, {3.75f, 3.75f, 3.75f, 4, 4.5f, 4, 4.25f},
      {3.25f, 3.25f, 3.25f, 3.5f, 4, 3.5f, 3.75f}}},
    {}, // type 4: the table of type 0
    {{{2, 4.5f, 5.5f, 5.5f, 6, 5.5f, 6}, {2, 4, 5, 5, 5.5f, 5, 5.5f}, {2, 3.5f, 4.5f, 4.5f, 5, 4.5f, 5},
      {2, 3, 4, 4, 4.5f, 4, 4.5f}, {2, 2.5f, 3.5f, 3.5f, 4, 3.5f, 4}},
     {{3.5f, 4, 5, 5, 5.5f, 5, 5}, {3, 3.5f, 4.5f, 4.5f, 5, 4.5f, 4.5f}, {2.5f, 3, 4, 4, 4.5f, 4, 4},
      {2, 2.5f, 3.5f, 3.5f, 4, 3.5f, 3.5f}, {2, 2, 3, 3, 3.5f, 3, 3}}},
    {{{4, 5, 5, 5.5f, 6, 5.5f, 6}, {3.5f, 4.5f, 4.5f, 5, 5.5f, 5, 5.5f}, {3, 4, 4, 4.5f, 5, 4.5f, 5},
      {2.5f, 3.5f, 3.5f, 4, 4.5f, 4, 4.5f}, {2, 3, 3, 3.5f, 4, 3.5f, 4}},
     {{3.5f, 4.5f, 4.5f, 5, 5.5f, 5, 5}, {3, 4, 4, 4.5f, 5, 4.5f, 4.5f}, {2.5f, 3.5f, 3.5f, 4, 4.5f, 4, 4},
      {2, 3, 3, 3.5f, 4, 3.5f, 3.5f}, {2, 2.5f, 2.5f, 3, 3.5f, 3, 3}}},
};

} // namespace

// The type is stored and the rows are reset even when the number is out of range; a negative type,
// too, leaves the earlier heights in place.
void techniqueDescriptor::fillTechniqueTable(std::int32_t newType)
{
    rowOfJaw = {noRow, noRow};
    type = newType;
    if (newType < 0 || newType > 7)
        return;
    if (newType == 7) {
        std::memset(heights, 0, sizeof heights);
        return;
    }
    // Type 4 has to be redirected, as its own entry in tables is all zeros. The copy relies on
    // heights having the same [jaw][row][column] layout as table.
    std::memcpy(heights, tables[newType == 4 ? 0 : newType], sizeof heights);
}

bool techniqueDescriptor::computeBracketHeights(int jaw, int side, const bool extracted[16], const bool chosen[16],
                                                const toothDimensionDescriptor dimensions[16], float out[16])
{
    jaw &= 1;
    // A crown 9 mm high gives 4.5, the value compared with the table.
    const auto halfHeight = [&](int i) {
        return 0.5f * (side == 0 ? dimensions[i].vestibular.Height : dimensions[i].lingual.Height);
    };
    rowOfJaw[jaw] = noRow;
    // Filled before any return, so a false result leaves -1 at every position.
    std::fill(out, out + 16, -1.0f);
    // The chosen flags play no part here, and rowOfJaw stays at noRow because no row is picked.
    if (type == 7) {
        bool any = false;
        for (int i = 0; i < 16; ++i) {
            if (!extracted[i] && columnOfTooth[jaw][i] != -1) {
                out[i] = halfHeight(i);
                any = true;
            }
        }
        return any;
    }
    // In type 0, jaw 0, a central incisor 10.4 mm high gives 5.2; its column holds 6, 5.5, 5, 4.5
    // and 4, so row 2 gets the vote. The second molar column there is 2 in every row, so that
    // tooth votes for all five and does not sway the result.
    int votes[rows] = {};
    for (int i = 0; i < 16; ++i) {
        const auto c = columnOfTooth[jaw][i];
        if (!chosen[i] || extracted[i] || c == -1)
            continue;
        const float x = halfHeight(i);
        float distance[rows];
        for (int r = 0; r < rows; ++r) distance[r] = std::abs(x - heights[jaw][r][c]);
        // The minimum is one of the stored distances, so the exact float comparison below matches
        // at least that row.
        const float nearest = *std::min_element(distance, distance + rows);
        // A tie votes for every tied row.
        for (int r = 0; r < rows; ++r)
            if (distance[r] == nearest) ++votes[r];
    }
    // The strict comparison gives equal votes to the lower row index, whose table heights are the
    // larger or equal ones.
    int best = 0;
    for (int r = 1; r < rows; ++r)
        if (votes[r] > votes[best]) best = r;
    if (votes[best] == 0)
        return false;
    rowOfJaw[jaw] = best;
    // The winning row applies to the unchosen teeth as well; only extracted teeth and the end
    // positions without a column keep -1.
    for (int i = 0; i < 16; ++i) {
        const auto c = columnOfTooth[jaw][i];
        if (!extracted[i] && c != -1)
            out[i] = heights[jaw][best][c];
    }
    return true;
}
