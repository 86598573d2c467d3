/*
 * segmentRoots does the whole job, and start merely runs it on a worker. The model is split into
 * connected clusters, the crowns are subtracted from each, and leftovers that are too small or
 * closed are emptied. The survivors compete for the crowns by the distance between border
 * centroids, and a nearer tooth can push another off a piece. The results are written into the
 * caller's meshes behind roots. The border tests count the faces at an edge, so they rebuild the
 * edge tables first.
 */
#include "segmentation/rootsSegmentation.h"

#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/meshPostprocessing.h"
#include "engine_types/system/callBack.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/thread.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace NUX::ORTHOENGINE {

namespace {

using MESH::editMesh;
using MESH::EDITING::editMeshNode;
using point3f = MATH::point3<float>;
namespace POST = MESH::ALGO::POSTPROCESSING;

// Stands both for "no centroid" and for "no match yet": real distances compare less than it, so a
// tooth without a piece accepts its first candidate.
constexpr float farAway = std::numeric_limits<float>::max();

void increment(SYSTEM::callBack* progress)
{
    if (progress != nullptr)
        progress->incrementOf(16.0f);
}

// The border loops of the mesh, longest first (one entry per hole).
std::vector<std::vector<ulong32>> holesBySize(editMeshNode& mesh)
{
    std::vector<std::vector<ulong32>> loops;
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(mesh, loops);
    const editMesh& m = *mesh.getEditMesh();
    auto length = [&](const std::vector<ulong32>& loop) {
        double l = 0.0;
        for (std::size_t i = 0; i < loop.size(); ++i)
            l += m.vPos(loop[i]).distance(m.vPos(loop[(i + 1) % loop.size()]));
        return l;
    };
    // Loops of equal length keep the order in which they were found.
    std::stable_sort(loops.begin(), loops.end(),
                     [&](const auto& a, const auto& b) { return length(a) > length(b); });
    return loops;
}

// Closes one hole by a fan from the centre of its border, oriented like the
// faces around it.
void fillHole(editMeshNode& mesh, const std::vector<ulong32>& loop)
{
    if (loop.size() < 3)
        return;
    editMesh& m = *mesh.getEditMesh();
    point3f c{0.0f, 0.0f, 0.0f};
    for (ulong32 v : loop)
        c = c + m.vPos(v);
    const ulong32 centre = m.addVertex(c / float(loop.size()));
    // A loop of 4 vertices gets one new centre vertex and 4 triangles; the modulo closes the fan
    // from the last vertex back to the first.
    for (std::size_t i = 0; i < loop.size(); ++i)
        m.addTriFace(loop[i], loop[(i + 1) % loop.size()], centre);
    m.computeEVEF();
}

// An emptied mesh has fn() 0, which is how segmentRoots later recognises a dropped piece.
void clearMesh(editMeshNode& mesh)
{
    mesh = editMeshNode();
}

} // namespace

rootsSegmentation::rootsSegmentation()
{
    // The worker pointer is already null from its initialiser, so the delete inside reset does
    // nothing here.
    reset();
}

rootsSegmentation::~rootsSegmentation()
{
    delete worker; // joins a running worker first
    worker = nullptr;
    onDone.release();
    rootsMesh.clear();
}

// The crowns and roots pointers are dropped without deleting their meshes, which belong to the
// caller. progress and onDone keep their values.
void rootsSegmentation::reset()
{
    std::fill(std::begin(crowns), std::end(crowns), nullptr);
    std::fill(std::begin(roots), std::end(roots), nullptr);
    rootsMesh.clear();
    frame = MATH::matrix4<float>::identity();
    delete worker;
    worker = nullptr;
}

bool rootsSegmentation::start()
{
    delete worker;
    worker = new SYSTEM::thread(SYSTEM::sharedPointer<SYSTEM::delegate>(new SYSTEM::delegate(
                                    this, SYSTEM::stubOf<&rootsSegmentation::segmentRoots>)),
                                true);
    // Set before resume, so that the 1 comes ahead of the worker's own steps.
    if (progress != nullptr)
        progress->setValue(1.0f);
    return worker->resume();
}

