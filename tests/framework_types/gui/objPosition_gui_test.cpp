// The object-position container and its manipulator, headless: a drag of
// the manipulator moves the connected models and is one undo step, the
// framework's hooks do nothing until a derived container fills them, the
// change-selection delegates run in registration order.
#include "framework_types/gui/gwObjPosition.h"

#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

#include <cmath>
#include <string>

using namespace NUX;
using NUX::COMMON::displaySG;
using NUX::MATH::axisAlignedBox3;
using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// Checks the manipulator alone on bare pose data, then inside a container that shows two small box
// meshes. The container tests register the container and play a drag by hand: translateManip moves
// the manipulator, changeCallback carries its motion to the connected models, and endCallback
// closes the drag as one step. Results are read by sending a known point through a model's
// transform, so a wrong pivot, a lost step or a model moved by mistake shows up as a wrong
// position. The meshes belong to the fixture and outlive the containers, which are locals of the
// tests.
void boxMesh(editMeshNode& node, const point3<float>& lo, const point3<float>& hi)
{
    node.clear();
    // The bits of the corner number choose the coordinates: bit 0 takes x, bit 1 y and bit 2 z
    // from hi instead of lo. Corner 5 is binary 101, so it lies at hi.x, lo.y, hi.z. The face
    // table below depends on this numbering.
    for (int c = 0; c < 8; ++c)
        node.addVertex((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z);
    // Two triangles for each side, in the order low z, high z, low y, high y, low x, high x. The
    // corners run counter-clockwise seen from outside, so the normals point outwards: 0, 2, 1 goes
    // along y and then x, which gives -z. Swapping two indices would turn that triangle's normal
    // inwards.
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces)
        node.addTriFace(f[0], f[1], f[2]);
    // Comes last, because the normals are derived from the vertices and faces added above.
    node.computeVertexFaceNormalizedNormals(true);
}

// Gives the place where a point of the untouched model ends up under the model's current
// transform. The tests mostly pass the centre of a box.
point3<float> moved(const objManipulatorPositionData& d, const point3<float>& p)
{
    return d.transform.cV().transformPoint(p);
}

// Compares by distance, not per coordinate, and the tolerance itself still counts as near. Checks
// after a rotation pass a wider tolerance, since sine and cosine of a rounded pi leave small
// errors.
bool near(const point3<float>& a, const point3<float>& b, float tolerance = 1e-4f)
{
    return (a - b).length() <= tolerance;
}

// Each call appends its digit, so the log shows both how often and in which order the delegates
// ran.
struct recorder {
    void first() { log += "1"; }
    void second() { log += "2"; }
    std::string log;
};

// Fills two hooks, as the articulator container does.
class derivedContainer : public gwWizardContainerObjPosition {
public:
    using gwWizardContainerObjPosition::gwWizardContainerObjPosition;
    void finishIntersection() override { ++intersections; }
    void finishMovement() override { ++movements; }
    // Refuses group 1 alone, so one test can hold a locked and a free model side by side.
    bool isGroupEditable(std::uint64_t group) override { return group != 1; }
    int intersections = 0, movements = 0;
};

// Supplies two boxes that mirror each other in x: left is centred at (-8, 0, 0) and right at (8,
// 0, 0). The tests use these centres as their probe points.
class objPosition : public frameworkGui::fixture {
protected:
    void SetUp() override
    {
        frameworkGui::fixture::SetUp();
        boxMesh(left, {-10, -2, -2}, {-6, 2, 2});
        boxMesh(right, {6, -2, -2}, {10, 2, 2});
    }
    // Registers the container in state 7 and makes it current.
    void show(gwWizardContainerObjPosition& c)
    {
        // The state is set before the container is registered, and the switch to state 7 comes
        // last, when the container is there to react to it. A failed assertion returns from this
        // helper only, so the calling test goes on.
        c.setMyState(0, 1, 0, 7);
        ASSERT_TRUE(main.addChildWindow(&c));
        app.stateManager->changeNowTo(NUX::ulong32(7));
    }
    editMeshNode left, right;
};

} // namespace

TEST(objManipulatorData, startsWithResetPosesAndAnEmptyBox)
{
    objManipulatorPositionData data;
    // Each of the three poses must begin with current points equal to its four reference points,
    // which is what yields the identity matrix.
    for (const auto* s : {&data.position, &data.movementStart, &data.resetPosition}) {
        EXPECT_EQ(s->reference.size(), 4u);
        EXPECT_EQ(s->current, s->reference);
        EXPECT_EQ(s->getCurrentMatrix(), matrix4<float>(true));
    }
    EXPECT_TRUE(data.box.isNull());
    // An empty box has to stay empty when taken to world space, instead of becoming a box around
    // the origin.
    EXPECT_TRUE(data.getWorldBox().isNull());
}

