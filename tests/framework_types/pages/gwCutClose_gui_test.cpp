// The cut-and-close pages on a closed model arch, headless: the plane page
// cuts and caps the arch (a closed surface again, smaller), the line page
// cuts a crown out along its margin and fills the hole, both undo their cut,
// and the line's points are undone and redone.
#include "framework_types/pages/gwCutClose.h"

#include "engine_types/gui/guiText.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/mesh/algo/meshDistance.h"
#include "tests/engine_types/mesh/algo/algoFixtures.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

#include <cmath>
#include <memory>

using namespace NUX;
using NUX::COMMON::displaySG;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// The count of 8000 triangles is only a target, so the tests read the live face count from the
// mesh itself and do not compare against this number.
NUX::fixtures::archParams archParams()
{
    NUX::fixtures::archParams p;
    p.seed = 11;
    p.kind = NUX::fixtures::archKind::model;
    p.targetTriangles = 8000;
    return p;
}

// Scans the vertices for the highest z, or the lowest when top is false. Deleted vertices keep
// their slot in the array and still count in vn(), so they have to be skipped or a cut-off crown
// would still set the extent. A mesh with no live vertex gives back the start value, -1e9 or 1e9.
float extentZ(const MESH::editMesh& m, bool top)
{
    float z = top ? -1e9f : 1e9f;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v))
            z = top ? std::max(z, m.vPos(v).z) : std::min(z, m.vPos(v).z);
    return z;
}

// Holds the one arch the tests share in form: `arch` keeps the generator's tooth data for picking
// a crown, `model` is the editable mesh built from it. Pages receive the address of `model` and
// cut it in place, so a test reads the result straight from `model`. Containers are locals of the
// test body and are therefore gone before the model is.
class cutClose : public frameworkGui::fixture {
protected:
    void SetUp() override
    {
        frameworkGui::fixture::SetUp();
        const NUX::fixtures::archGenerator generator(archParams());
        arch = generator.arch(NUX::fixtures::jaw::lower);
        *model.getEditMesh() = algoFixtures::fromFixture(arch.mesh);
        model.computeVertexFaceNormalizedNormals(true);
        // The closed-surface checks after a cut mean something only if the arch was closed before
        // it. A fatal failure here makes GoogleTest skip the test body.
        ASSERT_TRUE(algoFixtures::audit(*model.getEditMesh()).isClosed());
    }
    template <typename C>
    std::unique_ptr<C> makeContainer(const std::string& name, ulong32 state)
    {
        // The window gets a raw pointer while the caller keeps ownership, so the returned pointer
        // must be held for as long as the page is used. The container is told its state number
        // before the state manager switches to that number. EXPECT is used because ASSERT cannot
        // stand in a function that returns a value.
        auto c = std::make_unique<C>(&main, name, nullptr);
        c->setMyState(0, 0, 0, state);
        EXPECT_TRUE(main.addChildWindow(c.get()));
        app.stateManager->changeNowTo(state);
        return c;
    }
    NUX::fixtures::archFixture arch;
    editMeshNode model;
};

} // namespace

TEST_F(cutClose, pagesFindTheirWidgets)
{
    auto plane = makeContainer<COMMON::gwWizardContainerCutClosePlane>("cutPlane", 1701);
    auto line = makeContainer<COMMON::gwWizardContainerCutClosePolyline>("cutLine", 1702);
    for (COMMON::gwCutCloseInterface* page : {plane->getPage(), line->getPage()}) {
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->getMissingWidgets().empty());
        EXPECT_TRUE(page->isWidgetsInitialised());
        // The two containers have different types, so both are cast to their common base before
        // the conditional can choose the one that owns this page.
        EXPECT_EQ(page->container, static_cast<gwWizardContainer*>(plane->getPage() == page ? static_cast<gwWizardContainer*>(plane.get()) : line.get()));
    }
    EXPECT_NE(gui().getWidget("gToolboxPlane_gPlaneBox"), nullptr);
    EXPECT_EQ(gui().getButton("cutPlanePage_gCut")->getCaption(), u"Cut");
}

