/*
 * Decides which tooth a new measure is proposed for, which slot takes the next clicks and whether
 * the chosen teeth are valid, and turns the slots into a record. The functions keep no state of
 * their own, and only activateNextSlot changes the slots handed in. A slot counts as a measure
 * when it is enabled, has exactly two points and names a tooth from 0 to 15.
 */
#include "analysis/teethMeasureSlots.h"

#include <cmath>

namespace teethSlots {

namespace {

std::array<bool, count> chosenTeeth(const slots& s)
{
    std::array<bool, count> marked{};
    for (const slot& x : s)
        if (x.enabled && x.complete() && x.tooth >= 0 && x.tooth < count)
            marked[std::size_t(x.tooth)] = true;
    return marked;
}

} // namespace

int proposeNextTooth(const slots& s)
{
    const std::array<bool, count> marked = chosenTeeth(s);
    int highest = -1;
    for (int t = 0; t < count; ++t)
        if (marked[std::size_t(t)])
            highest = t;
    // With teeth 3 and 7 chosen the answer is 8. With 3 and 15 chosen nothing lies above, and the
    // search from the bottom gives 0.
    if (highest >= 0 && highest < count - 1)
        return highest + 1;
    for (int t = 0; t < count; ++t)
        if (!marked[std::size_t(t)])
            return t;
    return -1;
}

armed activateNextSlot(slots& s, int& index)
{
    index = -1;
    const int proposed = proposeNextTooth(s);
    if (proposed < 0)
        return armed::nothing;
    // Unfinished enabled slots come first, so a measure already begun is completed before another
    // slot opens. A disabled slot that still has points is taken by neither loop.
    for (int i = 0; i < count; ++i)
        if (s[std::size_t(i)].enabled && s[std::size_t(i)].line.controlPoints.size() < 2) {
            s[std::size_t(i)].tooth = proposed;
            index = i;
            return armed::proposedOnIncomplete;
        }
    for (int i = 0; i < count; ++i)
        if (!s[std::size_t(i)].enabled && s[std::size_t(i)].line.controlPoints.empty()) {
            s[std::size_t(i)].tooth = proposed;
            s[std::size_t(i)].enabled = true;
            index = i;
            return armed::enabledEmptySlot;
        }
    return armed::nothing;
}

bool validateToothChoice(const slots& s, std::array<int, count>* counts)
{
    std::array<int, count> n{};
    for (const slot& x : s)
        if (x.enabled && x.complete() && x.tooth >= 0 && x.tooth < count)
            ++n[std::size_t(x.tooth)];
    if (counts != nullptr)
        *counts = n;
    for (int c : n)
        if (c > 1)
            return false;
    return true;
}

measurementTeethData recordOf(const slots& s)
{
    measurementTeethData r;
    for (const slot& x : s)
        if (x.enabled && x.complete() && x.tooth >= 0 && x.tooth < count)
            r.teeth[x.tooth] = x.line;
    return r;
}

bool measuresMoved(const measurementTeethData& before, const measurementTeethData& after, double tolerance)
{
    for (int t = 0; t < count; ++t) {
        const auto& a = before.teeth[t].controlPoints;
        const auto& b = after.teeth[t].controlPoints;
        // Unequal sizes must return here, because the loop below indexes both lists by the size of
        // the first.
        if (a.size() != b.size())
            return true;
        for (std::size_t k = 0; k < a.size(); ++k) {
            const double dx = double(a[k].position.x) - double(b[k].position.x);
            const double dy = double(a[k].position.y) - double(b[k].position.y);
            const double dz = double(a[k].position.z) - double(b[k].position.z);
            if (std::sqrt(dx * dx + dy * dy + dz * dz) > tolerance)
                return true;
        }
    }
    return false;
}

} // namespace teethSlots
