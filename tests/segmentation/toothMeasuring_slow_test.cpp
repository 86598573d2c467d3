// Tooth measuring held to ground truth: crowns of the fixture arches at
// scan density, cut along their true margins, against the same sections
// evaluated on the generator's ideal crowns.
#include "segmentation/toothMeasuring.h"

#include "segmentation/toothDimensionDescriptor.h"
#include "engine_types/mesh/algo/meshDistance.h"
#include "testing/archGenerator.h"
#include "testing/crownFixture.h"
#include "tests/segmentation/testShapes.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace segtest;

namespace {

using namespace NUX::fixtures;

// The fixture's world is z up; the jaw frame here is y up.
point3f yUp(const vec3& v) { return point3f{float(v.x), float(v.z), float(-v.y)}; }

editMeshNode crownNode(const fixtureMesh& mesh, const std::vector<int>* labels = nullptr, int label = 0)
{
    editMeshNode node;
    auto& m = *node.getEditMesh();
    std::vector<NUX::ulong32> map(mesh.vertices.size(), 0xFFFFFFFFu);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (labels && (*labels)[f] != label)
            continue;
        NUX::ulong32 v[3];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t i = mesh.faces[f][k];
            if (map[i] == 0xFFFFFFFFu)
                map[i] = m.addVertex(yUp(mesh.vertex(i)));
            v[k] = map[i];
        }
        m.addTriFace(v[0], v[1], v[2]);
    }
    return node;
}

// The measuring frame of a tooth: rows x vestibular to lingual, then the
// image of the jaw axis.
matrix4f trueFrame(const toothTruth& t, int jawIndex)
{
    const point3f lingual = -yUp(t.buccal);
    const point3f occlusal = yUp(t.occlusal);
    const point3f up = jawIndex == 0 ? -occlusal : occlusal;
    const point3f rows[3] = {lingual, up, lingual.cross(up)};
    matrix4f M = matrix4f::identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            M(r, c) = rows[r][c];
    return M;
}

} // namespace

// Every crown of both arches alone at 0.4, 0.2 and 0.1 mm edges, cut along its
// true margin and measured in its true frame, against the same measure taken
// on the ideal crown (sections through the entry point of the line through
// the box centre). At scan density (0.2 mm and finer) every width and height
// lies within 0.05 mm of the truth, and the error falls as the mesh gets
// finer. At 0.1 mm the bounding-plane search dominates: it stops inside the
// section, each of the two planes short by less than its last step (0.0098
// mm), so a size comes out short by 0.008 mm on average and 0.016 at most,
// and the mesh itself adds at most 0.015 either way. A search stopping a
// halving early gives 0.018 and 0.035.
TEST(toothMeasuring, crownsAtScanDensityMatchTheIdealSections)
{
    archParams params;
    params.seed = 7;
    params.gridStep = 2.0; // the arches serve only for their teeth's frames
    const archGenerator g(params);
    constexpr double edges[] = {0.4, 0.2, 0.1};
    double worst[3] = {0, 0, 0}, mean[3] = {0, 0, 0};
    // At 0.1 mm: truth minus measure, over every width and height.
    double shortMean = 0, shortMin = 1e9, shortMax = -1e9;
    int measured = 0;
    for (const jaw which : {jaw::upper, jaw::lower}) {
        const int jawIndex = which == jaw::upper ? 0 : 1;
        const archFixture arch = g.arch(which);
        for (const toothTruth& t : arch.teeth) {
            SCOPED_TRACE(t.fdi);
            const matrix4f M = trueFrame(t, jawIndex);
            for (int e = 0; e < 3; ++e) {
                SCOPED_TRACE(edges[e]);
                const crownFixture c = g.crown(which, t.fdi, edges[e]);
                toothDimensionDescriptor d;
                ASSERT_TRUE(computeToothDimensions(jawIndex, crownNode(c.mesh), M, d));
                const std::pair<const toothDimensionDescriptor::dimensionType*, const crownSideSizes*> sides[] = {
                    {&d.vestibular, &c.buccal}, {&d.lingual, &c.lingual}};
                for (const auto& [side, truth] : sides) {
                    const double shortfalls[] = {truth->width - side->Width, truth->height - side->Height};
                    for (double s : shortfalls) {
                        const double err = std::abs(s);
                        worst[e] = std::max(worst[e], err);
                        mean[e] += err;
                        if (edges[e] <= 0.2) {
                            EXPECT_LT(err, 0.05) << "width " << side->Width << " vs " << truth->width << ", height "
                                                 << side->Height << " vs " << truth->height;
                        }
                        if (e == 2) {
                            shortMean += s;
                            shortMin = std::min(shortMin, s);
                            shortMax = std::max(shortMax, s);
                        }
                    }
                }
            }
            ++measured;
        }
    }
    ASSERT_GT(measured, 20);
    for (int e = 0; e < 3; ++e) {
        mean[e] /= 4.0 * measured;
        std::printf("edge %.1f: mean error %.4f, worst %.4f\n", edges[e], mean[e], worst[e]);
    }
    shortMean /= 4.0 * measured;
    std::printf("edge 0.1: shortfall mean %.4f, from %.4f to %.4f\n", shortMean, shortMin, shortMax);
    EXPECT_LT(mean[1], mean[0]);
    EXPECT_LT(mean[2], mean[1]);
    EXPECT_LT(worst[2], worst[0]);
    EXPECT_GT(shortMin, -0.02);
    EXPECT_LT(shortMax, 0.025);
    EXPECT_LT(shortMean, 0.013);
}


