// The attachment tool panel headless, over the teeth of a separated
// synthetic lower jaw shown at a moved pose: the shapes listed from a
// generated folder, add, edit, delete and undo with the base on the crown,
// the enabling of add and delete, the default-parameter files, the rounding
// of a selected part's scale, typed distances and keyboard moves, and the
// preview of the chosen shape.
#include "tests/framework_types/gui/frameworkGuiFixture.h"
#include "tests/app/separatedCase.h"

#include "testing/tempFolder.h"
#include "attachments/attachmentManager.h"
#include "attachments/attachmentShapeFile.h"
#include "attachments/label3dModifierInterface.h"
#include "attachments/gAttachmentModifier.h"
#include "attachments/winAttachmentPreview.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"
#include "setup/setupDescriptor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;
namespace MB = NUX::GUI::MB;

namespace {

// Inside the fixtures the bare name means this constant, which is why the type of the same name is
// written partWindowData::tooth there. In fakeWindow, the nested type of the base class wins.
constexpr int tooth = 11; // lower left canine region, a broad buccal face

// The window side of the panel: one jaw (lower) with `layers` positions,
// its teeth drawn at `pose`.
struct fakeWindow : partWindowData {
    // Any jaw but the lower reports a single layer, the count at which addAllowed refuses in the
    // rules test.
    std::uint64_t layerCount(std::uint32_t jaw) const override { return jaw == 1 ? layers : 1; }
    // Masking with 1 keeps the index inside the two-element array for any jaw number.
    NUX::SYSTEM::fieldBase<unsigned int>* selectedLayerField(std::uint32_t jaw) override { return &selected[jaw & 1u]; }
    // Null for the other jaw and for layer 0, so the panel has no list to add to there. The layers
    // above 0 share one list, so switching between them does not change what is attached.
    std::list<attachmentDescriptor>* currentAttachments(std::uint32_t jaw) override
    {
        return jaw == 1 && selected[1].cV() > 0 ? &attachments : nullptr;
    }
    // Returns false, with out untouched, for another jaw, a position outside 0 to 15 or a tooth
    // without faces. The mesh and localFrame are in the jaw's own coordinates; the pose is handed
    // over separately and must be applied to reach the scene.
    bool currentTooth(std::uint32_t jaw, int position, tooth& out) override
    {
        if (jaw != 1 || position < 0 || position > 15 || setup->segmentation.teeth[position].fn() == 0)
            return false;
        // Points into the shared jaw rather than at a copy, so it is valid only while that setup
        // lives.
        out.mesh = &setup->segmentation.teeth[position];
        NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState frame;
        setup->segmentation.getToothManipulatorState(frame, unsigned(position));
        out.localFrame = frame.getCurrentMatrix();
        out.pose = pose;
        return true;
    }
    void partsChanged(std::uint32_t) override { ++changes; }

