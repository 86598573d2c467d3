// Synthetic arches in the program's jaw frame (y from root to crown for the
// lower jaw, the fixture's z up turned onto y) with the tooth positions of
// the segmentation record, the whole automatic road of the separation
// (first outlines, merged network, cut) and the figures it is judged by:
// share of crown area on the right tooth, distance from the true margin to
// the outline.
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "framework_types/smartMarginLineDetection.h"
#include "segmentation/gwCutToothAcceptPolyline.h"
#include "segmentation/toothSegmentationDescriptor.h"
#include "framework_types/cad/surfaceRegions.h"
#include "segmentation/teethSegmentationSmartMarginLine.h"
#include "segmentation/toothOutlineNetwork.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/meshDistance.h"
#include "engine_types/system/callBack.h"
#include "testing/archGenerator.h"
#include "testing/editMeshFixture.h"
#include "testing/exactMeshCheck.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include <array>
#include <string>
#include <vector>

namespace segarch {

using NUX::ulong32;
using NUX::MESH::EDITING::editMeshNode;
using point3f = NUX::MATH::point3<float>;
using polyline = NUX::SEGMENTATION::outlinePolyline;

// Fixture frame (z up, y anterior) to the jaw frame (y up, z posterior).
inline point3f toJaw(const NUX::fixtures::vec3& p)
{
    return {float(p.x), float(p.z), float(-p.y)};
}

// Tooth position 0..15 of an FDI number in its jaw (18..11 21..28, 48..41 31..38).
inline int position(int fdi)
{
    const int quadrant = fdi / 10, n = fdi % 10;
    return (quadrant == 1 || quadrant == 4) ? 8 - n : 7 + n;
}

struct jawCase {
    NUX::fixtures::archFixture arch;
    int jaw = 1;
    editMeshNode mesh;                            // the arch in the jaw frame, faces as the fixture's
    std::vector<int> faceLabel;                   // per face: position 0..15 of its tooth, -1 gum
    std::array<polyline, 16> measuring;           // two contact points per present tooth
    std::array<std::vector<point3f>, 16> margin;  // true margins on the mesh, in the jaw frame
    std::array<double, 16> crownArea{};           // per position
};

inline jawCase makeCase(const NUX::fixtures::archFixture& arch)
{
    jawCase c;
    c.arch = arch;
    c.jaw = arch.which == NUX::fixtures::jaw::upper ? 0 : 1;
    auto& m = *c.mesh.getEditMesh();
    for (const auto& v : arch.mesh.vertices) m.addVertex(toJaw(v.toDouble()));
    for (const auto& f : arch.mesh.faces) m.addTriFace(f[0], f[1], f[2]);
    m.computeEVEF();
    c.mesh.computeVertexFaceNormalizedNormals(true);
    c.faceLabel.resize(arch.mesh.faces.size(), -1);
    for (std::size_t f = 0; f < arch.mesh.faces.size(); ++f) {
        const int l = arch.mesh.labels.empty() ? 0 : arch.mesh.labels[f];
        c.faceLabel[f] = l > 0 ? position(l) : -1;
        if (l > 0) c.crownArea[std::size_t(c.faceLabel[f])] += NUX::CADENGINE::REGIONS::faceArea(m, ulong32(f));
    }
    for (const auto& t : arch.teeth) {
        const int p = position(t.fdi);
        c.measuring[std::size_t(p)].controlPoints.emplace_back(toJaw(t.mesialContact), 0u, 0u);
        c.measuring[std::size_t(p)].controlPoints.emplace_back(toJaw(t.distalContact), 0u, 0u);
        for (const auto& q : t.meshMargin) c.margin[std::size_t(p)].push_back(toJaw(q));
    }
    return c;
}

struct progressLog : NUX::SYSTEM::callBack {
    std::vector<float> values;
    bool setValue(float v) override
    {
        values.push_back(v);
        return true;
    }
};

// The automatic road: first outlines from the contact points, network, cut.
struct roadResult {
    gwCutToothAcceptPolyline::cutResult result = gwCutToothAcceptPolyline::CUT_INVALID_INPUT;
    toothSegmentationDescriptor jawRecord;
    std::array<polyline, 16> firstOutlines;
    std::vector<unsigned int> enclosingNothing;
    std::vector<float> progress;
    unsigned int failedCrownNumber = 0;
    double outlineSeconds = 0, cutSeconds = 0; // the cut's time includes the merge
    double mergeSeconds = 0;
    std::vector<std::pair<const char*, double>> cutSteps; // the cut's steps, seconds since its start
};

// The network and cut from given user outlines.
inline void runCut(const jawCase& c, const std::array<polyline, 16>& outlines, roadResult& r)
{
    toothSegmentationDescriptor working;
    working.userOutlines = outlines;
    r.jawRecord.userOutlines = outlines;
    const auto t0 = std::chrono::steady_clock::now();
    mergeUserOutlines(working, c.jaw, c.mesh, r.enclosingNothing);
    r.mergeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    working.gingiva[0] = c.mesh;
    gwCutToothAcceptPolyline cut;
    cut.verbose = std::getenv("NUX_SEG_VERBOSE") != nullptr;
    std::vector<NUX::wstring> messages;
    cut.messageSink = [&](gwCutToothAcceptPolyline::messageKind, const NUX::wstring& m) { messages.push_back(m); };
    progressLog log;
    gwCutToothAcceptPolyline::cutInput in;
    in.jaw = c.jaw;
    in.working = &working;
    in.jawRecord = &r.jawRecord;
    in.archMesh = &c.mesh;
    in.measuring = c.measuring;
    in.progress = &log;
    r.result = cut.segmentTeeth(in);
    r.cutSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.progress = log.values;
    r.cutSteps = cut.stepTimes;
    r.failedCrownNumber = cut.failedCrownNumber;
}

inline roadResult runRoad(const jawCase& c)
{
    roadResult r;
    const auto t0 = std::chrono::steady_clock::now();
    editMeshNode mesh = c.mesh;
    std::array<polyline, 16> guides = c.measuring;
    marginLinePrecomputeData data;
    computeInitialPolylines(mesh, unsigned(c.jaw), guides, data, r.firstOutlines, nullptr);
    r.outlineSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    runCut(c, r.firstOutlines, r);
    return r;
}

struct figures {
    double areaShare = 0;       // crown area on the right tooth / crown area
    double worstToothShare = 1; // the lowest per-tooth share
    int mergedTeeth = 0;        // teeth holding over 20 % of a neighbour's crown area
    int lostTeeth = 0;          // present teeth with no mesh
    double margin95 = 0;        // 95th percentile of true margin sample distance to the outline, mm
    double marginWithin03 = 0;  // share of true margin samples within 0.3 mm
    // 95th percentile of true margin sample distance to the arch surface: the
    // mesh rounds the crease off, so no outline on it comes closer.
    double marginFloor95 = 0;
    std::array<double, 16> toothMargin95{}; // per position, of its own samples
    std::array<double, 16> toothShare{};    // per position, crown area on its tooth / crown area
    // Crown-area intersection over union, per position and over the arch: the
    // true crown against the cut crown mesh.
    std::array<double, 16> toothIoU{};
    double archIoU = 0;
    double worstToothIoU = 1;
};

inline double percentile95(std::vector<float> d)
{
    if (d.empty()) return 0;
    std::sort(d.begin(), d.end());
    return d[std::min(d.size() - 1, std::size_t(0.95 * double(d.size())))];
}

inline float segmentDistance(const point3f& p, const point3f& a, const point3f& b)
{
    const point3f ab = b - a;
    const float l = ab.lengthSquared();
    const float t = l > 0 ? std::clamp((p - a).dot(ab) / l, 0.0f, 1.0f) : 0.0f;
    return (a + ab * t).distance(p);
}

inline float loopDistance(const point3f& p, const std::vector<point3f>& loop)
{
    float best = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < loop.size(); ++i)
        best = std::min(best, segmentDistance(p, loop[i], loop[(i + 1) % loop.size()]));
    return best;
}

