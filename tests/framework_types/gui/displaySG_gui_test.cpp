// The display scene keeps its models per mesh type and jaw, releases them
// (owned meshes only) when cleared, and its tree, tooth view and section
// panels work on it headless.
#include "framework_types/gui/displaySG.h"

#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/system/delegateStub.h"
#include "tests/engine_types/mesh/manipulator/viewFixtures.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

#include <memory>

using namespace NUX;
using NUX::COMMON::displaySG;
using workSheet::LOWER_CROWN;
using workSheet::UPPER_CROWN;

namespace {
// A mesh that counts its destruction.
struct countedMesh : MESH::EDITING::editMeshNode {
    // The counter belongs to the test and is written by the destructor, so it has to be declared
    // before the meshes that use it.
    explicit countedMesh(int* deaths_) : deaths(deaths_) {}
    ~countedMesh() override { ++*deaths; }
    int* deaths;
};

class page : public gwAppWindowInterface {
public:
    // Fixes the second argument and the camera mode so that a test supplies only the parent.
    explicit page(SYSTEM::winBase* parent) : gwAppWindowInterface(parent, nullptr, CAM_MODE_TRACKBALL) {}
};

class scene : public frameworkGui::fixture {
protected:
    // The order matters: the base fixture sets up the main window, the page is built on it and
    // borrows its scene view, and only then can the scene be initialised with the page.
    void SetUp() override
    {
        frameworkGui::fixture::SetUp();
        work = std::make_unique<page>(&main);
        work->setSceneView(main.getOwnSceneView());
        ASSERT_TRUE(sg.init(work.get(), 0));
    }
    // Undoes the setup backwards, so the scene lets go of its models while the page and the view
    // still exist.
    void TearDown() override
    {
        sg.clear();
        work.reset();
        frameworkGui::fixture::TearDown();
    }
    std::unique_ptr<page> work;
    displaySG sg;
};
} // namespace

TEST(displaySGRecords, defaultsNameNoMesh)
{
    const displaySG::pickData pick;
    // These defaults describe a pick that hit nothing.
    EXPECT_EQ(pick.type, 24u);
    EXPECT_EQ(pick.jaw, 2147483647u);
    EXPECT_EQ(pick.modelIndex, -1);
    // The largest finite float, so any ordinary hit compares as nearer.
    EXPECT_EQ(pick.distance, 3.4028235e38f);
    const displaySG::modelType model;
    EXPECT_EQ(model.type, 24u);
    EXPECT_EQ(model.mesh, nullptr);
    EXPECT_TRUE(model.visible.cV());
    EXPECT_EQ(model.tag, 2147483647u);
    EXPECT_FALSE(model.ownsMesh);
    // Each mesh type maps to one bit of a filter mask, here 4. A value that is no type gives 0,
    // which selects nothing.
    EXPECT_EQ(displaySG::getFlagsMeshTypeFromMeshType(displaySG::MESH_GINGIVA), 1 << 2);
    EXPECT_EQ(displaySG::getFlagsMeshTypeFromMeshType(displaySG::MESH_TYPE_COUNT), 0);
}

