// The small members of the shrink-wrap computation.
#include "clear_aligner/shellVolume.h"
#include "clear_aligner/shrinkWrapping.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "engine_types/system/callBack.h"
#include "framework_types/cadEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <unistd.h>

namespace {

using NUX::CADENGINE::shrinkWrappingComputation;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

struct probe : shrinkWrappingComputation {
    using shrinkWrappingComputation::computeBoundaryVMask;
    using shrinkWrappingComputation::extractSurfaceFromVMask;
    using shrinkWrappingComputation::getDisplacementVector;
    using shrinkWrappingComputation::smoothStep;
    using shrinkWrappingComputation::smoothStepOpt;
};

// Two triangles of a unit square at height y = 0 plus a third one above.
editMeshNode strip()
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    m.addVertex({0, 0, 0});
    m.addVertex({1, 0, 0});
    m.addVertex({1, 0, 1});
    m.addVertex({0, 0, 1});
    m.addVertex({0, 2, 0});
    m.addTriFace(0, 1, 2);
    m.addTriFace(0, 2, 3);
    m.addTriFace(0, 4, 1);
    m.computeEVEF();
    return n;
}

TEST(shrinkWrappingSmall, smoothStepsAndDisplacement)
{
    probe p;
    for (float x : {-1.0f, 0.0f}) {
        EXPECT_EQ(p.smoothStepOpt(2, 0.5f, x), 0);
        EXPECT_EQ(p.smoothStep(2, 0.5f, x), 1);
    }
    for (float x : {2.0f, 3.0f}) {
        EXPECT_EQ(p.smoothStepOpt(2, 0.5f, x), 1);
        EXPECT_EQ(p.smoothStep(2, 0.5f, x), 0);
    }
    EXPECT_FLOAT_EQ(p.smoothStepOpt(2, 0.5f, 1), 0.5f);
    EXPECT_FLOAT_EQ(p.smoothStep(2, 0.5f, 1), 0.5f);
    float mag = 0;
    point3<float> d;
    p.getDisplacementVector({0, 0, 1}, 2, 3, 0.5f, 2, 1, mag, d);
    EXPECT_FLOAT_EQ(mag, 3.0f);
    EXPECT_FLOAT_EQ(d.z, 3.0f);
}

TEST(shrinkWrappingSmall, maskedFacesBordersAndTheCutPlane)
{
    editMeshNode n = strip();
    probe p;
    std::vector<std::uint8_t> mask{1, 0, 1, 0, 0};
    std::vector<unsigned> faces{9};
    p.extractSurfaceFromVMask(n, mask, 1, faces);
    EXPECT_EQ(faces, (std::vector<unsigned>{0, 1, 2})); // each once though two corners match
    p.extractSurfaceFromVMask(n, mask, 7, faces);
    EXPECT_TRUE(faces.empty());

    std::vector<std::uint8_t> border;
    p.computeBoundaryVMask(n, border);
    EXPECT_EQ(border, (std::vector<std::uint8_t>{1, 1, 1, 1, 1}));

    // y > 1 is beyond: the face touching vertex 4 goes.
    EXPECT_TRUE(NUX::CADENGINE::deleteFacesBeyondPlane(n, NUX::MATH::plane3<float>({0, 1, 0}, -1)));
    EXPECT_EQ(n.getEditMesh()->liveFn(), 2u);
    EXPECT_TRUE(n.getEditMesh()->isFaceDeleted(2));

    shrinkWrappingComputation::sameYOnlyEdgeCollapseFunctor sameY;
    editMeshNode fresh = strip();
    auto& m = *fresh.getEditMesh();
    int flat = 0, steep = 0;
    for (unsigned e = 0; e < m.en(); ++e)
        (sameY.canCollapse(m, e) ? flat : steep)++;
    EXPECT_EQ(flat, 5);  // the square's edges
    EXPECT_EQ(steep, 2); // the two up to vertex 4
}

