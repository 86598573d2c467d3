// The parameter editors in a headless framework window: a number editor
// takes the parameter's value, range, default and step and writes back only
// the value; the list editors map their choice index to the stored value;
// the notify flag decides whether the change delegate runs; an editor handed
// a parameter of another kind refuses it and changes nothing; the choice
// texts follow a language change; all eighteen editors are built by name.
#include "restoration/settings/gParameterConfigurationType.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widget.h"

#include <gtest/gtest.h>

#include <memory>

using namespace NUX::PONTICA;

namespace {

// Test base that adds two helpers to the framework fixture. It takes the application (app) and the
// window (gui()) from that fixture, so editors built through make() or initParam() share them
// within a test.
class parameterEditors : public frameworkGui::fixture {
protected:
    // Builds one editor and initialises it against the fixture's window. The check is an EXPECT
    // because gtest's fatal ASSERT macros need a function returning void. A failed widgetInit is
    // therefore recorded under the name, and the editor is still handed back.
    template <class Editor>
    std::unique_ptr<Editor> make(const std::string& name)
    {
        auto e = std::make_unique<Editor>();
        EXPECT_TRUE(e->widgetInit(name, &gui(), &app)) << name;
        return e;
    }
    // A change delegate that counts its calls.
    struct counter {
        int calls = 0;
        void hit() { ++calls; }
    };
    // The delegate is built on the address of c and not on a copy, so c has to be alive whenever
    // an editor reports a change. Each report raises calls by one.
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> counting(counter& c)
    {
        return NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
            new NUX::SYSTEM::delegate(&c, NUX::SYSTEM::stubOf<&counter::hit>));
    }
};

TEST_F(parameterEditors, aNumberTakesRangeAndValueAndWritesBackOnlyTheValue)
{
    auto editor = make<gFloatParameterConfigurationType>("numberEditor");
    floatParameterConfigurationType p;
    // The arguments run value, maximum, minimum, step, with the maximum ahead of the minimum. No
    // default is passed: set() also stores the value as the default, which is why 0.08 is expected
    // for both below.
    p.set(0.08f, 1.0f, 0.02f, 0.05f);
    ASSERT_TRUE(editor->importValueFrom(&p, false));
    EXPECT_FLOAT_EQ(editor->widget.getValue(), 0.08f);
    EXPECT_FLOAT_EQ(editor->widget.maximum.cV(), 1.0f);
    EXPECT_FLOAT_EQ(editor->widget.minimum.cV(), 0.02f);
    EXPECT_FLOAT_EQ(editor->widget.defaultValue.cV(), 0.08f);
    EXPECT_FLOAT_EQ(editor->widget.step.cV(), 0.05f);
    EXPECT_EQ(editor->widget.decimals.cV(), 3);
    // Written back unchanged, the parameter is the same.
    const floatParameterConfigurationType before = p;
    // The comparisons that follow are exact, so the trip through the widget must not round. 0.08
    // is a useful value for this: counting from the minimum 0.02 in steps of 0.05 gives 0.07 and
    // 0.12, so snapping to the step would change it.
    ASSERT_TRUE(editor->exportValueTo(&p));
    EXPECT_EQ(p.value.cV(), before.value.cV());
    EXPECT_EQ(p.maxValue.cV(), before.maxValue.cV());
    EXPECT_EQ(p.stepSize.cV(), before.stepSize.cV());
    // Into another parameter only the value goes.
    floatParameterConfigurationType other;
    // The target's range is 1 to 5, which leaves out the editor's 0.08. The export still writes
    // 0.08, so it neither clamps to the target's limits nor replaces them, and the default stays
    // at 2.
    other.set(2.0f, 5.0f, 1.0f, 0.5f);
    ASSERT_TRUE(editor->exportValueTo(&other));
    EXPECT_FLOAT_EQ(other.value.cV(), 0.08f);
    EXPECT_FLOAT_EQ(other.maxValue.cV(), 5.0f);
    EXPECT_FLOAT_EQ(other.minValue.cV(), 1.0f);
    EXPECT_FLOAT_EQ(other.defaultValue.cV(), 2.0f);
    EXPECT_FLOAT_EQ(other.stepSize.cV(), 0.5f);
}

TEST_F(parameterEditors, theNotifyFlagDecidesWhetherTheChangeIsReported)
{
    auto number = make<gFloatParameterConfigurationType>("numberEditor");
    auto shade = make<gColorParameterConfigurationType>("shadeEditor");
    counter numberCalls, shadeCalls;
    number->setOnChangeDelegate(counting(numberCalls));
    shade->setOnChangeDelegate(counting(shadeCalls));
    floatParameterConfigurationType p;
    p.set(0.5f, 1.0f, 0.0f, 0.05f);
    colorParameterConfigurationType c;
    c.value = 3u;
    // With the flag false, both editors take their values silently although a delegate is already
    // set.
    number->importValueFrom(&p, false);
    shade->importValueFrom(&c, false);
    EXPECT_EQ(numberCalls.calls, 0);
    EXPECT_EQ(shadeCalls.calls, 0);
    // Both values are moved before the second import, 0.5 to 0.7 and 3 to 5, so there is a real
    // change to report.
    p.value = 0.7f;
    c.value = 5u;
    number->importValueFrom(&p, true);
    shade->importValueFrom(&c, true);
    // Exactly one call is expected, even though the number import brings in a range, default and
    // step along with the value.
    EXPECT_EQ(numberCalls.calls, 1);
    EXPECT_EQ(shadeCalls.calls, 1);
}

