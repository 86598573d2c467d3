/*
 * Checks the parameter types without any GUI: how set() derives a step from the maximum, how
 * values pass to and from XML, and how copies behave. Saving adds a child element to a parent, and
 * reading takes that same parent and looks for the child. Tests therefore either save into a bare
 * element or parse a small "p" document. Readers are given parameters that already hold other
 * values, so that a reset can be told from a value never touched.
 */
#include "restoration/settings/parameterConfigurationType.h"

#include "engine_types/io/xmlNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace NUX::PONTICA;
using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;

namespace {

// The property element "p" holding the given parameter element text.
xmlElement* parse(xmlDocument& doc, const std::string& inner)
{
    // Callers keep doc in scope for as long as they use the returned root.
    EXPECT_TRUE(doc.readFrom("<p>" + inner + "</p>"));
    return doc.getRootElement();
}

} // namespace

TEST(parameterConfigurationType, stepSizeFollowsTheMaximumOnly)
{
    struct row {
        float value, max, min, step;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Without an explicit step the maximum alone picks it: 1 gives 0.05, 3 gives 0.1, 6 gives 0.5,
    // 20 gives 1, 90 gives 5 and 100.5 gives 10. A negative maximum gets the smallest step. NaN
    // compares false with any limit and is expected to get the largest.
    for (const row& r : {row{0.08f, 1, 0.02f, 0.05f}, row{9, 30, 6, 5}, row{60, 90, 0, 5}, row{1, 3, 0, 0.1f},
                         row{0.3f, 2, 0, 0.1f}, row{1, 100.5f, 0, 10}, row{1, 6, 0, 0.5f}, row{1, 20, 0, 1},
                         row{0, -4, 0, 0.05f}, row{0, nan, 0, 10}}) {
        floatParameterConfigurationType p;
        p.set(r.value, r.max, r.min);
        // The row with maximum -4 keeps its value 0, so set() does not clamp. The maximum is not
        // compared here, as NaN never equals itself.
        EXPECT_EQ(p.value.cV(), r.value);
        EXPECT_EQ(p.defaultValue.cV(), r.value);
        EXPECT_EQ(p.minValue.cV(), r.min);
        EXPECT_FLOAT_EQ(p.stepSize.cV(), r.step) << "max " << r.max;
    }
    floatParameterConfigurationType p;
    // A maximum of 1 would otherwise give 0.05.
    p.set(0.5f, 1, 0, 0.3f);
    EXPECT_FLOAT_EQ(p.stepSize.cV(), 0.3f) << "an explicit step is kept";
}

TEST(parameterConfigurationType, floatReaderResetsWhatTheElementLacks)
{
    floatParameterConfigurationType p;
    p.set(2, 3, 1);
    xmlDocument doc;
    xmlElement* e = parse(doc, R"(<floatParameterConfigurationType Value="0.7"/>)");
    // False means incomplete, not untouched: the value present is taken, and the missing fields
    // drop to 0 instead of keeping 2, 3 and the derived step.
    EXPECT_FALSE(p.openFromXML(*e));
    EXPECT_FLOAT_EQ(p.value.cV(), 0.7f);
    EXPECT_EQ(p.defaultValue.cV(), 0.0f);
    EXPECT_EQ(p.maxValue.cV(), 0.0f);
    EXPECT_EQ(p.stepSize.cV(), 0.0f);

    p.set(2, 3, 1);
    xmlDocument empty;
    // With no matching element at all, the old values are cleared too.
    EXPECT_FALSE(p.openFromXML(*parse(empty, "<other/>")));
    EXPECT_EQ(p.value.cV(), 0.0f);
    EXPECT_EQ(p.maxValue.cV(), 0.0f);
}

TEST(parameterConfigurationType, floatRoundTripIsExact)
{
    floatParameterConfigurationType p;
    p.set(0.08f, 1, 0.02f);
    xmlElement parent("p");
    ASSERT_TRUE(p.saveToXML(&parent));
    floatParameterConfigurationType q;
    EXPECT_TRUE(q.openFromXML(parent));
    // Exact equality requires the saved text to carry enough digits to restore the same float.
    EXPECT_EQ(q.value.cV(), 0.08f);
    EXPECT_EQ(q.defaultValue.cV(), 0.08f);
    EXPECT_EQ(q.maxValue.cV(), 1.0f);
    EXPECT_EQ(q.minValue.cV(), 0.02f);
    EXPECT_EQ(q.stepSize.cV(), 0.05f);
}

TEST(parameterConfigurationType, boolAndColourValues)
{
    struct row {
        const char* text;
        bool value, result;
    };
    for (const row& r : {row{"2", true, true}, row{"-1", true, true}, row{"0", false, true}, row{"x", false, false}}) {
        boolParameterConfigurationType b;
        // Starting from the opposite value proves that the reader wrote the result. For "x" it
        // reports failure and still turns true into false.
        b.set(!r.value);
        xmlDocument doc;
        EXPECT_EQ(b.openFromXML(*parse(doc, std::string(R"(<boolParameterConfigurationType Value=")") + r.text +
                                                R"("/>)")),
                  r.result);
        EXPECT_EQ(b.value.cV(), r.value) << r.text;
    }
    boolParameterConfigurationType b;
    b.set(true);
    xmlElement parent("p");
    b.saveToXML(&parent);
    // Any non-zero integer in the rows above reads as true, but true is written as 1.
    EXPECT_EQ(parent.findNode("boolParameterConfigurationType")->getAttributeValueW("Value"), u"1");

    colorParameterConfigurationType c;
    c.set(COLOR_A3_5);
    xmlElement cp("p");
    c.saveToXML(&cp);
    colorParameterConfigurationType d;
    EXPECT_TRUE(d.openFromXML(cp));
    EXPECT_EQ(d.value.cV(), unsigned(COLOR_A3_5));
}

TEST(parameterConfigurationType, implantHasNoXmlForm)
{
    implantParameterConfigurationType i;
    i.set(IMPLANT_CUSTOM_ABUTMENT);
    xmlElement parent("p");
    // Saving and reading both report success while adding and changing nothing, so the value set
    // above survives.
    EXPECT_TRUE(i.saveToXML(&parent));
    EXPECT_EQ(parent.getSlavesCount(), 0);
    EXPECT_TRUE(i.openFromXML(parent));
    EXPECT_EQ(i.value.cV(), unsigned(IMPLANT_CUSTOM_ABUTMENT));
}

TEST(parameterConfigurationType, copiesAreIndependentAndKindChecked)
{
    floatParameterConfigurationType a;
    a.set(1, 2, 0);
    floatParameterConfigurationType b(a);
    b.value = 5.0f;
    EXPECT_EQ(a.value.cV(), 1.0f);
    // Assigning through the interface reference uses the interface's operator, which must still
    // copy the float's value: b goes from 5 back to 1.
    parameterConfigurationTypeInterface& base = b;
    base = a;
    EXPECT_EQ(b.value.cV(), 1.0f);
    boolParameterConfigurationType flag;
    flag.set(true);
    static_cast<parameterConfigurationTypeInterface&>(b) = flag; // another kind copies nothing
    EXPECT_EQ(b.value.cV(), 1.0f);
}