// Open cap z = 2 - x^2 - y^2 over a grid of [-1, 1]^2, facing up.
editMeshNode cap(int cells)
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            float x = -1 + 2.0f * i / cells, y = -1 + 2.0f * j / cells;
            m.addVertex({x, y, 2 - x * x - y * y});
        }
    auto at = [&](int i, int j) { return unsigned(j * (cells + 1) + i); };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            m.addTriFace(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            m.addTriFace(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    m.computeEVEF();
    return n;
}

// Closed box [lo, hi], facing out.
editMeshNode box(point3<float> lo, point3<float> hi)
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    for (int i = 0; i < 8; ++i)
        m.addVertex({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    const unsigned q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                              {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : q)
        m.addTriFace(f[0], f[1], f[2]), m.addTriFace(f[0], f[2], f[3]);
    m.computeEVEF();
    return n;
}

// Directed edges of the live faces without their reverse, and whether some
// directed edge is used twice (faces facing against each other).
struct borderInfo {
    std::vector<std::pair<unsigned, unsigned>> edges;
    bool twice = false;
};
borderInfo borderOf(const editMeshNode& n)
{
    const auto& m = *n.getEditMesh();
    std::map<std::pair<unsigned, unsigned>, int> directed;
    borderInfo out;
    for (unsigned f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            for (unsigned k = 0; k < 3; ++k)
                if (++directed[{m.F2V(f, k), m.F2V(f, (k + 1) % 3)}] > 1)
                    out.twice = true;
    for (const auto& [e, c] : directed)
        if (!directed.count({e.second, e.first}))
            out.edges.push_back(e);
    return out;
}

TEST(shrinkWrappingSmall, borderSnapMeshCarriesTheBorderOntoThePlane)
{
    editMeshNode patch = cap(8), skirt;
    ASSERT_TRUE(NUX::CADENGINE::makeBorderSnapMeshFunctor()(patch, {0, 0, -1}, {5, 5, -1}, skirt));
    const auto border = borderOf(patch).edges;
    const auto& sm = *skirt.getEditMesh();
    EXPECT_EQ(sm.fn(), 2 * border.size());
    int onPlane = 0;
    for (unsigned v = 0; v < sm.vn(); ++v)
        onPlane += std::fabs(sm.vPos(v).z + 1) < 1e-6;
    EXPECT_EQ(onPlane, int(border.size())); // one per border vertex of the loop

    // Patch and skirt together: oriented alike, open only at the plane.
    editMeshNode joined = patch;
    auto& jm = *joined.getEditMesh();
    std::map<std::tuple<float, float, float>, unsigned> at;
    for (unsigned v = 0; v < jm.vn(); ++v)
        at[{jm.vPos(v).x, jm.vPos(v).y, jm.vPos(v).z}] = v;
    for (unsigned f = 0; f < sm.fn(); ++f) {
        unsigned c[3];
        for (unsigned k = 0; k < 3; ++k) {
            const auto& p = sm.vPos(sm.F2V(f, k));
            auto it = at.find({p.x, p.y, p.z});
            c[k] = it != at.end() ? it->second : (at[{p.x, p.y, p.z}] = jm.addVertex(p));
        }
        jm.addTriFace(c[0], c[1], c[2]);
    }
    const auto joinedBorder = borderOf(joined);
    EXPECT_FALSE(joinedBorder.twice);
    for (auto [a, b] : joinedBorder.edges)
        EXPECT_NEAR(jm.vPos(a).z, -1, 1e-6);

    editMeshNode closed = box({0, 0, 0}, {1, 1, 1});
    EXPECT_FALSE(NUX::CADENGINE::makeBorderSnapMeshFunctor()(closed, {0, 0, -1}, {0, 0, -1}, skirt));
    EXPECT_FALSE(NUX::CADENGINE::makeBorderSnapMeshFunctor()(patch, {0, 0, 0}, {0, 0, -1}, skirt));
}

TEST(shrinkWrappingSmall, snappingCutsTheBorderOntoThePlane)
{
    struct planeCase {
        point3<float> normal;
        float constant;
        point3<float> direction;
    };
    // Keeps the side the normal points away from: above z = 1.3, or left of
    // a tilted plane, moving the border along the direction.
    const planeCase cases[] = {{{0, 0, -1}, 1.3f, {0, 0, -1}},
                               {{0.6f, 0, -0.8f}, 1.0f, {0, 0, -1}},
                               {{0, 0, -1}, 1.3f, {0.3f, 0, -1}}};
    for (const auto& c : cases) {
        editMeshNode patch = cap(16);
        const NUX::MATH::plane3<float> plane(c.normal, c.constant);
        ASSERT_TRUE(NUX::CADENGINE::snapBoundaryToPlaneFunctor()(patch, c.direction, plane));
        const auto& m = *patch.getEditMesh();
        const auto border = borderOf(patch);
        EXPECT_FALSE(border.twice);
        EXPECT_GT(border.edges.size(), 8u);
        for (auto [a, b] : border.edges)
            EXPECT_NEAR(plane.signedDistance(m.vPos(a)), 0, 1e-5);
        for (unsigned f = 0; f < m.fn(); ++f)
            for (unsigned k = 0; k < 3; ++k)
                EXPECT_LE(plane.signedDistance(m.vPos(m.F2V(f, k))), 1e-5);
    }
    // A direction along the plane cannot reach it: nothing changes.
    editMeshNode patch = cap(4);
    const auto before = patch.getEditMesh()->fn();
    EXPECT_FALSE(NUX::CADENGINE::snapBoundaryToPlaneFunctor()(patch, {1, 0, 0},
                                                              NUX::MATH::plane3<float>({0, 0, -1}, 1.3f)));
    EXPECT_EQ(patch.getEditMesh()->fn(), before);
}

struct progressLog : NUX::SYSTEM::callBack {
    std::vector<float> values;
    bool setValue(float v) override
    {
        values.push_back(v);
        return true;
    }
};

// Adds the triangles of `part` to `model` as a separate surface.
void appendInto(editMeshNode& model, const editMeshNode& part)
{
    auto& m = *model.getEditMesh();
    const auto& c = *part.getEditMesh();
    const unsigned base = m.vn();
    for (unsigned v = 0; v < c.vn(); ++v)
        m.addVertex(c.vPos(v));
    for (unsigned f = 0; f < c.fn(); ++f)
        m.addTriFace(base + c.F2V(f, 0), base + c.F2V(f, 1), base + c.F2V(f, 2));
    m.computeEVEF();
}

TEST(shrinkWrappingSmall, directionalWrapOfABlockOnASlab)
{
    // A block (a crown) on a slab (the gum), wrapped towards -z; the trim
    // line runs round the slab at z = 1.
    editMeshNode model = box({-6, -6, 0}, {6, 6, 2});
    appendInto(model, box({-2, -2, 2}, {2, 2, 5}));
    editMeshNode attachment = box({2, -1, 3}, {2.5f, 1, 4});
    NUX::MESH::EDITING::MODIFIER::polylineDescriptor trim;
    for (int i = 0; i < 16; ++i) {
        const double a = 2 * M_PI * i / 16;
        trim.controlPoints.push_back({{float(6 * std::cos(a)), float(6 * std::sin(a)), 1.0f}, 0u, 0u});
    }
    std::vector<NUX::CADENGINE::shrinkWrappingInputDescriptor> inputs(2);
    inputs[0].mesh = &model;
    inputs[1].mesh = &attachment;
    NUX::CADENGINE::directionalShrinkWrappingFunctor wrap;
    editMeshNode shell, cutModel;
    std::vector<NUX::MATH::axisAlignedBox3<float>> boxes(5);
    point3<float> planePoint, planeNormal;
    std::vector<std::uint8_t> mask;
    progressLog progress;

    // No input: false, the boxes cleared, the outputs left.
    EXPECT_FALSE(wrap({}, model, trim, 0, {0, 0, -1}, 1, shell, cutModel, boxes, planePoint, planeNormal,
                      mask, u"", false, &progress));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(shell.getEditMesh()->fn(), 0u);

    for (unsigned pieces : {1u, 2u}) {
        SCOPED_TRACE(pieces);
        progress.values.clear();
        ASSERT_TRUE(wrap(inputs, model, trim, 0, {0, 0, -1}, pieces, shell, cutModel, boxes, planePoint,
                         planeNormal, mask, u"", false, &progress));
        EXPECT_EQ(progress.values, (std::vector<float>{7, 11}));
        EXPECT_NEAR(planeNormal.z, -1, 1e-5);
        EXPECT_NEAR(planePoint.z, -1, 1e-5); // 2 mm beyond the trim line
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_GT(boxes[0].pMin.x, boxes[0].pMax.x);
        EXPECT_FLOAT_EQ(boxes[1].pMax.x, 2.5f);
        const auto& m = *shell.getEditMesh();
        ASSERT_GT(m.fn(), 100u);
        EXPECT_EQ(mask.size(), m.vn());
        const auto border = borderOf(shell);
        EXPECT_FALSE(border.twice);
        for (auto [a, b] : border.edges)
            EXPECT_NEAR(m.vPos(a).z, -1, 1e-4);
        // Over the block, the attachment and the slab with their clearance.
        float top = -1e30f, farX = -1e30f;
        for (unsigned v = 0; v < m.vn(); ++v) {
            if (std::fabs(m.vPos(v).x) < 1 && std::fabs(m.vPos(v).y) < 1)
                top = std::max(top, m.vPos(v).z);
            if (std::fabs(m.vPos(v).y) < 0.5f && m.vPos(v).z > 3.2f && m.vPos(v).z < 3.8f)
                farX = std::max(farX, m.vPos(v).x);
        }
        // At least the clearance (0.1 mm), within a fraction of a voxel more.
        EXPECT_GT(top, 5.09f);
        EXPECT_LT(top, 5.2f);
        EXPECT_GT(farX, 2.59f);
        EXPECT_LT(farX, 2.75f);
    }
}

TEST(shrinkWrappingSmall, aWavyTrimLineCutsAtItsMeanPlaneBeyondItsFarthestPoint)
{
    editMeshNode model = box({-6, -6, -3}, {6, 6, 4});
    // Round the block at z = 2 +- 0.5, the loop given either way round.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        NUX::MESH::EDITING::MODIFIER::polylineDescriptor trim;
        for (int i = 0; i < 24; ++i) {
            const double a = 2 * M_PI * (reversed ? 24 - i : i) / 24;
            trim.controlPoints.push_back(
                {{float(6 * std::cos(a)), float(6 * std::sin(a)), float(2 + 0.5 * std::sin(2 * a))}, 0u, 0u});
        }
        std::vector<NUX::CADENGINE::shrinkWrappingInputDescriptor> inputs(1);
        inputs[0].mesh = &model;
        editMeshNode shell, cutModel;
        std::vector<NUX::MATH::axisAlignedBox3<float>> boxes;
        point3<float> planePoint, planeNormal;
        std::vector<std::uint8_t> mask;
        ASSERT_TRUE(NUX::CADENGINE::directionalShrinkWrappingFunctor()(
            inputs, model, trim, 0, {0, 0, -1}, 1, shell, cutModel, boxes, planePoint, planeNormal, mask, u"",
            false, nullptr));
        EXPECT_NEAR(planeNormal.x, 0, 1e-4);
        EXPECT_NEAR(planeNormal.y, 0, 1e-4);
        EXPECT_NEAR(planeNormal.z, -1, 1e-4);
        EXPECT_NEAR(planePoint.z, 1.5f - 2, 1e-3); // 2 mm beyond the lowest control point
        // The cut model keeps the crown side only (the block's top, its
        // sides touched the far side); its border snap mesh reaches 1 mm on.
        const auto& cm = *cutModel.getEditMesh();
        float lowest = 1e30f;
        for (unsigned f = 0; f < cm.fn(); ++f)
            if (!cm.isFaceDeleted(f))
                for (unsigned k = 0; k < 3; ++k)
                    lowest = std::min(lowest, cm.vPos(cm.F2V(f, k)).z);
        EXPECT_NEAR(lowest, -1.5f, 1e-4f);
    }
}

// Closed slab [-half, half]^2 x [0, height] whose top and bottom are grids of
// cells x cells squares (two triangles each), facing out.
editMeshNode slab(float half, int cells, float height)
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    for (float z : {height, 0.0f})
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i)
                m.addVertex({-half + 2 * half * i / cells, -half + 2 * half * j / cells, z});
    const unsigned layer = unsigned((cells + 1) * (cells + 1));
    auto at = [&](int i, int j, unsigned l) { return l * layer + unsigned(j * (cells + 1) + i); };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            m.addTriFace(at(i, j, 0), at(i + 1, j, 0), at(i + 1, j + 1, 0));
            m.addTriFace(at(i, j, 0), at(i + 1, j + 1, 0), at(i, j + 1, 0));
            m.addTriFace(at(i, j, 1), at(i + 1, j + 1, 1), at(i + 1, j, 1));
            m.addTriFace(at(i, j, 1), at(i, j + 1, 1), at(i + 1, j + 1, 1));
        }
    // The rim, counter-clockwise seen from above.
    std::vector<std::pair<int, int>> ring;
    for (int k = 0; k < cells; ++k)
        ring.push_back({k, 0});
    for (int k = 0; k < cells; ++k)
        ring.push_back({cells, k});
    for (int k = cells; k > 0; --k)
        ring.push_back({k, cells});
    for (int k = cells; k > 0; --k)
        ring.push_back({0, k});
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const auto [i0, j0] = ring[k];
        const auto [i1, j1] = ring[(k + 1) % ring.size()];
        m.addTriFace(at(i0, j0, 1), at(i1, j1, 1), at(i1, j1, 0));
        m.addTriFace(at(i0, j0, 1), at(i1, j1, 0), at(i0, j0, 0));
    }
    m.computeEVEF();
    return n;
}

