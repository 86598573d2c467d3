/*
 * Checks the records kept for each tooth: its root, its rotation centre and its measured
 * dimensions. The tests cover defaults, validity, copying, equality and reading from XML,
 * including elements with missing or malformed values. The XML tests either write a record under a
 * parent element and read it back, or parse literal text into a document and open the record from
 * its root element. Several of them fill a record with other values first, so that a reset can be
 * told from a value left untouched.
 */
#include "segmentation/rootDescriptor.h"
#include "segmentation/toothDimensionDescriptor.h"
#include "segmentation/toothRotationCenterDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"
#include "tests/segmentation/testShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
using plane3f = NUX::MATH::plane3<float>;

namespace {

// A failed read is only recorded, and the root element is still returned. The element comes from
// doc, so callers keep doc alive while they use it.
xmlElement* parse(xmlDocument& doc, const std::string& text)
{
    EXPECT_TRUE(doc.readFrom(text));
    return doc.getRootElement();
}

// All four plane normals are non-zero, so whether the side is valid depends on h and w alone until
// a test changes a plane.
toothDimensionDescriptor::dimensionType measuredSide(float h, float w)
{
    toothDimensionDescriptor::dimensionType s;
    s.Height = h;
    s.Width = w;
    s.UpperPos = plane3f({0, 1, 0}, -4.5f);
    s.UpperNeg = plane3f({0, -1, 0}, 0.25f);
    s.MesioDistalPos = plane3f({0, 0, 1}, -3.0f);
    s.MesioDistalNeg = plane3f({0, 0, -1}, -3.0f);
    return s;
}

} // namespace

TEST(rootDescriptor, validityByTypeAndModel)
{
    rootDescriptor r;
    EXPECT_TRUE(r.isValid()); // Type 0, empty model
    r.Type = rootDescriptor::ROOT_MESH;
    EXPECT_FALSE(r.isValid());
    r.rootModel[0] = segtest::box({1, 1, 1});
    EXPECT_TRUE(r.isValid());
    // Emptying the mesh first leaves the file name as the only thing that can make the mesh root
    // valid.
    r.rootModel[0] = NUX::MESH::EDITING::editMeshNode();
    r.rootModel.fileNames[0] = u"root.nxm";
    EXPECT_TRUE(r.isValid());
    r.onNew();
    EXPECT_EQ(r.Type, 0);
    EXPECT_EQ(static_cast<float>(r.Length), 5.0f);
    EXPECT_EQ(r.rootModel.size(), 1u);
}

TEST(rootDescriptor, xmlRoundTripWithItsMeshFile)
{
    const auto folder = std::filesystem::temp_directory_path() / "segrec_root_test";
    // Files left by an interrupted run must not be there to satisfy the load below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const NUX::wstring wfolder = NUX::OS::fromUtf8(folder.string());

    rootDescriptor r;
    r.Type = rootDescriptor::ROOT_MESH;
    r.Length = 12.75f;
    r.rootModel[0] = segtest::box({1, 2, 1});
    xmlElement parent("Roots");
    ASSERT_TRUE(r.saveToXML(1, 3, &parent, wfolder));
    xmlElement* e = parent.findNode("rootDescriptor");
    ASSERT_NE(e, nullptr);

    rootDescriptor back;
    ASSERT_TRUE(back.openFromXML(e));
    EXPECT_EQ(back.Type, 1);
    EXPECT_EQ(static_cast<float>(back.Length), 12.75f);
    ASSERT_EQ(back.rootModel.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
    // jaw 1 gives "lowerjaw_root".
    EXPECT_EQ(NUX::OS::toUtf8(back.rootModel.getFileName(0)).rfind("lowerjaw_root", 0), 0u);
    // Opening the XML restores only the file name; the faces arrive with load, which needs the
    // folder.
    EXPECT_TRUE(back.needToLoad());
    EXPECT_TRUE(back.load(nullptr, wfolder, nullptr));
    EXPECT_EQ(back.rootModel[0].fn(), r.rootModel[0].fn());
    std::filesystem::remove_all(folder);
}

TEST(rootDescriptor, missingAttributesKeepDefaults)
{
    xmlDocument doc;
    rootDescriptor r;
    // Neither value is the default, so a Length of 5 after reading proves a reset and not a
    // leftover.
    r.Type = 1;
    r.Length = 9.0f;
    ASSERT_TRUE(r.openFromXML(parse(doc, R"(<rootDescriptor Type="1"/>)")));
    EXPECT_EQ(r.Type, 1);
    EXPECT_EQ(static_cast<float>(r.Length), 5.0f);
    // Text that is not a number falls back to 5 without failing the read, and the missing Type
    // returns to 0 although the previous read left 1.
    ASSERT_TRUE(r.openFromXML(parse(doc, R"(<rootDescriptor Length="x"/>)")));
    EXPECT_EQ(r.Type, 0);
    EXPECT_EQ(static_cast<float>(r.Length), 5.0f);
    EXPECT_EQ(r.rootModel.size(), 1u);
}

TEST(toothRotationCenterDescriptor, defaultsAndCopy)
{
    toothRotationCenterDescriptor a;
    EXPECT_EQ(a.Type, 0);
    EXPECT_EQ(a.Perc, 50.0f);
    EXPECT_FALSE(a.isComputed());
    a.Type = 1;
    a.Perc = 30.0f;
    a.RotationCenter = {1, 2, 3};
    toothRotationCenterDescriptor b;
    a.copyTo(b);
    EXPECT_EQ(b.Type, 1);
    EXPECT_EQ(b.Perc, 30.0f);
    EXPECT_TRUE(b.isComputed());
    b.onNew();
    EXPECT_FALSE(b.isComputed());
    EXPECT_EQ(b.Perc, 50.0f);
}

TEST(toothDimensionDescriptor, validityTable)
{
    struct row {
        const char* name;
        toothDimensionDescriptor::dimensionType side;
        bool valid;
    } rows[] = {
        {"measured", measuredSide(7.2f, 8.1f), true},
        {"zero width", measuredSide(7.2f, 0.0f), false},
        {"zero height", measuredSide(0.0f, 8.1f), false},
        {"reset", toothDimensionDescriptor::dimensionType(), false},
        {"zero normals",
         [] {
             // Sizes are set but the normals stay zero, which shows that height and width alone do
             // not make a side valid.
             auto s = toothDimensionDescriptor::dimensionType();
             s.Height = 7.2f;
             s.Width = 8.0f;
             return s;
         }(),
         false},
        {"one zero normal",
         [] {
             auto s = measuredSide(7.2f, 8.1f);
             s.MesioDistalNeg.normal = {0, 0, 0};
             return s;
         }(),
         false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.side.isValid(), r.valid);
        toothDimensionDescriptor d;
        d.vestibular = r.side;
        // The lingual side stays valid in each row, so the whole record must follow the vestibular
        // side: one bad side is enough to invalidate it.
        d.lingual = measuredSide(1, 1);
        EXPECT_EQ(d.isValid(), r.valid);
    }
}

TEST(toothDimensionDescriptor, equalityTreatsNaNAsUnequal)
{
    toothDimensionDescriptor a, b;
    a.vestibular = b.vestibular = measuredSide(7, 8);
    EXPECT_TRUE(a == b);
    b.lingual.UpperPos.constant = 1.0f;
    EXPECT_TRUE(a != b);
    a.lingual.Height = b.lingual.Height = std::numeric_limits<float>::quiet_NaN();
    // With the planes equal again, the NaN heights are the only reason left for the records to
    // differ.
    b.lingual.UpperPos = a.lingual.UpperPos;
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a.lingual == a.lingual);
}