bool rootsSegmentation::getBorderCentroid(editMeshNode& mesh, point3f& centre)
{
    editMesh& m = *mesh.getEditMesh();
    m.computeEdges(false);
    m.computeVE(true);
    std::vector<std::uint8_t> counted(m.vn(), 0);
    point3f sum{0.0f, 0.0f, 0.0f};
    std::size_t n = 0;
    for (ulong32 e = 0; e < m.en(); ++e) {
        // An edge with exactly one face lies on the border.
        if (m.isEdgeDeleted(e) || m.E2FNUM(e) != 1)
            continue;
        for (int i = 0; i < 2; ++i) {
            const ulong32 v = m.E2V(e, i);
            // A border vertex is met once per border edge it ends, normally twice; the flag keeps
            // the mean from being weighted by that.
            if (counted[v])
                continue;
            counted[v] = 1;
            sum = sum + m.vPos(v);
            ++n;
        }
    }
    if (n == 0) {
        centre = {farAway, farAway, farAway};
        return false;
    }
    centre = sum / float(n);
    return true;
}

bool rootsSegmentation::isValidCentroid(const point3f& p)
{
    // An exact comparison works because the marker is assigned, never computed.
    return p.x != farAway && p.y != farAway && p.z != farAway;
}

bool rootsSegmentation::hasBorderEdge(editMeshNode& mesh)
{
    editMesh& m = *mesh.getEditMesh();
    m.computeEdges(false);
    m.computeVE(true);
    for (ulong32 e = 0; e < m.en(); ++e)
        if (!m.isEdgeDeleted(e) && m.E2FNUM(e) == 1)
            return true;
    return false;
}

float rootsSegmentation::computeMeshArea(editMeshNode& mesh)
{
    const editMesh& m = *mesh.getEditMesh();
    double area = 0.0;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || m.F2VNUM(f) < 3)
            continue;
        const point3f& a = m.vPos(m.F2V(f, 0));
        point3f normal{0.0f, 0.0f, 0.0f};
        // The cross products are summed as vectors before the length is taken, so in a flat
        // concave polygon the triangles that turn the other way subtract. A unit square gives two
        // products of length 1 in the same direction, sum 2, area 1.
        for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i)
            normal = normal + (m.vPos(m.F2V(f, i)) - a).cross(m.vPos(m.F2V(f, i + 1)) - a);
        area += 0.5 * double(normal.length());
    }
    return float(area);
}

