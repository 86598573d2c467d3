// The generic wizard's preview models: reservePreviewModel grows capacities
// only and publishes the number of handles; clearPreviewModel frees all and
// always tells the count's listeners.
#include "framework_types/pages/winWizard.h"

#include "engine_types/system/delegateStub.h"
#include "tests/framework_types/pages/pagesFixture.h"

#include <limits>
#include <stdexcept>

using namespace NUX;

namespace {
class wizardPreview : public framePages::fixture {
public:
    void counted() { ++notices; }
    int notices = 0;
};
} // namespace

TEST_F(wizardPreview, reserveAndClearSequences)
{
    winWizard wizard(&main, nullptr, "wizard");
    auto listener = SYSTEM::sharedPointer<SYSTEM::delegate>(
        new SYSTEM::delegate(this, SYSTEM::stubOf<&wizardPreview::counted>));
    wizard.previewCount.registerEventOnChangeValue(listener);

    // Nothing held: reserving nothing allocates nothing and the count stays 0.
    wizard.reservePreviewModel(0, 0);
    EXPECT_EQ(wizard.previewHandles.capacity(), 0u);
    EXPECT_EQ(wizard.previewModels.capacity(), 0u);
    EXPECT_EQ(wizard.previewCount.cV(), 0);
    // Clearing an empty wizard still tells the listeners.
    wizard.clearPreviewModel();
    EXPECT_EQ(notices, 1);

    wizard.reservePreviewModel(4, 40);
    EXPECT_GE(wizard.previewHandles.capacity(), 4u);
    EXPECT_GE(wizard.previewModels.capacity(), 40u);
    EXPECT_GE(wizard.previewBits.capacity(), 2u); // (40 + 31) / 32
    EXPECT_TRUE(wizard.previewHandles.empty());
    EXPECT_EQ(wizard.previewCount.cV(), 0);

    MESH::EDITING::editMeshNode model = framePages::archNode(fixtures::jaw::lower, 2000);
    int handles[3] = {};
    for (int& h : handles)
        wizard.addPreviewModel(model, &h);
    EXPECT_EQ(wizard.previewCount.cV(), 3);
    EXPECT_EQ(wizard.getPreviewHandleModel(2), &handles[2]);
    EXPECT_EQ(wizard.getPreviewModel(1)->getEditMesh()->fn(), model.getEditMesh()->fn());
    EXPECT_EQ(wizard.getPreviewModel(3), nullptr);
    EXPECT_EQ(wizard.getPreviewHandleModel(3), nullptr);
    // Reserving with models held: the count is the number of handles held.
    wizard.reservePreviewModel(1, 1);
    EXPECT_EQ(wizard.previewCount.cV(), 3);
    EXPECT_EQ(wizard.previewModels.size(), 3u);

    // A request beyond the maximum changes nothing.
    EXPECT_THROW(wizard.reservePreviewModel(std::numeric_limits<std::uint64_t>::max(), 0), std::length_error);
    EXPECT_EQ(wizard.previewModels.size(), 3u);

    const int before = notices;
    wizard.clearPreviewModel();
    EXPECT_EQ(wizard.previewCount.cV(), 0);
    EXPECT_GT(notices, before);
    EXPECT_TRUE(wizard.previewModels.empty());
    EXPECT_EQ(wizard.previewModels.capacity(), 0u);
    EXPECT_EQ(wizard.previewHandles.capacity(), 0u);
    EXPECT_EQ(wizard.previewBits.capacity(), 0u);
}

TEST_F(wizardPreview, findsTheWorkflowList)
{
    winWizard wizard(&main, nullptr, "wizard");
    ASSERT_TRUE(wizard.attachTo(nullptr));
    EXPECT_TRUE(wizard.init());
    EXPECT_TRUE(wizard.getMissingWidgets().empty());
}
