// One aligner computation on its worker thread: testClearAligner::
// computeOneAligner prepares the model and calls the core,
// clearAlignerComputation3::computeAlignerCore (declared in
// clear_aligner/alignerJobRecords.h).
#include "clear_aligner/alignerJobRecords.h"

#include "cadengine/boundaryPairing.h"
#include "clear_aligner/jigTemplateComputation.h"
#include "clear_aligner/shellVolume.h"
#include "clear_aligner/shrinkWrapping.h"
#include "engine_types/mesh/ballMesh.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/callBack.h"
#include "framework_types/cad/millCompensation.h"
#include "framework_types/cad/triangleGrid.h"
#include "framework_types/cadEngine.h"
#include "platform/os/osEvent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace NUX::ORTHOENGINE {

using CADENGINE::shellingComputationFunctor;
using CADENGINE::shrinkWrappingComputation;
using MESH::EDITING::editMeshNode;

namespace {

// Whether an edge of the mesh lies on one live face only (the mesh is open).
bool hasBorder(const MESH::editMesh& m)
{
    std::unordered_map<std::uint64_t, unsigned> uses;
    uses.reserve(std::size_t(m.fn()) * 2);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const ulong32 n = m.F2VNUM(f);
        for (ulong32 k = 0; k < n; ++k) {
            const std::uint64_t a = m.F2V(f, k), b = m.F2V(f, (k + 1) % n);
            ++uses[a < b ? (a << 32) | b : (b << 32) | a];
        }
    }
    for (const auto& [edge, count] : uses)
        if (count == 1)
            return true;
    return false;
}

// Appends every live face of source (with the vertices it uses) to target.
void appendMesh(MESH::editMesh& target, const MESH::editMesh& source)
{
    std::vector<ulong32> map(source.vn(), MESH::editMesh::invalid);
    std::vector<ulong32> corners;
    for (ulong32 f = 0; f < source.fn(); ++f) {
        if (source.isFaceDeleted(f))
            continue;
        corners.assign(source.F2VNUM(f), 0);
        for (ulong32 k = 0; k < corners.size(); ++k) {
            const ulong32 v = source.F2V(f, k);
            if (map[v] == MESH::editMesh::invalid)
                map[v] = target.addVertex(source.vPos(v));
            corners[k] = map[v];
        }
        target.addPolyFace(corners);
    }
}

// How far the point of the line farthest from every vertex of the mesh lies
// from them.
double farthestOfLine(const MESH::EDITING::MODIFIER::polylineDescriptor& line, const MESH::editMesh& m, double enough)
{
    double farthest = 0;
    for (const auto& c : line.controlPoints) {
        double nearest = std::numeric_limits<double>::max();
        for (ulong32 v = 0; v < m.vn() && nearest > enough; ++v)
            if (!m.isVertDeleted(v))
                nearest = std::min(nearest, double((m.vPos(v) - c.position).length()));
        farthest = std::max(farthest, nearest);
    }
    return farthest;
}

// A shell whose rim lies farther than this from a point of its trim line
// (mm) covers only part of what the line encloses: a wrap parted where
// moved teeth stand apart keeps one piece of the arch, tens of millimetres
// short of the rest of the line. A line's end drawn past the model (behind
// the last molar) lies a few millimetres off a sound shell.
constexpr double lineReachLimit = 10.0;

} // namespace

// Centre of face f (the origin for a face that is not there).
static MATH::point3<float> faceCentre(const MESH::editMesh& m, unsigned f)
{
    MATH::point3<float> c(0, 0, 0);
    if (f >= m.fn() || m.F2VNUM(f) == 0)
        return c;
    for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
        c += m.vPos(m.F2V(f, k));
    return c * (1.0f / float(m.F2VNUM(f)));
}

