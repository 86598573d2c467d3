// Border loops of a mesh that lie on top of each other (two parts appended
// along a common border): pairing them within a tolerance and welding each
// pair into shared vertices, plus the border-vertex queries the callers use.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace NUX::CADENGINE {

// Pairs the border loops of a mesh that match within Tolerance.
struct processBoundariesFunctor {
    struct processBoundariesDescriptor {
        std::vector<std::vector<std::uint32_t>> Loops;
        std::vector<std::uint32_t> LoopMap; // paired loop; the loop count when unpaired
        // For the loop that initiated a pairing: per vertex, the index within
        // the paired loop of its nearest vertex and the distance.
        std::vector<std::vector<std::pair<std::uint32_t, float>>> VertexPairs;
        std::vector<std::uint32_t> MatchCounts;
        std::vector<std::uint8_t> Processed;
        void clear()
        {
            Loops.clear();
            LoopMap.clear();
            VertexPairs.clear();
            MatchCounts.clear();
            Processed.clear();
        }
    };

    void operator()(MESH::EDITING::editMeshNode& mesh, processBoundariesDescriptor& descriptor) const;

    float Tolerance = 5e-6f;
    bool Verbose = false;
};

// Welds every paired loop whose vertices all found a partner onto the
// initiating loop; returns how many loops were welded.
struct joinDuplicateBoundariesFunctor {
    unsigned operator()(MESH::EDITING::editMeshNode& mesh,
                        const processBoundariesFunctor::processBoundariesDescriptor& descriptor) const;
};

// Live vertices with a border edge: a per-vertex byte (1 on the border), or
// their indices in increasing order.
void markBorderVertices(MESH::EDITING::editMeshNode& mesh, std::vector<std::uint8_t>& marks);
void collectBorderVertices(MESH::EDITING::editMeshNode& mesh, std::vector<std::uint32_t>& vertices);

} // namespace NUX::CADENGINE
