/*
 * Moves teeth of a synthetic lower jaw and checks how the gingiva mesh bends after them. The arch
 * is generated once for the suite, and the fixture cuts it into a new setup for each of its tests.
 * init() precomputes handles and anchors on a copy of the gingiva, setToothMatrix() records where
 * a tooth stands, and apply() solves for the vertices, which the tests read back from the node
 * they handed over. That node is passed as a plain pointer, so it has to be set before init() or
 * precompute(). Further tests cover failing steps, an empty setup and the text written to standard
 * output.
 */
#include "setup/gLumo.h"

#include "platform/os/osPath.h"

#include "engine_types/mesh/editMeshNode.h"
#include "setup/myLaplacianSurface.h"
#include "setup/setupDescriptor.h"
#include "tests/setup/gingivaJawFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using NUX::ulong32;
using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// lumo is given the addresses of setup and node and is declared after both, so it is destroyed
// before them.
struct gumJaw : ::testing::Test {
    static void SetUpTestSuite()
    {
        arch = new NUX::fixtures::archFixture(gingivaJawFixture::lowerArch(20000));
    }
    static void TearDownTestSuite()
    {
        delete arch;
        arch = nullptr;
    }
    void SetUp() override { gingivaJawFixture::fillSetup(*arch, setup, &fdiAt); }

    bool start()
    {
        // The pointer is set on each start because release() clears it; a test can therefore
        // release and start again.
        lumo.deformed = &node;
        return lumo.init(&setup);
    }
    // The tooth position with the most handles (a well-tied tooth).
    int busiestTooth() const
    {
        int best = -1;
        std::size_t most = 0;
        // The strict comparison keeps the lowest position on a tie. The result stays -1 when no
        // tooth has handles, so callers check it before using it as an index.
        for (int t = 0; t < 16; ++t)
            if (lumo.handles(t).size() > most) {
                most = lumo.handles(t).size();
                best = t;
            }
        return best;
    }
    std::vector<point3<float>> positions() const
    {
        std::vector<point3<float>> p(node.vn());
        for (ulong32 v = 0; v < node.vn(); ++v) p[v] = node.vPos(v);
        return p;
    }
    point3<float> toothCentre(int t)
    {
        // This is the middle of the crown's bounding box, not the mean of its vertices. The 15 mm
        // radius in the anchor test is measured from this same point.
        const auto box = setup.segmentation.teeth[t].computedBoundingBoxRef(false);
        return (box.min + box.max) * 0.5f;
    }

    static NUX::fixtures::archFixture* arch;
    setupDescriptor setup;
    std::vector<int> fdiAt;
    editMeshNode node;
    gLumo lumo;
};
NUX::fixtures::archFixture* gumJaw::arch = nullptr;

} // namespace

