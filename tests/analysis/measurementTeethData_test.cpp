/*
 * Tests which polylines count as tooth measures and how the sixteen positions travel through XML.
 * The helpers build polylines of a chosen length and parse XML text, so that the tests can cover a
 * written record as well as hand-made ones in the earlier and current forms.
 */
#include "analysis/measurementTeethData.h"

#include "engine_types/io/xmlNode.h"

#include <gtest/gtest.h>

using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;

namespace {

using NUX::MESH::EDITING::MODIFIER::polylineDescriptor;

polylineDescriptor line(int count, float x = 0.0f)
{
    polylineDescriptor p;
    for (int i = 0; i < count; ++i) {
        p.controlPoints.emplace_back(NUX::MATH::point3<float>{x + float(i), 2.0f, -1.0f}, 7u, 0u);
        p.controlPoints.back().meshIndex = 1;
    }
    return p;
}

// The root is cloned because the document ends with this function. The checks are EXPECT, as
// ASSERT needs a function returning void.
xmlElement parse(const std::string& text)
{
    xmlDocument document;
    EXPECT_TRUE(document.readFrom(text));
    xmlElement out;
    if (const xmlElement* root = document.findNode("MeasurementTeeth"))
        root->cloneTo(out);
    return out;
}

} // namespace

TEST(measurementTeethData, onlyTwoPointPolylinesAreMeasures)
{
    measurementTeethData data;
    // Starts filled to show that the call empties the list even when it finds nothing.
    std::vector<int> list{7, 8};
    EXPECT_EQ(data.listMeasuredTeeth(list), 0u);
    EXPECT_TRUE(list.empty());
    for (auto& tooth : data.teeth)
        tooth = line(1);
    data.teeth[9] = line(3);
    EXPECT_FALSE(data.hasMeasure());
    xmlElement parent("Mesh0");
    // Having nothing to write still counts as success, but no child element is added.
    EXPECT_TRUE(data.saveToXML(&parent, "MeasurementTeeth"));
    EXPECT_EQ(parent.getSlavesCount(), 0);

    data.teeth[5] = line(2);
    EXPECT_TRUE(data.hasMeasure());
    EXPECT_EQ(data.listMeasuredTeeth(list), 1u);
    EXPECT_EQ(list, std::vector<int>{5});
}

TEST(measurementTeethData, writtenRecordReadsBackAtItsPositions)
{
    measurementTeethData data;
    data.teeth[0] = line(2, 1.0f);
    data.teeth[15] = line(2, 7.5f);
    xmlElement parent("Mesh0");
    data.saveToXML(&parent, "MeasurementTeeth");
    ASSERT_EQ(parent.getSlavesCount(), 1);
    const auto& element = static_cast<const xmlElement&>(*parent.getSlaveAtIndex(0));
    // Empty positions are written too, because a child's place in the order is what gives its
    // position.
    EXPECT_EQ(element.getSlavesCount(), 16);
    measurementTeethData read;
    // A measure that the record lacks; the equality below holds only if reading clears it.
    read.teeth[3] = line(2);
    EXPECT_TRUE(read.openFromXML(element));
    EXPECT_EQ(read, data);
}

TEST(measurementTeethData, earlierFormAndCurrentFormTogether)
{
    auto cp = [](const char* xyz) {
        return std::string("<CP MESH=\"0\" ") + xyz + " FACE=\"4294967295\" TAG=\"0\" FLAGS=\"0\"/>";
    };
    const std::string point = cp("X=\"1\" Y=\"2\" Z=\"3\"") + cp("X=\"4\" Y=\"5\" Z=\"6\"");
    const std::string other = cp("X=\"9\" Y=\"9\" Z=\"9\"") + cp("X=\"4\" Y=\"5\" Z=\"6\"");
    // Children 0 and 1 are the earlier form's M2 and M4; child k of the
    // current form is position k whatever its name.
    std::string text = "<MeasurementTeeth><M2>" + point + "</M2><M4>" + point + "</M4>";
    // Adds children 2 to 19. Child 2 carries x = 9 to tell it from M2, and children 3 and 4 have
    // no measure, so position 3 stays empty while 4 keeps what M4 gave.
    for (int child = 2; child < 20; ++child) {
        if (child == 3 || child == 4)
            text += "<ToothMs/>";
        else
            text += "<ToothMs><MesioDistal>" + (child == 2 ? other : point) + "</MesioDistal></ToothMs>";
    }
    text += "</MeasurementTeeth>";
    measurementTeethData data;
    EXPECT_TRUE(data.openFromXML(parse(text)));
    ASSERT_EQ(data.teeth[2].controlPoints.size(), 2u);
    EXPECT_FLOAT_EQ(data.teeth[2].controlPoints[0].position.x, 9.0f); // current form replaces M2
    EXPECT_EQ(data.teeth[4].controlPoints.size(), 2u);                        // no MesioDistal: M4 stays
    std::vector<int> list;
    data.listMeasuredTeeth(list);
    std::vector<int> expected{2, 4};
    // Positions 0 and 1 are absent although children 0 and 1 hold points, since those were read as
    // M2 and M4.
    for (int i = 5; i < 16; ++i)
        expected.push_back(i);
    EXPECT_EQ(list, expected); // children past the sixteenth are ignored

    measurementTeethData empty;
    // An element without children is a valid record with no measures, not a failure.
    EXPECT_TRUE(empty.openFromXML(xmlElement("MeasurementTeeth")));
    EXPECT_FALSE(empty.hasMeasure());
}
