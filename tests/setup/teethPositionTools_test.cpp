// The teeth-position window's rules that need no window: the sign rule of
// the tooth toolbox's movement fields, a typed move about and along a
// tooth's own axes, the texts of amounts and distances, the translucent pass,
// and the virtual-setup project file (round trip, refusals, a failed write).
#include "setup/gwToothToolbox.h"
#include "setup/gwWizardContainerTeethPosition.h"
#include "setup/vsProjectFile.h"

#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"
#include "tests/setup/setupFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <fstream>

namespace fs = std::filesystem;
using NUX::MATH::matrix4;
using NUX::MATH::point3;

namespace {

// Compares the distance between the points, not each coordinate, and a distance equal to the
// tolerance still counts as near.
bool near(const point3<float>& a, const point3<float>& b, float tolerance = 1e-4f)
{
    return (a - b).length() <= tolerance;
}

// A tooth whose frame sits at (10, 5, 0), turned a quarter about z: its
// local x is the world's y, its local y the world's -x.
void turnedTooth(toothPositionData& t)
{
    t.resetPosition.reset();
    // The left factor acts first: the frame turns at the origin and is then carried to (10, 5, 0).
    // In the other order the turn would swing the offset round and the frame would sit at (-5, 10,
    // 0).
    t.resetPosition.transform(matrix4<float>::rotation({0, 0, 1}, 1.5707963f) *
                              matrix4<float>::translation({10, 5, 0}));
    t.position.reset();
}

// The process id in the name keeps test programs that run side by side apart. Tests of one process
// reuse the same path, which works because each removes the folder when it ends.
struct tempFolder {
    tempFolder() : path(fs::temp_directory_path() / ("vsProj_" + std::to_string(::getpid())))
    {
        fs::create_directories(path);
    }
    ~tempFolder()
    {
        // The error code overload reports a failure instead of throwing, and an exception leaving
        // a destructor would end the program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    NUX::wstring file(const std::string& name) const { return NUX::OS::fromUtf8((path / name).string()); }
    fs::path path;
};

virtualSetupDescriptor movedSetup(float by)
{
    virtualSetupDescriptor v;
    vsLayerDescriptor& layer = v.layers.emplace_back();
    layer.Caption = u"Step 1";
    setuptest::move(layer, 3, {by, 0, 0});
    layer.ipr.list.push_back(setuptest::boxIpr(0.2f, 1));
    // The second layer repeats the first one's poses, so it moves no tooth, and it has no ipr
    // entry. The round trip has to keep such a layer as it is.
    vsLayerDescriptor& still = v.layers.emplace_back();
    still.Caption = u"Step 2";
    still.toothStates = layer.toothStates;
    return v;
}

} // namespace

TEST(toothToolboxSignRule, negatesThePartsTable)
{
    // field -> the (jaw, position) classes negated: upper right, upper left,
    // lower right, lower left.
    const struct {
        int field;
        bool upperRight, upperLeft, lowerRight, lowerLeft;
    } table[] = {
        {gwToothToolbox::ROTATE_X, true, false, false, true},  {gwToothToolbox::ROTATE_Y, false, true, false, true},
        {gwToothToolbox::ROTATE_Z, true, true, false, false},  {gwToothToolbox::TRANSLATE_X, true, true, true, true},
        {gwToothToolbox::TRANSLATE_Y, true, true, false, false}, {gwToothToolbox::TRANSLATE_Z, false, true, false, true},
    };
    for (const auto& row : table)
        for (std::uint32_t position = 0; position < 16; ++position) {
            // Positions 0 to 7 are the right side and 8 to 15 the left. For ROTATE_X in jaw 0,
            // position 7 is therefore negated and position 8 is not.
            const bool left = position >= 8;
            EXPECT_EQ(gwToothToolbox::negated(row.field, 0, position), left ? row.upperLeft : row.upperRight)
                << row.field << " upper " << position;
            EXPECT_EQ(gwToothToolbox::negated(row.field, 1, position), left ? row.lowerLeft : row.lowerRight)
                << row.field << " lower " << position;
        }
}

TEST(toothToolboxMove, movesAlongAndAboutTheToothsOwnAxes)
{
    const point3<float> centre(10, 5, 0);
    const struct {
        int kind;
        // The move is the difference between the two values. TRANSLATE_Y from 1.0 to 0.5 is -0.5
        // along local y, which is the world's -x, so the centre goes from x 10 to 10.5.
        float from, to;
        point3<float> centreAfter; // where the frame's origin goes
        // The tip starts at (10, 6, 0), since local x is the world's y. A quarter about z takes
        // its offset (0, 1, 0) to (-1, 0, 0), hence (9, 5, 0); about local y the offset ends at
        // (0, 0, -1).
        point3<float> tipAfter;    // where the point one unit along local x goes
    } table[] = {
        {gwToothToolbox::TRANSLATE_X, 0.0f, 2.0f, {10, 7, 0}, {10, 8, 0}},
        {gwToothToolbox::TRANSLATE_Y, 1.0f, 0.5f, {10.5f, 5, 0}, {10.5f, 6, 0}},
        {gwToothToolbox::TRANSLATE_Z, 0.0f, -3.0f, {10, 5, -3}, {10, 6, -3}},
        // A turn keeps the rotation centre in place.
        {gwToothToolbox::ROTATE_Y, 0.0f, 90.0f, {10, 5, 0}, {10, 5, -1}},
        {gwToothToolbox::ROTATE_Z, 10.0f, 100.0f, {10, 5, 0}, {9, 5, 0}},
    };
    for (const auto& row : table) {
        toothPositionData t;
        turnedTooth(t);
        ASSERT_TRUE(gwToothToolbox::applyLocalAxisMove(t, row.kind, row.from, row.to)) << row.kind;
        // The matrix maps points of the tooth at rest to where they are after the move, so the
        // world coordinates of the unmoved centre and tip go in directly.
        const matrix4<float> m = t.transform.cV();
        EXPECT_TRUE(near(m.transformPoint(centre), row.centreAfter, 1e-3f)) << row.kind;
        EXPECT_TRUE(near(m.transformPoint({10, 6, 0}), row.tipAfter, 1e-3f)) << row.kind;
        // A move must update both the transform that is drawn and the recorded position. The
        // comparison is exact, without a tolerance.
        EXPECT_EQ(t.position.getCurrentMatrix(), m);
    }
}

TEST(toothToolboxMove, theFieldsReadBackEachSingleMove)
{
    for (int kind = 0; kind < gwToothToolbox::MOVE_COUNT; ++kind)
        for (float value : {-12.5f, 3.0f, 0.4f}) {
            // A new tooth for each value, because moves add up on the same tooth and the other
            // five fields would no longer read 0.
            toothPositionData t;
            turnedTooth(t);
            ASSERT_TRUE(gwToothToolbox::applyLocalAxisMove(t, kind, 0.0f, value));
            const auto read = gwToothToolbox::moveValuesOf(t);
            for (int i = 0; i < gwToothToolbox::MOVE_COUNT; ++i)
                EXPECT_NEAR(read[std::size_t(i)], i == kind ? value : 0.0f, 2e-3f) << kind << " " << value << " " << i;
        }
}

TEST(toothToolboxMove, theSameValueOrANoiseChangeMovesNothing)
{
    // The changes are 0, 1e-8 and 2e-8, the last one across zero. Each counts as no move, so the
    // call returns false and the transform stays untouched.
    for (const auto& [from, to] : {std::pair{1.5f, 1.5f}, std::pair{0.0f, 1e-8f}, std::pair{-1e-8f, 1e-8f}}) {
        toothPositionData t;
        turnedTooth(t);
        EXPECT_FALSE(gwToothToolbox::applyLocalAxisMove(t, gwToothToolbox::TRANSLATE_X, from, to));
        EXPECT_EQ(t.transform.cV(), matrix4<float>(true));
    }
}

TEST(teethPositionTexts, amountsAndDistances)
{
    EXPECT_EQ(gwToothToolbox::formatIprAmount(0.1f), u"0.10");
    EXPECT_EQ(gwToothToolbox::formatIprAmount(0.05f), u"0.05");
    EXPECT_EQ(gwToothToolbox::formatIprAmount(0.25f), u"0.25");
    // A distance close to zero on either side is shown as plain 0, so that -0.0001 does not appear
    // with a minus sign. Larger ones drop trailing zeros: 0.5, not 0.50.
    EXPECT_EQ(gwWizardContainerTeethPosition::distanceText(0.00005f), u"0 mm");
    EXPECT_EQ(gwWizardContainerTeethPosition::distanceText(-0.0001f), u"0 mm");
    EXPECT_EQ(gwWizardContainerTeethPosition::distanceText(0.5f), u"0.5 mm");
    EXPECT_EQ(gwToothToolbox::shortNumber(7.456f), u"7.5");
    // Both flags set give 2, the first alone 0 and the second alone 1.
    EXPECT_EQ(iprModifier::whoOf(true, true), 2);
    EXPECT_EQ(iprModifier::whoOf(true, false), 0);
    EXPECT_EQ(iprModifier::whoOf(false, true), 1);
}

TEST(teethPositionRender, aTranslucentPassOnlyForASliderBetweenTheEnds)
{
    EXPECT_FALSE(gwWizardContainerTeethPosition::needsTranslucentPass({255, 255, 255, 255, 255, 255, 255}));
    // Sliders at 0 or 255 need no translucent pass, even when the two ends are mixed.
    EXPECT_FALSE(gwWizardContainerTeethPosition::needsTranslucentPass({0, 255, 0, 255, 0, 255, 0}));
    for (int i = 0; i < 7; ++i) {
        // The array is made anew for each turn, so exactly one slider stands between the ends and
        // each of the seven must be enough by itself.
        std::array<int, 7> o{255, 255, 255, 255, 255, 255, 255};
        o[std::size_t(i)] = 128;
        EXPECT_TRUE(gwWizardContainerTeethPosition::needsTranslucentPass(o)) << i;
    }
}

TEST(vsProjectFile, savedThenOpenedGivesEqualSetups)
{
    tempFolder folder;
    const vsProjectIds ids{u"S1", u"D1", u"P1", u"C1"};
    // The two jaws move by different amounts, so a writer or reader that mixed them up would fail
    // the comparisons below.
    const virtualSetupDescriptor upper = movedSetup(1.5f), lower = movedSetup(-2.0f);
    ASSERT_TRUE(writeVsProject(folder.file("a.vsProj"), ids, upper, lower));
    virtualSetupDescriptor readUpper, readLower;
    ASSERT_EQ(readVsProject(folder.file("a.vsProj"), ids, readUpper, readLower), vsProjectRead::ok);
    EXPECT_TRUE(readUpper.isEqual(upper));
    EXPECT_TRUE(readLower.isEqual(lower));
    EXPECT_EQ(readUpper.layers.front().ipr.list.size(), 1u);

    // The layout: the root with the four identifiers, then UPPER and LOWER.
    NUX::IO::XML::xmlDocument document;
    // The file is parsed again with the plain XML reader, so the layout is checked apart from
    // readVsProject. A mistake made alike in writing and reading would pass the round trip.
    ASSERT_TRUE(document.readFromFile(folder.file("a.vsProj")));
    const auto* root = document.getRootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getValue(), "VIRTUAL_SETUP_PROJECT");
    EXPECT_EQ(NUX::wstring(root->getAttributeValueW(std::string("SID"))), u"S1");
    EXPECT_EQ(NUX::wstring(root->getAttributeValueW(std::string("DID"))), u"D1");
    ASSERT_NE(root->findNode(std::string("UPPER")), nullptr);
    EXPECT_NE(root->findNode(std::string("UPPER"))->findNode(std::string("VirtualSetup")), nullptr);
}

