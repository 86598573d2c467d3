#include "cadengine/gwCutToothBorderStitchingFunctor.h"
#include "cadengine/multipleBorderStitchingFunctor.h"
#include "tests/cadengine/cadTestMeshes.h"

#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/meshDistance.h"
#include "engine_types/mesh/algo/selfIntersections.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using cadTestMeshes::audit;
using NUX::ulong32;
using NUX::CADENGINE::gwCutToothBorderStitchingFunctor;
using NUX::CADENGINE::multipleBorderStitchingFunctor;
using NUX::MESH::editMesh;
using NUX::MESH::EDITING::editMeshNode;
namespace HF = NUX::MESH::ALGO::HOLEFILLING;
namespace fx = NUX::fixtures;
using P = NUX::MATH::point3<float>;
using curve = std::vector<P>;

namespace {

std::size_t loopCount(editMeshNode& node)
{
    std::vector<std::vector<ulong32>> loops;
    HF::trivialHoleFilling(node, loops);
    return loops.size();
}

// Teeth cut out of the arch along their labels, with their outlines: the
// cut border of each tooth, smoothed along itself and settled onto the arch
// as an outline drawn there would be. Only teeth whose holes stay apart are
// cut (touching neighbours would share one hole), and none whose cut pinches
// the border at a vertex (coarse sampling).
struct cutArch {
    fx::archFixture arch;
    editMeshNode full, gum;
    std::vector<curve> outlines;
    std::vector<int> fdi; // the tooth of each outline
    std::size_t openBorders = 0;
};

cutArch cutEveryOtherTooth(fx::archKind kind)
{
    cutArch c;
    fx::archParams p;
    p.kind = kind;
    p.targetTriangles = 30000;
    c.arch = fx::archGenerator(p).arch(fx::jaw::lower);
    c.openBorders = kind == fx::archKind::scan ? 1 : 0;
    c.full = cadTestMeshes::fromFixture(c.arch.mesh);
    for (ulong32 v = 0; v < c.full.getEditMesh()->vn(); ++v) c.full.vCol(v) = {230, 140, 150, 255};
    std::vector<int> fdi;
    for (std::size_t i = 0; i < c.arch.teeth.size(); i += 2) {
        std::vector<int> more = fdi;
        more.push_back(c.arch.teeth[i].fdi);
        editMeshNode cut = cadTestMeshes::cutTeeth(c.arch, more);
        if (audit(cut).nonManifoldVertices != 0 || loopCount(cut) != c.openBorders + more.size()) continue;
        fdi = more;
    }
    c.gum = cadTestMeshes::cutTeeth(c.arch, fdi);
    for (ulong32 v = 0; v < c.gum.getEditMesh()->vn(); ++v) c.gum.vCol(v) = c.full.vCol(v);

    // Each tooth's hole: the loop whose vertices touch that tooth's faces.
    std::vector<std::vector<int>> labelsAt(c.arch.mesh.vertices.size());
    for (std::size_t f = 0; f < c.arch.mesh.faces.size(); ++f)
        for (ulong32 v : c.arch.mesh.faces[f]) labelsAt[v].push_back(c.arch.mesh.labels[f]);
    std::vector<std::vector<ulong32>> loops;
    HF::trivialHoleFilling(c.gum, loops);
    const NUX::MESH::ALGO::DISTANCE::meshDistance surface(*c.full.getEditMesh());
    for (int tooth : fdi)
        for (const auto& loop : loops) {
            const auto touches = std::count_if(loop.begin(), loop.end(), [&](ulong32 v) {
                return std::find(labelsAt[v].begin(), labelsAt[v].end(), tooth) != labelsAt[v].end();
            });
            if (2 * std::size_t(touches) < loop.size()) continue;
            curve outline;
            for (ulong32 v : loop) outline.push_back(c.gum.getEditMesh()->vPos(v));
            for (int pass = 0; pass < 3; ++pass) {
                const curve before = outline;
                for (std::size_t k = 0; k < outline.size(); ++k)
                    outline[k] = (before[(k + before.size() - 1) % before.size()] + before[k] * 2.0f +
                                  before[(k + 1) % before.size()]) *
                                 0.25f;
            }
            for (P& q : outline) {
                ulong32 face = 0;
                surface.closestPoint(P(q), q, face);
            }
            c.outlines.push_back(outline);
            c.fdi.push_back(tooth);
        }
    return c;
}

// Largest distance of the patch's vertices from the quadric height field
// fitted, in the frame of the border's best plane, through the patch's border.
float offSmoothSurface(editMeshNode& patch)
{
    const editMesh& m = *patch.getEditMesh();
    std::vector<std::vector<ulong32>> loops;
    HF::trivialHoleFilling(patch, loops);
    if (loops.size() != 1) return 1e30f;
    std::vector<Eigen::Vector3d> border;
    for (ulong32 v : loops[0]) border.emplace_back(m.vPos(v).x, m.vPos(v).y, m.vPos(v).z);
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    for (const auto& b : border) centre += b;
    centre /= double(border.size());
    Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
    for (const auto& b : border) cov += (b - centre) * (b - centre).transpose();
    const Eigen::Matrix3d axes = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(cov).eigenvectors();
    auto local = [&](const Eigen::Vector3d& q) { return Eigen::Vector3d(axes.transpose() * (q - centre)); };
    auto terms = [](const Eigen::Vector3d& l) {
        Eigen::Matrix<double, 1, 6> r;
        r << 1, l.y(), l.z(), l.y() * l.y(), l.y() * l.z(), l.z() * l.z();
        return r;
    };
    Eigen::MatrixXd a(border.size(), 6);
    Eigen::VectorXd h(border.size());
    for (std::size_t i = 0; i < border.size(); ++i) {
        const Eigen::Vector3d l = local(border[i]);
        a.row(Eigen::Index(i)) = terms(l);
        h(Eigen::Index(i)) = l.x(); // axis 0: the smallest spread, the plane's normal
    }
    const Eigen::VectorXd k = a.colPivHouseholderQr().solve(h);
    double worst = 0;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        const Eigen::Vector3d l = local({m.vPos(v).x, m.vPos(v).y, m.vPos(v).z});
        worst = std::max(worst, std::abs(l.x() - (terms(l) * k)(0)));
    }
    return float(worst);
}