    setupDescriptor* setup = nullptr;
    std::uint64_t layers = 2;
    std::array<NUX::SYSTEM::fieldBase<unsigned int>, 2> selected{};
    std::list<attachmentDescriptor> attachments;
    // Not the identity on purpose of the checks: a scene point used as a jaw point, or the
    // reverse, lands about 2.55 off (the root of 2.25 + 4 + 0.25), far beyond the 0.05 allowed
    // between base and crown.
    matrix4<float> pose = matrix4<float>::translation({1.5f, -2.0f, 0.5f});
    int changes = 0;
};

bool hideState(gLabel3dModifier& labels) { return labels.hideNumbersBox->isChecked(); }

// Keeps the costly jaw and the shape folder once per suite in statics, while the window and panel
// are new for each test. Edits to a part go to the window's list and not to the jaw, so tests do
// not see each other's attachments.
struct attachmentPanel : frameworkGui::fixture {
    // Runs again for the suite of the derived fixture and fills the same statics. GoogleTest runs
    // suites one after the other, so the two never hold them together.
    static void SetUpTestSuite()
    {
        jaw = new setupDescriptor();
        separatedCase::fillSetup(gingivaJawFixture::lowerArch(12000), *jaw);
        // Each test runs in a process of its own, several at once: each suite
        // set-up gets a folder of its own.
        temp = new NUX::fixtures::tempFolder("attachmentPanel");
        folder = temp->path();
        fs::create_directories(folder / "attachment");
        using attachmentShapeFile::profile;
        ASSERT_TRUE(attachmentShapeFile::writeShapeFile(attachmentShapeFile::makeShape(profile::box, 3, 1, 2, 7, 5),
                                                        matrix4<float>(true), folder / "attachment" / "Rect.am"));
        // Written after Rect but expected ahead of it in the combobox, so the list order cannot
        // come from the order of writing.
        ASSERT_TRUE(attachmentShapeFile::writeShapeFile(attachmentShapeFile::makeShape(profile::dome, 2, 1, 2, 7, 7),
                                                        matrix4<float>(true), folder / "attachment" / "Dome.am"));
        // Stored off its own frame, as modelled; the reference matrix brings it back.
        matrix4<float> reference = matrix4<float>::rotation({0.0f, 0.0f, 1.0f}, 0.25f);
        // Rect and Dome are stored with the identity, so Wedge is the one shape here whose
        // placement depends on the reference matrix being read and applied.
        reference.setTranslation({1.0f, 0.5f, -2.0f});
        ASSERT_TRUE(attachmentShapeFile::writeShapeFile(attachmentShapeFile::makeShape(profile::wedge, 3, 1.2f, 2, 13, 9),
                                                        reference, folder / "attachment" / "Wedge.am"));
        // Glyphs for the labels: boxes 0.6 high and 0.8 deep, of these widths.
        fs::create_directories(folder / "attachment" / "label3D");
        // One file per character, named by the capital. Labels in these tests have to keep to
        // these five glyphs. Letters are 2 wide and digits 1, so the total width of a label tells
        // which characters were built into it.
        for (const auto& [c, width] : std::vector<std::pair<char, float>>{{'A', 2}, {'B', 2}, {'1', 1}, {'2', 1}, {'3', 1}})
            ASSERT_TRUE(attachmentShapeFile::writeShapeFile(
                attachmentShapeFile::makeShape(profile::box, width, 0.6f, 0.8f, 3, 3), matrix4<float>(true),
                folder / "attachment" / "label3D" / (std::string(1, c) + ".am"), label3dModifierInterface::glyphChannelTag));
    }
    static void TearDownTestSuite()
    {
        delete jaw;
        delete temp;
        temp = nullptr;
    }
    void SetUp() override
    {
        frameworkGui::fixture::SetUp();
        window.setup = jaw;
        // Layer 1 is the first one above the base, where currentAttachments hands out its list and
        // adding is allowed.
        window.selected[1] = 1u;
        // The default-parameter test leaves this file behind when tests share a process, and its
        // values would replace the start values, such as the thickness of 0.5, that other tests
        // expect. Removing a file that is not there is no error.
        fs::remove(folder / "attachment" / "Rect.xml");
        panel.application = &app;
        panel.windowData = &window;
        // Set before widgetsInit, since the combobox is expected to hold the folder's shapes as
        // soon as the set-up is done.
        panel.applicationFolder = NUX::OS::fromUtf8(folder.string());
        ASSERT_TRUE(panel.widgetsInit("att_", &gui()));
    }
    // A scene point on the tooth's buccal face: where the line from far out
    // along the local frame's x axis to the box centre meets the crown,
    // shown at the pose.
    point3<float> buccalPoint()
    {
        partWindowData::tooth t;
        EXPECT_TRUE(window.currentTooth(1, tooth, t));
        return t.pose.transformPoint(surfacePoint(t));
    }
    // Takes the tooth as an argument so that the label test can aim at another one. The result is
    // in jaw coordinates, before the pose.
    static point3<float> surfacePoint(const partWindowData::tooth& t)
    {
        const NUX::MESH::meshBox b = t.mesh->computedBoundingBoxVert(true);
        const point3<float> c = (b.min + b.max) * 0.5f;
        // Transformed as a vector, so the frame's translation stays out and only the direction of
        // its x axis is left.
        const point3<float> out = t.localFrame.transformVector({1, 0, 0});
        point3<float> hit;
        float along = 0;
        // Starts 20 out from the box centre, which has to be more than the crown's half width, and
        // looks back inwards. EXPECT is used because ASSERT cannot return from a function with a
        // result; after a miss the test goes on with a point that was not found.
        EXPECT_TRUE(attachmentGeometry::intersectLine(*t.mesh, c + out * 20.0f, out * -1.0f, hit, along));
        return hit;
    }
    // Largest distance from a base vertex of the placed part to the crown.
    float baseGap(const attachmentDescriptor& a)
    {
        matrix4<float> placement;
        a.getPlacementMatrix(placement);
        editMeshNode& crown = jaw->segmentation.teeth[a.Index];
        float worst = 0;
        const auto* m = a.mesh->getEditMesh();
        for (std::uint32_t v = 0; v < m->vn(); ++v) {
            // The base is marked by vertex selection in the part's mesh. Other vertices stand off
            // the crown by design and would spoil the maximum. With no vertex marked the result is
            // 0.
            if (!m->isVertSelected(v))
                continue;
            float d = 0;
            point3<float> c;
            std::uint32_t f = 0;
            // The limit of 1e30 makes the search as good as unbounded, so a part far from its
            // tooth gives a large gap rather than no answer.
            EXPECT_TRUE(crown.getClosestPoint(placement.transformPoint(m->vPos(v)), 1e30f, d, c, f));
            worst = std::max(worst, d);
        }
        return worst;
    }
    // Goes through the user's sequence for any shape file, Rect by default: choose the shape,
    // press Add to enter add mode, then click on the crown. Success ends add mode, so each further
    // part needs the whole sequence again.
    attachmentDescriptor* addRect(const std::u16string& shape = u"Rect.am")
    {
        EXPECT_TRUE(panel.chooseShape(shape));
        panel.onAddClicked();
        EXPECT_TRUE(panel.addMode.cV());
        return panel.addAttachmentAt(1, tooth, buccalPoint());
    }
    void writeDefaults(const std::string& attributes)
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the panel reads it, and an earlier file is overwritten. XML wants its declaration first;
        // the comment ahead of it makes the reader cope with files that break this.
        std::ofstream(folder / "attachment" / "Rect.xml")
            << "<!-- test -->\n<?xml version=\"1.0\"?>\n<Default_Parameters><value " << attributes
            << "/></Default_Parameters>\n";
    }
    // Counts over all requests recorded so far in the test, so a caller that repeats an action
    // compares the counts before and after.
    std::size_t messagesWith(const std::u16string& text)
    {
        std::size_t n = 0;
        for (const auto& r : dialogs.requests())
            n += r.text.find(text) != std::u16string::npos ? 1 : 0;
        return n;
    }

