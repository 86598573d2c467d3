// The bracket tool panel headless, over the teeth of a separated synthetic
// lower jaw with four positions: the brand and model lists from a generated
// bracket library, the automatic positioning of a layer (one bracket on each
// tooth that can carry one, on its crown with a closed key, the placement
// recorded, the progress shares), a positioning without a voting tooth that
// leaves the layer alone, the copy of a layer's brackets to the other setup
// layers, a layer's brand and model chosen from its brackets, delete, and
// the technique chart.
#include "tests/framework_types/gui/frameworkGuiFixture.h"
#include "tests/app/separatedCase.h"

#include "attachments/attachmentShapeFile.h"
#include "attachments/gBracketModifier.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "setup/setupDescriptor.h"
#include "setup/vsLayerDescriptor.h"
#include "testing/exactMeshCheck.h"
#include "testing/tempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;
using NUX::KNOBWRIGHT::bracketsLibraryDescriptor;
using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;
namespace MB = NUX::GUI::MB;

namespace {

constexpr std::uint32_t lowerJaw = 1;
constexpr int extractedTooth = 5;

// The window side: the lower jaw with a base layer and three setup layers,
// its teeth as segmented, shown at a moved pose.
struct fakeWindow : partWindowData {
    std::uint64_t layerCount(std::uint32_t jaw) const override { return jaw == lowerJaw ? layers.size() : 0; }
    NUX::SYSTEM::fieldBase<unsigned int>* selectedLayerField(std::uint32_t jaw) override { return &selected[jaw & 1u]; }
    std::list<attachmentDescriptor>* currentAttachments(std::uint32_t) override { return nullptr; }
    bool currentTooth(std::uint32_t jaw, int position, tooth& out) override
    {
        if (jaw != lowerJaw || position < 0 || position > 15 || setup->segmentation.teeth[position].fn() == 0)
            return false;
        out.mesh = &setup->segmentation.teeth[position];
        NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState frame;
        setup->segmentation.getToothManipulatorState(frame, unsigned(position));
        out.localFrame = frame.getCurrentMatrix();
        out.pose = pose;
        return true;
    }
    void partsChanged(std::uint32_t jaw) override { ++changes[jaw & 1u]; }
    std::uint64_t currentLayerIndex(std::uint32_t jaw) const override { return jaw == lowerJaw ? current : 0; }
    bool bracketLayerAt(std::uint32_t jaw, std::uint64_t n, bracketLayer& out) override
    {
        out = {};
        if (jaw != lowerJaw || n >= layers.size())
            return false;
        vsLayerDescriptor& l = layers[n];
        out.brackets = &l.brackets;
        out.placement = &l.bracketPlacement;
        out.extracted = &l.toothExtracted;
        out.dimensions = l.toothDimensions.data();
        return true;
    }
    void copyLayerBrackets(std::uint32_t jaw, std::uint64_t from, std::uint64_t to) override
    {
        if (jaw == lowerJaw)
            layers[from].copyBracketsTo(layers[to]);
    }
    void clearLayerBrackets(std::uint32_t jaw, std::uint64_t n) override
    {
        if (jaw == lowerJaw)
            layers[n].clearBrackets();
    }
    bool segmentationValid(std::uint32_t jaw) const override { return jaw == lowerJaw; }

