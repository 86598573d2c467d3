/*
 * Tests the lumo solver directly on meshes built in memory. A run goes through init, setMesh and
 * precompute, which takes the rest shape and the lists of handles and anchors; the test then
 * writes new handle positions into the mesh, and solve moves the free vertices of that same mesh.
 * The order matters: positions changed before precompute would become part of the rest shape. The
 * tests check exact constraints, smoothness, agreement with an Eigen reference, the extra rigidity
 * iterations, use from two threads, and that refused or failed calls leave the mesh alone.
 */
#include "solver_plugin/lumo.h"
#include "tests/solver_plugin/testMesh.h"

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>

namespace {

using namespace NUX::THIRD_PARTY::LUMO;
using NUX::ulong32;
using NUX::TESTING::vectorMesh;

// Brings a solver to the point where precompute may be called. The solver works on the caller's
// mesh and not on a copy, so the mesh must outlive this object.
struct deformation {
    lumo solver;
    explicit deformation(vectorMesh& mesh)
    {
        solver.init();
        solver.setMesh(&mesh);
    }
};

// Gingiva strip: outer border anchored, the inner border of one "tooth"
// (columns from..to) a handle.
struct gingiva {
    static constexpr int along = 120;
    static constexpr int across = 16;
    vectorMesh mesh = NUX::TESTING::makeHorseshoe(along, across);
    std::vector<ulong32> anchors;
    std::vector<ulong32> handles;
    gingiva(int from, int to)
    {
        // Vertices are numbered j * along + i, so the first row, the outer border, is simply 0 to
        // 119.
        for (int i = 0; i < along; ++i) {
            anchors.push_back(static_cast<ulong32>(i));
        }
        // The handles fill the three innermost rows, 13 to 15, with both end columns included:
        // gingiva(50, 60) gives 3 * 11 = 33 of them.
        for (int j = across - 3; j < across; ++j) {
            for (int i = from; i <= to; ++i) {
                handles.push_back(static_cast<ulong32>(j * along + i));
            }
        }
    }
};

// Mean relative change of edge length: an edge going from 1.0 to 1.02 or to 0.98 adds 0.02 either
// way. The edge list of the first mesh serves both, so they must share their vertex numbering, and
// the first mesh needs at least one edge and none of length zero.
double edgeLengthDistortion(const vectorMesh& before, const vectorMesh& after)
{
    double sum = 0.0;
    for (const auto& e : before.edgeVertices) {
        auto length = [&](const vectorMesh& m) {
            const auto& a = m.positions[e[0]];
            const auto& b = m.positions[e[1]];
            return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
        };
        sum += std::abs(length(after) / length(before) - 1.0);
    }
    return sum / static_cast<double>(before.edgeVertices.size());
}

TEST(lumo, handlesFollowTheirTransformAndAnchorsStayExactly)
{
    gingiva g(50, 60);
    const vectorMesh rest = g.mesh;
    deformation d(g.mesh);
    ASSERT_TRUE(d.solver.precompute(g.handles, g.anchors));
    // The "tooth" moves 1 mm buccally and 0.5 mm up, rotated 5 degrees about z.
    const double angle = 5.0 * std::acos(-1.0) / 180.0;
    // The middle column of the handles on the innermost row. It refers to the untouched copy, so
    // the loop below cannot shift the pivot while it moves the vertices.
    const auto& pivot = rest.positions[(gingiva::across - 1) * gingiva::along + 55];
    for (const ulong32 v : g.handles) {
        const auto p = rest.positions[v];
        const double dx = p[0] - pivot[0];
        const double dy = p[1] - pivot[1];
        g.mesh.positions[v] = {float(pivot[0] + std::cos(angle) * dx - std::sin(angle) * dy + 1.0),
                               float(pivot[1] + std::sin(angle) * dx + std::cos(angle) * dy),
                               float(p[2] + 0.5)};
    }
    // Taken after the handles moved and before the solve, to show that the solve gives them back
    // bit for bit instead of approximating them.
    const vectorMesh moved = g.mesh;
    ASSERT_TRUE(d.solver.solve(0));

    for (const ulong32 v : g.anchors) {
        EXPECT_EQ(g.mesh.positions[v], rest.positions[v]) << v;
    }
    for (const ulong32 v : g.handles) {
        EXPECT_EQ(g.mesh.positions[v], moved.positions[v]) << v;
    }
    // Free gingiva next to the tooth goes part of the way along; the far end
    // of the arch (50 mm away) stays within a few hundredths of a millimetre
    // of where it was.
    const ulong32 near = (gingiva::across - 4) * gingiva::along + 55;
    const float lift = g.mesh.positions[near][2] - rest.positions[near][2];
    EXPECT_GT(lift, 0.1f);
    EXPECT_LT(lift, 0.5f);
    // Row 0 is left out because it is anchored and was already compared exactly.
    for (int j = 1; j < gingiva::across; ++j) {
        const ulong32 far = static_cast<ulong32>(j * gingiva::along + 3);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(g.mesh.positions[far][c], rest.positions[far][c], 0.03) << far;
        }
    }
    EXPECT_LT(edgeLengthDistortion(rest, g.mesh), 0.02);
}