// How far the patch overshoots its border, in the frame of the border's best
// plane: beyond the border's own spread off that plane, or beyond its
// farthest reach from its centre within the plane. A cap that follows its
// rim smoothly does neither.
float overshoot(editMeshNode& patch)
{
    const editMesh& m = *patch.getEditMesh();
    std::vector<std::vector<ulong32>> loops;
    HF::trivialHoleFilling(patch, loops);
    if (loops.size() != 1) return 1e30f;
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    auto at = [&](ulong32 v) { return Eigen::Vector3d(m.vPos(v).x, m.vPos(v).y, m.vPos(v).z); };
    for (ulong32 v : loops[0]) centre += at(v);
    centre /= double(loops[0].size());
    Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
    for (ulong32 v : loops[0]) cov += (at(v) - centre) * (at(v) - centre).transpose();
    const Eigen::Vector3d normal = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(cov).eigenvectors().col(0);
    double low = 0, high = 0, reach = 0;
    for (ulong32 v : loops[0]) {
        const Eigen::Vector3d d = at(v) - centre;
        low = std::min(low, d.dot(normal));
        high = std::max(high, d.dot(normal));
        reach = std::max(reach, (d - normal * d.dot(normal)).norm());
    }
    double worst = 0;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        const Eigen::Vector3d d = at(v) - centre;
        const double h = d.dot(normal), r = (d - normal * h).norm();
        worst = std::max({worst, h - high, low - h, r - reach});
    }
    return float(worst);
}

