/*
 * Checks that a setup descriptor keeps its content from XML through cloning, clearing and saving.
 * The first test follows an attribute and a time line element; the second adds a segmentation
 * whose models go through files in a temporary folder, and compares the XML of two saves in a row.
 */
#include "setup/setupDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"
#include "tests/segmentation/testShapes.h"

#include <gtest/gtest.h>

#include <filesystem>

using NUX::IO::XML::xmlDocument;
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
    // The source is cleared before the copy is saved, so the checks below fail if the copy still
    // depends on it.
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
    // The time line's value must be the 12 that was read, so the child's attributes have come
    // along as well as its name.
    EXPECT_EQ(value, 12);

    // An empty setup still writes its element.
    xmlElement other("Mesh0");
    setup.saveToXML(0, &other, u"", "Setup", nullptr);
    EXPECT_EQ(other.getSlavesCount(), 1);
}

TEST(setupDescriptor, carriesItsSegmentationBesideTheOtherParts)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "setupDescriptorSegmentation";
    // A fatal assertion returns before the removal at the end of the test, so a folder from such a
    // run may still be here.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const NUX::wstring w = NUX::OS::fromUtf8(folder.string() + "/");

    setupDescriptor setup;
    auto& s = setup.segmentation;
    // Tooth 3 gets one item of each kind: an outline point, a local frame, a rotation centre and a
    // mesh. Each is looked for again after reading.
    s.userOutlines[3].controlPoints.emplace_back(NUX::MATH::point3<float>{1, 2, 3}, 0u, 0u);
    s.localOrigo[3] = NUX::MATH::matrix4<float>::rotation({0, 1, 0}, 0.4f);
    s.rotationCenters[3].RotationCenter = {4, 5, 6};
    s.teeth[3] = segtest::box({2, 3, 2});
    xmlElement element("Setup");
    xmlElement timeLine("timeLine");
    timeLine.setAttribute("Stages", 4);
    timeLine.connect(&element, true);
    // The other parts as read, then the segmentation.
    setupDescriptor withParts;
    withParts.openFromXML(element);
    std::vector<NUX::wstring> files;
    // The segmentation goes into a setup that already holds the time line, so the save has to
    // write both side by side.
    s.cloneTo(&withParts.segmentation, files);

    xmlElement parent("Mesh0");
    ASSERT_TRUE(withParts.saveToXML(0, &parent, w, "Setup", nullptr));
    const xmlElement* saved = parent.findNode("Setup");
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(saved->findNode("toothSegmentation"), nullptr);
    ASSERT_NE(saved->findNode("timeLine"), nullptr);

    setupDescriptor read;
    EXPECT_TRUE(read.openFromXML(*saved));
    EXPECT_FALSE(read.isEmpty());
    EXPECT_EQ(read.segmentation.userOutlines[3], s.userOutlines[3]);
    EXPECT_EQ(read.segmentation.localOrigo[3], s.localOrigo[3]);
    EXPECT_EQ(read.segmentation.rotationCenters[3].RotationCenter, s.rotationCenters[3].RotationCenter);
    // After reading, the tooth's model is known by its file name; this test does not load the
    // mesh.
    EXPECT_FALSE(read.segmentation.teeth.getFileName(3).empty());
    // Written again, the element is the same.
    xmlElement again("Mesh0");
    ASSERT_TRUE(read.saveToXML(0, &again, w, "Setup", nullptr));
    // The elements are put into documents because the comparison is made on the written text. It
    // shows a part that is lost, doubled or reordered by reading and saving again.
    xmlDocument a, b;
    parent.connect(&a, true);
    again.connect(&b, true);
    EXPECT_EQ(a.writeToString(), b.writeToString());

    // A segmentation alone counts as content; clearing drops it.
    setupDescriptor only;
    // A single rotation centre off its default is enough for the setup to count as filled, without
    // meshes or outlines.
    only.segmentation.rotationCenters[0].RotationCenter = {1, 0, 0};
    EXPECT_FALSE(only.isEmpty());
    only.clear();
    EXPECT_TRUE(only.isEmpty());
    std::filesystem::remove_all(folder);
}
