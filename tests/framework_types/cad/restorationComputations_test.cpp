#include "framework_types/cad/restorationComputations.h"

#include "platform/os/osEvent.h"

#include <gtest/gtest.h>

using namespace NUX::CADENGINE;
using NUX::MATH::point3;

TEST(positionComputation, accessorsStayInsideTheLists)
{
    positionComputation p;
    EXPECT_EQ(p.getResult(), 1);
    NUX::MESH::EDITING::editMeshNode interfaceMesh, anatomy;
    p.set({&interfaceMesh, nullptr}, {point3<float>(0, 1, 0), point3<float>(0, 0, 0)}, {&anatomy, &anatomy},
          {1, 0}, nullptr, nullptr, 1);
    EXPECT_TRUE(p.needAnatomy(0));
    EXPECT_FALSE(p.needAnatomy(1));
    EXPECT_FALSE(p.needAnatomy(2));
    EXPECT_TRUE(p.isInterfaceValid(0));
    EXPECT_FALSE(p.isInterfaceValid(1));
    EXPECT_FALSE(p.isInterfaceValid(5));
    NUX::MESH::EDITING::editMeshNode* out = &anatomy;
    p.getInterface(7, out);
    EXPECT_EQ(out, nullptr);
    p.getInterface(0, out);
    EXPECT_EQ(out, &interfaceMesh);
    point3<float> d(9, 9, 9);
    EXPECT_FALSE(p.getInsertionDirection(1, d));
    EXPECT_EQ(d, point3<float>(9, 9, 9));
    EXPECT_FALSE(p.getInsertionDirection(3, d));
    EXPECT_TRUE(p.getInsertionDirection(0, d));
    EXPECT_EQ(d, point3<float>(0, 1, 0));

    NUX::OS::event done(false, true);
    p.event = &done;
    p.exec();
    EXPECT_NE(p.getResult(), 0) << "no placement is reported as such";
    EXPECT_TRUE(done.isSet());
}

TEST(ponticAdaptionComputation, clearKeepsTheGapAndCounts)
{
    ponticAdaptionComputation c;
    NUX::MESH::EDITING::editMeshNode a;
    c.set(&a, &a, point3<float>(1, 0, 0));
    c.gap = 2.0f;
    c.countA = 4;
    c.state = 3;
    c.name = "x";
    c.clear();
    EXPECT_EQ(c.firstMesh, nullptr);
    EXPECT_EQ(c.direction, point3<float>(0, 1, 0));
    EXPECT_EQ(c.state, 0);
    EXPECT_TRUE(c.name.empty());
    EXPECT_EQ(c.gap, 2.0f);
    EXPECT_EQ(c.countA, 4);
    ponticAdaptionComputation fresh;
    EXPECT_EQ(fresh.gap, 3.0f);
    EXPECT_FALSE(fresh.Verbose);
    EXPECT_EQ(fresh.getComputationDoneEvent(), nullptr);
}

#include "tests/restoration/restorationFixtures.h"

#include <cmath>

TEST(positionComputation, placesTheAnatomyOnTheInnerSurfaceAgainstTheInsertionDirection)
{
    const point3<float> axis = restorationFixtures::unit({0.3f, -1, 0.2f});
    const auto stump = restorationFixtures::preparedStump(axis, {4, 1, -2});
    auto inner = stump.mesh;
    auto crown = restorationFixtures::libraryCrown(16, 0);
    crown.setName("16");
    for (bool withDirection : {true, false}) {
        positionComputation p;
        p.set({nullptr, &inner}, {point3<float>(0, 0, 0), withDirection ? axis * -1.0f : point3<float>(0, 0, 0)},
              {&crown, &crown}, {0, 1}, nullptr, nullptr, 0);
        p.exec();
        ASSERT_EQ(p.getResult(), 0);
        EXPECT_EQ(p.getAnatomyID()[1], "16");
        EXPECT_EQ(p.getAnatomyTransform()[0], NUX::MATH::matrix4<float>::identity());
        const auto& m = p.getAnatomyTransform()[1];
        const point3<float> z = m.transformVector({0, 0, 1});
        EXPECT_NEAR(z.x * axis.x + z.y * axis.y + z.z * axis.z, 1.0f, 1e-3f) << withDirection;
        // The crown's margin (its border, at height 0 in its frame) sits on the die's margin.
        const point3<float> origin = m.transformPoint({0, 0, 0});
        EXPECT_LT(std::sqrt((origin.x - 4) * (origin.x - 4) + (origin.y - 1) * (origin.y - 1) +
                            (origin.z + 2) * (origin.z + 2)),
                  0.3f);
    }
}