TEST_F(cutClose, thePlaneCutsTheArchAndClosesIt)
{
    auto container = makeContainer<COMMON::gwWizardContainerCutClosePlane>("cutPlane", 1701);
    COMMON::gwCutClosePlane& page = *container->getPlanePage();
    ASSERT_TRUE(page.scene.addModelFromMesh(displaySG::MESH_MODEL, workSheet::UPPER_CROWN, 0, &model, 0, 0));
    page.show();
    // A full copy, not a reference: the cut changes the model in place, and the undo check below
    // needs the old face count.
    const MESH::editMesh before = *model.getEditMesh();
    const float top = extentZ(before, true), bottom = extentZ(before, false);
    // The plane tool starts in the box's centre facing +z: the upper half goes.
    const float cutAt = page.getPlaneTool().getCentre().z;
    // The plane has to pass strictly between the two extents, otherwise there would be nothing to
    // remove or nothing to keep.
    EXPECT_GT(cutAt, bottom);
    EXPECT_LT(cutAt, top);

    ASSERT_TRUE(gui().click("cutPlanePage_gCut"));
    const auto audit = algoFixtures::audit(*model.getEditMesh());
    EXPECT_TRUE(audit.isClosed());
    EXPECT_TRUE(audit.isCleanManifold());
    EXPECT_GT(audit.signedVolume, 0.0);
    EXPECT_TRUE(page.lastClosed);
    // The top must come down to the plane, within 0.001, while the bottom stays where it was.
    // Together these show that the upper part was removed and not the lower one.
    EXPECT_LE(extentZ(*model.getEditMesh(), true), cutAt + 1e-3f);
    EXPECT_NEAR(extentZ(*model.getEditMesh(), false), bottom, 1e-4f);
    EXPECT_EQ(page.getCutCount(), 1u);
    EXPECT_NE(gui().getLabel("cutPlanePage_gInfo")->getCaption().find(u"closed surface"), std::u16string::npos);

    // Undo gives the arch back as it was.
    ASSERT_TRUE(gui().click("cutPlanePage_gUndo"));
    EXPECT_EQ(model.getEditMesh()->liveFn(), before.liveFn());
    EXPECT_NEAR(extentZ(*model.getEditMesh(), true), top, 1e-6f);
    EXPECT_EQ(page.getCutCount(), 0u);
}

TEST_F(cutClose, aPlaneThatKeepsNothingLeavesTheModelWhole)
{
    auto container = makeContainer<COMMON::gwWizardContainerCutClosePlane>("cutPlane", 1701);
    COMMON::gwCutClosePlane& page = *container->getPlanePage();
    ASSERT_TRUE(page.scene.addModelFromMesh(displaySG::MESH_MODEL, workSheet::UPPER_CROWN, 0, &model, 0, 0));
    page.show();
    const ulong32 faces = model.getEditMesh()->liveFn();
    // Below the whole arch: everything lies in front of the plane.
    page.getPlaneTool().position[2].minimum = -1000.0f;
    // The minimum is lowered just before this, so that -1000 lies within the input's own range
    // when it is set.
    page.getPlaneTool().position[2].setValue(-1000.0f, true);
    ASSERT_TRUE(gui().click("cutPlanePage_gCut"));
    // Both the face count and the cut count are checked: a refused cut must neither touch the mesh
    // nor leave an undo step behind.
    EXPECT_EQ(model.getEditMesh()->liveFn(), faces);
    EXPECT_EQ(page.getCutCount(), 0u);
    EXPECT_EQ(gui().getLabel("cutPlanePage_gInfo")->getCaption(), u"Nothing was cut.");
}