void rootsSegmentation::segmentRoots()
{
    for (int i = 0; i < toothCount; ++i) {
        if (crowns[i] != nullptr) {
            crowns[i]->getEditMesh()->computeEdges(false);
            crowns[i]->getEditMesh()->computeVE(true);
        }
        // Emptied up front, so a tooth that gets no piece ends with an empty root instead of an
        // old one.
        if (roots[i] != nullptr)
            clearMesh(*roots[i]);
    }
    increment(progress);

    std::vector<const editMeshNode*> crownList(std::begin(crowns), std::end(crowns));
    editMeshNode allCrowns;
    POST::buildFrom(crownList, {}, allCrowns);
    rootsMesh.getEditMesh()->computeEdges(false);
    increment(progress);

    std::vector<editMeshNode> clusters;
    POST::clusterize(rootsMesh, clusters);
    increment(progress);

    // The crowns cut out of every cluster; debris and closed pieces go.
    std::vector<std::vector<editMeshNode>> pieces(clusters.size());
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        editMeshNode rest;
        POST::editing::difference(clusters[c], allCrowns, crownNearDistance, crownRimDistance, rest);
        POST::clusterize(rest, pieces[c]);
        for (editMeshNode& piece : pieces[c])
            if (computeMeshArea(piece) <= minPieceArea)
                clearMesh(piece);
        // Pieces emptied by the area test are skipped. A closed piece has no border centroid to be
        // matched by, so it goes too.
        for (editMeshNode& piece : pieces[c])
            if (piece.fn() > 0 && !hasBorderEdge(piece))
                clearMesh(piece);
    }
    increment(progress);

    std::vector<editMeshNode> kept;
    for (auto& list : pieces)
        for (editMeshNode& piece : list)
            if (piece.fn() > 0) {
                kept.push_back(piece);
                clearMesh(piece);
            }
    increment(progress);

    // toothMatch and pieceMatch hold the two ends of one link: teeth[j].piece is k exactly when
    // matches[k].tooth is j, and -1 means free. Both ends must change together. The index k is
    // shared by matches and kept.
    struct toothMatch {
        point3f centre;
        float best = farAway;
        std::int64_t piece = -1;
    };
    struct pieceMatch {
        point3f centre;
        std::int64_t tooth = -1;
    };
    std::vector<toothMatch> teeth(toothCount);
    for (int i = 0; i < toothCount; ++i) {
        if (crowns[i] != nullptr)
            getBorderCentroid(*crowns[i], teeth[i].centre);
        else
            teeth[i].centre = {farAway, farAway, farAway};
    }
    std::vector<pieceMatch> matches(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k)
        getBorderCentroid(kept[k], matches[k].centre);

    // Each pass lets every tooth take the nearest piece it is nearer to than
    // the piece's holder; the bound only guards against a pass sequence
    // that never settles.
    const std::size_t maxPasses = 4 * (kept.size() + 1) * toothCount;
    // With 3 kept pieces the bound is 4 * 4 * 16 = 256 passes; normally the loop ends at the first
    // pass that changes nothing.
    bool changed = true;
    for (std::size_t pass = 0; changed && pass < maxPasses; ++pass) {
        changed = false;
        for (int j = 0; j < toothCount; ++j) {
            if (!isValidCentroid(teeth[j].centre))
                continue;
            for (std::size_t k = 0; k < kept.size(); ++k) {
                const float dist = teeth[j].centre.distance(matches[k].centre);
                // Strictly less, so equal distances never swap a piece back and forth; the negated
                // form also skips a NaN distance.
                if (!(dist < teeth[j].best))
                    continue;
                const std::int64_t o = matches[k].tooth;
                if (o >= 0 && o != j) {
                    // Say tooth 3 holds a piece at distance 4.0 and tooth 4 is 3.0 away: tooth 4
                    // takes it and tooth 3 is reset to search again. In the next pass tooth 3
                    // fails here, since 4.0 is not less than 3.0, and must settle for another
                    // piece or none.
                    if (!(dist < teeth[o].best))
                        continue;
                    teeth[o].best = farAway;
                    teeth[o].piece = -1;
                }
                // The piece the tooth held until now becomes free for others. This has to come
                // before teeth[j].piece is overwritten below.
                if (teeth[j].piece >= 0)
                    matches[std::size_t(teeth[j].piece)].tooth = -1;
                matches[k].tooth = j;
                teeth[j].best = dist;
                teeth[j].piece = std::int64_t(k);
                changed = true;
            }
        }
    }
    if (changed)
        std::printf("rootsSegmentation::segmentRoots: the matching did not settle; last assignment kept\n");
    increment(progress);

    for (int i = 0; i < toothCount; ++i) {
        if (teeth[i].piece < 0 || roots[i] == nullptr)
            continue;
        editMeshNode& piece = kept[std::size_t(teeth[i].piece)];
        clearMesh(*roots[i]);
        // The piece keeps its largest opening (towards the crown); up to
        // four further holes are closed.
        for (int round = 0; round < 4; ++round) {
            // Searched again in each round because filling changes the mesh. holes[0], the
            // longest, stays open: with 3 holes, two rounds fill one each and the third finds a
            // single loop and stops.
            const auto holes = holesBySize(piece);
            if (holes.size() < 2)
                break;
            fillHole(piece, holes[1]);
        }
        *roots[i] = piece;
    }

    if (progress != nullptr)
        progress->setValue(99.0f);
    // Comes last, when the roots are written, and runs on the thread that executes segmentRoots.
    // It is also invoked when no piece was matched.
    if (onDone && !onDone->isEmpty())
        onDone->invoke();
}

} // namespace NUX::ORTHOENGINE
