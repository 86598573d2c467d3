/*
 * Tests the case data from the bottom up: the step base class, lists of models, model sets, and
 * the work sheet that holds them. Most of the storage tests follow one path: build small meshes in
 * memory, save them with an XML record into a scratch folder, read the record into a second object
 * and compare. Opening a model list gives its names first and load() its meshes, while opening a
 * whole case record brings the meshes along. The last test runs the model set's clean-up filter on
 * a damaged sphere and uses no files.
 */
#include "framework_types/modelDataBase.h"
#include "framework_types/stepDataBase.h"
#include "framework_types/workSheet.h"

#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using NUX::wstring;
using matrix4f = NUX::MATH::matrix4<float>;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// Overrides onNew() alone, so the counter shows whether the inherited clear() reaches it.
struct onNewOnly : stepDataBase {
    int onNewCalls = 0;
    void onNew() override { ++onNewCalls; }
};

// Closed solid of four faces, wound so that the normals point outwards. The offset shifts it along
// x, so meshes built with different offsets cannot be mistaken for each other when positions are
// compared.
editMeshNode tetrahedron(float offset)
{
    editMeshNode mesh;
    const NUX::ulong32 a = mesh.addVertex(offset, 0.0f, 0.0f);
    const NUX::ulong32 b = mesh.addVertex(offset + 1.0f, 0.0f, 0.0f);
    const NUX::ulong32 c = mesh.addVertex(offset, 1.0f, 0.0f);
    const NUX::ulong32 d = mesh.addVertex(offset, 0.0f, 1.0f);
    mesh.addTriFace(a, c, b);
    mesh.addTriFace(a, b, d);
    mesh.addTriFace(a, d, c);
    mesh.addTriFace(b, c, d);
    return mesh;
}

// Returns an empty folder, wiping what an earlier run left there. The process id keeps parallel
// runs apart, but two tests in one process need different names. The caller removes the folder
// when done.
std::filesystem::path scratch(const char* name)
{
    auto dir = std::filesystem::temp_directory_path() / ("fw_case_" + std::to_string(::getpid())) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

wstring wide(const std::filesystem::path& p)
{
    return NUX::OS::fromUtf8(p.string());
}

// Reads in binary mode so that two records can be compared byte for byte. A file that cannot be
// opened gives an empty string.
std::string readAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Positions must match exactly and in the same vertex order; of the faces only the number is
// compared. The ASSERT lines keep the loop within both meshes, but they leave this function only,
// and the calling test goes on.
void expectSameMesh(const editMeshNode& a, const editMeshNode& b)
{
    ASSERT_EQ(a.fn(), b.fn());
    ASSERT_EQ(a.vn(), b.vn());
    for (NUX::ulong32 v = 0; v < a.vn(); ++v) {
        EXPECT_EQ(a.vPos(v).x, b.vPos(v).x);
        EXPECT_EQ(a.vPos(v).y, b.vPos(v).y);
        EXPECT_EQ(a.vPos(v).z, b.vPos(v).z);
    }
}

// Compares the flags as one mask, so a flag lost or gained by a round trip shows up without being
// named here. Jaw 0 is the upper and jaw 1 the lower.
void expectSameSet(const modelSet& a, const modelSet& b)
{
    EXPECT_EQ(a.flags.getMask(), b.flags.getMask());
    EXPECT_EQ(a.creationTime, b.creationTime);
    for (unsigned int jaw = 0; jaw < 2; ++jaw) {
        EXPECT_EQ(a.getFilename(jaw), b.getFilename(jaw));
        EXPECT_TRUE(a.getCurrentTransform(jaw) == b.getCurrentTransform(jaw));
        EXPECT_TRUE(a.getOpenMouthTransform(jaw) == b.getOpenMouthTransform(jaw));
        expectSameMesh(a.getMesh(jaw), b.getMesh(jaw));
    }
}

} // namespace

