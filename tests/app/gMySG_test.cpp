// The work page's display scene over a synthetic setup: the kinds, indices
// and tree flags of a row with no stage, stage 0 and a later stage, the
// layer choice of the parts, the placement of parts on their teeth; the
// stage captions and the combined stage mesh of the stage selection panel.
#include "app/gMySG.h"

#include "app/application.h"
#include "app/gModelSet.h"
#include "app/orthoModelSet.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

#include <set>

using NUX::COMMON::displaySG;
using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// A closed tetrahedron at c (4 faces).
void tetra(editMeshNode& node, point3<float> c)
{
    // The node must still be empty: the faces name vertices 0 to 3 by number, so vertices appended
    // to a filled mesh would not be the ones they use.
    auto& m = *node.getEditMesh();
    m.addVertex(c);
    m.addVertex(c + point3<float>{1, 0, 0});
    m.addVertex(c + point3<float>{0, 1, 0});
    m.addVertex(c + point3<float>{0, 0, 1});
    m.addTriFace(0, 2, 1);
    m.addTriFace(0, 1, 3);
    m.addTriFace(0, 3, 2);
    m.addTriFace(1, 2, 3);
}

// Makes a part of any layer descriptor type that has a model, a tooth index, a matrix and an upper
// axis. The shift by 2 in z makes the part's own matrix recognisable once it is combined with that
// of a tooth.
template <typename R>
R part(std::uint32_t tooth)
{
    R r;
    r.model.add(editMeshNode(), u"");
    tetra(r.model[0], {0, 0, 0});
    r.ToothIndex = tooth;
    r.matrix = matrix4<float>::translation({0, 0, 2});
    // The length of 3 is deliberate: the scene is expected to hand out a direction of length 1.
    r.upperAxis = {0, 0, 3};
    return r;
}

// Fixture holding one filled setup and the scene over it. A test sets stage, calls build() or lets
// the scene rebuild itself, and then asks by kind for counts, indices and single models.
struct sceneTable : ::testing::Test {
    void SetUp() override
    {
        app = std::make_unique<application>(u"kestrel", u"test", folder.path);
        sheet = app->getOrthoWorkSheet();
        // sheet and setup are plain pointers reached through app, so they are good only while app
        // lives.
        setup = &sheet->orthoSet(0)->setups[0];
        tetra(sheet->orthoSet(0)->getMesh(0), {0, 0, 0});
        for (int i = 0; i < 16; ++i)
            tetra(setup->segmentation.teeth[i], {float(i) * 3, 0, 0});
        // Five stages: four towards layer 0, the last towards layer 1.
        for (int s = 0; s < 5; ++s) {
            transitionModelDescriptor& m = setup->timeLine.transitionModels.emplace_back();
            m.Type = 0;
            m.LayerIndexTo = s == 4 ? 1 : 0;
            // Stage s moves its teeth by s in y, so a transform tells which stage was used: stage
            // 3 gives (0, 3, 0).
            for (int i = 0; i < 16; ++i)
                m.toothMatrices[std::size_t(i)] = matrix4<float>::translation({0, float(s), 0});
            m.model.add(editMeshNode(), u"");
            tetra(m.model[0], {0, 0, -1});
        }
        // Brackets of two layers: layer 0 on tooth 2, layer 1 on tooth 3 and
        // on no tooth (16); an attachment of layer 0 on tooth 4.
        setup->timeLine.layerBrackets = {{part<layerBracketDescriptor>(2)},
                                         {part<layerBracketDescriptor>(3), part<layerBracketDescriptor>(16)}};
        setup->timeLine.layerAttachments = {{part<layerAttachmentDescriptor>(4)}, {}};
        setup->timeLine.layerBracketKeys = {{part<layerBracketKeyDescriptor>(5)}, {part<layerBracketKeyDescriptor>(6)}};
        // A label of stage 3 on the gingiva keeps its own matrix.
        layerLabelDescriptor label = part<layerLabelDescriptor>(0xFFFFFFFFu);
        // Only stage 3 gets a label, so the other rows of the table count none. Its index
        // 0xFFFFFFFF belongs to no tooth.
        setup->timeLine.transitionModels[3].labels.push_back(label);
        // Six aligner models serve five stages: model 0 belongs to the row without a stage and
        // model s + 1 to stage s, so stage 3 shows model 4.
        for (int a = 0; a < 6; ++a) {
            setup->aligner.models.add(editMeshNode(), u"");
            tetra(setup->aligner.models[a], {0, 0, 5});
        }
        setup->bracketTemplate.models.add(editMeshNode(), u"");
        tetra(setup->bracketTemplate.models[0], {0, 0, 6});
        setup->jigTemplate.models.add(editMeshNode(), u"");
        tetra(setup->jigTemplate.models[0], {0, 0, 7});

        scene.init(app.get(), nullptr, nullptr, 0x7FFFFFFF);
        // The callback reads the member each time it is called, so a test can change stage between
        // builds. Rows other than 0 have no stage.
        scene.selectedStage = [this](std::uint32_t row) { return row == 0 ? stage : -1; };
    }
    std::size_t count(std::uint32_t kind) const
    {
        return scene.scene.getSize(static_cast<displaySG::meshType>(kind), workSheet::UPPER_CROWN);
    }
    // Collects the userData of the models of one kind: the tooth index for brackets and keys, the
    // model number for aligners. Being a set, it ignores order and merges duplicates, so count()
    // is needed to notice a model added twice.
    std::set<std::uint64_t> indices(std::uint32_t kind) const
    {
        std::set<std::uint64_t> out;
        for (std::size_t i = 0; i < count(kind); ++i)
            out.insert(scene.scene.getModelData(static_cast<displaySG::meshType>(kind), workSheet::UPPER_CROWN, i)
                           ->userData);
        return out;
    }
    displaySG::modelType* model(std::uint32_t kind, std::size_t i) const
    {
        return scene.scene.getModelData(static_cast<displaySG::meshType>(kind), workSheet::UPPER_CROWN, i);
    }
    // Builds row 0 directly, without marking the scene first, and returns the bits of the tree
    // flags that the build set.
    int build()
    {
        NUX::SYSTEM::flags<int> mask, flags;
        scene.buildArchScene(0, mask, flags, true);
        return flags.getMask();
    }

