/*
 * Estimates from a jaw mesh alone where its occlusal plane, front and centre lie, and whether they
 * already match the jaw frame. estimateJawFrame takes the axis of least vertex spread as the
 * normal, picks its sign from the open border or a flat base, finds the arch's opening to get the
 * anterior direction, and builds toJawFrame from these. alignmentPointsOf turns the estimate into
 * three point pairs, and prefillJawFrameAlignment loads an aligner with the mesh, a placed copy
 * and those pairs. The latter refuses an estimate that is not valid.
 */
#include "segmentation/jawFrameCheck.h"

#include "framework_types/pages/gw123Align.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

using NUX::ulong32;
using NUX::MESH::editMesh;
using point3f = NUX::MATH::point3<float>;

namespace {

constexpr double pi = 3.14159265358979323846;

struct vec {
    double x = 0, y = 0, z = 0;
};
vec operator-(const vec& a, const vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec operator+(const vec& a, const vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec operator*(const vec& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(const vec& a, const vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec cross(const vec& a, const vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
vec unit(const vec& a)
{
    const double l = std::sqrt(dot(a, a));
    return l > 0 ? a * (1.0 / l) : a;
}
vec of(const point3f& p) { return {p.x, p.y, p.z}; }
point3f toPoint(const vec& a) { return {float(a.x), float(a.y), float(a.z)}; }

// Eigenvectors of a symmetric 3x3 matrix (Jacobi rotations), as the columns
// of v, with their eigenvalues in d.
void symmetricEigen(double a[3][3], double d[3], double v[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v[i][j] = i == j ? 1.0 : 0.0;
    // Later rotations disturb the zeros made by earlier ones, so sweeps repeat until the
    // off-diagonal squares sum to under 1e-30, or 50 times at most. The matrix passed in is
    // overwritten.
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off < 1e-30) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (std::fabs(a[p][q]) < 1e-300) continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                // The smaller root of t*t + 2*theta*t - 1 = 0, which keeps the turn at 45 degrees
                // or less. For the block 2, 1, 1, 2 theta is 0 and t is 1, so c and s are 0.7071,
                // and the next two loops leave 1 and 3 on the diagonal with 0 beside them.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    for (int i = 0; i < 3; ++i) d[i] = a[i][i];
}

double angleDegrees(const vec& a, const vec& b)
{
    // Rounding can push the dot product of two parallel unit vectors just past 1, where acos gives
    // NaN; hence the clamp.
    return std::acos(std::clamp(dot(unit(a), unit(b)), -1.0, 1.0)) * 180.0 / pi;
}

} // namespace

jawFrameEstimate estimateJawFrame(const editMesh& m, unsigned int jaw)
{
    jawFrameEstimate e;
    // Marks vertices that a remaining face uses; leftovers of deleted faces would otherwise shift
    // the mean and the axes.
    std::vector<std::uint8_t> used(m.vn(), 0);
    std::unordered_map<std::uint64_t, int> edgeUses; // edge -> faces using it
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        const ulong32 n = m.F2VNUM(f);
        for (ulong32 i = 0; i < n; ++i) {
            const ulong32 a = m.F2V(f, i), b = m.F2V(f, (i + 1) % n);
            used[a] = 1;
            // The smaller index goes in the upper half, so 3-7 and 7-3 from two neighbouring faces
            // meet in one key. A count of 1 then means an open border edge.
            const std::uint64_t key = a < b ? (std::uint64_t(a) << 32 | b) : (std::uint64_t(b) << 32 | a);
            edgeUses[key] += 1;
        }
    }
    std::vector<vec> pts;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (used[v]) pts.push_back(of(m.vPos(v)));
    if (pts.size() < 100) return e;

    vec mean;
    for (const auto& p : pts) mean = mean + p;
    mean = mean * (1.0 / double(pts.size()));
    double cov[3][3] = {};
    for (const auto& p : pts) {
        const vec d = p - mean;
        const double c[3] = {d.x, d.y, d.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) cov[i][j] += c[i] * c[j];
    }
    double val[3], vecs[3][3];
    symmetricEigen(cov, val, vecs);
    // An arch spreads far sideways and front to back but little in height, so the axis of least
    // spread is taken as the occlusal normal. Its sign is still arbitrary.
    int smallest = 0;
    for (int i = 1; i < 3; ++i)
        if (val[i] < val[smallest]) smallest = i;
    // Points on one line or in one spot have no plane to find. The negated test refuses NaN too.
    if (!(val[(smallest + 1) % 3] > 0) || !(val[(smallest + 2) % 3] > 0)) return e;
    vec normal = unit(vec{vecs[0][smallest], vecs[1][smallest], vecs[2][smallest]});

    // Which way the crowns stand: away from the open border (the gum line of
    // a scan), or for a closed mesh away from the larger flat area facing
    // along the normal (a model's base).
    vec border;
    std::size_t borderCount = 0;
    for (const auto& [key, uses] : edgeUses)
        if (uses == 1) {
            border = border + of(m.vPos(ulong32(key >> 32))) + of(m.vPos(ulong32(key & 0xffffffffu)));
            borderCount += 2;
        }
    double side = 0;
    // Two end points were counted per edge, so 6 means three border edges, the fewest that close a
    // loop.
    if (borderCount >= 6) {
        side = dot(mean - border * (1.0 / double(borderCount)), normal);
    } else {
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f) || m.F2VNUM(f) < 3) continue;
            const vec a = of(m.vPos(m.F2V(f, 0))), b = of(m.vPos(m.F2V(f, 1))), c = of(m.vPos(m.F2V(f, 2)));
            const vec n = cross(b - a, c - a);
            const double area = std::sqrt(dot(n, n));
            if (area <= 0) continue;
            // k is the cosine between face normal and axis; above 0.98 means within about 11.5
            // degrees. A base of weight 100 facing against the normal has k = -1 and adds 100 to
            // side, which keeps the normal. This relies on faces being wound outwards.
            const double k = dot(n, normal) / area;
            if (std::fabs(k) > 0.98) side -= k * area; // a flat face looking down the base
        }
    }
    if (side < 0) normal = normal * -1.0;

    // The arch's opening: the widest sector of directions in the occlusal
    // plane, seen from the centroid, with (almost) no vertex in it.
    vec u = unit(vec{vecs[0][(smallest + 1) % 3], vecs[1][(smallest + 1) % 3], vecs[2][(smallest + 1) % 3]});
    u = unit(u - normal * dot(u, normal));
    const vec w = cross(normal, u);
    constexpr int bins = 720;
    std::vector<std::size_t> count(bins, 0);
    for (const auto& p : pts) {
        const vec d = p - mean;
        const double a = std::atan2(dot(d, w), dot(d, u));
        // Half-degree bins: angle 0 falls in bin 360, and an angle of exactly pi would give 720,
        // which the clamp puts in 719.
        count[std::size_t(std::clamp(int((a + pi) / (2 * pi) * bins), 0, bins - 1))]++;
    }
    // Two percent of the average bin: 72000 points give an average of 100 and a limit of 2. Below
    // 36000 points the limit is under 1, so a bin has to be empty.
    const double sparse = 0.02 * double(pts.size()) / bins;
    int bestStart = -1, bestLength = 0;
    // A run starts where a sparse bin follows a fuller one, and it wraps round, so a gap across
    // the seam counts as one. Bins 700 to 719 and 0 to 19 give start 700 and length 40; the
    // middle, 720, becomes the angle pi.
    for (int start = 0; start < bins; ++start) {
        if (double(count[std::size_t(start)]) > sparse || double(count[std::size_t((start + bins - 1) % bins)]) <= sparse)
            continue;
        int length = 0;
        while (length < bins && double(count[std::size_t((start + length) % bins)]) <= sparse) ++length;
        if (length > bestLength) bestLength = length, bestStart = start;
    }
    double backAngle;
    if (bestStart >= 0) {
        backAngle = (double(bestStart) + 0.5 * double(bestLength)) / bins * 2 * pi - pi;
    } else { // no empty sector: the sparsest half-quadrant
        double least = 1e300;
        backAngle = 0;
        for (int b = 0; b < bins; ++b) {
            double s = 0;
            for (int k = -bins / 16; k <= bins / 16; ++k) s += double(count[std::size_t((b + k + bins) % bins)]);
            if (s < least) least = s, backAngle = (b + 0.5) / bins * 2 * pi - pi;
        }
    }
    const vec anterior = unit(u * -std::cos(backAngle) + w * -std::sin(backAngle));
    const vec lateral = cross(normal, anterior);

    // Footprint and cusp height.
    double minA = 1e300, maxA = -1e300, minL = 1e300, maxL = -1e300;
    std::vector<double> heights;
    heights.reserve(pts.size());
    for (const auto& p : pts) {
        const vec d = p - mean;
        minA = std::min(minA, dot(d, anterior)), maxA = std::max(maxA, dot(d, anterior));
        minL = std::min(minL, dot(d, lateral)), maxL = std::max(maxL, dot(d, lateral));
        heights.push_back(dot(d, normal));
    }
    // The 95th percentile stands for cusp height, so a few stray high vertices do not lift the
    // centre. For 200 points it is the element at index 190.
    const std::size_t k95 = heights.size() * 95 / 100;
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(k95), heights.end());
    const vec centre = mean + anterior * (0.5 * (minA + maxA)) + lateral * (0.5 * (minL + maxL)) + normal * heights[k95];

