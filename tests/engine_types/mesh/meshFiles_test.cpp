/*
 * Checks that meshes written as STL, PLY, OBJ and nxm read back with the same geometry, and that a
 * refused read or write leaves the earlier mesh or file as it was. sample() supplies a small mesh
 * with irregular heights and colours, and two helpers compare results, one by index and one by
 * corner position. Tests of meshFilesTest get a directory for their files, while the others stay
 * in memory. The longer STL inputs cross block boundaries, and the last test holds vertex
 * numbering and coordinate bits against a reference it builds itself.
 */
#include "engine_types/mesh/meshFiles.h"

#include "engine_types/mesh/editMeshNode.h"
#include "tests/engine_types/mesh/meshFixtures.h"

#include "testing/fileSizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <unistd.h>

using namespace meshFixtures;
namespace FILES = NUX::MESH::FILES;
namespace fs = std::filesystem;

namespace {

// The process id in the directory name keeps test processes running side by side apart. GoogleTest
// builds a new fixture for each test, so the directory is made before and removed after every one,
// and no test can rely on files of an earlier one.
class meshFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("nux_meshfiles_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Binary mode keeps every byte as stored, which the byte offsets and comparisons in the tests
    // depend on. A file that cannot be opened yields an empty string, not an error.
    static std::string slurp(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir;
};

// A grid lifted into a bumpy surface with colours, so that exact float and
// colour round trips mean something.
editMesh sample()
{
    editMesh m = grid(4);
    for (ulong32 v = 0; v < m.vn(); ++v) {
        m.vPos(v).z = std::sin(0.7f * float(v)) / 3.0f;
        // With 25 vertices the largest values are 24 * 9 = 216 and 255, so neither cast wraps and
        // each vertex has a colour of its own.
        m.vCol(v, 0) = {std::uint8_t(v * 9), std::uint8_t(255 - v), 7, 200};
    }
    m.setVertexColorsAreUpdatedFlag(true);
    return m;
}

// Compares index by index, so it suits formats that store shared vertices and keep their order. A
// failed ASSERT here leaves just this helper: it keeps the loops from indexing past the shorter
// mesh, but the calling test goes on.
void expectSameGeometry(const editMesh& a, const editMesh& b, bool colors)
{
    ASSERT_EQ(a.vn(), b.vn());
    ASSERT_EQ(a.fn(), b.fn());
    for (ulong32 v = 0; v < a.vn(); ++v) {
        EXPECT_EQ(a.vPos(v), b.vPos(v));
        if (colors) {
            EXPECT_EQ(a.vCol(v, 0), b.vCol(v, 0));
        }
    }
    for (ulong32 f = 0; f < a.fn(); ++f)
        for (ulong32 i = 0; i < 3; ++i) EXPECT_EQ(a.fV(f, i), b.fV(f, i));
}

// Same triangles corner by corner, whatever the vertex numbering.
void expectSameTriangles(const editMesh& a, const editMesh& b)
{
    // STL stores loose corners and no vertex numbers, so a reader may number vertices differently.
    // Looking up positions through each mesh's own indices compares the shapes all the same.
    ASSERT_EQ(a.fn(), b.fn());
    for (ulong32 f = 0; f < a.fn(); ++f)
        for (ulong32 i = 0; i < 3; ++i) EXPECT_EQ(a.vPos(a.fV(f, i)), b.vPos(b.fV(f, i)));
}

} // namespace

TEST_F(meshFilesTest, everyFormatReadsBackWhatWasWritten)
{
    const editMesh m = sample();
    // Both passes use the same file names, and the readers are not told which form they get, so
    // they have to recognise binary and text from the content.
    for (bool binary : {true, false}) {
        const fs::path stl = dir / "a.stl", ply = dir / "a.ply";
        ASSERT_TRUE(FILES::writeStl(m, stl, binary));
        editMesh s;
        ASSERT_TRUE(FILES::readStl(s, stl, true));
        expectSameTriangles(m, s);
        EXPECT_EQ(s.vn(), m.vn());
        // The second read goes into a mesh that is already filled and must replace it: 32
        // triangles without merging give 96 vertices, where merging gave 25.
        ASSERT_TRUE(FILES::readStl(s, stl, false));
        EXPECT_EQ(s.vn(), 3 * m.fn());

        ASSERT_TRUE(FILES::writePly(m, ply, binary, true));
        editMesh p;
        ASSERT_TRUE(FILES::readPly(p, ply));
        expectSameGeometry(m, p, true);
        EXPECT_TRUE(p.hasVC());
    }
    editMesh o;
    ASSERT_TRUE(FILES::writeObj(m, dir / "a.obj", false));
    // OBJ counts vertices from 1, so equal face indices also show that writer and reader agree on
    // the shift.
    ASSERT_TRUE(FILES::readObj(o, dir / "a.obj"));
    expectSameGeometry(m, o, false);
}

TEST_F(meshFilesTest, nxmKeepsChannelsSelectionAndDeletedElements)
{
    editMesh m = sample();
    m.addVertexChannel("distance", 1).values[5] = -1.25f;
    m.addFaceChannel("tooth", 2).values[3] = 11.0f;
    m.selectFace(4);
    m.selectVert(2);
    m.deleteFace(7);
    // Normals are computed on m itself so that it has values to compare. Computing them after the
    // deletion makes them belong to the mesh as it is written.
    m.computeNormals();
    ASSERT_TRUE(FILES::writeNxm(m, dir / "a.nxm", {}));
    editMesh r;
    ASSERT_TRUE(FILES::readNxm(r, dir / "a.nxm"));
    EXPECT_TRUE(r.sameContent(m));
    // The deleted face keeps its slot in the file, so face numbers, and with them channel values
    // and selection, still refer to the same faces after reading.
    EXPECT_TRUE(r.isFaceDeleted(7));
    EXPECT_EQ(r.fNor(3), m.fNor(3));

    FILES::nxmOptions live;
    // Leaving out deleted elements drops one face, 32 becoming 31. The target r still holds the
    // selection of the first read, so a selected count of zero also shows that reading clears old
    // state.
    live.deleted = false;
    live.selection = false;
    ASSERT_TRUE(FILES::writeNxm(m, dir / "b.nxm", live));
    ASSERT_TRUE(FILES::readNxm(r, dir / "b.nxm"));
    EXPECT_EQ(r.fn(), m.fn() - 1);
    EXPECT_EQ(r.getSelFn(), 0u);
}

TEST_F(meshFilesTest, nxmOfAMeshWithoutNormalsStoresComputedNormals)
{
    const editMesh m = sample(); // normals never computed
    ASSERT_FALSE(m.hasFN() || m.hasVN());
    const std::string bytes = FILES::nxmBytes(m, {});
    // Writing twice must give identical bytes: the output depends on the mesh alone, and filling
    // in the missing normals does not alter the source.
    EXPECT_EQ(bytes, FILES::nxmBytes(m, {}));
    editMesh r;
    ASSERT_TRUE(FILES::readNxmFromMemory(r, bytes.data(), bytes.size()));
    editMesh expected = m;
    expected.computeNormals();
    for (ulong32 v = 0; v < m.vn(); ++v) EXPECT_EQ(r.vNor(v), expected.vNor(v));
    for (ulong32 f = 0; f < m.fn(); ++f) EXPECT_EQ(r.fNor(f), expected.fNor(f));
}

TEST_F(meshFilesTest, badFilesFailAndLeaveTheMeshAsItWas)
{
    const editMesh m = sample();
    const std::string nxm = FILES::nxmBytes(m, {});
    ASSERT_TRUE(FILES::writeStl(m, dir / "b.stl", true));
    const std::string stl = slurp(dir / "b.stl");
    ASSERT_TRUE(FILES::writePly(m, dir / "b.ply", true, true));
    const std::string ply = slurp(dir / "b.ply");

    // The string is taken by value, so each case damages its own copy and the intact bytes serve
    // the next one. The range is not checked: at + n must stay within the string.
    auto patched = [](std::string s, std::size_t at, const void* bytes, std::size_t n) {
        std::memcpy(s.data() + at, bytes, n);
        return s;
    };
    const float nan = std::nanf("");
    const std::uint32_t huge = 0x7FFFFFFF, badIndex = 1000;
    struct badCase {
        const char* name;
        int format; // 0 stl, 1 ply, 2 nxm
        std::string bytes;
    };
    // The added 11 is the length of the marker with its newline, so plyBody is the offset of the
    // first vertex's x.
    const std::size_t plyBody = ply.find("end_header\n") + 11;
    // The offsets follow the file layouts. In binary STL the count sits at byte 80 and the first
    // record at 84, where 12 bytes of normal come before the first corner. For the nxm index case,
    // 25 vertices and 32 faces give 36 + 300 + 600 + 384 + 200 + 128 = 1648. A change to sample()
    // moves the sum along with it, but a change to the nxm layout means redoing these numbers.
    const badCase cases[] = {
        {"stl truncated", 0, stl.substr(0, stl.size() - 7)},
        {"stl count too large", 0, patched(stl, 80, &huge, 4)},
        {"stl NaN coordinate", 0, patched(stl, 84 + 12, &nan, 4)},
        {"stl ascii without end", 0, "solid x\n facet normal 0 0 1\n outer loop\n vertex 0 0 0\n"},
        {"stl ascii two corners", 0, "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\nendsolid\n"},
        {"ply truncated", 1, ply.substr(0, ply.size() - 3)},
        {"ply NaN", 1, patched(ply, plyBody, &nan, 4)},
        {"ply no header end", 1, "ply\nformat ascii 1.0\nelement vertex 1\n"},
        {"ply big endian", 1, "ply\nformat binary_big_endian 1.0\nend_header\n"},
        {"ply index out of range", 1, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                      "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                                      "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n"},
        {"ply list count 1e30", 1, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                   "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                                   "end_header\n0 0 0\n1 0 0\n0 1 0\n1e30 0 1 2\n"},
        {"ply list count nan", 1, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                  "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                                  "end_header\n0 0 0\n1 0 0\n0 1 0\nnan 0 1 2\n"},
        // Without their checks these would load: 1e30 converts to a count of 0
        // under g++ (the face's indices follow in a second list), 3.5 and 1.5
        // truncate to 3 and 1.
        {"ply list count 1e30 before the indices", 1,
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uchar int flags\nproperty list uchar int vertex_indices\n"
         "end_header\n0 0 0\n1 0 0\n0 1 0\n1e30 3 0 1 2\n"},
        {"ply list count 3.5", 1, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                  "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                                  "end_header\n0 0 0\n1 0 0\n0 1 0\n3.5 0 1 2\n"},
        {"ply face index 1.5", 1, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                  "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                                  "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1.5 2\n"},
        {"ply infinite normal", 1, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                   "property float z\nproperty float nx\nproperty float ny\nproperty float nz\n"
                                   "end_header\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 inf 0 1\n"},
        {"nxm truncated", 2, nxm.substr(0, nxm.size() - 1)},
        {"nxm trailing byte", 2, nxm + "x"},
        {"nxm newer version", 2, patched(nxm, 4, "\x02\0\0\0", 4)},
        {"nxm vertex count too large", 2, patched(nxm, 12, &huge, 4)},
        {"nxm NaN", 2, patched(nxm, 36, &nan, 4)},
        {"nxm index out of range", 2,
         patched(nxm, 36 + 12 * m.vn() + 24 * m.vn() + 12 * m.fn() + 8 * m.vn() + 4 * m.fn(), &badIndex, 4)},
        {"empty", 2, ""},
    };
    for (const badCase& c : cases) {
        // A fresh mesh for each case, different from the one in the files, so a reader that stores
        // part of its result before finding the error is caught by sameContent.
        editMesh target = tetrahedron();
        // Starting from true makes a case whose format number matches no reader fail instead of
        // passing unnoticed.
        bool ok = true;
        if (c.format == 0) ok = FILES::readStlFromMemory(target, c.bytes.data(), c.bytes.size(), true);
        if (c.format == 1) ok = FILES::readPlyFromMemory(target, c.bytes.data(), c.bytes.size());
        if (c.format == 2) ok = FILES::readNxmFromMemory(target, c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(ok) << c.name;
        EXPECT_TRUE(target.sameContent(tetrahedron())) << c.name;
    }
}

TEST_F(meshFilesTest, nodeFileOperationsAndFailedWriteKeepsOldFile)
{
    NUX::MESH::EDITING::editMeshNode n;
    *n.getEditMesh() = sample();
    const NUX::wstring path = u"" + std::u16string(dir.u16string()) + u"/node.nxm";
    ASSERT_TRUE(n.writeNxmToFile(path));
    NUX::MESH::EDITING::editMeshNode r;
    ASSERT_TRUE(r.readNxmFromFile(path));
    EXPECT_TRUE(r.getEditMesh()->sameContent(*n.getEditMesh()));
    EXPECT_TRUE(r.hasFF());
    EXPECT_FALSE(r.readStlFromFile(u"/nonexistent/x.stl", true));
    EXPECT_TRUE(r.getEditMesh()->sameContent(*n.getEditMesh()));

    const std::string before = slurp(dir / "node.nxm");
    // The disk refuses the bytes (file size limit): the old file stays.
    {
        // A binary STL needs 84 bytes before its first triangle, so a limit of 16 cannot be met.
        // The inner scope ends the limit object before the checks below, and the assertion on
        // active() keeps the test from passing judgement on a write that was never limited.
        const NUX::fixtures::fileSizeLimit limit(16);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(n.writeStlToFile(path, true));
    }
    EXPECT_EQ(slurp(dir / "node.nxm"), before);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "temporary left: " << e.path();
}

// The writer streams through a buffer of about a megabyte: files several
// buffers long read back with every triangle, in both forms.
TEST_F(meshFilesTest, stlFilesLongerThanTheWriteBufferRoundTrip)
{
    editMesh m = grid(130); // 33800 triangles: 1.7 MB binary, about 9 MB ASCII
    for (ulong32 v = 0; v < m.vn(); ++v) m.vPos(v).z = std::sin(0.01f * float(v));
    for (bool binary : {true, false}) {
        const fs::path path = dir / (binary ? "long_bin.stl" : "long_txt.stl");
        ASSERT_TRUE(FILES::writeStl(m, path, binary));
        if (binary) {
            // The 80-byte header, the 4-byte count and 50 bytes per triangle make 84 + 50 * 33800
            // = 1690084 bytes. A buffer flushed twice or not at all would show up here before the
            // file is read.
            EXPECT_EQ(fs::file_size(path), 84u + 50u * m.fn());
        }
        editMesh back;
        ASSERT_TRUE(FILES::readStl(back, path, true)) << binary;
        EXPECT_EQ(back.vn(), m.vn()) << binary;
        expectSameTriangles(back, m);
    }
}

// Merging joins equal positions only (-0 and +0 being equal), also when the
// file shares no corners at all and the lookup table has to grow.
TEST(meshFilesMerge, joinsEqualPositionsOnly)
{
    // Triangles start 3 units apart and are half a unit wide, so no two of the 200 share a corner
    // and merging has 600 distinct positions to keep.
    std::string soup = "solid soup\n";
    const ulong32 triangles = 200;
    for (ulong32 t = 0; t < triangles; ++t) {
        const std::string x = std::to_string(3 * t);
        soup += "facet normal 0 0 1\nouter loop\nvertex " + x + " 0 0\nvertex " + x + ".5 0 0\nvertex " + x +
                " 1 0\nendloop\nendfacet\n";
    }
    // Repeats the triangle of t = 0 with some zeros negated. Merged, it adds a face but no vertex,
    // giving 201 faces on 600 vertices; unmerged, the count is 3 * 201 = 603.
    soup += "facet normal 0 0 1\nouter loop\nvertex -0 0 0\nvertex 0.5 -0 0\nvertex 0 1 -0\nendloop\nendfacet\n";
    soup += "endsolid soup\n";
    editMesh m;
    ASSERT_TRUE(FILES::readStlFromMemory(m, soup.data(), soup.size(), true));
    EXPECT_EQ(m.fn(), triangles + 1);
    EXPECT_EQ(m.vn(), 3 * triangles); // the last triangle repeats the first
    EXPECT_EQ(m.fV(triangles, 0), m.fV(0, 0));
    EXPECT_EQ(m.fV(triangles, 1), m.fV(0, 1));
    EXPECT_EQ(m.fV(triangles, 2), m.fV(0, 2));
    ASSERT_TRUE(FILES::readStlFromMemory(m, soup.data(), soup.size(), false));
    EXPECT_EQ(m.vn(), 3 * (triangles + 1));
}

// Inputs the fuzz targets found; each must be handled without undefined
// behaviour (the sanitizer builds check that), whatever the answer.
TEST(meshFilesFuzzFound, channelsOfAnEmptyElementList)
{
    // A face channel on a mesh without faces: nothing to copy.
    const unsigned char found[] = {
        0x4e, 0x58, 0x4d, 0x31, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x3d, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff,
        0xff, 0x24, 0xff, 0xef, 0x02, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x80, 0x3f,
        0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0x00,
    };
    editMesh m;
    // The result is ignored on purpose: either answer is acceptable as long as the call returns
    // normally.
    FILES::readNxmFromMemory(m, reinterpret_cast<const char*>(found), sizeof found);

    editMesh points;
    points.addVertex({0, 0, 0});
    // A channel of width 2 over no faces has a name but no values. It has to survive writing and
    // reading as an empty channel and must not be dropped.
    points.addFaceChannel("weight", 2);
    const std::string bytes = FILES::nxmBytes(points, {});
    editMesh back;
    ASSERT_TRUE(FILES::readNxmFromMemory(back, bytes.data(), bytes.size()));
    ASSERT_NE(back.findFaceChannel("weight"), nullptr);
    EXPECT_TRUE(back.findFaceChannel("weight")->values.empty());
    EXPECT_EQ(back.vn(), 1u);
}

// Binary files are read from disk in blocks; the answers must equal those of
// the in-memory reader, across block boundaries and for damaged files.
TEST_F(meshFilesTest, stlFilesReadInBlocksAsFromMemory)
{
    editMesh m = grid(70); // 9800 triangles: more than one block
    for (ulong32 v = 0; v < m.vn(); ++v) m.vPos(v).z = std::cos(0.3f * float(v));
    const fs::path path = dir / "big.stl";
    ASSERT_TRUE(FILES::writeStl(m, path, true));
    const std::string bytes = slurp(path);
    // The text form of the same triangles crosses the same block boundaries.
    const fs::path textPath = dir / "big_text.stl";
    ASSERT_TRUE(FILES::writeStl(m, textPath, false));
    for (bool merge : {true, false}) {
        editMesh fromFile, fromMemory, fromText;
        ASSERT_TRUE(FILES::readStl(fromFile, path, merge));
        ASSERT_TRUE(FILES::readStlFromMemory(fromMemory, bytes.data(), bytes.size(), merge));
        ASSERT_TRUE(FILES::readStl(fromText, textPath, merge));
        EXPECT_TRUE(fromFile.sameContent(fromMemory));
        EXPECT_TRUE(fromText.sameContent(fromMemory));
        // Merging restores the 71 * 71 = 5041 grid vertices, while reading without it leaves 3 *
        // 9800 = 29400.
        EXPECT_EQ(fromFile.vn(), merge ? m.vn() : 3 * m.fn());
        // The adjacency is built on first need, not by the reader.
        EXPECT_FALSE(fromFile.hasEVEF());
        fromFile.computeEVEF();
        EXPECT_TRUE(fromFile.checkMeshState());
        expectSameTriangles(fromFile, m);
    }
    // Overwrites the file at path. The stream is a temporary, so it is flushed and closed at the
    // end of the statement, before the reader opens the same file.
    auto write = [&](const std::string& s) {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(s.data(), std::streamsize(s.size()));
    };
    const float nan = std::nanf("");
    std::string lateNan = bytes;
    // Skips the header, 9000 whole records, the 12-byte normal and two floats, which lands on the
    // z of the first corner of triangle 9000, out of 9800.
    std::memcpy(lateNan.data() + 84 + 50 * 9000 + 20, &nan, 4); // in the second block
    struct fileCase {
        const char* name;
        std::string bytes;
        bool ok;
    };
    // The triangle count decides where STL data ends, so extra bytes are accepted, unlike in nxm.
    // Losing 30 bytes cuts into the last 50-byte record, and 40 bytes do not even hold the header.
    const fileCase cases[] = {
        {"trailing bytes", bytes + "trailer", true},
        {"truncated in the last block", bytes.substr(0, bytes.size() - 30), false},
        {"NaN in the second block", lateNan, false},
        {"header only", bytes.substr(0, 40), false},
    };
    for (const fileCase& c : cases) {
        write(c.bytes);
        editMesh target = tetrahedron();
        EXPECT_EQ(FILES::readStl(target, path, true), c.ok) << c.name;
        if (!c.ok) EXPECT_TRUE(target.sameContent(tetrahedron())) << c.name;
        else EXPECT_EQ(target.fn(), m.fn()) << c.name;
    }
    // With the file gone, the same path must fail at opening, and that failure has to spare the
    // target as well.
    fs::remove(path);
    fs::remove(textPath);
    editMesh target = tetrahedron();
    EXPECT_FALSE(FILES::readStl(target, path, true));
    EXPECT_TRUE(target.sameContent(tetrahedron()));
}

// The binary reader's welding against a plain reference: vertices numbered
// in the order of their first corner and kept with that corner's bits (-0
// as read), corners equal when their bits are equal after folding -0 into
// +0. The triangles come shuffled, so that corners of one vertex lie far
// apart (past any cache of recent vertices), across runs and blocks: those
// of a grid, and a soup of many more vertices than triangles make in a
// closed surface (a welding table sized for the surface must grow while
// the file is read, several times).
TEST(meshFilesMerge, binaryWeldingNumbersVerticesByFirstCornerAndKeepsTheirBits)
{
    using triangles = std::vector<std::array<point3f, 3>>;
    // The fixed seed makes runs repeatable with a given standard library. Both fixtures draw from
    // this one generator, so their order matters to the data. The expected results are derived
    // from the generated triangles, not stored, so other data would still be checked correctly.
    std::mt19937 rng(3);
    auto shuffledGrid = [&] {
        editMesh g = grid(80); // 12800 triangles: two blocks
        for (ulong32 v = 0; v < g.vn(); ++v) {
            point3f& p = g.vPos(v);
            p.z = std::sin(0.37f * float(v));
            if (v % 7 == 0) p.x = -0.0f; // -0 corners of several vertices
            if (v % 11 == 0) p.y = -0.0f;
        }
        triangles tris;
        for (ulong32 f = 0; f < g.fn(); ++f) tris.push_back({g.vPos(g.fV(f, 0)), g.vPos(g.fV(f, 1)), g.vPos(g.fV(f, 2))});
        std::shuffle(tris.begin(), tris.end(), rng);
        // Some corners of +0 where the vertex was first met at -0, and back.
        for (std::size_t t = 0; t < tris.size(); t += 5)
            for (point3f& p : tris[t])
                if (p.x == 0.0f) p.x = std::signbit(p.x) ? 0.0f : -0.0f;
        return tris;
    };
    // Mostly new positions (some first met at -0), one corner in eight a
    // position met before (at 0 of either sign where it was -0).
    auto soup = [&] {
        triangles tris(30000);
        std::vector<point3f> met;
        std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
        for (auto& t : tris)
            for (point3f& p : t) {
                // The empty check comes first because the remainder by met.size() would otherwise
                // divide by zero on the very first corner.
                if (!met.empty() && rng() % 8 == 0) {
                    p = met[rng() % met.size()];
                    // The comparison holds for -0 as well, so the assignment can turn a -0 into
                    // +0. met keeps the position as first seen, whose bits the merged mesh must
                    // show.
                    if (p.x == 0.0f && rng() % 2 == 0) p.x = 0.0f;
                } else {
                    p = {rng() % 16 == 0 ? -0.0f : coordinate(rng), coordinate(rng), coordinate(rng)};
                    met.push_back(p);
                }
            }
        return tris;
    };
    struct fixture {
        const char* name;
        triangles tris;
        // Guards against a fixture that has nothing to join. The grid allows 3 * 12800 / 4 = 9600
        // and has at most 81 * 81 = 6561 positions; the soup allows 84375 and expects about seven
        // eighths of 90000, or 78750.
        std::size_t mostVertices; // the welding joined corners: fewer vertices than this
    };
    const triangles gridTris = shuffledGrid();
    const fixture fixtures[] = {
        {"shuffled grid", gridTris, 3 * gridTris.size() / 4},
        {"soup", soup(), 3 * 30000 * 15 / 16},
    };

    // Compares representations, not values, since == treats -0 and +0 as equal and would hide a
    // lost sign. The copy relies on point3f starting with three packed floats.
    auto bitsOf = [](const point3f& p) {
        std::array<std::uint32_t, 3> b;
        std::memcpy(b.data(), &p, 12);
        return b;
    };
    for (const fixture& fx : fixtures) {
        const triangles& tris = fx.tris;
        // The zero fill supplies the header, normals and attribute bytes; the code below writes
        // just the count and the corners. Corner c of triangle t starts at 84 + 50 * t + 12 + 12 *
        // c.
        std::string bytes(84 + 50 * tris.size(), '\0');
        const auto n = std::uint32_t(tris.size());
        std::memcpy(bytes.data() + 80, &n, 4);
        for (std::size_t t = 0; t < tris.size(); ++t)
            for (int c = 0; c < 3; ++c) std::memcpy(bytes.data() + 84 + 50 * t + 12 + 12 * c, &tris[t][c], 12);

        std::map<std::array<std::uint32_t, 3>, ulong32> index;
        std::vector<point3f> positions;
        std::vector<ulong32> corners;
        for (const auto& t : tris)
            for (const point3f& p : t) {
                // Adding +0 turns -0 into +0 and leaves other finite values unchanged. The folded
                // point serves as the lookup key alone; the position stored is the corner as read.
                const point3f folded{p.x + 0.0f, p.y + 0.0f, p.z + 0.0f};
                // The next free number is offered with each corner and taken only if the key is
                // new, so it must be read before the push below. Corners A, B, A get the numbers
                // 0, 1, 0 and leave A and B in positions.
                const auto [it, added] = index.emplace(bitsOf(folded), ulong32(positions.size()));
                if (added) positions.push_back(p);
                corners.push_back(it->second);
            }

        for (bool merge : {true, false}) {
            editMesh m;
            ASSERT_TRUE(FILES::readStlFromMemory(m, bytes.data(), bytes.size(), merge)) << fx.name;
            ASSERT_EQ(m.fn(), n) << fx.name;
            if (merge) {
                ASSERT_EQ(m.vn(), positions.size()) << fx.name;
                ASSERT_LT(m.vn(), fx.mostVertices) << fx.name;
            } else {
                ASSERT_EQ(m.vn(), 3 * n) << fx.name;
            }
            // Mismatches are counted and reported once, because an expectation per corner could
            // print tens of thousands of failures.
            std::size_t wrong = 0;
            for (ulong32 f = 0; f < n; ++f)
                for (ulong32 c = 0; c < 3; ++c) {
                    const ulong32 v = m.fV(f, c);
                    // Without merging, each corner is its own vertex: corner 1 of triangle 2 must
                    // be vertex 3 * 2 + 1 = 7 with exactly its own bits. With merging, number and
                    // bits come from the first corner at that position.
                    const point3f expected = merge ? positions[corners[3 * f + c]] : tris[f][c];
                    wrong += (merge ? v != corners[3 * f + c] : v != 3 * f + c) ||
                             bitsOf(m.vPos(v)) != bitsOf(expected);
                }
            EXPECT_EQ(wrong, 0u) << fx.name << ", merge " << merge;
        }
    }
}
