// The template pages' job inputs: the bracket template's aligner type and
// bracket input type with and without windows and the scene types it draws,
// and the jig template's inputs per tooth.
#include "clear_aligner/templateInputs.h"

#include <gtest/gtest.h>

namespace {

using namespace NUX::CLEAR_ALIGNER;

TEST(templateInputs, bracketTemplateWithAndWithoutWindows)
{
    const bracketTemplateKind with = bracketTemplateKindOf(true), without = bracketTemplateKindOf(false);
    EXPECT_EQ(with.alignerType, 1u);
    EXPECT_EQ(with.bracketInput, inputTypeWord(0, 0));
    EXPECT_EQ(without.alignerType, 3u);
    EXPECT_EQ(without.bracketInput, inputTypeWord(1, 0));
    EXPECT_EQ(bracketTemplateRenderMask(true), (std::vector<std::uint32_t>{0, 1, 12, 17, 18, 13, 14}));
    EXPECT_EQ(bracketTemplateRenderMask(false), (std::vector<std::uint32_t>{0, 1, 12, 17, 18, 16, 14}));
    EXPECT_EQ(inputTypeWord(1, 2), 1u | (std::uint64_t(2) << 32));
}

TEST(templateInputs, jigTemplateTakesTheToothModelsThatHaveFaces)
{
    bool has14[16] = {}, has15[16] = {};
    has14[2] = true;                // type 14 only
    has14[5] = has15[5] = true;     // both: 14 first with type 4
    has15[9] = true;                // type 15 only
    const auto inputs = jigTemplateInputsOf(has14, has15);
    EXPECT_EQ(inputs, (std::vector<jigTemplateInput>{{2, 14, inputTypeWord(0, 0)},
                                                     {5, 14, inputTypeWord(4, 0)},
                                                     {5, 15, inputTypeWord(0, 0)},
                                                     {9, 15, inputTypeWord(0, 0)}}));
    const bool none[16] = {};
    EXPECT_TRUE(jigTemplateInputsOf(none, none).empty());
}

} // namespace