TEST_F(cutClose, theLineCutsACrownOutAndFillsTheHole)
{
    auto container = makeContainer<COMMON::gwWizardContainerCutClosePolyline>("cutLine", 1702);
    COMMON::gwCutClosePolyline& page = *container->getPolylinePage();
    ASSERT_TRUE(page.scene.addModelFromMesh(displaySG::MESH_MODEL, workSheet::UPPER_CROWN, 0, &model, 0, 0));
    const NUX::fixtures::toothTruth* tooth = arch.tooth(36);
    ASSERT_NE(tooth, nullptr);
    // Too few points: nothing is cut.
    page.addPoint({float(tooth->margin[0].x), float(tooth->margin[0].y), float(tooth->margin[0].z)}, 0);
    ASSERT_TRUE(gui().click("cutLinePage_gCut"));
    EXPECT_EQ(page.getCutCount(), 0u);
    // With no cut made yet, undo works on the line's points: it takes the single point away, redo
    // brings it back, and the last undo leaves the line empty for the ring picked below.
    page.onUndo(nullptr);
    EXPECT_TRUE(page.getPolyline().controlPoints.empty());
    page.onRedo(nullptr);
    EXPECT_EQ(page.getPolyline().controlPoints.size(), 1u);
    page.onUndo(nullptr);

    // A ring of picks round the crown's top, on the model's surface.
    const MESH::editMesh& m = *model.getEditMesh();
    // The z is zero on purpose. Distances to the centre are then measured in the xy plane, and
    // adding an offset whose z is crownTop gives a point at exactly that height.
    const MATH::point3<float> centre(float(tooth->centre.x), float(tooth->centre.y), 0.0f);
    // Highest live vertex within 0.8 of the crown's axis. That is well inside the ring of radius 2
    // picked below, so it samples the part the cut takes out.
    auto topNearCentre = [&](const MESH::editMesh& mesh) {
        float z = -1e9f;
        for (ulong32 v = 0; v < mesh.vn(); ++v) {
            const auto& p = mesh.vPos(v);
            if (!mesh.isVertDeleted(v) && (MATH::point3<float>(p.x, p.y, 0.0f) - centre).length() < 0.8f)
                z = std::max(z, p.z);
        }
        return z;
    };
    const float crownTop = topNearCentre(m);
    const MESH::ALGO::DISTANCE::meshDistance surface(m);
    // Sixteen picks, 22.5 degrees apart: i = 4 gives a quarter turn, so the query point is the
    // centre moved by 2 along y. Each query is projected to the closest point of the surface, and
    // the face it lands on is passed along with the point.
    for (int i = 0; i < 16; ++i) {
        const float a = 6.2831853f * float(i) / 16.0f;
        MATH::point3<float> onModel;
        ulong32 face = 0;
        ASSERT_TRUE(surface.closestPoint(centre + MATH::point3<float>(2.0f * std::cos(a), 2.0f * std::sin(a), crownTop),
                                         onModel, face));
        page.addPoint(onModel, face);
    }
    // Must be read before the click, because m refers to the model's own mesh and changes with it.
    const ulong32 faces = m.liveFn();
    ASSERT_TRUE(gui().click("cutLinePage_gCut"));
    ASSERT_EQ(page.getCutCount(), 1u) << NUX::GUI::narrow(page.lastError);
    const auto audit = algoFixtures::audit(*model.getEditMesh());
    EXPECT_TRUE(audit.isClosed());
    EXPECT_TRUE(audit.isCleanManifold());
    EXPECT_GT(audit.signedVolume, 0.0);
    // The crown's top is gone: the filled cut lies lower.
    EXPECT_LT(topNearCentre(*model.getEditMesh()), crownTop - 0.05f);
    // A successful cut uses up the line, so the undo that follows has no points to take back and
    // restores the mesh.
    EXPECT_TRUE(page.getPolyline().controlPoints.empty());

    ASSERT_TRUE(gui().click("cutLinePage_gUndo"));
    EXPECT_EQ(model.getEditMesh()->liveFn(), faces);
}
