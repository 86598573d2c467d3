// Support of the case-keeping tests: a case folder holding every kind of
// file a record names (segmentation, a kept unknown part, aligners), a
// snapshot of everything a case holds (mesh counts and boxes, records), and
// the application fixture that opens and saves it.
#pragma once

#include "app/orthoWorkSheet.h"

#include "engine_types/io/xmlNode.h"
#include "framework_types/caseSaveSession.h"
#include "testing/packedCaseFiles.h"
#include "tests/app/caseFileSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace caseKeepingSupport {

using namespace caseFiles;
using NUX::CASEFILES::caseSaveSession;
using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
using NUX::MESH::EDITING::editMeshNode;

// Vertex and face counts with the bounding box, as text.
inline std::string stats(const editMeshNode& node)
{
    const auto* mesh = node.getEditMesh();
    // A mesh without faces reads "empty" even if it holds vertices. The return also comes before
    // the read of vertex 0 below, which needs a mesh that has one.
    if (mesh->fn() == 0)
        return "empty";
    // Both corners start at the first vertex and not at zero, so a mesh lying between z 5 and z 9
    // gets the box 5 to 9 and not 0 to 9.
    NUX::MATH::point3<float> lo = mesh->vPos(0), hi = lo;
    for (NUX::ulong32 v = 0; v < mesh->vn(); ++v) {
        const auto& p = mesh->vPos(v);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    char text[200];
    // Cases are compared by this text, so coordinates count to four decimals: a shift of 2.5 in z
    // shows, while one of 0.00001 is mostly rounded away.
    std::snprintf(text, sizeof text, "v%u f%u [%.4f %.4f %.4f]-[%.4f %.4f %.4f]", mesh->vn(), mesh->fn(), lo.x, lo.y,
                  lo.z, hi.x, hi.y, hi.z);
    return text;
}

// Slots without faces get no key at all. A list of three with faces in slots 0 and 2 gives key[0]
// and key[2], so a model that goes missing shows as a lost key and not as a changed value.
inline void listStats(std::map<std::string, std::string>& out, const std::string& key, const modelDataBase& list)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[static_cast<int>(i)].fn() > 0)
            out[key + "[" + std::to_string(i) + "]"] = stats(list[static_cast<int>(i)]);
}

inline std::string elementText(const xmlElement& element)
{
    // The document does the writing, so a clone is connected to one of its own and the element
    // stays untouched in its tree. The clone is declared after the document and is therefore
    // destroyed before it.
    xmlDocument document;
    xmlElement copy;
    element.cloneTo(copy);
    copy.connect(&document, true);
    return document.writeToString();
}

