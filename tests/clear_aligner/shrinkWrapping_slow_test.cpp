// Shrink-wrap and shelling on a synthetic lower arch with two box attachments,
// checked by the properties a user relies on.
#include "clear_aligner/clearAligner.h"
#include "clear_aligner/shellVolume.h"
#include "clear_aligner/shrinkWrapping.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "testing/archGenerator.h"
#include "testing/sanitizerBuild.h"
#include "tests/clear_aligner/printedPartChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace {

using NUX::CADENGINE::directionalShrinkWrappingFunctor;
using NUX::CADENGINE::shellingComputationFunctor;
using NUX::CADENGINE::shrinkWrapping3Functor;
using NUX::CADENGINE::shrinkWrappingInputDescriptor;
using NUX::CLEAR_ALIGNER::VOLUME::closestOnTriangle;
using NUX::CLEAR_ALIGNER::VOLUME::vec3;
using NUX::MESH::EDITING::editMeshNode;

vec3 P(const NUX::MESH::point3f& p)
{
    return {p.x, p.y, p.z};
}

double at(const vec3& v, int k)
{
    return k == 0 ? v.x : k == 1 ? v.y : v.z;
}

editMeshNode fromFixture(const NUX::fixtures::fixtureMesh& f)
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    for (const auto& v : f.vertices)
        m.addVertex({float(v.x), float(v.y), float(v.z)});
    for (const auto& t : f.faces)
        m.addTriFace(t[0], t[1], t[2]);
    m.computeEVEF();
    return n;
}

struct triangles {
    std::vector<vec3> a, b, c;
    void add(const editMeshNode& n)
    {
        const auto& m = *n.getEditMesh();
        for (unsigned f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f))
                continue;
            a.push_back(P(m.vPos(m.F2V(f, 0))));
            b.push_back(P(m.vPos(m.F2V(f, 1))));
            c.push_back(P(m.vPos(m.F2V(f, 2))));
        }
    }
    double distance(const vec3& p) const
    {
        double best = 1e30;
        for (std::size_t i = 0; i < a.size(); ++i) {
            vec3 w;
            best = std::min(best, (closestOnTriangle(p, a[i], b[i], c[i], w) - p).norm());
        }
        return best;
    }

    // Exact distance to the nearest triangle, or `reach` when none is nearer,
    // through buckets of 0.5 mm cells (made on first use).
    double distanceWithin(const vec3& p, double reach) const
    {
        const double cell = 0.5;
        if (bucketOf.empty() && !a.empty()) {
            lo = hi = a[0];
            for (const auto* list : {&a, &b, &c})
                for (const auto& q : *list)
                    lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)},
                    hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
            for (int k = 0; k < 3; ++k)
                n[k] = int((at(hi, k) - at(lo, k)) / cell) + 1;
            bucketOf.resize(std::size_t(n[0]) * n[1] * n[2]);
            for (std::uint32_t t = 0; t < a.size(); ++t) {
                int c0[3], c1[3];
                for (int k = 0; k < 3; ++k) {
                    const double l = std::min({at(a[t], k), at(b[t], k), at(c[t], k)});
                    const double h = std::max({at(a[t], k), at(b[t], k), at(c[t], k)});
                    c0[k] = int((l - at(lo, k)) / cell), c1[k] = int((h - at(lo, k)) / cell);
                }
                for (int z = c0[2]; z <= c1[2]; ++z)
                    for (int y = c0[1]; y <= c1[1]; ++y)
                        for (int x = c0[0]; x <= c1[0]; ++x)
                            bucketOf[(std::size_t(z) * n[1] + y) * n[0] + x].push_back(t);
            }
        }
        double best = reach;
        int c0[3], c1[3];
        for (int k = 0; k < 3; ++k) {
            c0[k] = std::max(0, int(std::floor((at(p, k) - reach - at(lo, k)) / cell)));
            c1[k] = std::min(n[k] - 1, int(std::floor((at(p, k) + reach - at(lo, k)) / cell)));
        }
        for (int z = c0[2]; z <= c1[2]; ++z)
            for (int y = c0[1]; y <= c1[1]; ++y)
                for (int x = c0[0]; x <= c1[0]; ++x)
                    for (auto t : bucketOf[(std::size_t(z) * n[1] + y) * n[0] + x]) {
                        vec3 w;
                        best = std::min(best, (closestOnTriangle(p, a[t], b[t], c[t], w) - p).norm());
                    }
        return best;
    }
    mutable std::vector<std::vector<std::uint32_t>> bucketOf;
    mutable vec3 lo, hi;
    mutable int n[3] = {0, 0, 0};
};