    setupDescriptor* setup = nullptr;
    std::vector<vsLayerDescriptor> layers = std::vector<vsLayerDescriptor>(4);
    std::uint64_t current = 2;
    // Nothing selected in the upper tree (its index is past its layers).
    std::array<NUX::SYSTEM::fieldBase<unsigned int>, 2> selected{};
    std::array<int, 2> changes{};
    matrix4<float> pose = matrix4<float>::translation({1.5f, -2.0f, 0.5f});
};

NUX::fixtures::fixtureMesh toFixture(const editMeshNode& node)
{
    const auto& m = *node.getEditMesh();
    NUX::fixtures::fixtureMesh f;
    for (std::uint32_t v = 0; v < m.vn(); ++v) f.vertices.push_back({m.vPos(v).x, m.vPos(v).y, m.vPos(v).z});
    for (std::uint32_t i = 0; i < m.fn(); ++i) {
        if (m.isFaceDeleted(i))
            continue;
        for (std::uint32_t k = 1; k + 1 < m.F2VNUM(i); ++k) f.faces.push_back({m.F2V(i, 0), m.F2V(i, k), m.F2V(i, k + 1)});
    }
    f.removeUnusedVertices();
    return f;
}

struct bracketPanel : frameworkGui::fixture {
    static void SetUpTestSuite()
    {
        jaw = new setupDescriptor();
        separatedCase::fillSetup(gingivaJawFixture::lowerArch(12000), *jaw);
        temp = new NUX::fixtures::tempFolder("bracketPanel");
        // Two brands: "Acme" with the models "Mini" and "Twin" (a box
        // bracket on every tooth, molars a second, wider one), "Other" with
        // one model.
        const fs::path root = temp->path() / "brackets";
        bracketsLibraryDescriptor::setRootFolder(root);
        using attachmentShapeFile::profile;
        const auto write = [&](const char16_t* brand, const char16_t* model, const char* folder) {
            bracketsLibraryDescriptor library;
            library.Brand = brand;
            library.Model = model;
            for (int j = 0; j < 2; ++j)
                for (int t = 0; t < 16; ++t) {
                    library.getVariants(j, t).push_back({u"bracket.bm", u"", u""});
                    if (t < 3 || t > 12)
                        library.getVariants(j, t).push_back({u"tube.bm", u"", u""});
                }
            ASSERT_TRUE(library.saveToXML());
            const fs::path at = root / folder;
            ASSERT_TRUE(attachmentShapeFile::writeShapeFile(attachmentShapeFile::makeShape(profile::box, 2.6f, 1.4f, 2.2f, 9, 7),
                                                            matrix4<float>(true), at / "bracket.bm", bracketChannelTag));
            ASSERT_TRUE(attachmentShapeFile::writeShapeFile(attachmentShapeFile::makeShape(profile::wedge, 3.2f, 1.3f, 2.0f, 9, 7),
                                                            matrix4<float>(true), at / "tube.bm", bracketChannelTag));
        };
        write(u"Acme", u"Mini", "Acme/Mini");
        write(u"Acme", u"Twin", "Acme/Twin");
        write(u"Other", u"Solo", "Other/Solo");
    }
    static void TearDownTestSuite()
    {
        bracketsLibraryDescriptor::setRootFolder({});
        delete jaw;
        delete temp;
        temp = nullptr;
    }
    void SetUp() override
    {
        frameworkGui::fixture::SetUp();
        window.setup = jaw;
        window.selected[0] = 99u;
        window.selected[1] = 2u;
        window.layers[2].toothExtracted[extractedTooth] = true;
        panel.application = &app;
        panel.windowData = &window;
        ASSERT_TRUE(panel.widgetsInit("br_", &gui()));
    }
    void TearDown() override
    {
        panel.waitPositioning();
        frameworkGui::fixture::TearDown();
    }
    std::vector<NUX::wstring> captions(NUX::GUI::combobox* list)
    {
        std::vector<NUX::wstring> out;
        for (int i = 0; i < list->getItemCount(); ++i) out.push_back(list->getWidgetCaption(i));
        return out;
    }
    // A full run as the user starts it: the panel opened, OK, the thread
    // awaited, the result taken over on the GUI thread.
    void runPositioning(const std::function<void()>& beforeOk = {})
    {
        panel.openAutoPosition();
        ASSERT_TRUE(panel.autoPosPanel.panel->isVisible());
        EXPECT_TRUE(app.stateManager->busy.cV());
        if (beforeOk)
            beforeOk();
        panel.autoPosPanel.onOk();
        panel.waitPositioning();
        progressBeforeEnd = app.stateManager->progress.currentValue();
        EXPECT_TRUE(panel.pollPositioning());
        EXPECT_FALSE(app.stateManager->busy.cV());
    }
    float baseGap(const bracketDescriptor& b)
    {
        matrix4<float> placement;
        b.getPlacementMatrix(placement);
        editMeshNode& crown = jaw->segmentation.teeth[b.Index];
        float worst = 0;
        const auto* m = b.mesh->getEditMesh();
        for (std::uint32_t v = 0; v < m->vn(); ++v) {
            if (!m->isVertSelected(v))
                continue;
            float d = 0;
            point3<float> c;
            std::uint32_t f = 0;
            EXPECT_TRUE(crown.getClosestPoint(placement.transformPoint(m->vPos(v)), 1e30f, d, c, f));
            worst = std::max(worst, d);
        }
        return worst;
    }
    std::size_t messagesWith(const std::u16string& text)
    {
        std::size_t n = 0;
        for (const auto& r : dialogs.requests()) n += r.text.find(text) != std::u16string::npos ? 1 : 0;
        return n;
    }