TEST_F(parameterEditors, aChoiceIndexIsTheStoredValue)
{
    auto on = make<gBoolParameterConfigurationType>("switchEditor");
    boolParameterConfigurationType b;
    // The export reads the widget, so setting the choice index directly is enough and no import is
    // needed first. Index 1 must come out as true.
    on->widget.setValue(1, false);
    ASSERT_TRUE(on->exportValueTo(&b));
    EXPECT_TRUE(b.value.cV());
    // The same parameter is used again while it holds true, so a false afterwards can only come
    // from this export.
    on->widget.setValue(0, false);
    ASSERT_TRUE(on->exportValueTo(&b));
    EXPECT_FALSE(b.value.cV());

    auto shade = make<gColorParameterConfigurationType>("shadeEditor");
    colorParameterConfigurationType c;
    c.value = 4u;
    ASSERT_TRUE(shade->importValueFrom(&c, false));
    // This has to be fatal, since the next lines index the list by the widget's value and by 16.
    // Seventeen entries means indices 0 to 16, with "None" at 0, so a stored 4 selects "A3_5" and
    // 16 is the last entry, "D4".
    ASSERT_EQ(shade->choiceTexts().size(), 17u);
    EXPECT_EQ(shade->choiceTexts()[std::size_t(shade->widget.getValue())], u"A3_5");
    shade->widget.setValue(16, false);
    EXPECT_EQ(shade->choiceTexts()[16], u"D4");
    ASSERT_TRUE(shade->exportValueTo(&c));
    EXPECT_EQ(c.value.cV(), 16u);

    auto implant = make<gImplantParameterConfigurationType>("implantEditor");
    implantParameterConfigurationType i;
    i.value = 1u;
    ASSERT_TRUE(implant->importValueFrom(&i, false));
    EXPECT_EQ(implant->widget.getValue(), 1);
}

// Handed a parameter of another kind, an editor refuses it: nothing is shown
// and nothing written.
TEST_F(parameterEditors, anEditorRefusesAParameterOfAnotherKind)
{
    auto number = make<gFloatParameterConfigurationType>("numberEditor");
    auto on = make<gBoolParameterConfigurationType>("switchEditor");
    auto shade = make<gColorParameterConfigurationType>("shadeEditor");
    auto implant = make<gImplantParameterConfigurationType>("implantEditor");
    floatParameterConfigurationType f;
    f.set(0.3f, 1.0f, 0.0f, 0.05f);
    boolParameterConfigurationType b;
    b.value = true;
    colorParameterConfigurationType c;
    c.value = 7u;
    implantParameterConfigurationType i;
    i.value = 1u;
    // Only the number editor is given a valid parameter. The value it then shows, 0.3, is the
    // reference for proving that the refused imports leave the widget alone.
    ASSERT_TRUE(number->importValueFrom(&f, false));
    const float shown = number->widget.getValue();

    struct row {
        const char* what;
        gParameterConfigurationTypeInterface* editor;
        parameterConfigurationTypeInterface* wrong;
    };
    // Each row tries both directions, and the import asks for notification. Shade and implant
    // parameters both hold plain unsigned values here, so the rows pairing them show that the
    // parameter's type decides and not the form of its value. The last row covers a null
    // parameter, which must be refused in the same way.
    for (const row& r : {row{"number with a switch", number.get(), &b}, row{"number with a shade", number.get(), &c},
                         row{"switch with a number", on.get(), &f}, row{"switch with an implant", on.get(), &i},
                         row{"shade with an implant", shade.get(), &i}, row{"implant with a shade", implant.get(), &c},
                         row{"number with none", number.get(), nullptr}}) {
        EXPECT_FALSE(r.editor->importValueFrom(r.wrong, true)) << r.what;
        EXPECT_FALSE(r.editor->exportValueTo(r.wrong)) << r.what;
    }
    EXPECT_FLOAT_EQ(number->widget.getValue(), shown);
    // The wrong parameters were also export targets, so each must still hold what it was given
    // before the loop.
    EXPECT_FLOAT_EQ(f.value.cV(), 0.3f);
    EXPECT_FLOAT_EQ(f.maxValue.cV(), 1.0f);
    EXPECT_TRUE(b.value.cV());
    EXPECT_EQ(c.value.cV(), 7u);
    EXPECT_EQ(i.value.cV(), 1u);
}

