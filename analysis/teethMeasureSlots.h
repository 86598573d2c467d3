// The sixteen measure slots of the teeth-width page and the rules that arm
// them: each slot is a polyline of at most two points on the arch and the
// tooth chosen for it (0..15; 16 = none). The page keeps the slots, draws
// and edits them; these functions decide which tooth comes next, which slot
// takes the next clicks, whether a choice is valid and what Next stores.
#pragma once

#include "analysis/measurementTeethData.h"

#include <array>

namespace teethSlots {

constexpr int count = measurementTeethData::teethCount;
constexpr int noTooth = 16;

struct slot {
    NUX::MESH::EDITING::MODIFIER::polylineDescriptor line;
    int tooth = 0;
    // The slot takes part in measuring; counts as a measure when complete.
    bool enabled = false;
    bool complete() const { return line.controlPoints.size() == 2; }
    bool operator==(const slot& o) const { return line == o.line && tooth == o.tooth && enabled == o.enabled; }
};
using slots = std::array<slot, count>;

// The tooth the next measure proposes: one past the highest tooth chosen by
// an enabled complete slot (when that is below 15), else the lowest tooth no
// such slot chose; -1 when all sixteen are chosen.
int proposeNextTooth(const slots& s);

// What arming did.
enum class armed { nothing, proposedOnIncomplete, enabledEmptySlot };
// Arms one slot for the next two clicks: the first enabled slot with fewer
// than two points shows the proposed tooth; without one, the first disabled
// empty slot gets the proposed tooth and is enabled. `index` receives the
// slot concerned (-1 for nothing). Nothing happens when no tooth is left.
armed activateNextSlot(slots& s, int& index);

// Per tooth the number of enabled complete slots that chose it; false when
// a tooth is chosen more than once.
bool validateToothChoice(const slots& s, std::array<int, count>* counts = nullptr);

// The record Next stores: every enabled complete slot at its tooth (later
// slots of the same tooth win; a valid choice has none).
measurementTeethData recordOf(const slots& s);

// Whether the stored measures moved enough that the tooth outlines drawn on
// them no longer fit: a tooth whose number of points changed, or a point
// that moved by more than `tolerance` millimetres.
bool measuresMoved(const measurementTeethData& before, const measurementTeethData& after, double tolerance = 0.1);

} // namespace teethSlots