// Everything a case holds that the tests compare. Kept files are read from
// folder (where the case was opened from or saved to).
inline std::map<std::string, std::string> snapshot(orthoWorkSheet& sheet, const fs::path& folder)
{
    // One flat map from a dotted key such as "set0.jaw1.teeth[3]" to text: whole cases compare
    // with ==, and a difference is reported by the name of its part.
    std::map<std::string, std::string> out;
    out["id"] = std::to_string(sheet.caseId);
    out["sets"] = std::to_string(sheet.modelSets.size());
    // A failed assertion returns from this lambda only. The snapshot then goes on with the next
    // set, and the keys of the failed one are absent.
    auto set = [&](const std::string& key, modelSet* base) {
        auto* s = dynamic_cast<orthoModelSet*>(base);
        ASSERT_NE(s, nullptr);
        out[key + ".flags"] = std::to_string(s->flags.getMask());
        for (unsigned int jaw = 0; jaw < 2; ++jaw) {
            const std::string k = key + ".jaw" + std::to_string(jaw);
            out[k + ".mesh"] = stats(s->getMesh(jaw));
            // One matrix element stands for the whole transform; a change confined to the other
            // elements does not show under this key.
            out[k + ".transform"] = std::to_string(s->getCurrentTransform(jaw)(0, 3));
            const setupDescriptor& setup = s->setups[jaw];
            const auto& seg = setup.segmentation;
            listStats(out, k + ".teeth", seg.teeth);
            listStats(out, k + ".roots", seg.toothRoots);
            listStats(out, k + ".gingiva", seg.gingiva);
            out[k + ".segmented"] = std::to_string(seg.countSegmentedTeeth());
            // The three records are viewed through one common type so that a single loop reads
            // them. The element name keeps their keys apart, as in
            // "set0.jaw0.ClearAlignerDescriptor.trim".
            for (const auto* record : {static_cast<const NUX::CLEAR_ALIGNER::clearAlignerDescriptor*>(&setup.aligner),
                                       static_cast<const NUX::CLEAR_ALIGNER::clearAlignerDescriptor*>(&setup.bracketTemplate),
                                       static_cast<const NUX::CLEAR_ALIGNER::clearAlignerDescriptor*>(&setup.jigTemplate)}) {
                const std::string a = k + "." + record->getElementName();
                // Lines are compared by their number of control points, not by position, and the
                // direction by its z alone.
                out[a + ".trim"] = std::to_string(record->TrimLine.controlPoints.size());
                out[a + ".seed"] = std::to_string(record->SeedLine.controlPoints.size());
                out[a + ".direction"] = std::to_string(record->Direction.z);
                listStats(out, a + ".models", record->models);
            }
            // The kept part as written, and the meshes of the files it names.
            xmlElement parent("Mesh");
            // A sibling of the case folder, so that what is written for the comparison stays out
            // of the case itself. It is not removed here, so a test that lists the parent folder
            // has to expect it.
            const fs::path scratch = folder / ".." / "snapshotScratch";
            fs::create_directories(scratch);
            // Only the kept part is wanted: the copy drops the built parts' meshes.
            setupDescriptor copy = setup;
            copy.segmentation.onNew();
            copy.aligner.models.clear();
            copy.bracketTemplate.models.clear();
            copy.jigTemplate.models.clear();
            copy.saveToXML(jaw, &parent, NUX::OS::fromUtf8(scratch.string() + "/"), "Setup", nullptr);
            // Each of these parts gets a key only if it was written, so a part lost by a save
            // shows up as a missing key.
            if (const xmlElement* later = parent.findNode("Setup")->findNode("LaterPartDescriptor"))
                out[k + ".later"] = elementText(*later);
            if (const xmlElement* timeLine = parent.findNode("Setup")->findNode("TimeLineDescriptor"))
                out[k + ".timeLine"] = elementText(*timeLine);
            if (const xmlElement* virtualSetup = parent.findNode("Setup")->findNode("VirtualSetup"))
                out[k + ".virtualSetup"] = elementText(*virtualSetup);
            for (const NUX::wstring& name : setup.keptFileNames(NUX::OS::fromUtf8(folder.string() + "/"))) {
                // A fresh node for each file, so that no mesh is carried over from the file
                // before.
                editMeshNode kept;
                readModelFile(kept, NUX::OS::fromUtf8((folder / NUX::OS::toUtf8(name)).string()));
                out[k + ".kept." + NUX::OS::toUtf8(name)] = stats(kept);
            }
        }
    };
    for (std::size_t i = 0; i < sheet.modelSets.size(); ++i)
        set("set" + std::to_string(i), sheet.modelSets[i]);
    // Only the first set of each auxiliary kind is taken, which requires every kind to have at
    // least one.
    for (std::size_t kind = 0; kind < modelSet::AUX_COUNT; ++kind)
        set("aux" + std::to_string(kind), sheet.auxModelSets[kind].front());
    return out;
}

// Every "Filename" and "MeshFilename" a record names, recursively.
inline void namedFiles(const xmlElement& element, std::set<std::string>& names)
{
    for (int i = 0; i < element.getAttributesCount(); ++i) {
        const auto& a = element.getAttributeAtIndex(i);
        const std::string name = NUX::OS::toUtf8(a.getNameW());
        // An empty value names no file. If it were kept, the check on disk would look for a
        // regular file at the path of the folder itself.
        if ((name == "Filename" || name == "MeshFilename") && !a.getValueW().empty())
            names.insert(NUX::OS::toUtf8(a.getValueW()));
    }
    for (int i = 0; i < element.getSlavesCount(); ++i)
        if (element.getSlaveAtIndex(i)->getType() == NUX::IO::XML::XML_NODE_ELEMENT)
            namedFiles(static_cast<const xmlElement&>(*element.getSlaveAtIndex(i)), names);
}

inline std::set<std::string> namedFiles(const fs::path& record)
{
    // A record that cannot be read is reported without ending the test, and one without a CASE
    // root yields an empty set.
    xmlDocument document;
    EXPECT_TRUE(document.readFromFile(NUX::OS::fromUtf8(record.string())));
    std::set<std::string> names;
    if (const xmlElement* root = document.findNode("CASE"))
        namedFiles(*root, names);
    return names;
}

inline void expectEveryNamedFileOnDisk(const fs::path& folder)
{
    const auto names = namedFiles(folder / "case.xml");
    // Without a lower bound, a record that names nothing would pass, as the loop below would have
    // nothing to check.
    EXPECT_GT(names.size(), 10u);
    for (const std::string& name : names)
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << folder / name << " is named but missing";
}

