/*
 * Checks that points, matrices and planes come back from XML unchanged under the element and
 * attribute names in use. Values are saved below a root element, roundTrip writes the document to
 * text and reads it again, and other objects are loaded from the result; the last test goes
 * through files instead. The objects are preset to different values, so a load that does nothing
 * is noticed, and a load that fails for a missing name must leave its object as it was.
 */
#include "engine_types/io/xmlNode.h"
#include "engine_types/math/matrix.h"
#include "engine_types/math/plane3.h"
#include "engine_types/math/point.h"
#include "testing/tempFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <limits>
#include <random>

namespace {

using namespace NUX::IO::XML;
using namespace NUX::MATH;

// Writes through a document's text and reads it back, as a file would.
xmlDocument roundTrip(const xmlDocument& doc)
{
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so cannot be
    // used in a function that returns one.
    xmlDocument back;
    EXPECT_TRUE(back.readFrom(doc.writeToString()));
    return back;
}

TEST(xmlValueForms, pointsUnderTheNamesGiven)
{
    xmlDocument doc;
    xmlElement* root = xmlElement("ROOT").connect(&doc, true);
    // Values that are hard to keep in decimal text: 0.1 has no exact binary form, denorm_min is
    // the smallest float above zero, and 3.4e38 is close to the largest.
    const point3<float> f(0.1f, -std::numeric_limits<float>::denorm_min(), 3.4e38f);
    const point3<double> d(1.0 / 3, -0.0, 1e-300);
    // The smallest int is written as a difference because 2147483648 does not fit an int literal.
    const point3<int> i(-2147483647 - 1, 0, 2147483647);
    ASSERT_TRUE(f.saveToXML(*root, "UpperAxis", "X", "Y", "Z"));
    ASSERT_TRUE(d.saveToXML(*root, "RotationCenter", "X", "Y", "Z"));
    ASSERT_TRUE(i.saveToXML(*root, "Cells", "X", "Y", "Z"));
    ASSERT_TRUE(f.saveToXML(*root, "ROT", "Tip", "Rotation", "Torque"));

    const xmlDocument back = roundTrip(doc);
    const xmlElement* r = back.findNode("ROOT");
    ASSERT_NE(r, nullptr);
    const xmlElement* e = r->findNode("UpperAxis");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isAttribute("X") && e->isAttribute("Y") && e->isAttribute("Z"));

    point3<float> f2(9, 9, 9);
    point3<double> d2(9, 9, 9);
    point3<int> i2(9, 9, 9);
    point3<float> rot(9, 9, 9);
    ASSERT_TRUE(f2.openFromXML(*e, "X", "Y", "Z"));
    ASSERT_TRUE(d2.openFromXML(*r->findNode("RotationCenter"), "X", "Y", "Z"));
    ASSERT_TRUE(i2.openFromXML(*r->findNode("Cells"), "X", "Y", "Z"));
    ASSERT_TRUE(rot.openFromXML(*r->findNode("ROT"), "Tip", "Rotation", "Torque"));
    for (int k = 0; k < 3; ++k) {
        // Bits are compared because == treats -0.0 and 0.0 as equal and would miss a lost sign in
        // the second part of d.
        EXPECT_EQ(std::bit_cast<uint32_t>(f2[k]), std::bit_cast<uint32_t>(f[k]));
        EXPECT_EQ(std::bit_cast<uint64_t>(d2[k]), std::bit_cast<uint64_t>(d[k]));
        EXPECT_EQ(std::bit_cast<uint32_t>(rot[k]), std::bit_cast<uint32_t>(f[k]));
    }
    EXPECT_EQ(i2, i);

    // Wrong names or a partial element: false, and the point keeps its value.
    point3<float> keep(1, 2, 3);
    // X and Y exist and only W is missing, so storing each value as it is read would leave 0.1 in
    // the point.
    EXPECT_FALSE(keep.openFromXML(*e, "X", "Y", "W"));
    EXPECT_EQ(keep, point3<float>(1, 2, 3));
    EXPECT_EQ(r->findNode("Missing"), nullptr);
}

TEST(xmlValueForms, matrixUsesSixteenRowOrderNames)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-100, 100);
    matrix4<float> m;
    for (float& v : m.m) v = u(rng);
    xmlDocument doc;
    xmlElement* root = xmlElement("ROOT").connect(&doc, true);
    ASSERT_TRUE(m.saveToXML(*root, "RotMatrix", matrix4<float>::defaultNames()));

    const xmlDocument back = roundTrip(doc);
    const xmlElement* e = back.findNode("ROOT")->findNode("RotMatrix");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->getAttributesCount(), 16);
    float m12 = 0;
    ASSERT_TRUE(e->queryFloatValue("fM12", m12));
    // The entries are random, so a transposed write would put m(2, 1) here and fail.
    EXPECT_EQ(m12, m(1, 2)) << "fM<row><column>";
    matrix4<float> read(true);
    ASSERT_TRUE(read.openFromXML(*e));
    EXPECT_EQ(read, m);

    matrix4<double> md(true);
    xmlElement partial("MATRIX4");
    // One of the sixteen entries is present; the load must fail without putting the 5 into the
    // identity.
    partial.setAttribute("fM00", 5.0);
    EXPECT_FALSE(md.openFromXML(partial, matrix4<double>::defaultNames()));
    EXPECT_EQ(md, matrix4<double>::identity());
}

TEST(xmlValueForms, planeAsNormalAndConstant)
{
    const plane3<float> p({0.f, 0.6f, 0.8f}, -12.5f);
    xmlDocument doc;
    xmlElement* root = xmlElement("ROOT").connect(&doc, true);
    // The normal becomes a child element and the constant an attribute, as the two checks after
    // the read show.
    ASSERT_TRUE(p.saveToXML(*root, "Plane", "Normal", "Constant"));
    const xmlDocument back = roundTrip(doc);
    const xmlElement* e = back.findNode("ROOT")->findNode("Plane");
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->findNode("Normal"), nullptr);
    EXPECT_TRUE(e->isAttribute("Constant"));
    plane3<float> q({1, 0, 0}, 7);
    ASSERT_TRUE(q.openFromXML(*e, "Normal", "Constant"));
    EXPECT_EQ(q, p);
    plane3<float> keep({1, 0, 0}, 7);
    // Normal can be read and Offset cannot, so the normal must not be stored before both are
    // found.
    EXPECT_FALSE(keep.openFromXML(*e, "Normal", "Offset"));
    EXPECT_EQ(keep, plane3<float>({1, 0, 0}, 7));
}

TEST(xmlValueForms, fileForms)
{
    const NUX::fixtures::tempFolder folder("xmlValueForms");
    const auto& dir = folder.path();
    const plane3<double> p({1, 0, 0}, 0.25);
    // No names are passed, so saving and loading have to agree on the same built-in ones.
    ASSERT_TRUE(p.saveToXML((dir / "plane.xml").string()));
    plane3<double> q({0, 0, 1}, 0);
    ASSERT_TRUE(q.openFromXML((dir / "plane.xml").string()));
    EXPECT_EQ(q, p);
    EXPECT_FALSE(q.openFromXML((dir / "none.xml").string()));

    const point3<float> a(1, 2, 3);
    ASSERT_TRUE(a.saveToXML((dir / "p.xml").string(), "R", "P", "X", "Y", "Z"));
    point3<float> b(0, 0, 0);
    ASSERT_TRUE(b.openFromXML((dir / "p.xml").string(), "R", "P", "X", "Y", "Z"));
    EXPECT_EQ(b, a);
}

} // namespace