    static setupDescriptor* jaw;
    static fs::path folder;
    static NUX::fixtures::tempFolder* temp;
    // Declared before panel, which keeps a pointer to it: members are destroyed in reverse order,
    // so the window outlives the panel.
    fakeWindow window;
    gAttachmentModifier panel;
};
setupDescriptor* attachmentPanel::jaw = nullptr;
fs::path attachmentPanel::folder;
NUX::fixtures::tempFolder* attachmentPanel::temp = nullptr;

} // namespace

TEST_F(attachmentPanel, listsTheShapesOfItsFolderAndPreviewsTheChosenOne)
{
    NUX::GUI::combobox* shapes = gui().getCombobox("att_gCombobox");
    ASSERT_EQ(shapes, panel.shapeCombobox);
    // The glyph files lie in a folder below this one and must not be listed, which is why the
    // count is 3 and not 8.
    ASSERT_EQ(shapes->getItemCount(), 3);
    EXPECT_EQ(shapes->getWidgetCaption(0), u"Dome");
    EXPECT_EQ(shapes->getWidgetUserString(0), u"Dome.am");
    EXPECT_EQ(shapes->getWidgetCaption(1), u"Rect");
    EXPECT_EQ(shapes->getWidgetUserString(1), u"Rect.am");
    ASSERT_TRUE(panel.chooseShape(u"Rect.am"));
    EXPECT_EQ(NUX::OS::toFsPath(panel.defaultParameterFile()), folder / "attachment" / "Rect.xml");
    for (const char* id : {"att_gAdd", "att_gDel", "att_gCombobox", "att_gMainPanel", "att_gWidgetgroup"})
        EXPECT_NE(gui().getWidget(id), nullptr) << id;

    // The preview shows the chosen shape fitted to 0.6; an empty one nothing.
    winAttachmentPreview* preview = panel.getPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_GT(preview->mesh().fn(), 0u);
    matrix4<float> m;
    ASSERT_TRUE(preview->modelMatrix(m));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(std::isfinite(m(r, c)));
    preview->setMesh(nullptr);
    EXPECT_FALSE(preview->modelMatrix(m));
    // m still held the fit of the Rect shape from above, so this shows that a failing call resets
    // its output to the identity.
    EXPECT_EQ(m, matrix4<float>(true));
}