// Distances from the solid of every vertex of the wrap that lies beyond
// `level` along up: the least, the median and 90th percentile of those
// within 1 mm, and the share within 0.01 mm of the offset; with `every`
// above 1, of every so many vertices only.
struct vertexDistances {
    double nearest = 1e30, median = 0, p90 = 0, onOffset = 0;
};
vertexDistances distancesOf(const editMeshNode& wrap, const triangles& solid, double up, double level,
                            double offset, unsigned every = 1)
{
    const auto& m = *wrap.getEditMesh();
    std::vector<double> all;
    for (unsigned v = 0; v < m.vn(); v += every)
        if (!m.isVertDeleted(v) && up * m.vPos(v).z > level)
            all.push_back(solid.distanceWithin(P(m.vPos(v)), 1.0));
    vertexDistances r;
    if (all.empty())
        return r;
    std::sort(all.begin(), all.end());
    r.nearest = all.front();
    const std::size_t near = std::size_t(std::lower_bound(all.begin(), all.end(), 1.0) - all.begin());
    r.median = all[near / 2];
    r.p90 = all[near * 9 / 10];
    r.onOffset = double(std::lower_bound(all.begin(), all.end(), offset + 0.01) - all.begin()) / double(all.size());
    return r;
}

// Undirected edges with their use counts, and whether every edge is used
// once in each direction.
bool closedManifold(const editMeshNode& n)
{
    const auto& m = *n.getEditMesh();
    std::map<std::pair<unsigned, unsigned>, int> directed;
    for (unsigned f = 0; f < m.fn(); ++f)
        for (unsigned k = 0; k < 3; ++k)
            if (++directed[{m.F2V(f, k), m.F2V(f, (k + 1) % 3)}] > 1)
                return false;
    for (const auto& [e, c] : directed)
        if (!directed.count({e.second, e.first}))
            return false;
    return m.fn() > 0;
}

std::vector<std::pair<unsigned, unsigned>> borderEdges(const editMeshNode& n)
{
    const auto& m = *n.getEditMesh();
    std::map<std::pair<unsigned, unsigned>, int> directed;
    for (unsigned f = 0; f < m.fn(); ++f)
        for (unsigned k = 0; k < 3; ++k)
            ++directed[{m.F2V(f, k), m.F2V(f, (k + 1) % 3)}];
    std::vector<std::pair<unsigned, unsigned>> out;
    for (const auto& [e, c] : directed)
        if (!directed.count({e.second, e.first}))
            out.push_back(e);
    return out;
}

int borderLoops(const editMeshNode& n)
{
    auto edges = borderEdges(n);
    std::map<unsigned, unsigned> next;
    for (auto [a, b] : edges) {
        if (next.count(a))
            return -1; // a vertex with two outgoing border edges
        next[a] = b;
    }
    std::set<unsigned> seen;
    int loops = 0;
    for (auto [a, b] : edges) {
        if (seen.count(a))
            continue;
        ++loops;
        for (unsigned v = a; !seen.count(v); v = next[v]) {
            seen.insert(v);
            if (!next.count(v))
                return -1;
        }
    }
    return loops;
}