TEST_F(scene, keepsModelsPerTypeAndJawAndReleasesOnlyOwnedMeshes)
{
    int deaths = 0;
    countedMesh upperTeeth(&deaths), lowerTeeth(&deaths);
    auto* owned = new countedMesh(&deaths);
    ASSERT_TRUE(sg.addModelFromMesh(displaySG::MESH_CROWN, UPPER_CROWN, 0, &upperTeeth, 0, 0));
    ASSERT_TRUE(sg.addModelFromMesh(displaySG::MESH_CROWN, LOWER_CROWN, 0, &lowerTeeth, 0, 0));
    // The trailing true hands the mesh to the scene. The calls without it leave ownership with the
    // test, whose meshes live on the stack and must not be deleted.
    ASSERT_TRUE(sg.addModelFromMesh(displaySG::MESH_GINGIVA, UPPER_CROWN, 0, owned, 0, 0, true));
    EXPECT_EQ(sg.getSize(displaySG::MESH_CROWN, UPPER_CROWN), 1u);
    EXPECT_EQ(sg.getSize(displaySG::MESH_CROWN, LOWER_CROWN), 1u);
    EXPECT_EQ(sg.getSize(displaySG::MESH_GINGIVA, LOWER_CROWN), 0u);
    EXPECT_EQ(sg.getMesh(displaySG::MESH_CROWN, LOWER_CROWN, 0), &lowerTeeth);
    // Without a jaw the call gathers the meshes of both jaws, one from each here.
    EXPECT_EQ(sg.getMesh(displaySG::MESH_CROWN).size(), 2u);
    // The upper list has one entry, so index 1 is past its end and yields null.
    EXPECT_EQ(sg.getMesh(displaySG::MESH_CROWN, UPPER_CROWN, 1), nullptr);
    // Inserting at the front moves the others back.
    countedMesh first(&deaths);
    ASSERT_TRUE(sg.addModelFromMesh(displaySG::MESH_CROWN, UPPER_CROWN, 0, &first, 0, 0));
    EXPECT_EQ(sg.getMesh(displaySG::MESH_CROWN, UPPER_CROWN, 0), &first);
    // The record's own index is renumbered along with its position: upperTeeth went from 0 to 1.
    EXPECT_EQ(sg.getModelData(displaySG::MESH_CROWN, UPPER_CROWN, 1)->index, 1u);
    // Refused: no list, no mesh.
    EXPECT_FALSE(sg.addModelFromMesh(displaySG::MESH_TYPE_COUNT, UPPER_CROWN, 0, &first, 0, 0));
    // The two jaws are the valid lists, so a value of 2 has none.
    EXPECT_FALSE(sg.addModelFromMesh(displaySG::MESH_CROWN, static_cast<workSheet::CROWN_SET>(2), 0, &first, 0, 0));
    EXPECT_FALSE(sg.addModelFromMesh(displaySG::MESH_CROWN, UPPER_CROWN, 0, nullptr, 0, 0));
    EXPECT_FALSE(sg.addModelFromFn(displaySG::MESH_MODEL, UPPER_CROWN, 0, u"/no/such/file.stl",
                                   displaySG::modelType::FILE_STL, 0, 0));
    // A file that cannot be loaded must not leave an empty entry behind.
    EXPECT_EQ(sg.getSize(displaySG::MESH_MODEL, UPPER_CROWN), 0u);

    // Clearing one jaw drops its entries and leaves the other jaw alone. No mesh dies, as
    // lowerTeeth was never handed over.
    sg.clear(LOWER_CROWN);
    EXPECT_EQ(sg.getSize(displaySG::MESH_CROWN, LOWER_CROWN), 0u);
    EXPECT_EQ(sg.getSize(displaySG::MESH_CROWN, UPPER_CROWN), 2u);
    EXPECT_EQ(deaths, 0);
    sg.clear();
    EXPECT_EQ(deaths, 1) << "only the owned gingiva is deleted";
    EXPECT_EQ(sg.getSize(displaySG::MESH_CROWN, UPPER_CROWN), 0u);
}