// The faces of a mesh in columns along a direction, for "which face is
// topmost over this point" queries: the face that the line along the
// direction through p meets last (seen against the direction) and where, or
// the face whose centre lies nearest the line (and p itself) when none
// meets it.
class facesOver {
  public:
    facesOver(const MESH::editMesh& m, const MATH::point3<float>& direction) : m_(m)
    {
        d_ = direction.normalized();
        const MATH::point3<float> helper =
            std::abs(d_.x) < 0.9f ? MATH::point3<float>(1, 0, 0) : MATH::point3<float>(0, 1, 0);
        u_ = (helper - d_ * helper.dot(d_)).normalized();
        w_ = d_.cross(u_);
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f) || m.F2VNUM(f) < 3)
                continue;
            double lx = 1e300, hx = -1e300, lz = 1e300, hz = -1e300;
            for (ulong32 k = 0; k < m.F2VNUM(f); ++k) {
                const auto& q = m.vPos(m.F2V(f, k));
                lx = std::min(lx, double(q.dot(u_))), hx = std::max(hx, double(q.dot(u_)));
                lz = std::min(lz, double(q.dot(w_))), hz = std::max(hz, double(q.dot(w_)));
            }
            for (long long i = cell(lx); i <= cell(hx); ++i)
                for (long long j = cell(lz); j <= cell(hz); ++j)
                    bins_[key(i, j)].push_back(f);
        }
    }

    unsigned face(const MATH::point3<float>& p, MATH::point3<float>* where = nullptr) const
    {
        const double px = p.dot(u_), pz = p.dot(w_);
        double bestHeight = -1e300;
        unsigned best = 0;
        const auto it = bins_.find(key(cell(px), cell(pz)));
        if (it != bins_.end())
            for (ulong32 f : it->second) {
                const MATH::point3<float> a = m_.vPos(m_.F2V(f, 0));
                for (ulong32 k = 1; k + 1 < m_.F2VNUM(f); ++k) {
                    const MATH::point3<float> b = m_.vPos(m_.F2V(f, k)), c = m_.vPos(m_.F2V(f, k + 1));
                    const double ax = a.dot(u_), az = a.dot(w_), bx = b.dot(u_), bz = b.dot(w_);
                    const double cx = c.dot(u_), cz = c.dot(w_);
                    const double det = (bx - ax) * (cz - az) - (cx - ax) * (bz - az);
                    if (det == 0)
                        continue;
                    const double s = ((px - ax) * (cz - az) - (cx - ax) * (pz - az)) / det;
                    const double r = ((bx - ax) * (pz - az) - (px - ax) * (bz - az)) / det;
                    if (s < 0 || r < 0 || s + r > 1)
                        continue;
                    const double height = -(a.dot(d_) + s * (b.dot(d_) - a.dot(d_)) + r * (c.dot(d_) - a.dot(d_)));
                    if (height > bestHeight)
                        bestHeight = height, best = f;
                }
            }
        if (bestHeight > -1e300) {
            if (where)
                *where = p + d_ * float(-bestHeight - p.dot(d_));
            return best;
        }
        // No face over p: the one whose centre lies nearest the line.
        double nearest = 1e300;
        for (ulong32 f = 0; f < m_.fn(); ++f) {
            if (m_.isFaceDeleted(f) || m_.F2VNUM(f) < 3)
                continue;
            MATH::point3<float> centre(0, 0, 0);
            for (ulong32 k = 0; k < m_.F2VNUM(f); ++k)
                centre += m_.vPos(m_.F2V(f, k));
            centre = centre * (1.0f / float(m_.F2VNUM(f)));
            const double gap = std::hypot(centre.dot(u_) - px, centre.dot(w_) - pz);
            if (gap < nearest)
                nearest = gap, best = f;
        }
        if (where)
            *where = p;
        return best;
    }

  private:
    static constexpr double size = 0.5;
    static long long cell(double x) { return (long long)std::floor(x / size); }
    static long long key(long long i, long long j) { return i * 2000003LL + j; }
    const MESH::editMesh& m_;
    MATH::point3<float> d_, u_, w_;
    std::unordered_map<long long, std::vector<ulong32>> bins_;
};