TEST(stepDataBase, baseBodiesReportFailureAndClearRunsOnNew)
{
    stepDataBase base;
    std::vector<wstring> files{u"kept.nxm"};
    NUX::IO::XML::xmlElement element("E");
    EXPECT_FALSE(base.isValid());
    EXPECT_FALSE(base.load(nullptr, u"x", nullptr));
    EXPECT_FALSE(base.saveToXML(&element, u"x", nullptr));
    EXPECT_FALSE(base.saveCopyToXML(&element, u"x", files, nullptr));
    EXPECT_FALSE(base.openFromXML(element));
    base.onNew();
    base.clear(files);
    base.cloneTo(&base, files);
    // The base versions of clear() and cloneTo() must leave the caller's file list as it was.
    EXPECT_EQ(files, std::vector<wstring>{u"kept.nxm"});

    onNewOnly derived;
    stepDataBase& asBase = derived;
    asBase.clear();
    EXPECT_EQ(derived.onNewCalls, 1);
}

TEST(modelRecords, emptinessAndAccessors)
{
    model_type model{};
    EXPECT_TRUE(model.isEmpty());
    // Name and mesh are tried one at a time: either alone makes the record count as not empty, so
    // the name is cleared before the mesh is set.
    model.fileName = u"a.nxm";
    EXPECT_FALSE(model.isEmpty());
    model.fileName.clear();
    model.mesh = tetrahedron(0.0f);
    EXPECT_FALSE(model.isEmpty());

    modelDataBase list;
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.getStaticDimension(), 0u);
    list.add(tetrahedron(0.0f), u"t.nxm");
    EXPECT_EQ(list[0].fn(), 4u);
    EXPECT_EQ(list.getFileName(0), u"t.nxm");
    EXPECT_TRUE(list.areSomeValidModels());
    // Unloading drops the meshes but keeps the file names. That is why the list then asks to be
    // loaded, and why onNew() can still hand back t.nxm as a dropped file.
    list.unLoad();
    EXPECT_FALSE(list.areSomeValidModels());
    EXPECT_TRUE(list.needToLoad());
    std::vector<wstring> dropped;
    list.onNew(dropped);
    EXPECT_EQ(dropped, std::vector<wstring>{u"t.nxm"});
    EXPECT_EQ(modelDataBase(3).size(), 3u);

    modelSet set(modelSet::MAIN_MODEL, u"");
    matrix4f lower(true);
    // Any change from the identity will do; it shows that the lower transform is stored while the
    // upper one stays the identity.
    lower.m[13] = 4.0f;
    set.setOpenMouthLowerTransform(lower);
    EXPECT_TRUE(set.getOpenMouthTransform(1) == set.getOpenMouthLowerTransform());
    EXPECT_TRUE(set.getOpenMouthTransform(1) == lower);
    EXPECT_TRUE(set.getOpenMouthUpperTransform() == matrix4f(true));
    set.setCasePath(set.getCasePath());
    set.setCasePath(u"/cases/c1/");
    EXPECT_EQ(set.getCasePath(), u"/cases/c1/");
}

TEST(modelRecords, listSavesItsMeshesAndReadsThemBack)
{
    const auto dir = scratch("list");
    modelDataBase list;
    // One entry has no file name and the other has one, since saving has to cope with both.
    list.add(tetrahedron(0.0f), u"");
    list.add(tetrahedron(2.0f), u"named.stl");
    NUX::IO::XML::xmlElement parent("Parent");
    ASSERT_TRUE(list.saveToXML(0, 5u, &parent, wide(dir), u"root", false, "Roots"));

    modelDataBase read;
    // Opening must use the element name given to the save, here Roots. It restores names and count
    // only; the meshes need load() with the folder.
    ASSERT_TRUE(read.openFromXML(&parent, "Roots"));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.getFileName(1), u"named.stl");
    EXPECT_TRUE(read.needToLoad());
    ASSERT_TRUE(read.load(nullptr, wide(dir), nullptr, false));
    expectSameMesh(read[0], list[0]);
    // STL keeps loose triangles without shared vertices, so the vertex count need not survive the
    // trip, but the four faces do.
    EXPECT_EQ(read[1].fn(), 4u);
    EXPECT_FALSE(read.openFromXML(&parent, "Missing"));

    // A copy writes files of its own and lists them.
    std::vector<wstring> copies;
    NUX::IO::XML::xmlElement copyParent("Parent");
    ASSERT_TRUE(list.saveCopyToXML(0, 5u, &copyParent, wide(dir), copies, u"root", false, "Roots"));
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0], list.getFileName(0));
    EXPECT_TRUE(std::filesystem::exists(dir / NUX::OS::toUtf8(copies[1])));
    std::filesystem::remove_all(dir);
}

