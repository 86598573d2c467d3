/*
 * Exercises the object that edits a jaw's setup, from choosing a position to producing the stage
 * models between two positions. Position 0 is the base layer and position n is layer n - 1 of the
 * setup, so the position count is one more than the number of layers. A test adds its layers first
 * and then calls init, which may replace them, selects the last position and prepares the gingiva.
 * Tooth matrices then drive the gingiva solve, and buildTransitionModels appends models to a time
 * line while moving a running stage number forward. The later fixtures build on the first one and
 * share its arch.
 */
#include "setup/virtualSetupModifier.h"

#include "setup/setupDescriptor.h"
#include "tests/setup/gingivaJawFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;
using state = virtualSetupModifier::state;

namespace {

matrix4<float> shift(float x, float y, float z)
{
    return matrix4<float>::translation(point3<float>(x, y, z));
}

// The state is reset before the transform, so it holds this one pose and its current matrix is m
// itself.
state poseAt(const matrix4<float>& m)
{
    state s;
    s.reset();
    s.transform(m);
    return s;
}

// The arch is costly to build and only read by the tests, so the suite shares one. The setup and
// the modifier are new for each test.
struct modifierJaw : ::testing::Test {
    static void SetUpTestSuite() { arch = new NUX::fixtures::archFixture(gingivaJawFixture::lowerArch(12000)); }
    static void TearDownTestSuite()
    {
        delete arch;
        arch = nullptr;
    }
    // The modifier works directly on the setup's own layers here, not on a copy, so a test sees
    // each edit in setup.virtualSetup at once. Calling init is left to the tests because they add
    // layers first.
    void SetUp() override
    {
        gingivaJawFixture::fillSetup(*arch, setup);
        modifier.setup = &setup;
        modifier.virtualSetup = &setup.virtualSetup;
    }
    // A layer whose tooth `tooth` sits at `m`, the others at the identity.
    vsLayerDescriptor& addPose(int tooth, const matrix4<float>& m)
    {
        auto& l = setup.virtualSetup.layers.emplace_back();
        for (auto& s : l.toothStates) s.reset();
        l.toothStates[static_cast<std::size_t>(tooth)] = poseAt(m);
        return l;
    }
    static NUX::fixtures::archFixture* arch;
    setupDescriptor setup;
    // Declared after setup and therefore destroyed before it, as it keeps pointers into it.
    virtualSetupModifier modifier{1};
};
NUX::fixtures::archFixture* modifierJaw::arch = nullptr;

TEST_F(modifierJaw, initOnEmptySetupCreatesOneDefaultPositionAndSelectsIt)
{
    ASSERT_TRUE(setup.segmentation.isValid());
    ASSERT_TRUE(modifier.init());
    ASSERT_EQ(setup.virtualSetup.layers.size(), 1u);
    EXPECT_EQ(setup.virtualSetup.layers.front().Caption, u"1");
    EXPECT_EQ(modifier.position, 1u);
    // Two positions: the base and the new layer, which is therefore position 1.
    EXPECT_EQ(modifier.getPositionCount(), 2u);
    EXPECT_TRUE(modifier.gingiva.isPrecomputed());
    // The solver writes into the modifier's own node, so the pointer has to lead there after init.
    EXPECT_EQ(modifier.gingiva.deformed, &modifier.deformedNode);
    EXPECT_GT(modifier.deformedNode.fn(), 0u);
    // The new layer's models are the segmentation's.
    const auto& added = setup.virtualSetup.layers.front();
    ASSERT_EQ(added.teethModels.size(), setup.segmentation.teeth.size());
    for (int t = 0; t < 16; ++t) EXPECT_EQ(added.teethModels[t].fn(), setup.segmentation.teeth[t].fn()) << t;
}

TEST_F(modifierJaw, initReplacesASetupWithAStandingLayer)
{
    addPose(3, shift(0.5f, 0, 0));
    addPose(3, shift(0.5f, 0, 0)); // moves no tooth
    setup.virtualSetup.labels.emplace_back();
    // Makes sure the setup is refused for the reason meant here: the second layer repeats the
    // first one's pose. If it were valid, init would keep it and the test would check nothing.
    ASSERT_FALSE(setup.virtualSetup.isValid());
    ASSERT_TRUE(modifier.init());
    EXPECT_EQ(setup.virtualSetup.layers.size(), 1u);
    // The whole setup is thrown away, labels included, and not just the layer that stands still.
    EXPECT_TRUE(setup.virtualSetup.labels.empty());
    EXPECT_EQ(modifier.position, 1u);
}

TEST_F(modifierJaw, initKeepsAValidSetupAndSelectsItsLastPosition)
{
    addPose(3, shift(0.5f, 0, 0));
    addPose(3, shift(1.0f, 0, 0));
    ASSERT_TRUE(modifier.init());
    EXPECT_EQ(setup.virtualSetup.layers.size(), 2u);
    EXPECT_EQ(modifier.position, 2u);
    EXPECT_EQ(modifier.getPositionCount(), 3u);
    // Row 3 of the matrix holds the translation, so (3, 0) is the shift along x and (3, 1) the one
    // along y.
    EXPECT_FLOAT_EQ(modifier.toothMatrix(1, 3)(3, 0), 0.5f);
    EXPECT_FLOAT_EQ(modifier.toothMatrix(2, 3)(3, 0), 1.0f);
}

TEST_F(modifierJaw, unsegmentedJawShowsItsScanUndeformed)
{
    editMeshNode scan;
    gingivaJawFixture::cutByLabel(*arch, 0, scan);
    setup.segmentation = toothSegmentationDescriptor();
    // Without a segmentation there is no gingiva to solve, so the displayed mesh has to come from
    // the scan, which must be set before init.
    modifier.scannedJaw = &scan;
    ASSERT_TRUE(modifier.init());
    EXPECT_EQ(modifier.getPositionCount(), 1u);
    EXPECT_EQ(modifier.position, 0u);
    EXPECT_EQ(modifier.deformedNode.fn(), scan.fn());
    // init succeeds but adds no default layer, unlike on a segmented jaw, so position 0 stays the
    // only one.
    EXPECT_TRUE(setup.virtualSetup.layers.empty());
    EXPECT_FALSE(modifier.gingiva.isPrecomputed());
}

TEST_F(modifierJaw, equalMatrixDoesNotSolveButSelectingThePositionDoes)
{
    addPose(7, shift(0, 0, 0));
    ASSERT_TRUE(modifier.init());
    editMeshNode shown;
    ASSERT_TRUE(modifier.showPosition(1, &shown));
    EXPECT_EQ(shown.fn(), modifier.deformedNode.fn());
    // Showing a position solves at once and leaves nothing pending. The checks that follow need
    // this clean start to tell which call asks for a solve.
    EXPECT_FALSE(modifier.gingiva.isChanged());

    // The same matrix again: no solve due.
    modifier.setToothMatrix(7, modifier.toothMatrix(1, 7));
    EXPECT_FALSE(modifier.gingiva.isChanged());
    // Selecting the position forces one.
    modifier.setPosition(1);
    EXPECT_TRUE(modifier.gingiva.isChanged());
    ASSERT_TRUE(modifier.gingiva.apply(false));

    // A moved tooth drags its handles by its translation.
    const int tooth = 7;
    // Without handles the loop below would run zero times and pass.
    ASSERT_FALSE(modifier.gingiva.handles(tooth).empty());
    modifier.setToothMatrix(tooth, shift(0.4f, 0, 0));
    EXPECT_TRUE(modifier.gingiva.isChanged());
    ASSERT_TRUE(modifier.gingiva.apply(false));
    // rest is where the vertex lies before any move, so the difference is the pull of the tooth:
    // 0.4 along x and nothing along y.
    for (const auto& h : modifier.gingiva.handles(tooth)) {
        const point3<float> p = modifier.deformedNode.vPos(h.vertex);
        EXPECT_NEAR(p.x - h.rest.x, 0.4f, 1e-4f);
        EXPECT_NEAR(p.y - h.rest.y, 0.0f, 1e-4f);
    }
}

TEST_F(modifierJaw, previousStatesAndMovedTeeth)
{
    addPose(2, shift(0.3f, 0, 0));
    addPose(2, shift(0.6f, 0, 0));
    ASSERT_TRUE(modifier.init());

    modifier.reset();
    EXPECT_EQ(modifier.position, 0u);
    for (int t = 0; t < 16; ++t) EXPECT_FALSE(modifier.isToothMoved(t)) << t;
    // Position 0 has no position before it, so the call hands back an empty state.
    EXPECT_TRUE(modifier.takePreviousToothState(2).current.empty());

    modifier.setPosition(2);
    // Moved means different from the position before. Tooth 2 stands at 0.6 here and at 0.3 in
    // position 1, while tooth 5 is the same in both.
    EXPECT_TRUE(modifier.isToothMoved(2));
    EXPECT_FALSE(modifier.isToothMoved(5));
    // The call swaps: it returns the state the tooth had, 0.6, and gives the tooth the previous
    // position's 0.3. A caller can keep the returned state to undo the step.
    const state old = modifier.takePreviousToothState(2);
    EXPECT_FLOAT_EQ(old.getCurrentMatrix()(3, 0), 0.6f);
    EXPECT_FLOAT_EQ(modifier.toothMatrix(2, 2)(3, 0), 0.3f);
    EXPECT_FALSE(modifier.isToothMoved(2));

    // Position 1 takes its teeth from the base layer.
    modifier.baseLayer.toothStates[4] = poseAt(shift(0, 0.2f, 0));
    modifier.setPosition(1);
    // Every tooth of position 1 is taken from the base, so tooth 4 gains its 0.2 along y and tooth
    // 2 loses the 0.3 along x it had.
    modifier.resetToPrevious();
    EXPECT_FLOAT_EQ(modifier.toothMatrix(1, 4)(3, 1), 0.2f);
    EXPECT_FLOAT_EQ(modifier.toothMatrix(1, 2)(3, 0), 0.0f);
}

TEST_F(modifierJaw, stagingFiguresAndLayers)
{
    addPose(2, shift(0.3f, 0, 0));
    ASSERT_TRUE(modifier.init());
    // Six different values, 0.5 to 5.5, so an index that reached the wrong field would show. Index
    // 0 is value0 and index 5 is value5.
    for (int k = 0; k < 6; ++k) modifier.setStageLimit(1, k, 0.5f + float(k));
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(modifier.stageLimit(1, k), 0.5f + float(k)) << k;
    const auto& l = setup.virtualSetup.layers.front();
    EXPECT_FLOAT_EQ(l.value0, 0.5f);
    EXPECT_FLOAT_EQ(l.value5, 5.5f);
    modifier.setMaxMovement(1, 0.25f);
    modifier.setNumberModels(1, 9);
    modifier.setTemplate(1, 2);
    EXPECT_FLOAT_EQ(l.MaxMovement, 0.25f);
    EXPECT_EQ(modifier.numberModels(1), 9);
    EXPECT_EQ(l.Template, 2);

    // A new layer copies the last layer's models.
    setup.virtualSetup.layers.back().teethModels = setup.segmentation.teeth;
    // An empty first tooth sets the last layer apart from the segmentation, so the new layer's 0
    // faces prove which of the two was copied.
    setup.virtualSetup.layers.back().teethModels[0] = editMeshNode();
    // The returned number is the index among the layers. The same layer is position 2 for caption.
    EXPECT_EQ(modifier.addLayer(u"next"), 1u);
    EXPECT_EQ(modifier.caption(2), u"next");
    EXPECT_EQ(modifier.getPositionCount(), 3u);
    EXPECT_EQ(setup.virtualSetup.layers.back().teethModels[0].fn(), 0u);
    EXPECT_EQ(setup.virtualSetup.layers.back().teethModels[1].fn(), setup.segmentation.teeth[1].fn());

    // Takes a layer index, not a position: 0 removes position 1, and the layer named "next" moves
    // down to take its place.
    modifier.removeLayer(0);
    EXPECT_EQ(modifier.getPositionCount(), 2u);
    EXPECT_EQ(modifier.caption(1), u"next");
}

} // namespace

