/*
 * Reads a setup element holding aligner records, saves it and reads the result again. The records
 * must land in the descriptor's typed members, and the saved element must hold each of them once,
 * next to the attributes and children that came with the input.
 */
#include "setup/setupDescriptor.h"

#include "engine_types/io/xmlNode.h"

#include <gtest/gtest.h>

using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;

namespace {

// Compares the name of each direct child and adds the result as 0 or 1; deeper descendants are not
// counted.
int countChildren(const xmlElement& element, const std::string& name)
{
    int n = 0;
    for (int i = 0; i < element.getSlavesCount(); ++i)
        n += element.getSlaveAtIndex(i)->getValue() == name;
    return n;
}

} // namespace

TEST(setupAligners, theAlignerRecordsAreReadIntoTheSetupAndWrittenOnce)
{
    xmlDocument document;
    ASSERT_TRUE(document.readFrom(
        "<Setup Flag=\"1\"><timeLine Stages=\"3\"/>"
        "<ClearAlignerDescriptor Thickness=\"0.7\"><TrimLine CURRENT=\"0\"/></ClearAlignerDescriptor>"
        "<ClearAlignerJigTemplateDescriptor Quality=\"1\"/></Setup>"));
    setupDescriptor setup;
    ASSERT_TRUE(setup.openFromXML(*document.getRootElement()));
    EXPECT_EQ(setup.aligner.Thickness.cV(), 0.7f);
    EXPECT_EQ(setup.jigTemplate.Quality, 1);
    // The input has no bracket template record, so this thickness keeps its default of 0.5, while
    // the aligner's 0.7 shows that its record was read.
    EXPECT_EQ(setup.bracketTemplate.Thickness.cV(), 0.5f);
    EXPECT_FALSE(setup.needToLoad());

    xmlElement parent("Mesh0");
    setup.saveToXML(0, &parent, u"", "Setup", nullptr);
    const xmlElement* saved = parent.findNode("Setup");
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->isAttribute(std::string("Flag")));
    EXPECT_EQ(countChildren(*saved, "timeLine"), 1);
    for (const char* name : {"ClearAlignerDescriptor", "ClearAlignerBracketTemplateDescriptor",
                             "ClearAlignerJigTemplateDescriptor"})
        EXPECT_EQ(countChildren(*saved, name), 1) << name;

    setupDescriptor again;
    ASSERT_TRUE(again.openFromXML(*saved));
    EXPECT_EQ(again.aligner.Thickness.cV(), 0.7f);
    EXPECT_EQ(again.jigTemplate.Quality, 1);

    again.clear();
    EXPECT_TRUE(again.isEmpty());
    EXPECT_EQ(again.aligner.Thickness.cV(), 0.5f);
}