    e.valid = true;
    e.occlusal = toPoint(normal);
    e.anterior = toPoint(anterior);
    e.centre = toPoint(centre);
    e.halfWidth = float(0.5 * (maxL - minL));
    e.depth = float(maxA - minA);
    // The occlusal side should look along -y for jaw 0 and +y for the other; the front along -z in
    // both.
    const double s = jaw == 0 ? -1.0 : 1.0;
    e.tiltDegrees = float(angleDegrees(normal, vec{0, s, 0}));
    e.turnDegrees = float(angleDegrees(anterior, vec{0, 0, -1}));
    const vec front = centre + anterior * (0.5 * (maxA - minA));
    e.front = toPoint(front);
    e.offset = float(std::sqrt(dot(front, front)));
    e.inFrame = e.tiltDegrees <= jawFrameEstimate::maximumTiltDegrees &&
                e.turnDegrees <= jawFrameEstimate::maximumTurnDegrees && e.offset <= jawFrameEstimate::maximumOffset;

    // Source axes that go onto the jaw frame's x, y and z.
    const vec ey = normal * s, ez = anterior * -1.0, ex = cross(ey, ez);
    const vec axes[3] = {ex, ey, ez};
    NUX::MATH::matrix4<float> M(true);
    // Column j takes axis j and row 3 the shift, so coordinate j of a point is its distance from
    // front along that axis, and front itself lands at the origin. A lower jaw with normal +y,
    // anterior -z and front at 0 gives the identity.
    for (int j = 0; j < 3; ++j) {
        const double a[3] = {axes[j].x, axes[j].y, axes[j].z};
        for (int i = 0; i < 3; ++i) M(i, j) = float(a[i]);
        M(3, j) = float(-dot(front, axes[j]));
    }
    e.toJawFrame = M;
    return e;
}