// A trim line of 32 points circling the z axis at `radius`, `height` up.
NUX::MESH::EDITING::MODIFIER::polylineDescriptor circleTrim(double radius, float height)
{
    NUX::MESH::EDITING::MODIFIER::polylineDescriptor trim;
    for (int i = 0; i < 32; ++i) {
        const double a = 2 * M_PI * i / 32;
        trim.controlPoints.push_back({{float(radius * std::cos(a)), float(radius * std::sin(a)), height}, 0u, 0u});
    }
    return trim;
}

// The wrap of `model` inside `trim` from face `seed`, inserted along -z,
// 0.5 mm thick and 0.1 mm off, in steps of 2.5 mm.
int wrapDown(editMeshNode& model, const NUX::MESH::EDITING::MODIFIER::polylineDescriptor& trim, unsigned seed,
             bool undercuts, editMeshNode& shell)
{
    std::vector<NUX::CADENGINE::shrinkWrappingInputDescriptor> inputs(1);
    inputs[0].mesh = &model;
    NUX::CADENGINE::shrinkWrapping3Functor wrap;
    wrap.step1 = wrap.step2 = 2.5f;
    return wrap(inputs, model, trim, seed, {0, 0, -1}, undercuts, 0.5f, 0.1f, shell, nullptr);
}

TEST(shrinkWrappingSmall, aTrimLineAboveAFineMeshStillBoundsTheWrap)
{
    // The trim line circles 0.5 mm above the slab's top, whose faces are
    // smaller than that: the wrap stops at the circle.
    editMeshNode model = slab(3, 30, 1);
    const double radius = 2;
    const auto trim = circleTrim(radius, 1.5f);
    const unsigned centreFace = 4 * (15 * 30 + 15); // a top face at the centre
    for (bool undercuts : {false, true}) {
        SCOPED_TRACE(undercuts);
        editMeshNode shell;
        ASSERT_EQ(wrapDown(model, trim, centreFace, undercuts, shell), 0);
        const auto& m = *shell.getEditMesh();
        ASSERT_GT(m.fn(), 100u);
        EXPECT_FALSE(borderOf(shell).edges.empty());
        double farthest = 0;
        for (unsigned v = 0; v < m.vn(); ++v)
            if (!m.isVertDeleted(v))
                farthest = std::max(farthest, double(std::hypot(m.vPos(v).x, m.vPos(v).y)));
        EXPECT_LT(farthest, radius + 0.1);
        EXPECT_GT(farthest, radius - 0.3);
    }
}

