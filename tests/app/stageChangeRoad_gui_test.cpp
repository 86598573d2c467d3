// A stage chosen in the setup tab's stage list while the occlusion or the
// jaw-motion page is shown: the page shows that stage of the arch, the old
// distance colours go from both arches and the distances are those of the
// stage. The lower arch has two stages: the first in the bite, the second
// 10 mm below it, where nothing is within the legend's range.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/setUpCase.h"

#include "analysis/gwMotion.h"
#include "analysis/occlusionModels.h"
#include "analysis/occlusionPage.h"
#include "app/gSetup.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "setup/setupDescriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using NUX::COMMON::displaySG;
constexpr float down = 10.0f;
const std::string lowerList = "gSetup_gStageLower";

// The lower arch's two stages, and the stage lists filled from them.
void stageTheLowerArch(mainWindowHarness& h)
{
    setupDescriptor& setup = h.app().getOrthoWorkSheet()->orthoSet(0)->setups[1];
    ASSERT_GT(setup.segmentation.gingiva.size(), 0u);
    setup.timeLine.transitionModels.clear();
    for (float by : {0.0f, down}) {
        transitionModelDescriptor& stage = setup.timeLine.transitionModels.emplace_back();
        stage.Type = 0;
        NUX::MESH::EDITING::editMeshNode gum = setup.segmentation.gingiva[0];
        auto& m = *gum.getEditMesh();
        for (NUX::ulong32 v = 0; v < m.vn(); ++v)
            m.vPos(v).z -= by;
        stage.model[0] = gum;
        stage.toothMatrices.fill(NUX::MATH::matrix4<float>::translation(NUX::MATH::point3<float>(0.0f, 0.0f, -by)));
    }
    h.window().getSetup()->modelSet.buildComboList();
}

// One of the two pages, as the test reaches it.
struct distancePage {
    std::string command, cancel;
    NUX::ulong32 state;
    std::function<NUX::COMMON::gwDisplaySG*(mainWindowHarness&)> page;
    std::function<unsigned int(mainWindowHarness&, unsigned int)> shownIndex;
};

gwWizardContainerOI* occlusionPage(mainWindowHarness& h)
{
    return dynamic_cast<gwWizardContainerOI*>(h.window().pageOfState(gwWizardContainerOI::myStateNumber));
}
gwWizardContainerMotion* motion(mainWindowHarness& h)
{
    return dynamic_cast<gwWizardContainerMotion*>(h.window().pageOfState(gwWizardContainerMotion::myStateNumber));
}

const std::vector<distancePage>& pages()
{
    static const std::vector<distancePage> all = {
        {"gItemOcclusionInspection", "gwWizardContainerOI_gCancel", gwWizardContainerOI::myStateNumber,
         [](mainWindowHarness& h) -> NUX::COMMON::gwDisplaySG* { return occlusionPage(h)->getPage(); },
         [](mainWindowHarness& h, unsigned int arch) { return occlusionPage(h)->getPage()->showIndex[arch]; }},
        {"gItemMotion", "gwWizardContainerMotion_gCancel", gwWizardContainerMotion::myStateNumber,
         [](mainWindowHarness& h) -> NUX::COMMON::gwDisplaySG* { return motion(h)->getPage(); },
         [](mainWindowHarness& h, unsigned int arch) { return motion(h)->getPage()->showIndex[arch]; }},
    };
    return all;
}

// The page's meshes of an arch that the 3D view draws.
std::vector<const NUX::MESH::EDITING::editMeshNode*> drawnOfArch(mainWindowHarness& h,
                                                                 NUX::COMMON::gwDisplaySG& page, unsigned int arch)
{
    const auto drawn = h.drawnMeshes();
    std::vector<const NUX::MESH::EDITING::editMeshNode*> out;
    for (auto type : {displaySG::MESH_MODEL, displaySG::MESH_CROWN})
        for (const auto* mesh : page.scene.getMesh(type, workSheet::CROWN_SET(arch)))
            if (std::find(drawn.begin(), drawn.end(), mesh) != drawn.end())
                out.push_back(mesh);
    return out;
}

// Vertices of the page's drawn meshes (both arches) shown in a distance
// colour of the legend's range: drawn with vertex colours, neither none nor
// the white beyond the range.
std::size_t inRangeVertices(mainWindowHarness& h, NUX::COMMON::gwDisplaySG& page)
{
    std::size_t n = 0;
    for (unsigned int arch = 0; arch < 2; ++arch)
        for (const auto* mesh : drawnOfArch(h, page, arch)) {
            const auto& m = *mesh->getEditMesh();
            if (!m.hasVC())
                continue;
            for (NUX::ulong32 v = 0; v < m.vn(); ++v) {
                const auto& c = m.vCol(v, m.getVertexColorLayer());
                n += c.a > 0 && !(c.r == 255 && c.g == 255 && c.b == 255) ? 1u : 0u;
            }
        }
    return n;
}