TEST_F(attachmentPanel, everyShapeSitsOnTheCrownWhereItIsAdded)
{
    for (const std::u16string shape : {u"Dome.am", u"Rect.am", u"Wedge.am"}) {
        SCOPED_TRACE(NUX::OS::toUtf8(shape));
        attachmentDescriptor* a = addRect(shape);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->FileName, shape);
        // The base has to follow a curved crown, so the limit is a small distance and not zero.
        EXPECT_LE(baseGap(*a), 0.05f);
    }
    EXPECT_EQ(window.attachments.size(), 3u);
}

TEST_F(attachmentPanel, addsEditsDeletesAndUndoesAttachmentsOnTheCrown)
{
    attachmentDescriptor* a = addRect();
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(panel.addMode.cV());
    ASSERT_EQ(window.attachments.size(), 1u);
    EXPECT_EQ(a->Index, tooth);
    EXPECT_EQ(a->IndexGroup, 1);
    EXPECT_EQ(a->FileName, u"Rect.am");
    EXPECT_LE(baseGap(*a), 0.05f);
    // Selected, with the four side distances measured on the tooth.
    EXPECT_TRUE(panel.isSelected(a));
    EXPECT_TRUE(panel.manipEnabled.cV());
    for (float d : panel.geometry().fitRecord.sideDistances)
        EXPECT_GT(d, 0.0f);

    // Each field changes the selected part, which stays on the crown.
    struct edit {
        int field;
        float value;
    };
    for (const edit& e : {edit{gAttachmentModifier::INCLINATION_X, 10.0f}, edit{gAttachmentModifier::THICKNESS, 1.0f},
                          edit{gAttachmentModifier::SCALE_X, 1.5f}}) {
        SCOPED_TRACE(e.field);
        // A copy, because the field changes the part in place through the same pointer.
        const attachmentDescriptor before = *a;
        // With true the new value reaches the selected part at once, as the comparison just after
        // requires.
        panel.fields[std::size_t(e.field)].setValue(e.value, true);
        EXPECT_FALSE(a->isEqual(before));
        EXPECT_LE(baseGap(*a), 0.05f);
    }
    EXPECT_EQ(a->InclinationX, 10.0f);
    EXPECT_EQ(a->Thickness, 1.0f);
    // One step for the add and one for each of the three fields. The delete below makes a fifth,
    // and the five undos that follow must use up the whole history.
    EXPECT_EQ(panel.partEdits.cV(), 4u);

    // Delete, then undo step by step back to the attachment as added.
    const attachmentDescriptor edited = *a;
    EXPECT_TRUE(panel.deleteAllowed());
    panel.onDelClicked();
    EXPECT_TRUE(window.attachments.empty());
    EXPECT_EQ(panel.selected(), nullptr);
    ASSERT_TRUE(panel.undoPartEdit());
    ASSERT_EQ(window.attachments.size(), 1u);
    // From here the part is read through the list and not through a, since the delete has emptied
    // the list that held it.
    EXPECT_TRUE(window.attachments.front().isEqual(edited));
    // Takes back scale, thickness and inclination in that order, which leaves the start values of
    // 0 and 0.5. One more undo removes the part itself.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(panel.undoPartEdit());
    EXPECT_EQ(window.attachments.front().InclinationX, 0.0f);
    EXPECT_EQ(window.attachments.front().Thickness, 0.5f);
    ASSERT_TRUE(panel.undoPartEdit());
    EXPECT_TRUE(window.attachments.empty());
    EXPECT_FALSE(panel.canUndoPartEdit());
}

