// Bracket positioning techniques: per jaw five rows "A".."E" of bracket
// heights (mm) for the seven tooth types from the second molar to the central
// incisor; the measured crown heights of the chosen teeth pick the row.
#pragma once

#include <array>
#include <cstdint>

class toothDimensionDescriptor;

class techniqueDescriptor {
public:
    static constexpr int rows = 5, columns = 7, noRow = 5, noType = 8;

    techniqueDescriptor() = default;
    virtual ~techniqueDescriptor() = default;
    virtual bool hook0() { return false; }
    virtual bool hook1() { return false; }

    bool hasColumn(int jaw, int position) const { return columnOfTooth[jaw & 1][position & 15] != -1; }
    // Rows back to none; the heights of the type (0..7); a type above 7 keeps them.
    void fillTechniqueTable(std::int32_t newType);
    // Heights (mm) per tooth position of the jaw, -1 for no bracket; side 0
    // measures the vestibular, 1 the lingual crown height. False when no
    // chosen tooth could vote for a row (or, type 7, no tooth has a height).
    bool computeBracketHeights(int jaw, int side, const bool extracted[16], const bool chosen[16],
                               const toothDimensionDescriptor dimensions[16], float out[16]);

    std::int32_t type = noType;
    std::array<std::int32_t, 2> rowOfJaw{noRow, noRow};
    float heights[2][rows][columns] = {};
    static constexpr std::int64_t columnOfTooth[2][16] = {
        {-1, 0, 1, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 1, 0, -1}, {-1, 0, 1, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 1, 0, -1}};
};