TEST_F(gumJaw, movedToothCarriesItsGumAndTheRestBendsSmoothly)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(lumo.isPrecomputed());
    ASSERT_EQ(node.vn(), setup.segmentation.gingiva[0].vn()) << "the deformed mesh is a copy of the gingiva";
    const int t = busiestTooth();
    ASSERT_GE(t, 0);
    ASSERT_FALSE(lumo.anchors().empty());

    const auto before = positions();
    node.computeVertexFaceNormalizedNormals(true);
    std::vector<point3<float>> normalsBefore(node.fn());
    for (ulong32 f = 0; f < node.fn(); ++f) normalsBefore[f] = node.fNor(f);

    const point3<float> shift{0.6f, -0.4f, 0.3f};
    lumo.setToothMatrix(t, matrix4<float>::translation(shift), false);
    EXPECT_TRUE(lumo.isChanged());
    ASSERT_TRUE(lumo.apply(true));
    EXPECT_FALSE(lumo.isChanged());

    std::set<ulong32> handleSet;
    // The matrix is a pure translation, so each handle must move by exactly the shift, whatever
    // its position; the tolerance only covers float rounding.
    for (const auto& h : lumo.handles(t)) {
        handleSet.insert(h.vertex);
        const point3<float> moved = node.vPos(h.vertex) - before[h.vertex];
        EXPECT_NEAR(moved.x, shift.x, 1e-5f);
        EXPECT_NEAR(moved.y, shift.y, 1e-5f);
        EXPECT_NEAR(moved.z, shift.z, 1e-5f);
    }
    for (const ulong32 a : lumo.anchors()) {
        // A vertex can be handle and anchor at once. It then goes with the tooth and was checked
        // above, so only the other anchors must stay exactly in place.
        if (handleSet.count(a) == 0) {
            ASSERT_EQ(node.vPos(a), before[a]) << "anchor " << a << " moved";
        }
    }

    // The shift decays away from the tooth: the mean displacement per 3 mm
    // band of distance from the tooth centre falls up to the anchor radius,
    // and the gum beyond it hardly moves.
    const point3<float> c = toothCentre(t);
    // The key is the distance divided by 3 mm and cut to an integer, the value a sum and a count:
    // 7.4 mm falls into band 2, which spans 6 to 9 mm. Distances from 15 mm on are summed apart,
    // so the keys run from 0 to 4.
    std::map<int, std::pair<double, int>> bands;
    double farSum = 0;
    int farCount = 0;
    for (ulong32 v = 0; v < node.vn(); ++v) {
        // Handles move by the full shift and would raise the mean of the bands they lie in.
        if (handleSet.count(v) != 0) continue;
        const float d = before[v].distance(c);
        const float moved = (node.vPos(v) - before[v]).length();
        if (d >= 15.0f) {
            farSum += moved;
            ++farCount;
            continue;
        }
        auto& [sum, n] = bands[int(d / 3.0f)];
        sum += moved;
        ++n;
    }
    double previous = 1e9, nearest = 0;
    int counted = 0;
    for (const auto& [band, value] : bands) {
        // Bands 0 and 1 are left out, as are those with under 20 vertices, whose mean says little.
        // The count of 3 asked for below is thus reached only if bands 2, 3 and 4 all qualify.
        if (value.second < 20 || band < 2) continue;
        const double mean = value.first / value.second;
        EXPECT_LT(mean, previous) << "band " << band;
        if (counted == 0) nearest = mean;
        previous = mean;
        ++counted;
    }
    EXPECT_GE(counted, 3);
    ASSERT_GT(farCount, 0);
    EXPECT_LT(farSum / farCount, 0.1 * nearest) << "the gum beyond the anchor radius hardly moves";

    node.computeVertexFaceNormalizedNormals(true);
    for (ulong32 f = 0; f < node.fn(); ++f)
        ASSERT_GT(node.fNor(f).dot(normalsBefore[f]), 0.0f) << "face " << f << " turned over";
}

TEST_F(gumJaw, unchangedMatrixDoesNotSolveUnlessForced)
{
    ASSERT_TRUE(start());
    const int t = busiestTooth();
    const auto m = matrix4<float>::translation({0.5f, 0, 0});
    lumo.setToothMatrix(t, m, false);
    ASSERT_TRUE(lumo.apply(false));
    const auto after = positions();

    lumo.setToothMatrix(t, m, false);
    EXPECT_FALSE(lumo.isChanged()) << "an equal matrix is no change";
    lumo.setToothMatrix(t, m, true);
    EXPECT_TRUE(lumo.isChanged()) << "a forced call asks for a solve";
    ASSERT_TRUE(lumo.apply(false));
    // The comparison is exact, so a solve must not build on the result of the one before, or the
    // gum would drift.
    EXPECT_EQ(positions(), after) << "solving again with the same handles gives the same gum";

    // Moving back restores the gum.
    lumo.setToothMatrix(t, matrix4<float>::identity(), false);
    ASSERT_TRUE(lumo.apply(false));
    const auto& gum = setup.segmentation.gingiva[0];
    for (ulong32 v = 0; v < node.vn(); ++v) {
        ASSERT_NEAR(node.vPos(v).distance(gum.vPos(v)), 0.0f, 1e-3f);
    }
}

TEST_F(gumJaw, anchorsLieAtTheRadiusOrBeyond)
{
    // Only tooth 7 keeps its outline: its centre alone decides the anchors.
    for (int t = 0; t < 16; ++t)
        if (t != 7) setup.segmentation.cutOutlines[static_cast<std::size_t>(t)].controlPoints.clear();
    ASSERT_FALSE(setup.segmentation.cutOutlines[7].controlPoints.empty());
    lumo.deformed = &node;
    NUX::THIRD_PARTY::LUMO::myLaplacianSurface loader;
    lumo.setSetup(&setup);
    ASSERT_TRUE(lumo.precompute(loader));
    const point3<float> c = toothCentre(7);
    std::set<ulong32> anchors(lumo.anchors().begin(), lumo.anchors().end());
    for (ulong32 v = 0; v < node.vn(); ++v)
        ASSERT_EQ(anchors.count(v) == 1, node.vPos(v).distance(c) >= 15.0f) << v;
    for (int t = 0; t < 16; ++t) {
        if (t != 7) {
            EXPECT_TRUE(lumo.handles(t).empty()) << "tooth without outline has no handles";
        }
    }
}