// The closed line carried onto a surface that lies near it (the block-out of
// the model it was drawn on): points every `spacing` along each chord, each
// taken to its nearest point of the surface, so that the line follows the
// surface between its control points too.
static MESH::EDITING::MODIFIER::polylineDescriptor carriedOnto(
    const MESH::EDITING::MODIFIER::polylineDescriptor& line, const MESH::editMesh& surface, double spacing)
{
    // The surface's faces in cells of half a millimetre; each point goes to
    // its nearest point within 16 mm, or stays.
    const CADENGINE::GRID::triangleGrid near(CADENGINE::GRID::trianglesOf(surface), 0.5);
    CADENGINE::GRID::triangleGrid::scratch work;
    auto nearest = [&](const MATH::point3<float>& p) {
        CADENGINE::GRID::vec c = CADENGINE::GRID::toVec(p);
        near.nearest(CADENGINE::GRID::toVec(p), 16, c, work);
        return MATH::point3<float>(float(c.x), float(c.y), float(c.z));
    };
    MESH::EDITING::MODIFIER::polylineDescriptor out = line;
    out.controlPoints.clear();
    const std::size_t n = line.controlPoints.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = line.controlPoints[i].position;
        const auto& b = line.controlPoints[(i + 1) % n].position;
        const int pieces = n < 2 ? 1 : std::max(1, int(std::ceil(double((b - a).length()) / spacing)));
        for (int k = 0; k < pieces; ++k) {
            const MATH::point3<float> q = a + (b - a) * (float(k) / float(pieces));
            out.controlPoints.push_back({nearest(q), 0u, 0u});
        }
    }
    return out;
}

// One byte per face slot, set for the faces with a corner nearer to the
// closed line than twice the face's longest edge, or than 1 mm.
static std::vector<std::uint8_t> facesAlongLine(const MESH::editMesh& m, const MESH::EDITING::MODIFIER::polylineDescriptor& line)
{
    std::vector<std::uint8_t> along(m.fn(), 0);
    const std::size_t n = line.controlPoints.size();
    if (n == 0)
        return along;
    std::vector<float> distance(m.vn(), std::numeric_limits<float>::max());
    for (ulong32 v = 0; v < m.vn(); ++v) {
        const MATH::point3<float> p = m.vPos(v);
        for (std::size_t i = 0; i < n; ++i) {
            const MATH::point3<float> a = line.controlPoints[i].position, b = line.controlPoints[(i + 1) % n].position;
            const MATH::point3<float> ab = b - a;
            const float len2 = ab.dot(ab);
            const float t = len2 > 0 ? std::clamp((p - a).dot(ab) / len2, 0.0f, 1.0f) : 0.0f;
            distance[v] = std::min(distance[v], (a + ab * t - p).length());
        }
    }
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        float longest = 0, nearest = std::numeric_limits<float>::max();
        for (ulong32 k = 0; k < m.F2VNUM(f); ++k) {
            const ulong32 a = m.F2V(f, k), b = m.F2V(f, (k + 1) % m.F2VNUM(f));
            longest = std::max(longest, (m.vPos(a) - m.vPos(b)).length());
            nearest = std::min(nearest, distance[a]);
        }
        along[f] = nearest < std::max(1.0f, 2 * longest);
    }
    return along;
}

