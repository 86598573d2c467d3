// The measures container and page, headless: widgets, measures made of
// picked points listed with their lengths in millimetres, deletion, a
// section across the arch giving its width, and the description round trip.
#include "framework_types/pages/gwMeasures.h"

#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "tests/framework_types/pages/pagesFixture.h"

using namespace NUX;
using NUX::MESH::EDITING::editMeshNode;

namespace {
// Keeps the container as a member so that rows() can reach its page. rows() reads the captions
// afresh from the tree on each call, so it shows what the list holds at that moment.
class measuresPage : public framePages::fixture {
protected:
    std::vector<std::u16string> rows()
    {
        std::vector<std::u16string> r;
        for (GUI::item* i : container->getPage()->getTree()->getAllItems())
            r.push_back(i->getCaption());
        return r;
    }
    void SetUp() override
    {
        framePages::fixture::SetUp();
        // The base fixture has to be set up first, because the container is made with its help.
        // TearDown runs the other way round and destroys the container before the base goes.
        container = makeContainer<gwWizardContainerMeasures>(1721, nullptr);
    }
    void TearDown() override
    {
        container.reset();
        framePages::fixture::TearDown();
    }
    std::unique_ptr<gwWizardContainerMeasures> container;
};
} // namespace

TEST_F(measuresPage, findsItsWidgets)
{
    gwMeasures* page = container->getPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->getMissingWidgets().empty());
    EXPECT_TRUE(container->getMissingWidgets().empty());
    EXPECT_NE(page->getTree(), nullptr);
    EXPECT_EQ(gui().getButton("measuresPage_gAddSection")->getCaption(), u"Add section");
    EXPECT_EQ(container->getTitle()->getCaption(), u"Measures");
}

TEST_F(measuresPage, measuresListTheirLengthsInMillimetres)
{
    // No measure has been started here: the first point opens Measure 1 by itself, and the second
    // gives it a length, the 3-4-5 triangle's 5 mm.
    container->addPoint({0, 0, 0}, 0);
    container->addPoint({3, 4, 0}, 0);
    EXPECT_EQ(rows(), (std::vector<std::u16string>{u"Measure 1: 5.00 mm"}));
    container->addPoint({3, 4, 12}, 0);
    // The length is the sum along the points, 5 + 12 = 17, and not the straight distance from
    // first to last, which would be 13.
    EXPECT_FLOAT_EQ(container->getLength(0), 17.0f);
    ASSERT_TRUE(gui().click("measuresPage_gNew"));
    container->addPoint({0, 0, 0}, 0);
    container->addPoint({0, 0, 2.5f}, 0);
    EXPECT_EQ(rows(), (std::vector<std::u16string>{u"Measure 1: 17.00 mm", u"Measure 2: 2.50 mm"}));
    EXPECT_EQ(gui().getLabel("measuresPage_gInfo")->getCaption(), u"Measure 2: 2.50 mm");

    measuresDescription saved;
    // Taken while both measures exist, so that restoring it after the deletion must bring the
    // count back to two.
    container->getMeasuresDescription(saved);
    ASSERT_TRUE(gui().click("measuresPage_gDelete"));
    EXPECT_EQ(rows(), (std::vector<std::u16string>{u"Measure 1: 17.00 mm"}));
    container->setMeasuresDescription(saved);
    EXPECT_EQ(container->getMeasureCount(), 2u);
    container->onNew();
    EXPECT_TRUE(rows().empty());
    // Deleting from an empty list is refused with false.
    EXPECT_FALSE(container->deleteMeasure());
}

TEST_F(measuresPage, aSectionGivesTheArchWidthAtItsPosition)
{
    editMeshNode lower = framePages::archNode(fixtures::jaw::lower);
    container->setModels({&lower});
    const auto box = lower.getEditMesh()->computeBoundingBox();
    // Through the back of the arch (the molars): its full width.
    container->getPage()->getSectionPosition().minimum = box.min.y - 10.0f;
    // The position runs along y, so the section's length is measured across the arch in x. One
    // millimetre in from the box's edge is enough to meet the mesh.
    container->getPage()->getSectionPosition().setValue(box.min.y + 1.0f, true);
    ASSERT_TRUE(gui().click("measuresPage_gAddSection"));
    ASSERT_EQ(container->getMeasureCount(), 1u);
    const float width = container->getLength(0);
    // The section need not reach the widest points of the arch, so 80 percent of the box's width
    // is enough. It can never be wider than the box, apart from rounding.
    EXPECT_GT(width, 0.8f * (box.max.x - box.min.x));
    EXPECT_LE(width, box.max.x - box.min.x + 1e-3f);
    EXPECT_EQ(rows().front().rfind(u"Section 1: ", 0), 0u);
    // Beyond the arch: nothing is added, the page says why.
    container->getPage()->getSectionPosition().maximum = box.max.y + 50.0f;
    // The maximum is first raised to 50 past the arch so that a position 20 past it can be set at
    // all.
    container->getPage()->getSectionPosition().setValue(box.max.y + 20.0f, true);
    ASSERT_TRUE(gui().click("measuresPage_gAddSection"));
    // Still the one measure from before: a section that meets nothing leaves no empty entry in the
    // list.
    EXPECT_EQ(container->getMeasureCount(), 1u);
    EXPECT_EQ(gui().getLabel("measuresPage_gInfo")->getCaption(), u"The section misses the models.");
}