// Per tooth of the record, the area of its crown mesh by true position.
inline std::array<std::map<int, double>, 16> areaByTruth(const jawCase& c, const toothSegmentationDescriptor& rec)
{
    const auto& m = *c.mesh.getEditMesh();
    const NUX::CADENGINE::REGIONS::vertexLocator locator(m);
    std::array<std::map<int, double>, 16> out;
    for (int t = 0; t < 16; ++t) {
        const auto& tm = *rec.teeth[t].getEditMesh();
        for (ulong32 f = 0; f < tm.fn(); ++f) {
            if (tm.isFaceDeleted(f) || tm.F2VNUM(f) < 3) continue;
            point3f centre(0, 0, 0);
            for (ulong32 i = 0; i < tm.F2VNUM(f); ++i) centre += tm.vPos(tm.F2V(f, i));
            centre = centre / float(tm.F2VNUM(f));
            const ulong32 v = locator.nearest(centre);
            int label = -1;
            float best = std::numeric_limits<float>::max();
            for (ulong32 i = 0; i < m.vENum(v); ++i) {
                const ulong32 e = m.vE(v, i);
                for (ulong32 k = 0; k < m.eFNum(e); ++k) {
                    const ulong32 g = m.eF(e, k);
                    point3f gc(0, 0, 0);
                    for (ulong32 j = 0; j < 3; ++j) gc += m.vPos(m.F2V(g, j));
                    const float d = (gc / 3.0f).distanceSquared(centre);
                    if (d < best) {
                        best = d;
                        label = c.faceLabel[g];
                    }
                }
            }
            out[std::size_t(t)][label] += NUX::CADENGINE::REGIONS::faceArea(tm, f);
        }
    }
    return out;
}