#include "setup/timeLineDescriptor.h"

#include <list>

namespace {

struct transitionJaw : modifierJaw {
    // The tooth with the most gingiva handles; moved along x.
    int tooth = -1;
    // Each value is a pose measured from the start, not a step. Neighbouring values must differ,
    // or init would find a layer that moves no tooth and replace them all.
    void prepare(const std::vector<float>& xs)
    {
        for (auto& s : modifier.baseLayer.toothStates) s.reset();
        for (const float x : xs) {
            auto& l = addPose(7, shift(x, 0, 0));
            // The caption takes its digit from the number of layers after adding, so the first is
            // P1. One character is enough for up to nine layers.
            l.Caption = u"P" + std::u16string(1, char16_t(u'0' + setup.virtualSetup.layers.size()));
        }
        ASSERT_TRUE(modifier.init());
        tooth = 7;
        ASSERT_GT(setup.segmentation.teeth[tooth].fn(), 0u);
    }
    // The teeth only shift in these tests, so the translation limit of 1 mm alone decides how many
    // stages there are.
    const point3<float> noRotation{10, 10, 10};
    const point3<float> oneMillimetre{1, 1, 1};
    timeLineDescriptor timeLine;
    std::list<label3dDescriptor> noLabels;
};

// A 2.5 mm move at 1 mm per stage needs 3 stages. The pair starts at position 0, so a start model
// comes first, which makes 4 models.
TEST_F(transitionJaw, firstPairHasAStartModelAndEndsOnItsPosition)
{
    prepare({2.5f});
    int counter = 1;
    modifier.buildTransitionModels(counter, 0, 1, noRotation, oneMillimetre, setup.segmentation, timeLine, false,
                                   nullptr, noLabels, nullptr, 98.0f, 2);
    const auto& models = timeLine.transitionModels;
    ASSERT_EQ(models.size(), 4u);
    const int types[] = {0, 2, 2, 0};
    const std::uint64_t to[] = {0, 1, 1, 1};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(models[i].Type, types[i]) << i;
        EXPECT_EQ(models[i].LayerIndexTo, to[i]) << i;
        EXPECT_EQ(models[i].model[0].fn(), modifier.deformedNode.fn()) << i;
        // Each stage mesh has the normals of its own surface.
        editMeshNode again = models[i].model[0];
        again.computeVertexFaceNormalizedNormals(true);
        // A sample of every 97th vertex keeps the check short.
        for (NUX::ulong32 v = 0; v < again.vn(); v += 97)
            EXPECT_LT((again.vNor(v) - models[i].model[0].vNor(v)).length(), 1e-6f) << i << " " << v;
    }
    // The stages keep the vertex order of the deformed mesh, checked on one face. That order lets
    // the handle vertices below be looked up in any of the models.
    for (std::size_t f = 0; f < 3; ++f)
        EXPECT_EQ(models[1].model[0].fV(100, f), modifier.deformedNode.fV(100, f));
    EXPECT_EQ(models.back().LayerCaption, u"P1");
    // The counter went from 1 to 4: each of the 3 stages takes a number and the start model takes
    // none.
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(modifier.position, 1u);