    // Members are destroyed in reverse order: the scene goes before the application it was given,
    // and the folder the application works in goes last.
    appTestFolder folder;
    std::unique_ptr<application> app;
    orthoWorkSheet* sheet = nullptr;
    setupDescriptor* setup = nullptr;
    gMySG scene;
    int stage = -1;
};

} // namespace

TEST_F(sceneTable, rowsShowTheirStageWithTheKindsIndicesAndTreeFlagsOfTheTable)
{
    using namespace sceneKind;
    // These flags are expected at every stage, even where nothing of the kind exists: the fixture
    // has no jigs and stage 4 has no attachments, yet both bits are set.
    const int everyStageFlag = sceneFlag::arch | sceneFlag::stageArch | sceneFlag::teeth | sceneFlag::brackets |
                               sceneFlag::bracketKeys | sceneFlag::attachments | sceneFlag::jigs | sceneFlag::labels |
                               sceneFlag::aligner;
    struct row {
        const char* name;
        int stage;
        int flags;
        std::size_t stones, arches, teethCount;
        std::set<std::uint64_t> brackets, bracketKeys, aligners;
        std::size_t attachments, labels, bracketTemplates, jigTemplates;
    } rows[] = {
        {"no stage", -1, sceneFlag::arch | sceneFlag::aligner, 1, 0, 0, {}, {}, {0}, 0, 0, 1, 1},
        {"stage 0", 0, everyStageFlag | sceneFlag::bracketTemplate | sceneFlag::jigTemplate, 0, 1, 16, {3}, {6}, {1},
         1, 0, 1, 1},
        // Stage 3 leads to layer 0: brackets and keys from layer 1, attachments from layer 0.
        {"stage 3 of layer 0", 3, everyStageFlag, 0, 1, 16, {3}, {6}, {4}, 1, 1, 0, 0},
        // Stage 4 leads to layer 1, which holds no attachment.
        {"stage 4 of layer 1", 4, everyStageFlag, 0, 1, 16, {3}, {6}, {5}, 0, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        stage = r.stage;
        // build() has to run before the counts are read, and it must replace what the previous row
        // left: the third row expects 16 teeth, not 32.
        EXPECT_EQ(build(), r.flags);
        EXPECT_EQ(count(stone), r.stones);
        EXPECT_EQ(count(arch), r.arches);
        if (r.arches > 0) {
            EXPECT_EQ(indices(arch), std::set<std::uint64_t>{archIndex});
        }
        EXPECT_EQ(count(teeth), r.teethCount);
        EXPECT_EQ(indices(brackets), r.brackets);
        EXPECT_EQ(indices(bracketKeys), r.bracketKeys);
        EXPECT_EQ(indices(aligner), r.aligners);
        EXPECT_EQ(count(attachments), r.attachments);
        EXPECT_EQ(count(labels), r.labels);
        EXPECT_EQ(count(bracketTemplate), r.bracketTemplates);
        EXPECT_EQ(count(jigTemplate), r.jigTemplates);
    }
}

TEST_F(sceneTable, partsSitOnTheirTeethAndALabelOnTheGingivaKeepsItsMatrix)
{
    stage = 3;
    build();
    const auto tooth = matrix4<float>::translation({0, 3, 0});
    const auto own = matrix4<float>::translation({0, 0, 2});
    ASSERT_EQ(count(sceneKind::brackets), 1u);
    // Both matrices are pure translations, so the bracket ends up moved by (0, 3, 2): 3 from the
    // tooth at stage 3 and 2 from the part itself.
    EXPECT_EQ(model(sceneKind::brackets, 0)->transform.cV(), own * tooth);
    EXPECT_FLOAT_EQ(model(sceneKind::brackets, 0)->direction.z, 1.0f);
    EXPECT_EQ(model(sceneKind::teeth, 7)->transform.cV(), tooth);
    ASSERT_EQ(count(sceneKind::labels), 1u);
    EXPECT_EQ(model(sceneKind::labels, 0)->transform.cV(), own);
    // The unsigned index 0xFFFFFFFF shows up as crown number -1, and no tooth matrix is applied.
    EXPECT_EQ(model(sceneKind::labels, 0)->crownNumber, -1);
    EXPECT_EQ(model(sceneKind::attachments, 0)->crownNumber, 4);
}

TEST_F(sceneTable, linkedModelsFollowTheirShowValues)
{
    stage = 0;
    app->settings->showBrackets() = true;
    scene.markForRebuild();
    scene.rebuild();
    ASSERT_EQ(count(sceneKind::brackets), 1u);
    EXPECT_TRUE(model(sceneKind::brackets, 0)->visible.cV());
    // There is no rebuild in between: visible is linked to the setting, so changing the setting
    // alone must hide the model.
    app->settings->showBrackets() = false;
    EXPECT_FALSE(model(sceneKind::brackets, 0)->visible.cV());
    // Teeth follow no show value.
    EXPECT_TRUE(model(sceneKind::teeth, 0)->visible.cV());
}

TEST_F(sceneTable, theFirstStagesLayerTellsWhetherJigsAndKeysSitOnTeeth)
{
    EXPECT_TRUE(hasBracketKeyOnTooth(*setup));
    EXPECT_FALSE(hasJigOnTooth(*setup));
    // Index 16 is one past the last tooth, so this list is not empty and the answer is still no.
    setup->timeLine.layerBracketJigs = {{}, {part<layerBracketJigDescriptor>(16)}};
    EXPECT_FALSE(hasJigOnTooth(*setup));
    // One jig on a real tooth is enough, even with the unplaced one still in the list.
    setup->timeLine.layerBracketJigs[1].push_back(part<layerBracketJigDescriptor>(9));
    EXPECT_TRUE(hasJigOnTooth(*setup));
}

TEST_F(sceneTable, stageCaptionsNumberTheStepsByType)
{
    timeLineDescriptor timeLine;
    // Type 7 stands for an unknown type, which gets an empty caption. Types 1 and 2 take their
    // wording from the application texts, so the caption "unused" must not appear.
    for (int type : {0, 1, 0, 2, 7}) {
        transitionModelDescriptor& m = timeLine.transitionModels.emplace_back();
        m.Type = type;
        m.LayerCaption = type == 0 ? u"Layer" : u"unused";
    }
    timeLine.transitionModels[0].LayerCaption = u"Start";
    const std::vector<NUX::wstring> captions = gModelSet::stageCaptions(timeLine, app.get());
    const NUX::wstring templ = app->getText(478), step = app->getText(363);
    // The first stage shows its bare caption. The stages of type 1 and 2 are numbered 1 and 2,
    // while the type 0 stage between them repeats 1 instead of taking the next number.
    EXPECT_EQ(captions, (std::vector<NUX::wstring>{u"Start", u"1 - " + templ, u"1 - Layer", u"2 - " + step, u""}));
}

TEST_F(sceneTable, theCombinedStageMeshHoldsTheGingivaThenTheTeethInTheirColours)
{
    // An extracted tooth of layer 1 shows its plug in the gingiva colour.
    vsLayerDescriptor& layer = setup->virtualSetup.layers.emplace_back();
    ASSERT_EQ(layer.teethModels.size(), 16u);
    for (int i = 0; i < 16; ++i)
        if (i != 9)
            tetra(layer.teethModels[i], {float(i) * 3, 0, 0});
    // Tooth 9 was left without a mesh above, so only its plug can supply the geometry. The plug
    // sits at x = 27, which is 9 * 3, the place of the tooth.
    layer.toothExtracted[9] = true;
    tetra(setup->segmentation.extractionPlugs[9], {27, 0, 0});
    const NUX::CORE::color gingiva(200, 100, 100), teeth(240, 230, 210);
    struct row {
        std::size_t stage;
        bool built;
        // Gingiva and 16 teeth of four faces each make 68. In stage 4 the plug replaces tooth 9,
        // so the sum stays the same; stage 5 lies past the last of the five stages, gives false
        // and leaves the mesh empty.
        unsigned faces;
    } rows[] = {{0, true, 4 + 16 * 4}, {4, true, 4 + 16 * 4}, {5, false, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.stage);
        editMeshNode out;
        EXPECT_EQ(gModelSet::buildCombinedStageMesh(*setup, r.stage, gingiva, teeth, out), r.built);
        ASSERT_EQ(out.fn(), r.faces);
        if (!r.built)
            continue;
        // The gingiva's four vertices first, then every tooth darkened by 20;
        // in stage 4 (layer 1) tooth 9 is its plug in the gingiva colour.
        const NUX::MESH::vertexColor g{200, 100, 100, 255}, t{220, 210, 190, 255};
        for (unsigned v = 0; v < out.vn(); ++v) {
            // Tooth i fills vertices 4 + 4 * i to 7 + 4 * i, because each body has four. For tooth
            // 9 that is 40 to 43.
            const bool plug = r.stage == 4 && v >= 4 + 9 * 4 && v < 4 + 10 * 4;
            // The conditional operator binds more loosely than ||, so the gingiva colour applies
            // to both the first four vertices and the plug.
            EXPECT_EQ(out.vCol(v), v < 4 || plug ? g : t) << v;
        }
    }
}

TEST_F(sceneTable, touchedSetupViewsShowTheChangedSetupAtTheNextDraw)
{
    stage = 0;
    scene.touchSetupViews();
    scene.renderLayers();
    ASSERT_EQ(indices(sceneKind::brackets), std::set<std::uint64_t>({3}));

    // The time line is rebuilt: the shown layer's bracket sits on tooth 9.
    setup->timeLine.layerBrackets[1] = {part<layerBracketDescriptor>(9)};
    // Editing the setup does not mark the scene by itself. Whoever changes it has to call
    // touchSetupViews(), and the rebuild then waits for the next renderLayers().
    EXPECT_FALSE(scene.isMarkedForRebuild());
    scene.touchSetupViews();
    EXPECT_TRUE(scene.isMarkedForRebuild());
    scene.renderLayers();
    EXPECT_FALSE(scene.isMarkedForRebuild());
    // The bracket on tooth 3 must be gone, not merely joined by the one on tooth 9.
    EXPECT_EQ(indices(sceneKind::brackets), std::set<std::uint64_t>({9}));
}
