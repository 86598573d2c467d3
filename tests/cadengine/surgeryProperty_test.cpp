// Every surgery operation over a family of random small meshes: afterwards the
// patched (or rebuilt) adjacency equals the adjacency rebuilt from the faces,
// and the surface stays manifold and oriented.
#include "cadengine/edgeFlipOptimizeValence.h"
#include "cadengine/retriangulation.h"
#include "cadengine/shortEdgeCollapse.h"
#include "cadengine/slicingComputation.h"
#include "cadengine/splitMeshWithPlaneFunctor.h"
#include "cadengine/valenceCleanup.h"
#include "surgeryMeshes.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace surgery_test;
using namespace NUX::CADENGINE;

namespace {

// Picks the shape by seed % 3: an open jittered grid, a medium closed sphere or a coarser one.
// About one face in seven then gets a spike, outwards for odd seeds and inwards for even ones, so
// valence-3 vertices are usually present. The seed also drives the jitter.
editMesh randomMesh(unsigned seed)
{
    std::mt19937 rng(seed);
    editMesh m;
    switch (seed % 3) {
    case 0: m = gridMesh(4 + int(rng() % 5), 3 + int(rng() % 5), 0.3f, seed); break;
    case 1: m = sphereMesh(5 + int(rng() % 4), 6 + int(rng() % 5), 2.0f, 0.06f, seed); break;
    default: m = sphereMesh(4 + int(rng() % 3), 5 + int(rng() % 3), 1.5f, 0.1f, seed); break;
    }
    std::vector<ulong32> spikes;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (rng() % 7 == 0) spikes.push_back(f);
    addSpikes(m, spikes, seed % 2 ? 0.2f : -0.2f);
    return m;
}

// The text in what names the operation and seed, which is enough to find the failing run again.
void expectSound(const editMesh& m, const std::string& what)
{
    EXPECT_EQ(adjacencyFault(m), "") << what;
    EXPECT_TRUE(manifoldOriented(m)) << what;
    EXPECT_TRUE(m.checkMeshState()) << what;
}

} // namespace

TEST(SurgeryProperty, AdjacencyInvariantOverRandomMeshes)
{
    using operation = std::function<void(editMeshNode&, std::mt19937&)>;
    // Each entry changes the given node in place and draws its parameters from the given
    // generator, so a new operation needs just a name and a function here.
    const std::vector<std::pair<std::string, operation>> operations{
        {"collapse",
         [](editMeshNode& n, std::mt19937& rng) {
             NUX::MESH::ALGO::CLEANING::edgeCollapseFunctor any;
             editMesh& m = *n.getEditMesh();
             // The length argument runs from 0.2 to 0.9 in steps of 0.1, and the mask admits every
             // vertex.
             collapseShortEdges(any, m, std::vector<std::uint8_t>(m.vn(), 1), 0.2f + float(rng() % 8) * 0.1f,
                                rng() % 2 == 0);
         }},
        {"valence3",
         [](editMeshNode& n, std::mt19937&) {
             removeValence3Vertices(n, std::vector<std::uint8_t>(n.vn(), 1));
         }},
        {"plane",
         [](editMeshNode& n, std::mt19937& rng) {
             std::uniform_real_distribution<float> d(-1, 1);
             // The splitter takes separate input and output nodes, so the input is kept in a copy
             // while n receives the result.
             const editMeshNode in = n;
             std::vector<ulong32> indices;
             splitMeshWithPlaneFunctor split;
             split.cutBorder = rng() % 2 == 0;
             split(in, NUX::MATH::plane3<float>(point3f(d(rng), d(rng), d(rng)).normalized(), d(rng)), n, indices);
         }},
        {"levels",
         [](editMeshNode& n, std::mt19937& rng) {
             std::uniform_real_distribution<float> d(-2, 2);
             const editMeshNode in = n;
             // The levels are left unsorted and may lie close together or miss the mesh, so the
             // cut must not depend on their order.
             std::vector<float> levels{d(rng), d(rng), d(rng), d(rng)};
             std::vector<ulong32> indices;
             splitMeshWithPlaneFunctor()(in, NUX::MATH::plane3<float>(point3f(0.3f, 1, 0.2f).normalized(), 0), levels,
                                         n, indices);
         }},
        {"slicing",
         [](editMeshNode& n, std::mt19937& rng) {
             std::vector<std::uint8_t> flags;
             point3f axis(0, 0, 0);
             axis[int(rng() % 3)] = 1;
             // The start of -3 lies below every mesh of the family, the lowest being a sphere of
             // radius 2 with small spikes. The step is 0.25, 0.5, 0.75 or 1.
             slicing()(n, axis, 0.25f + float(rng() % 4) * 0.25f, -3.0f, flags, 2, u"");
             n.getEditMesh()->compactFaces();
         }},
        {"flip",
         [](editMeshNode& n, std::mt19937&) {
             edgeFlipOptimizeValence flip;
             flip.optimizeValence(n, {});
             flip.optimizeValenceLt5(n);
         }},
        {"split",
         [](editMeshNode& n, std::mt19937& rng) {
             editMesh& m = *n.getEditMesh();
             std::vector<ulong32> edges;
             std::vector<point3f> points;
             // Edges and midpoints are gathered before the split changes the mesh. The two lists
             // run in parallel: points[i] belongs to edges[i].
             for (ulong32 e = 0; e < m.en(); ++e)
                 if (rng() % 6 == 0) {
                     edges.push_back(e);
                     points.push_back((m.vPos(m.E2V(e, 0)) + m.vPos(m.E2V(e, 1))) * 0.5f);
                 }
             std::vector<ulong32> created;
             splitEdgesAndRetriangulate(edges, points, n, created);
         }},
    };
    for (unsigned seed = 1; seed <= 15; ++seed) {
        const editMesh source = randomMesh(seed);
        for (const auto& [name, run] : operations) {
            // The generator depends just on the seed and the length of the name, so adding an
            // entry leaves the other runs as they were. For slicing with seed 2 it starts from 2 *
            // 31 + 7 = 69.
            std::mt19937 rng(seed * 31 + unsigned(name.size()));
            // A fresh node for each operation keeps one result from becoming the input of the
            // next.
            editMeshNode node = nodeOf(source);
            run(node, rng);
            expectSound(*node.getEditMesh(), name + " seed " + std::to_string(seed));
        }
    }
}