// Ordered loop where the plane z = level cuts the arch's gum (the longest loop).
std::vector<vec3> sliceLoop(const editMeshNode& n, double level)
{
    const auto& m = *n.getEditMesh();
    auto key = [](unsigned a, unsigned b) { return a < b ? std::pair(a, b) : std::pair(b, a); };
    std::map<std::pair<unsigned, unsigned>, std::vector<std::pair<unsigned, unsigned>>> link;
    std::map<std::pair<unsigned, unsigned>, vec3> point;
    for (unsigned f = 0; f < m.fn(); ++f) {
        std::vector<std::pair<unsigned, unsigned>> hits;
        for (unsigned k = 0; k < 3; ++k) {
            unsigned a = m.F2V(f, k), b = m.F2V(f, (k + 1) % 3);
            double za = m.vPos(a).z - level, zb = m.vPos(b).z - level;
            if ((za < 0) != (zb < 0)) {
                hits.push_back(key(a, b));
                point[key(a, b)] = P(m.vPos(a)) + (P(m.vPos(b)) - P(m.vPos(a))) * (za / (za - zb));
            }
        }
        if (hits.size() == 2)
            link[hits[0]].push_back(hits[1]), link[hits[1]].push_back(hits[0]);
    }
    std::set<std::pair<unsigned, unsigned>> used;
    std::vector<vec3> best;
    for (const auto& [start, _] : link) {
        if (used.count(start))
            continue;
        std::vector<vec3> loop;
        auto prev = start, cur = start;
        while (!used.count(cur)) {
            used.insert(cur);
            loop.push_back(point[cur]);
            auto nextKey = link[cur][0] == prev && link[cur].size() > 1 ? link[cur][1] : link[cur][0];
            if (used.count(nextKey) && nextKey != start && link[cur].size() > 1)
                nextKey = link[cur][1];
            prev = cur;
            cur = nextKey;
        }
        if (loop.size() > best.size())
            best = loop;
    }
    std::vector<vec3> thinned;
    for (std::size_t i = 0; i < best.size(); i += 3)
        thinned.push_back(best[i]);
    return thinned;
}

struct archCase {
    editMeshNode model, boxA, boxB;
    NUX::MESH::EDITING::MODIFIER::polylineDescriptor trim;
    double up = 1;        // +1 lower jaw (crowns towards +z), -1 upper jaw
    double trimLevel = 0; // height along up of the trim plane
    unsigned seedFace = 0;
    triangles solid; // model and attachments
};

// Both arches, each with two box attachments; the trim line runs round the
// gum 0.7 mm beyond the margin that reaches farthest towards the base.
const archCase& archOf(bool upper, unsigned triangles = 30000)
{
    static std::map<std::pair<bool, unsigned>, archCase> cases;
    const auto [at, fresh] = cases.try_emplace({upper, triangles});
    archCase& a = at->second;
    if (fresh) {
        NUX::fixtures::archParams p;
        p.targetTriangles = triangles;
        auto pair = NUX::fixtures::generateArches(p);
        auto arch = upper ? pair.upper : pair.lower;
        a.up = upper ? -1 : 1;
        a.model = fromFixture(arch.mesh);
        double lowestMargin = 1e30;
        for (const auto& t : arch.teeth)
            for (const auto& q : t.margin)
                lowestMargin = std::min(lowestMargin, a.up * q.z);
        a.trimLevel = lowestMargin - 0.7;
        for (const auto& q : sliceLoop(a.model, a.up * a.trimLevel))
            a.trim.controlPoints.push_back({NUX::MESH::point3f(float(q.x), float(q.y), float(q.z)), 0u, 0u});
        // Two box attachments on the buccal faces of a premolar and a molar.
        const int fdis[2] = {upper ? 14 : 44, upper ? 26 : 36};
        editMeshNode* boxes[2] = {&a.boxA, &a.boxB};
        for (int i = 0; i < 2; ++i) {
            const auto* t = arch.tooth(fdis[i]);
            vec3 mes{t->mesial.x, t->mesial.y, t->mesial.z}, buc{t->buccal.x, t->buccal.y, t->buccal.z};
            vec3 occ{t->occlusal.x, t->occlusal.y, t->occlusal.z};
            vec3 centre{t->centre.x, t->centre.y, t->centre.z};
            centre = centre + buc * (t->size.y * 0.5 - 0.2);
            *boxes[i] = NUX::testing::orientedBox(centre, mes * 1.2, buc * 0.6, occ * 0.9);
        }
        // Seed: the crown face farthest from the base.
        const auto& m = *a.model.getEditMesh();
        double top = -1e30;
        for (unsigned f = 0; f < m.fn(); ++f)
            if (a.up * m.vPos(m.F2V(f, 0)).z > top)
                top = a.up * m.vPos(m.F2V(f, 0)).z, a.seedFace = f;
        a.solid.add(a.model);
        a.solid.add(a.boxA);
        a.solid.add(a.boxB);
    }
    return a;
}