    static setupDescriptor* jaw;
    static NUX::fixtures::tempFolder* temp;
    fakeWindow window;
    gBracketModifier panel;
    float progressBeforeEnd = 0;
};
setupDescriptor* bracketPanel::jaw = nullptr;
NUX::fixtures::tempFolder* bracketPanel::temp = nullptr;

} // namespace

TEST_F(bracketPanel, brandAndModelListsComeFromTheCatalogueAndEnableAdding)
{
    EXPECT_EQ(captions(panel.brandList), (std::vector<NUX::wstring>{u"Acme", u"Other"}));
    EXPECT_EQ(captions(panel.modelList), (std::vector<NUX::wstring>{u"Mini", u"Twin"}));
    EXPECT_EQ(panel.brandList->getSelected(), 0);
    EXPECT_EQ(panel.modelList->getSelected(), 0);
    EXPECT_EQ(panel.bracketGeometry().openedLibrary().Model, u"Mini");
    EXPECT_TRUE(panel.addItem->isEnabled());
    EXPECT_TRUE(panel.autoPositionItem->isEnabled());
    EXPECT_FALSE(panel.delItem->isEnabled());

    // Another brand: its models, its first model's library.
    EXPECT_TRUE(panel.brandList->userSelect(1));
    EXPECT_EQ(captions(panel.modelList), (std::vector<NUX::wstring>{u"Solo"}));
    EXPECT_EQ(panel.bracketGeometry().openedLibrary().Brand, u"Other");

    // Without a layer selected in either tree nothing can be added.
    window.selected[1] = 99u;
    EXPECT_FALSE(panel.addItem->isEnabled());
    EXPECT_FALSE(panel.autoPositionItem->isEnabled());
    window.selected[1] = 2u;
    EXPECT_TRUE(panel.addItem->isEnabled());
    // Neither without a model.
    panel.modelList->select(-1);
    EXPECT_FALSE(panel.addItem->isEnabled());
}