// The work sheet frees its meshes on a reset while a page's scene still
// lists them: the scene forgets each mesh as it goes, owned or not, and
// neither picking, the box nor the scene's own teardown reaches a freed mesh
// (the sanitizer build reports any such access). A mesh that outlives its
// scene is let go, unwatched.
TEST_F(scene, forgetsMeshesFreedBeforeItWhateverTheOrder)
{
    int deaths = 0;
    auto teeth = std::make_unique<countedMesh>(&deaths);
    auto gingiva = std::make_unique<countedMesh>(&deaths);
    countedMesh kept(&deaths);
    // One vertex gives the scene something to measure when its bounding box is computed below.
    kept.addVertex(MATH::point3<float>{1.0f, 2.0f, 3.0f});
    ASSERT_TRUE(sg.addModelFromMesh(displaySG::MESH_CROWN, UPPER_CROWN, 0, teeth.get(), 0, 0));
    ASSERT_TRUE(sg.addModelFromMesh(displaySG::MESH_GINGIVA, LOWER_CROWN, 0, gingiva.get(), 0, 0, true));
    ASSERT_TRUE(sg.addModelFromMesh(displaySG::MESH_CROWN, UPPER_CROWN, 1, &kept, 0, 0));
    teeth.reset();
    gingiva.reset(); // owned by the scene, yet freed by somebody else first
    EXPECT_EQ(deaths, 2);
    // The entry of a freed mesh stays in the list with a null mesh, so the entries after it keep
    // their indices and kept is still found at 1.
    EXPECT_EQ(sg.getSize(displaySG::MESH_CROWN, UPPER_CROWN), 2u);
    EXPECT_EQ(sg.getMesh(displaySG::MESH_CROWN, UPPER_CROWN, 0), nullptr);
    EXPECT_EQ(sg.getMesh(displaySG::MESH_GINGIVA, LOWER_CROWN, 0), nullptr);
    // Ownership is dropped together with the pointer; otherwise clearing the scene could delete
    // the mesh a second time.
    EXPECT_FALSE(sg.getModelData(displaySG::MESH_GINGIVA, LOWER_CROWN, 0)->ownsMesh);
    EXPECT_EQ(sg.getMesh(displaySG::MESH_CROWN, UPPER_CROWN, 1), &kept);
    EXPECT_EQ(kept.getMastersCount(), 1) << "the mesh left alive still hangs in the scene";
    EXPECT_FALSE(main.getOwnSceneView()->pickAt(10.0f, 10.0f));
    MATH::axisAlignedBox3<float> box;
    // Only kept still has a mesh, so the box has to come from it alone.
    ASSERT_TRUE(sg.computedBoundingBoxRef(box, displaySG::noJaw));
    sg.clear();
    EXPECT_EQ(deaths, 2) << "a freed owned mesh is not deleted again";

    // A scene destroyed after its mesh, and a mesh destroyed after its scene.
    countedMesh survivor(&deaths);
    {
        // At the end of this block the scene is destroyed after early, which was reset inside it,
        // and before survivor, which lives outside. Both orders are covered at once.
        displaySG late;
        auto early = std::make_unique<countedMesh>(&deaths);
        ASSERT_TRUE(late.addModelFromMesh(displaySG::MESH_CROWN, UPPER_CROWN, 0, early.get(), 0, 0));
        ASSERT_TRUE(late.addModelFromMesh(displaySG::MESH_CROWN, UPPER_CROWN, 1, &survivor, 0, 0));
        early.reset();
    }
    // Only early has died since the count stood at 2.
    EXPECT_EQ(deaths, 3);
    // The destroyed scene must have unhooked itself, or survivor would still refer to a parent
    // that is gone.
    EXPECT_EQ(survivor.getMastersCount(), 0);
}

namespace {
// A delegate returns nothing, so the builder passes its result back by storing it in the scene's
// builtModel.
struct builder {
    void build() { sg->builtModel = next; }
    displaySG* sg;
    displaySG::modelType* next;
};
// Makes buildModelType callable from the test.
struct exposedScene : displaySG {
    using displaySG::buildModelType;
};
} // namespace

TEST(displaySGRecords, anInstalledBuildDelegateDecidesTheModel)
{
    exposedScene sg;
    // With next left null the delegate produces no model, and adding a mesh has to be refused
    // rather than fall back to a default record.
    builder b{&sg, nullptr};
    sg.buildDelegate = SYSTEM::sharedPointer<SYSTEM::delegate>(new SYSTEM::delegate(&b, SYSTEM::stubOf<&builder::build>));
    EXPECT_EQ(sg.buildModelType(), nullptr);
    // Declared after the scene and so destroyed before it; the scene must forget this mesh before
    // its own teardown.
    MESH::EDITING::editMeshNode mesh;
    EXPECT_FALSE(sg.addModelFromMesh(displaySG::MESH_CROWN, UPPER_CROWN, 0, &mesh, 0, 0));
    b.next = new displaySG::modelType();
    EXPECT_TRUE(sg.addModelFromMesh(displaySG::MESH_CROWN, UPPER_CROWN, 0, &mesh, 0, 0));
    // The very record the delegate supplied is stored, not a replacement.
    EXPECT_EQ(sg.getModelData(displaySG::MESH_CROWN, UPPER_CROWN, 0), b.next);
}