std::vector<shrinkWrappingInputDescriptor> inputsOf(const archCase& a)
{
    std::vector<shrinkWrappingInputDescriptor> in(3);
    editMeshNode* meshes[3] = {const_cast<editMeshNode*>(&a.model), const_cast<editMeshNode*>(&a.boxA),
                               const_cast<editMeshNode*>(&a.boxB)};
    for (int i = 0; i < 3; ++i) {
        in[i].mesh = meshes[i];
        in[i].direction = {0, 0, float(a.up)}; // reversed insertion direction
        in[i].inputType = i == 0 ? 1 : 0;
        in[i].auxOffset = 0.03f;
    }
    return in;
}

// Lines along the direction (z) through a grid over the mesh's box, with
// the number of its triangles each meets; lines within `rim` of a border
// vertex are left out.
struct crossings {
    int lines = 0, multiple = 0;
};
crossings linesAlongZ(const editMeshNode& n, double rim)
{
    triangles t;
    t.add(n);
    const auto& m = *n.getEditMesh();
    std::vector<vec3> border;
    for (auto [v, w] : borderEdges(n))
        border.push_back(P(m.vPos(v)));
    NUX::MESH::meshBox b = m.computeBoundingBox();
    const double step = 0.37;
    const int nx = int((b.max.x - b.min.x) / step) + 1, ny = int((b.max.y - b.min.y) / step) + 1;
    std::vector<int> hits(std::size_t(nx) * ny, 0);
    for (std::size_t i = 0; i < t.a.size(); ++i) {
        const vec3 &p = t.a[i], &q = t.b[i], &r = t.c[i];
        double det = (q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y);
        if (det == 0)
            continue;
        int i0 = std::max(0, int(std::ceil((std::min({p.x, q.x, r.x}) - b.min.x) / step)));
        int i1 = std::min(nx - 1, int(std::floor((std::max({p.x, q.x, r.x}) - b.min.x) / step)));
        int j0 = std::max(0, int(std::ceil((std::min({p.y, q.y, r.y}) - b.min.y) / step)));
        int j1 = std::min(ny - 1, int(std::floor((std::max({p.y, q.y, r.y}) - b.min.y) / step)));
        for (int j = j0; j <= j1; ++j)
            for (int k = i0; k <= i1; ++k) {
                double x = b.min.x + step * k, y = b.min.y + step * j;
                double u = ((q.x - x) * (r.y - y) - (r.x - x) * (q.y - y)) / det;
                double v = ((r.x - x) * (p.y - y) - (p.x - x) * (r.y - y)) / det;
                if (u >= 0 && v >= 0 && u + v <= 1)
                    ++hits[std::size_t(j) * nx + k];
            }
    }
    crossings c;
    for (int j = 0; j < ny; ++j)
        for (int k = 0; k < nx; ++k) {
            int h = hits[std::size_t(j) * nx + k];
            if (h == 0)
                continue;
            double x = b.min.x + step * k, y = b.min.y + step * j;
            bool nearRim = false;
            for (const auto& bp : border)
                if (std::hypot(bp.x - x, bp.y - y) < rim) {
                    nearRim = true;
                    break;
                }
            if (nearRim)
                continue;
            ++c.lines;
            if (h > 1)
                ++c.multiple;
        }
    return c;
}

