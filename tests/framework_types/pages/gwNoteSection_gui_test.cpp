// The note and section pages, headless: widgets, lines typed and kept on
// Next, and the section's width across the arch, kept in the descriptor.
#include "framework_types/pages/gwNote.h"
#include "framework_types/pages/gwSection.h"

#include "engine_types/gui/widgetKinds.h"
#include "tests/framework_types/pages/pagesFixture.h"

using namespace NUX;

namespace {
// These fixtures add nothing of their own; GoogleTest takes the suite name from the class, so each
// page gets its own.
class notePage : public framePages::fixture {};
class sectionPage : public framePages::fixture {};
} // namespace

TEST_F(notePage, linesAreTypedRemovedAndKeptOnNext)
{
    auto container = makeContainer<COMMON::gwWizardContainerNote>(1731, "note", nullptr);
    COMMON::gwNote& page = *container->getPage();
    EXPECT_TRUE(page.getMissingWidgets().empty());
    EXPECT_EQ(gui().getLabel("notePage_gLines")->getCaption(), u"The note is empty.");
    auto* line = gui().getTextedit("notePage_gLine");
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(gui().click("notePage_gAdd")); // an empty line adds nothing
    EXPECT_TRUE(page.getEdited().lines.empty());
    line->setCaption(u"Check 36 after three weeks", true);
    ASSERT_TRUE(gui().click("notePage_gAdd"));
    line->setCaption(u"Patient prefers evening visits", true);
    ASSERT_TRUE(gui().click("notePage_gAdd"));
    EXPECT_EQ(gui().getLabel("notePage_gLines")->getCaption(),
              u"Check 36 after three weeks\nPatient prefers evening visits");
    // Remove works on the edited lines only and takes one of the two away. The kept note is a
    // separate copy that stays empty until Next.
    ASSERT_TRUE(gui().click("notePage_gRemove"));
    EXPECT_EQ(page.getEdited().lines.size(), 1u);
    EXPECT_TRUE(page.getNote().lines.empty()) << "kept only on Next";
    line->setCaption(u"Typed, not added", true);
    // Next also takes in text still standing in the input: one line left after the removal plus
    // the typed one makes two, with the typed one last.
    page.onNext(nullptr);
    ASSERT_EQ(page.getNote().lines.size(), 2u);
    EXPECT_EQ(page.getNote().lines[1].text, u"Typed, not added");
    // Starting anew clears the kept note too, not just the lines being edited.
    container->onNew();
    EXPECT_TRUE(page.getNote().lines.empty());
}

TEST_F(sectionPage, theSectionWidthAcrossTheArchIsShownAndKept)
{
    auto container = makeContainer<COMMON::gwWizardContainerSection>(1091, "section", nullptr);
    COMMON::gwSection& page = *container->getPage();
    EXPECT_TRUE(page.getMissingWidgets().empty());
    MESH::EDITING::editMeshNode lower = framePages::archNode(fixtures::jaw::lower);
    // The section is cut through the models in the page's scene, so the arch has to be added
    // before a position is set.
    ASSERT_TRUE(page.scene.addModelFromMesh(COMMON::displaySG::MESH_MODEL, workSheet::UPPER_CROWN, 0, &lower, 0, 0));
    const auto box = lower.getEditMesh()->computeBoundingBox();
    page.getPositionInput().minimum = box.min.y - 10.0f;
    page.getPositionInput().setValue(box.min.y + 1.0f, true);
    // Setting the position has already measured the section; no click is needed. The width lies
    // between 80 percent of the box's width and the full width, since the cut may pass beside the
    // widest points.
    EXPECT_GT(page.getSectionWidth(), 0.8f * (box.max.x - box.min.x));
    EXPECT_LE(page.getSectionWidth(), box.max.x - box.min.x + 1e-3f);
    EXPECT_EQ(gui().getLabel("sectionPage_gInfo")->getCaption().rfind(u"Section width: ", 0), 0u);
    ASSERT_TRUE(gui().click("sectionPage_gKeep"));
    ASSERT_EQ(page.sections.items.size(), 1u);
    // The kept entry carries the section's own line, not just its width.
    EXPECT_FALSE(page.sections.items.begin()->second.polyline.controlPoints.empty());
    // Past the arch's front: nothing is cut, nothing kept.
    page.getPositionInput().maximum = box.max.y + 40.0f;
    page.getPositionInput().setValue(box.max.y + 20.0f, true);
    // A miss resets the width to zero and does not leave the last good value standing.
    // keepSection() then returns false, and the section kept earlier stays as the only one.
    EXPECT_FLOAT_EQ(page.getSectionWidth(), 0.0f);
    EXPECT_EQ(gui().getLabel("sectionPage_gInfo")->getCaption(), u"The section misses the models.");
    EXPECT_FALSE(page.keepSection());
    EXPECT_EQ(page.sections.items.size(), 1u);

    // The main section page passes Next on to the section page.
    COMMON::gwSectionMain main(container.get(), nullptr);
    // `next` is still unset here, and the call must tolerate that.
    main.onNext(nullptr); // no page named yet: nothing happens
    EXPECT_EQ(page.sections.items.size(), 1u);
    main.next = &page;
    // The position goes back onto the arch first, as a section that misses would not be kept. It
    // is the same position as the first kept section, yet Next adds a second entry and does not
    // replace the first.
    page.getPositionInput().setValue(box.min.y + 1.0f, true);
    main.onNext(nullptr);
    EXPECT_EQ(page.sections.items.size(), 2u);
}