TEST_F(bracketPanel, automaticPositioningPutsOneBracketOnEachToothThatCanCarryOne)
{
    runPositioning();
    // Only the lower tree had a layer: the lower jaw ran alone with the whole
    // share (98, one sixteenth per tooth), after the start at 1.
    EXPECT_FLOAT_EQ(progressBeforeEnd, 99.0f);
    EXPECT_FLOAT_EQ(app.stateManager->progress.currentValue(), 100.0f);
    EXPECT_EQ(panel.lastRun, (std::array<int, 2>{-1, 1}));
    EXPECT_EQ(window.changes[lowerJaw], 1);

    const vsLayerDescriptor& layer = window.layers[2];
    const techniqueDescriptor& technique = panel.bracketGeometry().technique;
    int placed = 0, atHeight = 0;
    // Unmeasured crowns vote for the lowest heights: row "E".
    EXPECT_EQ(technique.rowOfJaw[lowerJaw], 4);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE("tooth " + std::to_string(i));
        const bracketDescriptor& b = layer.brackets[std::size_t(i)];
        const bool carries = i != 0 && i != 15 && i != extractedTooth && jaw->segmentation.teeth[i].fn() > 0;
        ASSERT_EQ(b.isValid(), carries);
        if (!carries)
            continue;
        EXPECT_EQ(b.Index, i);
        EXPECT_EQ(b.IndexGroup, int(lowerJaw));
        EXPECT_EQ(b.Brand, u"Acme");
        EXPECT_EQ(b.Model, u"Mini");
        EXPECT_EQ(b.FileName, u"bracket.bm");
        EXPECT_LE(baseGap(b), 0.05f);
        // Its key closes onto the crown.
        bracketDescriptor key;
        key.mesh = std::make_unique<editMeshNode>();
        ASSERT_TRUE(panel.bracketGeometry().computeBracketKey(b, key, jaw->segmentation.teeth[i]));
        const NUX::fixtures::exactMeshReport report = NUX::fixtures::exactCheck(toFixture(*key.mesh));
        EXPECT_TRUE(report.closed()) << report;
        EXPECT_TRUE(report.manifold()) << report;
        EXPECT_EQ(report.crossingPairs, 0u) << report;
        // The technique's height from the gum side.
        partWindowData::tooth t;
        ASSERT_TRUE(window.currentTooth(lowerJaw, i, t));
        attachmentFitRecord fit;
        ASSERT_TRUE(panel.bracketGeometry().measureToothSides(fit, b, t.mesh, t.localFrame));
        const float h = technique.heights[lowerJaw][4][techniqueDescriptor::columnOfTooth[lowerJaw][i]];
        ++placed;
        atHeight += std::fabs(fit.sideDistances[1] - h) <= 0.05f ? 1 : 0;
    }
    // Where the base would hang over the crown's border at that height the
    // bracket stays nearer the middle: most stand at it.
    EXPECT_GE(atHeight * 10, placed * 8) << atHeight << " of " << placed;
    // The placement is recorded: technique 0, buccal, row "E", the chosen teeth.
    EXPECT_TRUE(layer.bracketPlacement.isSet());
    EXPECT_EQ(layer.bracketPlacement.TechniqueType, 0);
    EXPECT_EQ(layer.bracketPlacement.DirectionType, 0);
    EXPECT_EQ(layer.bracketPlacement.LabelType, 4);
    EXPECT_EQ(layer.bracketPlacement.ToothAvg[0], 0);
    EXPECT_EQ(layer.bracketPlacement.ToothAvg[extractedTooth], 0);
    EXPECT_EQ(layer.bracketPlacement.ToothAvg[7], 1);
    // The chart shows up with the lower jaw's row marked.
    EXPECT_TRUE(panel.chart.panel->isVisible());
    EXPECT_EQ(panel.chart.markedRow(int(lowerJaw)), 4);
    EXPECT_EQ(panel.chart.markedRow(0), -1);
    // Each cell is a panel the chosen row's colour fills; the other rows
    // keep the standard cell colour, the same in both jaws.
    const auto& rows = panel.chart.rows;
    for (int jaw = 0; jaw < 2; ++jaw)
        for (int row = 0; row < techniqueDescriptor::rows; ++row)
            for (NUX::GUI::widget* cell : rows[std::size_t(jaw)][std::size_t(row)].cellPanel) {
                ASSERT_NE(cell, nullptr);
                const bool chosen = jaw == int(lowerJaw) && row == 4;
                const auto c = cell->getColorNormal(), k = gTechniqueDescriptor::rowColour(row);
                const auto standard = rows[0][0].cellPanel[0]->getColorNormal();
                EXPECT_EQ(c.r == k.r && c.g == k.g && c.b == k.b, chosen) << jaw << " " << row;
                if (!chosen) {
                    EXPECT_TRUE(c.r == standard.r && c.g == standard.g && c.b == standard.b) << jaw << " " << row;
                }
            }
}