TEST_F(attachmentPanel, addAndDeleteNeedASetupLayerAndASelectedPart)
{
    struct rule {
        std::uint64_t layers;
        unsigned selected;
        bool busy, add;
    };
    // One layer means only the base, so adding is refused. With two or more and a layer above 0
    // selected it is allowed, unless the application is busy: the third row differs from the
    // second in that alone.
    for (const rule& r : {rule{1, 0, false, false}, rule{2, 1, false, true}, rule{2, 1, true, false},
                          rule{3, 2, false, true}}) {
        SCOPED_TRACE(r.layers * 10 + r.selected);
        window.layers = r.layers;
        window.selected[1] = r.selected;
        app.stateManager->busy = r.busy;
        EXPECT_EQ(panel.addAllowed(), r.add);
        EXPECT_EQ(gui().getButton("att_gAdd")->isEnabled(), r.add);
        // False in every row, as no part has been added or selected yet.
        EXPECT_FALSE(panel.deleteAllowed());
        app.stateManager->busy = false;
    }
    // On the base layer a click adds nothing.
    window.layers = 2;
    window.selected[1] = 0u;
    EXPECT_EQ(panel.addAttachmentAt(1, tooth, buccalPoint()), nullptr);
    window.selected[1] = 1u;
    ASSERT_NE(addRect(), nullptr);
    EXPECT_TRUE(panel.deleteAllowed());
    EXPECT_TRUE(gui().getButton("att_gDel")->isEnabled());
    // The part stays in the list; Delete depends on the selection and not on whether there are
    // parts.
    panel.deselectAll();
    EXPECT_FALSE(gui().getButton("att_gDel")->isEnabled());
}

TEST_F(attachmentPanel, defaultParameterFilesNeedXThicknessAndZ)
{
    ASSERT_TRUE(panel.chooseShape(u"Rect.am"));
    struct file {
        const char* attributes;
        bool read;
        std::array<float, 5> values;
    };
    // The values follow the order of the panel's fields: X, THICKNESS, Z, ROT_X, ROT_Z. Missing
    // rotations count as 0, while a missing X or Z makes the whole file unreadable.
    for (const file& f : {file{"X=\"2\" THICKNESS=\"0.7\" Z=\"1.5\" ROT_X=\"10\" ROT_Z=\"-5\"", true, {2, 0.7f, 1.5f, 10, -5}},
                          file{"X=\"2\" THICKNESS=\"0.7\" Z=\"1.5\"", true, {2, 0.7f, 1.5f, 0, 0}},
                          file{"X=\"2\" THICKNESS=\"0.7\"", false, {}}, file{"THICKNESS=\"0.7\" Z=\"1.5\"", false, {}}}) {
        SCOPED_TRACE(f.attributes);
        writeDefaults(f.attributes);
        // 3 occurs in none of the files, so a field still at 3 proves that a failed read changed
        // nothing, not even the values that were present.
        for (gSetValue& s : panel.fields)
            s.setValue(3.0f, false);
        // Queued ahead because the message appears inside the load call. Readable files show none,
        // so an answer is queued only for the others.
        if (!f.read)
            dialogs.answerMessageBox(MB::IDOK);
        const std::size_t before = messagesWith(u"ROT_X");
        EXPECT_EQ(panel.loadDefaultParameters(true), f.read);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(panel.fields[std::size_t(i)].getValue(), f.read ? f.values[std::size_t(i)] : 3.0f) << i;
        // Unreadable: the message says what is missing, a reset takes the start value.
        EXPECT_EQ(messagesWith(u"ROT_X"), before + (f.read ? 0u : 1u));
        if (!f.read) {
            // Goes from the 3 filled in above to the built-in 0.5, as the file offers nothing to
            // reset to.
            panel.resetValueToDefault(&panel.fields[gAttachmentModifier::THICKNESS]);
            EXPECT_EQ(panel.fields[gAttachmentModifier::THICKNESS].getValue(), 0.5f);
        } else {
            panel.resetValueToDefault(&panel.fields[gAttachmentModifier::SCALE_Z]);
            EXPECT_EQ(panel.fields[gAttachmentModifier::SCALE_Z].getValue(), 1.5f);
        }
    }
    // Saved values read back exactly; No writes nothing.
    fs::remove(folder / "attachment" / "Rect.xml");
    const std::array<float, 5> chosen{1.3f, 0.35f, 2.2f, 15.0f, -20.0f};
    for (int i = 0; i < 5; ++i)
        panel.fields[std::size_t(i)].setValue(chosen[std::size_t(i)], false);
    // Answers the question whether to save. In the second round, Yes is followed by OK for the
    // message with text 9808, so the order of the queued answers matters.
    dialogs.answerMessageBox(MB::IDNO);
    panel.saveDefaultParameters();
    EXPECT_FALSE(fs::exists(folder / "attachment" / "Rect.xml"));
    dialogs.answerMessageBox(MB::IDYES);
    dialogs.answerMessageBox(MB::IDOK);
    panel.saveDefaultParameters();
    EXPECT_EQ(messagesWith(app.getText(9808)), 1u);
    std::array<float, 5> read{};
    // Reads the file directly, past the panel's fields, which hold these numbers anyway. The
    // comparison is exact, so the file must carry enough digits for values such as 0.35 that have
    // no exact binary form.
    ASSERT_TRUE(gAttachmentModifier::readDefaultParameters(panel.defaultParameterFile(), read));
    EXPECT_EQ(read, chosen);
}