// Face centres of `part` that lie inside `model` deeper than `depth`: the
// line from the centre towards the crowns (against the direction) and four
// lines tilted from it by 35 degrees each cross the model an odd number of
// times, and no model triangle comes nearer than
// `depth`. The model may be open at its base, which no such line reaches;
// where it is open at its side (a segment cut from an arch), a line leaves
// through the opening without crossing, so the space beyond the cut does
// not count as inside. Lines and nearest triangles are found through the
// model's triangles binned in columns across each line's way.
std::size_t clearAlignerComputation3::samplesInsideModel(const MESH::editMesh& part, const MESH::editMesh& model,
                                                         const MATH::point3<float>& direction, double depth)
{
    using CLEAR_ALIGNER::VOLUME::vec3;
    const MATH::point3<float> dn = direction.normalized();
    const vec3 up{-dn.x, -dn.y, -dn.z};
    if (!(up.norm() > 0.5))
        return 0;
    auto V = [](const MATH::point3<float>& p) { return vec3{p.x, p.y, p.z}; };
    std::vector<std::array<vec3, 3>> world;
    for (ulong32 f = 0; f < model.fn(); ++f) {
        if (model.isFaceDeleted(f) || model.F2VNUM(f) < 3)
            continue;
        for (ulong32 k = 1; k + 1 < model.F2VNUM(f); ++k)
            world.push_back({V(model.vPos(model.F2V(f, 0))), V(model.vPos(model.F2V(f, k))),
                             V(model.vPos(model.F2V(f, k + 1)))});
    }
    constexpr double cell = 0.5;
    auto at = [](double v) { return (long long)std::floor(v / cell); };
    auto key = [](long long i, long long j) { return i * 2000003LL + j; };
    // The model's triangles seen along one line direction: coordinates
    // across it (x, z) and along it (h), binned by their extent across.
    struct columns {
        vec3 along, u, w;
        std::vector<std::array<double, 9>> t; // ax, az, ah, bx, bz, bh, cx, cz, ch
        std::unordered_map<long long, std::vector<std::uint32_t>> bins;
    };
    auto build = [&](const vec3& along) {
        columns c;
        c.along = along;
        const vec3 helper = std::abs(along.x) < 0.9 ? vec3{1, 0, 0} : vec3{0, 1, 0};
        c.u = (helper - along * helper.dot(along)).normalized(), c.w = along.cross(c.u);
        c.t.reserve(world.size());
        for (const auto& tri : world) {
            std::array<double, 9> q;
            for (int k = 0; k < 3; ++k)
                q[3 * k] = tri[k].dot(c.u), q[3 * k + 1] = tri[k].dot(c.w), q[3 * k + 2] = tri[k].dot(along);
            const auto id = std::uint32_t(c.t.size());
            for (long long i = at(std::min({q[0], q[3], q[6]})); i <= at(std::max({q[0], q[3], q[6]})); ++i)
                for (long long j = at(std::min({q[1], q[4], q[7]})); j <= at(std::max({q[1], q[4], q[7]})); ++j)
                    c.bins[key(i, j)].push_back(id);
            c.t.push_back(q);
        }
        return c;
    };
    std::vector<columns> ways;
    ways.push_back(build(up));
    {
        const columns& first = ways.front();
        const double tilt = 35.0 * 3.14159265358979323846 / 180.0;
        for (const vec3& side : {first.u, first.u * -1.0, first.w, first.w * -1.0})
            ways.push_back(build((up * std::cos(tilt) + side * std::sin(tilt)).normalized()));
    }
    auto oddCrossings = [&](const columns& c, const vec3& p) {
        const double px = p.dot(c.u), pz = p.dot(c.w), ph = p.dot(c.along);
        const auto it = c.bins.find(key(at(px), at(pz)));
        if (it == c.bins.end())
            return false;
        std::vector<double> heights;
        for (std::uint32_t id : it->second) {
            const auto& t = c.t[id];
            const double det = (t[3] - t[0]) * (t[7] - t[1]) - (t[6] - t[0]) * (t[4] - t[1]);
            if (det == 0)
                continue;
            const double s = ((px - t[0]) * (t[7] - t[1]) - (t[6] - t[0]) * (pz - t[1])) / det;
            const double r = ((t[3] - t[0]) * (pz - t[1]) - (px - t[0]) * (t[4] - t[1])) / det;
            if (s < 0 || r < 0 || s + r > 1)
                continue;
            const double h = t[2] + s * (t[5] - t[2]) + r * (t[8] - t[2]);
            if (h > ph)
                heights.push_back(h);
        }
        // A line through an edge or a corner meets each face there once.
        std::sort(heights.begin(), heights.end());
        heights.erase(std::unique(heights.begin(), heights.end(), [](double a, double b) { return b - a < 1e-9; }),
                      heights.end());
        return heights.size() % 2 == 1;
    };
    auto inside = [&](const vec3& p) {
        for (const columns& c : ways)
            if (!oddCrossings(c, p))
                return false;
        return true;
    };
    auto deeperThan = [&](const vec3& p) {
        const columns& c = ways.front();
        const double px = p.dot(c.u), pz = p.dot(c.w);
        for (long long i = at(px - depth); i <= at(px + depth); ++i)
            for (long long j = at(pz - depth); j <= at(pz + depth); ++j) {
                const auto it = c.bins.find(key(i, j));
                if (it == c.bins.end())
                    continue;
                for (std::uint32_t id : it->second) {
                    vec3 weights;
                    const auto& t = world[id];
                    if ((CLEAR_ALIGNER::VOLUME::closestOnTriangle(p, t[0], t[1], t[2], weights) - p).norm() <= depth)
                        return false;
                }
            }
        return true;
    };
    std::vector<ulong32> faces;
    for (ulong32 f = 0; f < part.fn(); ++f)
        if (!part.isFaceDeleted(f) && part.F2VNUM(f) >= 3)
            faces.push_back(f);
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::size_t> found(threads, 0);
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k)
        pool.emplace_back([&, k] {
            for (std::size_t i = k; i < faces.size(); i += threads) {
                const ulong32 f = faces[i];
                vec3 c{0, 0, 0};
                for (ulong32 q = 0; q < part.F2VNUM(f); ++q)
                    c = c + V(part.vPos(part.F2V(f, q)));
                c = c * (1.0 / double(part.F2VNUM(f)));
                if (inside(c) && deeperThan(c))
                    ++found[k];
            }
        });
    for (auto& th : pool)
        th.join();
    std::size_t total = 0;
    for (auto n : found)
        total += n;
    return total;
}