// The lowest point of the page's lower arch as drawn (each model at its scene matrix).
float lowestDrawn(NUX::COMMON::gwDisplaySG& page)
{
    float lowest = 3.4e38f;
    for (auto type : {displaySG::MESH_MODEL, displaySG::MESH_CROWN})
        for (std::size_t i = 0; i < page.scene.getSize(type, workSheet::LOWER_CROWN); ++i) {
            const displaySG::modelType* model = page.scene.getModelData(type, workSheet::LOWER_CROWN, i);
            const auto& m = *model->mesh->getEditMesh();
            for (NUX::ulong32 v = 0; v < m.vn(); ++v)
                lowest = std::min(lowest, model->transform.cV().transformPoint(m.vPos(v)).z);
        }
    return lowest;
}

bool chooseLower(mainWindowHarness& h, int entry)
{
    EXPECT_TRUE(h.enabled(lowerList)) << "the stage list cannot be used on this page";
    return h.gui().selectItem(lowerList, entry);
}

} // namespace

TEST(stageChangeRoad, aStageChosenWhileThePageIsShownClearsItsColoursAndShowsThatStage)
{
    for (const distancePage& road : pages()) {
        SCOPED_TRACE(road.command);
        mainWindowHarness h;
        const std::string path = h.file("separated.ortho");
        std::string error;
        ASSERT_TRUE(writeSetUpCaseFile(path, {}, &error)) << error;
        float atRest = 0.0f;
        unsigned int upper = 0;

        h.openCase(path).then([&] {
            stageTheLowerArch(h);
            // The arches as scanned before the page opens.
            EXPECT_TRUE(chooseLower(h, 0));
        });
        h.command(road.command).frames(1).then([&] {
            ASSERT_EQ(h.state(), road.state);
            NUX::COMMON::gwDisplaySG& page = *road.page(h);
            EXPECT_EQ(road.shownIndex(h, 1), 0u);
            upper = road.shownIndex(h, 0);
            EXPECT_GT(inRangeVertices(h, page), 0u) << "the bite shows no contact";
            atRest = lowestDrawn(page);
            // The second stage, 10 mm below the bite.
            EXPECT_TRUE(chooseLower(h, 2));
        });
        h.frames(1).then([&] {
            NUX::COMMON::gwDisplaySG& page = *road.page(h);
            EXPECT_EQ(road.shownIndex(h, 1), 2u);
            EXPECT_EQ(road.shownIndex(h, 0), upper) << "the upper arch's list did not change";
            EXPECT_NEAR(lowestDrawn(page), atRest - down, 0.01f) << "the page does not show the stage";
            // The stage's gingiva and its teeth, all drawn.
            EXPECT_EQ(drawnOfArch(h, page, 1).size(), page.scene.getSize(displaySG::MESH_MODEL, workSheet::LOWER_CROWN) +
                                                          page.scene.getSize(displaySG::MESH_CROWN, workSheet::LOWER_CROWN));
            EXPECT_GT(page.scene.getSize(displaySG::MESH_CROWN, workSheet::LOWER_CROWN), 8u);
            EXPECT_EQ(inRangeVertices(h, page), 0u) << "colours of the bite are still drawn";
            EXPECT_TRUE(chooseLower(h, 1));
        });
        h.frames(1).then([&] {
            NUX::COMMON::gwDisplaySG& page = *road.page(h);
            EXPECT_EQ(road.shownIndex(h, 1), 1u);
            EXPECT_NEAR(lowestDrawn(page), atRest, 0.01f);
            EXPECT_GT(inRangeVertices(h, page), 0u) << "the stage in the bite shows no contact";
            if (road.state == gwWizardContainerOI::myStateNumber) {
                // The stage's teeth at 0 to 15, no base model, its gingiva after them.
                const auto& d = occlusionPage(h)->getPage()->getDistancePanel().distance;
                ASSERT_EQ(d.getModelCount(1), 18u);
                EXPECT_EQ(d.getModelData(1, occlusion::basePlace)->mesh, nullptr);
                EXPECT_NE(d.getModelData(1, occlusion::basePlace + 1)->mesh, nullptr);
            } else {
                // While a motion plays its colours are not drawn; Stop measures again.
                gwMotion& p = *motion(h)->getPage();
                NUX::COMMON::motionDescriptor::motion m;
                m.name = u"Still";
                m.keys.resize(3);
                p.getMotions().motions = {m};
                p.selectMotion(0);
                p.getAnimation().step = 0.1f;
                p.getAnimation().start();
                EXPECT_EQ(inRangeVertices(h, page), 0u) << "distance colours drawn while the jaws move";
                EXPECT_FALSE(h.enabled(lowerList)) << "the stage can change under a playing motion";
                p.getAnimation().stop();
                EXPECT_GT(inRangeVertices(h, page), 0u);
            }
        });
        h.then([&] {
            // Leaving the motion page asks whether to drop its motions.
            if (road.state == gwWizardContainerMotion::myStateNumber)
                h.user().answer(NUX::GUI::MB::IDYES);
            EXPECT_TRUE(h.click(road.cancel));
        });
        h.frames(1).waitIdle().then([&] { EXPECT_EQ(h.state(), appState::work); });
        h.exitWithYes();
        EXPECT_EQ(h.run(), 0);
    }
}