// The choice texts come from the language current at each language change,
// and the chosen entry stays chosen.
TEST_F(parameterEditors, theChoiceTextsFollowALanguageChange)
{
    // The array has one slot per property and is indexed by the TPT_ constants. initParam fills it
    // with editors that the test has to delete itself.
    gParameterConfigurationTypeInterface* editors[propertyCount] = {};
    ASSERT_TRUE(gParameterConfigurationTypeInterface::initParam(&app, &gui(), "page_", editors));
    auto* on = dynamic_cast<gBoolParameterConfigurationType*>(editors[TPT_REMOVE_UNDERCUTS]);
    auto* shade = dynamic_cast<gColorParameterConfigurationType*>(editors[TPT_COLOR]);
    ASSERT_NE(on, nullptr);
    ASSERT_NE(shade, nullptr);
    gParameterConfigurationTypeInterface::setCaptionToParam(&app, editors);
    EXPECT_EQ(on->choiceTexts(), (std::vector<NUX::wstring>{u"No", u"Yes"}));
    EXPECT_EQ(shade->choiceTexts()[0], u"None");
    // Choosing entry 1 before the switch lets the test see that replacing "Yes" by "Ja" keeps the
    // index.
    on->widget.setValue(1, false);
    // The second language is selected by index 1, so at least two tables must be loaded before
    // going on.
    ASSERT_GE(app.languageTables.size(), 2u);
    app.settings->languageIndex = 1;
    // Changing the index does not refresh the editors in this test; the texts are read again by
    // this second call.
    gParameterConfigurationTypeInterface::setCaptionToParam(&app, editors);
    EXPECT_EQ(on->choiceTexts(), (std::vector<NUX::wstring>{u"Nein", u"Ja"}));
    EXPECT_EQ(shade->choiceTexts()[0], u"Keine");
    // Shade names read the same in both languages, while the "None" entry is translated.
    EXPECT_EQ(shade->choiceTexts()[1], u"A1");
    EXPECT_EQ(on->widget.getValue(), 1);
    app.settings->languageIndex = 0;
    // Deleting through the interface pointer relies on the interface having a virtual destructor.
    for (gParameterConfigurationTypeInterface*& e : editors)
        delete e;
}

// The eighteen editors, each of its property's kind and named by its table
// row under the prefix; without a GUI the first fails and none is stored.
TEST_F(parameterEditors, initParamBuildsTheEighteenEditorsByName)
{
    gParameterConfigurationTypeInterface* editors[propertyCount] = {};
    ASSERT_TRUE(gParameterConfigurationTypeInterface::initParam(&app, &gui(), "pontica_gwShrinkingTest_", editors));
    for (int i = 0; i < propertyCount; ++i) {
        ASSERT_NE(editors[i], nullptr) << i;
        // Row i of the table describes property i, so the expected name is the prefix followed by
        // that row's widget name.
        const std::string name =
            std::string("pontica_gwShrinkingTest_") + gParameterConfigurationTypeInterface::editorTable()[std::size_t(i)].widgetName;
        EXPECT_EQ(editors[i]->getName(), name);
        ASSERT_NE(editors[i]->getMainWidget(), nullptr) << name;
        // The panel follows the editor's visible field.
        editors[i]->visible = true;
        EXPECT_TRUE(editors[i]->getMainWidget()->visible.cV()) << name;
        // Both states are tried, because a panel that merely starts out visible would pass the
        // first check alone.
        editors[i]->visible = false;
        EXPECT_FALSE(editors[i]->getMainWidget()->visible.cV()) << name;
    }
    // One property of each of the four kinds is checked by its concrete type. A dynamic_cast gives
    // null if the slot holds another kind of editor.
    EXPECT_NE(dynamic_cast<gImplantParameterConfigurationType*>(editors[TPT_IMPLANT_TYPE]), nullptr);
    EXPECT_NE(dynamic_cast<gBoolParameterConfigurationType*>(editors[TPT_SEPARATE_PRE_OP_SCAN]), nullptr);
    EXPECT_NE(dynamic_cast<gFloatParameterConfigurationType*>(editors[TPT_CEMENT_GAP_END]), nullptr);
    EXPECT_NE(dynamic_cast<gColorParameterConfigurationType*>(editors[TPT_COLOR]), nullptr);
    for (gParameterConfigurationTypeInterface*& e : editors)
        delete e;

    // A separate array that starts out null, so an editor left behind by the failed call would
    // show up. Nothing in it needs deleting.
    gParameterConfigurationTypeInterface* none[propertyCount] = {};
    EXPECT_FALSE(gParameterConfigurationTypeInterface::initParam(&app, nullptr, "x_", none));
    for (gParameterConfigurationTypeInterface* e : none)
        EXPECT_EQ(e, nullptr);
}

} // namespace
