// The synthetic arch scan with the defects real scanners leave, each put in
// on purpose at its own place, with the ground truth of what a repair must
// give: edges on three and four faces (fins), vertices where pieces touch,
// flipped patches, pinched border loops, a 4-vertex hole whose diagonal is
// an edge of the mesh, small floating pieces, folds, and holes from 3 edges
// up to a few hundred (as far as the arch has room).
#pragma once

#include "testing/fixtureMesh.h"

#include <array>
#include <cstdint>
#include <vector>

namespace NUX::fixtures {

enum scannerDefect : unsigned {
    defectNonManifoldEdges = 1u << 0,
    defectNonManifoldVertices = 1u << 1,
    defectFlippedPatches = 1u << 2,
    defectPinchedLoops = 1u << 3,
    defectExistingDiagonal = 1u << 4,
    defectFloatingPieces = 1u << 5,
    defectFolds = 1u << 6,
    defectHoles = 1u << 7,
    defectAll = (1u << 8) - 1,
};

struct scannerDefectsParams {
    std::uint64_t seed = 1;
    int targetTriangles = 30000;   // of the clean scan
    unsigned defects = defectAll;  // scannerDefect bits
    // Border sizes of the cut holes; a size the arch has no room for is left
    // out.
    std::vector<int> holeEdges = {3, 4, 5, 6, 8, 9, 10, 12, 16, 24, 40, 64, 100, 160, 240, 320, 400};
    // Holes of 100 edges or more cut before every other defect, so that a
    // dense scan has room for holes of a few hundred edges; otherwise last.
    bool largeHolesFirst = false;
};

struct defectHole {
    std::size_t edges = 0; // border edges of the hole (a simple loop)
    vec3 centre;
};

struct scannerDefectsTruth {
    std::size_t scanBorderLoops = 0;  // the clean scan's own open border: never closed
    std::size_t scanBorderEdges = 0;
    std::vector<defectHole> holes;    // simple holes cut
    // Pinched loops: two simple holes of these sizes sharing one vertex.
    std::vector<std::array<std::size_t, 2>> pinchedHoles;
    // The 4-vertex hole (its loop in either direction) and its diagonal that
    // is already an edge of the mesh; a fill must not use that diagonal.
    std::array<std::uint32_t, 4> diagonalHole{};
    std::array<std::uint32_t, 2> diagonal{};
    bool hasDiagonalHole = false;
    std::size_t finFaces = 0;          // faces put on existing edges; a repair deletes them
    std::size_t nonManifoldEdges = 0;  // edges with three or four faces
    std::size_t nonManifoldVertices = 0;
    std::size_t flippedFaces = 0;
    std::vector<std::size_t> floatingPieceFaces; // faces of each small piece
    std::size_t minPieceFaces = 50;    // between the small pieces and the scan
    std::vector<std::uint32_t> foldVertices; // moved across their neighbours

    // Border loops left after a repair that closes holes of fewer than
    // `maxHoleSize` edges: the scan's border and the larger cut holes.
    std::size_t openLoopsAfterRepair(std::size_t maxHoleSize) const
    {
        std::size_t n = scanBorderLoops;
        for (const auto& h : holes) n += h.edges >= maxHoleSize ? 1 : 0;
        for (const auto& p : pinchedHoles) n += (p[0] >= maxHoleSize ? 1 : 0) + (p[1] >= maxHoleSize ? 1 : 0);
        return n;
    }
};

struct scannerDefectScan {
    // Faces counter-clockwise from outside except the flipped ones; labels as
    // the clean scan's (0 for added faces). Vertices of removed faces stay
    // (unused), so the truth's vertex indices hold.
    fixtureMesh mesh;
    scannerDefectsTruth truth;
};

// The lower arch scan of the seed with the chosen defects; the same
// parameters give the same mesh.
scannerDefectScan scannerDefectsScan(const scannerDefectsParams& params);

} // namespace NUX::fixtures
