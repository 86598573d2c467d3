// The engine reads the synthetic arch files the fixture library writes, in
// every format, with the same triangles and the same bounds.
#include "engine_types/mesh/meshFiles.h"

#include "testing/archGenerator.h"
#include "testing/meshFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace NUX::fixtures;
using NUX::ulong32;
using NUX::MESH::editMesh;
using NUX::MESH::meshBox;
namespace FILES = NUX::MESH::FILES;

// Grows the box only by vertices that some face refers to. A vertex no face uses would widen the
// box of one mesh and be absent from another, as STL stores triangles alone.
meshBox usedBox(const editMesh& m)
{
    meshBox b;
    for (ulong32 f = 0; f < m.fn(); ++f)
        for (ulong32 i = 0; i < m.fVNum(f); ++i) b.add(m.vPos(m.fV(f, i)));
    return b;
}

// Applies the same rule to the fixture's own mesh type, so that the two boxes can be compared.
meshBox usedBox(const fixtureMesh& m)
{
    meshBox b;
    for (const auto& t : m.faces)
        for (std::uint32_t v : t) b.add({m.vertices[v].x, m.vertices[v].y, m.vertices[v].z});
    return b;
}

} // namespace

TEST(archFixtureFiles, engineReadsEveryFixtureFormat)
{
    archParams p;
    p.kind = archKind::scan;
    p.targetTriangles = 4000;
    p.noise = 0.02;
    const fixtureMesh arch = archGenerator(p).arch(jaw::lower).mesh;
    // Without a fair number of triangles the comparisons below would prove little; an empty mesh
    // would match an empty mesh.
    ASSERT_GT(arch.triangleCount(), 1000u);
    const meshBox expected = usedBox(arch);

    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("nux_archfiles_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const struct {
        const char* name;
        meshFormat format;
    } cases[] = {{"a_bin.stl", meshFormat::stlBinary},
                 {"a_txt.stl", meshFormat::stlAscii},
                 {"a_bin.ply", meshFormat::plyBinary},
                 {"a_txt.ply", meshFormat::plyAscii}};
    for (const auto& c : cases) {
        const auto path = dir / c.name;
        std::string error;
        ASSERT_TRUE(writeMesh(path, arch, c.format, &error)) << c.name << ": " << error;
        editMesh m;
        const bool stl = c.format == meshFormat::stlBinary || c.format == meshFormat::stlAscii;
        ASSERT_TRUE(stl ? FILES::readStl(m, path, true) : FILES::readPly(m, path)) << c.name;
        EXPECT_EQ(m.fn(), arch.triangleCount()) << c.name;
        EXPECT_TRUE(usedBox(m) == expected) << c.name;
        // STL leaves the adjacency to first need; built then, it holds.
        EXPECT_EQ(m.hasEVEF(), !stl) << c.name;
        // PLY meshes arrive with their adjacency, as just checked, so this builds it for STL and
        // lets checkMeshState examine the same kind of state in every format.
        if (m.getNeedUpdateEVEF()) m.computeEVEF();
        EXPECT_TRUE(m.checkMeshState()) << c.name;
    }
    std::filesystem::remove_all(dir);
}