TEST(shrinkWrappingSmall, theWrapOfABlockOutKeepsItsCutAtTheLineBesideItsSteppedSkirt)
{
    // A block turned across the direction: the block-out's skirt hangs from
    // the field's stepped edge, a wall along up whose steps stand out of the
    // sampled offset. The trim line runs round the block's sides a
    // millimetre below its top; the wrap of the block-out, swept, is cut
    // there all round (lifted along up to clear a step, a vertex beside the
    // wall would drag the cut up the wall to the top).
    editMeshNode model = box({-4, -3, 0}, {4, 3, 4});
    const float turn = 0.5f, c = std::cos(turn), s = std::sin(turn);
    auto& mm = *model.getEditMesh();
    for (unsigned v = 0; v < mm.vn(); ++v) {
        const auto p = mm.vPos(v);
        mm.vPos(v) = {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
    }
    NUX::CADENGINE::undercutRemovalComputation blockOut;
    blockOut.set(&model, {0, 0, -1}, nullptr);
    ASSERT_EQ(blockOut.exec(), 0);
    editMeshNode& blocked = blockOut.getResultMesh();
    const auto& bm = *blocked.getEditMesh();
    unsigned seed = 0;
    float highest = -1e30f;
    for (unsigned f = 0; f < bm.fn(); ++f)
        if (!bm.isFaceDeleted(f) && bm.vPos(bm.F2V(f, 0)).z > highest)
            highest = bm.vPos(bm.F2V(f, 0)).z, seed = f;
    const float level = 3;
    NUX::MESH::EDITING::MODIFIER::polylineDescriptor trim;
    const float corners[4][2] = {{-4, -3}, {4, -3}, {4, 3}, {-4, 3}};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 16; ++i) {
            const float* a = corners[k];
            const float* b = corners[(k + 1) % 4];
            const float x = a[0] + (b[0] - a[0]) * float(i) / 16, y = a[1] + (b[1] - a[1]) * float(i) / 16;
            trim.controlPoints.push_back({{c * x - s * y, s * x + c * y, level}, 0u, 0u});
        }
    std::vector<NUX::CADENGINE::shrinkWrappingInputDescriptor> inputs(1);
    inputs[0].mesh = &blocked;
    for (float step : {2.5f, 2.0f}) {
        SCOPED_TRACE(step);
        NUX::CADENGINE::shrinkWrapping3Functor wrap;
        wrap.step1 = wrap.step2 = step;
        editMeshNode shell;
        ASSERT_EQ(wrap(inputs, blocked, trim, seed, {0, 0, -1}, true, 0.5f, 0.1f, shell, nullptr), 0);
        const auto& m = *shell.getEditMesh();
        const auto border = borderOf(shell).edges;
        ASSERT_FALSE(border.empty());
        float low = 1e30f, high = -1e30f;
        for (const auto& [a, b] : border)
            for (unsigned v : {a, b})
                low = std::min(low, m.vPos(v).z), high = std::max(high, m.vPos(v).z);
        EXPECT_GT(low, level - 0.5f);
        EXPECT_LT(high, level + 0.5f);
    }
}

TEST(shrinkWrappingSmall, aHoleInTheModelsSurfaceLeavesTheWrapOutOfTheModelsInside)
{
    // A slab 0.6 mm thick with a hole of 2 x 2 mm in its top (a stage's
    // model torn open between teeth that moved apart): the columns through
    // the hole cross nothing above the slab's inside, yet the wrap does not
    // go in and line its floor (0.1 mm over it); where the hole's rim is
    // nearest no side is told, and there it dips to about half the slab.
    const float height = 0.6f;
    editMeshNode model = slab(3, 30, height);
    {
        auto& m = *model.getEditMesh();
        for (int j = 10; j < 20; ++j)
            for (int i = 10; i < 20; ++i)
                for (unsigned k = 0; k < 2; ++k)
                    m.deleteFace(4 * unsigned(j * 30 + i) + k);
        m.compactFaces();
        m.computeEVEF();
    }
    const auto trim = circleTrim(2.5, 1.1f);
    const unsigned seed = 4 * (15 * 30 + 3); // a top face beside the hole
    for (bool undercuts : {false, true}) {
        SCOPED_TRACE(undercuts);
        editMeshNode shell;
        ASSERT_EQ(wrapDown(model, trim, seed, undercuts, shell), 0);
        const auto& m = *shell.getEditMesh();
        ASSERT_GT(m.fn(), 100u);
        // Over the hole the wrap stays about the slab's upper half.
        float lowest = 1e30f;
        for (unsigned v = 0; v < m.vn(); ++v)
            if (!m.isVertDeleted(v) && std::fabs(m.vPos(v).x) < 1 && std::fabs(m.vPos(v).y) < 1)
                lowest = std::min(lowest, m.vPos(v).z);
        EXPECT_GT(lowest, 0.45f * height);
    }
}

TEST(shrinkWrappingSmall, windingNumbersTellInsideFromOutsideAlsoThroughAHole)
{
    using namespace NUX::CLEAR_ALIGNER::VOLUME;
    // A block of 8 x 8 x 5 mm in 0.2 mm cells (6,400 faces on each side:
    // far points see groups of them as one), whole or with a 3 mm square
    // hole in its top.
    for (bool holed : {false, true}) {
        SCOPED_TRACE(holed);
        editMeshNode model = slab(4, 40, 5);
        auto& m = *model.getEditMesh();
        if (holed) {
            for (int j = 12; j < 27; ++j)
                for (int i = 12; i < 27; ++i)
                    for (unsigned k = 0; k < 2; ++k)
                        m.deleteFace(4 * unsigned(j * 40 + i) + k);
            m.compactFaces();
        }
        soup s;
        for (unsigned v = 0; v < m.vn(); ++v)
            s.points.push_back({m.vPos(v).x, m.vPos(v).y, m.vPos(v).z});
        std::vector<std::uint32_t> all;
        for (unsigned f = 0; f < m.fn(); ++f)
            if (!m.isFaceDeleted(f)) {
                all.push_back(std::uint32_t(s.triangles.size()));
                s.triangles.push_back({m.F2V(f, 0), m.F2V(f, 1), m.F2V(f, 2)});
            }
        const windingNumbers w(s, all);
        // The solid angle of the hole (half sides 1.5 mm) from a point on
        // its axis d away, over 4 pi: what the holed block lacks below the
        // hole, and all it shows above it.
        auto hole = [](double d) { return 4 * std::atan(2.25 / (d * std::sqrt(4.5 + d * d))) / (4 * M_PI); };
        struct row {
            vec3 p;
            double whole, open; // the whole block's, the holed one's
        };
        const row rows[] = {
            {{0, 0, 2.5}, 1, 1 - hole(2.5)}, {{0, 0, 4.8}, 1, 1 - hole(0.2)}, {{0, 0, 5.2}, 0, hole(0.2)},
            {{0, 0, 9}, 0, hole(4)},         {{3.9, 3.9, 0.1}, 1, 1},         {{-2, 1, 4.95}, 1, 1},
            {{6, 0, 2}, 0, 0},               {{40, -30, 70}, 0, 0},           {{0.1, 0.2, -0.05}, 0, 0},
            {{-4.05, 0, 2.5}, 0, 0},
        };
        // Groups of faces far from the point count as one: a few hundredths
        // off, far below the half that tells inside from outside.
        for (const auto& r : rows)
            EXPECT_NEAR(w.at(r.p), holed ? r.open : r.whole, 0.04) << r.p.x << " " << r.p.y << " " << r.p.z;
        if (holed)
            // In the hole's plane the rest of the block's top spans nothing
            // and its other sides half of all directions.
            EXPECT_NEAR(w.at({0.3, 0.1, 5}), 0.5, 0.04);
    }
}