    // The middle stage has the tooth two thirds of the way.
    EXPECT_NEAR(models[2].toothMatrices[tooth](3, 0), 2.5f * 2.0f / 3.0f, 1e-3f);
    EXPECT_NEAR(models[1].toothMatrices[tooth](3, 0), 2.5f / 3.0f, 1e-3f);
    EXPECT_NEAR(models[3].toothMatrices[tooth](3, 0), 2.5f, 1e-4f);
    // A position without a tooth keeps the identity.
    for (int t = 0; t < 16; ++t)
        if (setup.segmentation.teeth[t].fn() == 0) {
            for (const auto& m : models) EXPECT_EQ(m.toothMatrices[t], matrix4<float>::identity()) << t;
        }

    // The gingiva of the last stage follows the tooth to its end (the
    // papilla next to a neighbouring crown bends where it would fold) ...
    std::vector<gLumo::handle> followers;
    for (const auto& h : modifier.gingiva.handles(tooth))
        if (!modifier.gingiva.onPapilla(h.vertex)) followers.push_back(h);
    // Guards the filter above: if most of the handles lay on the papilla, the check on the rest
    // would say little about the gingiva.
    ASSERT_GT(followers.size(), modifier.gingiva.handles(tooth).size() / 2);
    for (const auto& h : followers) EXPECT_NEAR(models.back().model[0].vPos(h.vertex).x - h.rest.x, 2.5f, 1e-3f);
    // ... while the middle stage's gingiva stands between.
    const auto& h = followers.front();
    EXPECT_NEAR(models[2].model[0].vPos(h.vertex).x - h.rest.x, 2.5f * 2.0f / 3.0f, 1e-3f);
}