TEST(vsProjectFile, refusesWhatIsNotAProjectOfThisCaseAndKeepsTheSetups)
{
    tempFolder folder;
    const vsProjectIds ids{u"S1", u"D1", u"P1", u"C1"};
    ASSERT_TRUE(writeVsProject(folder.file("a.vsProj"), ids, movedSetup(1), movedSetup(2)));
    const auto write = [&](const std::string& name, const std::string& text) {
        // The stream is a temporary and closes at the end of this statement, so the text is on
        // disk before the path is returned and read.
        std::ofstream(folder.path / name) << text;
        return folder.file(name);
    };
    // The first two rows change one identifier each, PID or CID, and get otherCase. The
    // handwritten files carry the matching PID and CID, so what gets them refused is their form:
    // an element left open, another root name, a missing LOWER.
    const struct {
        NUX::wstring path;
        vsProjectIds ids;
        vsProjectRead expected;
    } table[] = {
        {folder.file("a.vsProj"), {u"S1", u"D1", u"P2", u"C1"}, vsProjectRead::otherCase},
        {folder.file("a.vsProj"), {u"S1", u"D1", u"P1", u"C9"}, vsProjectRead::otherCase},
        {folder.file("missing.vsProj"), ids, vsProjectRead::unreadable},
        {write("cut.vsProj", "<VIRTUAL_SETUP_PROJECT PID=\"P1\" CID=\"C1\"><UPPER>"), ids, vsProjectRead::unreadable},
        {write("root.vsProj", "<CASE PID=\"P1\" CID=\"C1\"><UPPER/><LOWER/></CASE>"), ids, vsProjectRead::unreadable},
        {write("half.vsProj", "<VIRTUAL_SETUP_PROJECT PID=\"P1\" CID=\"C1\"><UPPER/></VIRTUAL_SETUP_PROJECT>"), ids,
         vsProjectRead::unreadable},
    };
    for (const auto& row : table) {
        // Both setups start with content, because an empty one could not show whether a refused
        // read had cleared it.
        virtualSetupDescriptor upper = movedSetup(7), lower = movedSetup(8);
        const virtualSetupDescriptor keptUpper = upper, keptLower = lower;
        EXPECT_EQ(readVsProject(row.path, row.ids, upper, lower), row.expected) << NUX::OS::toUtf8(row.path);
        EXPECT_TRUE(upper.isEqual(keptUpper));
        EXPECT_TRUE(lower.isEqual(keptLower));
    }
    // A project the case's identifiers match opens even when its surgery and
    // doctor changed.
    virtualSetupDescriptor upper, lower;
    EXPECT_EQ(readVsProject(folder.file("a.vsProj"), {u"S2", u"D2", u"P1", u"C1"}, upper, lower), vsProjectRead::ok);
}