inline figures measure(const jawCase& c, const toothSegmentationDescriptor& rec)
{
    figures fg;
    // A crown face is on the right tooth when its centre lies on that tooth's mesh.
    const auto& m = *c.mesh.getEditMesh();
    std::array<std::unique_ptr<NUX::MESH::ALGO::DISTANCE::meshDistance>, 16> teeth;
    for (int t = 0; t < 16; ++t)
        if (rec.teeth[t].getEditMesh()->liveFn() > 0)
            teeth[std::size_t(t)] = std::make_unique<NUX::MESH::ALGO::DISTANCE::meshDistance>(*rec.teeth[t].getEditMesh());
    const float near = std::max(0.05f, 0.25f * float(c.arch.gridStep));
    std::array<double, 16> own{};
    std::array<std::array<double, 16>, 16> onOther{};
    for (ulong32 f = 0; f < m.fn(); ++f) {
        const int p = c.faceLabel[f];
        if (p < 0) continue;
        point3f centre(0, 0, 0);
        for (ulong32 i = 0; i < 3; ++i) centre += m.vPos(m.F2V(f, i));
        centre = centre / 3.0f;
        const double a = NUX::CADENGINE::REGIONS::faceArea(m, f);
        if (teeth[std::size_t(p)] && teeth[std::size_t(p)]->distance(centre) < near) {
            own[std::size_t(p)] += a;
            continue;
        }
        for (int q = std::max(0, p - 1); q <= std::min(15, p + 1); ++q)
            if (q != p && teeth[std::size_t(q)] && teeth[std::size_t(q)]->distance(centre) < near)
                onOther[std::size_t(q)][std::size_t(p)] += a;
    }
    double right = 0, total = 0;
    for (int p = 0; p < 16; ++p) {
        if (c.crownArea[std::size_t(p)] <= 0) continue;
        total += c.crownArea[std::size_t(p)];
        right += own[std::size_t(p)];
        fg.toothShare[std::size_t(p)] = own[std::size_t(p)] / c.crownArea[std::size_t(p)];
        fg.worstToothShare = std::min(fg.worstToothShare, fg.toothShare[std::size_t(p)]);
        if (!teeth[std::size_t(p)]) ++fg.lostTeeth;
        for (int q = 0; q < 16; ++q)
            if (c.crownArea[std::size_t(q)] > 0 && onOther[std::size_t(p)][std::size_t(q)] > 0.2 * c.crownArea[std::size_t(q)])
                ++fg.mergedTeeth;
    }
    fg.areaShare = total > 0 ? right / total : 0;
    double meet = 0, join = 0;
    for (int p = 0; p < 16; ++p) {
        if (c.crownArea[std::size_t(p)] <= 0) continue;
        double cut = 0;
        const auto& tm = *rec.teeth[p].getEditMesh();
        for (ulong32 f = 0; f < tm.fn(); ++f)
            if (!tm.isFaceDeleted(f)) cut += NUX::CADENGINE::REGIONS::faceArea(tm, f);
        const double both = std::min(own[std::size_t(p)], cut);
        const double either = c.crownArea[std::size_t(p)] + cut - both;
        fg.toothIoU[std::size_t(p)] = either > 0 ? both / either : 0;
        fg.worstToothIoU = std::min(fg.worstToothIoU, fg.toothIoU[std::size_t(p)]);
        meet += both;
        join += either;
    }
    fg.archIoU = join > 0 ? meet / join : 0;
    // Outlines: the network polylines of the cycles, in ascending teeth.
    std::vector<unsigned int> S;
    rec.getSegmentedTeeth(S);
    std::vector<float> d;
    for (std::size_t k = 0; k < S.size() && k < rec.cycles.size(); ++k) {
        std::vector<point3f> line;
        for (std::uint32_t i : rec.cycles[k].polylines)
            if (i < rec.trimLineManager.polylines.size())
                for (const auto& cp : rec.trimLineManager.polylines[i].controlPoints) line.push_back(cp.position);
        std::vector<float> own;
        for (const auto& q : c.margin[S[k]]) own.push_back(line.empty() ? 1e9f : loopDistance(q, line));
        if (S[k] < 16) fg.toothMargin95[S[k]] = percentile95(own);
        d.insert(d.end(), own.begin(), own.end());
    }
    if (!d.empty()) {
        fg.margin95 = percentile95(d);
        std::sort(d.begin(), d.end());
        fg.marginWithin03 = double(std::lower_bound(d.begin(), d.end(), 0.3f) - d.begin()) / double(d.size());
    }
    const NUX::MESH::ALGO::DISTANCE::meshDistance surface(m);
    std::vector<float> floor;
    for (const auto& samples : c.margin)
        for (const auto& q : samples) floor.push_back(surface.distance(q));
    fg.marginFloor95 = percentile95(floor);
    return fg;
}