TEST(lumo, liftedCornerOfFlatGridDeformsSmoothlyAndSymmetrically)
{
    constexpr int n = 21;
    vectorMesh mesh = NUX::TESTING::makeGrid(n, 1.0f);
    const vectorMesh rest = mesh;
    auto id = [](int i, int j) { return static_cast<ulong32>(j * n + i); };
    std::vector<ulong32> anchors;
    for (int k = 0; k < n; ++k) {
        // Corner 0 enters the list twice, once for the row and once for the column, so precompute
        // has to accept duplicate anchors.
        anchors.push_back(id(k, 0));
        anchors.push_back(id(0, k));
    }
    const std::vector<ulong32> handles = {id(n - 1, n - 1)};
    deformation d(mesh);
    ASSERT_TRUE(d.solver.precompute(handles, anchors));
    constexpr float height = 5.0f;
    mesh.positions[id(n - 1, n - 1)][2] = height;
    ASSERT_TRUE(d.solver.solve(0));

    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const auto& p = mesh.positions[id(i, j)];
            const auto& mirror = mesh.positions[id(j, i)];
            // Only the height changes, mirror-symmetrically about the diagonal,
            // and never beyond the constraints.
            EXPECT_NEAR(p[0], rest.positions[id(i, j)][0], 1e-4);
            EXPECT_NEAR(p[1], rest.positions[id(i, j)][1], 1e-4);
            EXPECT_NEAR(p[2], mirror[2], 1e-5);
            EXPECT_GE(p[2], -1e-6f);
            EXPECT_LE(p[2], height + 1e-6f);
            // A border vertex lacks one of the four neighbours, and id() would not notice: id(-1,
            // 3) is 62, the last vertex of row 2. The guard keeps such a wrong neighbour out of
            // the mean.
            if (i > 0 && j > 0 && i + 1 < n && j + 1 < n) {
                EXPECT_GT(p[2], 0.0f);
                // Smooth: each interior vertex sits at the mean of its four
                // neighbours.
                const float mean = (mesh.positions[id(i - 1, j)][2] + mesh.positions[id(i + 1, j)][2] +
                                    mesh.positions[id(i, j - 1)][2] + mesh.positions[id(i, j + 1)][2]) /
                                   4.0f;
                EXPECT_NEAR(p[2], mean, 1e-4);
            }
        }
    }
    // The diagonal runs from the anchored corner to the handle, so the height must rise at each
    // step.
    for (int k = 1; k < n; ++k) {
        EXPECT_GT(mesh.positions[id(k, k)][2], mesh.positions[id(k - 1, k - 1)][2]) << k;
    }
    EXPECT_EQ(mesh.positions[id(n - 1, n - 1)][2], height);
}

