// A case keeps everything through the program's own open, save elsewhere,
// swap and interrupted saves: packed and folder cases with a segmentation,
// a kept time-line part and aligner records on both jaws, compared mesh by
// mesh and record by record with the original.
#include "app/orthoWorkSheet.h"

#include "engine_types/io/xmlNode.h"
#include "framework_types/caseSaveSession.h"
#include "testing/packedCaseFiles.h"
#include "tests/app/caseFileSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace caseFiles;
using NUX::CASEFILES::caseSaveSession;
using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// Vertex and face counts with the bounding box, as text.
std::string stats(const editMeshNode& node)
{
    const auto* mesh = node.getEditMesh();
    if (mesh->fn() == 0)
        return "empty";
    NUX::MATH::point3<float> lo = mesh->vPos(0), hi = lo;
    for (NUX::ulong32 v = 0; v < mesh->vn(); ++v) {
        const auto& p = mesh->vPos(v);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    char text[200];
    std::snprintf(text, sizeof text, "v%u f%u [%.4f %.4f %.4f]-[%.4f %.4f %.4f]", mesh->vn(), mesh->fn(), lo.x, lo.y,
                  lo.z, hi.x, hi.y, hi.z);
    return text;
}

void listStats(std::map<std::string, std::string>& out, const std::string& key, const modelDataBase& list)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[static_cast<int>(i)].fn() > 0)
            out[key + "[" + std::to_string(i) + "]"] = stats(list[static_cast<int>(i)]);
}

std::string elementText(const xmlElement& element)
{
    xmlDocument document;
    xmlElement copy;
    element.cloneTo(copy);
    copy.connect(&document, true);
    return document.writeToString();
}

// Everything a case holds that the tests compare. Kept files are read from
// folder (where the case was opened from or saved to).
std::map<std::string, std::string> snapshot(orthoWorkSheet& sheet, const fs::path& folder)
{
    std::map<std::string, std::string> out;
    out["id"] = std::to_string(sheet.caseId);
    out["sets"] = std::to_string(sheet.modelSets.size());
    auto set = [&](const std::string& key, modelSet* base) {
        auto* s = dynamic_cast<orthoModelSet*>(base);
        ASSERT_NE(s, nullptr);
        out[key + ".flags"] = std::to_string(s->flags.getMask());
        for (unsigned int jaw = 0; jaw < 2; ++jaw) {
            const std::string k = key + ".jaw" + std::to_string(jaw);
            out[k + ".mesh"] = stats(s->getMesh(jaw));
            out[k + ".transform"] = std::to_string(s->getCurrentTransform(jaw)(0, 3));
            const setupDescriptor& setup = s->setups[jaw];
            const auto& seg = setup.segmentation;
            listStats(out, k + ".teeth", seg.teeth);
            listStats(out, k + ".gingiva", seg.gingiva);
            out[k + ".segmented"] = std::to_string(seg.countSegmentedTeeth());
            for (const auto* record : {static_cast<const NUX::CLEAR_ALIGNER::clearAlignerDescriptor*>(&setup.aligner),
                                       static_cast<const NUX::CLEAR_ALIGNER::clearAlignerDescriptor*>(&setup.bracketTemplate),
                                       static_cast<const NUX::CLEAR_ALIGNER::clearAlignerDescriptor*>(&setup.jigTemplate)}) {
                const std::string a = k + "." + record->getElementName();
                out[a + ".trim"] = std::to_string(record->TrimLine.controlPoints.size());
                out[a + ".seed"] = std::to_string(record->SeedLine.controlPoints.size());
                out[a + ".direction"] = std::to_string(record->Direction.z);
                listStats(out, a + ".models", record->models);
            }
            // The kept part as written, and the meshes of the files it names.
            xmlElement parent("Mesh");
            const fs::path scratch = folder / ".." / "snapshotScratch";
            fs::create_directories(scratch);
            setupDescriptor copy = setup;
            copy.saveToXML(jaw, &parent, NUX::OS::fromUtf8(scratch.string() + "/"), "Setup", nullptr);
            if (const xmlElement* timeLine = parent.findNode("Setup")->findNode("TimeLineDescriptor"))
                out[k + ".timeLine"] = elementText(*timeLine);
            for (const NUX::wstring& name : setup.keptFileNames(NUX::OS::fromUtf8(folder.string() + "/"))) {
                editMeshNode kept;
                readModelFile(kept, NUX::OS::fromUtf8((folder / NUX::OS::toUtf8(name)).string()));
                out[k + ".kept." + NUX::OS::toUtf8(name)] = stats(kept);
            }
        }
    };
    for (std::size_t i = 0; i < sheet.modelSets.size(); ++i)
        set("set" + std::to_string(i), sheet.modelSets[i]);
    for (std::size_t kind = 0; kind < modelSet::AUX_COUNT; ++kind)
        set("aux" + std::to_string(kind), sheet.auxModelSets[kind].front());
    return out;
}