TEST(shrinkWrappingSmall, aGapWiderThanTheBandInADeepModelStaysClosedInTheWrap)
{
    // A block 5 mm deep whose top is torn open (a square hole, a slot), far
    // wider than the distance band: the columns through the gap cross
    // nothing down to the block's floor, which lies beyond the band. The
    // wrap closes the gap about its rim and keeps every sample of its faces
    // the offset (0.1 mm) clear of the block as if it were whole, where the
    // gap cuts no corner of it (over the rim itself the nearest faces are
    // gone, and the wrap may dip by up to a voxel, 0.25 mm).
    const float height = 5, half = 4;
    const int cells = 40; // 0.2 mm
    struct gap {
        const char* what;
        int i0, i1, j0, j1; // top cells taken out
    };
    const gap gaps[] = {{"a 3 mm square hole", 12, 27, 12, 27}, {"a slot 2.4 mm wide", 14, 26, 5, 35}};
    for (const auto& gp : gaps)
        for (bool undercuts : {false, true}) {
            SCOPED_TRACE(gp.what);
            SCOPED_TRACE(undercuts);
            editMeshNode model = slab(half, cells, height);
            {
                auto& m = *model.getEditMesh();
                for (int j = gp.j0; j < gp.j1; ++j)
                    for (int i = gp.i0; i < gp.i1; ++i)
                        for (unsigned k = 0; k < 2; ++k)
                            m.deleteFace(4 * unsigned(j * cells + i) + k);
                m.compactFaces();
                m.computeEVEF();
            }
            const auto trim = circleTrim(3.6, height + 0.5f);
            const unsigned seed = 4 * (20 * cells + 2); // a top face beside the gap
            editMeshNode shell;
            ASSERT_EQ(wrapDown(model, trim, seed, undercuts, shell), 0);
            const auto& m = *shell.getEditMesh();
            ASSERT_GT(m.fn(), 100u);
            const float cell = 2 * half / cells;
            const float gx0 = -half + cell * gp.i0, gx1 = -half + cell * gp.i1;
            const float gy0 = -half + cell * gp.j0, gy1 = -half + cell * gp.j1;
            double worst = 1e30, worstOverGap = 1e30;
            std::size_t samples = 0;
            const float w[4][3] = {{1 / 3.f, 1 / 3.f, 1 / 3.f}, {0.8f, 0.1f, 0.1f}, {0.1f, 0.8f, 0.1f}, {0.1f, 0.1f, 0.8f}};
            for (unsigned f = 0; f < m.fn(); ++f) {
                if (m.isFaceDeleted(f))
                    continue;
                const auto a = m.vPos(m.F2V(f, 0)), b = m.vPos(m.F2V(f, 1)), c = m.vPos(m.F2V(f, 2));
                for (const auto& q : w) {
                    const point3<float> p = a * q[0] + b * q[1] + c * q[2];
                    // Signed distance from the whole block, positive outside.
                    const float dx = std::fabs(p.x) - half, dy = std::fabs(p.y) - half;
                    const float dz = std::fabs(p.z - height / 2) - height / 2;
                    const float ox = std::max(dx, 0.f), oy = std::max(dy, 0.f), oz = std::max(dz, 0.f);
                    const double d = ox > 0 || oy > 0 || oz > 0 ? std::sqrt(ox * ox + oy * oy + oz * oz)
                                                                : std::max({dx, dy, dz});
                    ++samples;
                    const bool overRim = std::min({std::fabs(p.x - gx0), std::fabs(p.x - gx1), std::fabs(p.y - gy0),
                                                   std::fabs(p.y - gy1)}) < 0.3f;
                    const bool overGap = p.x > gx0 && p.x < gx1 && p.y > gy0 && p.y < gy1;
                    if (overGap)
                        worstOverGap = std::min(worstOverGap, d);
                    if (!overRim)
                        worst = std::min(worst, d);
                }
            }
            ASSERT_GT(samples, 400u);
            EXPECT_GT(worst, 0.1 - 0.02) << "the wrap comes into the block or nearer than the offset";
            EXPECT_GT(worstOverGap, -0.25) << "the wrap goes into the gap";
        }
}

