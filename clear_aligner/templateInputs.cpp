/*
 * Maps the template pages' choices to job type words, draw masks and per-tooth inputs, as pure
 * functions of their arguments.
 */
#include "clear_aligner/templateInputs.h"

namespace NUX::CLEAR_ALIGNER {

bracketTemplateKind bracketTemplateKindOf(bool leaveBracketsWindow)
{
    return leaveBracketsWindow ? bracketTemplateKind{1, inputTypeWord(0, 0)} : bracketTemplateKind{3, inputTypeWord(1, 0)};
}

std::vector<std::uint32_t> bracketTemplateRenderMask(bool leaveBracketsWindow)
{
    return {0, 1, 12, 17, 18, leaveBracketsWindow ? 13u : 16u, 14};
}

std::vector<jigTemplateInput> jigTemplateInputsOf(const bool (&has14)[16], const bool (&has15)[16])
{
    // Teeth with neither model are skipped, so an index into out is no tooth position. With both
    // models at position 3 only, the list is {3, 14, 4}, {3, 15, 0}.
    std::vector<jigTemplateInput> out;
    for (int i = 0; i < 16; ++i) {
        if (has14[i] && has15[i]) {
            out.push_back({i, 14, inputTypeWord(4, 0)});
            out.push_back({i, 15, inputTypeWord(0, 0)});
        } else if (has14[i]) {
            out.push_back({i, 14, inputTypeWord(0, 0)});
        } else if (has15[i]) {
            out.push_back({i, 15, inputTypeWord(0, 0)});
        }
    }
    return out;
}

} // namespace NUX::CLEAR_ALIGNER