// Every "Filename" and "MeshFilename" a record names, recursively.
void namedFiles(const xmlElement& element, std::set<std::string>& names)
{
    for (int i = 0; i < element.getAttributesCount(); ++i) {
        const auto& a = element.getAttributeAtIndex(i);
        const std::string name = NUX::OS::toUtf8(a.getNameW());
        if ((name == "Filename" || name == "MeshFilename") && !a.getValueW().empty())
            names.insert(NUX::OS::toUtf8(a.getValueW()));
    }
    for (int i = 0; i < element.getSlavesCount(); ++i)
        if (element.getSlaveAtIndex(i)->getType() == NUX::IO::XML::XML_NODE_ELEMENT)
            namedFiles(static_cast<const xmlElement&>(*element.getSlaveAtIndex(i)), names);
}

std::set<std::string> namedFiles(const fs::path& record)
{
    xmlDocument document;
    EXPECT_TRUE(document.readFromFile(NUX::OS::fromUtf8(record.string())));
    std::set<std::string> names;
    if (const xmlElement* root = document.findNode("CASE"))
        namedFiles(*root, names);
    return names;
}

void expectEveryNamedFileOnDisk(const fs::path& folder)
{
    const auto names = namedFiles(folder / "case.xml");
    EXPECT_GT(names.size(), 10u);
    for (const std::string& name : names)
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << folder / name << " is named but missing";
}

struct caseKeeping : caseFixture {
    void SetUp() override
    {
        caseFixture::SetUp();
        NUX::fixtures::archParams params;
        params.seed = 5;
        params.targetTriangles = 1500;
        params.variant.missing = {18, 48};
        arches = NUX::fixtures::generateArches(params);
        original = folder.path / "original";
        kind.information.id = 12;
        kind.information.texts = {{"PatientName", "Ana"}};
        std::string error;
        files = NUX::fixtures::writeSegmentedCaseFolder(original, arches, kind, &error);
        ASSERT_FALSE(files.empty()) << error;
        expected = openFolderCase(original, true);
        ASSERT_EQ(expected["set0.jaw0.ClearAlignerDescriptor.trim"], "9");
        ASSERT_EQ(expected["set0.jaw1.ClearAlignerDescriptor.trim"], "8");
        ASSERT_EQ(expected["set0.jaw0.segmented"], std::to_string(arches.upper.teeth.size()));
        ASSERT_EQ(expected.count("set0.jaw0.gingiva[0]"), 1u);
        ASSERT_EQ(expected.count("set0.jaw1.kept.lowerjaw_time_line_0.stl"), 1u);
        ASSERT_EQ(expected.count("set0.jaw0.ClearAlignerDescriptor.models[0]"), 1u);
        ASSERT_EQ(expected.count("set1.jaw0.mesh"), 1u);
        ASSERT_NE(expected["aux0.jaw1.mesh"], "empty");
    }
    void TearDown() override
    {
        caseSaveSession::setStepHook(nullptr);
        caseFixture::TearDown();
    }

    // Opens the folder case at folder/case.xml into the application's sheet,
    // with or without the setups' model files (the work page loads them
    // later), and returns its snapshot.
    std::map<std::string, std::string> openFolderCase(const fs::path& at, bool withSetups)
    {
        EXPECT_TRUE(sheet().openCaseFromXMLFile(wide(at / "case.xml"), nullptr)) << at;
        if (withSetups)
            loadSetups(at);
        return snapshot(sheet(), at);
    }
    void loadSetups(const fs::path& at)
    {
        auto load = [&](modelSet* set) {
            auto* s = static_cast<orthoModelSet*>(set);
            for (unsigned int jaw = 0; jaw < 2; ++jaw)
                s->setups[jaw].loadModels(app.get(), wide(at) + u"/", jaw, false, nullptr);
        };
        for (modelSet* set : sheet().modelSets)
            load(set);
        for (auto& list : sheet().auxModelSets)
            load(list.front());
    }
    bool saveTo(const fs::path& at)
    {
        fs::create_directories(at);
        return sheet().saveCaseToXMLFile(wide(at / "case.xml"), nullptr);
    }
    fs::path packed()
    {
        const fs::path archive = folder.path / "case.ortho";
        std::string error;
        EXPECT_TRUE(NUX::fixtures::writePackedCase(archive, original, &error)) << error;
        return archive;
    }

