/*
 * Exercises the segmentation record of one jaw: saving to XML with mesh files beside it, reading
 * back, and then validity, cloning and moving. Most tests start from segmentedJaw(), which fills
 * positions 4, 5 and 9 of the 16 in a jaw, and change or save that record. Reading takes two steps
 * in a fixed order: openFromXML() restores the values and the mesh file names, then load() brings
 * in the meshes from the case folder. Tests that write meshes do so in a tempFolder of their own
 * name, so they share no files.
 */
#include "segmentation/toothSegmentationDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"
#include "segmentation/caseFileNames.h"
#include "segmentation/toothRoots.h"
#include "tests/segmentation/testShapes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>

using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
using segtest::matrix4f;
using segtest::point3f;

namespace {

void addPoint(NUX::SEGMENTATION::outlinePolyline& p, const point3f& at)
{
    p.controlPoints.emplace_back(at, 0u, 0u);
}

// Names come in document order and repeats are kept, so comparing the result with a list checks
// the order of the children as well as their presence.
std::vector<std::string> childNames(const xmlElement& e)
{
    std::vector<std::string> names;
    for (int i = 0; i < e.getSlavesCount(); ++i)
        names.push_back(e.getSlaveAtIndex(i)->getValue());
    return names;
}

// A folder under the system's temporary directory that lives as long as the object. It must
// outlive every save and load that uses w(), since the destructor deletes the folder with all its
// contents.
struct tempFolder {
    std::filesystem::path path;
    explicit tempFolder(const char* name) : path(std::filesystem::temp_directory_path() / name)
    {
        // Files left by an interrupted run go first, so a test finds only what it wrote itself.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~tempFolder() { std::filesystem::remove_all(path); }
    NUX::wstring w() const { return NUX::OS::fromUtf8(path.string()); }
};

// A jaw with teeth 4, 5 and 9 cut, their frames, centres and dimensions set.
toothSegmentationDescriptor segmentedJaw()
{
    toothSegmentationDescriptor r;
    // The index is the tooth position, and everything is spaced by it: position 4 sits at x = 32,
    // 5 at x = 40 and 9 at x = 72. Content stored under the wrong position therefore differs from
    // what is expected there.
    for (int i : {4, 5, 9}) {
        const point3f at{float(i) * 8.0f, 0, 0};
        addPoint(r.userOutlines[i], at + point3f{0, 0, 3});
        addPoint(r.userOutlines[i], at + point3f{3, 0, 0});
        // Raised by 0.5 and one point long where the user outline has two, so the two kinds of
        // outline cannot be mistaken for each other after a round trip.
        addPoint(r.cutOutlines[i], at + point3f{0, 0.5f, 3});
        r.teeth[i] = segtest::box({3, 4, 3}, matrix4f::identity(), at);
        r.toothRoots[i] = segtest::box({3, 8, 3}, matrix4f::identity(), at);
        r.extractionPlugs[i] = segtest::box({3, 0.5f, 3}, matrix4f::identity(), at);
        // A different angle for each tooth (0.4, 0.5 and 0.9), so swapped frames show up. They are
        // pure rotations without a translation, which the rotation test relies on.
        r.localOrigo[i] = matrix4f::rotation({0, 0, 1}, 0.1f * float(i));
        r.rotationCenters[i].RotationCenter = at + point3f{0, 2, 0};
        r.rotationCenters[i].Perc = 40.0f;
        r.rotationCenters[i].Type = 1;
    }
    r.dimensions[5].vestibular.Height = 6.5f;
    r.dimensions[5].vestibular.Width = 7.0f;
    // Only position 5 gets dimensions. Positions 4 and 9 have crowns but stay unmeasured, which is
    // what lets the round trip show that loading leaves them alone once any dimension is stored.
    for (auto* s : {&r.dimensions[5].vestibular, &r.dimensions[5].lingual}) {
        s->Height = 6.5f;
        s->Width = 7.0f;
        s->UpperPos.normal = {0, 1, 0};
        s->UpperNeg.normal = {0, -1, 0};
        s->MesioDistalPos.normal = {0, 0, 1};
        s->MesioDistalNeg.normal = {0, 0, -1};
    }
    // The only root with a mesh of its own; it accounts for one of the files counted in the copy
    // test.
    r.roots[9].Type = rootDescriptor::ROOT_MESH;
    r.roots[9].Length = 14.0f;
    r.roots[9].rootModel[0] = segtest::box({2, 6, 2});
    r.gingiva[0] = segtest::box({40, 3, 20});
    NUX::SEGMENTATION::outlinePolyline merged;
    addPoint(merged, {1, 2, 3});
    r.trimLineManager.addPolyline(merged);
    NUX::SEGMENTATION::outlineJunction j;
    j.values[0] = 2;
    addPoint(j.polyline, {4, 5, 6});
    r.trimLineManager.addEdge(j);
    r.cycles.push_back({{0, 1}, {0}});
    // The second part of this cycle is empty, so the round trip covers an empty list too.
    r.cycles.push_back({{2}, {}});
    return r;
}

} // namespace

TEST(toothSegmentationDescriptor, aDefaultRecordWritesOnlyTheAlwaysPresentChildren)
{
    toothSegmentationDescriptor r;
    xmlElement parent("setup");
    ASSERT_TRUE(r.saveToXML(0, &parent, u"."));
    const xmlElement* e = parent.findNode("toothSegmentation");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(childNames(*e),
              (std::vector<std::string>{"Roots", "Teeth", "TeethRoot", "ToothPlugExtraction", "Gingiva"}));
    // Every position gets an entry even though no root is set, so an entry's index is its
    // position.
    EXPECT_EQ(e->findNode("Roots")->getSlavesCount(), 16);
}

TEST(toothSegmentationDescriptor, conditionalChildrenAppearWithTheirContent)
{
    tempFolder folder("segrec_conditional");
    toothSegmentationDescriptor r;
    // One point in one outline is enough to have the whole list written, with 16 entries. The
    // other optional lists are decided separately and stay out.
    addPoint(r.userOutlines[7], {1, 1, 1});
    xmlElement parent("setup");
    ASSERT_TRUE(r.saveToXML(1, &parent, folder.w()));
    const xmlElement* e = parent.findNode("toothSegmentation");
    EXPECT_EQ(e->findNode("ToothUserPolyline")->getSlavesCount(), 16);
    EXPECT_EQ(e->findNode("ToothCutPolyline"), nullptr);
    EXPECT_EQ(e->findNode("ToothLocalOrigoMatrix"), nullptr);
    EXPECT_EQ(e->findNode("ToothDimension"), nullptr);

    toothSegmentationDescriptor full = segmentedJaw();
    xmlElement parent2("setup");
    ASSERT_TRUE(full.saveToXML(0, &parent2, folder.w()));
    // The whole sequence is compared, so a new, missing or moved child fails here.
    EXPECT_EQ(childNames(*parent2.findNode("toothSegmentation")),
              (std::vector<std::string>{"ToothUserPolyline", "ToothCutPolyline", "TrimLineModifierManager",
                                        "ToothCycle", "ToothLocalOrigoMatrix", "ToothLocalOrigoRotationCenter",
                                        "ToothDimension", "Roots", "Teeth", "TeethRoot", "ToothPlugExtraction",
                                        "Gingiva"}));
    // Mesh files are named by jaw.
    const xmlElement* teeth = parent2.findNode("toothSegmentation")->findNode("Teeth");
    ASSERT_EQ(teeth->getSlavesCount(), 16); // one entry per tooth position, empty ones included
    // A position without a mesh still takes its place with an empty name; without it, tooth 4
    // would not be found at index 4 below.
    EXPECT_EQ(static_cast<const xmlElement*>(teeth->getSlaveAtIndex(0))->getAttributeValueW("Filename"), u"");
    const NUX::wstring name(
        static_cast<const xmlElement*>(teeth->getSlaveAtIndex(4))->getAttributeValueW("Filename"));
    // rfind with start 0 can match only at the beginning, so a result of 0 means the name starts
    // with this prefix. Jaw 0 gives "upperjaw"; the copy test saves jaw 1 and expects "lowerjaw".
    EXPECT_EQ(NUX::OS::toUtf8(name).rfind("upperjaw_tooth", 0), 0u);
}

TEST(toothSegmentationDescriptor, roundTripThroughXmlAndMeshFiles)
{
    tempFolder folder("segrec_roundtrip");
    toothSegmentationDescriptor r = segmentedJaw();
    ASSERT_TRUE(r.isValid());
    xmlDocument doc;
    // The temporary element is gone at the end of this statement, so everything after it has to go
    // through the returned pointer.
    xmlElement* setup = xmlElement("setup").connect(&doc, true);
    ASSERT_TRUE(r.saveToXML(0, setup, folder.w()));
    xmlDocument read;
    // Passing through text covers how numbers and names are written and parsed, which handing over
    // the element tree itself would not.
    ASSERT_TRUE(read.readFrom(doc.writeToString()));

    toothSegmentationDescriptor back;
    addPoint(back.userOutlines[0], {9, 9, 9}); // reset by the read
    std::vector<int> ids{7};
    ASSERT_TRUE(back.openFromXML(read.getRootElement(), ids));
    EXPECT_EQ(ids, std::vector<int>{7}); // no "ToothId": the caller's list stays and renumbers nothing
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(back.userOutlines[i] != r.userOutlines[i]);
        EXPECT_FALSE(back.cutOutlines[i] != r.cutOutlines[i]);
        EXPECT_EQ(back.localOrigo[i], r.localOrigo[i]);
        EXPECT_EQ(back.rotationCenters[i].RotationCenter, r.rotationCenters[i].RotationCenter);
        EXPECT_EQ(back.rotationCenters[i].Perc, r.rotationCenters[i].Perc);
        EXPECT_EQ(back.rotationCenters[i].Type, r.rotationCenters[i].Type);
        EXPECT_EQ(back.dimensions[i], r.dimensions[i]);
        EXPECT_EQ(back.roots[i].Type, r.roots[i].Type);
        // Compared at float precision, so digits beyond it do not count as a difference.
        EXPECT_EQ(static_cast<float>(back.roots[i].Length), static_cast<float>(r.roots[i].Length));
    }
    EXPECT_TRUE(back.trimLineManager == r.trimLineManager);
    EXPECT_EQ(back.cycles, r.cycles);
    // Up to here the record has only the names of its mesh files; load() reads the meshes
    // themselves and clears this state.
    EXPECT_TRUE(back.needToLoad());
    EXPECT_TRUE(back.load(nullptr, folder.w(), 0, 100.0f, nullptr));
    EXPECT_FALSE(back.needToLoad());
    EXPECT_TRUE(back.isValid());
    for (int i : {4, 5, 9}) {
        // Only the face counts are compared for the meshes, not the vertex positions.
        EXPECT_EQ(back.teeth[i].fn(), r.teeth[i].fn());
        EXPECT_EQ(back.extractionPlugs[i].fn(), r.extractionPlugs[i].fn());
    }
    EXPECT_EQ(back.roots[9].rootModel[0].fn(), r.roots[9].rootModel[0].fn());
    EXPECT_EQ(back.gingiva[0].fn(), r.gingiva[0].fn());
    // Dimensions were stored, so loading kept them rather than measuring.
    EXPECT_EQ(back.dimensions[4], toothDimensionDescriptor());
}