// Writes a segmented case into a folder of its own, opens it once and keeps that snapshot as the
// state the tests compare with. Opening and saving go through the one sheet of the application, so
// a test empties it with onNew() before opening another case.
struct caseKeeping : caseFixture {
    void SetUp() override
    {
        // The base comes first: it creates the application whose sheet is used below.
        caseFixture::SetUp();
        NUX::fixtures::archParams params;
        params.seed = 5;
        params.targetTriangles = 1500;
        params.variant.missing = {18, 48};
        arches = NUX::fixtures::generateArches(params);
        original = folder.path / "original";
        kind.information.id = 12;
        kind.information.texts = {{"PatientName", "Ana"}};
        // Stored roots: every open would otherwise build them afresh.
        kind.toothRoots = true;
        std::string error;
        files = NUX::fixtures::writeSegmentedCaseFolder(original, arches, kind, &error);
        // A fatal failure during set-up keeps the test body from running, so no test works on a
        // case that is incomplete.
        ASSERT_FALSE(files.empty()) << error;
        expected = openFolderCase(original, true);
        // These checks prove that the case really holds each kind of part. A part missing from the
        // start would be missing from both snapshots, and its loss in a save would go unnoticed.
        ASSERT_EQ(expected["set0.jaw0.ClearAlignerDescriptor.trim"], "9");
        ASSERT_EQ(expected["set0.jaw1.ClearAlignerDescriptor.trim"], "8");
        ASSERT_EQ(expected["set0.jaw0.segmented"], std::to_string(arches.upper.teeth.size()));
        // The roots as stored (the crowns' faces), not built.
        for (const auto& [key, value] : expected)
            if (key.rfind("set0.jaw0.roots[", 0) == 0) {
                // The index is carried over from the bracket on: "set0.jaw0.roots[3]" is compared
                // with "set0.jaw0.teeth[3]".
                const auto tooth = expected.find("set0.jaw0.teeth" + key.substr(key.find('[')));
                ASSERT_TRUE(tooth != expected.end() && tooth->second == value) << key;
            }
        ASSERT_EQ(expected.count("set0.jaw1.roots[1]"), 1u);
        ASSERT_EQ(expected.count("set0.jaw0.gingiva[0]"), 1u);
        ASSERT_EQ(expected.count("set0.jaw1.kept.lowerjaw_time_line_0.stl"), 1u);
        ASSERT_EQ(expected.count("set0.jaw0.ClearAlignerDescriptor.models[0]"), 1u);
        ASSERT_EQ(expected.count("set1.jaw0.mesh"), 1u);
        ASSERT_NE(expected["aux0.jaw1.mesh"], "empty");
    }
    void TearDown() override
    {
        // The hook is static and outlives a test, while the tests' hooks capture local variables
        // by reference. A test that ends early on a failed assertion would otherwise leave the
        // next save calling into variables that are gone.
        caseSaveSession::setStepHook(nullptr);
        caseFixture::TearDown();
    }

    // Opens the folder case at folder/case.xml into the application's sheet,
    // with or without the setups' model files (the work page loads them
    // later).
    void openFolder(const fs::path& at, bool withSetups)
    {
        EXPECT_TRUE(sheet().openCaseFromXMLFile(wide(at / "case.xml"), nullptr)) << at;
        if (withSetups)
            loadSetups(at);
    }
    // The same, returning its snapshot.
    std::map<std::string, std::string> openFolderCase(const fs::path& at, bool withSetups)
    {
        // The case stays open in the sheet afterwards, so a test can go on to edit and save it.
        openFolder(at, withSetups);
        return snapshot(sheet(), at);
    }
    void loadSetups(const fs::path& at)
    {
        auto load = [&](modelSet* set) {
            // The cast is unchecked, unlike the one in snapshot(), so every set here must be an
            // orthoModelSet.
            auto* s = static_cast<orthoModelSet*>(set);
            for (unsigned int jaw = 0; jaw < 2; ++jaw)
                s->setups[jaw].loadModels(app.get(), wide(at) + u"/", jaw, false, nullptr);
        };
        for (modelSet* set : sheet().modelSets)
            load(set);
        // The same first set of each kind that snapshot() reads.
        for (auto& list : sheet().auxModelSets)
            load(list.front());
    }
    bool saveTo(const fs::path& at)
    {
        // Lets a save go to a folder that does not exist yet; an existing one is left as it is.
        fs::create_directories(at);
        // The save's own verdict is passed on unchecked, because tests that interrupt a save
        // expect it to be false at some steps.
        return sheet().saveCaseToXMLFile(wide(at / "case.xml"), nullptr);
    }
    fs::path packed()
    {
        const fs::path archive = folder.path / "case.ortho";
        std::string error;
        // The archive is built from the original folder by the fixture library and not by the
        // sheet's own packed save, so it does not depend on the code under test.
        EXPECT_TRUE(NUX::fixtures::writePackedCase(archive, original, &error)) << error;
        return archive;
    }

    NUX::fixtures::archPair arches;
    NUX::fixtures::segmentedCase kind;
    fs::path original;
    std::vector<std::string> files;
    // The snapshot of the original folder with its setups loaded: the "old case" of the
    // interrupted saves.
    std::map<std::string, std::string> expected;
};

inline void expectSameCase(const std::map<std::string, std::string>& actual,
                    const std::map<std::string, std::string>& expected, const std::string& what)
{
    // Differences are reported without stopping, so one run lists them all. With a=2 and b=5
    // expected and a=1 and c=3 found, this pass reports a as changed and b as lost, and the second
    // reports c as appeared.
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

} // namespace caseKeepingSupport