TEST(workSheet, currentModelSetFollowsTheIndexField)
{
    workSheet sheet(nullptr, 0);
    EXPECT_FALSE(sheet.useCaseFolderAsAppPath());
    EXPECT_FALSE(sheet.saveToXML(nullptr));
    ASSERT_EQ(sheet.modelSets.size(), 1u);
    for (const auto& list : sheet.auxModelSets)
        EXPECT_EQ(list.size(), 1u);
    modelSet* first = sheet.getOriginalModelSet();

    // A second set appears only through a case read; emulate it with the
    // record of two sets.
    sheet.setPatientName(u"Doe");
    EXPECT_EQ(sheet.getPatientName(), u"Doe");
    // Setting the name from its own getter must leave it whole, even if the getter hands out the
    // stored string itself.
    sheet.setPatientName(sheet.getPatientName());
    EXPECT_EQ(sheet.getPatientName(), u"Doe");
    EXPECT_EQ(sheet.getIndexScannedModelSet(), 0u);
    EXPECT_EQ(sheet.getCurrentModelSet(), first);

    const auto dir = scratch("twosets");
    // The temporary stream closes at the end of this statement, so the record is complete on disk
    // before it is opened.
    std::ofstream(dir / "case.xml") << "<CASE Id=\"3\" Version=\"2\"><ModelSets><ModelSet0/><ModelSet1/></ModelSets></CASE>";
    ASSERT_TRUE(sheet.openCaseRecordFromXMLFile(wide(dir / "case.xml"), nullptr));
    ASSERT_EQ(sheet.modelSets.size(), 2u);
    for (const auto& list : sheet.auxModelSets)
        EXPECT_EQ(list.size(), 2u);
    sheet.setCurrentModelSet(1);
    EXPECT_EQ(sheet.getCurrentModelSet(), sheet.modelSets[1]);
    EXPECT_EQ(static_cast<const workSheet&>(sheet).getCurrentModelSet(), sheet.modelSets[1]);
    // With two sets the valid indices are 0 and 1. Index 2 is not clamped to the last set; the
    // lookup answers null, so callers have to check for it.
    sheet.setCurrentModelSet(2);
    EXPECT_EQ(sheet.getCurrentModelSet(), nullptr);
    std::filesystem::remove_all(dir);
}