TEST_F(attachmentPanel, selectionShowsTheScaleRoundedToThreeDecimals)
{
    attachmentDescriptor* a = addRect();
    ASSERT_NE(a, nullptr);
    // Makes the selectPart below a fresh selection, which has to fill the fields from the part's
    // changed state.
    panel.deselectAll();
    // A part scaled (0.0004, 1, 2.5) on its placement: 0.0004 rounds to 0
    // and shows as 1.
    a->shapeState.reset();
    // The order matters: the placement is applied first and made the reference, so that the
    // scaling after it is along the placed part's own axes and can be told apart from the
    // placement.
    a->shapeState.transform(a->RotMatrix * a->TraMatrix);
    a->shapeState.makeReference();
    // The middle factor is the part's own Thickness, 0.5 for one just added. Only the X and Z
    // fields are checked.
    a->shapeState.scaleWrtLocalAxis({0.0004f, a->Thickness, 2.5f});
    panel.selectPart(*a);
    EXPECT_EQ(panel.fields[gAttachmentModifier::SCALE_X].getValue(), 1.0f);
    EXPECT_FLOAT_EQ(panel.fields[gAttachmentModifier::SCALE_Z].getValue(), 2.5f);
}

TEST_F(attachmentPanel, typedDistancesAndKeysMoveThePartOverItsTooth)
{
    attachmentDescriptor* a = addRect();
    ASSERT_NE(a, nullptr);
    const float before = panel.geometry().fitRecord.sideDistances[2];
    // Leaves room for the target: 0.3 less than a distance above 0.6 is still above 0.3, so the
    // part is not asked to go past the edge of the tooth.
    ASSERT_GT(before, 0.6f);
    // The user clicks the third distance and types a new one.
    const float target = before - 0.3f;
    ASSERT_TRUE(panel.markers[2]->isVisible());
    EXPECT_NE(panel.markers[2]->getCaption().find(u" mm"), std::u16string::npos);
    panel.markers[2]->userClick();
    ASSERT_TRUE(panel.editor->isVisible());
    // Gives six decimals, for example 1.200000. The result is compared with the number read back
    // from this text, since that is what the panel received.
    const std::string typed = std::to_string(target);
    ASSERT_TRUE(panel.editor->userType(NUX::OS::fromUtf8(typed)));
    ASSERT_TRUE(panel.editor->userEnter());
    EXPECT_FALSE(panel.editor->isVisible());
    EXPECT_NEAR(panel.geometry().fitRecord.sideDistances[2], std::stof(typed), 0.01f);
    EXPECT_LE(baseGap(*a), 0.05f);

    // A key moves the part and keeps it on the crown; a key without a
    // selection does nothing.
    struct key {
        std::int32_t code, modifiers;
    };
    for (const key& k : {key{39, 0}, key{38, NUX::GUI::MOD_SHIFT}, key{37, NUX::GUI::MOD_CONTROL}, key{67, 0}}) {
        SCOPED_TRACE(k.code * 10 + k.modifiers);
        matrix4<float> was, now;
        a->getPlacementMatrix(was);
        EXPECT_TRUE(panel.handleKey(k.code, k.modifiers));
        a->getPlacementMatrix(now);
        float change = 0;
        // Compares all elements of the placement, so a turn counts as a change just as a shift
        // does.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                change = std::max(change, std::fabs(now(r, c) - was(r, c)));
        EXPECT_GT(change, 1e-3f);
        EXPECT_LE(baseGap(*a), 0.05f);
        EXPECT_TRUE(panel.isSelected(a));
    }
    panel.deselectAll();
    // The same key was handled in the loop above; only the missing selection makes the difference.
    EXPECT_FALSE(panel.handleKey(39, 0));
}