// The outline drawn for the k-th segmented tooth: the network polylines of
// its cycle, one after the other.
inline std::vector<point3f> drawnOutline(const toothSegmentationDescriptor& rec, std::size_t k)
{
    std::vector<point3f> line;
    if (k >= rec.cycles.size()) return line;
    for (std::uint32_t i : rec.cycles[k].polylines)
        if (i < rec.trimLineManager.polylines.size())
            for (const auto& cp : rec.trimLineManager.polylines[i].controlPoints) line.push_back(cp.position);
    return line;
}

// Distances to `outline` of the border of a cut crown: its border vertices
// and the midpoints of its border edges.
inline std::vector<float> borderToOutline(const editMeshNode& crown, const std::vector<point3f>& outline)
{
    std::vector<float> d;
    const auto& m = *crown.getEditMesh();
    for (const auto& loop : NUX::CADENGINE::REGIONS::regionBoundaries(m, std::vector<std::uint8_t>(m.fn(), 1)))
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const point3f a = m.vPos(loop[i]), b = m.vPos(loop[(i + 1) % loop.size()]);
            d.push_back(loopDistance(a, outline));
            d.push_back(loopDistance((a + b) * 0.5f, outline));
        }
    return d;
}

// Per segmented tooth, the share of its crown mesh's area that is gum on the
// arch it was cut from.
inline std::vector<double> gumShares(const jawCase& c, const toothSegmentationDescriptor& rec)
{
    const auto areas = areaByTruth(c, rec);
    std::vector<unsigned int> S;
    rec.getSegmentedTeeth(S);
    std::vector<double> out;
    for (unsigned int t : S) {
        double total = 0, gum = 0;
        for (const auto& [label, a] : areas[t]) {
            total += a;
            if (label < 0) gum += a;
        }
        out.push_back(total > 0 ? gum / total : 0);
    }
    return out;
}

