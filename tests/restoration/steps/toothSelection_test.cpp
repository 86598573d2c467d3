// The click rule of the steps that work on chosen teeth, click by click from
// an empty selection and from a full one.
#include "restoration/steps/toothSelection.h"

#include <gtest/gtest.h>

#include <vector>

using NUX::PONTICA::clickSelection;

// A plain click on a tooth outside the set replaces the whole set, while on one inside it takes
// that tooth out. Ctrl adds or takes out one tooth and keeps the others. A lone tooth stays, and
// the call returns false.
TEST(toothSelection, clicksChooseAddAndTakeOutButNeverTheLastTooth)
{
    using set = std::set<std::size_t>;
    constexpr std::int32_t none = NUX::GUI::MOD_NONE, ctrl = NUX::GUI::MOD_CONTROL, shift = NUX::GUI::MOD_SHIFT;
    struct click {
        std::size_t tooth;
        std::int32_t keys;
        bool changed;
        set after;
    };
    struct road {
        const char* what;
        set start;
        std::vector<click> clicks;
    };
    // Each click starts from the set left by the one before, so the order within a row matters. In
    // "from none", ctrl on 5 cuts {3, 5, 7} to {3, 7}, then a plain click on 7 leaves {3}.
    const std::vector<road> roads{
        {"from none", {}, {{3, none, true, {3}}, {5, ctrl, true, {3, 5}}, {7, ctrl, true, {3, 5, 7}},
                           {5, ctrl, true, {3, 7}}, {7, none, true, {3}}, {3, none, false, {3}},
                           {3, ctrl, false, {3}}, {9, none, true, {9}}}},
        {"from all", {0, 1, 2}, {{1, none, true, {0, 2}}, {4, none, true, {4}}}},
        {"other keys", {2}, {{4, shift, false, {2}}, {4, ctrl | shift, false, {2}}, {2, shift, false, {2}},
                             {4, NUX::GUI::MOD_ALT, false, {2}}}},
    };
    for (const road& r : roads) {
        set selection = r.start;
        for (const click& c : r.clicks) {
            EXPECT_EQ(clickSelection(selection, c.tooth, c.keys), c.changed)
                << r.what << ": tooth " << c.tooth << " keys " << c.keys;
            EXPECT_EQ(selection, c.after) << r.what << ": tooth " << c.tooth << " keys " << c.keys;
        }
    }
}