TEST(shrinkWrappingSmall, fileDrivenTestWritesBothResults)
{
    const auto dir = std::filesystem::temp_directory_path() / ("shrinkWrapTest_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    box({-3, -3, 0}, {3, 3, 3}).writePlyToFile(dir.u16string() + u"/a.ply", true, true);
    box({2, -1, 1}, {3.5f, 1, 2}).writePlyToFile(dir.u16string() + u"/b.ply", true, true);
    box({0, 0, 0}, {1, 1, 1}).writePlyToFile(dir.u16string() + u"/c.ply", true, true);
    shrinkWrappingComputation::shrinkWrappingParams params;
    params.direction = {0, 0, -1};
    params.thickness = 0.5f;
    params.debugFolder = dir.u16string() + u"/";
    shrinkWrappingComputation computation;

    // A file that cannot be read: nothing is run, nothing written.
    computation.test(params, u"a.ply", u"missing.ply", u"c.ply", u"outA.ply", u"outB.ply");
    EXPECT_FALSE(std::filesystem::exists(dir / "outA.ply"));

    computation.test(params, u"a.ply", u"b.ply", u"c.ply", u"outA.ply", u"outB.ply");
    editMeshNode wrap, solid;
    ASSERT_TRUE(wrap.readPlyFromFile(dir.u16string() + u"/outA.ply"));
    ASSERT_TRUE(solid.readPlyFromFile(dir.u16string() + u"/outB.ply"));
    EXPECT_GT(wrap.getEditMesh()->fn(), 100u);
    EXPECT_FALSE(borderOf(wrap).edges.empty()); // open
    EXPECT_GT(solid.getEditMesh()->fn(), wrap.getEditMesh()->fn());
    // What exec made: the solid closed and manifold.
    editMeshNode a, b, outA, outB;
    ASSERT_TRUE(a.readPlyFromFile(dir.u16string() + u"/a.ply"));
    ASSERT_TRUE(b.readPlyFromFile(dir.u16string() + u"/b.ply"));
    computation.exec(a, b, params, outA, outB);
    EXPECT_TRUE(borderOf(outB).edges.empty());
    EXPECT_FALSE(borderOf(outB).twice);
    std::filesystem::remove_all(dir);
}

// Every directed edge of the soup once, and its reverse too: closed,
// 2-manifold and consistently oriented by index.
void expectClosedAndOriented(const NUX::CLEAR_ALIGNER::VOLUME::soup& s)
{
    std::map<std::pair<unsigned, unsigned>, int> directed;
    for (const auto& tri : s.triangles)
        for (int k = 0; k < 3; ++k)
            ++directed[{tri[k], tri[(k + 1) % 3]}];
    for (const auto& [e, count] : directed) {
        EXPECT_EQ(count, 1);
        EXPECT_TRUE(directed.count({e.second, e.first}));
    }
}

TEST(shrinkWrappingSmall, marchingTetrahedraStaysClosedWhenTheLevelMeetsCorners)
{
    using namespace NUX::CLEAR_ALIGNER::VOLUME;
    // Fields whose zero level runs through grid corners (values exactly 0
    // on whole layers) as well as between them.
    const std::function<float(const vec3&)> fields[] = {
        [](const vec3& p) {
            return float(std::max(std::fabs(p.x - 1), std::max(std::fabs(p.y - 1), std::fabs(p.z - 1))) -
                         0.5);
        },
        [](const vec3& p) {
            return float((p - vec3{1, 1, 1}).norm() - 0.5);
        },
        [](const vec3& p) {
            return float((p - vec3{1.03, 0.97, 1.01}).norm() - 0.61);
        },
    };
    // Values at the level become exactly 0 or a hair above it: the surface
    // then passes through or within rounding of the corners.
    for (const auto& [field, atLevel] :
         {std::pair(fields[0], 0.0f), std::pair(fields[0], 1e-12f), std::pair(fields[1], 0.0f),
          std::pair(fields[1], 1e-12f), std::pair(fields[2], 1e-12f)}) {
        grid g;
        g.allocate({0, 0, 0}, {2, 2, 2}, 0.1, 1);
        for (int k = 0; k < g.nz; ++k)
            for (int j = 0; j < g.ny; ++j)
                for (int i = 0; i < g.nx; ++i) {
                    float v = field(g.position(i, j, k));
                    g.value[g.index(i, j, k)] = std::fabs(v) < 1e-6f ? atLevel : v;
                }
        soup s;
        marchingTetrahedra(g, s);
        ASSERT_FALSE(s.triangles.empty());
        expectClosedAndOriented(s);
    }
}

TEST(shrinkWrappingSmall, marchingTetrahedraOfTwoFieldsPutsEachSideOnItsOwnLevel)
{
    using namespace NUX::CLEAR_ALIGNER::VOLUME;
    // A steep slab 1.3 voxels thick: behind its inner plane one field is
    // positive, beyond its outer plane the other. Interpolating their
    // maximum would pull the inner side's crossings towards the outer
    // plane wherever a voxel inside lies nearer that one.
    const double h = 0.25, t = 1.3 * h, d = 1.0;
    const vec3 n = vec3{1, 0.3, 0.15}.normalized();
    grid g;
    g.allocate({0, 0, 0}, {2, 2, 2}, h, 1);
    std::vector<float> inner(g.size(), 1);
    for (int k = 1; k + 1 < g.nz; ++k)
        for (int j = 1; j + 1 < g.ny; ++j)
            for (int i = 1; i + 1 < g.nx; ++i) {
                const double along = g.position(i, j, k).dot(n) - d;
                inner[g.index(i, j, k)] = float(-along);
                g.value[g.index(i, j, k)] = float(along - t);
            }
    soup s;
    marchingTetrahedra(g, s, &inner);
    ASSERT_FALSE(s.triangles.empty());
    expectClosedAndOriented(s);
    // Away from the grid's closed border, every vertex lies on one plane.
    std::size_t onInner = 0;
    for (const auto& p : s.points) {
        if (std::min({p.x, p.y, p.z}) < 1.5 * h || std::max({p.x, p.y, p.z}) > 2 - 1.5 * h)
            continue;
        const double along = p.dot(n) - d;
        EXPECT_LT(std::min(std::fabs(along), std::fabs(along - t)), 1e-6) << p.x << " " << p.y << " " << p.z;
        onInner += std::fabs(along) < 1e-6;
    }
    EXPECT_GT(onInner, 20u);
}

TEST(shrinkWrappingSmall, nearestTrianglesMeasuresAsEveryTriangleWould)
{
    using namespace NUX::CLEAR_ALIGNER::VOLUME;
    // Long thin triangles and small ones, across many cells and within one.
    soup s;
    const double corners[][3] = {{0, 0, 0},   {4, 0.2, 0}, {0, 0.3, 0.1}, {1, 1, 1},     {1.05, 1, 1},
                                 {1, 1.05, 1.02}, {-2, 3, 0}, {3, 3, 2},   {0.5, -1, -1.5}};
    for (const auto& c : corners)
        s.points.push_back({c[0], c[1], c[2]});
    s.triangles = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {1, 7, 3}};
    auto everyTriangle = [&](const vec3& p) {
        double best = 1e30;
        for (const auto& t : s.triangles) {
            vec3 w;
            best = std::min(best, (closestOnTriangle(p, s.points[t[0]], s.points[t[1]], s.points[t[2]], w) - p).norm());
        }
        return best;
    };
    for (double cell : {0.1, 0.3, 10.0}) {
        SCOPED_TRACE(cell);
        const nearestTriangles near(s, cell);
        unsigned seed = 12345;
        auto random = [&](double lo, double hi) {
            seed = seed * 1103515245u + 12345u;
            return lo + (hi - lo) * double((seed >> 8) & 0xffff) / 65535.0;
        };
        int within = 0;
        for (int i = 0; i < 400; ++i) {
            const vec3 p{random(-3, 5), random(-2, 4), random(-2.5, 3)};
            const double reach = random(0.05, 1.5), exact = everyTriangle(p);
            vec3 closest{1e9, 1e9, 1e9};
            const double d = near.distance(p, reach, closest);
            if (exact < reach) {
                ++within;
                EXPECT_NEAR(d, exact, 1e-12);
                EXPECT_NEAR((closest - p).norm(), exact, 1e-12);
            } else {
                EXPECT_EQ(d, reach); // beyond reach: the reach itself
            }
        }
        EXPECT_GT(within, 40);
    }
    // Outside the soup's box and with an empty soup: the reach.
    const nearestTriangles near(s, 0.3);
    vec3 c;
    EXPECT_EQ(near.distance({40, 40, 40}, 0.5, c), 0.5);
    const soup empty;
    EXPECT_EQ(nearestTriangles(empty, 0.3).distance({0, 0, 0}, 0.5, c), 0.5);
}

} // namespace

// A surface made of rectangles split in square-ish cells about `cell` mm
// wide, corners shared where rectangles meet.
struct cellSurface {
    editMeshNode& node;
    float cell;
    std::map<std::tuple<long, long, long>, unsigned> index = {};

    unsigned vertex(const point3<float>& p)
    {
        auto& m = *node.getEditMesh();
        const auto key = std::make_tuple(std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f));
        auto [it, fresh] = index.try_emplace(key, m.vn());
        if (fresh)
            m.addVertex(p);
        return it->second;
    }
    // From o along u and v (u x v facing out); the cells whose centre
    // `skip` names are left open.
    template <class Skip>
    void rectangle(point3<float> o, point3<float> u, point3<float> v, Skip skip)
    {
        const int nu = std::max(1, int(std::lround(u.length() / cell)));
        const int nv = std::max(1, int(std::lround(v.length() / cell)));
        auto at = [&](int i, int j) { return o + u * (float(i) / nu) + v * (float(j) / nv); };
        for (int i = 0; i < nu; ++i)
            for (int j = 0; j < nv; ++j) {
                if (skip((at(i, j) + at(i + 1, j + 1)) * 0.5f))
                    continue;
                const unsigned a = vertex(at(i, j)), b = vertex(at(i + 1, j)), c = vertex(at(i + 1, j + 1)),
                               d = vertex(at(i, j + 1));
                node.getEditMesh()->addTriFace(a, b, c), node.getEditMesh()->addTriFace(a, c, d);
            }
    }
    void rectangle(point3<float> o, point3<float> u, point3<float> v)
    {
        rectangle(o, u, v, [](const point3<float>&) { return false; });
    }
    // An open box (a crown without its root end) from lo to hi, open at
    // hi.z, faces facing out.
    void openCup(point3<float> lo, point3<float> hi)
    {
        const point3<float> size = hi - lo;
        const point3<float> X{size.x, 0, 0}, Y{0, size.y, 0}, Z{0, 0, size.z};
        rectangle(lo, Y, X);
        rectangle(lo, Z, Y);
        rectangle({hi.x, lo.y, lo.z}, Y, Z);
        rectangle(lo, X, Z);
        rectangle({lo.x, hi.y, lo.z}, Z, X);
    }
};

