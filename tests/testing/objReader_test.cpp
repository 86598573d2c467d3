/*
 * Feeds small OBJ texts to readObj: a square it must accept, then four broken texts and a path
 * without a file that it must reject. Each broken text is read into a copy of the good mesh, whose
 * face count must come through unchanged.
 */
#include "testing/meshFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

std::filesystem::path writeText(const std::string& name, const std::string& text)
{
    const auto path = std::filesystem::temp_directory_path() / ("nux_obj_reader_" + name + ".obj");
    std::ofstream(path) << text;
    return path;
}

} // namespace

TEST(objReader, PolygonsBecomeFansAndBadInputIsRejected)
{
    NUX::fixtures::fixtureMesh mesh;
    const auto good = writeText("good", "# square\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nf 1/1/1 2 3 4 \n");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::readObj(good, mesh, &error)) << error;
    EXPECT_EQ(mesh.vertices.size(), 4u);
    ASSERT_EQ(mesh.faces.size(), 2u);
    // The quad 1 2 3 4 fans out from its first corner: (0, 1, 2), then (0, 2, 3), counted from
    // zero.
    EXPECT_EQ(mesh.faces[1], (std::array<std::uint32_t, 3>{0, 2, 3}));

    // In turn: a vertex short of a coordinate, corner 4 of three vertices, a face of two corners,
    // and corner 0 where OBJ counts from 1.
    const char* bad[] = {"v 0 0\n", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", "v 0 0 0\nv 1 0 0\nf 1 2\n",
                         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n"};
    int i = 0;
    for (const char* text : bad) {
        const auto path = writeText("bad" + std::to_string(i++), text);
        NUX::fixtures::fixtureMesh kept = mesh;
        EXPECT_FALSE(NUX::fixtures::readObj(path, kept, &error)) << text;
        EXPECT_EQ(kept.faces.size(), mesh.faces.size());
        std::filesystem::remove(path);
    }
    EXPECT_FALSE(NUX::fixtures::readObj("/nonexistent/x.obj", mesh, &error));
    std::filesystem::remove(good);
}