    NUX::fixtures::archPair arches;
    NUX::fixtures::segmentedCase kind;
    fs::path original;
    std::vector<std::string> files;
    std::map<std::string, std::string> expected;
};

void expectSameCase(const std::map<std::string, std::string>& actual,
                    const std::map<std::string, std::string>& expected, const std::string& what)
{
    for (const auto& [key, value] : expected) {
        const auto it = actual.find(key);
        if (it == actual.end())
            ADD_FAILURE() << what << ": " << key << " lost (was " << value << ")";
        else
            EXPECT_EQ(it->second, value) << what << ": " << key;
    }
    for (const auto& [key, value] : actual)
        if (expected.count(key) == 0)
            ADD_FAILURE() << what << ": " << key << " appeared (" << value << ")";
}

} // namespace

TEST_F(caseKeeping, aPackedCaseKeepsEverythingThroughOpenSaveElsewhereAndReopen)
{
    ASSERT_TRUE(sheet().openPackedCase(wide(packed())));
    EXPECT_TRUE(temporaryLeftovers().empty());
    // Everything is in memory before the unpacked folder went (the kept
    // files are compared once they are written again).
    auto opened = snapshot(sheet(), original);
    expectSameCase(opened, expected, "opened");

    const fs::path elsewhere = folder.path / "saved";
    ASSERT_TRUE(saveTo(elsewhere));
    expectEveryNamedFileOnDisk(elsewhere);
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "upperjaw_time_line_0.stl"));

    sheet().onNew();
    expectSameCase(openFolderCase(elsewhere, true), expected, "reopened");
}

TEST_F(caseKeeping, aFolderCaseSavedElsewhereTakesTheFilesItDidNotLoad)
{
    // A tooth whose file is gone: the saved record must not name it.
    fs::remove(original / "upperjaw_tooth_0_3.stl");
    expected = openFolderCase(original, true);
    sheet().onNew();

    openFolderCase(original, false);
    const fs::path elsewhere = folder.path / "saved";
    ASSERT_TRUE(saveTo(elsewhere));
    expectEveryNamedFileOnDisk(elsewhere);
    EXPECT_EQ(namedFiles(elsewhere / "case.xml").count("upperjaw_tooth_0_3.stl"), 0u);
    sheet().onNew();
    expectSameCase(openFolderCase(elsewhere, true), expected, "saved elsewhere");

    // Saved again in its own folder without loading: the files stay in place.
    sheet().onNew();
    openFolderCase(elsewhere, false);
    ASSERT_TRUE(saveTo(elsewhere));
    expectEveryNamedFileOnDisk(elsewhere);
    sheet().onNew();
    expectSameCase(openFolderCase(elsewhere, true), expected, "saved in place");
}

TEST_F(caseKeeping, swappingTwiceGivesBackTheWholeCase)
{
    ASSERT_TRUE(sheet().openPackedCase(wide(packed())));
    const auto before = snapshot(sheet(), original);
    sheet().swap();
    const auto once = snapshot(sheet(), original);
    EXPECT_EQ(once.at("set0.jaw0.ClearAlignerDescriptor.trim"), "8");
    EXPECT_EQ(once.at("set0.jaw1.ClearAlignerDescriptor.trim"), "9");
    EXPECT_EQ(once.at("set0.jaw1.teeth[4]"), before.at("set0.jaw0.teeth[4]"));
    EXPECT_EQ(once.at("set0.jaw0.mesh"), before.at("set0.jaw1.mesh"));
    EXPECT_EQ(once.at("set0.jaw0.ClearAlignerDescriptor.models[0]"),
              before.at("set0.jaw1.ClearAlignerDescriptor.models[0]"));
    sheet().swap();
    expectSameCase(snapshot(sheet(), original), before, "swapped twice");

    // The swapped case saves and reopens whole.
    sheet().swap();
    const fs::path elsewhere = folder.path / "swapped";
    ASSERT_TRUE(saveTo(elsewhere));
    expectEveryNamedFileOnDisk(elsewhere);
    sheet().onNew();
    expectSameCase(openFolderCase(elsewhere, true), once, "swapped and saved");
}

