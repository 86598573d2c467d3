/*
 * Exercises the wide and narrow path forms of the STL and PLY readers and writers, crossing them
 * so that a file written through one form is opened through the other. Both must therefore name
 * the same file on disk. It ends with reads that fail and must leave the target mesh alone.
 */
#include "tests/engine_types/mesh/meshFixtures.h"

#include "engine_types/mesh/ioPly.h"
#include "engine_types/mesh/ioStl.h"
#include "engine_types/text/textConversion.h"
#include "engine_types/mesh/editMesh.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace NUX;

TEST(ioMeshFiles, stlAndPlyRoundTripsThroughWideAndNarrowPaths)
{
    const fs::path dir = fs::temp_directory_path() / ("nux_iomesh_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const MESH::editMesh m = meshFixtures::tetrahedron();
    // A non-ASCII name reaches the file system as UTF-8 from both forms.
    const std::string narrow = (dir / "z\xC3\xA4hne").string();
    const wstring wide = IO::toUtf16(narrow);
    // The two UTF-8 bytes C3 A4 become the single UTF-16 unit 00E4, so the last four units spell
    // the whole non-ASCII tail.
    ASSERT_EQ(wide.substr(wide.size() - 4), u"\u00e4hne");

    ASSERT_TRUE(IO::STL::ioStl::writeToFile(m, narrow + ".stl", true));
    MESH::editMesh back;
    ASSERT_TRUE(IO::STL::ioStl::readFromFile(back, wide + u".stl", true));
    EXPECT_EQ(back.fn(), m.fn());
    EXPECT_EQ(back.vn(), m.vn());

    ASSERT_TRUE(IO::PLY::ioPly::writeToFile(m, wide + u".ply", false, false));
    MESH::editMesh ply;
    ASSERT_TRUE(IO::PLY::ioPly::readFromFile(ply, narrow + ".ply"));
    EXPECT_TRUE(ply.sameContent(m));

    MESH::editMesh untouched = meshFixtures::tetrahedron();
    EXPECT_FALSE(IO::STL::ioStl::readFromFile(untouched, narrow + ".missing", false));
    EXPECT_FALSE(IO::PLY::ioPly::readFromFile(untouched, u"/nonexistent/x.ply"));
    EXPECT_TRUE(untouched.sameContent(m));
    fs::remove_all(dir);
}
