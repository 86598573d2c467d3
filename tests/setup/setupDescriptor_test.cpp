#include "setup/setupDescriptor.h"

#include "engine_types/io/xmlNode.h"

#include <gtest/gtest.h>

using NUX::IO::XML::xmlElement;

TEST(setupDescriptor, keepsWhatItReadsThroughSaveCloneAndClear)
{
    xmlElement element("Setup");
    element.setAttribute("Flag", 1);
    xmlElement part("timeLine");
    part.setAttribute("Stages", 12);
    part.connect(&element, true);

    setupDescriptor setup;
    EXPECT_TRUE(setup.isEmpty());
    EXPECT_TRUE(setup.openFromXML(element));
    EXPECT_FALSE(setup.isEmpty());

    setupDescriptor copy;
    std::vector<NUX::wstring> files;
    setup.cloneTo(copy, files);
    setup.clear();
    EXPECT_TRUE(setup.isEmpty());

    xmlElement parent("Mesh1");
    EXPECT_TRUE(copy.saveToXML(1, &parent, u"", "Setup", nullptr));
    ASSERT_EQ(parent.getSlavesCount(), 1);
    const auto& saved = static_cast<const xmlElement&>(*parent.getSlaveAtIndex(0));
    EXPECT_EQ(saved.getValue(), "Setup");
    int value = 0;
    EXPECT_TRUE(saved.queryIntValue("Flag", value));
    const xmlElement* timeLine = saved.findNode("timeLine");
    ASSERT_NE(timeLine, nullptr);
    EXPECT_TRUE(timeLine->queryIntValue("Stages", value));
    EXPECT_EQ(value, 12);

    // An empty setup still writes its element.
    xmlElement other("Mesh0");
    setup.saveToXML(0, &other, u"", "Setup", nullptr);
    EXPECT_EQ(other.getSlavesCount(), 1);
}