namespace {

// Passes the values of a step, 0 to 100, on as the stretch [from, to] of
// the job's progress.
struct stretchProgress : SYSTEM::callBack {
    SYSTEM::callBack* target;
    float from, to;
    stretchProgress(SYSTEM::callBack* t, float f, float e) : target(t), from(f), to(e) {}
    bool setValue(float v) override { return target->setValue(from + (to - from) * std::clamp(v, 0.0f, 100.0f) / 100); }
};

} // namespace

std::int32_t clearAlignerComputation3::computeAlignerCore(
    const std::vector<CADENGINE::shrinkWrappingInputDescriptor>& inputs, const editMeshNode& model,
    const MESH::EDITING::MODIFIER::polylineDescriptor& trimLine, unsigned seedFace,
    const MATH::point3<float>& direction, bool removeUndercutsInWrap, float thickness, float offsetFromModel,
    std::int32_t quality, editMeshNode& result, std::string* failure) const
{
    result.clear();
    // The core's steps, 0 to 100, within what is left of the job's progress.
    const float base = std::min(100.0f, float(progressBase));
    auto at = [base](float share) { return base + (100 - base) * share / 100; };
    std::unique_ptr<stretchProgress> wrapProgress;
    if (progress)
        wrapProgress = std::make_unique<stretchProgress>(progress, at(0), at(20));
    // 1, 2. The wrap.
    const float step = quality == 1 ? 2.0f : quality == 2 ? 1.1f : 2.5f;
    CADENGINE::shrinkWrapping3Functor wrap;
    wrap.step1 = wrap.step2 = step;
    wrap.label.clear();
    wrap.flagA = wrap.flagB = false;
    editMeshNode shell;
    const int wrapped = wrap(inputs, model, trimLine, seedFace, direction, removeUndercutsInWrap, thickness,
                             offsetFromModel, shell, wrapProgress.get());
    // 3.
    if (progress)
        progress->setValue(at(20));
    if (wrapped != 0 || shell.getEditMesh()->liveFn() == 0) {
        if (failure != nullptr)
            *failure = "the wrap could not be built (code " + std::to_string(wrapped) + ")";
        return 1;
    }
    // Status 5: the trim line does not cut the wrap (it stays closed: the
    // line lies off the model), and a shell of it would be a closed double
    // layer round the whole model; the job reports it as result code 1.
    if (!hasBorder(*shell.getEditMesh())) {
        if (failure != nullptr)
            *failure = "the trim line does not cut the wrap: it lies off the model";
        return 5;
    }

    if (alignerType != 2) {
        // 4. Aligner and bracket templates.
        shellingComputationFunctor shelling;
        shelling.progress = progress;
        shelling.progressFrom = at(24);
        shelling.progressTo = at(99);
        shelling.debugOutput = debugOutput;
        shelling.debugFolder = debugFolder;
        shelling.clearance = CADENGINE::wrapOffsetOf(offsetFromModel);
        shelling.clearOf = unblockedModel;
        shelling.sweptShell = removeUndercutsInWrap;
        const auto done =
            shelling(inputs, thickness, shellingComputationFunctor::clear_aligner_quality_t(quality),
                     shellingComputationFunctor::clear_aligner_type_t(alignerType), shell, result);
        if (done != shellingComputationFunctor::CA_COMPUTATION_DONE || result.getEditMesh()->liveFn() == 0) {
            result.clear();
            return 2;
        }
        // Status 6: the shell does not reach along its trim line.
        const double off = farthestOfLine(trimLine, *result.getEditMesh(), lineReachLimit);
        if (off > lineReachLimit) {
            if (failure != nullptr)
                *failure = "the shell does not reach along the trim line: part of the line lies " +
                           std::to_string(int(std::lround(off))) + " mm from it";
            result.clear();
            return 6;
        }
        return 0;
    }

    // 5. Jig template.
    jigTemplateComputation jig;
    jig.progress = nullptr;
    jig.progressFrom = 0;
    jig.progressTo = 100;
    editMeshNode inner, outer;
    // 5.2, 5.3. Auxiliary union with its mean offset; the ball source.
    editMeshNode auxUnion, ballSource;
    float offsetSum = 0;
    unsigned auxCount = 0;
    bool anyBallInput = false;
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        if (!inputs[i].mesh)
            continue;
        if (inputs[i].inputType == 0) {
            appendMesh(*auxUnion.getEditMesh(), *inputs[i].mesh->getEditMesh());
            offsetSum += inputs[i].auxOffset;
            ++auxCount;
        } else if (inputs[i].inputType == 4) {
            appendMesh(*ballSource.getEditMesh(), *inputs[i].mesh->getEditMesh());
            anyBallInput = true;
        }
    }
    const float auxOffset = auxCount ? offsetSum / float(auxCount) : 0.0f;
    auxUnion.getEditMesh()->computeEVEF();
    // 5.4. Parameters.
    shrinkWrappingComputation::shrinkWrappingParams params;
    params.direction = direction.normalized();
    params.count1 = 1;
    params.count2 = 200;
    params.count3 = 2;
    params.count6 = 200;
    params.count7 = 1;
    params.factor2 = 0.5f;
    params.factor8 = 0.5f;
    params.factor9 = 0.5f;
    params.factor10 = 0.7f * params.factor3;
    params.factor11 = 0.7f * params.factor11;
    params.thickness = thickness;
    params.flag1 = params.flag3 = true;
    params.mirrorY = params.direction.y > 0;
    params.debugFolder = debugFolder;
    MESH::EDITING::ballMesh balls;
    if (anyBallInput) {
        ballSource.getEditMesh()->computeEVEF();
        MESH::EDITING::ballApproximation().makeBallApproximationSplitEdge(ballSource, 0.1f, 0.1f, balls);
        balls.initSpatial(30);
        params.auxBallMesh = &balls;
    }
    // 5.5. The shell, its crossing faces smoothed apart, faces the model; its
    // clone keeps the wrap's orientation.
    smoothShellCrossings(shell);
    editMeshNode shellClone = shell;
    shell.reverseFaceOrder(true);
    // 5.6, 5.7.
    jig.compute(auxUnion, shell, shellClone, params, inner, outer);
    if (progress) {
        progress->setValue(at(55));
        progress->setValue(at(66));
    }
    // 5.8. Closing and carving.
    std::vector<editMeshNode*> carveMeshes;
    std::vector<std::size_t> carveInput;
    for (std::size_t i = 1; i < inputs.size(); ++i)
        if (inputs[i].mesh && inputs[i].inputType == 0)
            carveMeshes.push_back(inputs[i].mesh), carveInput.push_back(i);
    jig.progress = progress;
    jig.progressFrom = std::uint32_t(std::ceil(at(66)));
    jig.progressTo = std::uint32_t(std::floor(at(99)));
    const auto carved = jig.closeJig(carveMeshes, auxOffset, inner, outer, result);
    // 5.9.
    auto& rm = *result.getEditMesh();
    rm.checkMeshState();
    rm.computeEdges(false);
    rm.computeVE(true);
    if (progress)
        progress->setValue(at(99));
    if (rm.liveFn() == 0) {
        result.clear();
        return 3;
    }
    if (!carved.done) {
        // A jig without one of its pockets would not seat the part.
        if (failure) {
            *failure = carved.jigRefused
                           ? "the jig template could not be carved: " + carved.reason
                           : "the pocket of auxiliary part " + std::to_string(carved.refused + 1) + " (input " +
                                 std::to_string(carveInput[carved.refused]) + ") could not be carved: " +
                                 carved.reason;
        }
        result.clear();
        return 4;
    }
    return 0;
}

} // namespace NUX::ORTHOENGINE

