/*
 * Closes surplus border loops of a cut tooth, stitches the border along two curves and closes the
 * loops left over after the stitching. Both closing steps work alike: the border loops are listed,
 * the one nearest the second curve is emptied in the list, and the rest get polygon faces.
 * Adjacency is rebuilt each time polygons have been added, so that the next step works on a
 * current mesh.
 */
#include "cadengine/gwCutToothBorderStitchingFunctor.h"

#include "cadengine/distanceMapFunctor.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "framework_types/cad/borderStitchingTwoPassFunctor.h"

#include <iostream>

namespace NUX::CADENGINE {

namespace {

namespace HF = MESH::ALGO::HOLEFILLING;
using loopList = std::vector<std::vector<ulong32>>;

void printLoops(const char* stage, const loopList& loops)
{
    for (std::size_t i = 0; i < loops.size(); ++i)
        std::cout << "gwCutToothBorderStitchingFunctor " << stage << " loop[" << i << "].size() = " << loops[i].size()
                  << "\n";
}

} // namespace

void gwCutToothBorderStitchingFunctor::operator()(const MESH::EDITING::editMeshNode& tooth,
                                                  std::vector<MATH::point3<float>> first,
                                                  std::vector<MATH::point3<float>> second, float step,
                                                  MESH::EDITING::editMeshNode& out) const
{
    const float t = tolerance * tolerance;
    MESH::EDITING::editMeshNode work = tooth;
    loopList loops;
    HF::trivialHoleFilling(work, loops);
    // A tooth with a single loop goes to the stitcher as it is; only surplus loops need closing
    // first.
    if (loops.size() > 1) {
        std::uint32_t matched = 0;
        const std::uint32_t b = getNearestLoopFunctor()(second, work, loops,
                                                         std::vector<unsigned char>(loops.size(), 0), t, matched);
        // Emptying the entry keeps that border open, and an index past the end means no loop
        // matched. With three loops and b = 1, loops 0 and 2 are closed.
        if (b < loops.size()) loops[b].clear();
        HF::addPolyFaces(work, loops);
        work.getEditMesh()->computeEVEF();
        work.getEditMesh()->checkMeshState();
        if (verbose) {
            loopList left;
            HF::trivialHoleFilling(work, left);
            printLoops("0/2", left);
        }
    }
    if (verbose) printLoops("1/2", loops);

    std::vector<std::uint32_t> scratch;
    borderStitchingTwoPassFunctor()(work, first, second, step, t, out, scratch);

    HF::trivialHoleFilling(out, loops);
    std::uint32_t matched = 0;
    const std::uint32_t b =
        getNearestLoopFunctor()(second, out, loops, std::vector<unsigned char>(loops.size(), 0), t, matched);
    // Without a match the stitched mesh is returned as the stitcher left it, with no loop closed.
    if (b >= loops.size()) return;
    if (verbose) std::cout << "gwCutToothBorderStitchingFunctor 2/2 removing " << b << " loop[" << b << "].size() "
                           << loops[b].size() << "\n";
    loops[b].clear();
    if (verbose) printLoops("2/2", loops);
    HF::addPolyFaces(out, loops);
    out.getEditMesh()->computeEVEF();
    out.getEditMesh()->checkMeshState();
}

} // namespace NUX::CADENGINE
