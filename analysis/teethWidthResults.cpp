/*
 * Turns the measures of both arches into widths, counts, means and the two lower-to-upper ratios.
 * compute first counts how often each tooth of the shown arch is chosen, because enter must know
 * of a repetition before it adds a width to the sum. The ratios come last, from the finished
 * widths of both arches.
 */
#include "analysis/teethWidthResults.h"

namespace teethWidths {

using NUX::MESH::EDITING::MODIFIER::polylineDescriptor;
constexpr int teeth = measurementTeethData::teethCount;

float widthOf(const polylineDescriptor& line)
{
    if (line.controlPoints.size() != 2)
        return 0.0f;
    return (line.controlPoints[1].position - line.controlPoints[0].position).length();
}

std::array<int, teeth> toothCounts(const std::vector<slot>& slots)
{
    std::array<int, teeth> counts{};
    for (const slot& s : slots)
        if (s.enabled && s.line != nullptr && s.line->controlPoints.size() == 2 && s.tooth >= 0 && s.tooth < teeth)
            ++counts[std::size_t(s.tooth)];
    return counts;
}

namespace {

void enter(archResult& arch, int tooth, float width, bool repeated)
{
    arch.widths[std::size_t(tooth)] = width;
    // widthOf gives 0 for an incomplete line, so such a tooth is neither marked as measured nor
    // counted.
    if (width == 0.0f)
        return;
    arch.measured[std::size_t(tooth)] = true;
    if (repeated) {
        arch.repeated[std::size_t(tooth)] = true;
        return;
    }
    ++arch.count;
    arch.sum += width;
}

float ratio(const results& r, int first, int last)
{
    // Lower widths adding up to 45 and upper ones to 50 give 90. The widths are summed afresh, so
    // a repeated tooth still enters the ratio although the mean leaves it out.
    float lower = 0.0f, upper = 0.0f;
    for (int i = first; i <= last; ++i) {
        upper += r.arches[0].widths[std::size_t(i)];
        lower += r.arches[1].widths[std::size_t(i)];
    }
    return upper == 0.0f ? 0.0f : 100.0f * lower / upper;
}

} // namespace

results compute(unsigned int shownArch, const std::vector<slot>& slots, const measurementTeethData& otherArch)
{
    results r;
    const unsigned int shown = shownArch == 1u ? 1u : 0u;
    const std::array<int, teeth> counts = toothCounts(slots);
    for (unsigned int a = 0; a < 2; ++a) {
        archResult& arch = r.arches[a];
        if (a == shown) {
            for (const slot& s : slots) {
                if (s.line == nullptr || s.tooth < 0 || s.tooth >= teeth)
                    continue;
                enter(arch, s.tooth, widthOf(*s.line), counts[std::size_t(s.tooth)] != 1);
            }
        } else {
            for (int t = 0; t < teeth; ++t)
                enter(arch, t, widthOf(otherArch.teeth[t]), false);
        }
        arch.mean = arch.count > 0 ? arch.sum / float(arch.count) : 0.0f;
    }
    r.overallRatio = ratio(r, 2, 13);
    r.anteriorRatio = ratio(r, 5, 10);
    return r;
}

} // namespace teethWidths