// The facing frame comes from the two mesio-distal points the user places on a
// crown, here where the fixture's contact points land on the crown's mesh (the
// closest surface points). Its truth comes from the fixture alone: the
// horizontal normal of the chord between the true contact points, on the side
// of the tooth's buccal axis. Crowns whose two points lie less than 3 mm apart
// in the occlusal plane have no well-defined facing and are skipped (none in
// these arches). At scan density the frame lies within 0.25 degrees of that
// normal (0.05 at most) and within 3 degrees of the buccal axis itself (the contacts sit
// where the neighbours meet, so their chord is not quite square to the
// crown's own axis: 2.7 degrees at most), and the error falls as the mesh
// gets finer.
TEST(toothMeasuring, facingFrameFromPointsPlacedOnTheCrownMatchesTheIdealFrame)
{
    using NUX::MESH::ALGO::DISTANCE::meshDistance;
    archParams params;
    params.seed = 7;
    params.gridStep = 2.0;
    const archGenerator g(params);
    constexpr double edges[] = {0.4, 0.2, 0.1};
    double worst[3] = {0, 0, 0}, mean[3] = {0, 0, 0}, worstAxis = 0;
    int measured = 0;
    for (const jaw which : {jaw::upper, jaw::lower}) {
        const archFixture arch = g.arch(which);
        // The jaw frame's origin lies inside the arch.
        vec3 centre;
        for (const toothTruth& t : arch.teeth)
            centre += t.centre / double(arch.teeth.size());
        for (const toothTruth& t : arch.teeth) {
            SCOPED_TRACE(t.fdi);
            const point3f a = yUp(t.mesialContact), b = yUp(t.distalContact);
            if (std::hypot(a.x - b.x, a.z - b.z) < 3.0)
                continue;
            point3f buccal = yUp(t.buccal);
            buccal.y = 0.0f;
            buccal.normalize();
            point3f truth = point3f{a.z - b.z, 0.0f, b.x - a.x}.normalized();
            if (truth.dot(buccal) < 0.0f)
                truth = -truth;
            for (int e = 0; e < 3; ++e) {
                SCOPED_TRACE(edges[e]);
                const crownFixture c = g.crown(which, t.fdi, edges[e]);
                const editMeshNode node = crownNode(c.mesh);
                const meshDistance surface(*node.getEditMesh());
                point3f pa, pb;
                NUX::ulong32 face = 0;
                ASSERT_TRUE(surface.closestPoint(a, pa, face));
                ASSERT_TRUE(surface.closestPoint(b, pb, face));
                const point3f shift = yUp(vec3{} - centre);
                point3f facing;
                const matrix4f M = computeOutwardFacingRotation(pa + shift, pb + shift, facing);
                const double err = angleDegrees(facing, truth);
                const double axisErr = angleDegrees(facing, buccal);
                worst[e] = std::max(worst[e], err);
                mean[e] += err;
                if (edges[e] <= 0.2) {
                    EXPECT_LT(err, 0.25);
                    EXPECT_LT(axisErr, 3.0);
                    worstAxis = std::max(worstAxis, axisErr);
                }
                EXPECT_LT(angleDegrees(M.transformVector({1, 0, 0}), facing), 0.01);
            }
            ++measured;
        }
    }
    ASSERT_GT(measured, 20);
    for (int e = 0; e < 3; ++e) {
        mean[e] /= measured;
        std::printf("facing, edge %.1f: mean error %.4f deg, worst %.4f deg\n", edges[e], mean[e], worst[e]);
    }
    std::printf("facing against the buccal axis at scan density: worst %.4f deg\n", worstAxis);
    EXPECT_LT(mean[1], mean[0]);
    EXPECT_LT(mean[2], mean[1]);
}