TEST_F(caseKeeping, theWholeFlagWordIsWrittenAndCloned)
{
    openFolderCase(original, false);
    modelSet* set = sheet().modelSets[0];
    EXPECT_TRUE(set->isGhostFlag(1));
    set->flags.addFlag(0x40 | 0x100);
    const int word = set->flags.getMask();
    const fs::path elsewhere = folder.path / "flags";
    ASSERT_TRUE(saveTo(elsewhere));
    sheet().onNew();
    openFolderCase(elsewhere, false);
    EXPECT_EQ(sheet().modelSets[0]->flags.getMask(), word);
    sheet().swap();
    EXPECT_EQ(sheet().modelSets[0]->flags.getMask(), (word & ~modelSet::FLAG_GHOST1) | modelSet::FLAG_GHOST0);
}

// A save that fails or is killed at any step leaves the old case or the new
// one, whole; a failure before the commit reports false and leaves the old.
TEST_F(caseKeeping, aSaveInterruptedAtAnyStepLeavesTheOldCaseOrTheNewOne)
{
    // The new case: another id and every mesh moved.
    auto edit = [&](const fs::path& at) {
        sheet().onNew();
        openFolderCase(at, true);
        sheet().caseId = 77;
        sheet().transform(NUX::MATH::matrix4<float>::translation({0.0f, 0.0f, 2.5f}));
        sheet().motions.motions.clear();
    };
    edit(original);
    const fs::path reference = folder.path / "reference";
    ASSERT_TRUE(saveTo(reference));
    sheet().onNew();
    auto newCase = openFolderCase(reference, true);
    ASSERT_NE(newCase, expected);

    unsigned int steps = 0;
    caseSaveSession::setStepHook([&](unsigned int step, const std::string&) {
        steps = std::max(steps, step);
        return caseSaveSession::stepAction::proceed;
    });
    {
        const fs::path counted = folder.path / "counted";
        fs::copy(original, counted, fs::copy_options::recursive);
        edit(counted);
        ASSERT_TRUE(saveTo(counted));
    }
    ASSERT_GT(steps, 40u);

    for (const auto action : {caseSaveSession::stepAction::fail, caseSaveSession::stepAction::abandon}) {
        for (unsigned int n = 1; n <= steps; ++n) {
            const std::string what = (action == caseSaveSession::stepAction::fail ? "fail at " : "kill at ") +
                                     std::to_string(n);
            const fs::path at = folder.path / ("run" + std::to_string(n) + (action == caseSaveSession::stepAction::fail ? "f" : "k"));
            fs::copy(original, at, fs::copy_options::recursive);
            edit(at);
            caseSaveSession::setStepHook([&](unsigned int step, const std::string&) {
                return step == n ? action : caseSaveSession::stepAction::proceed;
            });
            const bool saved = saveTo(at);
            caseSaveSession::setStepHook(nullptr);

            sheet().onNew();
            const auto after = openFolderCase(at, true);
            EXPECT_FALSE(fs::exists(at / ".kestrel_save")) << what;
            EXPECT_FALSE(fs::exists(at / "case.journal")) << what;
            const bool isOld = after == expected;
            const bool isNew = after == newCase;
            EXPECT_TRUE(isOld || isNew) << what;
            if (!isOld && !isNew) {
                expectSameCase(after, expected, what + " vs old");
                break;
            }
            if (action == caseSaveSession::stepAction::fail)
                EXPECT_EQ(saved, isNew) << what;
            fs::remove_all(at);
        }
    }
}

TEST_F(caseKeeping, openingRemovesWhatKilledWritesLeft)
{
    const fs::path at = folder.path / "stale";
    fs::copy(original, at, fs::copy_options::recursive);
    writeBytes(at / "upper.stl.tmp999999999", "half");
    writeBytes(at / "case.xml.tmp999999999_3", "half");
    writeBytes(at / "notes.tmp", "not ours");
    fs::create_directories(at / ".kestrel_save");
    writeBytes(at / ".kestrel_save" / "case.xml", "<CASE Id=\"1\"/>");
    // An uncommitted journal is no commit.
    writeBytes(at / "case.journal", "R case.xml\n");
    const auto opened = openFolderCase(at, true);
    expectSameCase(opened, expected, "stale files");
    EXPECT_FALSE(fs::exists(at / "upper.stl.tmp999999999"));
    EXPECT_FALSE(fs::exists(at / "case.xml.tmp999999999_3"));
    EXPECT_FALSE(fs::exists(at / ".kestrel_save"));
    EXPECT_FALSE(fs::exists(at / "case.journal"));
    EXPECT_TRUE(fs::exists(at / "notes.tmp"));
}