// A dense scan has grooves between crowns where pushing a vertex off one
// wall brings it nearer the other; the wrap must still clear every vertex.
TEST(shrinkWrapping, aDenseArchWrapsClearOfItsModelWithUndercutsKept)
{
    const archCase& a = archOf(false, 200000);
    const float offset = 0.1f;
    auto inputs = inputsOf(a);
    editMeshNode wrap;
    shrinkWrapping3Functor wrapper;
    wrapper.step1 = wrapper.step2 = 2.5f;
    ASSERT_EQ(wrapper(inputs, a.model, a.trim, a.seedFace, {0, 0, float(-a.up)}, false, 0.5f, offset, wrap, nullptr),
              0);
    EXPECT_EQ(borderLoops(wrap), 1);
    // Built with a sanitizer, the distances (test code, unoptimised there)
    // are taken at every eighth vertex only, inside the test time limit.
    const unsigned every = NUX::fixtures::sanitizerBuild ? 8 : 1;
    EXPECT_GT(distancesOf(wrap, a.solid, a.up, -1e30, offset, every).nearest, offset - 0.02);
}

TEST(shrinkWrapping, aShellOfHalfAMillimetreOverEachArch)
{
    for (bool upper : {false, true}) {
        SCOPED_TRACE(upper ? "upper arch" : "lower arch");
        const archCase& a = archOf(upper);
        ASSERT_GT(a.trim.controlPoints.size(), 20u);
        const float offset = 0.1f, thickness = 0.5f;
        for (bool undercuts : {false, true}) {
            SCOPED_TRACE(undercuts ? "undercuts removed" : "undercuts kept");
            auto inputs = inputsOf(a);
            editMeshNode wrap, result;
            shrinkWrapping3Functor wrapper;
            wrapper.step1 = wrapper.step2 = 2.5f;
            ASSERT_EQ(wrapper(inputs, a.model, a.trim, a.seedFace, {0, 0, float(-a.up)}, undercuts, thickness,
                              offset, wrap, nullptr),
                      0);
            EXPECT_EQ(borderLoops(wrap), 1);

            shellingComputationFunctor shelling;
            ASSERT_EQ(shelling(inputs, thickness, shellingComputationFunctor::CA_QUALITY_NORMAL,
                               shellingComputationFunctor::CA_ALIGNER, wrap, result),
                      shellingComputationFunctor::CA_COMPUTATION_DONE);
            EXPECT_TRUE(closedManifold(result));

            triangles inner;
            inner.add(wrap);
            const auto& wm = *wrap.getEditMesh();
            std::vector<vec3> border;
            for (auto [v, w] : borderEdges(wrap))
                border.push_back(P(wm.vPos(v)));
            auto nearBorder = [&](const vec3& p, double r) {
                for (const auto& b : border)
                    if ((b - p).norm() < r)
                        return true;
                return false;
            };
            // Inner side: no vertex nearer the model than the offset (less 0.02).
            const vertexDistances dist = distancesOf(wrap, a.solid, a.up, -1e30, offset);
            std::printf("%s arch wrap, undercuts %s: vertices from the model: nearest %.4f mm, median %.4f, "
                        "90th percentile %.4f, %.0f %% within 0.01 of the offset\n",
                        upper ? "upper" : "lower", undercuts ? "removed" : "kept", dist.nearest, dist.median,
                        dist.p90, 100 * dist.onOffset);
            EXPECT_GT(dist.nearest, offset - 0.02);
            // Thickness measured from the outer side, away from the rim.
            const auto& rm = *result.getEditMesh();
            int outerSamples = 0;
            double worst = 0, lowest = 1e30;
            std::vector<double> deviations;
            for (unsigned v = 0; v < rm.vn(); ++v) {
                vec3 p = P(rm.vPos(v));
                lowest = std::min(lowest, a.up * p.z);
                if (v % std::max(1u, rm.vn() / 400))
                    continue;
                double d = inner.distance(p);
                if (d < 0.25 || nearBorder(p, 1.0))
                    continue;
                ++outerSamples;
                worst = std::max(worst, std::fabs(d - thickness));
                deviations.push_back(std::fabs(d - thickness));
                EXPECT_GT(a.solid.distance(p), offset - 0.02);
            }
            EXPECT_GT(outerSamples, 50);
            // 95 % of the samples within 0.05 mm of the thickness; where the
            // shell keeps its clearance in a concave spot it may thicken a
            // little more.
            std::sort(deviations.begin(), deviations.end());
            EXPECT_LT(deviations[deviations.size() * 95 / 100], 0.05);
            EXPECT_LT(worst, 0.08);
            // Nothing beyond the trim line.
            EXPECT_GT(lowest, a.trimLevel - 0.1);
            double lowestInner = 1e30;
            for (unsigned v = 0; v < wm.vn(); ++v)
                lowestInner = std::min(lowestInner, a.up * wm.vPos(v).z);
            EXPECT_GT(lowestInner, a.trimLevel - 0.1);

            if (undercuts) {
                // Every vertical line over the shell meets its inner side once.
                const crossings c = linesAlongZ(wrap, 0.3);
                EXPECT_GT(c.lines, 1000);
                EXPECT_EQ(c.multiple, 0);
            }
        }
    }
}