TEST(toothSegmentationDescriptor, loadingMeasuresWhenNoDimensionIsStored)
{
    tempFolder folder("segrec_measure");
    toothSegmentationDescriptor r = segmentedJaw();
    // With every dimension reset, the saved XML has no "ToothDimension" child, and that absence is
    // what makes load() measure the crowns.
    for (auto& d : r.dimensions)
        d.onNew();
    xmlElement setup("setup");
    ASSERT_TRUE(r.saveToXML(0, &setup, folder.w()));
    toothSegmentationDescriptor back;
    std::vector<int> ids;
    back.openFromXML(&setup, ids);
    back.load(nullptr, folder.w(), 0, 100.0f, nullptr);
    EXPECT_TRUE(back.dimensions[4].isValid());
    EXPECT_TRUE(back.dimensions[9].isValid());
    // Position 0 has no crown, so there is nothing to measure and its dimension stays invalid.
    EXPECT_FALSE(back.dimensions[0].isValid());
}

// In this form Id<n> gives the position of the n-th model. Id0="2" sends a.nxm to position 2 and
// Id1="0" sends b.nxm to position 0. Id2 is missing, so the list ends there, Id3 is not reached
// and position 1 stays empty.
TEST(toothSegmentationDescriptor, olderToothIdFormRenumbersTeethAndPlugs)
{
    xmlDocument doc;
    ASSERT_TRUE(doc.readFrom(R"(<setup><toothSegmentation>
        <ToothId Id0="2" Id1="0" Id3="5"/>
        <Teeth><Model Filename="a.nxm"/><Model Filename="b.nxm"/><Model Filename="c.nxm"/></Teeth>
        <TeethRoot><Model Filename="ra.nxm"/><Model Filename="rb.nxm"/></TeethRoot>
        <ToothPlugExtraction><Model Filename="pa.nxm"/><Model Filename="pb.nxm"/></ToothPlugExtraction>
        </toothSegmentation></setup>)"));
    toothSegmentationDescriptor r;
    // Filled beforehand to show that a "ToothId" element replaces the caller's list instead of
    // adding to it.
    std::vector<int> ids{9, 9, 9};
    ASSERT_TRUE(r.openFromXML(doc.getRootElement(), ids));
    EXPECT_EQ(ids, (std::vector<int>{2, 0})); // stops at the first missing Id
    EXPECT_EQ(r.teeth.getFileName(2), u"a.nxm");
    EXPECT_EQ(r.teeth.getFileName(0), u"b.nxm");
    EXPECT_EQ(r.teeth.getFileName(1), u"");
    EXPECT_EQ(r.extractionPlugs.getFileName(2), u"pa.nxm");
    EXPECT_EQ(r.extractionPlugs.getFileName(0), u"pb.nxm");
    // Tooth roots are not renumbered: they keep the order in the file, so ra.nxm stays at 0
    // although the crown a.nxm went to 2.
    EXPECT_EQ(r.toothRoots.getFileName(0), u"ra.nxm");
    EXPECT_EQ(r.toothRoots.getFileName(1), u"rb.nxm");
    EXPECT_EQ(r.teeth.size(), 16u);
}

// Positions run from 0 to 15, so -3 and 16 both become -1 and their models are dropped. The
// entries stay in the list as placeholders: Id2 must still pair with the third model, which puts
// c.nxm at position 1.
TEST(toothSegmentationDescriptor, toothIdsOutsideTheJawAreNotUsed)
{
    xmlDocument doc;
    ASSERT_TRUE(doc.readFrom(R"(<setup><toothSegmentation>
        <ToothId Id0="-3" Id1="16" Id2="1"/>
        <Teeth><Model Filename="a.nxm"/><Model Filename="b.nxm"/><Model Filename="c.nxm"/></Teeth>
        </toothSegmentation></setup>)"));
    toothSegmentationDescriptor r;
    std::vector<int> ids;
    ASSERT_TRUE(r.openFromXML(doc.getRootElement(), ids));
    EXPECT_EQ(ids, (std::vector<int>{-1, -1, 1}));
    EXPECT_EQ(r.teeth.getFileName(1), u"c.nxm");
    // Position 0 or 15 would be filled if a bad id were clamped to the nearest end, and 0 or 2 if
    // a model fell back to its order in the file or c.nxm ignored its id.
    for (int i : {0, 2, 15})
        EXPECT_EQ(r.teeth.getFileName(static_cast<std::uint64_t>(i)), u"");
}

TEST(toothSegmentationDescriptor, meshFileNamesStayInsideTheCaseFolder)
{
    // Absolute paths, drive letters and any ".." step are refused with either kind of slash, even
    // in a\..\x.nxm, which would end up inside the folder again. Dots within a name, as in
    // a..b.ply, are no step and pass.
    for (const char16_t* bad : {u"/etc/passwd", u"\\\\server\\x.stl", u"C:\\x.stl", u"../x.nxm", u"a/../../x.nxm",
                                u"a\\..\\x.nxm"})
        EXPECT_FALSE(isConfinedFileName(bad)) << NUX::OS::toUtf8(bad);
    for (const char16_t* good : {u"tooth.nxm", u"sub/tooth.stl", u"a..b.ply"})
        EXPECT_TRUE(isConfinedFileName(good)) << NUX::OS::toUtf8(good);

    xmlDocument doc;
    ASSERT_TRUE(doc.readFrom(R"(<setup><toothSegmentation>
        <Roots><rootDescriptor Type="1"><Model Filename="../../root.nxm"/></rootDescriptor></Roots>
        <Teeth><Model Filename="ok.nxm"/><Model Filename="/tmp/evil.nxm"/></Teeth>
        <Gingiva><Model Filename="..\gum.stl"/></Gingiva>
        </toothSegmentation></setup>)"));
    toothSegmentationDescriptor r;
    std::vector<int> ids;
    // A refused name does not fail the read: it becomes empty, and the entries around it keep
    // their positions.
    ASSERT_TRUE(r.openFromXML(doc.getRootElement(), ids));
    EXPECT_EQ(r.teeth.getFileName(0), u"ok.nxm");
    EXPECT_EQ(r.teeth.getFileName(1), u"");
    EXPECT_EQ(r.gingiva.getFileName(0), u"");
    EXPECT_EQ(r.roots[0].rootModel.getFileName(0), u"");
    // The root keeps its entry but has neither a mesh nor a file name left, so it does not count
    // as valid.
    EXPECT_FALSE(r.roots[0].isValid());
}

TEST(toothSegmentationDescriptor, readingIsLenient)
{
    xmlDocument doc;
    ASSERT_TRUE(doc.readFrom(R"(<setup><other/></setup>)"));
    // Starts filled on purpose: the document has no "toothSegmentation" element, and reading it
    // must still succeed and clear the old teeth and frames rather than leave them in place.
    toothSegmentationDescriptor r = segmentedJaw();
    std::vector<int> ids;
    ASSERT_TRUE(r.openFromXML(doc.getRootElement(), ids));
    EXPECT_EQ(r.countSegmentedTeeth(), 0u);
    EXPECT_EQ(r.teeth.size(), 16u);
    EXPECT_EQ(r.localOrigo[4], matrix4f::identity());

    // A centre without Type or Perc keeps the defaults; surplus children are ignored.
    std::string text = "<setup><toothSegmentation><ToothLocalOrigoRotationCenter>";
    // 18 filled children plus an empty one make 19 for 16 positions. Perc counts up with the
    // child, so a value of 3 at position 3 shows that the order is kept.
    for (int k = 0; k < 18; ++k)
        text += "<ToothLocalOrigoRotationCenterDescriptor Perc=\"" + std::to_string(k) +
                "\"><RotationCenter X=\"1\" Y=\"2\" Z=\"3\"/></ToothLocalOrigoRotationCenterDescriptor>";
    text += "<ToothLocalOrigoRotationCenterDescriptor/></ToothLocalOrigoRotationCenter></toothSegmentation></setup>";
    ASSERT_TRUE(doc.readFrom(text));
    ASSERT_TRUE(r.openFromXML(doc.getRootElement(), ids));
    EXPECT_EQ(r.rotationCenters[3].Perc, 3.0f);
    EXPECT_EQ(r.rotationCenters[3].Type, 0);
    EXPECT_EQ(r.rotationCenters[15].RotationCenter, (point3f{1, 2, 3}));
}

TEST(toothSegmentationDescriptor, validityTable)
{
    // Each row makes one change to a fresh, complete jaw, so a failure points at that change
    // alone. The lambdas capture nothing, which is what lets them convert to the plain function
    // pointer.
    struct row {
        const char* name;
        void (*change)(toothSegmentationDescriptor&);
        bool valid;
    } rows[] = {
        {"complete", [](toothSegmentationDescriptor&) {}, true},
        {"a plug missing", [](toothSegmentationDescriptor& r) { r.extractionPlugs[5] = {}; }, false},
        {"no gingiva", [](toothSegmentationDescriptor& r) { r.gingiva[0] = {}; }, false},
        {"gingiva by file name only",
         [](toothSegmentationDescriptor& r) {
             // The mesh is dropped but its file is still named, and that is enough: a record can
             // be valid before its gingiva is loaded.
             r.gingiva[0] = {};
             r.gingiva.fileNames[0] = u"gum.nxm";
         },
         true},
        {"a cut outline missing", [](toothSegmentationDescriptor& r) { r.cutOutlines[9].clear(); }, false},
        {"a user outline missing", [](toothSegmentationDescriptor& r) { r.userOutlines[4].clear(); }, false},
        {"an extra tooth mesh", [](toothSegmentationDescriptor& r) { r.teeth[0] = segtest::box({1, 1, 1}); }, false},
        {"nothing", [](toothSegmentationDescriptor& r) { r.onNew(); }, false},
    };
    for (const row& w : rows) {
        SCOPED_TRACE(w.name);
        toothSegmentationDescriptor r = segmentedJaw();
        w.change(r);
        EXPECT_EQ(r.isValid(), w.valid);
    }
}

TEST(toothSegmentationDescriptor, segmentedTeethInAscendingOrder)
{
    toothSegmentationDescriptor r = segmentedJaw();
    // The 99 must disappear, which shows that the list is replaced and not appended to.
    std::vector<unsigned int> teeth{99};
    EXPECT_EQ(r.getSegmentedTeeth(teeth), 3u);
    EXPECT_EQ(teeth, (std::vector<unsigned int>{4, 5, 9}));
    EXPECT_EQ(r.countSegmentedTeeth(), 3u);
}

TEST(toothSegmentationDescriptor, cloneIsDeepAndComplete)
{
    const toothSegmentationDescriptor r = segmentedJaw();
    toothSegmentationDescriptor copy;
    copy.teeth.fileNames[2] = u"old.nxm";
    std::vector<NUX::wstring> files;
    r.cloneTo(&copy, files);
    EXPECT_EQ(files, std::vector<NUX::wstring>{u"old.nxm"}); // the target's dropped file
    EXPECT_TRUE(copy.isValid());
    EXPECT_EQ(copy.cycles, r.cycles);
    EXPECT_EQ(copy.dimensions[5], r.dimensions[5]);
    EXPECT_EQ(copy.roots[9].rootModel[0].fn(), r.roots[9].rootModel[0].fn());
    // At the source this point is at x = 32, so it would read 100 only if the two records shared
    // their outlines.
    copy.userOutlines[4].controlPoints[0].position.x = 100.0f;
    EXPECT_NE(r.userOutlines[4].controlPoints[0].position.x, 100.0f);
}

TEST(toothSegmentationDescriptor, aTranslationMovesEverythingAndKeepsTheFrames)
{
    const toothSegmentationDescriptor before = segmentedJaw();
    toothSegmentationDescriptor r = segmentedJaw();
    const point3f t{5, -2, 7};
    r.transform(0, matrix4f::translation(t));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(r.localOrigo[i], before.localOrigo[i]);
    EXPECT_EQ(r.userOutlines[4].controlPoints[1].position, before.userOutlines[4].controlPoints[1].position + t);
    // The merged polyline's point (1, 2, 3) moved by (5, -2, 7).
    EXPECT_EQ(r.trimLineManager.polylines[0].controlPoints[0].position, (point3f{6, 0, 10}));
    EXPECT_EQ(r.teeth[5].vPos(0), before.teeth[5].vPos(0) + t);
    EXPECT_EQ(r.gingiva[0].vPos(3), before.gingiva[0].vPos(3) + t);
    EXPECT_EQ(r.roots[9].rootModel[0].vPos(1), before.roots[9].rootModel[0].vPos(1) + t);
    // The centres of teeth with crowns are computed again in the new pose:
    // the recomputed centres of the unmoved record, moved.
    toothSegmentationDescriptor recomputed = segmentedJaw();
    // segmentedJaw() sets its centres by hand, and transform() replaces those by computed ones.
    // The comparison therefore needs a record whose centres were computed too, not the hand-set
    // values plus t.
    recomputeRotationCenters(recomputed, 0);
    for (int i : {4, 5, 9})
        EXPECT_LT(r.rotationCenters[i].RotationCenter.distance(recomputed.rotationCenters[i].RotationCenter + t), 1e-4f);
    // No crown at position 0, so no centre is computed there.
    EXPECT_FALSE(r.rotationCenters[0].isComputed());
}

TEST(toothSegmentationDescriptor, aRotationTurnsTheFrames)
{
    toothSegmentationDescriptor r = segmentedJaw();
    const matrix4f frame = r.localOrigo[4];
    // A turn of 30 degrees about y, while the tooth's frame turns about z. Rotations about
    // different axes do not commute, so applying the two in the wrong order would give another
    // direction.
    matrix4f m = matrix4f::rotation({0, 1, 0}, float(std::numbers::pi / 6));
    m.setTranslation({3, 4, 5});
    r.transform(0, m);
    const point3f x = r.localOrigo[4].transformVector({1, 0, 0});
    const point3f expected = m.transformVector(frame.transformVector({1, 0, 0}));
    EXPECT_LT(segtest::angleDegrees(x, expected), 0.01);
    // The shift (3, 4, 5) must not get into the frame: it takes over only the rotation.
    EXPECT_EQ(r.localOrigo[4].getTranslation(), (point3f{0, 0, 0}));
}

TEST(toothSegmentationDescriptor, saveCopyReportsNewFilesAndKeepsTheRecordsNames)
{
    tempFolder folder("segrec_copy");
    toothSegmentationDescriptor r = segmentedJaw();
    xmlElement first("setup");
    ASSERT_TRUE(r.saveToXML(1, &first, folder.w()));
    // The first save gave the meshes their file names; the copy below must write new files under
    // other names and leave this one in the record.
    const NUX::wstring original = r.teeth.getFileName(4);
    EXPECT_EQ(NUX::OS::toUtf8(original).rfind("lowerjaw_tooth", 0), 0u);

    xmlElement copy("setup");
    std::vector<NUX::wstring> copies;
    ASSERT_TRUE(r.saveCopyToXML(1, &copy, folder.w(), &copies));
    // 3 teeth, 3 tooth roots, 3 plugs, the gingiva and the one root mesh.
    EXPECT_EQ(copies.size(), 11u);
    EXPECT_EQ(r.teeth.getFileName(4), original);
    for (const NUX::wstring& f : copies) {
        EXPECT_NE(f, original);
        EXPECT_TRUE(std::filesystem::exists(folder.path / NUX::OS::toUtf8(f))) << NUX::OS::toUtf8(f);
    }
    // Without a parent element there is nowhere to write, and the save reports failure.
    EXPECT_FALSE(r.saveToXML(0, nullptr, folder.w()));
    // A mesh that cannot be written makes the save fail.
    toothSegmentationDescriptor fresh = segmentedJaw();
    xmlElement lost("setup");
    EXPECT_FALSE(fresh.saveToXML(0, &lost, folder.w() + u"/missing/folder"));
}
