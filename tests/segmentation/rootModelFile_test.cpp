// Root models are read by their file's extension: ".STL" or ".PLY" in any
// case, anything else refused, and a file that gives no face refused too.
#include "segmentation/gwCutToothLocalOrigo.h"

#include "engine_types/mesh/triMesh.h"
#include "platform/os/osText.h"
#include "testing/fixtureMesh.h"
#include "testing/meshFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;
namespace fx = NUX::fixtures;

TEST(rootModelFile, readsStlAndPlyByTheirExtensionInAnyCaseAndNothingElse)
{
    // The process id keeps test processes running at the same time out of each other's files.
    const fs::path folder = fs::temp_directory_path() / ("rootModelFile_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fx::fixtureMesh tetra;
    tetra.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Each face is wound counter-clockwise seen from outside; {0, 2, 1}, for example, has its
    // normal along -z.
    tetra.faces = {{{0, 2, 1}}, {{0, 1, 3}}, {{0, 3, 2}}, {{1, 2, 3}}};
    std::string error;
    ASSERT_TRUE(fx::writeStl(folder / "roots.stl", tetra, true, &error)) << error;
    ASSERT_TRUE(fx::writePly(folder / "roots.ply", tetra, true, &error)) << error;
    // Needs a case-sensitive file system: copy_file throws when the target already exists.
    fs::copy_file(folder / "roots.stl", folder / "ROOTS.STL");
    // This copy and the next hold the same bytes as roots.stl, so only the name can get them
    // refused.
    fs::copy_file(folder / "roots.stl", folder / "roots.stlx");
    fs::copy_file(folder / "roots.stl", folder / "roots");
    // A dot in the folder's name must not count as the file's extension.
    fs::create_directories(folder / "dir.stl");
    fs::copy_file(folder / "roots.stl", folder / "dir.stl" / "roots");
    fx::fixtureMesh none;
    ASSERT_TRUE(fx::writeStl(folder / "empty.stl", none, true, &error)) << error;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // loop reads it.
    std::ofstream(folder / "broken.stl") << "solid nothing useful";

    struct row {
        const char* file;
        bool read;
    };
    for (const row r : {row{"roots.stl", true}, row{"ROOTS.STL", true}, row{"roots.ply", true},
                        row{"roots.stlx", false}, row{"roots", false}, row{"dir.stl/roots", false},
                        row{"empty.stl", false}, row{"broken.stl", false}, row{"missing.stl", false}}) {
        // A fresh mesh for each row, so no faces carry over into the count.
        NUX::MESH::POSTPROCESSING::triMesh mesh;
        EXPECT_EQ(loadRootModelFile(NUX::OS::fromUtf8((folder / r.file).string()), mesh), r.read) << r.file;
        if (r.read) {
            EXPECT_EQ(mesh.fn(), 4u) << r.file;
        }
    }
    fs::remove_all(folder);
}