// Takes the matrix and right-hand side that the solver itself used, solves the same least squares
// problem with Eigen and compares the results. This checks the factorisation and the solve, not
// whether the matrix was set up well.
TEST(lumo, cholmodAgreesWithEigenReferenceOnGingiva)
{
    gingiva g(30, 42);
    deformation d(g.mesh);
    ASSERT_TRUE(d.solver.precompute(g.handles, g.anchors));
    for (const ulong32 v : g.handles) {
        g.mesh.positions[v][0] -= 0.8f;
        g.mesh.positions[v][2] += 1.2f;
    }
    ASSERT_TRUE(d.solver.solve(0));

    const lumoState& s = *d.solver.state();
    const ccsMatrix& a = *s.systems[s.currentSystem]->matrixA();
    std::vector<Eigen::Triplet<double>> triplets;
    for (int c = 0; c < a.columns; ++c) {
        // Compressed column storage: the entries of column c are those from colptr[c] up to, but
        // not including, colptr[c + 1]. With colptr {0, 2, 3}, column 0 owns entries 0 and 1 and
        // column 1 owns entry 2.
        for (int k = a.colptr[c]; k < a.colptr[c + 1]; ++k) {
            triplets.emplace_back(a.rowind[k], c, a.values[k]);
        }
    }
    Eigen::SparseMatrix<double> A(a.rows, a.columns);
    A.setFromTriplets(triplets.begin(), triplets.end());
    // The normal equations: the x that minimises |A x - b| solves AtA x = At b. The Cholesky
    // factorisation succeeds only if AtA is positive definite, which the next check makes sure of.
    const Eigen::SparseMatrix<double> AtA = A.transpose() * A;
    Eigen::SimplicialLLT<Eigen::SparseMatrix<double>> llt(AtA);
    ASSERT_EQ(llt.info(), Eigen::Success);

    const std::size_t n = g.mesh.positions.size();
    double worst = 0.0;
    // The right-hand side and the solution each hold three blocks of n values one after another;
    // with n = 1920 the last one starts at 3840. The maps look into the solver's state without
    // copying, and the contents belong to the solve above.
    for (std::size_t block = 0; block < 3; ++block) {
        const Eigen::Map<const Eigen::VectorXd> b(s.rhs.data() + block * n, static_cast<Eigen::Index>(n));
        const Eigen::VectorXd x = llt.solve(A.transpose() * b);
        const Eigen::Map<const Eigen::VectorXd> ours(s.solution.data() + block * n, static_cast<Eigen::Index>(n));
        worst = std::max(worst, (x - ours).cwiseAbs().maxCoeff());
    }
    EXPECT_LT(worst, 1e-6); // millimetres
}

TEST(lumo, unmovedHandlesGiveBackTheRestShape)
{
    gingiva g(50, 60);
    const vectorMesh rest = g.mesh;
    deformation d(g.mesh);
    ASSERT_TRUE(d.solver.precompute(g.handles, g.anchors));
    ASSERT_TRUE(d.solver.solve(0));
    for (std::size_t v = 0; v < rest.positions.size(); ++v) {
        for (int c = 0; c < 3; ++c) {
            // Free vertices pass through the linear solve, so they are compared with a tolerance
            // and not exactly.
            EXPECT_NEAR(g.mesh.positions[v][c], rest.positions[v][c], 1e-4);
        }
    }
}

TEST(lumo, everyVertexConstrainedGivesExactlyTheGivenPositions)
{
    vectorMesh mesh = NUX::TESTING::makeGrid(5, 2.0f);
    std::vector<ulong32> all(mesh.positions.size());
    for (ulong32 v = 0; v < all.size(); ++v) {
        all[v] = v;
    }
    deformation d(mesh);
    // An empty handle list is accepted. The anchors are moved after this call and must keep their
    // new places, so solve takes anchor positions from the mesh as it stands and not from the rest
    // shape.
    ASSERT_TRUE(d.solver.precompute({}, all));
    for (auto& p : mesh.positions) {
        p = {p[0] * 1.37f + 0.1f, -p[1], p[0] * p[1] * 0.3f};
    }
    const vectorMesh given = mesh;
    ASSERT_TRUE(d.solver.solve(0));
    EXPECT_EQ(mesh.positions, given.positions);
}

TEST(lumo, precomputeAgainReusesTheFreedSystemPlace)
{
    vectorMesh mesh = NUX::TESTING::makeGrid(6, 1.0f);
    deformation d(mesh);
    ASSERT_TRUE(d.solver.precompute({35}, {0, 1, 2, 3, 4, 5}));
    ASSERT_TRUE(d.solver.precompute({30}, {0, 6, 12, 18}));
    const lumoState& s = *d.solver.state();
    // The second precompute has to release the first system and take over its slot: one entry at
    // index 0, not two. Its 36 columns are the 6 * 6 vertices.
    EXPECT_EQ(s.currentSystem, 0);
    EXPECT_EQ(s.systems.size(), 1u);
    EXPECT_EQ(s.systems[0]->columns(), 36);
}