// Largest distance of the points from the closed polyline.
float farthestFrom(const curve& points, const curve& outline)
{
    float worst = 0;
    for (const P& p : points) {
        float best = 1e30f;
        for (std::size_t k = 0; k < outline.size(); ++k) {
            const P a = outline[k], ab = outline[(k + 1) % outline.size()] - a;
            const float t = std::clamp((p - a).dot(ab) / std::max(ab.dot(ab), 1e-12f), 0.0f, 1.0f);
            best = std::min(best, p.distance(a + ab * t));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

} // namespace

// Every tooth hole is stitched to its outline and patched: the gum ends with
// only its outer border open (scan) or closed (model), manifold and oriented,
// every vertex in the gum's colour; the gum with holes has every hole open
// again; no patch overshoots its rim and each border curve runs along its
// outline.
TEST(gumHoleFilling, patchesAndStitchesEveryToothHoleOfCutArches)
{
    for (const auto kind : {fx::archKind::scan, fx::archKind::model}) {
        SCOPED_TRACE(int(kind));
        cutArch c = cutEveryOtherTooth(kind);
        ASSERT_GE(c.outlines.size(), 4u);
        multipleBorderStitchingFunctor fill;
        fill.tolerance = 2.0f;
        editMeshNode gum, holed;
        std::vector<editMeshNode> patches;
        std::vector<curve> borders;
        EXPECT_EQ(fill(c.gum, c.outlines, {0, -1, 0}, c.full, gum, holed, patches, borders, 0.2f, nullptr),
                  HF::HOLE_FILLING_OK);
        ASSERT_EQ(patches.size(), c.outlines.size());
        ASSERT_EQ(borders.size(), c.outlines.size());

        const auto a = audit(gum);
        EXPECT_EQ(loopCount(gum), c.openBorders);
        EXPECT_EQ(a.nonManifoldEdges + a.misorientedEdges + a.nonManifoldVertices, 0u);
        EXPECT_EQ(a.components, 1u);
        EXPECT_EQ(loopCount(holed), c.openBorders + c.outlines.size());
        for (ulong32 v = 0; v < gum.getEditMesh()->vn(); ++v)
            ASSERT_EQ(gum.vCol(v), (NUX::MESH::vertexColor{230, 140, 150, 255}));

        for (std::size_t i = 0; i < patches.size(); ++i) {
            SCOPED_TRACE(i);
            const auto pa = audit(patches[i]);
            EXPECT_EQ(loopCount(patches[i]), 1u);
            EXPECT_EQ(pa.nonManifoldEdges + pa.misorientedEdges + pa.nonManifoldVertices, 0u);
            EXPECT_LT(overshoot(patches[i]), 0.05f);
            ASSERT_GE(borders[i].size(), c.outlines[i].size());
            EXPECT_LT(farthestFrom(borders[i], c.outlines[i]), 1.0f);
        }
    }
}

// The cut teeth then fit the filled gum: each stitched between its outline
// and the gum's border curve ends with one open border, along that curve.
TEST(gumHoleFilling, cutTeethFitTheFilledGum)
{
    cutArch c = cutEveryOtherTooth(fx::archKind::model);
    multipleBorderStitchingFunctor fill;
    fill.tolerance = 2.0f;
    editMeshNode gum;
    std::vector<curve> borders;
    fill(c.gum, c.outlines, {0, -1, 0}, c.full, gum, borders, 0.2f, nullptr);
    ASSERT_EQ(borders.size(), c.outlines.size());
    for (std::size_t i = 0; i < c.outlines.size(); ++i) {
        SCOPED_TRACE(c.fdi[i]);
        fx::fixtureMesh crown;
        crown.vertices = c.arch.mesh.vertices;
        for (std::size_t f = 0; f < c.arch.mesh.faces.size(); ++f)
            if (c.arch.mesh.labels[f] == c.fdi[i]) crown.faces.push_back(c.arch.mesh.faces[f]);
        crown.removeUnusedVertices();
        gwCutToothBorderStitchingFunctor stitch;
        stitch.tolerance = 1.0f;
        editMeshNode tooth;
        stitch(cadTestMeshes::fromFixture(crown), c.outlines[i], borders[i], 0.2f, tooth);
        std::vector<std::vector<ulong32>> loops;
        HF::trivialHoleFilling(tooth, loops);
        ASSERT_EQ(loops.size(), 1u);
        curve open;
        for (ulong32 v : loops[0]) open.push_back(tooth.getEditMesh()->vPos(v));
        EXPECT_LT(farthestFrom(open, borders[i]), 0.05f);
        const auto a = audit(tooth);
        EXPECT_EQ(a.nonManifoldEdges + a.misorientedEdges + a.nonManifoldVertices, 0u);
    }
}

// Outlines without a hole of their own are skipped, holes without an outline
// stay open, and a gum without any hole is only cleaned up.
TEST(gumHoleFilling, outlinesWithoutTheirHoleAreSkipped)
{
    cutArch c = cutEveryOtherTooth(fx::archKind::scan);
    ASSERT_GE(c.outlines.size(), 4u);
    multipleBorderStitchingFunctor fill;
    fill.tolerance = 2.0f;
    const ulong32 fn = c.gum.getEditMesh()->liveFn();

    // The first outline moved off the arch, the second left out: the first
    // stitches nothing, the second hole stays open, the others are filled.
    std::vector<curve> outlines = c.outlines;
    for (P& p : outlines[0]) p.z += 30;
    outlines.erase(outlines.begin() + 1);
    editMeshNode gum, holed;
    std::vector<editMeshNode> patches;
    std::vector<curve> borders;
    fill(c.gum, outlines, {0, -1, 0}, c.full, gum, holed, patches, borders, 0.2f, nullptr);
    EXPECT_EQ(patches.size(), outlines.size() - 1);
    ASSERT_EQ(borders.size(), outlines.size());
    EXPECT_TRUE(borders[0].empty());
    EXPECT_EQ(loopCount(gum), c.openBorders + 2); // both teeth's holes
    const auto a = audit(gum);
    EXPECT_EQ(a.nonManifoldEdges + a.misorientedEdges + a.nonManifoldVertices, 0u);
    EXPECT_EQ(c.gum.getEditMesh()->liveFn(), fn); // the input is untouched

    // No outlines: nothing stitched or filled.
    borders = {{P{0, 0, 0}}};
    fill(c.gum, {}, {0, -1, 0}, c.full, gum, holed, patches, borders, 0.2f, nullptr);
    EXPECT_TRUE(patches.empty());
    EXPECT_TRUE(borders.empty());
    EXPECT_EQ(gum.getEditMesh()->liveFn(), fn);
    EXPECT_EQ(loopCount(gum), c.openBorders + c.outlines.size());

    // A closed gum has no border loop for any outline.
    editMeshNode closed = cadTestMeshes::fromFixture(fx::archGenerator(fx::archParams{}).arch(fx::jaw::lower).mesh);
    fill(closed, c.outlines, {0, -1, 0}, closed, gum, holed, patches, borders, 0.2f, nullptr);
    EXPECT_TRUE(patches.empty());
    ASSERT_EQ(borders.size(), c.outlines.size());
    for (const auto& b : borders) EXPECT_TRUE(b.empty());
    EXPECT_EQ(loopCount(gum), 0u);
}

// One hole in a dome-shaped disc: one patch, one border curve on the
// outline, and the gum with holes has exactly that hole open again.
TEST(gumHoleFilling, singleHoleOfADisc)
{
    auto dome = [](float x, float y) { return std::sqrt(144.0f - x * x - y * y) - 12.0f; };
    editMeshNode disc = cadTestMeshes::disc(16, dome);
    cadTestMeshes::cutCentre(disc, 16);
    curve outline;
    for (int i = 0; i < 24; ++i) {
        const float a = 2 * 3.14159265f * float(i) / 24.0f, x = 1.7f * std::cos(a), y = 1.7f * std::sin(a);
        outline.push_back({x, y, dome(x, y)});
    }
    multipleBorderStitchingFunctor fill;
    editMeshNode gum, holed;
    std::vector<editMeshNode> patches;
    std::vector<curve> borders;
    EXPECT_EQ(fill(disc, {outline}, {0, 0, -1}, disc, gum, holed, patches, borders, 0.2f, nullptr),
              HF::HOLE_FILLING_OK);
    ASSERT_EQ(patches.size(), 1u);
    ASSERT_EQ(borders.size(), 1u);
    EXPECT_LT(farthestFrom(borders[0], outline), 0.3f);
    EXPECT_EQ(loopCount(gum), 1u);
    EXPECT_TRUE(audit(gum).isCleanManifold());
    EXPECT_EQ(loopCount(holed), 2u);
    EXPECT_LT(offSmoothSurface(patches[0]), 0.1f);
}

// Settling the stitched border onto the reference moves the hole's border
// vertices (here 2 micrometres down, onto a reference just below the gum);
// where another sheet lies just under the faces round the hole, as the far
// side of a narrow slit between two teeth does, the move must not make the
// gum cross it. The faces round the hole keep crossing nothing, and the
// border vertices away from that sheet still settle onto the reference.
TEST(gumHoleFilling, settlingTheBorderFoldsNoFaceIntoASheetBelow)
{
    editMeshNode disc = cadTestMeshes::disc(16);
    cadTestMeshes::cutCentre(disc, 16);
    // The sheet: a triangle 1 micrometre under the faces from the hole
    // (radius 2) to the outer ring (radius 10), where a border moved 2
    // micrometres down tilts them through it.
    editMesh& m = *disc.getEditMesh();
    const ulong32 a = m.addVertex({5.0f, -0.6f, -0.001f}), b = m.addVertex({7.0f, -0.6f, -0.001f}),
                  c = m.addVertex({6.0f, 0.6f, -0.001f});
    m.addTriFace(a, b, c);
    m.computeEVEF();
    ASSERT_TRUE(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(m).empty());
    const editMeshNode reference = cadTestMeshes::disc(16, [](float, float) { return -0.002f; });
    curve outline;
    for (ulong32 i = 1; i <= 16; ++i) outline.push_back(m.vPos(i));
    multipleBorderStitchingFunctor fill;
    editMeshNode gum, holed;
    std::vector<editMeshNode> patches;
    std::vector<curve> borders;
    ASSERT_EQ(fill(disc, {outline}, {0, 0, -1}, reference, gum, holed, patches, borders, 0.2f, nullptr),
              HF::HOLE_FILLING_OK);
    ASSERT_EQ(patches.size(), 1u);
    ASSERT_EQ(borders.size(), 1u);
    EXPECT_TRUE(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(*holed.getEditMesh()).empty());
    EXPECT_TRUE(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(*gum.getEditMesh()).empty());
    std::size_t settled = 0;
    for (const P& q : borders[0]) settled += std::fabs(q.z + 0.002f) < 1e-5f ? 1 : 0;
    EXPECT_GE(settled, borders[0].size() / 2);
}