TEST_F(scene, treeListsTheModelsAndTogglesTheirVisibility)
{
    // These meshes die when the test body ends, before the fixture clears the scene, which by then
    // must have forgotten them.
    MESH::EDITING::editMeshNode teeth, gum, lower;
    sg.addModelFromMesh(displaySG::MESH_CROWN, UPPER_CROWN, 0, &teeth, 0, 0);
    sg.addModelFromMesh(displaySG::MESH_GINGIVA, UPPER_CROWN, 0, &gum, 0, 0);
    sg.addModelFromMesh(displaySG::MESH_MODEL, LOWER_CROWN, 0, &lower, 0, 0);
    // The name becomes the caption of the model's row, by which the row is found below.
    sg.getModelData(displaySG::MESH_MODEL, LOWER_CROWN, 0)->name = u"Lower scan";
    COMMON::gTreeSG tree;
    ASSERT_TRUE(tree.init(work.get(), &sg, gui().getPanel("win_gPages")));
    // The null pointers stand for no filter, so both jaws and all types in the scene are listed.
    tree.createFromSG(nullptr, nullptr, true);
    // Rows are counted for models alone; the jaw and type headings appear only in the tree's full
    // item list.
    EXPECT_EQ(tree.getRowCount(), 3u);
    // Two jaws, three types and three models.
    EXPECT_EQ(tree.getTree()->getAllItems().size(), 8u);
    std::vector<GUI::item*> rows = tree.getTree()->getAllItems();
    GUI::item* lowerRow = nullptr;
    for (GUI::item* r : rows)
        if (r->getCaption() == u"Lower scan")
            lowerRow = r;
    ASSERT_NE(lowerRow, nullptr);
    ASSERT_TRUE(tree.getTree()->userActivate(lowerRow));
    EXPECT_FALSE(sg.getModelData(displaySG::MESH_MODEL, LOWER_CROWN, 0)->visible.cV());
    // One activation has to switch both the scene's record and the mesh's own flag, or the two
    // would disagree on whether it is shown.
    EXPECT_FALSE(lower.flag.cV());
    // Only the types asked for.
    SYSTEM::flags<int> onlyTeeth(displaySG::getFlagsMeshTypeFromMeshType(displaySG::MESH_CROWN));
    tree.createFromSG(&onlyTeeth, nullptr, false);
    EXPECT_EQ(tree.getRowCount(), 1u);
    // The box of the visible models, and hiding by type.
    sg.onShowModelMode(~0);
    // The mask names the types to show and hides the rest, so the gingiva goes and the crown
    // stays.
    sg.onShowModelMode(displaySG::getFlagsMeshTypeFromMeshType(displaySG::MESH_CROWN));
    EXPECT_FALSE(sg.getModelData(displaySG::MESH_GINGIVA, UPPER_CROWN, 0)->visible.cV());
    EXPECT_TRUE(sg.getModelData(displaySG::MESH_CROWN, UPPER_CROWN, 0)->visible.cV());
}