TEST(lumo, rigidityIterationsReduceDistortion)
{
    // A strip anchored at one end and bent 90 degrees at the other.
    constexpr int along = 40;
    constexpr int across = 6;
    vectorMesh mesh;
    for (int j = 0; j < across; ++j) {
        for (int i = 0; i < along; ++i) {
            mesh.positions.push_back({float(i), float(j), 0.0f});
        }
    }
    NUX::TESTING::triangulateLattice(mesh, along, across);
    const vectorMesh rest = mesh;
    std::vector<ulong32> anchors;
    std::vector<ulong32> handles;
    for (int j = 0; j < across; ++j) {
        // Two columns at each end are constrained, which fixes the direction of the strip there
        // and not just its position.
        anchors.push_back(static_cast<ulong32>(j * along));
        anchors.push_back(static_cast<ulong32>(j * along + 1));
        handles.push_back(static_cast<ulong32>(j * along + along - 2));
        handles.push_back(static_cast<ulong32>(j * along + along - 1));
    }
    auto bend = [&](vectorMesh& m) {
        for (const ulong32 v : handles) {
            const auto p = rest.positions[v];
            // Rotate 90 degrees about the z axis through (20, 0) and lift.
            m.positions[v] = {20.0f - p[1], p[0] - 20.0f, 0.0f};
        }
    };
    // Each run starts from a fresh copy of the flat strip, and bend comes after precompute so that
    // the flat strip counts as the rest shape. The checks are EXPECT because a fatal ASSERT cannot
    // be used in a function that returns a value.
    auto deform = [&](int extraIterations) {
        vectorMesh m = rest;
        deformation d(m);
        EXPECT_TRUE(d.solver.precompute(handles, anchors));
        bend(m);
        EXPECT_TRUE(d.solver.solve(extraIterations));
        return m;
    };
    const vectorMesh linear = deform(0);
    // One extra iteration solves twice with the same rotations: same result.
    const vectorMesh once = deform(1);
    for (std::size_t v = 0; v < rest.positions.size(); ++v) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(once.positions[v][c], linear.positions[v][c], 1e-4);
        }
    }
    const vectorMesh rigid = deform(6);
    EXPECT_LT(edgeLengthDistortion(rest, rigid), edgeLengthDistortion(rest, linear));
}

// A grid with a sliver on one border edge (a corner of nearly 180 degrees,
// so that edge's cotangent weight is negative) turned rigidly by its
// outline: the rigidity iterations keep the rigid turn, every vertex on the
// turned rest shape.
TEST(lumo, rigidityIterationsKeepARigidTurnBesideAnObtuseSliver)
{
    constexpr int size = 6;
    vectorMesh mesh = NUX::TESTING::makeGrid(size, 1.0f);
    // Read before the push, the size is the index that the new vertex will get: 36.
    const ulong32 apex = static_cast<ulong32>(mesh.positions.size());
    mesh.positions.push_back({2.5f, -0.04f, 0.0f});
    // Hangs the sliver below the border edge from vertex 2 to vertex 3. The apex lies 0.04 under
    // the middle of this edge of length 1, which makes its corner about 171 degrees.
    mesh.faces.push_back({2, apex, 3});
    // Vertex and face were added by hand, so the adjacency has to be built again before the solver
    // reads the mesh.
    mesh.buildAdjacency();
    const vectorMesh rest = mesh;
    std::vector<ulong32> outline;
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i)
            if ((i == 0 || j == size - 1 || i == size - 1) && j > 0) outline.push_back(static_cast<ulong32>(j * size + i));
    const float angle = 0.5f;
    const auto turned = [&](ulong32 v) {
        const auto p = rest.positions[v];
        return std::array<float, 3>{p[0] * std::cos(angle) - p[1] * std::sin(angle),
                                    p[0] * std::sin(angle) + p[1] * std::cos(angle), p[2]};
    };
    deformation d(mesh);
    ASSERT_TRUE(d.solver.precompute(outline, {}));
    for (const ulong32 v : outline) mesh.positions[v] = turned(v);
    ASSERT_TRUE(d.solver.solve(100));
    // The apex was added last, so this covers the whole mesh.
    for (ulong32 v = 0; v <= apex; ++v) {
        const auto want = turned(v);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(mesh.positions[v][c], want[c], 1e-3) << "vertex " << v;
    }
}