jawFrameAlignmentPoints alignmentPointsOf(const editMesh& m, const jawFrameEstimate& e)
{
    jawFrameAlignmentPoints out;
    const point3f lateral = e.occlusal.cross(e.anterior);
    const point3f back = e.centre - e.anterior * (0.5f * e.depth);
    const std::array<point3f, 3> wanted = {back + lateral * e.halfWidth, e.centre + e.anterior * (0.5f * e.depth),
                                           back - lateral * e.halfWidth};
    std::vector<std::uint8_t> used(m.vn(), 0);
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) used[m.F2V(f, i)] = 1;
    for (std::size_t k = 0; k < 3; ++k) {
        float best = -1.0f;
        out.onMesh[k] = wanted[k];
        for (ulong32 v = 0; v < m.vn(); ++v) {
            if (!used[v]) continue;
            const float d = m.vPos(v).distanceSquared(wanted[k]);
            if (best < 0 || d < best) best = d, out.onMesh[k] = m.vPos(v);
        }
        // Taken from the snapped vertex and not from the wanted point, so that both halves of a
        // pair name the same spot under toJawFrame.
        out.inJawFrame[k] = e.toJawFrame.transformPoint(out.onMesh[k]);
    }
    return out;
}

bool prefillJawFrameAlignment(gwWizardContainer123Align& aligner, const editMesh& m, const jawFrameEstimate& e)
{
    if (!e.valid) return false;
    NUX::MESH::POSTPROCESSING::triMesh moving, placed;
    std::vector<ulong32> index(m.vn(), ulong32(-1));
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        const ulong32 n = m.F2VNUM(f);
        for (ulong32 i = 0; i < n; ++i) {
            const ulong32 v = m.F2V(f, i);
            // Vertices are renumbered in the order the faces meet them, which drops unused ones;
            // both position lists grow together, so one index serves both.
            if (index[v] == ulong32(-1)) {
                index[v] = ulong32(moving.positions.size());
                moving.positions.push_back(m.vPos(v));
                placed.positions.push_back(e.toJawFrame.transformPoint(m.vPos(v)));
            }
        }
        // Fans the polygon from its first corner: a quad becomes 0,1,2 and 0,2,3.
        for (ulong32 i = 1; i + 1 < n; ++i)
            for (const ulong32 v : {m.F2V(f, 0), m.F2V(f, i), m.F2V(f, i + 1)}) {
                moving.indices.push_back(index[v]);
                placed.indices.push_back(index[v]);
            }
    }
    aligner.moving = std::move(moving);
    aligner.fixed = std::move(placed);
    const jawFrameAlignmentPoints points = alignmentPointsOf(m, e);
    for (std::size_t k = 0; k < 3; ++k) {
        aligner.setFixedPoint(k, points.inJawFrame[k]);
        aligner.setMovingPoint(k, points.onMesh[k]);
    }
    // By now the aligner's meshes and points have been replaced, whatever align() answers.
    return aligner.align();
}