TEST(workSheet, savedCaseOpensAgainUnchanged)
{
    const auto dir = scratch("roundtrip");
    const auto record = dir / "case.xml";

    workSheet sheet(nullptr, 0);
    sheet.caseId = 42;
    sheet.note.lines = {NUX::COMMON::noteDescription::lineDescription(u"first line"),
                        NUX::COMMON::noteDescription::lineDescription(u"\u00e9 & <second>")};
    NUX::COMMON::motionDescriptor::motion motion;
    motion.name = u"chewing";
    motion.file = u"chew.csv";
    NUX::COMMON::motionDescriptor::keyFrame key;
    key.time = 40;
    // Values such as -0.1, 0.3 and 1/3 have no exact binary form. They come back equal only if the
    // files keep enough digits.
    key.lower.m[13] = -0.1f;
    motion.keys.push_back(key);
    sheet.motions.motions.push_back(motion);

    modelSet* first = sheet.modelSets[0];
    first->getMesh(0) = tetrahedron(0.0f);
    first->getMesh(1) = tetrahedron(3.0f);
    first->setFilename(1, u"lower.ply");
    first->setLocalOrigoFlag();
    first->setGhostFlag(1);
    // The third field of SYSTEMTIME is the weekday, so 2 means Tuesday and 15 is the day of the
    // month.
    first->setCreationTime(SYSTEMTIME{2026, 12, 2, 15, 4, 30, 59, 999});
    matrix4f m(true);
    m.m[12] = 0.3f;
    m.m[1] = 1.0f / 3.0f;
    first->setCurrentTransform(1, m);
    first->setVirtualBaseFlag(m, matrix4f(true));
    sheet.auxModelSets[modelSet::AUX_BONE][0]->getMesh(0) = tetrahedron(9.0f);

    ASSERT_TRUE(sheet.saveCaseToXMLFile(wide(record), nullptr));
    const std::string firstWrite = readAll(record);

    workSheet reopened(nullptr, 0);
    ASSERT_TRUE(reopened.openCaseRecordFromXMLFile(wide(record), nullptr));
    EXPECT_EQ(reopened.caseId, 42);
    ASSERT_EQ(reopened.note.lines.size(), 2u);
    EXPECT_EQ(reopened.note.lines[1].text, sheet.note.lines[1].text);
    EXPECT_EQ(reopened.motions.motions, sheet.motions.motions);
    ASSERT_EQ(reopened.modelSets.size(), 1u);
    // The first set is compared as it stands after its save. Jaw 0 was given no file name above,
    // so whatever name the save left there has to be read back too.
    expectSameSet(*reopened.modelSets[0], *first);
    expectSameMesh(reopened.auxModelSets[modelSet::AUX_BONE][0]->getMesh(0),
                   sheet.auxModelSets[modelSet::AUX_BONE][0]->getMesh(0));

    // Saving the reopened case writes the same record.
    ASSERT_TRUE(reopened.saveCaseToXMLFile(wide(record), nullptr));
    // Byte equality also catches what the field checks pass over, such as numbers that drift or
    // elements that change order with each save.
    EXPECT_EQ(readAll(record), firstWrite);

    // Without motions the old motions file goes, so it cannot come back.
    reopened.motions.motions.clear();
    ASSERT_TRUE(reopened.saveCaseToXMLFile(wide(record), nullptr));
    workSheet third(nullptr, 0);
    ASSERT_TRUE(third.openCaseRecordFromXMLFile(wide(record), nullptr));
    EXPECT_TRUE(third.motions.motions.empty());
    std::filesystem::remove_all(dir);
}

TEST(workSheet, badRecordsFailAndAFailedSaveKeepsTheOldRecord)
{
    const auto dir = scratch("bad");
    workSheet sheet(nullptr, 0);
    sheet.setPatientName(u"kept until reset");
    struct badCase {
        const char* name;
        const char* text;
    };
    const badCase cases[] = {
        {"truncated", "<CASE Id=\"1\" Version=\"2\"><ModelSets>"},
        {"noCase", "<OTHER Id=\"1\"/>"},
        {"noId", "<CASE Version=\"2\"/>"},
    };
    // The id is set to 9 before each read, so finding 0 afterwards proves that a failed read
    // resets the sheet instead of leaving it untouched. One model set must remain.
    for (const badCase& c : cases) {
        const auto path = dir / (std::string(c.name) + ".xml");
        std::ofstream(path) << c.text;
        sheet.caseId = 9;
        EXPECT_FALSE(sheet.openCaseRecordFromXMLFile(wide(path), nullptr)) << c.name;
        EXPECT_EQ(sheet.caseId, 0) << c.name;
        EXPECT_EQ(sheet.modelSets.size(), 1u) << c.name;
    }
    // A model set whose mesh file is missing fails the read.
    const auto missingMesh = dir / "missingMesh.xml";
    std::ofstream(missingMesh) << "<CASE Id=\"1\" Version=\"2\"><ModelSets><ModelSet0><Meshes>"
                                  "<Mesh0 MeshFilename=\"gone.nxm\"/></Meshes></ModelSet0></ModelSets></CASE>";
    EXPECT_FALSE(sheet.openCaseRecordFromXMLFile(wide(missingMesh), nullptr));

    // Writing into a folder that does not exist fails and writes nothing.
    sheet.modelSets[0]->getMesh(0) = tetrahedron(0.0f);
    EXPECT_FALSE(sheet.saveCaseToXMLFile(wide(dir / "absent" / "case.xml"), nullptr));
    EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
    std::filesystem::remove_all(dir);
}