TEST_F(bracketPanel, positioningWithoutAVotingToothLeavesTheLayerAsItWas)
{
    // A bracket placed before, and the teeth of the chart all left out.
    runPositioning();
    const vsLayerDescriptor before = window.layers[2];
    ASSERT_TRUE(before.hasValidBracket());
    dialogs.answerMessageBox(MB::IDOK);
    runPositioning([&] {
        for (int i = 0; i < 16; ++i)
            if (panel.autoPosPanel.chosenOf(int(lowerJaw))[std::size_t(i)])
                panel.autoPosPanel.toggleTooth(int(lowerJaw), i);
    });
    EXPECT_EQ(panel.lastRun[lowerJaw], 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(window.layers[2].brackets[std::size_t(i)].isEqual(before.brackets[std::size_t(i)])) << i;
    EXPECT_FALSE(window.layers[2].bracketPlacement.isDifferent(before.bracketPlacement));
    EXPECT_EQ(messagesWith(app.getText(10308)), 1u);
    EXPECT_FLOAT_EQ(app.stateManager->progress.currentValue(), 100.0f);
}

TEST_F(bracketPanel, theChartLocksTeethThatCannotCarryABracket)
{
    panel.openAutoPosition();
    const auto& chosen = panel.autoPosPanel.chosenOf(int(lowerJaw));
    // Third molars and the extracted tooth are locked: a click changes nothing.
    for (int i : {0, 15, extractedTooth}) {
        EXPECT_EQ(chosen[std::size_t(i)], 0) << i;
        panel.autoPosPanel.toggleTooth(int(lowerJaw), i);
        EXPECT_EQ(chosen[std::size_t(i)], 0) << i;
    }
    EXPECT_EQ(chosen[7], 1);
    panel.autoPosPanel.toggleTooth(int(lowerJaw), 7);
    EXPECT_EQ(chosen[7], 0);
    panel.autoPosPanel.onCancel();
    EXPECT_FALSE(panel.autoPosPanel.panel->isVisible());
    EXPECT_FALSE(app.stateManager->busy.cV());
}

TEST_F(bracketPanel, layerCopiesGoToEverySetupLayerButTheBase)
{
    runPositioning();
    window.layers[3].clearBrackets();
    panel.copyBracketsToAllLayers(lowerJaw);
    EXPECT_FALSE(window.layers[0].hasValidBracket());
    for (std::size_t n : {1u, 3u})
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_TRUE(window.layers[n].brackets[i].isEqual(window.layers[2].brackets[i])) << n << " " << i;
    EXPECT_FALSE(window.layers[1].bracketPlacement.isDifferent(window.layers[2].bracketPlacement));
}

TEST_F(bracketPanel, aLayersBrandAndModelAreChosenFromItsBrackets)
{
    // The first bracket names the brand only, the third the model only.
    vsLayerDescriptor& layer = window.layers[2];
    layer.brackets[0].Brand = u"Acme";
    layer.brackets[2].Model = u"Twin";
    panel.selectLayerBrandAndModel(lowerJaw);
    EXPECT_EQ(panel.brandList->getWidgetCaption(panel.brandList->getSelected()), u"Acme");
    EXPECT_EQ(panel.modelList->getWidgetCaption(panel.modelList->getSelected()), u"Twin");
    EXPECT_EQ(panel.bracketGeometry().openedLibrary().Model, u"Twin");
    // A pair not in the library selects nothing of it and keeps the lists.
    layer.brackets[2].Model = u"Gone";
    panel.selectLayerBrandAndModel(lowerJaw);
    EXPECT_EQ(panel.modelList->getSelected(), -1);
}

TEST_F(bracketPanel, aSelectedBracketOffersItsVariantsAndIsDeletedIntoAnEmptySlot)
{
    runPositioning();
    bracketDescriptor& molar = window.layers[2].brackets[2];
    ASSERT_TRUE(molar.isValid());
    panel.selectPart(molar);
    EXPECT_EQ(captions(panel.bracketList), (std::vector<NUX::wstring>{u"bracket.bm", u"tube.bm"}));
    EXPECT_EQ(panel.bracketList->getSelected(), 0);
    EXPECT_TRUE(panel.delItem->isEnabled());
    // Another variant: the bracket is rebuilt from it and stays on the crown.
    EXPECT_TRUE(panel.bracketList->userSelect(1));
    EXPECT_EQ(molar.FileName, u"tube.bm");
    EXPECT_LE(baseGap(molar), 0.05f);
    panel.onDelClicked();
    EXPECT_FALSE(molar.isValid());
    EXPECT_TRUE(molar.Brand.empty());
    EXPECT_EQ(panel.selected(), nullptr);
    EXPECT_TRUE(window.layers[2].brackets[3].isValid());
}

TEST_F(bracketPanel, theChartWithoutAnAutomaticPositioningSaysSo)
{
    dialogs.answerMessageBox(MB::IDOK);
    panel.showTechniqueChart();
    EXPECT_EQ(messagesWith(app.getText(846)), 1u);
    EXPECT_FALSE(panel.chart.panel->isVisible());
}
