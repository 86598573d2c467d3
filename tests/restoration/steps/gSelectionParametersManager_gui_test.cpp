// The selection the design steps share, on a step of its own: which teeth a
// click, all and none choose and which hooks they call; where each arrow
// stands and when it shows; which editors the selection shows, with whose
// value, and where an edit is written.
#include "restoration/steps/gSelectionParametersManagerInterface.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

#include "engine_types/gui/widget.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

using namespace NUX::PONTICA;
using NUX::MATH::point3;

namespace {

// A step whose allowed teeth, boxes and directions the test sets.
class testStep : public gSelectionParametersManagerInterface {
public:
    // The treatment is handed on to the base, which reads the teeth's parameters there and writes
    // edits back to it.
    explicit testStep(treatment* working) : gSelectionParametersManagerInterface(working) {}
    // The hooks of this step do nothing but note the place, so a test can count the calls and
    // check their order.
    void onSelect(std::uint32_t jaw, std::uint32_t p) override { selects.emplace_back(jaw, p); }
    void onDeselect(std::uint32_t jaw, std::uint32_t p) override { deselects.emplace_back(jaw, p); }
    bool isSelectable(std::uint32_t jaw, std::uint32_t p) const override { return allowed.count({jaw, p}) == 1; }
    NUX::MESH::meshBox getToothBox(std::uint32_t jaw, std::uint32_t p) const override
    {
        // A box of 6 by 8 by 6 around a centre that depends on the place. Tooth (0, 4) has its
        // centre at (32, 10, 0), so the box runs from (29, 6, -3) to (35, 14, 3); jaw 1 lies at y
        // = -10.
        NUX::MESH::meshBox b;
        const point3<float> c(float(p) * 8.0f, jaw == 0 ? 10.0f : -10.0f, 0.0f);
        b.add(c - point3<float>(3, 4, 3));
        b.add(c + point3<float>(3, 4, 3));
        return b;
    }
    point3<float> getToothDirection(std::uint32_t jaw, std::uint32_t p) const override
    {
        const auto d = directions.find({jaw, p});
        // A zero vector says that the step has no direction for this tooth, and the arrow then
        // takes the one of its jaw.
        return d != directions.end() ? d->second : point3<float>(0, 0, 0);
    }
    void filterParameters(parameterVisibility& v) const override
    {
        // Switches the drill diameter off for every selection, including teeth whose work type
        // uses it.
        v.shown[TPT_DRILL_DIAMETER] = false;
    }
    void applyParameters(std::uint32_t jaw, std::uint32_t p) override { applied.emplace_back(jaw, p); }

    std::set<std::pair<std::uint32_t, std::uint32_t>> allowed;
    std::map<std::pair<std::uint32_t, std::uint32_t>, point3<float>> directions;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> selects, deselects, applied;
};

class selectionPanel : public frameworkGui::fixture {
protected:
    treatment working;
};

TEST_F(selectionPanel, clicksAllAndNoneChooseOnlyAllowedTeethAndCallTheHooksForEveryPlace)
{
    testStep step(&working);
    // Nothing allowed: all chooses nothing and still tells every place.
    step.selectAll();
    EXPECT_EQ(step.selectionCount(), 0u);
    // Two jaws of sixteen places: the hook is called for each place, chosen or not, so a step must
    // not take the call as proof of a selection.
    EXPECT_EQ(step.selects.size(), 32u);
    step.allowed = {{0, 4}, {0, 6}, {1, 11}};
    EXPECT_FALSE(step.updateSelection(0, 5, NUX::GUI::MOD_NONE)) << "a tooth the step does not allow";
    EXPECT_FALSE(step.isSelected(0, 5));
    struct click {
        std::uint32_t jaw, position;
        std::int32_t keys;
        std::uint32_t count;
    };
    // The clicks build on each other. Control adds a tooth of the other jaw and makes two; the
    // shift click leaves the count at two, so it is not a plain addition; a click without keys
    // leaves one tooth, and repeating it does not take that tooth away.
    for (const click& c : {click{0, 4, NUX::GUI::MOD_NONE, 1}, click{1, 11, NUX::GUI::MOD_CONTROL, 2},
                           click{0, 6, NUX::GUI::MOD_SHIFT, 2}, click{0, 6, NUX::GUI::MOD_NONE, 1},
                           click{0, 6, NUX::GUI::MOD_NONE, 1}}) {
        step.updateSelection(c.jaw, c.position, c.keys);
        EXPECT_EQ(step.selectionCount(), c.count) << c.jaw << "," << c.position << " keys " << c.keys;
    }
    EXPECT_TRUE(step.isSelected(0, 6));
    // Empties the record of the clicks, so the 32 calls below come from selectAll alone.
    step.selects.clear();
    step.selectAll();
    EXPECT_EQ(step.selectionCount(), 3u);
    EXPECT_EQ(step.selects.size(), 32u);
    step.deselects.clear();
    step.clearSelection();
    EXPECT_EQ(step.selectionCount(), 0u);
    EXPECT_EQ(step.deselects.size(), 32u);
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p)
            EXPECT_FALSE(step.arrow(jaw, p).isVisible()) << jaw << "," << p;
}