TEST_F(transitionJaw, anAttachmentAddedLaterAddsATemplateModel)
{
    prepare({1.0f, 2.5f});
    auto& later = setup.virtualSetup.layers.back();
    auto& a = later.attachments.emplace_back();
    // The part is added to the later position only. needsExtraModel therefore says yes for 1 to 2,
    // and no for 0 to 1, where neither side has one.
    a.Index = tooth;
    a.FileName = u"attachment.stl";
    ASSERT_TRUE(modifier.needsExtraModel(1, 2));
    ASSERT_FALSE(modifier.needsExtraModel(0, 1));

    int counter = 5;
    modifier.buildTransitionModels(counter, 1, 2, noRotation, oneMillimetre, setup.segmentation, timeLine, false,
                                   nullptr, noLabels, nullptr, 98.0f, 1);
    const auto& models = timeLine.transitionModels;
    // The remaining 1.5 mm take 2 stages, and the template comes before them. There is no start
    // model, as the pair does not begin at position 0.
    ASSERT_EQ(models.size(), 3u);
    const int types[] = {1, 2, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(models[i].Type, types[i]) << i;
        EXPECT_EQ(models[i].LayerIndexTo, 2u) << i;
    }
    // Two stages bring the counter from 5 to 7; the template takes no number of its own.
    EXPECT_EQ(counter, 7);
    // The template keeps the teeth where they were.
    EXPECT_NEAR(models[0].toothMatrices[tooth](3, 0), 1.0f, 1e-4f);
    // The first stage is halfway between the two positions: 1.0 + 1.5 / 2 = 1.75.
    EXPECT_NEAR(models[1].toothMatrices[tooth](3, 0), 1.75f, 1e-3f);
    EXPECT_EQ(models[2].LayerCaption, u"P2");
}