editMeshNode openCup(point3<float> lo, point3<float> hi, float cell)
{
    editMeshNode n;
    cellSurface{n, cell}.openCup(lo, hi);
    n.getEditMesh()->computeEVEF();
    return n;
}

TEST(shrinkWrappingSmall, crownsPartedWiderThanTheyTouchAreWrappedOnTheSeedSide)
{
    // Two crowns of a stage without gingiva, cusps at z = 0 and open at
    // z = 5 (towards the gum, the direction), parted by `gap` mm, more than
    // parts touch; the trim line runs round both at z = 4.5, across the gap
    // in the air. The seed lies on the first crown: the second is covered
    // too, and the wrap is cut; also when the second crown is shorter and
    // the line passes over its open end without running over it. (Crowns
    // parted so far that each is wrapped on its own are not handled: only
    // the largest region beyond the line is cut away.)
    const std::pair<float, float> cases[] = {{1.5f, 5.0f}, {2.0f, 5.0f}, {2.0f, 2.5f}};
    for (const auto& [gap, height] : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << gap << ", second crown open at " << height);
        const float right = 4 + gap + 4;
        editMeshNode model = openCup({0, -2, 0}, {4, 2, 5}, 0.25f);
        appendInto(model, openCup({4 + gap, -2, 0}, {right, 2, height}, 0.25f));
        const float line = 4.5f;
        NUX::MESH::EDITING::MODIFIER::polylineDescriptor trim;
        auto run = [&](point3<float> from, point3<float> to) {
            const int steps = std::max(1, int(std::ceil((to - from).length() / 0.5f)));
            for (int k = 0; k < steps; ++k)
                trim.controlPoints.push_back({from + (to - from) * (float(k) / steps), 0u, 0u});
        };
        run({0, -2, line}, {right, -2, line});
        run({right, -2, line}, {right, 2, line});
        run({right, 2, line}, {0, 2, line});
        run({0, 2, line}, {0, -2, line});
        std::vector<NUX::CADENGINE::shrinkWrappingInputDescriptor> inputs(1);
        inputs[0].mesh = &model;
        // With undercut removal, as the aligner job wraps (without it the
        // wrap cannot clear the walls of a gap this narrow: code 4).
        {
            const bool undercuts = true;
            NUX::CADENGINE::shrinkWrapping3Functor wrap;
            wrap.step1 = wrap.step2 = 2.5f;
            editMeshNode shell;
            // Face 0 lies on the first crown's cusp side.
            ASSERT_EQ(wrap(inputs, model, trim, 0, {0, 0, 1}, undercuts, 0.5f, 0.1f, shell, nullptr), 0);
            const auto& m = *shell.getEditMesh();
            EXPECT_FALSE(borderOf(shell).edges.empty()) << "not cut at the line";
            std::size_t overFirst = 0, overSecond = 0;
            for (unsigned v = 0; v < m.vn(); ++v) {
                if (m.isVertDeleted(v))
                    continue;
                const auto& p = m.vPos(v);
                // Below the cusps, over the middle of either crown.
                if (p.z < 0 && std::fabs(p.y) < 1.5f) {
                    overFirst += p.x > 0.5f && p.x < 3.5f;
                    overSecond += p.x > 4.5f + gap && p.x < right - 0.5f;
                }
            }
            EXPECT_GT(overFirst, 20u);
            EXPECT_GT(overSecond, 20u) << "the second crown is left bare";
        }
    }
}

TEST(shrinkWrappingSmall, aHoleInTheGumBetweenPartedCrownsLeavesTheWrapCutAtTheLine)
{
    // Two crowns (cusps at z = 0, open at z = 5 towards the gum, the
    // direction) parted by 4 mm, under a gum shaped as a tub upside down:
    // a floor at z = 5 with one opening over both crowns and the gap
    // between them (the gum's border round teeth that parted), side walls
    // up to z = 12 and a roof there. The line runs round the walls at
    // z = 9. Through the opening's uncovered part the volume's columns stay
    // outside, and the wrap runs up their walls far from every part: it
    // is cut at the line all the same, and the crowns are covered.
    const float gap = 4, right = 4 + gap + 4, cell = 0.5f, line = 9;
    editMeshNode model;
    cellSurface surface{model, cell};
    for (float x0 : {0.0f, 4 + gap})
        surface.openCup({x0, -2, 0}, {x0 + 4, 2, 5});
    const point3<float> lo{-3, -5, 5}, hi{right + 3, 5, 12};
    const point3<float> X{hi.x - lo.x, 0, 0}, Y{0, hi.y - lo.y, 0}, Z{0, 0, hi.z - lo.z};
    surface.rectangle(lo, X, Y, [&](const point3<float>& c) { return c.x > 0 && c.x < right && std::fabs(c.y) < 2; });
    surface.rectangle(lo, Y, Z);
    surface.rectangle({hi.x, lo.y, lo.z}, Z, Y);
    surface.rectangle(lo, Z, X);
    surface.rectangle({lo.x, hi.y, lo.z}, X, Z);
    surface.rectangle({lo.x, lo.y, hi.z}, Y, X);
    model.getEditMesh()->computeEVEF();
    NUX::MESH::EDITING::MODIFIER::polylineDescriptor trim;
    auto run = [&](point3<float> from, point3<float> to) {
        const int steps = std::max(1, int(std::ceil((to - from).length() / 0.5f)));
        for (int k = 0; k < steps; ++k)
            trim.controlPoints.push_back({from + (to - from) * (float(k) / steps), 0u, 0u});
    };
    run({lo.x, lo.y, line}, {hi.x, lo.y, line});
    run({hi.x, lo.y, line}, {hi.x, hi.y, line});
    run({hi.x, hi.y, line}, {lo.x, hi.y, line});
    run({lo.x, hi.y, line}, {lo.x, lo.y, line});
    std::vector<NUX::CADENGINE::shrinkWrappingInputDescriptor> inputs(1);
    inputs[0].mesh = &model;
    for (bool undercuts : {false, true}) {
        SCOPED_TRACE(undercuts);
        NUX::CADENGINE::shrinkWrapping3Functor wrap;
        wrap.step1 = wrap.step2 = 2.5f;
        editMeshNode shell;
        // Face 0 lies on the first crown's cusp side.
        ASSERT_EQ(wrap(inputs, model, trim, 0, {0, 0, 1}, undercuts, 0.5f, 0.1f, shell, nullptr), 0);
        const auto& w = *shell.getEditMesh();
        EXPECT_FALSE(borderOf(shell).edges.empty()) << "not cut at the line";
        float high = -1e30f;
        std::size_t overFirst = 0, overSecond = 0;
        for (unsigned v = 0; v < w.vn(); ++v) {
            if (w.isVertDeleted(v))
                continue;
            const auto& p = w.vPos(v);
            high = std::max(high, p.z);
            if (p.z < 0 && std::fabs(p.y) < 1.5f) {
                overFirst += p.x > 0.5f && p.x < 3.5f;
                overSecond += p.x > 4.5f + gap && p.x < right - 0.5f;
            }
        }
        EXPECT_LT(high, line + 0.5f) << "the wrap runs on past the line";
        EXPECT_GT(overFirst, 20u);
        EXPECT_GT(overSecond, 20u);
    }
}