// The border loops of an editable mesh.
inline std::size_t borderLoops(const editMeshNode& mesh)
{
    editMeshNode copy = mesh;
    std::vector<std::vector<ulong32>> loops;
    NUX::MESH::ALGO::HOLEFILLING::trivialHoleFilling(copy, loops);
    return loops.size();
}

// Live faces of an editable mesh as an STL writer emits them (polygons fanned).
inline NUX::fixtures::fixtureMesh asWritten(const editMeshNode& node)
{
    return NUX::fixtures::asWritten(*node.getEditMesh());
}

// How far the tooth with its root reaches beyond its crown towards the
// root, along the jaw axis (-y in the lower jaw, +y in the upper), in mm: a
// root the cut's clean-up capped off reaches nowhere.
inline float rootReach(const toothSegmentationDescriptor& rec, int jaw, unsigned int t)
{
    const auto crown = rec.teeth[int(t)].getEditMesh()->computeBoundingBox();
    const auto tooth = rec.toothRoots[int(t)].getEditMesh()->computeBoundingBox();
    if (crown.isEmpty() || tooth.isEmpty()) return 0;
    return jaw == 0 ? tooth.max.y - crown.max.y : crown.min.y - tooth.min.y;
}

// The exact check of every piece the cut hands on: per segmented tooth its
// crown, its tooth with root and its plug, and the gingiva.
struct pieceReports {
    std::vector<unsigned int> teeth;
    std::vector<NUX::fixtures::exactMeshReport> crowns, roots, plugs;
    NUX::fixtures::exactMeshReport gingiva;
    // Sums over all pieces.
    std::size_t crossingPairs() const
    {
        std::size_t n = gingiva.crossingPairs;
        for (const auto* list : {&crowns, &roots, &plugs})
            for (const auto& r : *list) n += r.crossingPairs;
        return n;
    }
    // Crossing pairs of one kind of piece: the crowns, the teeth with their
    // roots or the plugs.
    static std::size_t crossingPairsOf(const std::vector<NUX::fixtures::exactMeshReport>& list)
    {
        std::size_t n = 0;
        for (const auto& r : list) n += r.crossingPairs;
        return n;
    }
    std::size_t zeroAreaFaces() const
    {
        std::size_t n = gingiva.zeroAreaFaces;
        for (const auto* list : {&crowns, &roots, &plugs})
            for (const auto& r : *list) n += r.zeroAreaFaces;
        return n;
    }
    std::size_t openRootEdges() const
    {
        std::size_t n = 0;
        for (const auto& r : roots) n += r.borderEdges;
        return n;
    }
};

inline pieceReports checkPieces(const toothSegmentationDescriptor& rec)
{
    pieceReports out;
    rec.getSegmentedTeeth(out.teeth);
    for (unsigned int t : out.teeth) {
        out.crowns.push_back(NUX::fixtures::exactCheck(asWritten(rec.teeth[int(t)])));
        out.roots.push_back(NUX::fixtures::exactCheck(asWritten(rec.toothRoots[int(t)])));
        out.plugs.push_back(NUX::fixtures::exactCheck(asWritten(rec.extractionPlugs[int(t)])));
    }
    out.gingiva = NUX::fixtures::exactCheck(asWritten(rec.gingiva[0]));
    return out;
}

} // namespace segarch