TEST_F(selectionPanel, eachArrowPointsAtItsToothFromSixteenMillimetresAndShowsWithItsJaw)
{
    testStep step(&working);
    step.allowed = {{0, 4}, {1, 11}, {1, 12}};
    // Given with length 2 to show that the arrow's direction is brought to length 1. The other two
    // teeth have no entry and fall back to +y for jaw 0 and -y for jaw 1.
    step.directions[{1, 12}] = point3<float>(0, 0, 2);
    step.selectAll();
    struct expected {
        std::uint32_t jaw, position;
        point3<float> direction;
    };
    for (const expected& e : {expected{0, 4, {0, 1, 0}}, expected{1, 11, {0, -1, 0}}, expected{1, 12, {0, 0, 1}}}) {
        const auto& a = step.arrow(e.jaw, e.position);
        const auto box = step.getToothBox(e.jaw, e.position);
        const point3<float> centre = (box.min + box.max) * 0.5f;
        EXPECT_TRUE(a.isVisible());
        EXPECT_LT((a.direction.cV() - e.direction).length(), 1e-6f) << e.jaw << "," << e.position;
        // The origin lies 16 back from the centre of the box, against the direction. For tooth (0,
        // 4) that is (32, 10 - 16, 0) = (32, -6, 0); for tooth (1, 12), pointing along z, it is
        // (96, -10, -16).
        EXPECT_LT((a.origin.cV() - (centre - e.direction * 16.0f)).length(), 1e-4f) << e.jaw << "," << e.position;
        EXPECT_GT(a.getBody()->fn(), 0u);
    }
    // Only the lower jaw drawn: the upper arrows hide, and come back with both.
    step.renderArrow(1);
    EXPECT_FALSE(step.arrow(0, 4).isVisible());
    EXPECT_TRUE(step.arrow(1, 11).isVisible());
    // Showing both jaws brings back the arrows of chosen teeth and no others: hiding a jaw does
    // not touch the selection.
    step.renderArrow(2);
    EXPECT_TRUE(step.arrow(0, 4).isVisible());
    EXPECT_FALSE(step.arrow(0, 5).isVisible()) << "a tooth not chosen has no arrow";
}

TEST_F(selectionPanel, theEditorsShowTheLastChosenToothsValueAndAnEditReachesEveryChosenTooth)
{
    // Two copings with different cement gaps and a pontic, which uses no gap.
    for (auto [p, type, gap] : {std::tuple{4u, int(TRT_COPING), 0.03f}, std::tuple{6u, int(TRT_COPING), 0.05f},
                                std::tuple{5u, int(TRT_REDUCED_PONTIC), 0.0f}}) {
        toothTreatment* t = working.tooth(0, p);
        t->reconstructionType = type;
        // The order is value, maximum, minimum. The gaps differ from tooth to tooth, so the
        // editor's number tells whose value it shows.
        t->parameters.cementGapThickness.set(gap, 1.0f, 0.0f);
    }
    testStep step(&working);
    step.allowed = {{0, 4}, {0, 5}, {0, 6}};
    NUX::GUI::label* none = nullptr;
    // Creates the editors, which is why the treatment is filled in before and the editor is looked
    // up after.
    ASSERT_TRUE(step.initWidget(&app, &gui(), "selectionTest_", none, nullptr, nullptr, nullptr));
    auto* gap = dynamic_cast<gFloatParameterConfigurationType*>(step.parameterEditor(TPT_CEMENT_GAP_THICKNESS));
    ASSERT_NE(gap, nullptr);
    EXPECT_FALSE(gap->visible.cV()) << "no selection, no editor";
    EXPECT_FALSE(gap->enabled.cV());
    // A plain click starts the selection and the control click adds to it, so tooth 6 is the last
    // one chosen.
    step.updateSelection(0, 4, NUX::GUI::MOD_NONE);
    step.updateSelection(0, 6, NUX::GUI::MOD_CONTROL);
    EXPECT_TRUE(gap->visible.cV());
    EXPECT_TRUE(gap->enabled.cV());
    EXPECT_FLOAT_EQ(gap->widget.getValue(), 0.05f) << "the later tooth gives the value";
    EXPECT_FALSE(step.parameterEditor(TPT_DRILL_DIAMETER)->visible.cV()) << "the step never offers it";
    // The pontic alone: its editors only; with the copings the gap again,
    // and an edit reaches the pontic too.
    step.updateSelection(0, 5, NUX::GUI::MOD_NONE);
    EXPECT_FALSE(gap->visible.cV());
    step.updateSelection(0, 4, NUX::GUI::MOD_CONTROL);
    EXPECT_TRUE(gap->visible.cV());
    // The pontic is still selected, but its 0.0 is not shown: the value comes from the coping,
    // which uses the gap.
    EXPECT_FLOAT_EQ(gap->widget.getValue(), 0.03f);
    gap->widget.setValue(0.08f, true);
    EXPECT_FLOAT_EQ(working.tooth(0, 4)->parameters.cementGapThickness.value.cV(), 0.08f);
    EXPECT_FLOAT_EQ(working.tooth(0, 5)->parameters.cementGapThickness.value.cV(), 0.08f);
    // Tooth 6 left the selection with the plain click on the pontic, so it keeps its own value.
    EXPECT_FLOAT_EQ(working.tooth(0, 6)->parameters.cementGapThickness.value.cV(), 0.05f) << "not chosen";
    // One call for each chosen tooth, in order of position, although the pontic at 5 was clicked
    // before the coping at 4.
    EXPECT_EQ(step.applied, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 4}, {0, 5}}));
    // BUSY takes the editors' input away.
    app.stateManager->busy = true;
    // Checked without running a frame: the editors follow the busy flag as soon as it changes.
    EXPECT_FALSE(gap->enabled.cV());
    app.stateManager->busy = false;
    EXPECT_TRUE(gap->enabled.cV());
}

} // namespace