// Triangle shape over a mesh: shares of triangles whose smallest angle is
// under 10 and under 20 degrees, and the 95th percentile of the aspect ratio
// (longest edge over 2 sqrt(3) times the inradius, 1 when equilateral).
struct fairness {
    double under10 = 0, under20 = 0, aspect95 = 0;
};
fairness fairnessOf(const editMeshNode& n)
{
    const auto& m = *n.getEditMesh();
    std::vector<double> aspects;
    std::size_t count = 0, small10 = 0, small20 = 0;
    const double degree = std::acos(-1.0) / 180;
    for (unsigned f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const vec3 p[3] = {P(m.vPos(m.F2V(f, 0))), P(m.vPos(m.F2V(f, 1))), P(m.vPos(m.F2V(f, 2)))};
        double least = 1e30, longest = 0, perimeter = 0;
        for (int k = 0; k < 3; ++k) {
            vec3 u = p[(k + 1) % 3] - p[k], v = p[(k + 2) % 3] - p[k];
            double c = u.dot(v) / std::max(1e-300, u.norm() * v.norm());
            least = std::min(least, std::acos(std::clamp(c, -1.0, 1.0)));
            longest = std::max(longest, u.norm());
            perimeter += u.norm();
        }
        const double area = 0.5 * (p[1] - p[0]).cross(p[2] - p[0]).norm();
        const double inradius = 2 * area / std::max(1e-300, perimeter);
        aspects.push_back(inradius > 0 ? longest / (2 * std::sqrt(3.0) * inradius) : 1e30);
        ++count;
        small10 += least < 10 * degree;
        small20 += least < 20 * degree;
    }
    fairness r;
    if (count == 0)
        return r;
    std::sort(aspects.begin(), aspects.end());
    r.under10 = double(small10) / double(count);
    r.under20 = double(small20) / double(count);
    r.aspect95 = aspects[std::min(aspects.size() - 1, aspects.size() * 95 / 100)];
    return r;
}