// 3.2 mm at 1 mm per stage need 4 stages. With the start model that makes 5 models, and the
// counter goes from 1 to 5, whether 1, 2 or 8 workers search.
TEST_F(transitionJaw, stageCountDoesNotDependOnTheSearchThreads)
{
    prepare({3.2f});
    for (const unsigned workers : {1u, 2u, 8u}) {
        timeLineDescriptor line;
        int counter = 1;
        modifier.buildTransitionModels(counter, 0, 1, noRotation, oneMillimetre, setup.segmentation, line, false,
                                       nullptr, noLabels, nullptr, 98.0f, workers);
        EXPECT_EQ(counter, 5) << workers;
        EXPECT_EQ(line.transitionModels.size(), 5u) << workers;
    }
}

} // namespace

#include "attachments/label3dModifierInterface.h"
#include "tests/attachments/labelGlyphs.h"

namespace {

// Centroid of a mesh's vertices.
point3<float> centroidOf(const editMeshNode& mesh)
{
    point3<float> sum(0, 0, 0);
    for (NUX::ulong32 v = 0; v < mesh.vn(); ++v) sum = sum + mesh.vPos(v);
    // The divisor is at least 1, so a mesh without vertices gives the origin instead of a division
    // by zero.
    return sum * (1.0f / float(std::max<NUX::ulong32>(mesh.vn(), 1)));
}

// Largest distance from a base vertex of a carried label to the mesh it sits on.
float labelBaseGap(const layerLabelDescriptor& label, editMeshNode surface)
{
    const auto* mesh = label.model[0].getEditMesh();
    float worst = 0.0f;
    int base = 0;
    for (NUX::ulong32 v = 0; v < mesh->vn(); ++v) {
        // The selected vertices of a label's mesh are those of its base. The rest stand off the
        // surface and would spoil the measure.
        if (!mesh->isVertSelected(v)) continue;
        ++base;
        float d = 0;
        point3<float> c;
        NUX::ulong32 f = 0;
        surface.getClosestPoint(label.matrix.transformPoint(mesh->vPos(v)), 1e30f, d, c, f);
        worst = std::max(worst, d);
    }
    // A label with no selected vertex returns a huge gap. Returning 0 would let the test pass
    // without having measured anything.
    return base > 0 ? worst : 1e30f;
}

// A point 2 mm off the surface in front of the vertex (among those `keep`
// accepts) whose normal points most along `direction`.
template <class Keep>
point3<float> facing(editMeshNode mesh, const point3<float>& direction, Keep keep)
{
    // The mesh is taken by value, so computing normals here leaves the caller's mesh alone.
    mesh.computeVertexFaceNormalizedNormals(true);
    // Lower than the dot product of two unit vectors can be, so the first accepted vertex is taken
    // even if it faces the other way.
    float best = -2.0f;
    point3<float> at(0, 0, 0);
    for (NUX::ulong32 v = 0; v < mesh.vn(); ++v) {
        // Passing nullptr for keep accepts every vertex. The check is made at compile time because
        // calling a nullptr would not compile.
        if constexpr (!std::is_same_v<Keep, std::nullptr_t>)
            if (!keep(mesh.vPos(v))) continue;
        const float d = mesh.vNor(v).dot(direction);
        if (d > best) {
            best = d;
            at = mesh.vPos(v) + mesh.vNor(v) * 2.0f;
        }
    }
    return at;
}

float widthOf(const layerLabelDescriptor& label)
{
    // Measured on a copy of the mesh before label.matrix is applied, so the width along x is that
    // of the text, however the label is turned on the jaw.
    auto mesh = label.model[0];
    const auto box = mesh.computedBoundingBoxVert(true);
    return box.max.x - box.min.x;
}

TEST_F(transitionJaw, everyStageCarriesTheLabelsWithItsNumberOnItsTeethAndGingiva)
{
    prepare({1.0f, 2.5f});
    // The attachment makes the pair need a template, whose text is built differently from that of
    // a stage.
    setup.virtualSetup.layers.back().attachments.emplace_back().Index = tooth;
    setup.virtualSetup.layers.back().attachments.back().FileName = u"attachment.stl";
    // Each layer has its own tooth models, as a layer added by the window has.
    std::vector<NUX::wstring> files;
    for (auto& layer : setup.virtualSetup.layers) setup.segmentation.teeth.cloneTo(&layer.teethModels, files);

    // Glyph widths tell the texts apart: "AT-5" on the template, "A5" and
    // "A6" on the two stages.
    labeltest::glyphFolder glyphs("stageLabels", {{'A', 0.6f}, {'T', 0.6f}, {'-', 0.4f}, {'5', 0.5f}, {'6', 0.7f}});
    ASSERT_TRUE(glyphs.ok);
    label3dModifierInterface geometry;
    glyphs.loadInto(geometry);

    // Outwards from the arch through the moved tooth.
    point3<float> archCentre(0, 0, 0);
    int teeth = 0;
    for (int t = 0; t < 16; ++t)
        if (setup.segmentation.teeth[t].fn() > 0) {
            archCentre = archCentre + centroidOf(setup.segmentation.teeth[t]);
            ++teeth;
        }
    archCentre = archCentre * (1.0f / float(teeth));
    const point3<float> toothCentre = centroidOf(setup.segmentation.teeth[tooth]);
    point3<float> outwards = toothCentre - archCentre;
    // Only the direction in the x-z plane matters. Scaled to length 1, it keeps the dot products
    // in facing between -1 and 1, above the starting value there.
    outwards.y = 0;
    outwards = outwards * (1.0f / outwards.length());

    // One label for each case: on the moved tooth, on the gum, and on a tooth that has no mesh.
    std::list<label3dDescriptor> labels(3);
    auto it = labels.begin();
    label3dDescriptor& onTooth = *it++;
    label3dDescriptor& onGum = *it++;
    label3dDescriptor& noTooth = *it;
    for (auto& l : labels) {
        // The prefix is in lower case while the glyph folder has only the capital, so the expected
        // widths also depend on it being capitalized.
        l.Prefix = u"a";
        l.Thickness = 0.3f;
        ASSERT_TRUE(geometry.setShape(l, u""));
    }
    onTooth.SCENE_OBJECT_TYPE = 0;
    onTooth.Index = tooth;
    ASSERT_TRUE(geometry.placeOnToothSurface(false, true, onTooth, setup.segmentation.teeth[tooth], nullptr,
                                             facing(setup.segmentation.teeth[tooth], outwards, nullptr)));
    onGum.SCENE_OBJECT_TYPE = 1;
    // On the gum a little below the moved tooth's margin, where it bends
    // most with the tooth.
    const auto nearMargin = [&](const point3<float>& p) {
        float nearest = 1e30f;
        for (const auto& h : modifier.gingiva.handles(tooth)) nearest = std::min(nearest, (p - h.rest).length());
        return nearest > 1.5f && nearest < 2.5f;
    };
    ASSERT_TRUE(geometry.placeOnToothSurface(false, true, onGum, modifier.deformedNode, nullptr,
                                             facing(modifier.deformedNode, outwards, nearMargin)));
    noTooth.SCENE_OBJECT_TYPE = 0;
    for (int t = 0; t < 16; ++t)
        if (setup.segmentation.teeth[t].fn() == 0) noTooth.Index = t;
    // Makes sure the loop did find an empty tooth; otherwise the third label would have a tooth to
    // sit on and would not be left out.
    ASSERT_EQ(setup.segmentation.teeth[noTooth.Index].fn(), 0u);

    int counter = 5;
    modifier.buildTransitionModels(counter, 1, 2, noRotation, oneMillimetre, setup.segmentation, timeLine, true,
                                   &geometry, labels, nullptr, 98.0f, 1);
    const auto& models = timeLine.transitionModels;
    ASSERT_EQ(models.size(), 3u);
    // Glyph widths plus a gap of 0.5 between neighbours. "AT-5" has three gaps and is 3.6 wide,
    // "A5" is 1.6 and "A6" 1.8. The template shows 5, the number of the stage after it, because it
    // does not move the counter.
    const float widths[] = {0.6f + 0.6f + 0.4f + 0.5f + 3 * 0.5f, 0.6f + 0.5f + 0.5f, 0.6f + 0.7f + 0.5f};
    for (std::size_t i = 0; i < models.size(); ++i) {
        // The label of a tooth without a mesh is left out.
        ASSERT_EQ(models[i].labels.size(), 2u) << i;
        const auto& toothLabel = models[i].labels[0];
        const auto& gumLabel = models[i].labels[1];
        EXPECT_EQ(toothLabel.ToothIndex, static_cast<std::uint32_t>(tooth));
        EXPECT_EQ(gumLabel.ToothIndex, 0xFFFFFFFFu);
        EXPECT_NEAR(widthOf(toothLabel), widths[i], 1e-3f) << i;
        EXPECT_NEAR(widthOf(gumLabel), widths[i], 1e-3f) << i;
        // The tooth label sits on its tooth (and moves with the stage's
        // tooth matrix); the gum label on that model's own gingiva.
        EXPECT_LT(labelBaseGap(toothLabel, setup.segmentation.teeth[tooth]), 0.02f) << i;
        EXPECT_LT(labelBaseGap(gumLabel, models[i].model[0]), 0.02f) << i;
    }
    EXPECT_EQ(counter, 7);
}

} // namespace