TEST(toothDimensionDescriptor, xmlRoundTripKeepsEverySide)
{
    toothDimensionDescriptor d;
    d.vestibular = measuredSide(7.25f, 8.125f);
    d.lingual = measuredSide(6.5f, 0.1f);
    // Neither 1/3 nor the 0.1 above is exact in binary, so the exact comparison below fails if the
    // XML text drops digits that the float needs.
    d.lingual.UpperPos = plane3f({0.6f, 0.8f, 0.0f}, 1.0f / 3.0f);
    xmlElement parent("ToothDimension");
    ASSERT_TRUE(d.saveToXML(&parent, "ToothDimensionDescriptor"));
    toothDimensionDescriptor back;
    ASSERT_TRUE(back.openFromXML(parent.findNode("ToothDimensionDescriptor")));
    EXPECT_EQ(back, d);
    toothDimensionDescriptor copy;
    d.copyTo(copy);
    EXPECT_EQ(copy, d);
}

TEST(toothDimensionDescriptor, partialElementsReadWhatTheyHold)
{
    xmlDocument doc;
    toothDimensionDescriptor d;
    // This side is absent from the XML, so it must come back reset and not keep 1 and 2.
    d.vestibular = measuredSide(1, 2);
    ASSERT_TRUE(d.openFromXML(parse(doc, R"(<ToothDimensionDescriptor>
        <Lingual><Height value="7.5"/><Width value="8"/></Lingual></ToothDimensionDescriptor>)")));
    EXPECT_EQ(d.vestibular, toothDimensionDescriptor::dimensionType());
    EXPECT_EQ(d.lingual.Height, 7.5f);
    EXPECT_EQ(d.lingual.Width, 8.0f);
    EXPECT_EQ(d.lingual.UpperPos, plane3f({0, 0, 0}, 0.0f));

    // The second read names only the vestibular side and one of its planes; the lingual 7.5 and 8
    // from the first read must vanish, and the unnamed planes stay zero.
    ASSERT_TRUE(d.openFromXML(parse(doc, R"(<ToothDimensionDescriptor><Vestibular>
        <Height value="4"/><Plane><UpperNeg Constant="2"><Normal X="0" Y="-1" Z="0"/></UpperNeg></Plane>
        </Vestibular></ToothDimensionDescriptor>)")));
    EXPECT_EQ(d.vestibular.Height, 4.0f);
    EXPECT_EQ(d.vestibular.Width, 0.0f);
    EXPECT_EQ(d.vestibular.UpperNeg, plane3f({0, -1, 0}, 2.0f));
    EXPECT_EQ(d.vestibular.UpperPos, plane3f({0, 0, 0}, 0.0f));
    EXPECT_EQ(d.lingual, toothDimensionDescriptor::dimensionType());
}