namespace {

// The tool box with its two pages (no brackets in this window) over the
// same jaw.
struct partToolBox : attachmentPanel {
    void SetUp() override
    {
        attachmentPanel::SetUp();
        // box.attachmentPanel is the tool box's own page, not the fixture class of the same name.
        // Both pages need the folder before widgetsInit, and the prefix box_ keeps their widgets
        // apart from those of the single panel in the same gui.
        box.attachmentPanel.applicationFolder = panel.applicationFolder;
        box.labelPanel.applicationFolder = panel.applicationFolder;
        ASSERT_TRUE(box.widgetsInit("box_", &app, &window, &gui(), false, false, true));
    }
    // Measured on the label's own mesh, before placement, so neither the tooth nor the pose
    // affects it.
    float textWidth(const label3dDescriptor& l)
    {
        const NUX::MESH::meshBox b = l.mesh->computedBoundingBoxVert(true);
        return b.max.x - b.min.x;
    }
    attachmentManager box;
};

} // namespace

TEST_F(partToolBox, twoTabsWithoutBracketsAndTheBoxFollowsThePage)
{
    ASSERT_EQ(box.pages.size(), 2u);
    EXPECT_EQ(box.pageKinds(), (std::vector<int>{attachmentManager::ATTACHMENTS, attachmentManager::LABELS}));
    EXPECT_EQ(box.pageCaptions[0], app.getText(487));
    EXPECT_EQ(box.pageCaptions[1], app.getText(488));
    EXPECT_EQ(box.tab->getTabCount(), 2);
    box.selectTab(attachmentManager::LABELS);
    EXPECT_EQ(box.tab->selectedTab.cV(), 1);
    box.selectTab(attachmentManager::BRACKETS); // not built: nothing changes
    EXPECT_EQ(box.tab->selectedTab.cV(), 1);
    // A page 200 pixels high: a tab of 242 and a box of 297.
    box.pages[1]->setHeight(200.0f);
    // Called by hand, as the height was changed without a change of tab. The tab comes to 200 + 42
    // = 242 and the box to 242 + 55 = 297.
    box.onTabChanged();
    EXPECT_EQ(box.tab->getHeight(), 242.0f);
    EXPECT_EQ(box.toolbox->getHeight(), 297.0f);
    // Two clicks on the handles item leave it as it was; onNew shows them.
    const bool shown = box.manipulatorItem->isChecked();
    box.toggleManipulator();
    box.toggleManipulator();
    EXPECT_EQ(box.manipulatorItem->isChecked(), shown);
    // Leaves the handles opposite to how they started. If they were shown at first they are hidden
    // now, and onNew has to bring them back.
    box.toggleManipulator();
    box.onNew();
    EXPECT_TRUE(box.manipulatorItem->isChecked());
    EXPECT_TRUE(box.labelPanel.manipVisible.cV());
}

