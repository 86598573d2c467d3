/*
 * Loads tooth crowns from a library folder with one file per tooth number, and picks feature
 * points out of a mesh by vertex colour. writeCrown stores generated crowns below
 * teethLibrary/default in a scratch folder, and loadLibraryFrom gets that folder's root plus the
 * library name. The last test reads the library beside the executables instead, so it needs the
 * build step that writes it.
 */
#include "restoration/job/teethLibrary.h"

#include "restoration/dentalengine/computeAnatomyFeaturePointsFunctor.h"

#include "framework_types/modelDataBase.h"
#include "tests/restoration/restorationFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace NUX::PONTICA;
using restorationFixtures::scratchFolder;
namespace fs = std::filesystem;

namespace {

// Returns void because ASSERT_TRUE can only leave a void function. A failed write ends this helper
// alone, and the calling test carries on. The tooth number in the file name decides which slot the
// crown is loaded into.
void writeCrown(const fs::path& folder, int fdi, int features)
{
    fs::create_directories(folder);
    auto crown = restorationFixtures::libraryCrown(fdi, features, unsigned(fdi));
    ASSERT_TRUE(writeModelFile(crown, NUX::OS::fromUtf8((folder / (std::to_string(fdi) + ".tlm")).string())));
}

} // namespace

TEST(teethLibrary, twoCrownsGiveTwoMeshesWithFeaturePoints)
{
    scratchFolder app("library");
    writeCrown(app.path() / "teethLibrary" / "default", 11, 6);
    writeCrown(app.path() / "teethLibrary" / "default", 21, 4);
    teethLibrary lib;
    EXPECT_TRUE(lib.isNull());
    lib.loadLibraryFrom(app.wstr(), u"default");
    EXPECT_FALSE(lib.isNull());
    EXPECT_EQ(lib.getLibraryName(), u"default");
    // Slots without a file give a null crown, so 30 of the 32 add nothing.
    int meshes = 0;
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint64_t p = 0; p < 16; ++p)
            meshes += lib.getCrown(jaw, p) != nullptr ? 1 : 0;
    EXPECT_EQ(meshes, 2);
    // Files follow the tooth numbers: FDI 11 is upper position 7, 21 position 8.
    auto* incisor = lib.getCrown(0, 7);
    ASSERT_NE(incisor, nullptr);
    ASSERT_NE(lib.getCrown(0, 8), nullptr);
    EXPECT_EQ(incisor->getName(), "11");
    std::vector<unsigned> points;
    NUX::DENTALENGINE::computeAnatomyFeaturePointsFunctor()(*incisor, points);
    EXPECT_FALSE(points.empty());
    EXPECT_LE(points.size(), 6u);
    // The helper and the functor must agree on the same points in the same order.
    EXPECT_EQ(anatomyFeaturePointsOf(*incisor->getEditMesh()), points);

    // A copy keeps its meshes when the source is cleared or reloaded.
    teethLibrary copy(lib);
    // Loading a name that does not exist still drops what was loaded before, so the copy must not
    // depend on the source's meshes.
    lib.loadLibraryFrom(app.wstr(), u"missing");
    EXPECT_TRUE(lib.isNull());
    ASSERT_NE(copy.getCrown(0, 7), nullptr);
    EXPECT_GT(copy.getCrown(0, 7)->fn(), 0u);
    lib.loadLibraryFrom(app.wstr(), u"../default");
    EXPECT_TRUE(lib.isNull()) << "a name climbing out of the library folder loads nothing";
}

TEST(anatomyFeaturePoints, colourRule)
{
    NUX::MESH::EDITING::editMeshNode m;
    for (int i = 0; i < 5; ++i)
        m.getEditMesh()->addVertex({float(i), 0, 0});
    m.vCol(0, m.VERTEX_COLOR_LAYER_0) = {255, 0, 0, 255};
    m.vCol(1, m.VERTEX_COLOR_LAYER_0) = {255, 255, 0, 255}; // green 255: not a feature
    m.vCol(2, m.VERTEX_COLOR_LAYER_0) = {255, 10, 255, 255};
    m.vCol(3, m.VERTEX_COLOR_LAYER_0) = {254, 0, 0, 255};
    m.vCol(4, m.VERTEX_COLOR_LAYER_0) = {255, 1, 2, 0};
    // The stale 42 shows that the functor replaces the list instead of adding to it.
    std::vector<unsigned> points{42};
    NUX::DENTALENGINE::computeAnatomyFeaturePointsFunctor()(m, points);
    // Vertex 2 with blue at 255 and vertex 3 with red at 254 are left out, while the alpha of 0 on
    // vertex 4 makes no difference.
    EXPECT_EQ(points, (std::vector<unsigned>{0, 4}));
}

TEST(teethLibrary, generatedDefaultLibraryBesideTheExecutable)
{
    teethLibrary lib;
    lib.loadLibrary(nullptr, u"default");
    ASSERT_FALSE(lib.isNull()) << "the build writes teethLibrary/default beside the executables";
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint64_t p = 0; p < 16; ++p) {
            const auto* crown = lib.getCrown(jaw, p);
            ASSERT_NE(crown, nullptr) << jaw << " " << p;
            EXPECT_GT(crown->fn(), 100u);
            EXPECT_EQ(anatomyFeaturePointsOf(*crown->getEditMesh()).size(), 5u) << crown->getName();
        }
}