TEST(objManipulatorData, manipulatorMovesEveryConnectedModelByItsMotion)
{
    objManipulator manipulator;
    EXPECT_EQ(manipulator.getConnectionsCount(), 0u);
    objManipulatorPositionData a, b;
    a.box = axisAlignedBox3<float>({-1, -1, -1}, {1, 1, 1});
    b.box = axisAlignedBox3<float>({3, -1, -1}, {5, 1, 1});
    manipulator.connectToObj(&a);
    manipulator.connectToObj(&b);
    // Connecting the same model again and connecting null must both leave the count at 2. A model
    // held twice could be moved twice by one motion.
    manipulator.connectToObj(&b);
    manipulator.connectToObj(nullptr);
    EXPECT_EQ(manipulator.getConnectionsCount(), 2u);
    EXPECT_TRUE(manipulator.findObj(&a));
    // The pivot sits in the middle of the connected boxes.
    EXPECT_TRUE(near(manipulator.getPivot(), {2, 0, 0}));

    // Both models take over the same motion, whatever their distance from the pivot, so each
    // centre rises by 5 in z.
    manipulator.translateManip({0, 0, 5});
    manipulator.updateObjMatrixFromManipulator();
    EXPECT_TRUE(near(moved(a, {0, 0, 0}), {0, 0, 5}));
    EXPECT_TRUE(near(moved(b, {4, 0, 0}), {4, 0, 5}));
    EXPECT_TRUE(near(a.position.getCurrentMatrix().transformPoint({0, 0, 0}), {0, 0, 5}));

    // A half turn about z through the pivot swaps the two boxes' sides.
    manipulator.updateManipulatorMatrixFromObj();
    // The pivot has x = 2 and y = 0, so the half turn sends x to 4 - x: the centre of a goes from
    // 0 to 4 and that of b from 4 to 0, while z stays 5. The manipulator was first brought in line
    // with the moved models, so the earlier translation is not applied again.
    manipulator.rotateManip(matrix4<float>::rotation({0, 0, 1}, 3.14159265f));
    manipulator.updateObjMatrixFromManipulator();
    EXPECT_TRUE(near(moved(a, {0, 0, 0}), {4, 0, 5}, 1e-3f));
    EXPECT_TRUE(near(moved(b, {4, 0, 0}), {0, 0, 5}, 1e-3f));
    const axisAlignedBox3<float> world = a.getWorldBox();
    EXPECT_TRUE(near(world.getCenter(), {4, 0, 5}, 1e-3f));

    bool g0 = true, g1 = true;
    a.groupIndex = 1;
    manipulator.findObjGroup01(g0, g1);
    EXPECT_FALSE(g0);
    EXPECT_TRUE(g1);
    EXPECT_TRUE(manipulator.allModelsConnectedAreVisible());
    // One hidden model among the connected ones is enough to turn the answer to false.
    b.visible = false;
    EXPECT_FALSE(manipulator.allModelsConnectedAreVisible());
    // The result tells whether there was anything to disconnect, hence true and then false.
    EXPECT_TRUE(manipulator.disconnectFromAll());
    EXPECT_FALSE(manipulator.disconnectFromAll());
    EXPECT_EQ(manipulator.getConnectionsCount(), 0u);
}

TEST(objManipulatorData, aDelegateRegisteredTwiceRunsTwiceInOrder)
{
    objManipulator manipulator;
    recorder r;
    objManipulator::delegateHandle one(new SYSTEM::delegate(&r, SYSTEM::stubOf<&recorder::first>));
    objManipulator::delegateHandle two(new SYSTEM::delegate(&r, SYSTEM::stubOf<&recorder::second>));
    manipulator.registerChangeSelectionDelegate(one);
    manipulator.registerChangeSelectionDelegate(two);
    manipulator.registerChangeSelectionDelegate(one);
    ASSERT_EQ(manipulator.getChangeSelectionDelegates().size(), 3u);
    // Three references: the local handle and the two entries in the list.
    EXPECT_EQ(one.getReferenceCount(), 3);
    EXPECT_EQ(manipulator.getChangeSelectionDelegates().front(), one);
    EXPECT_EQ(manipulator.getChangeSelectionDelegates().back(), one);

    objManipulatorPositionData data;
    // A connection announces the changed selection once, running the whole list: first, second,
    // first. Disconnecting below does the same again.
    manipulator.connectToObj(&data);
    EXPECT_EQ(r.log, "121");
    manipulator.disconnectFromAll();
    EXPECT_EQ(r.log, "121121");
}