#include "framework_types/applicationInterface.h"

namespace {

struct plainSettings : applicationSettingsInterface {
    bool open(const NUX::wstring&) override { return false; }
    bool save(const NUX::wstring&) override { return false; }
};

struct plainApplication : applicationInterface {
    // Creates the settings right away, because the test reads application.settings before anything
    // else could have made them.
    plainApplication() : applicationInterface(u"caption", u"1.0") { createSettings(); }
    void* getMainWindow() override { return nullptr; }
    void createSettings() override { settings = new plainSettings(); }
};

TEST_F(modifierJaw, deformedGingivaIsDrawnWithTheSharedRenderSettings)
{
    plainApplication application;
    auto& settings = *application.settings;
    // Set before init, so the first checks show that the node takes over values that are already
    // there.
    settings.sharedRenderMode() = NUX::ulong32(NUX::MESH::meshInterface::MESH_SHADING_SMOOTH);
    settings.sharedRenderFlags() = NUX::SYSTEM::flags<int>(9);
    modifier.owner = &application;
    // A second init neither loses nor doubles the link.
    ASSERT_TRUE(modifier.init());
    ASSERT_TRUE(modifier.init());
    EXPECT_EQ(modifier.deformedNode.getRenderMode(), NUX::MESH::meshInterface::MESH_SHADING_SMOOTH);
    EXPECT_EQ(modifier.deformedNode.getRenderFlags(), 9);

    // Changed without another call to the modifier. The node has to show the new values by itself,
    // so it must refer to the shared settings and not hold a copy.
    settings.sharedRenderMode() = NUX::ulong32(NUX::MESH::meshInterface::MESH_SHADING_WIRE);
    settings.sharedRenderFlags() = NUX::SYSTEM::flags<int>(3);
    EXPECT_EQ(modifier.deformedNode.getRenderMode(), NUX::MESH::meshInterface::MESH_SHADING_WIRE);
    EXPECT_EQ(modifier.deformedNode.getRenderFlags(), 3);
    // The application is local and ends with this test body, while the modifier belongs to the
    // fixture and lives longer. The owner is cleared and the modifier reset while the application
    // still exists.
    modifier.owner = nullptr;
    modifier.reset();
}

} // namespace