// The precomputation's lines go to standard output beside everyone else's:
// when they are a process's first output, lines written after them through
// printf or std::cout still arrive (a wide stream's first line would claim
// the output for wide text and lose them). The test runs itself again as a
// fresh process, which writes to a fresh standard output (freopen) as a
// program does.
TEST_F(gumJaw, precomputationLinesShareStandardOutput)
{
    constexpr char childVariable[] = "GUM_OUTPUT_TEST_FILE";
    // Only the child process finds this variable set. It writes to the named file and leaves here
    // with 0 for success, 1 for a failed start or 2 for a failed reopening.
    if (const char* target = std::getenv(childVariable)) {
        if (std::freopen(target, "w", stdout) == nullptr) _exit(2);
        const bool ok = start();
        std::printf("after the gum, by printf\n");
        std::cout << "after the gum, by cout" << std::endl;
        // _exit() does not flush the stdio buffers, so the printf line could be lost without this.
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("gLumoOutput_" + std::to_string(getpid()) + ".txt");
    std::filesystem::remove(file);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=gumJaw.precomputationLinesShareStandardOutput";
    char* arguments[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    environment.push_back(std::string(childVariable) + "=" + file.string());
    std::vector<char*> env;
    // Pointers are taken only once the list is complete, since a growing vector may move its
    // strings.
    for (auto& e : environment) env.push_back(e.data());
    env.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "precomputation failed in the child";
    std::ifstream in(file);
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    const std::size_t mark = out.find("mark vertex\n"), done = out.find("precompute ... done in ");
    ASSERT_NE(mark, std::string::npos) << out;
    ASSERT_NE(done, std::string::npos) << out;
    EXPECT_LT(mark, done);
    // The search starts at the "done" line, so an earlier "true" cannot satisfy it.
    EXPECT_NE(out.find("   true\n", done), std::string::npos) << out;
    EXPECT_NE(out.find("after the gum, by printf\n"), std::string::npos) << out;
    EXPECT_NE(out.find("after the gum, by cout\n"), std::string::npos) << out;
}

TEST_F(gumJaw, failuresLeaveTheGumAsItWas)
{
    // Plug-in without its export: init fails, tooth moves change nothing.
    lumo.pluginFolder = NUX::OS::executableFolder() / "testModules" / "noExport";
    lumo.deformed = &node;
    EXPECT_FALSE(lumo.init(&setup));
    EXPECT_FALSE(lumo.isPrecomputed());
    const auto unchanged = positions();
    lumo.setToothMatrix(7, matrix4<float>::translation({1, 0, 0}), false);
    // With nothing precomputed, apply() reports success and clears the pending change without
    // touching a vertex.
    EXPECT_TRUE(lumo.apply(true));
    EXPECT_FALSE(lumo.isChanged());
    EXPECT_EQ(positions(), unchanged);

    // A solve that fails (the mesh no longer matches the factorisation)
    // puts the handles back.
    lumo.release();
    lumo.pluginFolder.clear();
    ASSERT_TRUE(start());
    const int t = busiestTooth();
    const auto before = positions();
    // One extra vertex makes the mesh differ in size from the precomputed system, which forces the
    // solve to fail.
    node.addVertex(point3<float>{0, 0, 0});
    lumo.setToothMatrix(t, matrix4<float>::translation({1, 0, 0}), false);
    EXPECT_FALSE(lumo.apply(true));
    for (ulong32 v = 0; v < before.size(); ++v) ASSERT_EQ(node.vPos(v), before[v]);
    EXPECT_EQ(lumo.toothMatrix(t), matrix4<float>::identity()) << "the matrix of the failed step is forgotten";

    lumo.release();
    EXPECT_FALSE(lumo.isPrecomputed());
    EXPECT_EQ(lumo.deformed, nullptr);
    EXPECT_TRUE(lumo.apply(true)) << "nothing to do after release";
}

// A jaw without gingiva is no error: init() succeeds but precomputes nothing, whereas a plug-in
// that cannot be used makes it fail.
TEST(gLumo, unsegmentedJawHasNothingToDeform)
{
    setupDescriptor setup;
    editMeshNode node;
    gLumo lumo;
    lumo.deformed = &node;
    EXPECT_TRUE(lumo.init(&setup));
    EXPECT_FALSE(lumo.isPrecomputed());
    lumo.setToothMatrix(3, matrix4<float>::translation({1, 0, 0}), false);
    EXPECT_TRUE(lumo.apply(false));
}