TEST(vsProjectFile, aFailedWriteIsReportedAndLeavesTheOldFile)
{
    tempFolder folder;
    const vsProjectIds ids{u"S", u"D", u"P", u"C"};
    // The writer does not create missing folders; it reports failure instead.
    EXPECT_FALSE(writeVsProject(folder.file("no/such/folder/a.vsProj"), ids, movedSetup(1), movedSetup(1)));
    ASSERT_TRUE(writeVsProject(folder.file("a.vsProj"), ids, movedSetup(1), movedSetup(1)));
    const auto before = fs::file_size(folder.path / "a.vsProj");
    // Without write permission on the folder no entry can be added or replaced in it, though the
    // old file itself could still be opened for writing. The expected failure therefore relies on
    // the writer putting a new file into the folder.
    fs::permissions(folder.path, fs::perms::owner_read | fs::perms::owner_exec);
    // An empty upper setup makes a shorter project, so a file that had been replaced would show in
    // its size.
    const bool written = writeVsProject(folder.file("a.vsProj"), ids, virtualSetupDescriptor(), movedSetup(3));
    // Permissions come back before anything is checked, since tempFolder could not delete the file
    // from a folder it may not write to.
    fs::permissions(folder.path, fs::perms::owner_all);
    // The superuser is not held back by permission bits, so the write would succeed there and the
    // checks are left out.
    if (::geteuid() != 0) {
        EXPECT_FALSE(written);
        EXPECT_EQ(fs::file_size(folder.path / "a.vsProj"), before);
    }
}