TEST(lumo, objectsOnTwoThreadsAreIndependent)
{
    // Reports failure by its return value, which lets the same code run on the test's thread and
    // on others. One precompute serves five solves, each with the handle lifted further, so the
    // last lift is 5 or -10.
    auto run = [](vectorMesh& mesh, float lift) {
        lumo solver;
        solver.init();
        solver.setMesh(&mesh);
        const auto last = static_cast<ulong32>(mesh.positions.size() - 1);
        if (!solver.precompute({last}, {0, 1, 2, 3, 4, 5, 6, 7})) {
            return false;
        }
        for (int step = 1; step <= 5; ++step) {
            mesh.positions[last][2] = lift * static_cast<float>(step);
            if (!solver.solve(0)) {
                return false;
            }
        }
        return true;
    };
    // The reference results come from runs one after the other. The two lifts differ in size and
    // sign, so state shared between the threads would show up in the comparison.
    vectorMesh expectedA = NUX::TESTING::makeGrid(8, 1.0f);
    vectorMesh expectedB = NUX::TESTING::makeGrid(8, 1.0f);
    ASSERT_TRUE(run(expectedA, 1.0f));
    ASSERT_TRUE(run(expectedB, -2.0f));
    vectorMesh a = NUX::TESTING::makeGrid(8, 1.0f);
    vectorMesh b = NUX::TESTING::makeGrid(8, 1.0f);
    bool okA = false;
    bool okB = false;
    std::thread first([&] { okA = run(a, 1.0f); });
    std::thread second([&] { okB = run(b, -2.0f); });
    // The flags and meshes are written by the threads and may be read only after both joins.
    first.join();
    second.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
    for (std::size_t v = 0; v < a.positions.size(); ++v) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(a.positions[v][c], expectedA.positions[v][c], 1e-6);
            EXPECT_NEAR(b.positions[v][c], expectedB.positions[v][c], 1e-6);
        }
    }
}

TEST(lumo, failedFactorisationLeavesTheMeshUntouched)
{
    vectorMesh mesh = NUX::TESTING::makeGrid(4, 1.0f);
    // Vertex 16 belongs to no face and is neither handle nor anchor, so nothing determines its
    // position and the system has no unique solution.
    mesh.positions.push_back({9.0f, 9.0f, 9.0f}); // an isolated, free vertex
    mesh.buildAdjacency();
    deformation d(mesh);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(d.solver.precompute({15}, {0, 1, 2, 3}));
    mesh.positions[15][2] = 3.0f;
    // Copied after the handle moved, so the final comparison shows that the refused solve wrote
    // nothing.
    const vectorMesh before = mesh;
    EXPECT_FALSE(d.solver.solve(0));
    const std::string out = testing::internal::GetCapturedStdout();
    // The test depends on this wording of the message on standard output.
    EXPECT_NE(out.find("factorATA, false, rc"), std::string::npos) << out;
    EXPECT_EQ(mesh.positions, before.positions);
}

TEST(lumo, rejectsBadCallsWithoutTouchingTheMesh)
{
    vectorMesh mesh = NUX::TESTING::makeGrid(4, 1.0f);
    const vectorMesh before = mesh;
    testing::internal::CaptureStdout();
    {
        lumo uninitialised; // calls without init are refused, not crashes
        uninitialised.setMesh(&mesh);
        EXPECT_FALSE(uninitialised.precompute({0}, {1}));
        EXPECT_FALSE(uninitialised.solve(0));
    }
    deformation d(mesh);
    EXPECT_FALSE(d.solver.solve(0));                 // before any precompute
    // A 4 x 4 grid has the vertices 0 to 15, so 16 is the first index out of range.
    EXPECT_FALSE(d.solver.precompute({16}, {0}));    // not a vertex
    // A valid precompute comes first, so that the next solve can be refused only for its negative
    // iteration count.
    ASSERT_TRUE(d.solver.precompute({15}, {0, 1, 2, 3}));
    EXPECT_FALSE(d.solver.solve(-1));
    vectorMesh empty;
    d.solver.setMesh(&empty);
    EXPECT_FALSE(d.solver.precompute({}, {}));
    d.solver.setMesh(nullptr);
    EXPECT_FALSE(d.solver.precompute({}, {}));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mesh.positions, before.positions);
}

} // namespace