TEST(shrinkWrappingSmall, crownsOpenWhereTheyTouchedAreWrappedAsClosedOnTheirOwn)
{
    // A stage's front teeth that touched in the scan and parted: two crowns
    // (cusps at z = 0, open at z = 5 towards the gum, the direction), their
    // facing sides sloping from 1 mm inside at the cusps to the slot at the
    // gum, each open there from its contact at z = 2 up to the gum (the
    // contact line it shared with the other), parted by 2 mm at the gum;
    // each a piece of its own beside the gum, a sheet at z = 5 torn over
    // the slot. Each crown is closed on its own for the inside test (a cap
    // from its open edges to one point): the caps close the crowns' open
    // sides, not the slot, so the wrap dips into the slot and stays clear
    // of both crowns.
    const float gap = 2, right = 4 + gap + 4, cell = 0.5f, line = 4.5f;
    // The side of crown c facing the slot: x at height z; and how deep p
    // lies in the crown's solid (negative outside).
    auto face = [&](int c, float z) { return c == 0 ? 3 + 0.2f * z : 5 + gap - 0.2f * z; };
    auto depthIn = [&](int c, const point3<float>& p) {
        const float x0 = c == 0 ? 0 : 4 + gap, x1 = x0 + 4;
        const float side = (c == 0 ? face(0, p.z) - p.x : p.x - face(1, p.z)) / std::sqrt(1.04f);
        return std::min({c == 0 ? p.x - x0 : x1 - p.x, side, p.y + 2, 2 - p.y, p.z, 5 - p.z});
    };
    editMeshNode model;
    for (int c : {0, 1}) {
        editMeshNode crown;
        cellSurface s{crown, cell};
        const float x0 = c == 0 ? 0 : 4 + gap, x1 = x0 + 4;
        const float f0 = face(c, 0), f5 = face(c, 5);
        const point3<float> Y{0, 4, 0};
        auto contact = [](const point3<float>& p) { return p.z > 2; };
        // Cusp side, the far side, the sloping side and the two ends.
        const float b0 = c == 0 ? x0 : f0, b1 = c == 0 ? f0 : x1;
        s.rectangle({b0, -2, 0}, Y, {b1 - b0, 0, 0});
        if (c == 0) {
            s.rectangle({x0, -2, 0}, {0, 0, 5}, Y);
            s.rectangle({f0, -2, 0}, Y, {f5 - f0, 0, 5}, contact);
        } else {
            s.rectangle({f0, -2, 0}, {f5 - f0, 0, 5}, Y, contact);
            s.rectangle({x1, -2, 0}, Y, {0, 0, 5});
        }
        for (float y : {-2.0f, 2.0f})
            for (int k = 0; k < 10; ++k) {
                // The ends as strips from the far side to the sloping one.
                const float z = 0.5f * float(k), z1 = z + 0.5f;
                const point3<float> a{c == 0 ? x0 : face(1, z), y, z}, b{c == 0 ? face(0, z) : x1, y, z};
                const point3<float> d{c == 0 ? x0 : face(1, z1), y, z1}, e{c == 0 ? face(0, z1) : x1, y, z1};
                auto& m = *crown.getEditMesh();
                const unsigned ia = s.vertex(a), ib = s.vertex(b), id = s.vertex(d), ie = s.vertex(e);
                if (y < 0)
                    m.addTriFace(ia, ib, ie), m.addTriFace(ia, ie, id);
                else
                    m.addTriFace(ia, ie, ib), m.addTriFace(ia, id, ie);
            }
        appendInto(model, crown);
    }
    {
        editMeshNode gum;
        cellSurface s{gum, cell};
        s.rectangle({-3, -5, 5}, {right + 6, 0, 0}, {0, 10, 0},
                    [&](const point3<float>& p) { return p.x > face(0, 5) && p.x < face(1, 5) && std::fabs(p.y) < 2; });
        appendInto(model, gum);
    }
    NUX::MESH::EDITING::MODIFIER::polylineDescriptor trim;
    auto run = [&](point3<float> from, point3<float> to) {
        const int steps = std::max(1, int(std::ceil((to - from).length() / 0.5f)));
        for (int k = 0; k < steps; ++k)
            trim.controlPoints.push_back({from + (to - from) * (float(k) / steps), 0u, 0u});
    };
    run({-1, -3, line}, {right + 1, -3, line});
    run({right + 1, -3, line}, {right + 1, 3, line});
    run({right + 1, 3, line}, {-1, 3, line});
    run({-1, 3, line}, {-1, -3, line});
    std::vector<NUX::CADENGINE::shrinkWrappingInputDescriptor> inputs(1);
    inputs[0].mesh = &model;
    for (bool undercuts : {false, true}) {
        SCOPED_TRACE(undercuts);
        NUX::CADENGINE::shrinkWrapping3Functor wrap;
        wrap.step1 = wrap.step2 = 2.5f;
        editMeshNode shell;
        // Face 0 lies on the first crown's cusp side.
        ASSERT_EQ(wrap(inputs, model, trim, 0, {0, 0, 1}, undercuts, 0.5f, 0.1f, shell, nullptr), 0);
        const auto& w = *shell.getEditMesh();
        EXPECT_FALSE(borderOf(shell).edges.empty()) << "not cut at the line";
        float deepest = 0, intoSlot = -1e30f;
        for (unsigned v = 0; v < w.vn(); ++v) {
            if (w.isVertDeleted(v))
                continue;
            const auto& p = w.vPos(v);
            for (int c : {0, 1})
                deepest = std::max(deepest, depthIn(c, p));
            if (p.x > face(0, p.z) + 0.3f && p.x < face(1, p.z) - 0.3f && std::fabs(p.y) < 1.5f)
                intoSlot = std::max(intoSlot, p.z);
        }
        EXPECT_LT(deepest, 0.02f) << "the wrap goes into a crown";
        EXPECT_GT(intoSlot, 2.0f) << "the wrap does not dip into the slot";
    }
}
