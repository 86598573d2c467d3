// What the teeth-width page shows for both arches: the width of every
// measured tooth, the teeth chosen by more than one measure of the shown arch
// (red, not counted), each arch's count, sum and mean, and the overall (first
// molar to first molar, positions 2..13) and anterior (canine to canine,
// positions 5..10) width ratios of the lower to the upper arch in percent.
#pragma once

#include "analysis/measurementTeethData.h"

#include <array>
#include <vector>

namespace teethWidths {

// One measure of the shown arch: its polyline and the tooth chosen for it
// (0..15; 16 = none).
struct slot {
    const NUX::MESH::EDITING::MODIFIER::polylineDescriptor* line = nullptr;
    int tooth = 16;
    bool enabled = true;
};

// The distance of the two control points; 0 unless there are exactly two.
float widthOf(const NUX::MESH::EDITING::MODIFIER::polylineDescriptor& line);

// Per tooth the number of enabled, complete slots that chose it.
std::array<int, measurementTeethData::teethCount> toothCounts(const std::vector<slot>& slots);

struct archResult {
    std::array<float, measurementTeethData::teethCount> widths{};
    std::array<bool, measurementTeethData::teethCount> measured{};
    // Measured twice or more in the shown arch: drawn red, left out of count and sum.
    std::array<bool, measurementTeethData::teethCount> repeated{};
    int count = 0;
    float sum = 0.0f;
    float mean = 0.0f;
};

struct results {
    archResult arches[2];
    float overallRatio = 0.0f;
    float anteriorRatio = 0.0f;
};

// `shownArch` (0 upper, 1 lower) takes its widths from `slots` (a later slot
// of the same tooth replaces an earlier one's width), the other arch from its
// stored record (position = tooth). A ratio is 0 when its upper sum is 0.
results compute(unsigned int shownArch, const std::vector<slot>& slots, const measurementTeethData& otherArch);

} // namespace teethWidths
