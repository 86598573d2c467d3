// The 3D comparison page, headless: its widgets, a model shifted from its
// reference compares at the shift (in millimetres), the colours follow the
// legend, the range input measures again, and missing models are refused.
#include "framework_types/pages/gw3DComparison.h"

#include "engine_types/gui/widgetKinds.h"
#include "tests/framework_types/pages/pagesFixture.h"

using namespace NUX;
using NUX::MESH::EDITING::editMeshNode;

namespace {
class comparisonPage : public framePages::fixture {};
} // namespace

TEST_F(comparisonPage, findsItsWidgetsAndAsksForModels)
{
    auto container = makeContainer<COMMON::gwWizardContainer3DComparison>(1901, "cmp", nullptr);
    COMMON::gw3DComparison* page = container->getPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->getMissingWidgets().empty());
    EXPECT_NE(gui().getWidget("cmpPage_gDistance_gVolumeDistanceBox"), nullptr);
    EXPECT_NE(gui().getWidget("cmpPage_gRange_gTitle"), nullptr);
    EXPECT_EQ(gui().getLabel("cmpPage_gInfo")->getCaption(), u"Load a reference and a model to compare.");
    EXPECT_EQ(container->getTitle()->getCaption(), u"3D comparison");
    editMeshNode empty;
    EXPECT_FALSE(page->addReferenceTest(nullptr, &empty));
    EXPECT_FALSE(page->addReferenceTest(&empty, &empty));
}

TEST_F(comparisonPage, aShiftedModelComparesAtTheShift)
{
    auto container = makeContainer<COMMON::gwWizardContainer3DComparison>(1901, "cmp", nullptr);
    COMMON::gw3DComparison& page = *container->getPage();
    editMeshNode reference = framePages::archNode(fixtures::jaw::lower);
    editMeshNode moved = reference;
    // 0.3 mm up: the occlusal surfaces stand out by about that much.
    for (ulong32 v = 0; v < moved.getEditMesh()->vn(); ++v)
        moved.getEditMesh()->vPos(v).z += 0.3f;
    ASSERT_TRUE(page.addReferenceTest(&reference, &moved));
    const auto& s = page.getStatistics();
    EXPECT_EQ(s.vertices, moved.getEditMesh()->vn());
    EXPECT_NEAR(s.largest, 0.3f, 0.03f);
    EXPECT_GT(s.meanAbsolute, 0.0f);
    EXPECT_LE(s.meanAbsolute, 0.3f + 1e-3f);
    EXPECT_NE(gui().getLabel("cmpPage_gInfo")->getCaption().find(u"Largest distance outside: 0.3"), std::u16string::npos);
    // The page's copy of the model carries the legend's colours.
    EXPECT_TRUE(page.test.getEditMesh()->hasVC());
    // Raised by 0.3 mm: the upper surfaces are yellow to green, the lower
    // ones inside the reference red; nothing is beyond the range.
    std::size_t yellowish = 0, white = 0, red = 0;
    for (ulong32 v = 0; v < page.test.getEditMesh()->vn(); ++v) {
        const auto& c = page.test.vCol(v);
        white += c.r == 255 && c.g == 255 && c.b == 255;
        yellowish += c.g == 255 && c.b == 0;
        red += c.r == 255 && c.g == 0 && c.b == 0;
    }
    EXPECT_EQ(white, 0u);
    EXPECT_EQ(yellowish + red, page.test.getEditMesh()->vn());
    EXPECT_GT(yellowish, red);
    EXPECT_EQ(page.getLegend().getLabel(5), u"> 1.00 mm");

    page.getRangeInput().setValue(2.0f, true);
    EXPECT_EQ(page.getLegend().getLabel(5), u"> 2.00 mm");
    EXPECT_NEAR(page.getStatistics().largest, 0.3f, 0.03f);

    page.onNew();
    EXPECT_EQ(page.getStatistics().vertices, 0u);
    EXPECT_EQ(page.scene.getSize(COMMON::displaySG::MESH_MODEL, workSheet::UPPER_CROWN), 0u);
}