void testClearAligner::computeOneAligner()
{
    using NUX::MESH::editMesh;
    using NUX::ulong32;
    // 1, 2.
    resultCode = 0;
    failure.clear();
    result.clear();
    auto signal = [this] {
        if (doneEvent)
            reinterpret_cast<NUX::OS::event*>(doneEvent)->set();
    };
    if (inputMeshes.empty() || directions.empty()) {
        signal();
        return;
    }
    auto report = [this](float value) {
        if (progress)
            progress->setValue(value);
    };
    std::uint32_t stage = 0;
    // 3, 4. The input list.
    report(0);
    std::vector<NUX::CADENGINE::shrinkWrappingInputDescriptor> inputs(inputMeshes.size());
    for (std::size_t i = 0; i < inputMeshes.size(); ++i) {
        auto& in = inputs[i];
        in.mesh = inputMeshes[i];
        in.vertexOffsets.assign(in.mesh ? in.mesh->getEditMesh()->vn() : 0, thickness);
        in.auxOffset = offsetAuxGeom;
        in.setTypeWord(i < inputTypes.size() ? inputTypes[i] : 1);
        if (i < directions.size())
            in.direction = -directions[i];
    }
    if (!inputs[0].mesh) {
        resultCode = 3;
        signal();
        return;
    }
    // 5.
    const point direction = directions[0].normalized();
    auto working = std::make_unique<editMeshNode>();
    auto undercuts = std::make_unique<NUX::CADENGINE::undercutRemovalComputation>();
    unsigned seed = unsigned(seedFace);
    polyline trim = trimLine;
    // 6.
    if (progress)
        report(3), stage = 3;
    // 7.
    if (!trimLine.controlPoints.empty()) {
        editMesh& model = *inputs[0].mesh->getEditMesh();
        model.computeEdges(false);
        model.computeVE(true);
        *working = *inputs[0].mesh;
        editMesh& copy = *working->getEditMesh();
        copy.compactFaces();
        copy.computeEdges(false);
        copy.computeVE(true);
        if (progress)
            report(7), stage = 7;
        if (!removeUndercuts && milling == 0) {
            inputs[0].mesh = working.get();
        } else {
            copy.computeEdges(false);
            copy.computeVE(true);
            NUX::CADENGINE::processBoundariesFunctor::processBoundariesDescriptor loops;
            NUX::CADENGINE::processBoundariesFunctor pairing;
            pairing.Tolerance = 5e-6f;
            pairing.Verbose = false;
            pairing(*working, loops);
            NUX::CADENGINE::joinDuplicateBoundariesFunctor()(*working, loops);
            copy.computeEdges(false);
            copy.computeVE(true);
            copy.removeUnReferenceVertex();
            if (removeUndercuts) {
                if (undercutMode == 0) {
                    undercuts->set(working.get(), directions[0], nullptr);
                    const int failed = undercuts->exec();
                    if (progress)
                        report(21), stage = 21;
                    if (failed != 0) {
                        resultCode = 2;
                        failure = "the undercuts could not be removed";
                    } else {
                        editMeshNode& blocked = undercuts->getResultMesh();
                        // The block-out is a new mesh: the seed face becomes
                        // its face over the model's seed face.
                        const NUX::ORTHOENGINE::facesOver over(*blocked.getEditMesh(), direction);
                        seed = over.face(NUX::ORTHOENGINE::faceCentre(model, seed));
                        // The trim line drawn on the model is carried onto
                        // the blocked-out surface, where the wrap looks for
                        // it: at a steep wall onto the block-out's side
                        // beside it, elsewhere onto its top over it.
                        trim = NUX::ORTHOENGINE::carriedOnto(trimLine, *blocked.getEditMesh(), 0.25);
                        inputs[0].mesh = &blocked;
                        inputs[0].vertexOffsets.assign(blocked.getEditMesh()->vn(), thickness);
                    }
                } else if (undercutMode == 1) {
                    inputs[0].mesh = working.get();
                }
            } else {
                inputs[0].mesh = working.get();
            }
        }
        // 8. Mill compensation (not after a failed undercut removal).
        if (resultCode == 0 && milling != 0) {
            editMeshNode& first = *inputs[0].mesh;
            const NUX::CADENGINE::millCompensation mill;
            // Where the tool cannot touch the model, its edges are first split
            // to the tool's scale, so that the compensation can round them.
            // The faces along the trim line stay as they are: the wrap finds
            // the line on the model by the faces it passes through.
            if (mill.refine(first, 2 * milling, NUX::ORTHOENGINE::facesAlongLine(*first.getEditMesh(), trim)) > 0)
                inputs[0].vertexOffsets.resize(first.getEditMesh()->vn(), thickness);
            first.getEditMesh()->computeNormals(true);
            std::vector<point> positions;
            std::vector<std::uint8_t> flags;
            if (mill.compensate(first, 2 * milling, positions, flags)) {
                editMesh& m = *first.getEditMesh();
                for (ulong32 v = 0; v < m.vn() && v < positions.size(); ++v)
                    m.vPos(v) = positions[v];
                m.computeNormals(true);
            }
            if (progress)
                report(27), stage = 27;
        }
    }
    // 9. The core.
    if (resultCode == 0) {
        computation.progress = progress;
        computation.progressBase = progress ? stage : 0;
        computation.alignerType = alignerType;
        computation.label = label;
        computation.debugOutput = debugOutput;
        computation.debugFolder = debugFolder;
        computation.unblockedModel = working.get();
        // The block-out is already swept along the direction, so the wrap's
        // own sweep leaves it as it is; told so, the wrap moves its vertices
        // only along the direction, which keeps every line along it crossing
        // the wrap once (pushed away from the nearest point instead, vertices
        // beside steep walls fold the wrap under itself).
        const bool sweptInWrap = removeUndercuts && (undercutMode == 1 || undercutMode == 0);
        const std::int32_t status = computation.computeAlignerCore(
            inputs, *inputs[0].mesh, trim, seed, direction, sweptInWrap,
            thickness, offsetFromModel, quality, result, &failure);
        if (status != 0) {
            // A line that encloses no part of the model is the user's to
            // mend; every other failure is the computation's.
            resultCode = status == 5 ? 1 : 3;
            if (failure.empty())
                failure = "the aligner could not be built (step " + std::to_string(status) + ")";
            result.clear();
        } else {
            editMesh& m = *result.getEditMesh();
            for (ulong32 f = 0; f < m.fn(); ++f) {
                if (m.isFaceDeleted(f))
                    continue;
                for (ulong32 k = 0; k < m.F2VNUM(f); ++k) {
                    const ulong32 v = m.F2V(f, k);
                    if (v >= m.vn() || m.isVertDeleted(v)) {
                        // Flagged only: the adjacency may not know the vertex.
                        m.faceFlags()[f] |= editMesh::face::FACE_DELETED;
                        break;
                    }
                }
            }
            const ulong32 unreferenced = m.removeUnReferenceVertex();
            // Compaction rebuilds the whole mesh and its adjacency, vertices
            // and faces in one go, so the face compaction after the vertex
            // compaction finds nothing left to do; with nothing deleted at
            // all, only the adjacency is rebuilt. Millions of faces take
            // seconds per rebuild.
            bool deleted = unreferenced > 0;
            for (ulong32 f = 0; f < m.fn() && !deleted; ++f)
                deleted = m.isFaceDeleted(f);
            for (ulong32 v = 0; v < m.vn() && !deleted; ++v)
                deleted = m.isVertDeleted(v);
            if (deleted)
                m.compactVertices();
            else
                m.computeEVEF();
            m.checkMeshState();
        }
        report(100);
    }
    // 10.
    working.reset();
    undercuts.reset();
    signal();
}
