// The extra inputs of the template pages' jobs, besides the model: the
// bracket template over the brackets (scene meshes of type 13), with or
// without a window over each, and the jig template over the per-tooth
// models of types 14 and 15. Input type words carry the input type in the
// low and the sub-type in the high 32 bits.
#pragma once

#include <cstdint>
#include <vector>

namespace NUX::CLEAR_ALIGNER {

inline constexpr std::uint64_t inputTypeWord(std::uint32_t type, std::uint32_t subType)
{
    return std::uint64_t(type) | (std::uint64_t(subType) << 32);
}

// Bracket template: the aligner type of the job (1 with windows, 3 without)
// and the input type word of every bracket mesh (type 0 with windows, 1
// without).
struct bracketTemplateKind {
    std::uint32_t alignerType = 3;
    std::uint64_t bracketInput = inputTypeWord(1, 0);
};
bracketTemplateKind bracketTemplateKindOf(bool leaveBracketsWindow);

// The scene mesh types a bracket-template page draws: 0, 1, 12, 17, 18, then
// 13 with windows and 16 without, then 14.
std::vector<std::uint32_t> bracketTemplateRenderMask(bool leaveBracketsWindow);

// One jig-template input of a tooth: which of its models (14 or 15) and its
// input type word.
struct jigTemplateInput {
    int position = 0;
    std::uint32_t sceneType = 14;
    std::uint64_t inputType = 0;
    bool operator==(const jigTemplateInput&) const = default;
};
// Per tooth position 0..15: whether its type-14 and type-15 models have a
// mesh with faces. Only one of them: that one with input type 0; both: the
// type-14 model with input type 4, then the type-15 model with 0.
std::vector<jigTemplateInput> jigTemplateInputsOf(const bool (&has14)[16], const bool (&has15)[16]);

} // namespace NUX::CLEAR_ALIGNER