TEST(workSheet, caseFoldersAndNames)
{
    // Ids are padded with zeros to six digits, so 42 becomes 000042, while a seven-digit id is
    // kept whole rather than cut.
    EXPECT_EQ(workSheet::buildCaseNameFromId(42), u"CASE000042");
    EXPECT_EQ(workSheet::buildCaseNameFromId(1234567), u"CASE1234567");
    workSheet sheet(nullptr, 0);
    // The folder keeps its closing backslash, so a file name can be appended directly.
    EXPECT_EQ(sheet.getOrthoCaseFolderFrom(u"c1\\case.xml"), u"c1\\");
    EXPECT_EQ(sheet.buildOrthoCasePathFilenameFrom(u"c1\\case.xml"), u"c1\\case.xml");
}

// The model set's clean-up filter: a sphere with a hole, a duplicate face
// and a stray triangle comes out closed, single-piece and compact.
TEST(modelSet, theCleanUpFilterClosesHolesAndDropsStrayPieces)
{
    NUX::MESH::EDITING::editMeshNode mesh;
    mesh.makeSphere(16, 32);
    mesh.getEditMesh()->deleteFace(100);
    mesh.getEditMesh()->deleteFace(101);
    mesh.addTriFace(mesh.fV(5, 0), mesh.fV(5, 1), mesh.fV(5, 2)); // duplicate of face 5
    // Taken before the vertices are added, so base, base + 1 and base + 2 are the stray triangle's
    // corners. They lie more than five units from the origin, far outside the unit sphere.
    const NUX::ulong32 base = mesh.vn();
    mesh.addVertex(5, 5, 5);
    mesh.addVertex(6, 5, 5);
    mesh.addVertex(5, 6, 5);
    mesh.addTriFace(base, base + 1, base + 2);
    // Neighbours are computed after the last edit, so that they take in the hole and the added
    // faces.
    mesh.computeFaceFaceTopology();

    ASSERT_TRUE(modelSet::applyALotOfFilter(mesh, 0xFFFFFFFFu, true, false, 40, 80, 8, 1000, 5, 100.0f));
    NUX::MESH::editMesh& m = *mesh.getEditMesh();
    EXPECT_EQ(m.liveFn(), m.fn()) << "compacted";
    std::vector<std::uint8_t> border;
    mesh.markBoundaryVertex(border);
    EXPECT_EQ(std::count(border.begin(), border.end(), 1), 0) << "the hole is closed";
    for (NUX::ulong32 v = 0; v < mesh.vn(); ++v)
        EXPECT_LT(mesh.vPos(v).length(), 1.01f) << "the stray triangle is gone";
    // Two triangles per grid cell give 1024, less one for each of the 32 cells at either pole,
    // which makes 960. Two faces were deleted and two added, so the input has 960 live faces as
    // well; the count means something only together with the border and radius checks above.
    EXPECT_EQ(m.fn(), 16u * 32u * 2u - 2u * 32u) << "the sphere's own face count: no duplicate left";

    NUX::MESH::EDITING::editMeshNode empty;
    EXPECT_FALSE(modelSet::applyALotOfFilter(empty, 0xFFFFFFFFu, true, false, 40, 80, 8, 1000, 5, 100.0f));
}