TEST_F(partToolBox, labelsAreTypedPlacedRetypedDeletedAndUndone)
{
    gLabel3dModifier& labels = box.labelPanel;
    std::list<label3dDescriptor> jawLabels;
    // Adds a label list to the fake window, for the lower jaw only. The list belongs to the test,
    // and the window just points to it.
    struct labelWindow : fakeWindow {
        std::list<label3dDescriptor>* currentLabels(std::uint32_t jaw) override { return jaw == 1 ? list : nullptr; }
        std::list<label3dDescriptor>* list = nullptr;
    };
    labelWindow w;
    w.setup = jaw;
    w.selected[1] = 1u;
    w.list = &jawLabels;
    labels.windowData = &w;
    ASSERT_NE(labels.prefixEdit, nullptr);
    box.selectTab(attachmentManager::LABELS);
    ASSERT_TRUE(labels.prefixEdit->userType(u"ab"));
    labels.onAddClicked();
    ASSERT_TRUE(labels.addMode.cV());
    // On the first molar, wide enough for the text.
    constexpr int molar = 13;
    partWindowData::tooth t;
    ASSERT_TRUE(w.currentTooth(1, molar, t));
    label3dDescriptor* l = labels.addLabelAt(1, molar, t.pose.transformPoint(surfacePoint(t)));
    ASSERT_NE(l, nullptr);
    EXPECT_FALSE(labels.addMode.cV());
    ASSERT_EQ(jawLabels.size(), 1u);
    EXPECT_EQ(l->Prefix, u"ab");
    EXPECT_EQ(l->numberText, u"123");
    EXPECT_EQ(l->SCENE_OBJECT_TYPE, 0);
    // "AB123": 2 + 2 + 1 + 1 + 1 wide with four gaps of 0.5, its base on the crown.
    EXPECT_NEAR(textWidth(*l), 9.0f, 1e-4f);
    EXPECT_LE(baseGap(*l), 0.05f);

    // Retyped prefix and hidden numbers rebuild the text; an empty text is refused.
    struct step {
        // What is typed and ticked comes first, then what the label must hold afterwards, which
        // differs only where the input is refused.
        const char16_t* prefix;
        bool hide;
        const char16_t* keptPrefix;
        bool keptHidden;
        float width;
    };
    // "A123" is 2 + 3 wide with three gaps of 0.5, so 6.5; "A" alone is 2 with no gap. In the last
    // step an empty prefix with hidden numbers would leave no text, so label and edit box both
    // return to "a".
    for (const step& st : {step{u"a", false, u"a", false, 6.5f}, step{u"a", true, u"a", true, 2.0f},
                           step{u"", true, u"a", true, 2.0f}}) {
        SCOPED_TRACE(NUX::OS::toUtf8(st.prefix));
        // The click toggles, and the box keeps its state between steps, so it is clicked only when
        // it differs from the wanted state.
        if (hideState(labels) != st.hide)
            labels.hideNumbersBox->userClick();
        labels.prefixEdit->userType(st.prefix);
        EXPECT_EQ(l->Prefix, st.keptPrefix);
        EXPECT_EQ(l->HideNumbers, st.keptHidden);
        EXPECT_EQ(labels.prefixEdit->getCaption(), st.keptPrefix);
        EXPECT_NEAR(textWidth(*l), st.width, 1e-4f);
        EXPECT_LE(baseGap(*l), 0.05f);
    }
    // Delete removes the label; undo brings each step back.
    EXPECT_TRUE(labels.deleteAllowed());
    labels.onDelClicked();
    EXPECT_TRUE(jawLabels.empty());
    ASSERT_TRUE(labels.undoLabelEdit());
    ASSERT_EQ(jawLabels.size(), 1u);
    EXPECT_EQ(jawLabels.front().Prefix, u"a");
    // The number of steps is left open, as typing and ticking may record differently. The ASSERT
    // ends the loop if an undo fails. The last undo takes back the add, hence the empty list.
    while (labels.canUndoLabelEdit())
        ASSERT_TRUE(labels.undoLabelEdit());
    EXPECT_TRUE(jawLabels.empty());
    // w and jawLabels end with this test body while box lives on in the fixture, so the label page
    // is pointed back at a window that outlives it.
    labels.windowData = &window;
}
