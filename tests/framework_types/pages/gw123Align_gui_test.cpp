// Three-point alignment, headless: a moved copy of a mesh is brought back
// onto the original by three matching points, a degenerate triangle is
// refused, and the container's undo and redo restore the moving matrix.
#include "framework_types/pages/gw123Align.h"

#include "engine_types/gui/widgetKinds.h"
#include "tests/framework_types/pages/pagesFixture.h"

#include <cmath>

using namespace NUX;
using point3f = MATH::point3<float>;

namespace {
class alignPage : public framePages::fixture {};

// Turned 30 degrees about z and shifted.
point3f moved(const point3f& p)
{
    const float c = std::cos(0.5236f), s = std::sin(0.5236f);
    return {c * p.x - s * p.y + 4.0f, s * p.x + c * p.y - 2.0f, p.z + 1.5f};
}
} // namespace

TEST_F(alignPage, threePointsBringTheMovingMeshBack)
{
    auto container = makeContainer<gwWizardContainer123Align>(1761, "align", nullptr);
    EXPECT_TRUE(container->getPage()->getMissingWidgets().empty());
    MESH::EDITING::editMeshNode arch = framePages::archNode(fixtures::jaw::lower, 2000);
    MESH::EDITING::editMeshNode copy = arch;
    for (ulong32 v = 0; v < copy.getEditMesh()->vn(); ++v)
        copy.getEditMesh()->vPos(v) = moved(copy.getEditMesh()->vPos(v));
    ASSERT_TRUE(container->setFixed(&arch, u"fixed"));
    ASSERT_TRUE(container->setMoving(&copy, u"moving"));
    EXPECT_EQ(container->getFix()->fn(), arch.getEditMesh()->liveFn());

    const ulong32 picks[3] = {0, arch.getEditMesh()->vn() / 3, 2 * arch.getEditMesh()->vn() / 3};
    for (int i = 0; i < 3; ++i) {
        container->setFixedPoint(i, arch.getEditMesh()->vPos(picks[i]));
        container->setMovingPoint(i, copy.getEditMesh()->vPos(picks[i]));
    }
    ASSERT_TRUE(gui().click("alignPage_gAlign"));
    const MATH::matrix4<float> m = container->getMovMat();
    float worst = 0.0f;
    for (ulong32 v = 0; v < copy.getEditMesh()->vn(); v += 7)
        worst = std::max(worst, (m.transformPoint(copy.getEditMesh()->vPos(v)) - arch.getEditMesh()->vPos(v)).length());
    EXPECT_LT(worst, 1e-3f);

    ASSERT_TRUE(gui().click("alignPage_gUndo"));
    EXPECT_TRUE(container->getMovMat() == MATH::matrix4<float>(true));
    ASSERT_TRUE(gui().click("alignPage_gRedo"));
    EXPECT_TRUE(container->getMovMat() == m);

    // Three points on a line: refused, the matrix stays.
    for (int i = 0; i < 3; ++i)
        container->setMovingPoint(i, point3f(float(i), 0.0f, 0.0f));
    ASSERT_TRUE(gui().click("alignPage_gAlign"));
    EXPECT_TRUE(container->getMovMat() == m);
    EXPECT_EQ(gui().getLabel("alignPage_gInfo")->getCaption(), u"The three points of a model lie on a line: pick them again.");
}
