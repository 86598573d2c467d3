/*
 * Sends one sample arch through the STL and PLY writers and readers, checking the bytes on disk,
 * the mesh that comes back and the reaction to bad input. The tests share a mesh that is built
 * once and not changed, and each works in a temporary folder of its own. Whole files pass through
 * strings, so a test can inspect raw bytes or cut a good file short and feed the rest to a reader.
 * Readers answer with a bool, an output mesh and an error text, and the failure cases look at all
 * three.
 */
#include "testing/archGenerator.h"
#include "testing/meshFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

using namespace NUX::fixtures;

// Create it only inside a running test: current_test_info() is null elsewhere. The test name and
// process id keep folders apart.
struct tempFolder {
    std::filesystem::path path;
    tempFolder()
    {
        path = std::filesystem::temp_directory_path() /
               ("meshFiles_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~tempFolder() { std::filesystem::remove_all(path); }
};

// Built on the first call and kept for the rest of the run, so the generator's cost is paid once
// per process.
const fixtureMesh& sampleMesh()
{
    static const fixtureMesh mesh = [] {
        archParams p;
        p.kind = archKind::scan;
        p.targetTriangles = 4000;
        return archGenerator(p).arch(jaw::lower).mesh;
    }();
    return mesh;
}

// Binary mode keeps the bytes unchanged, so string offsets equal file offsets. A file that can't
// be opened gives an empty string.
std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The temporary stream closes at the end of the statement, so the data is written out before a
// reader opens the file. Earlier content is replaced.
void spit(const std::filesystem::path& p, const std::string& s)
{
    std::ofstream(p, std::ios::binary) << s;
}

TEST(meshFiles, binaryStlHasTheStandardLayout)
{
    tempFolder dir;
    const auto& mesh = sampleMesh();
    const auto file = dir.path / "a.stl";
    ASSERT_TRUE(writeStl(file, mesh, true));
    // 80 header bytes and a 4-byte count, then 50 per face: 12 for the normal, 36 for the corners,
    // 2 for the attribute. 1000 faces make 50084 bytes.
    EXPECT_EQ(std::filesystem::file_size(file), 84 + 50 * mesh.faces.size());
    const std::string data = slurp(file);
    EXPECT_NE(data.compare(0, 5, "solid"), 0) << "a binary header starting with 'solid' confuses readers";
    std::uint32_t n = 0;
    // The count is little-endian in the file and copied as it stands, so this expects a
    // little-endian host.
    std::memcpy(&n, data.data() + 80, 4);
    EXPECT_EQ(n, mesh.faces.size());
    // Stored normals agree with the winding.
    float normal[3], v[9];
    std::memcpy(normal, data.data() + 84, 12);
    std::memcpy(v, data.data() + 96, 36);
    const vec3 a(v[0], v[1], v[2]), b(v[3], v[4], v[5]), c(v[6], v[7], v[8]);
    // Only the direction matters, not the length. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1),
    // so a stored normal pointing down would make the product negative.
    EXPECT_GT(dot(cross(b - a, c - a), vec3(normal[0], normal[1], normal[2])), 0);
}

TEST(meshFiles, roundTripsEveryFormat)
{
    tempFolder dir;
    const auto& mesh = sampleMesh();
    struct formatCase {
        meshFormat format;
        const char* name;
        bool keepsIndices;
    } cases[] = {{meshFormat::stlBinary, "b.stl", false},
                 {meshFormat::stlAscii, "a.stl", false},
                 {meshFormat::plyBinary, "b.ply", true},
                 {meshFormat::plyAscii, "a.ply", true}};
    for (const auto& c : cases) {
        const auto file = dir.path / c.name;
        ASSERT_TRUE(writeMesh(file, mesh, c.format)) << c.name;
        fixtureMesh back;
        std::string error;
        // The reader isn't told whether the file is binary or ASCII; it has to find out from the
        // content.
        const bool ok = c.format == meshFormat::stlBinary || c.format == meshFormat::stlAscii
                            ? readStl(file, back, &error)
                            : readPly(file, back, &error);
        ASSERT_TRUE(ok) << c.name << ": " << error;
        // Must stop here on a mismatch, since the loop below indexes back.faces by the original
        // count. The vertex count after it asks more of STL: 4000 faces store 12000 corners, which
        // the reader has to merge again.
        ASSERT_EQ(back.faces.size(), mesh.faces.size()) << c.name;
        // Shortest round-trip floats: coordinates come back exactly.
        EXPECT_EQ(back.vertices.size(), mesh.vertices.size()) << c.name;
        if (c.keepsIndices) {
            EXPECT_EQ(back.vertices, mesh.vertices) << c.name;
            EXPECT_EQ(back.faces, mesh.faces) << c.name;
            EXPECT_EQ(back.labels, mesh.labels) << c.name;
        } else {
            // Vertex numbers may differ after STL, so positions are compared corner by corner,
            // which also fixes the order of faces and corners. A step of 97 samples about 42 of
            // 4000 faces.
            for (std::size_t f = 0; f < mesh.faces.size(); f += 97) {
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(back.vertices[back.faces[f][k]], mesh.vertices[mesh.faces[f][k]]) << c.name;
                }
            }
        }
    }
}

TEST(meshFiles, plyHeaderIsValid)
{
    tempFolder dir;
    const auto& mesh = sampleMesh();
    ASSERT_TRUE(writePly(dir.path / "a.ply", mesh, false));
    std::istringstream in(slurp(dir.path / "a.ply"));
    std::string line;
    std::vector<std::string> header;
    while (std::getline(in, line) && line != "end_header") {
        header.push_back(line);
    }
    // Nine is the two opening lines, two element lines, three coordinates, the index list and the
    // label. It also guards the indexing below.
    ASSERT_GE(header.size(), 9u);
    EXPECT_EQ(header[0], "ply");
    EXPECT_EQ(header[1], "format ascii 1.0");
    EXPECT_NE(std::find(header.begin(), header.end(), "element vertex " + std::to_string(mesh.vertices.size())),
              header.end());
    EXPECT_NE(std::find(header.begin(), header.end(), "element face " + std::to_string(mesh.faces.size())),
              header.end());
    EXPECT_NE(std::find(header.begin(), header.end(), "property list uchar int vertex_indices"), header.end());
    EXPECT_NE(std::find(header.begin(), header.end(), "property int label"), header.end());
    // The loop also ends at the end of the file, and then line holds something else.
    EXPECT_EQ(line, "end_header");
}

TEST(meshFiles, badInputFailsCleanly)
{
    tempFolder dir;
    const auto& mesh = sampleMesh();
    ASSERT_TRUE(writeStl(dir.path / "b.stl", mesh, true));
    ASSERT_TRUE(writeStl(dir.path / "a.stl", mesh, false));
    ASSERT_TRUE(writePly(dir.path / "b.ply", mesh, true));
    ASSERT_TRUE(writePly(dir.path / "a.ply", mesh, false));
    const std::string bstl = slurp(dir.path / "b.stl"), astl = slurp(dir.path / "a.stl");
    const std::string bply = slurp(dir.path / "b.ply"), aply = slurp(dir.path / "a.ply");
    // Each case contradicts itself. Cutting 20 bytes leaves 30 of the last 50-byte STL record
    // while the count still includes it; the face "3 0 1 7" names vertex 7 where only 0 to 2
    // exist; 4000000000 vertices of one float would need 16 GB that the file doesn't hold.
    struct badCase {
        const char* name;
        std::string content;
        bool stl;
    } cases[] = {
        {"truncated binary stl", bstl.substr(0, bstl.size() - 20), true},
        {"truncated ascii stl", astl.substr(0, astl.size() / 2), true},
        {"empty stl", "", true},
        {"garbage stl", "hello world, not a mesh", true},
        {"truncated binary ply", bply.substr(0, bply.size() - 7), false},
        {"truncated ascii ply", aply.substr(0, aply.size() - 40), false},
        {"ply without end_header", "ply\nformat ascii 1.0\nelement vertex 3\n", false},
        {"ply index out of range", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                   "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                                   "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n", false},
        {"ply huge count", "ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\nproperty float x\n"
                           "end_header\n", false},
    };
    for (const auto& c : cases) {
        const auto file = dir.path / "bad.bin";
        spit(file, c.content);
        // Starts out filled, so a reader that clears or partly fills its output before failing is
        // noticed.
        fixtureMesh out = mesh;
        std::string error;
        const bool ok = c.stl ? readStl(file, out, &error) : readPly(file, out, &error);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(out.faces.size(), mesh.faces.size()) << c.name << ": output touched on failure";
    }
    fixtureMesh out;
    EXPECT_FALSE(readStl(dir.path / "missing.stl", out));
}

TEST(meshFiles, failedWriteLeavesNoFileBehind)
{
    tempFolder dir;
    const auto& mesh = sampleMesh();
    EXPECT_FALSE(writeStl(dir.path / "no" / "such" / "folder.stl", mesh, true));
    // Overwriting goes through a temporary name and leaves nothing else behind.
    ASSERT_TRUE(writeStl(dir.path / "a.stl", mesh, true));
    ASSERT_TRUE(writeStl(dir.path / "a.stl", mesh, false));
    // Counts every entry in the folder, so a leftover temporary file or a created "no" folder
    // would show up too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator()), 1);
    // The ASCII opening proves that the second write replaced the binary file.
    EXPECT_EQ(slurp(dir.path / "a.stl").compare(0, 5, "solid"), 0);
}

} // namespace
