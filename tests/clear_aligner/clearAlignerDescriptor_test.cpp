/*
 * Checks how the three descriptor kinds, plain, bracket template and jig template, keep their
 * settings, lines and models through XML and model files. Saving writes an element into the setup
 * and the meshes into a folder; opening restores the settings and the file names, and a separate
 * load then brings in the meshes. The kinds share one set of defaults except where the jig
 * differs, and expectKindDefaults holds that set for the tests of opening and clearing. Tests that
 * touch the disk each work in a scratch folder of their own.
 */
#include "tests/engine_types/mesh/meshFixtures.h"

#include "clear_aligner/clearAlignerDescriptor.h"
#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

using namespace NUX::CLEAR_ALIGNER;
using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
namespace fs = std::filesystem;

namespace {

// A folder that lives as long as the object. Two random draws in the name keep tests running at
// the same time apart.
struct scratchFolder {
    scratchFolder()
    {
        std::random_device rd;
        path = fs::temp_directory_path() / ("aligner_test_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~scratchFolder()
    {
        // The error code overload reports a failed removal instead of throwing, which would end
        // the program from a destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    NUX::wstring wide() const { return NUX::OS::fromUtf8(path.string() + "/"); }
    fs::path path;
};

// The parent element parsed from XML text.
struct parsed {
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    explicit parsed(const std::string& text) { EXPECT_TRUE(document.readFrom(text)) << text; }
    // The reference points into document, so the parsed object has to outlive its use.
    xmlElement& root() { return *document.getRootElement(); }
    xmlDocument document;
};

std::vector<std::unique_ptr<clearAlignerDescriptor>> allKinds()
{
    std::vector<std::unique_ptr<clearAlignerDescriptor>> kinds;
    kinds.push_back(std::make_unique<clearAlignerDescriptor>());
    kinds.push_back(std::make_unique<clearAlignerBracketTemplateDescriptor>());
    kinds.push_back(std::make_unique<clearAlignerJigTemplateDescriptor>());
    return kinds;
}

// Only RemoveUndercuts and Quality depend on the kind: true and 2 for the jig, false and 0 for the
// others. LeaveBracketsWindow exists on the bracket kind alone and is checked by the tests
// themselves.
void expectKindDefaults(const clearAlignerDescriptor& d)
{
    const bool jig = dynamic_cast<const clearAlignerJigTemplateDescriptor*>(&d) != nullptr;
    EXPECT_EQ(d.Thickness.cV(), 0.5f) << d.elementName;
    EXPECT_EQ(d.OffsetAuxGeom.cV(), 0.03f) << d.elementName;
    EXPECT_EQ(d.OffsetFromModel.cV(), 0.0f) << d.elementName;
    EXPECT_EQ(d.Milling.cV(), 0.0f) << d.elementName;
    EXPECT_EQ(d.RemoveUndercuts.cV(), jig) << d.elementName;
    EXPECT_EQ(d.Quality, jig ? 2 : 0) << d.elementName;
    EXPECT_EQ(d.Direction, NUX::MATH::point3<float>(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(d.TrimLine.controlPoints.empty());
    EXPECT_TRUE(d.SeedLine.controlPoints.empty());
    EXPECT_FALSE(d.isValid());
}

} // namespace

TEST(clearAlignerDescriptor, eachKindReadsItsOwnElementAndKeepsDefaultsOtherwise)
{
    parsed setup("<Setup><ClearAlignerDescriptor/><ClearAlignerJigTemplateDescriptor Thickness=\"0.8\"/>"
                 "<ClearAlignerBracketTemplateDescriptor LeaveBracketsWindow=\"1\"/></Setup>");
    for (auto& d : allKinds()) {
        // A value that is no default and not in the XML, so it shows whether opening resets what
        // the element leaves out.
        d->Thickness = 9.0f;
        ASSERT_TRUE(d->openFromXML(setup.root()));
        if (d->elementName == "ClearAlignerJigTemplateDescriptor") {
            EXPECT_EQ(d->Thickness.cV(), 0.8f);
            EXPECT_TRUE(d->RemoveUndercuts.cV());
            EXPECT_EQ(d->Quality, 2);
        } else {
            expectKindDefaults(*d);
        }
    }
    clearAlignerBracketTemplateDescriptor bracket;
    bracket.openFromXML(setup.root());
    EXPECT_TRUE(bracket.LeaveBracketsWindow.cV());

    parsed empty("<Setup/>");
    for (auto& d : allKinds()) {
        // With no element of its kind in the setup, opening still succeeds and puts the defaults
        // back over the 5.
        d->Quality = 5;
        EXPECT_TRUE(d->openFromXML(empty.root()));
        expectKindDefaults(*d);
    }
}

TEST(clearAlignerDescriptor, attributesAreReadAsTheyStand)
{
    // Any nonzero number counts as true, numbers are not clamped (7 and -3 stay), and text that is
    // no number leaves the default.
    const struct {
        const char* attributes;
        bool removeUndercuts;
        int quality;
        float thickness;
    } cases[] = {
        {"RemoveUndercuts=\"5\"", true, 0, 0.5f},
        {"RemoveUndercuts=\"abc\"", false, 0, 0.5f},
        {"RemoveUndercuts=\"0\" Quality=\"7\"", false, 7, 0.5f},
        {"Thickness=\"x\" Quality=\"-3\"", false, -3, 0.5f},
        {"Thickness=\"1.25\"", false, 0, 1.25f},
    };
    for (const auto& c : cases) {
        parsed setup(std::string("<Setup><ClearAlignerDescriptor ") + c.attributes + "/></Setup>");
        clearAlignerDescriptor d;
        d.openFromXML(setup.root());
        EXPECT_EQ(d.RemoveUndercuts.cV(), c.removeUndercuts) << c.attributes;
        EXPECT_EQ(d.Quality, c.quality) << c.attributes;
        EXPECT_EQ(d.Thickness.cV(), c.thickness) << c.attributes;
    }
    // An unreadable value keeps the kind's own default.
    parsed jigSetup("<Setup><ClearAlignerJigTemplateDescriptor RemoveUndercuts=\"abc\"/></Setup>");
    // The jig's default is true, so this tells a kept default from "abc" being read as false,
    // which the plain kind above cannot show.
    clearAlignerJigTemplateDescriptor jig;
    jig.openFromXML(jigSetup.root());
    EXPECT_TRUE(jig.RemoveUndercuts.cV());
}

TEST(clearAlignerDescriptor, savedAndOpenedAgainEveryValueComesBack)
{
    scratchFolder folder;
    clearAlignerBracketTemplateDescriptor written;
    written.Direction = {0.0f, 0.6f, 0.8f};
    for (int i = 0; i < 9; ++i)
        written.TrimLine.controlPoints.push_back({{float(i), 1.5f, -2.0f}, unsigned(i), 3});
    written.SeedLine.controlPoints.push_back({{0.1f, 0.2f, 0.3f}, 7, 0});
    written.Thickness = 0.65f;
    written.RemoveUndercuts = true;
    written.OffsetFromModel = 0.1f;
    written.OffsetAuxGeom = 0.07f;
    // A third has no short decimal form, so the exact comparison after reading fails if the text
    // carries too few digits.
    written.Milling = 1.0f / 3.0f;
    written.Quality = 7;
    written.LeaveBracketsWindow = true;
    written.models[0] = NUX::MESH::EDITING::editMeshNode();
    *written.models[0].getEditMesh() = meshFixtures::tetrahedron();

    xmlElement setup("Setup");
    ASSERT_TRUE(written.saveToXML(1, &setup, folder.wide(), nullptr));
    const xmlElement* element = setup.findNode("ClearAlignerBracketTemplateDescriptor");
    ASSERT_NE(element, nullptr);
    for (const char* name : {"Thickness", "RemoveUndercuts", "OffsetFromModel", "OffsetAuxGeom", "Milling",
                             "Quality", "LeaveBracketsWindow"})
        EXPECT_TRUE(element->isAttribute(std::string(name))) << name;
    // Only the start of the file name is compared; the jaw index 1 passed to saveToXML gives the
    // "lowerjaw" prefix.
    bool named = false;
    for (const auto& e : fs::directory_iterator(folder.path))
        named |= e.path().filename().string().rfind("lowerjaw_clear_aligner_bracket_template", 0) == 0;
    EXPECT_TRUE(named);

    clearAlignerBracketTemplateDescriptor read;
    ASSERT_TRUE(read.openFromXML(setup));
    EXPECT_EQ(read.Direction, written.Direction);
    EXPECT_EQ(read.TrimLine, written.TrimLine);
    EXPECT_EQ(read.SeedLine, written.SeedLine);
    EXPECT_EQ(read.Thickness.cV(), 0.65f);
    EXPECT_TRUE(read.RemoveUndercuts.cV());
    EXPECT_EQ(read.OffsetFromModel.cV(), 0.1f);
    EXPECT_EQ(read.OffsetAuxGeom.cV(), 0.07f);
    EXPECT_EQ(read.Milling.cV(), 1.0f / 3.0f);
    EXPECT_EQ(read.Quality, 7);
    EXPECT_TRUE(read.LeaveBracketsWindow.cV());
    // Opening the XML brings only the file names, so the mesh is still pending until load runs.
    EXPECT_TRUE(read.needToLoad());
    ASSERT_TRUE(read.load(nullptr, folder.wide(), nullptr));
    EXPECT_FALSE(read.needToLoad());
    EXPECT_TRUE(read.isValid());
    EXPECT_EQ(read.models[0].fn(), 4u);

    // An empty descriptor writes every item too.
    xmlElement emptySetup("Setup");
    clearAlignerDescriptor().saveToXML(0, &emptySetup, folder.wide(), nullptr);
    const xmlElement* emptyElement = emptySetup.findNode("ClearAlignerDescriptor");
    ASSERT_NE(emptyElement, nullptr);
    for (const char* child : {"Direction", "TrimLine", "SeedLine", "Model"})
        EXPECT_NE(emptyElement->findNode(std::string(child)), nullptr) << child;
    // The attribute belongs to the bracket kind and must not leak into the plain element.
    EXPECT_FALSE(emptyElement->isAttribute(std::string("LeaveBracketsWindow")));
}

// The aligners of a jaw are indexed by its models: models without an
// aligner (the positions a run skips) keep their places through a save.
TEST(clearAlignerDescriptor, alignersKeepTheirModelsPlacesThroughASave)
{
    scratchFolder folder;
    clearAlignerDescriptor written;
    // The meshes and their file names are parallel arrays, so both are resized together. Slots 0
    // and 1 stay empty.
    written.models.meshes.resize(4);
    written.models.fileNames.resize(4);
    for (int i : {2, 3})
        *written.models[i].getEditMesh() = meshFixtures::tetrahedron();
    xmlElement setup("Setup");
    ASSERT_TRUE(written.saveToXML(0, &setup, folder.wide(), nullptr));

    clearAlignerDescriptor read;
    ASSERT_TRUE(read.openFromXML(setup));
    // Four entries before loading mean that the empty slots were written as well; without them the
    // meshes of 2 and 3 would move to 0 and 1.
    ASSERT_EQ(read.models.size(), 4u);
    ASSERT_TRUE(read.load(nullptr, folder.wide(), nullptr));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(read.models[i].fn(), i >= 2 ? 4u : 0u) << i;
}

// Jaw 0 is the upper and 1 the lower; another index, here 4, gives the name without a jaw prefix.
TEST(clearAlignerDescriptor, modelFileNamesFollowTheJaw)
{
    clearAlignerBracketTemplateDescriptor bracket;
    EXPECT_EQ(bracket.modelBaseName(1), u"lowerjaw_clear_aligner_bracket_template");
    EXPECT_EQ(bracket.modelBaseName(0), u"upperjaw_clear_aligner_bracket_template");
    EXPECT_EQ(bracket.modelBaseName(4), u"clear_aligner_bracket_template");
    EXPECT_EQ(clearAlignerJigTemplateDescriptor().modelBaseName(0), u"upperjaw_clear_aligner_jig_template");
    EXPECT_EQ(clearAlignerDescriptor().modelBaseName(1), u"lowerjaw_clear_aligner");
}

TEST(clearAlignerDescriptor, aModelFileOutsideTheCaseFolderIsDropped)
{
    parsed setup("<Setup><ClearAlignerDescriptor><Model><Model><Model Filename=\"../../etc/x.nxm\"/>"
                 "<Model Filename=\"ok.nxm\"/></Model></Model></ClearAlignerDescriptor></Setup>");
    clearAlignerDescriptor d;
    d.openFromXML(setup.root());
    // The rejected name becomes empty but its slot remains, so "ok.nxm" keeps index 1 and still
    // matches its model.
    ASSERT_EQ(d.models.fileNames.size(), 2u);
    EXPECT_TRUE(d.models.fileNames[0].empty());
    EXPECT_EQ(d.models.fileNames[1], u"ok.nxm");
}

TEST(clearAlignerDescriptor, cloningAndClearing)
{
    clearAlignerBracketTemplateDescriptor source;
    source.Thickness = 0.9f;
    source.LeaveBracketsWindow = true;
    source.TrimLine.controlPoints.push_back({{1.0f, 2.0f, 3.0f}, 0, 0});
    source.models.fileNames[0] = u"new.nxm";
    clearAlignerBracketTemplateDescriptor target;
    target.models.fileNames[0] = u"old.nxm";
    std::vector<NUX::wstring> files;
    // Cloning hands back the file names it displaces in the target, here "old.nxm", and the target
    // takes over the name from the source.
    source.cloneTo(&target, files);
    EXPECT_EQ(target.Thickness.cV(), 0.9f);
    EXPECT_TRUE(target.LeaveBracketsWindow.cV());
    EXPECT_EQ(target.TrimLine, source.TrimLine);
    EXPECT_EQ(target.models.fileNames[0], u"new.nxm");
    EXPECT_EQ(files, std::vector<NUX::wstring>{u"old.nxm"});

    // Into another kind nothing is copied.
    clearAlignerJigTemplateDescriptor other;
    source.cloneTo(&other, files);
    EXPECT_EQ(other.Thickness.cV(), 0.5f);

    // The list is emptied first because cloneTo left "old.nxm" in it, and the next check expects
    // only what clear adds.
    files.clear();
    target.clear(files);
    EXPECT_EQ(files, std::vector<NUX::wstring>{u"new.nxm"});
    expectKindDefaults(target);
    EXPECT_FALSE(target.LeaveBracketsWindow.cV());
    ASSERT_EQ(target.models.size(), 1u); // a template keeps its one slot
}