TEST(directionalShrinkWrapping, anOpenShellOverEachArchCutAtTheTrimPlane)
{
    for (bool upper : {false, true}) {
        SCOPED_TRACE(upper ? "upper arch" : "lower arch");
        const archCase& a = archOf(upper);
        auto inputs = inputsOf(a);
        editMeshNode shell, cutModel;
        std::vector<NUX::MATH::axisAlignedBox3<float>> boxes;
        NUX::MATH::point3<float> planePoint, planeNormal;
        std::vector<std::uint8_t> mask;
        const NUX::MATH::point3<float> towardsBase(0, 0, float(-a.up));
        ASSERT_TRUE(directionalShrinkWrappingFunctor()(inputs, a.model, a.trim, 0, towardsBase, 1, shell,
                                                       cutModel, boxes, planePoint, planeNormal, mask, u"",
                                                       false, nullptr));
        const auto& m = *shell.getEditMesh();
        ASSERT_GT(m.fn(), 1000u);
        EXPECT_EQ(mask, std::vector<std::uint8_t>(m.vn(), 0));
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_GT(boxes[0].pMin.x, boxes[0].pMax.x); // the model's own box is left empty
        EXPECT_LE(boxes[1].pMin.x, boxes[1].pMax.x);

        // The cut plane lies 2 mm beyond the trim line, across the direction.
        EXPECT_NEAR(planeNormal.z, -a.up, 1e-3);
        EXPECT_NEAR(a.up * planePoint.z, a.trimLevel - 2.0, 0.05);
        const double planeLevel = a.up * planePoint.z;

        // One border loop, on the plane; nothing beyond it; open but manifold.
        EXPECT_EQ(borderLoops(shell), 1);
        double worstBorder = 0, beyond = -1e30;
        for (auto [v, w] : borderEdges(shell))
            worstBorder = std::max(worstBorder, std::fabs(a.up * m.vPos(v).z - planeLevel));
        for (unsigned v = 0; v < m.vn(); ++v)
            if (!m.isVertDeleted(v))
                beyond = std::max(beyond, planeLevel - a.up * m.vPos(v).z);
        EXPECT_LT(worstBorder, 1e-3);
        EXPECT_LT(beyond, 1e-3);
        // Facing away from the model: the top of the shell points to the crowns.
        double upward = 0;
        for (unsigned f = 0; f < m.fn(); ++f)
            upward += a.up * m.fNor(f).z;
        EXPECT_GT(upward, 0);

        // No undercut along the direction, and the model kept at a distance.
        crossings c = linesAlongZ(shell, 0.3);
        EXPECT_GT(c.lines, 1000);
        EXPECT_EQ(c.multiple, 0);
        // Every vertex above the trim line counts.
        const double clearance = NUX::ORTHOENGINE::clearAligner::projectionClearance;
        const vertexDistances dist = distancesOf(shell, a.solid, a.up, a.trimLevel, clearance);
        std::printf("%s arch shell: vertices above the trim line from the model: nearest %.4f mm, median %.4f, "
                    "90th percentile %.4f, %.0f %% within 0.01 of the offset\n",
                    upper ? "upper" : "lower", dist.nearest, dist.median, dist.p90, 100 * dist.onOffset);
        EXPECT_GT(dist.nearest, clearance - 0.02);

        // Fair triangles: few slivers and needles.
        const fairness fair = fairnessOf(shell);
        std::printf("%s arch shell: %u triangles, %.1f %% with an angle under 10 deg, %.1f %% under 20 deg, "
                    "aspect ratio 95th percentile %.2f\n",
                    upper ? "upper" : "lower", m.fn(), 100 * fair.under10, 100 * fair.under20, fair.aspect95);
        EXPECT_LT(fair.under10, 0.05);
        EXPECT_LT(fair.under20, 0.10);
        EXPECT_LT(fair.aspect95, 3.5);

        // The cut model ends at the plane; its border snap mesh reaches 1 mm on.
        const auto& cm = *cutModel.getEditMesh();
        double farthest = 1e30;
        for (unsigned f = 0; f < cm.fn(); ++f)
            if (!cm.isFaceDeleted(f))
                for (unsigned k = 0; k < 3; ++k)
                    farthest = std::min(farthest, a.up * cm.vPos(cm.F2V(f, k)).z);
        EXPECT_NEAR(farthest, planeLevel - 1.0, 0.05);
    }
}

} // namespace