TEST_F(scene, toothViewAndSectionPanels)
{
    COMMON::gToothView toothView;
    // The last argument is the prefix of the panel's widget names, as in
    // "page_gToothView_gNextTooth" below.
    ASSERT_TRUE(toothView.widgetInit(&gui(), &app, gui().getPanel("win_gPages"), "page_gToothView"));
    int nexts = 0;
    struct counter {
        void hit() { ++*n; }
        int* n;
    } c{&nexts};
    toothView.onNextDelegate = SYSTEM::sharedPointer<SYSTEM::delegate>(new SYSTEM::delegate(&c, SYSTEM::stubOf<&counter::hit>));
    ASSERT_TRUE(gui().click("page_gToothView_gNextTooth"));
    EXPECT_EQ(nexts, 1);
    // Stepping to the next tooth must not switch on selection, which has its own button.
    EXPECT_FALSE(toothView.isToothSelect());
    ASSERT_TRUE(gui().click("page_gToothView_gToothSelect"));
    EXPECT_TRUE(toothView.isToothSelect());
    toothView.setTooth(36);
    EXPECT_EQ(gui().getLabel("page_gToothView_gTooth")->getCaption(), u"Tooth 36");

    MESH::EDITING::editMeshNode arch;
    MATH::point3<float> lo, hi;
    // Fills in the mesh and its two extreme corners, from which the cutting planes below are
    // derived.
    viewFixtures::archNode(arch, 4000, lo, hi);
    COMMON::gSection section(&main, "section");
    ASSERT_TRUE(section.attachTo(gui().getPanel("win_gPages")));
    ASSERT_TRUE(section.init());
    EXPECT_TRUE(section.getMissingWidgets().empty());
    // A vertical plane through the middle of the arch cuts it.
    const MATH::point3<float> c0 = (lo + hi) * 0.5f;
    // The first three points span the plane y = c0.y; the fourth lies one unit off it along y.
    ASSERT_TRUE(section.updateSection(&arch, c0, c0 + MATH::point3<float>(1, 0, 0), c0 + MATH::point3<float>(0, 0, 1),
                                      c0 + MATH::point3<float>(0, 1, 0)));
    EXPECT_GT(section.getPolyline().controlPoints.size(), 4u);
    // The cut has to span more than half the arch's extent in x, which a stray sliver of the mesh
    // would not.
    EXPECT_GT(section.getSectionWidth(), 0.5f * (hi.x - lo.x));
    // Each point of the outline must lie in the cutting plane, within a small rounding tolerance.
    for (const auto& p : section.getPolyline().controlPoints)
        EXPECT_NEAR(p.position.y, c0.y, 1e-3f);
    // A plane beside the arch, and a degenerate one, cut nothing.
    EXPECT_FALSE(section.updateSection(&arch, hi + MATH::point3<float>(0, 10, 0), hi + MATH::point3<float>(1, 10, 0),
                                       hi + MATH::point3<float>(0, 10, 1), hi));
    // A failed update also discards the previous outline, so an old section is not mistaken for
    // the current one.
    EXPECT_TRUE(section.getPolyline().controlPoints.empty());
    EXPECT_FALSE(section.updateSection(&arch, c0, c0, c0, c0));
    EXPECT_FALSE(section.updateSection(nullptr, c0, c0 + MATH::point3<float>(1, 0, 0), c0 + MATH::point3<float>(0, 0, 1), c0));
}

TEST(winPluginRecords, externalMeshesOutliveTheirEntries)
{
    int deaths = 0;
    countedMesh kept(&deaths);
    {
        // Two groups, numbered 0 and 1, which is why adding to group 2 is refused below.
        winPlugin plugin(2);
        EXPECT_EQ(plugin.getGroupCount(), 2u);
        // The first argument marks the mesh as external, meaning the plugin's entry refers to it
        // without owning it.
        auto* external = plugin.buildModelData(true, false);
        external->mesh = &kept;
        auto* own = plugin.buildModelData(false, false);
        own->mesh = new countedMesh(&deaths);
        ASSERT_TRUE(plugin.addModelData(external, 1, false));
        ASSERT_TRUE(plugin.addModelData(own, 1, false));
        // The refusal must leave the earlier entry alone: external stays in group 1, which still
        // counts two models.
        EXPECT_FALSE(plugin.addModelData(external, 2, false));
        EXPECT_EQ(plugin.getModelsCount(1), 2u);
        // The model's index comes first and the group second.
        EXPECT_EQ(plugin.getModel(0, 1), &kept);
        EXPECT_TRUE(plugin.getModelData(0, 1)->isExternalPointer());
    }
    // Leaving the block destroyed the plugin with both entries, but only the mesh of own went with
    // it; kept is still alive.
    EXPECT_EQ(deaths, 1);
}
