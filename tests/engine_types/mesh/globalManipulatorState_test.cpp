#include "engine_types/mesh/globalManipulatorState.h"

#include "engine_types/io/xmlNode.h"

#include <gtest/gtest.h>

using NUX::MATH::point3;
using NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState;
namespace XML = NUX::IO::XML;

namespace {
globalManipulatorState sampleState()
{
    globalManipulatorState s;
    s.current = {{0.1f, 2, 3}, {-1e-7f, 5.5f, 6}, {7, 8, 1.0f / 3}};
    s.makeReference();
    s.current[1] = {9, 9, 9};
    return s;
}
} // namespace

TEST(globalManipulatorState, referenceAndCopies)
{
    globalManipulatorState s = sampleState();
    const auto ref = s.reference;
    s.current.push_back({1, 1, 1});
    s.resetToReference();
    EXPECT_EQ(s.current, ref) << "count and points restored";
    s.makeReference();
    globalManipulatorState before = s;
    s.resetToReference();
    EXPECT_FALSE(s != before);

    globalManipulatorState copy = s;
    copy.current[0] = {4, 4, 4};
    EXPECT_EQ(s.current[0], ref[0]);
}

TEST(globalManipulatorState, xmlRoundTripAndBadInput)
{
    const globalManipulatorState s = sampleState();
    XML::xmlElement root("ROOT");
    ASSERT_TRUE(s.saveToXML(&root, std::string("TOOTH_11")));
    XML::xmlElement* e = root.findNode(std::string("TOOTH_11"));
    ASSERT_NE(e, nullptr);
    globalManipulatorState r;
    ASSERT_TRUE(r.openFromXML(*e));
    EXPECT_EQ(r.reference, s.reference);
    EXPECT_EQ(r.current, s.current);

    XML::xmlElement bad("TOOTH");
    XML::xmlElement point("C");
    point.setAttribute(std::string("X"), std::string("1"));
    point.connect(&bad, true); // Y and Z missing
    globalManipulatorState kept = sampleState();
    EXPECT_FALSE(kept.openFromXML(bad));
    EXPECT_EQ(kept.current, s.current);
    EXPECT_FALSE(s.saveToXML(nullptr, std::string("X")));
}