// Follows one container through selection, drag, undo, redo, reset, split and clearing. The steps
// build on each other, so moving one changes what the later checks start from.
TEST_F(objPosition, initialisationFindsItsWidgetsAndADragIsOneUndoStep)
{
    gwWizardContainerObjPosition container(7, "objPos", &main, nullptr);
    show(container);
    ASSERT_TRUE(container.getMissingWidgets().empty());
    ASSERT_TRUE(container.getPage()->init());
    EXPECT_TRUE(container.getPage()->getMissingWidgets().empty());
    for (const char* id : {"gPanel", "gInfo", "gShowHideManip", "gSplit", "gUndo", "gRedo", "gReset"})
        EXPECT_NE(gui().getWidget(std::string("objPos_ObjPosition_") + id), nullptr) << id;

    objManipulatorPositionData* a = container.addModel(&left, displaySG::MESH_CROWN, workSheet::UPPER_CROWN, 0);
    objManipulatorPositionData* b = container.addModel(&right, displaySG::MESH_CROWN, workSheet::UPPER_CROWN, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Adding models is not recorded as a step, so there is nothing to undo yet.
    EXPECT_FALSE(gui().getButton("objPos_ObjPosition_gUndo")->isEnabled());
    EXPECT_FALSE(container.manipulator.isVisible()) << "nothing selected, no manipulator";
    container.connectToManipulator(true, a);
    EXPECT_TRUE(container.manipulator.isVisible());
    EXPECT_TRUE(container.isModelSelected(a));
    EXPECT_FALSE(container.isModelSelected(b));
    EXPECT_EQ(gui().getLabel("objPos_ObjPosition_gInfo")->getCaption(), u"Selected models: 1");

    // A drag: changes move the model, its end records the step.
    container.manipulator.translateManip({0, 3, 0});
    container.manipulator.changeCallback->invoke();
    EXPECT_TRUE(near(moved(*a, {-8, 0, 0}), {-8, 3, 0}));
    container.manipulator.endCallback->invoke();
    // Ending the drag must not apply the motion a second time, which would put y at 6. The model
    // that was not selected stays where it was.
    EXPECT_TRUE(near(moved(*a, {-8, 0, 0}), {-8, 3, 0}));
    EXPECT_TRUE(near(moved(*b, {8, 0, 0}), {8, 0, 0}));
    EXPECT_TRUE(gui().getButton("objPos_ObjPosition_gUndo")->isEnabled());
    EXPECT_TRUE(gui().getButton("objPos_ObjPosition_gReset")->isEnabled());
    // The model's placement in the scene follows its transform.
    EXPECT_TRUE(near(a->placement.worldMatrix.cV().transformPoint({0, 0, 0}), {0, 3, 0}));

    ASSERT_TRUE(gui().click("objPos_ObjPosition_gUndo"));
    EXPECT_TRUE(near(moved(*a, {-8, 0, 0}), {-8, 0, 0}));
    EXPECT_TRUE(gui().getButton("objPos_ObjPosition_gRedo")->isEnabled());
    ASSERT_TRUE(gui().click("objPos_ObjPosition_gRedo"));
    EXPECT_TRUE(near(moved(*a, {-8, 0, 0}), {-8, 3, 0}));
    // Undo and redo restore poses but leave the selection alone.
    EXPECT_FLOAT_EQ(container.manipulator.getConnectionsCount(), 1u);

    ASSERT_TRUE(gui().click("objPos_ObjPosition_gReset"));
    EXPECT_TRUE(near(moved(*a, {-8, 0, 0}), {-8, 0, 0}));
    // A reset is a step in the history too, so undoing it brings back the dragged pose at y = 3.
    ASSERT_TRUE(gui().click("objPos_ObjPosition_gUndo"));
    EXPECT_TRUE(near(moved(*a, {-8, 0, 0}), {-8, 3, 0}));

    // While busy nothing is undone.
    app.stateManager->busy = true;
    // The undo is refused here although the history still holds the first drag.
    EXPECT_FALSE(container.undo());
    app.stateManager->busy = false;

    // Split: one model at a time.
    container.connectToManipulator(true, b);
    // Model a is still connected from the drag, so adding b makes two. Switching split on then
    // cuts the selection to one.
    EXPECT_EQ(container.getSelectedModelsCount(), 2u);
    ASSERT_TRUE(gui().click("objPos_ObjPosition_gSplit"));
    EXPECT_EQ(container.getSelectedModelsCount(), 1u);
    // With split on, selecting a replaces the current selection instead of joining it.
    container.connectToManipulator(true, a);
    std::set<objManipulatorPositionData*> selected;
    container.getSelectedModels(selected);
    EXPECT_EQ(selected, std::set<objManipulatorPositionData*>{a});
    ASSERT_TRUE(gui().click("objPos_ObjPosition_gSplit"));

    ASSERT_TRUE(gui().click("objPos_ObjPosition_gShowHideManip"));
    EXPECT_FALSE(container.manipulator.isVisible());
    ASSERT_TRUE(gui().click("objPos_ObjPosition_gShowHideManip"));
    EXPECT_TRUE(container.manipulator.isVisible());

    // Clears models and selection together, so the pointers a and b must not be used after this
    // call.
    container.onNew();
    EXPECT_FALSE(container.manipulator.isVisible());
    EXPECT_TRUE(container.getModels().empty());
    EXPECT_EQ(container.getSelectedModelsCount(), 0u);
}

TEST_F(objPosition, theFrameworkHooksDoNothingUntilADerivedContainerFillsThem)
{
    gwWizardContainerObjPosition base(7, "objBase", &main, nullptr);
    show(base);
    objManipulatorPositionData* a = base.addModel(&left, displaySG::MESH_CROWN, workSheet::UPPER_CROWN, 1);
    ASSERT_NE(a, nullptr);
    // Keeps the matrix by value, so the later comparison is against the pose before the calls.
    const matrix4<float> before = a->transform.cV();
    base.onWinMouseLeftButtonClick(base.getPage(), nullptr, {});
    base.onWinMouseRightButtonClick(base.getPage(), nullptr, {});
    base.onMouseMove(base.getPage(), nullptr);
    base.delegateFinishTestVolume();
    EXPECT_EQ(base.getSelectedModelsCount(), 0u);
    EXPECT_EQ(a->transform.cV(), before);
    EXPECT_TRUE(base.isGroupEditable(1));
    base.connectToManipulator(true, a);
    EXPECT_EQ(base.getSelectedModelsCount(), 1u);

    derivedContainer derived(8, "objDerived", &main, nullptr);
    ASSERT_TRUE(main.addChildWindow(&derived));
    objManipulatorPositionData* locked = derived.addModel(&right, displaySG::MESH_CROWN, workSheet::LOWER_CROWN, 1);
    objManipulatorPositionData* free = derived.addModel(&left, displaySG::MESH_CROWN, workSheet::UPPER_CROWN, 0);
    derived.delegateFinishTestVolume();
    derived.workDoneDelegate();
    // Both calls above lead to finishIntersection, one count each.
    EXPECT_EQ(derived.intersections, 2);
    // Group 1 is not editable here: its model is refused.
    derived.connectToManipulator(true, locked);
    EXPECT_EQ(derived.getSelectedModelsCount(), 0u);
    derived.connectToManipulator(true, free);
    derived.manipulator.translateManip({1, 0, 0});
    derived.manipulator.changeCallback->invoke();
    derived.manipulator.endCallback->invoke();
    // One whole drag, change and end together, reports one finished movement.
    EXPECT_EQ(derived.movements, 1);
    derived.connectToManipulator(false, free);
    EXPECT_EQ(derived.getSelectedModelsCount(), 0u);
}

TEST_F(objPosition, aContainerDestroyedBeforeItsViewLeavesNothingBehindInIt)
{
    // Declared outside the block so that the view is still alive when the container is destroyed
    // and can be inspected afterwards.
    GUI::sceneView view;
    // The view's root may have children of its own, so the checks compare with this count instead
    // of zero.
    const int rootSlaves = view.root().getSlavesCount();
    {
        gwWizardContainerObjPosition container(7, "objGone", &main, nullptr);
        container.getPage()->setSceneView(&view);
        show(container);
        ASSERT_TRUE(container.getPage()->init());
        ASSERT_NE(container.addModel(&left, displaySG::MESH_CROWN, workSheet::UPPER_CROWN, 0), nullptr);
        container.connectToManipulator(true, container.getModels().front());
        EXPECT_TRUE(view.pickCallback);
        EXPECT_GT(view.root().getSlavesCount(), rootSlaves);
    }
    // The page's pick handler, the manipulator and the scene's nodes went
    // with the container, and the history's records with it.
    EXPECT_FALSE(view.pickCallback);
    EXPECT_EQ(view.root().getSlavesCount(), rootSlaves);
    // With no handler left, a pick finds nobody to answer it and returns false.
    EXPECT_FALSE(view.pickAt(10.0f, 10.0f));
}
